/*
 * Turns a caller's pixel rows into a PNG file in three stages: check the layout, let libpng write
 * to a stream, then commit that stream to the target. write_image_data owns the objects with
 * destructors (row table, profile name and bytes, output file) and lends plain pointers to
 * write_png_file. That function reports failure by return code, which write_image_data turns into
 * an exception before commit can run.
 */
#include "ZLibrary/Image/ZPngImageWriter.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>

#include <png.h>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZSafeFileWriter.h"
#include "ZLibrary/Image/PngRowPtrs.h"
#include "ZLibrary/Image/ZICC.h"

namespace {

// The libpng part of a write, kept free of objects with destructors so that
// the library's long jump skips nothing. Returns 0 or an error code.
int write_png_file(FILE* file, int width, int height, int bits, int colour_type, IPngRowPtrs* table,
                   const char* icc_name, const unsigned char* icc_bytes, png_uint_32 icc_length)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return ZImageRWError::png_write_failed;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return ZImageRWError::png_write_failed;
    }
    // png and info are set before this point and not changed after it, so they still hold their
    // values when a libpng error jumps back here, and both can be freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return ZImageRWError::png_write_failed;
    }
    // Errors that libpng classes as benign become warnings, so they do not jump to the branch
    // above and abandon the file.
    png_set_benign_errors(png, 1);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bits, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // write_image_data passes a null table for depths other than 8 and 16.
    if (table == nullptr) {
        png_destroy_write_struct(&png, &info);
        return ZImageRWError::png_unsupported_write_bits;
    }
    png_set_rows(png, info, table->get_rows());
    if (icc_bytes && icc_length > 0)
        png_set_iCCP(png, info, icc_name, PNG_COMPRESSION_TYPE_BASE, icc_bytes, icc_length);
    // libpng is told that samples come blue first and little-endian, while PNG stores red first
    // and big-endian. No filler byte is stripped here, so for an RGB file the table's rows must
    // already hold three samples per pixel.
    png_write_png(png, info, PNG_TRANSFORM_BGR | PNG_TRANSFORM_SWAP_ENDIAN, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

bool keyword_char(unsigned char c)
{
    return (c >= 32 && c <= 126) || c >= 161;
}

}  // namespace

ZPngImageWriter::ZPngImageWriter() = default;

ZPngImageWriter::~ZPngImageWriter() = default;

ZString ZPngImageWriter::s_png_profile_name(const ZString& description)
{
    std::string out;
    const char* s = static_cast<const char*>(description);
    const int n = description.inq_nchars();
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!keyword_char(c))
            c = ' ';
        // Drops a space at the start or after another space. A tab has already become a space
        // here, so two spaces, "Wide", a tab and "RGB" come out as "Wide RGB".
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out.push_back(char(c));
        if (out.size() >= 79)
            break;
    }
    // The cut at 79 characters can fall right after a space, so trailing spaces are removed after
    // the loop.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (out.empty())
        out = "ICC profile";
    return ZString(out.c_str());
}

void ZPngImageWriter::write_image_data(const ZFileLocation& location, int width, int height,
                                       const unsigned char* rows, int samples_per_pixel, int bits_per_sample,
                                       int row_bytes)
{
    int colour_type;
    if (samples_per_pixel == 1)
        colour_type = PNG_COLOR_TYPE_GRAY;
    else if (samples_per_pixel == 4)
        colour_type = write_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    else
        throw ZImageRWError(location, ZImageRWError::unsupported_pixel_layout);

    // The rows are checked before the output is opened, so a bad layout creates no file. Other
    // depths leave the table null for write_png_file to refuse.
    std::unique_ptr<IPngRowPtrs> table;
    if (bits_per_sample == 16)
        table.reset(new PngRowPtrs<unsigned short>);
    else if (bits_per_sample == 8)
        table.reset(new PngRowPtrs<unsigned char>);
    if (table && !table->setup_rows(width, height, rows, samples_per_pixel, row_bytes, write_alpha))
        throw ZImageRWError(location, ZImageRWError::unsupported_pixel_layout);

    ZString icc_name;
    ZData icc_bytes;
    const std::shared_ptr<const ZICC> icc = inq_icc();
    // Grey images get no profile; the name and bytes then stay empty and write_png_file skips the
    // chunk.
    if (samples_per_pixel > 2 && icc && !icc->inq_is_null()) {
        icc_name = s_png_profile_name(icc->product_description());
        icc_bytes = icc->inq_data();
    }

    ZSafeFileWriter out(location);
    FILE* file = nullptr;
    try {
        out.open();
        file = out.inq_stream();
    } catch (const ZException&) {
        throw ZImageRWError(location, ZImageRWError::png_create_failed);
    }
    int code = write_png_file(file, width, height, bits_per_sample, colour_type, table.get(),
                              static_cast<const char*>(icc_name), icc_bytes.inq_data(),
                              png_uint_32(icc_bytes.inq_nbytes()));
    // Picks up a stream error that libpng did not report, without overwriting an earlier code.
    if (std::ferror(file) && code == 0)
        code = ZImageRWError::png_write_failed;
    if (code != 0)
        throw ZImageRWError(location, ZImageRWError::err_t(code));
    try {
        out.commit();
    } catch (const ZFileException&) {
        throw ZImageRWError(location, ZImageRWError::png_create_failed);
    } catch (const ZException&) {
        throw ZImageRWError(location, ZImageRWError::png_write_failed);
    }
}
