/*
 * Compresses rows of 8- or 16-bit samples into a JPEG file through libjpeg-turbo. The writing
 * method checks the layout, sets up the compressor, opens a replacement file, starts compression,
 * has the metadata methods emit their markers, feeds the rows from the last in memory to the
 * first, and commits the file once compression has finished. The library needs that order:
 * parameters before the start, markers after it and before the first row. A static helper wraps
 * this for a map and a path and turns a ZException into false.
 */
#include "ZLibrary/Image/ZJpgImageWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QString>
#include <jpeglib.h>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZSafeFileWriter.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/zjpegmarkers.h"

namespace {

// Density rounded to the nearest integer, halves down, kept in the 16 bits
// of the JFIF field.
UINT16 jfif_density(double d)
{
    // The negated comparison makes NaN give 0 too. 72.5 gives ceil(72.0) = 72, and 72.6 gives
    // ceil(72.1) = 73.
    if (!(d > 0.5))
        return 0;
    if (d >= 65535.0)
        return 65535;
    return UINT16(std::ceil(d - 0.5));
}

}  // namespace

ZJpgImageWriter::ZJpgImageWriter(int q) : quality(q) {}

ZJpgImageWriter::~ZJpgImageWriter() = default;

ZString ZJpgImageWriter::inq_type_name() const
{
    return ZString("JPeg");
}

bool ZJpgImageWriter::inq_alpha_supported() const
{
    return false;
}

void ZJpgImageWriter::save_exif_marker(jpeg_compress_struct* cinfo)
{
    std::shared_ptr<ZExifData> exif = inq_exif();
    if (!exif || !exif->inq_any_tags())
        return;
    // Cleaning works on a copy, so the tags held by the writer stay as they were.
    ZExifData cleaned(*exif);
    cleaned.clean_tags();
    ZData bytes;
    ZWMemory stream(&bytes);
    if (!cleaned.write(stream)) {
        ZProgramErrorOutput::do_warn(ZUString("EXIF data could not be serialised; not written"),
                                     "ZJpgImageWriter", 372);
        return;
    }
    const int n = bytes.inq_nbytes();
    if (n > max_exif_bytes) {
        // The marker's 16-bit length cannot count it.
        ZUString text("EXIF data too large for a JPEG marker; not written: ");
        text << n;
        ZProgramErrorOutput::do_warn(text, "ZJpgImageWriter", 378);
        return;
    }
    static const unsigned char identifier[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The header announces n + 6 bytes, and exactly that many must follow one by one. At the
    // limit, 65527 + 6 = 65533, which with the two length bytes makes 65535.
    jpeg_write_m_header(cinfo, JPEG_APP0 + 1, unsigned(n + 6));
    for (unsigned char b : identifier)
        jpeg_write_m_byte(cinfo, b);
    const unsigned char* p = bytes.inq_data();
    for (int i = 0; i < n; ++i)
        jpeg_write_m_byte(cinfo, p[i]);
}

void ZJpgImageWriter::save_icc_marker(jpeg_compress_struct* cinfo)
{
    std::shared_ptr<const ZICC> icc = inq_icc();
    if (!icc || icc->inq_is_null())
        return;
    const ZData& d = icc->inq_data();
    // A profile is split over markers numbered by one byte, so at most 255 of them. Each holds
    // 65533 bytes less 14 of identifier and numbering, in all 255 * 65519 = 16707345.
    if ((long long)d.inq_nbytes() > 255LL * 65519) {
        ZProgramErrorOutput::do_warn(ZUString("ICC profile too large for JPEG markers; not written"),
                                     "ZJpgImageWriter", 390);
        return;
    }
    write_icc_profile(cinfo, d.inq_data(), unsigned(d.inq_nbytes()));
}

void ZJpgImageWriter::save_iptc_marker(jpeg_compress_struct* cinfo)
{
    std::shared_ptr<ZData> iptc = inq_iptc_data();
    // The block goes out with the identifier it already holds; one that is too large is left out
    // without a warning.
    if (!iptc || iptc->inq_nbytes() > max_marker_bytes)
        return;
    jpeg_write_marker(cinfo, JPEG_APP0 + 13, iptc->inq_data(), unsigned(iptc->inq_nbytes()));
}

void ZJpgImageWriter::save_xmp_marker(jpeg_compress_struct* cinfo)
{
    std::shared_ptr<ZData> xmp = inq_xmp_data();
    if (!xmp)
        return;
    // ZJpgImageReader strips this prefix on reading; its length counts towards the limit.
    ZData marker = get_jpg_xmp_prefix();
    if ((long long)marker.inq_nbytes() + xmp->inq_nbytes() > max_marker_bytes)
        return;
    marker.append(*xmp);
    jpeg_write_marker(cinfo, JPEG_APP0 + 1, marker.inq_data(), unsigned(marker.inq_nbytes()));
}

void ZJpgImageWriter::write_image_data(const ZFileLocation& loc, int width, int height,
                                       const unsigned char* rows, int samples_per_pixel,
                                       int bits_per_sample, int row_bytes)
{
    if ((bits_per_sample != 8 && bits_per_sample != 16) || (samples_per_pixel != 1 && samples_per_pixel != 4))
        throw ZImageRWError(loc, ZImageRWError::unsupported_pixel_layout);
    const int bytes_per_sample = bits_per_sample / 8;
    const long long need = (long long)width * samples_per_pixel * bytes_per_sample;
    // row_bytes may be negative, so its size counts, negated as long long because the lowest int
    // has no positive counterpart. Width 100 with four 16-bit samples needs 800 bytes. An empty
    // picture passes here, and the library refuses it at jpeg_start_compress.
    if (width > 0 && height > 0 &&
        (!rows || (long long)(row_bytes < 0 ? -(long long)row_bytes : row_bytes) < need))
        throw ZImageRWError(loc, ZImageRWError::unsupported_pixel_layout);

    const bool colour = samples_per_pixel > 2;
    jpeg_error_mgr jerr;
    std::memset(&jerr, 0, sizeof(jerr));
    jpeg_std_error(&jerr);
    jerr.error_exit = jpeg_error_exit_handler;
    long long buffer_len = (long long)(width > 0 ? width : 0) * 3;
    if (buffer_len < 1)
        buffer_len = 1;
    std::vector<unsigned char> buffer(size_t(buffer_len), 0);

    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = &jerr;
    try {
        jpeg_create_compress(&cinfo);
    } catch (const ZString& message) {
        jpeg_destroy_compress(&cinfo);
        throw ZImageRWError(loc, ZImageRWError::jpeg_create_failed, message);
    }

    // The picture goes to a new file that replaces the target only once it
    // is complete: a failure leaves an existing file as it was.
    ZSafeFileWriter target_file(loc);
    FILE* file = nullptr;
    try {
        target_file.open();
        file = target_file.inq_stream();
    } catch (const ZException&) {
        jpeg_destroy_compress(&cinfo);
        throw ZImageRWError(loc, ZImageRWError::jpeg_create_failed, ZString(std::strerror(target_file.inq_error())));
    }

    try {
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = JDIMENSION(width > 0 ? width : 0);
        cinfo.image_height = JDIMENSION(height > 0 ? height : 0);
        // 8-bit colour rows go to the library as they are (blue, green,
        // red and an ignored fourth byte); 16-bit ones are repacked as RGB.
        const bool direct_bgrx = colour && bits_per_sample == 8;
        cinfo.input_components = direct_bgrx ? 4 : colour ? 3 : 1;
        cinfo.in_color_space = direct_bgrx ? JCS_EXT_BGRX : colour ? JCS_RGB : JCS_GRAYSCALE;
        // The defaults derive the JPEG colour space from in_color_space and reset quality and
        // density, so the input format has to be set before this call and those two after it.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality, TRUE);
        std::shared_ptr<ZImageExtraInformation> extra = inq_extra_information();
        if (extra) {
            cinfo.density_unit = UINT8(extra->density_unit);
            cinfo.X_density = jfif_density(extra->x_density);
            cinfo.Y_density = jfif_density(extra->y_density);
        }
        jpeg_start_compress(&cinfo, TRUE);
        save_exif_marker(&cinfo);
        // A grey picture is written without the profile.
        if (colour)
            save_icc_marker(&cinfo);
        save_iptc_marker(&cinfo);
        save_xmp_marker(&cinfo);

        // The rows are stored bottom first, so the last one in memory opens the picture: with
        // height 3 and row_bytes 400 the offsets are 800, 400, 0.
        const unsigned char* src = rows + (long long)(height - 1) * row_bytes;
        while (cinfo.next_scanline < cinfo.image_height) {
            unsigned char* out = buffer.data();
            JSAMPROW line[1] = {out};
            if (bits_per_sample == 8) {
                line[0] = const_cast<unsigned char*>(src);
            } else {
                // High byte of each little-endian 16-bit sample.
                if (colour) {
                    // A pixel is 8 bytes, blue first, so byte 5 is the high byte of red. The low
                    // byte is cut off, not rounded: 0x12FF gives 0x12.
                    for (int x = 0; x < width; ++x) {
                        out[3 * x] = src[8 * x + 5];
                        out[3 * x + 1] = src[8 * x + 3];
                        out[3 * x + 2] = src[8 * x + 1];
                    }
                } else {
                    for (int x = 0; x < width; ++x)
                        out[x] = src[2 * x + 1];
                }
            }
            jpeg_write_scanlines(&cinfo, line, 1);
            src -= row_bytes;
        }
        // Finishing flushes the last bytes to the file, so it has to succeed before the commit
        // below.
        jpeg_finish_compress(&cinfo);
    } catch (const ZString& message) {
        jpeg_destroy_compress(&cinfo);
        throw ZImageRWError(loc, ZImageRWError::jpeg_create_failed, message);
    }
    jpeg_destroy_compress(&cinfo);
    try {
        target_file.commit();
    } catch (const ZException&) {
        throw ZImageRWError(loc, ZImageRWError::jpeg_create_failed, ZString(std::strerror(target_file.inq_error())));
    }
}

bool ZJpgImageWriter::save(const char* path, const ZGeneralPixelMap* map, int quality)
{
    if (!path || !map)
        return false;
    // An exception other than ZException passes on to the caller.
    try {
        ZJpgImageWriter writer(quality);
        writer.write_image(ZFileLocation(QString::fromUtf8(path), false), map);
    } catch (const ZException&) {
        return false;
    }
    return true;
}
