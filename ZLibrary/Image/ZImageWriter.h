// ZImageWriter: the base of the format writers (JPEG, PNG, TIFF). A writer
// takes the metadata to embed (set_meta_data) and writes a pixel map with
// write_image; the format writer implements write_image_data.
//
// Layout that crosses write_image_data: rows bottom-up (rows points at the
// first row in memory, the picture's bottom row), row_bytes between the
// starts of consecutive rows, four-sample pixels blue, green, red, alpha,
// 16-bit samples in the machine's little-endian order. No conversion is made
// here; each writer accepts or refuses the layout itself.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageExtraInformation.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZImageRWError.h"

#include <memory>

class ZPixelMap;
class ZGeneralPixelMap;

class ZImageWriter
{
public:
    // No metadata, write_alpha false.
    ZImageWriter();
    virtual ~ZImageWriter();
    ZImageWriter(const ZImageWriter&) = delete;
    ZImageWriter& operator=(const ZImageWriter&) = delete;

    // "JPeg", "Png", "Tiff".
    virtual ZString inq_type_name() const = 0;
    // Whether the format can keep a fourth (alpha) sample.
    virtual bool inq_alpha_supported() const = 0;
    // Writes the rows; failures throw ZImageRWError.
    virtual void write_image_data(const ZFileLocation& location, int width, int height, const unsigned char* rows,
                                  int samples_per_pixel, int bits_per_sample, int row_bytes) = 0;

    // The metadata to embed; the writer shares it.
    void set_meta_data(const std::shared_ptr<ZImageMetaData>& meta);
    const std::shared_ptr<ZImageMetaData>& inq_meta_data() const { return meta_data; }

    // Whether writers that support alpha keep the fourth sample.
    void set_write_alpha(bool on) { write_alpha = on; }
    bool inq_write_alpha() const { return write_alpha; }

    // A general map of any format but zpf_rgb16 (which throws
    // pixel_format_not_writable before anything is created).
    void write_image(const ZFileLocation& location, const ZGeneralPixelMap* map);
    // An older map: 4 samples for colour, 1 for grey, 8 bits.
    void write_image(const ZFileLocation& location, const ZPixelMap* map);

    // Copies of the metadata's parts; empty without metadata.
    std::shared_ptr<ZExifData> inq_exif() const;
    std::shared_ptr<ZImageExtraInformation> inq_extra_information() const;
    std::shared_ptr<const ZICC> inq_icc() const;
    std::shared_ptr<ZData> inq_iptc_data() const;
    std::shared_ptr<ZData> inq_xmp_data() const;

protected:
    std::shared_ptr<ZImageMetaData> meta_data;
    bool write_alpha;
};
