/*
 * Saves a pixel buffer whose last row in memory is the top of the picture as a TIFF with the top
 * row first. write_image_data checks the sample width and the size, then tries write_with_exif,
 * where write_tiff fills a scratch file and CopyTiffAddExif makes the target from it. Without EXIF
 * data, or when that returns false, write_tiff runs again on a descriptor from ZSafeFileWriter,
 * and commit follows only on code 0. write_tiff sets the metadata tags, then the image tags, then
 * sends the rows through convert_row. Its failures are int codes, which write_image_data turns
 * into ZImageRWError.
 */
#include "ZLibrary/Image/ZTiffImageWriter.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZSafeFileWriter.h"
#include "ZLibrary/Core/ZTmpFile.h"
#include "ZLibrary/Image/CopyTiffAddExif.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageMetaData.h"

namespace {

// The library's messages while writing are not wanted; failures show in the
// results of the calls.
int tiff_writer_quiet(TIFF*, void*, const char*, const char*, va_list)
{
    // A non-zero result tells libtiff that the message has been dealt with, so its global handler
    // is not called as well.
    return 1;
}

// T is the type of one sample, width counts pixels. The source has four samples per pixel unless
// saved_samples is 1, and the first and third are swapped because the file is tagged RGB: a pixel
// 10 20 30 40 becomes 30 20 10 40 with four saved samples and 30 20 10 with three.
template <class T>
void convert_row(const unsigned char* src, unsigned char* dst, int width, int saved_samples)
{
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    if (saved_samples == 1) {
        std::memcpy(d, s, size_t(width) * sizeof(T));
    } else if (saved_samples == 4) {
        for (int x = 0; x < width; ++x) {
            d[4 * x] = s[4 * x + 2];
            d[4 * x + 1] = s[4 * x + 1];
            d[4 * x + 2] = s[4 * x];
            d[4 * x + 3] = s[4 * x + 3];
        }
    } else {
        for (int x = 0; x < width; ++x) {
            d[3 * x] = s[4 * x + 2];
            d[3 * x + 1] = s[4 * x + 1];
            d[3 * x + 2] = s[4 * x];
        }
    }
}

}  // namespace

ZTiffImageWriter::ZTiffImageWriter(bool lzw_on) : lzw(lzw_on) {}

ZTiffImageWriter::~ZTiffImageWriter() = default;

// set_tiff_parameters tags the file with this count and write_tiff sizes its row buffer by it;
// both must use the same number, or libtiff would read rows of another length than convert_row
// fills.
int ZTiffImageWriter::inq_saved_samples_per_pixel(int samples) const
{
    if (samples == 4)
        return write_alpha ? 4 : 3;
    return samples;
}

void ZTiffImageWriter::set_tiff_parameters(TIFF* handle, int width, int height, int samples_per_pixel,
                                           bool sixteen_bits)
{
    const int saved = inq_saved_samples_per_pixel(samples_per_pixel);
    TIFFSetField(handle, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(handle, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(handle, TIFFTAG_BITSPERSAMPLE, sixteen_bits ? 16 : 8);
    // The compression has to be set before the predictor, since libtiff knows the predictor tag
    // only once the LZW codec is in place. At 45 rows a strip, a picture of 100 rows gets strips
    // of 45, 45 and 10; without the tag libtiff puts the rows in a single strip.
    if (lzw) {
        TIFFSetField(handle, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(handle, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(handle, TIFFTAG_ROWSPERSTRIP, 45);
    }
    TIFFSetField(handle, TIFFTAG_SAMPLESPERPIXEL, saved);
    TIFFSetField(handle, TIFFTAG_PHOTOMETRIC, saved == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    // RGB accounts for three samples, so the fourth must be declared. Unassociated alpha means
    // that the colours are not multiplied by it.
    if (samples_per_pixel == 4 && write_alpha) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(handle, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const std::shared_ptr<ZImageExtraInformation> extra_information = inq_extra_information();
    if (extra_information) {
        // TIFFSetField is variadic and fetches the resolution as a double, so the argument must
        // have exactly that type.
        TIFFSetField(handle, TIFFTAG_XRESOLUTION, double(float(extra_information->inq_x_density())));
        TIFFSetField(handle, TIFFTAG_YRESOLUTION, double(float(extra_information->inq_y_density())));
        // With a density unit other than inch or centimetre the two numbers give only the pixel's
        // aspect ratio.
        uint16_t unit = RESUNIT_NONE;
        if (extra_information->inq_density_unit() == ZImageExtraInformation::density_per_inch)
            unit = RESUNIT_INCH;
        else if (extra_information->inq_density_unit() == ZImageExtraInformation::density_per_cm)
            unit = RESUNIT_CENTIMETER;
        TIFFSetField(handle, TIFFTAG_RESOLUTIONUNIT, unit);
    }
    TIFFSetField(handle, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(handle, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// The picture goes to fd; written only supplies the name libtiff keeps for the handle.
int ZTiffImageWriter::write_tiff(int fd, const ZFileLocation& written, int width, int height,
                                  const unsigned char* rows, int samples_per_pixel, int bits_per_sample,
                                  int row_bytes)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Handlers set through the open options act on this handle alone and already cover messages
    // from the open itself.
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_writer_quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_writer_quiet, nullptr);
    ZMBString name(written.inq_path());
    TIFF* handle = TIFFFdOpenExt(fd, static_cast<const char*>(name), "w", options);
    TIFFOpenOptionsFree(options);
    // A failed open leaves the descriptor with the caller, so it is closed here; after a
    // successful one TIFFClose closes it.
    if (!handle) {
        ::close(fd);
        return ZImageRWError::tiff_create_failed;
    }

    const std::shared_ptr<const ZICC> icc = inq_icc();
    std::vector<unsigned char> icc_bytes;
    // Grey images get no profile.
    if (icc && !icc->inq_is_null() && samples_per_pixel > 2) {
        const ZData& d = icc->inq_data();
        icc_bytes.assign(d.inq_data(), d.inq_data() + d.inq_nbytes());
        // The tag's count takes in this zero byte: a profile of 560 bytes is stored as 561. The
        // length in the profile's own header stays 560.
        icc_bytes.push_back(0);
        TIFFSetField(handle, TIFFTAG_ICCPROFILE, uint32_t(icc_bytes.size()), icc_bytes.data());
    }
    // Tag 33723 holds the IPTC-NAA record itself: a Photoshop block (the
    // JPEG form) gives the record of its resource 0x0404, a bare record is
    // taken as it is, and any other block is left out.
    const std::shared_ptr<ZData> iptc = inq_iptc_data();
    ZData record;
    std::vector<unsigned char> iptc_bytes;
    if (iptc && iptc->inq_nbytes() > 0)
        ZImageMetaData::s_iptc_record(*iptc, &record);
    if (record.inq_nbytes() > 0) {
        const int n = record.inq_nbytes();
        // Rounds up to whole groups of four: a record of 10 bytes gives (10 + 3) / 4 = 3 groups,
        // so 12 bytes with two zeros at the end.
        iptc_bytes.assign(size_t((n + 3) / 4) * 4, 0);
        std::memcpy(iptc_bytes.data(), record.inq_data(), size_t(n));
        // The block is padded to whole 4-byte units; the count is in units of
        // the type the library registers for the tag (bytes or 4-byte units,
        // depending on its version).
        const TIFFField* field = TIFFFieldWithTag(handle, TIFFTAG_RICHTIFFIPTC);
        // For 12 padded bytes the count passed is 3 with 4-byte units and 12 with bytes.
        const int unit = field && TIFFFieldSetGetSize(field) == 4 ? 4 : 1;
        TIFFSetField(handle, TIFFTAG_RICHTIFFIPTC, uint32_t(iptc_bytes.size() / size_t(unit)), iptc_bytes.data());
    }
    const std::shared_ptr<ZData> xmp = inq_xmp_data();
    if (xmp && xmp->inq_nbytes() > 0)
        TIFFSetField(handle, TIFFTAG_XMLPACKET, uint32_t(xmp->inq_nbytes()), xmp->inq_data());
    const bool sixteen = bits_per_sample == 16;
    // The image tags must be in place before the first scanline, because libtiff fixes the strip
    // layout when writing starts.
    set_tiff_parameters(handle, width, height, samples_per_pixel, sixteen);

    int code = 0;
    const int saved = inq_saved_samples_per_pixel(samples_per_pixel);
    // The handle is open by now, so a refused sample count still runs on to TIFFClose, which
    // releases the descriptor.
    if (samples_per_pixel != 1 && samples_per_pixel != 4) {
        code = ZImageRWError::unsupported_channels;
    } else {
        const size_t sample_bytes = sixteen ? 2 : 1;
        // The extra byte keeps the buffer from being empty at width 0. A width of 100 with three
        // 16-bit samples gives 601 bytes.
        std::vector<unsigned char> buffer(size_t(width) * size_t(saved) * sample_bytes + 1);
        for (int r = 0; r < height; ++r) {
            // Flips the picture: with height 3, r = 0 reads memory row 2 and r = 2 reads row 0.
            // The offset is computed as ptrdiff_t because 60000 bytes times 40000 rows is more
            // than an int holds.
            const unsigned char* src = rows + std::ptrdiff_t(row_bytes) * (height - 1 - r);
            if (sixteen)
                convert_row<uint16_t>(src, buffer.data(), width, saved);
            else
                convert_row<uint8_t>(src, buffer.data(), width, saved);
            if (TIFFWriteScanline(handle, buffer.data(), uint32_t(r), 0) < 0) {
                code = ZImageRWError::tiff_write_failed;
                break;
            }
        }
    }
    // TIFFClose returns no result, so the last strip and the directory are flushed first, where a
    // failure such as a full disk can still be seen.
    if (code == 0 && !TIFFFlush(handle))
        code = ZImageRWError::tiff_write_failed;
    TIFFClose(handle);
    return code;
}

bool ZTiffImageWriter::write_with_exif(const ZFileLocation& location, const ZExifData& exif, int width,
                                       int height, const unsigned char* rows, int samples_per_pixel,
                                       int bits_per_sample, int row_bytes)
{
    // libtiff writes a private scratch file, which the EXIF copy then reads
    // to make the target.
    ZFileLocation scratch_location;
    try {
        ZTmpFile scratch(ZUString(L"tiff-"), ZUString(L"tif"));
        scratch.close();
        scratch_location = scratch.location;
    } catch (const ZException&) {
        return false;
    }
    // Deletes the scratch file on each way out from here on, exceptions included. It holds a
    // reference, so scratch_location must be declared before it.
    struct Remove
    {
        const ZFileLocation& location;
        ~Remove() { ZFile::delete_file(location); }
    } remove{scratch_location};

    ZMBString path(scratch_location.inq_path());
    // Without O_CREAT the open works only on the scratch file already made, and O_NOFOLLOW makes
    // it fail if the name has become a symbolic link.
    const int fd = ::open(static_cast<const char*>(path), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // write_tiff has closed fd when it returns, on failure too, so there is no close here, and the
    // file is complete before the copy reads it.
    if (write_tiff(fd, scratch_location, width, height, rows, samples_per_pixel, bits_per_sample, row_bytes) != 0)
        return false;
    try {
        CopyTiffAddExif::copy(scratch_location, location, exif);
    } catch (const ZException&) {
        return false;
    }
    return true;
}

void ZTiffImageWriter::write_image_data(const ZFileLocation& location, int width, int height,
                                        const unsigned char* rows, int samples_per_pixel, int bits_per_sample,
                                        int row_bytes)
{
    // Samples of other widths (floating-point maps) would be written as
    // meaningless bytes: refused before any file is made.
    if (bits_per_sample != 8 && bits_per_sample != 16)
        throw ZImageRWError(location, ZImageRWError::pixel_format_not_writable);
    // A negative size would turn into a huge unsigned number in the tags and in the row buffer's
    // size.
    if (width < 0 || height < 0)
        throw ZImageRWError(location, ZImageRWError::unsupported_pixel_layout);

    // When the EXIF data cannot be added the image is saved without it.
    const std::shared_ptr<ZExifData> exif = inq_exif();
    if (exif && write_with_exif(location, *exif, width, height, rows, samples_per_pixel, bits_per_sample, row_bytes))
        return;

    ZSafeFileWriter out(location);
    int fd = -1;
    try {
        out.open();
        // write_tiff closes the descriptor it is given, so it gets this one and out keeps its own
        // for the commit.
        fd = out.get_dup_fd();
    } catch (const ZException&) {
        throw ZImageRWError(location, ZImageRWError::tiff_create_failed);
    }
    const int code = write_tiff(fd, out.inq_write_location(), width, height, rows, samples_per_pixel,
                                bits_per_sample, row_bytes);
    if (code != 0)
        throw ZImageRWError(location, ZImageRWError::err_t(code));
    // Exceptions of other types leave commit unchanged and reach the caller.
    try {
        out.commit();
    } catch (const ZCrtErrorException&) {
        throw ZImageRWError(location, ZImageRWError::tiff_write_failed);
    }
}
