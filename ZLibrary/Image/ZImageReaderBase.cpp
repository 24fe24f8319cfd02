/*
 * Keeps what the format readers have in common: the file location, the stored header records and a
 * default route from an 8-bit map to a general one. The public read calls forward to virtual ones
 * that a format reader supplies or overrides.
 */
#include "ZLibrary/Image/ZImageReaderBase.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include <memory>

ZImageReaderBase::ZImageReaderBase(const ZFileLocation& location) : location(location) {}

ZImageReaderBase::~ZImageReaderBase() = default;

ZUString ZImageReaderBase::inq_path() const
{
    return location.inq_path();
}

ZGeneralPixelMap* ZImageReaderBase::read_image_data_general(int width, int height)
{
    // This map has to outlive the wrap below, and is freed on return.
    std::unique_ptr<ZPixelMap> old(read_image_data(width, height));
    if (!old)
        return nullptr;
    // A wrap of the old map's rows, then an owned copy of it.
    ZGeneralPixelMap wrap(old.get());
    return new ZGeneralPixelMap(wrap);
}

ZPixelMap* ZImageReaderBase::read_image(int width, int height)
{
    return read_image_data(width, height);
}

ZGeneralPixelMap* ZImageReaderBase::read_image_general(int width, int height)
{
    return read_image_data_general(width, height);
}

const std::shared_ptr<ZImageAttrs>& ZImageReaderBase::get_image_attrs()
{
    // If parsing stores no attributes, the pointer stays empty and the next call parses again.
    if (!image_attrs)
        read_image_attrs_and_meta_data();
    return image_attrs;
}

const std::shared_ptr<ZImageMetaData>& ZImageReaderBase::get_meta_data()
{
    if (!meta_data)
        read_image_attrs_and_meta_data();
    return meta_data;
}

void ZImageReaderBase::set_image_attrs(const std::shared_ptr<ZImageAttrs>& attrs)
{
    image_attrs = attrs;
}

void ZImageReaderBase::set_meta_data(const std::shared_ptr<ZImageMetaData>& meta)
{
    meta_data = meta;
}
