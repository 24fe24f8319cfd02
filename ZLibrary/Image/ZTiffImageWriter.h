// ZTiffImageWriter: the TIFF member of the image writer family, on libtiff.
// Writes grey (1 sample) or colour (4 samples; alpha kept when write_alpha
// is set) images of 8 or 16 bits, uncompressed or LZW-compressed, with the
// metadata's density, ICC profile, IPTC-NAA record (tag 33723: the record
// itself, taken out of the Photoshop block a JPEG carries) and XMP packet;
// EXIF data is added by rewriting a finished scratch file (CopyTiffAddExif),
// and the image is saved without it when that fails.
//
// The file replaces the target only when it is complete (ZSafeFileWriter),
// so a failed write leaves an existing file as it was.
#pragma once

#include "ZLibrary/Image/ZImageWriter.h"

struct tiff;
class ZExifData;

class ZTiffImageWriter : public ZImageWriter
{
public:
    explicit ZTiffImageWriter(bool lzw);
    ~ZTiffImageWriter() override;

    ZString inq_type_name() const override { return ZString("Tiff"); }
    bool inq_alpha_supported() const override { return true; }

    // Codes: 3 (samples of other than 8 or 16 bits), 4 (file not created),
    // 5 (the library's or the system's write failure), 18 (sample count
    // other than 1 or 4).
    // A failure to move the finished file to the target throws its
    // ZFileException.
    void write_image_data(const ZFileLocation& location, int width, int height, const unsigned char* rows,
                          int samples_per_pixel, int bits_per_sample, int row_bytes) override;

    // The image tags (size, bits, compression, samples, photometric
    // interpretation, extra samples, density, orientation, planar layout).
    void set_tiff_parameters(tiff* handle, int width, int height, int samples_per_pixel, bool sixteen_bits);

    // 4 or 3 for four input samples (4 only with write_alpha), else the
    // input count.
    int inq_saved_samples_per_pixel(int samples) const;

    bool inq_lzw() const { return lzw; }

private:
    // Writes the image with libtiff to the descriptor, which it closes;
    // 0 or an error code.
    int write_tiff(int fd, const ZFileLocation& written, int width, int height, const unsigned char* rows,
                   int samples_per_pixel, int bits_per_sample, int row_bytes);
    // The image with the EXIF data added; false when that could not be done.
    bool write_with_exif(const ZFileLocation& location, const ZExifData& exif, int width, int height,
                         const unsigned char* rows, int samples_per_pixel, int bits_per_sample, int row_bytes);

    bool lzw;
};
