/*
 * Turns a pixel map into the plain arguments of write_image_data, which the format writer
 * supplies, and hands out the parts of the shared metadata. With no metadata set the getters give
 * empty pointers, so a writer can ask for a part without testing for the whole.
 */
#include "ZLibrary/Image/ZImageWriter.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMap.h"

ZImageWriter::ZImageWriter() : write_alpha(false) {}

ZImageWriter::~ZImageWriter() = default;

void ZImageWriter::set_meta_data(const std::shared_ptr<ZImageMetaData>& meta)
{
    // The object is shared, so a part replaced in it after this call is still seen by the getters
    // below.
    meta_data = meta;
}

void ZImageWriter::write_image(const ZFileLocation& location, const ZGeneralPixelMap* map)
{
    if (map == nullptr)
        throw ZImageRWError(location, ZImageRWError::unsupported_pixel_layout);
    if (map->inq_pixelformat() == zpf_rgb16)
        throw ZImageRWError(location, ZImageRWError::pixel_format_not_writable);
    // Sample size is passed in bits: 2 bytes a sample become 16. The row distance goes along
    // separately, and a writer must step by it.
    write_image_data(location, map->inq_width(), map->inq_height(), map->inq_data(), map->inq_samples_per_pixel(),
                     map->inq_bytes_per_sample() * 8, map->inq_bytes_per_row());
}

void ZImageWriter::write_image(const ZFileLocation& location, const ZPixelMap* map)
{
    if (map == nullptr)
        throw ZImageRWError(location, ZImageRWError::unsupported_pixel_layout);
    // A colour map 100 pixels wide is announced as 4 samples of 8 bits, thus 400 bytes of pixels
    // in a row.
    write_image_data(location, map->inq_width(), map->inq_height(), map->inq_data(), map->inq_colour() ? 4 : 1, 8,
                     map->inq_bytes_per_row());
}

std::shared_ptr<ZExifData> ZImageWriter::inq_exif() const
{
    return meta_data ? meta_data->exif : std::shared_ptr<ZExifData>();
}

std::shared_ptr<ZImageExtraInformation> ZImageWriter::inq_extra_information() const
{
    return meta_data ? meta_data->extra_information : std::shared_ptr<ZImageExtraInformation>();
}

std::shared_ptr<const ZICC> ZImageWriter::inq_icc() const
{
    return meta_data ? meta_data->icc : std::shared_ptr<const ZICC>();
}

std::shared_ptr<ZData> ZImageWriter::inq_iptc_data() const
{
    return meta_data ? meta_data->iptc_data : std::shared_ptr<ZData>();
}

std::shared_ptr<ZData> ZImageWriter::inq_xmp_data() const
{
    return meta_data ? meta_data->xmp_data : std::shared_ptr<ZData>();
}
