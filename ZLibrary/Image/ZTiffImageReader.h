// ZTiffImageReader: the TIFF member of the image reader family, on libtiff.
// Reads strip-organised files of 8 or 16 bits per sample and 1, 3 or 4
// samples, interleaved or planar, bottom-up into a pixel map, with the
// attributes and the metadata (density, ICC profile, IPTC block, XMP
// packet). EXIF is read elsewhere (ZExifDataReader).
//
// The library's warnings and errors for a file are collected by the reader
// that opened it (each handle carries its own handlers), in warning_text and
// error_text. The texts start empty and are never cleared: each message
// replaces the previous one, and a reader that has once recorded an error
// fails every later pixel read with it. Only one reader per thread is
// expected at a time; a second one is reported, but reads and collects its
// messages all the same.
#pragma once

#include <cstdarg>

#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Image/ZImageReaderBase.h"

struct tiff;
class ZPixelMap;
class ZGeneralPixelMap;

class ZTiffImageReader : public ZImageReaderBase
{
public:
    // Default largest decoded image, in pixels.
    static const long long default_max_pixels = 1LL << 28;

    explicit ZTiffImageReader(const ZFileLocation& location);
    ~ZTiffImageReader() override;

    // Codes 6 (not opened), 7 (bits), 8 (samples), 9 (missing tags), 10
    // (the library's error).
    void read_image_attrs_and_meta_data() override;
    // 8 bits per sample only (code 7 otherwise); the size hint is ignored.
    ZPixelMap* read_image_data(int width, int height) override;
    // zpf_y8, zpf_y16, zpf_bgra8 or zpf_bgra16; the size hint is ignored.
    ZGeneralPixelMap* read_image_data_general(int width, int height) override;

    // Opens the file and parses the header; the handle stays open.
    void open_tiff_image();
    void close_tiff_image();
    // Pixel reads on the open handle: the new map, or null after recording
    // an error text.
    ZPixelMap* read_tiff_image();
    ZGeneralPixelMap* read_tiff_image_general();
    void read_interleaved_image(ZPixelMap* map);
    void read_planar_image(ZPixelMap* map);
    void read_interleaved_image(ZGeneralPixelMap* map);
    void read_planar_image(ZGeneralPixelMap* map);

    void set_warning(const char* text);
    void set_error(const char* text);
    const ZString& inq_warning_text() const { return warning_text; }
    const ZString& inq_error_text() const { return error_text; }

    // Formats a library message into buffer (1,024 bytes, a longer message
    // is cut); the module name is not used.
    static void tiffif_format_msg(char* buffer, const char* module, const char* format, va_list args);

    // The reader registered on this thread, or null.
    static ZTiffImageReader* s_inq_current_reader();

    // The largest image, in pixels, whose pixels are decoded (process-wide);
    // larger ones fail with code 10 before pixel memory is taken.
    static void s_set_max_pixels(long long n);
    static long long s_inq_max_pixels();

private:
    // Common checks before a pixel read; false after recording an error.
    bool check_pixel_read(int& planar);

    tiff* tiff_handle;
    ZString warning_text;
    ZString error_text;
    bool registered;
};
