// ZJpgImageWriter: the JPEG member of the image writer family, on
// libjpeg-turbo. Writes 8- or 16-bit grey or colour rows (alpha is never
// written) with the metadata set on the writer: JFIF density, EXIF (APP1),
// ICC profile (APP2), Photoshop/IPTC block (APP13) and XMP packet (APP1).
#pragma once

#include "ZLibrary/Image/ZImageWriter.h"

struct jpeg_compress_struct;
class ZGeneralPixelMap;

class ZJpgImageWriter : public ZImageWriter
{
public:
    // Largest EXIF stream that fits one APP1 marker with its identifier.
    static const int max_exif_bytes = 65527;
    // Largest data of a marker written with the library's marker call.
    static const int max_marker_bytes = 65533;

    explicit ZJpgImageWriter(int quality);
    ~ZJpgImageWriter() override;

    ZString inq_type_name() const override;
    bool inq_alpha_supported() const override;
    // Failures throw ZImageRWError: 2 for a layout other than 1 or 4
    // samples of 8 or 16 bits, 13 when the file cannot be created, written
    // or moved over the target (an existing file is then left as it was).
    void write_image_data(const ZFileLocation& location, int width, int height, const unsigned char* rows,
                          int samples_per_pixel, int bits_per_sample, int row_bytes) override;

    // One marker each from the writer's metadata.
    void save_exif_marker(jpeg_compress_struct* cinfo);
    void save_icc_marker(jpeg_compress_struct* cinfo);
    void save_iptc_marker(jpeg_compress_struct* cinfo);
    void save_xmp_marker(jpeg_compress_struct* cinfo);

    // Writes the map without metadata to a UTF-8 path; false on failure.
    static bool save(const char* path, const ZGeneralPixelMap* map, int quality);

    int inq_quality() const { return quality; }

private:
    int quality;
};
