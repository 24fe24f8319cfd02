/*
 * Decodes TIFF files through libtiff into one of two pixel map types. The public reads open the
 * file, which fills image_attrs and the metadata, then decode the rows, close the handle and
 * finally look at error_text. That text is the shared failure channel: libtiff's handlers and the
 * row loops write to it, and any text in it makes the read throw. Both map types run through the
 * same row loops by way of RowAccess, which also turns the row order upside down. Colour samples
 * end up in the order blue, green, red, alpha.
 */
#include "ZLibrary/Image/ZTiffImageReader.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZGeneralPixelOpInvertValues.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageExtraInformation.h"
#include "ZLibrary/Image/ZImageReaderBase_internal.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZPixelOpInvertValues.h"

namespace {

// One slot per thread, so readers on different threads do not see each other.
thread_local ZTiffImageReader* current_tiff_reader = nullptr;

// Shared by the readers of all threads, hence atomic.
std::atomic<long long> g_max_pixels(ZTiffImageReader::default_max_pixels);

// Both handlers size their buffers with this and tiffif_format_msg writes up to it, so the three
// must stay in step.
const int message_buffer_size = 1024;

// user is the reader that open_tiff_image passed in with the handler, so a message reaches its own
// reader whichever one is registered on the thread.
int tiff_reader_warning(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    char buffer[message_buffer_size];
    ZTiffImageReader::tiffif_format_msg(buffer, module, format, args);
    if (user)
        static_cast<ZTiffImageReader*>(user)->set_warning(buffer);
    return 1;  // handled: the process-wide handlers are not called
}

int tiff_reader_error(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    char buffer[message_buffer_size];
    ZTiffImageReader::tiffif_format_msg(buffer, module, format, args);
    if (user)
        static_cast<ZTiffImageReader*>(user)->set_error(buffer);
    return 1;
}

// The pixel rows of either map type, by file row.
struct RowAccess
{
    int width = 0;
    int height = 0;
    int map_samples = 1;   // 1 for grey, 4 for colour
    int sample_bytes = 1;  // 1 or 2
    ZGeneralPixelMap* general = nullptr;
    ZPixelMap* old = nullptr;

    // Map row for file row r (the file's first row is the picture's top).
    unsigned char* row_for_file_row(int r) const
    {
        // With a height of 4, file row 0 goes to map row 3 and file row 3 to map row 0.
        const int y = height - 1 - r;
        return general ? general->inq_row(y) : old->inq_row(y);
    }
};

// Turns packed RGB into BGRA within the same row, which must have room for 4 * width samples
// although only 3 * width are filled on entry. max becomes the alpha value, meaning opaque.
template <class T>
void widen_rgb_row(unsigned char* row, int width, T max)
{
    T* p = reinterpret_cast<T*>(row);
    // Runs from right to left because the target lies at or beyond the source: pixel 1 is read
    // from samples 3 to 5 and written to 4 to 7. From left to right, that write would destroy the
    // start of pixel 2 at sample 6.
    for (int x = width - 1; x >= 0; --x) {
        // All three samples are fetched before any write, since source and target overlap in the
        // first pixels.
        const T red = p[3 * x];
        const T green = p[3 * x + 1];
        const T blue = p[3 * x + 2];
        p[4 * x] = blue;
        p[4 * x + 1] = green;
        p[4 * x + 2] = red;
        p[4 * x + 3] = max;
    }
}

// RGBA and BGRA differ only in samples 0 and 2 of each pixel; green and alpha stay where they are.
template <class T>
void swap_red_blue_row(unsigned char* row, int width)
{
    T* p = reinterpret_cast<T*>(row);
    for (int x = 0; x < width; ++x) {
        const T t = p[4 * x];
        p[4 * x] = p[4 * x + 2];
        p[4 * x + 2] = t;
    }
}

// Spreads one plane over the interleaved map row. With 4 map samples and position 2, source sample
// 5 lands at index 22; with 1 map sample and position 0 it is a plain copy.
template <class T>
void scatter_plane_row(const unsigned char* src, unsigned char* dst, int width, int map_samples, int position)
{
    const T* s = reinterpret_cast<const T*>(src);
    T* d = reinterpret_cast<T*>(dst);
    for (int x = 0; x < width; ++x)
        d[map_samples * x + position] = s[x];
}

// The map of a finished read, or the read's error when it left a message or
// no map (a map that came with a message is deleted).
template <class Map>
Map* checked_map(Map* map, const ZFileLocation& location, const ZString& error_text)
{
    // The text is tested as well as the pointer because a row failure leaves a partly filled map
    // behind. Deleting it here means the caller owns a map only when the read succeeded.
    if (error_text.inq_nchars() > 0 || map == nullptr) {
        delete map;
        throw ZImageRWError(location, ZImageRWError::tiff_read_failed, error_text);
    }
    return map;
}

}  // namespace

ZTiffImageReader::ZTiffImageReader(const ZFileLocation& loc)
    : ZImageReaderBase(loc), tiff_handle(nullptr), registered(false)
{
    // Only the first reader on a thread takes the slot. A later one keeps registered false, so its
    // destructor leaves the first one's entry alone.
    if (current_tiff_reader != nullptr) {
        ZProgramErrorOutput::do_warn(ZUString(L"Can not have two ZTiffImageReader objects at the same time."),
                                     "ZTiffImageReader", 127);
    } else {
        current_tiff_reader = this;
        registered = true;
    }
}

ZTiffImageReader::~ZTiffImageReader()
{
    // The handle's handlers point at this reader, so it is closed while the reader and its texts
    // still exist.
    close_tiff_image();
    if (registered && current_tiff_reader == this)
        current_tiff_reader = nullptr;
}

ZTiffImageReader* ZTiffImageReader::s_inq_current_reader()
{
    return current_tiff_reader;
}

void ZTiffImageReader::s_set_max_pixels(long long n)
{
    // Zero and negative limits become 1, so the limit is always positive.
    g_max_pixels = n > 0 ? n : 1;
}

long long ZTiffImageReader::s_inq_max_pixels()
{
    return g_max_pixels;
}

void ZTiffImageReader::set_warning(const char* text)
{
    warning_text = ZString(text ? text : "");
}

void ZTiffImageReader::set_error(const char* text)
{
    // A null text is stored as an empty one, and the reads take an empty error_text to mean that
    // no error occurred.
    error_text = ZString(text ? text : "");
}

void ZTiffImageReader::tiffif_format_msg(char* buffer, const char*, const char* format, va_list args)
{
    buffer[0] = 0;
    if (format == nullptr)
        return;
    // The arguments are consumed from a copy, which leaves the caller's list usable.
    va_list copy;
    va_copy(copy, args);
    // vsnprintf cuts and terminates by itself: a message of 1500 characters keeps its first 1023.
    // A negative result is a formatting failure and gives an empty text.
    const int n = std::vsnprintf(buffer, message_buffer_size, format, copy);
    va_end(copy);
    if (n < 0)
        buffer[0] = 0;
    buffer[message_buffer_size - 1] = 0;
}

void ZTiffImageReader::close_tiff_image()
{
    // Clearing the handle makes repeated calls harmless, which matters because the reads, the
    // error paths and the destructor all close.
    if (tiff_handle) {
        TIFFClose(tiff_handle);
        tiff_handle = nullptr;
    }
}

// On success the handle stays open for the pixel reads, with image_attrs and the metadata set.
// Each check that fails after opening closes the handle before it throws.
void ZTiffImageReader::open_tiff_image()
{
    close_tiff_image();
    ZMBString path(location.inq_path());
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_reader_error, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_reader_warning, this);
    // No single allocation of the library beyond what an image of the
    // largest accepted size could need.
    long long max_alloc = s_inq_max_pixels() * 8;
    if (max_alloc < 64LL * 1024 * 1024)
        max_alloc = 64LL * 1024 * 1024;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(max_alloc));
    tiff_handle = TIFFOpenExt(static_cast<const char*>(path), "r", options);
    // The options are needed only for the call that opens the file; libtiff has taken the handlers
    // and the limit over into the handle.
    TIFFOpenOptionsFree(options);
    if (!tiff_handle) {
        const bool have_text = error_text.inq_nchars() > 0;
        throw ZImageRWError(location, ZImageRWError::tiff_open_failed,
                            have_text ? error_text : ZString("Unknown error - probably corrupt file"));
    }

    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    // SamplesPerPixel may be left out of a file and is then 1 (grey or
    // palette pictures written by many tools).
    if (!TIFFGetField(tiff_handle, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff_handle, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(tiff_handle, TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tiff_handle, TIFFTAG_SAMPLESPERPIXEL, &samples)) {
        close_tiff_image();
        throw ZImageRWError(location, ZImageRWError::tiff_missing_tags);
    }
    if (bits != 8 && bits != 16) {
        close_tiff_image();
        throw ZImageRWError(location, ZImageRWError::tiff_unsupported_bits);
    }
    if (samples != 1 && samples != 3 && samples != 4) {
        close_tiff_image();
        throw ZImageRWError(location, ZImageRWError::tiff_unsupported_samples);
    }
    // The attributes hold the size as int, so larger values must be refused before the casts
    // below.
    if (width > uint32_t(INT_MAX) || height > uint32_t(INT_MAX)) {
        close_tiff_image();
        throw ZImageRWError(location, ZImageRWError::tiff_read_failed, ZString("Image too large"));
    }

    // The orientation is only recorded in the attributes; the row loops place the rows the same
    // way whatever its value.
    uint16_t orientation = 1;
    if (!TIFFGetField(tiff_handle, TIFFTAG_ORIENTATION, &orientation))
        orientation = 1;
    // Stays false for unassociated or unspecified alpha, and also when the file has more than one
    // extra sample.
    bool alpha_associated = false;
    uint16_t extra_count = 0;
    uint16_t* extra_values = nullptr;
    if (TIFFGetField(tiff_handle, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_values) && extra_count == 1 &&
        extra_values && extra_values[0] == EXTRASAMPLE_ASSOCALPHA)
        alpha_associated = true;
    // The pixel reads take size, sample count and depth from these attributes, so they depend on
    // this call having been reached.
    set_image_attrs(std::make_shared<ZImageAttrs>(int(width), int(height), int(samples), int(bits),
                                                  int(orientation), alpha_associated));

    std::shared_ptr<ZImageExtraInformation> extra;
    float x_resolution = 0;
    float y_resolution = 0;
    // A density is kept only when both directions are present. A missing unit counts as inch, the
    // default of the TIFF format; a unit that is neither inch nor centimetre keeps the two numbers
    // with density_none.
    if (TIFFGetField(tiff_handle, TIFFTAG_XRESOLUTION, &x_resolution) &&
        TIFFGetField(tiff_handle, TIFFTAG_YRESOLUTION, &y_resolution)) {
        uint16_t unit = RESUNIT_INCH;
        if (!TIFFGetField(tiff_handle, TIFFTAG_RESOLUTIONUNIT, &unit))
            unit = RESUNIT_INCH;
        ZImageExtraInformation::density_unit_t u = ZImageExtraInformation::density_none;
        if (unit == RESUNIT_INCH)
            u = ZImageExtraInformation::density_per_inch;
        else if (unit == RESUNIT_CENTIMETER)
            u = ZImageExtraInformation::density_per_cm;
        extra = std::make_shared<ZImageExtraInformation>(u, double(x_resolution), double(y_resolution));
    }

    std::shared_ptr<const ZICC> icc;
    uint32_t count = 0;
    void* data = nullptr;
    if (TIFFGetField(tiff_handle, TIFFTAG_ICCPROFILE, &count, &data) && data && count > 0 &&
        count <= uint32_t(INT_MAX)) {
        ZData bytes(static_cast<const unsigned char*>(data), int(count));
        icc = std::make_shared<const ZICC>(bytes);
    }
    std::shared_ptr<ZData> iptc;
    count = 0;
    data = nullptr;
    // The library's count is in units of the type it registers for the tag:
    // 4-byte units in older versions, bytes in newer ones.
    if (TIFFGetField(tiff_handle, TIFFTAG_RICHTIFFIPTC, &count, &data) && data && count > 0) {
        const TIFFField* field = TIFFFieldWithTag(tiff_handle, TIFFTAG_RICHTIFFIPTC);
        // A count of 10 in 4-byte units means 40 bytes. The bound on count is taken before
        // multiplying, so that the byte length fits an int.
        const int unit = field ? TIFFFieldSetGetSize(field) : 1;
        if (unit > 0 && count <= uint32_t(INT_MAX / unit))
            iptc = std::make_shared<ZData>(static_cast<const unsigned char*>(data), int(count) * unit);
    }
    std::shared_ptr<ZData> xmp;
    count = 0;
    data = nullptr;
    if (TIFFGetField(tiff_handle, TIFFTAG_XMLPACKET, &count, &data) && data && count > 0 &&
        count <= uint32_t(INT_MAX))
        xmp = std::make_shared<ZData>(static_cast<const unsigned char*>(data), int(count));
    // Blocks that the file lacks are passed on as null pointers.
    set_meta_data(std::make_shared<ZImageMetaData>(extra, icc, iptc, xmp));
}

void ZTiffImageReader::read_image_attrs_and_meta_data()
{
    open_tiff_image();
    close_tiff_image();
    // libtiff can report an error and still open the file, so a recorded text fails the call even
    // though the attributes were set.
    if (error_text.inq_nchars() > 0)
        throw ZImageRWError(location, ZImageRWError::tiff_read_failed, error_text);
}

ZGeneralPixelMap* ZTiffImageReader::read_image_data_general(int, int)
{
    open_tiff_image();
    // The handle is closed before checked_map may throw, and an error reported during closing is
    // still seen there.
    ZGeneralPixelMap* map = ZImageReaderBaseInternal::read_then_close(
        [this] { return read_tiff_image_general(); }, [this] { close_tiff_image(); });
    return checked_map(map, location, error_text);
}

ZPixelMap* ZTiffImageReader::read_image_data(int, int)
{
    open_tiff_image();
    // Checked before decoding so that a 16-bit file is reported as tiff_unsupported_bits;
    // read_tiff_image would only leave a text, which becomes tiff_read_failed.
    if (image_attrs->inq_bits_per_sample() != 8) {
        close_tiff_image();
        throw ZImageRWError(location, ZImageRWError::tiff_unsupported_bits);
    }
    ZPixelMap* map = ZImageReaderBaseInternal::read_then_close(
        [this] { return read_tiff_image(); }, [this] { close_tiff_image(); });
    return checked_map(map, location, error_text);
}

// Runs before any map is allocated, and planar is written only on success. The tests after the
// first one need the open handle and its attributes.
bool ZTiffImageReader::check_pixel_read(int& planar)
{
    if (!tiff_handle || !image_attrs) {
        set_error("TIFF image not open");
        return false;
    }
    uint16_t config = 0;
    if (!TIFFGetField(tiff_handle, TIFFTAG_PLANARCONFIG, &config)) {
        set_error("Missing configuration tag");
        return false;
    }
    // The row loops use TIFFReadScanline, which works on strips only.
    if (TIFFIsTiled(tiff_handle)) {
        set_error("Tiled TIFF images not supported.");
        return false;
    }
    if (config != PLANARCONFIG_CONTIG && config != PLANARCONFIG_SEPARATE) {
        set_error("Unknown/invalid image configuration");
        return false;
    }
    const long long width = image_attrs->inq_width();
    const long long height = image_attrs->inq_height();
    // Both factors fit an int, so the product cannot overflow a long long. With the default limit,
    // 16384 x 16384 pixels is exactly 2^28 and still passes.
    if (width * height > s_inq_max_pixels()) {
        set_error("Image too large");
        return false;
    }
    // The library's row must be exactly the samples the map expects (a
    // subsampled or otherwise re-laid-out row would not fit the map's row).
    const long long sample_bytes = image_attrs->inq_bits_per_sample() / 8;
    // In a planar file one row holds a single sample per pixel: an 8-bit RGB row of 100 pixels
    // must measure 300 bytes interleaved but 100 bytes planar.
    const long long samples = config == PLANARCONFIG_CONTIG ? image_attrs->inq_samples_per_pixel() : 1;
    // TIFFReadScanline writes a full library row without knowing the size of its target, so this
    // equality is what keeps it within the map row or the plane buffer.
    if (width > 0 && TIFFScanlineSize64(tiff_handle) != uint64_t(width * samples * sample_bytes)) {
        set_error("Unsupported row layout");
        return false;
    }
    planar = config;
    return true;
}

ZGeneralPixelMap* ZTiffImageReader::read_tiff_image_general()
{
    int planar = 0;
    if (!check_pixel_read(planar))
        return nullptr;
    const int samples = image_attrs->inq_samples_per_pixel();
    const bool sixteen = image_attrs->inq_bits_per_sample() == 16;
    zpixelformat_t format;
    // Three-sample files also get a four-sample format; the row loops supply the alpha.
    if (samples == 1)
        format = sixteen ? zpf_y16 : zpf_y8;
    else
        format = sixteen ? zpf_bgra16 : zpf_bgra8;
    ZGeneralPixelMap* map = new ZGeneralPixelMap(image_attrs->inq_width(), image_attrs->inq_height(), format);
    if (planar == PLANARCONFIG_CONTIG)
        read_interleaved_image(map);
    else
        read_planar_image(map);
    uint16_t photometric = 0;
    // MINISWHITE stores white as 0, so the values are inverted once all rows are in the map.
    if (TIFFGetField(tiff_handle, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_MINISWHITE)
        ZGeneralPixelOpInvertValues().transform(map);
    return map;
}

ZPixelMap* ZTiffImageReader::read_tiff_image()
{
    int planar = 0;
    if (!check_pixel_read(planar))
        return nullptr;
    // Repeated here for callers that open the file themselves and do not come through
    // read_image_data.
    if (image_attrs->inq_bits_per_sample() != 8) {
        set_error("Only 8 bits per sample can be read into this map");
        return nullptr;
    }
    const int samples = image_attrs->inq_samples_per_pixel();
    // The last argument asks for a colour map: true for 3 or 4 samples, false for 1.
    ZPixelMap* map =
        new ZPixelMap(ZPixelMapAttrs(image_attrs->inq_width(), image_attrs->inq_height(), samples > 2));
    if (planar == PLANARCONFIG_CONTIG)
        read_interleaved_image(map);
    else
        read_planar_image(map);
    uint16_t photometric = 0;
    if (TIFFGetField(tiff_handle, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_MINISWHITE)
        ZPixelOpInvertValues().transform(map);
    return map;
}

namespace {

// Decodes straight into the map rows without a buffer. A three-sample row fits because its map row
// has four samples per pixel, and it is widened in place afterwards.
void read_interleaved(ZTiffImageReader& reader, TIFF* handle, const RowAccess& rows, int file_samples)
{
    for (int r = 0; r < rows.height; ++r) {
        unsigned char* row = rows.row_for_file_row(r);
        const int result = TIFFReadScanline(handle, row, uint32_t(r), 0);
        // "Read error" is only a fallback, so that the library's own, more precise message is
        // kept.
        if (result < 0 && reader.inq_error_text().inq_nchars() == 0)
            reader.set_error("Read error");
        // Tests the text and not the result, so an error recorded earlier, even while opening,
        // stops the loop after the first row.
        if (reader.inq_error_text().inq_nchars() > 0)
            return;
        if (file_samples == 3) {
            if (rows.sample_bytes == 2)
                widen_rgb_row<uint16_t>(row, rows.width, 65535);
            else
                widen_rgb_row<uint8_t>(row, rows.width, 255);
        } else if (file_samples == 4) {
            if (rows.sample_bytes == 2)
                swap_red_blue_row<uint16_t>(row, rows.width);
            else
                swap_red_blue_row<uint8_t>(row, rows.width);
        }
    }
}

void read_planar(ZTiffImageReader& reader, TIFF* handle, const RowAccess& rows, int file_samples)
{
    // Three planes fill only blue, green and red, so alpha must be preset. Bytes of 0xFF give 255
    // in 8-bit and 65535 in 16-bit samples.
    if (file_samples == 3)
        for (int r = 0; r < rows.height; ++r)
            std::memset(rows.row_for_file_row(r), 0xFF, size_t(rows.width) * 4 * size_t(rows.sample_bytes));
    // Holds one row of one plane; the extra byte keeps the buffer non-empty when the width is 0.
    std::vector<unsigned char> buffer(size_t(rows.width) * size_t(rows.sample_bytes) + 1);
    // Indexed by file plane: red goes to position 2, green to 1, blue to 0 and alpha to 3.
    static const int colour_position[4] = {2, 1, 0, 3};
    // Planes form the outer loop because each is stored separately, so the library can decode the
    // rows of a plane in sequence.
    for (int k = 0; k < file_samples; ++k) {
        const int position = rows.map_samples == 1 ? 0 : colour_position[k];
        for (int r = 0; r < rows.height; ++r) {
            const int result = TIFFReadScanline(handle, buffer.data(), uint32_t(r), uint16_t(k));
            if (result < 0 && reader.inq_error_text().inq_nchars() == 0)
                reader.set_error("Read error");
            if (reader.inq_error_text().inq_nchars() > 0)
                break;
            if (rows.sample_bytes == 2)
                scatter_plane_row<uint16_t>(buffer.data(), rows.row_for_file_row(r), rows.width, rows.map_samples,
                                            position);
            else
                scatter_plane_row<uint8_t>(buffer.data(), rows.row_for_file_row(r), rows.width, rows.map_samples,
                                           position);
        }
        // The break above leaves only the row loop; this test keeps the remaining planes from
        // being read.
        if (reader.inq_error_text().inq_nchars() > 0)
            return;
    }
}

RowAccess general_rows(ZGeneralPixelMap* map)
{
    RowAccess a;
    a.width = map->inq_width();
    a.height = map->inq_height();
    a.map_samples = map->inq_samples_per_pixel();
    a.sample_bytes = map->inq_bytes_per_sample();
    a.general = map;
    return a;
}

RowAccess old_rows(ZPixelMap* map)
{
    RowAccess a;
    a.width = map->inq_width();
    a.height = map->inq_height();
    a.map_samples = map->inq_colour() ? 4 : 1;
    // Fixed at one byte, which is why read_tiff_image refuses anything but 8 bits per sample.
    a.sample_bytes = 1;
    a.old = map;
    return a;
}

}  // namespace

// Does nothing without a map, an open handle or attributes. The loops take width and height from
// the map but the sample count from image_attrs, so a direct caller must pass a map that matches
// the open file; check_pixel_read is not run here.
void ZTiffImageReader::read_interleaved_image(ZGeneralPixelMap* map)
{
    if (map && tiff_handle && image_attrs)
        read_interleaved(*this, tiff_handle, general_rows(map), image_attrs->inq_samples_per_pixel());
}

void ZTiffImageReader::read_planar_image(ZGeneralPixelMap* map)
{
    if (map && tiff_handle && image_attrs)
        read_planar(*this, tiff_handle, general_rows(map), image_attrs->inq_samples_per_pixel());
}

void ZTiffImageReader::read_interleaved_image(ZPixelMap* map)
{
    if (map && tiff_handle && image_attrs)
        read_interleaved(*this, tiff_handle, old_rows(map), image_attrs->inq_samples_per_pixel());
}

// The planar loop also serves grey files, where the single plane goes to position 0 of a
// one-sample map.
void ZTiffImageReader::read_planar_image(ZPixelMap* map)
{
    if (map && tiff_handle && image_attrs)
        read_planar(*this, tiff_handle, old_rows(map), image_attrs->inq_samples_per_pixel());
}
