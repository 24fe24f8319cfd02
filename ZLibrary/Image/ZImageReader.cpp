/*
 * Picks one format reader for a file and passes calls on to it. The constructor tries the first
 * bytes, then the extension, and either ends with a reader in place or throws, so the other
 * methods use the pointer without a check. Attributes, metadata and pixels all come from that one
 * reader.
 */
#include "ZLibrary/Image/ZImageReader.h"

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZPngImageReader.h"
#include "ZLibrary/Image/ZTiffImageReader.h"

namespace {

// Gives null for type_none and for unknown numbers, which the constructor turns into its
// exception. The caller owns the result.
ZImageReaderBase* create_reader(int type, const ZFileLocation& location)
{
    switch (type) {
    case ZImageReader::type_jpeg:
        return new ZJpgImageReader(location);
    case ZImageReader::type_tiff:
        return new ZTiffImageReader(location);
    case ZImageReader::type_png:
        return new ZPngImageReader(location);
    default:
        return nullptr;
    }
}

}  // namespace

ZImageReader::ZImageReader(const ZFileLocation& location) : reader(nullptr)
{
    // Content goes before the name: a PNG file called a.jpg gets the PNG reader.
    int type = inq_type_from_magic(location);
    if (type == type_none)
        type = inq_type_from_extension(location);
    reader = create_reader(type, location);
    if (reader == nullptr) {
        ZString text("Can not read unsupported image type '");
        ZString ext;
        ext.set_from_ztstring(location.inq_extension());
        text += ext;
        text += "'";
        throw ZImageRWError(location, ZImageRWError::unsupported_image_type, text);
    }
}

ZImageReader::~ZImageReader()
{
    delete reader;
}

int ZImageReader::inq_type_from_magic(const ZFileLocation& location)
{
    unsigned char b[4] = {0, 0, 0, 0};
    try {
        ZRFile file;
        file.open(location);
        if (!file.get(b, 4))
            return type_none;
    } catch (const ZException&) {
        // A file that can not be opened counts as unrecognised, so the constructor still goes on
        // to the extension; a missing a.png therefore selects the PNG reader.
        return type_none;
    }
    if (b[0] == 0xFF && b[1] == 0xD8)
        return type_jpeg;
    if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47)
        return type_png;
    // TIFF gives its byte order first: 49 49 is little-endian, 4D 4D big-endian, so the number 42
    // that follows reads 2A 00 or 00 2A.
    if (b[0] == 0x49 && b[1] == 0x49 && b[2] == 0x2A && b[3] == 0x00)
        return type_tiff;
    if (b[0] == 0x4D && b[1] == 0x4D && b[2] == 0x00 && b[3] == 0x2A)
        return type_tiff;
    return type_none;
}

int ZImageReader::inq_type_from_extension(const ZFileLocation& location)
{
    ZUString ext = location.inq_extension();
    ext.to_lower();
    if (ext == L".jpg" || ext == L".jpeg" || ext == L".jpe")
        return type_jpeg;
    if (ext == L".tif" || ext == L".tiff")
        return type_tiff;
    if (ext == L".png")
        return type_png;
    return type_none;
}

bool ZImageReader::is_type_supported(const ZFileLocation& location)
{
    return inq_type_from_extension(location) != type_none;
}

const ZFileLocation& ZImageReader::inq_file_location() const
{
    return reader->inq_file_location();
}

const std::shared_ptr<ZImageAttrs>& ZImageReader::get_image_attrs() const
{
    return reader->get_image_attrs();
}

const std::shared_ptr<ZImageMetaData>& ZImageReader::get_meta_data() const
{
    return reader->get_meta_data();
}

std::shared_ptr<const ZICC> ZImageReader::get_icc() const
{
    const std::shared_ptr<ZImageMetaData>& meta = reader->get_meta_data();
    // Without metadata there is no member to refer to, which is why this method returns by value.
    if (!meta)
        return std::shared_ptr<const ZICC>();
    return meta->icc;
}

ZPixelMap* ZImageReader::read_image(int width, int height)
{
    return reader->read_image(width, height);
}

ZGeneralPixelMap* ZImageReader::read_image_general(int width, int height)
{
    return reader->read_image_general(width, height);
}

ZGeneralPixelMap* ZImageReader::read_image_general_no_exceptions(int width, int height)
{
    // Only ZException and classes derived from it become null; anything else thrown still reaches
    // the caller.
    try {
        return reader->read_image_general(width, height);
    } catch (const ZException&) {
        return nullptr;
    }
}
