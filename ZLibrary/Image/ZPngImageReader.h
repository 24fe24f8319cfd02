// ZPngImageReader: the PNG member of the image reader family, on libpng.
// Reads 8-bit and 16-bit grey and colour files (palette files arrive as
// colour, a transparency chunk as alpha) bottom-up into a pixel map, and the
// embedded ICC profile (iCCP chunk). No other metadata is read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "ZLibrary/Image/ZImageReaderBase.h"

struct png_struct_def;
struct png_info_def;
class ZPixelMap;
class ZGeneralPixelMap;

class ZPngImageReader : public ZImageReaderBase
{
public:
    // Default largest decoded image, in pixels.
    static const long long default_max_pixels = 1LL << 28;

    explicit ZPngImageReader(const ZFileLocation& location);
    ~ZPngImageReader() override;

    void read_image_attrs_and_meta_data() override;
    // 8-bit files only; the size hint is ignored.
    ZPixelMap* read_image_data(int width, int height) override;
    // zpf_y8, zpf_y16, zpf_bgra8 or zpf_bgra16; the size hint is ignored.
    ZGeneralPixelMap* read_image_data_general(int width, int height) override;

    // Opens the file and reads the header and the profile; failures throw
    // ZImageRWError (14: not opened, 1: invalid colour type, 15: the
    // library's error or a zero size).
    void open_png_image();
    ZPixelMap* read_png_image();
    ZGeneralPixelMap* read_png_image_general();
    // Releases what is open; safe at any time.
    void close_png_image();

    // The largest image, in pixels, whose pixels are decoded (process-wide);
    // larger ones are refused with code 15 before pixel memory is taken.
    static void s_set_max_pixels(long long n);
    static long long s_inq_max_pixels();

private:
    void open_png_image_throw();
    // Sets the transforms and reads the whole image into bytes, rows of
    // row_bytes each, top row first; returns the channel count after the
    // transforms (1 to 4, others throw code 18).
    int read_png_rows(std::vector<unsigned char>& bytes, size_t& row_bytes);
    // The 8-bit pixel-map path: decode and transfer.
    ZPixelMap* read_png_image_throw();
    // Refuses bit depths other than 8 (and 16 when allowed) with code 17.
    void check_bit_depth(bool allow_16);

    FILE* file;
    png_struct_def* png;
    png_info_def* info;
};
