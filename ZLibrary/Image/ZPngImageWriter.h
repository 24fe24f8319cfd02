// ZPngImageWriter: the PNG member of the image writer family, on libpng.
// Writes grey (1 sample) or colour (4 samples, alpha kept when write_alpha
// is set) images of 8 or 16 bits, and the metadata's ICC profile for
// colour images. The file replaces the target only when it is complete
// (ZSafeFileWriter), so a failed write leaves an existing file as it was.
#pragma once

#include "ZLibrary/Image/ZImageWriter.h"

class ZPngImageWriter : public ZImageWriter
{
public:
    ZPngImageWriter();
    ~ZPngImageWriter() override;

    ZString inq_type_name() const override { return ZString("Png"); }
    bool inq_alpha_supported() const override { return true; }

    // Codes: 2 (sample count or row layout), 16 (file not created or not
    // moved over the target), 19 (bit depth), 20 (the library's failure or
    // a failed write).
    void write_image_data(const ZFileLocation& location, int width, int height, const unsigned char* rows,
                          int samples_per_pixel, int bits_per_sample, int row_bytes) override;

    // A valid PNG keyword (1 to 79 printable Latin-1 characters, no leading,
    // trailing or doubled spaces) made from a profile description;
    // "ICC profile" when nothing is left.
    static ZString s_png_profile_name(const ZString& description);
};
