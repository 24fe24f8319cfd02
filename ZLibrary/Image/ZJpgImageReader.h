// ZJpgImageReader: the JPEG member of the image reader family, on
// libjpeg-turbo. Reads the pixels bottom-up into an 8-bit pixel map (grey,
// or blue, green, red, alpha), optionally at a reduced scale, and the
// metadata carried in the file: JFIF density, ICC profile (APP2), XMP packet
// (APP1) and Photoshop/IPTC block (APP13).
#pragma once

#include <cstdio>

#include "ZLibrary/Image/ZImageReaderBase.h"

struct jpeg_decompress_struct;
struct jpeg_error_mgr;
struct jpeg_progress_mgr;
class ZPixelMap;

class ZJpgImageReader : public ZImageReaderBase
{
public:
    // Default largest decoded image, in pixels.
    static const long long default_max_pixels = 1LL << 28;
    // Progressive files with more scans than this are refused.
    static const int max_scans = 500;

    explicit ZJpgImageReader(const ZFileLocation& location);
    ~ZJpgImageReader() override;

    void read_image_attrs_and_meta_data() override;
    ZPixelMap* read_image_data(int width, int height) override;

    // Opens the file and reads header and metadata; failures throw
    // ZImageRWError (11: not opened, 12: the library's error).
    void open_jpg_image();
    // Decodes the opened image at the scale chosen for the size hint.
    ZPixelMap* read_jpg_image(int width, int height);
    // Releases what is open; safe at any time.
    void close_jpg_image();

    // The largest output, in pixels, that is decoded (process-wide);
    // larger images are refused with code 12 before any pixel memory is
    // taken.
    static void s_set_max_pixels(long long n);
    static long long s_inq_max_pixels();

private:
    void open_jpg_image_throw();
    void read_jpg_image_throw(ZPixelMap* map);

    FILE* file;
    jpeg_decompress_struct* cinfo;
    jpeg_error_mgr* jerr;
    jpeg_progress_mgr* progress;
};
