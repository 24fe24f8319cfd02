/*
 * Decodes a JPEG file through libjpeg-turbo into a pixel map and collects the metadata of its
 * header. Opening creates the library's objects, registers the markers to keep and reads the
 * header; decoding then picks a scale, checks the output size against a process-wide limit and
 * fills the map line by line. The steps share file, cinfo, jerr and progress, which closing
 * releases and sets to null. Library errors travel as ZString exceptions and leave the open and
 * decode methods as ZImageRWError.
 */
#include "ZLibrary/Image/ZJpgImageReader.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/zjpegmarkers.h"

namespace {

std::atomic<long long> g_max_pixels(ZJpgImageReader::default_max_pixels);

ZString format_message(j_common_ptr cinfo)
{
    char buffer[JMSG_LENGTH_MAX];
    buffer[0] = 0;
    (*cinfo->err->format_message)(cinfo, buffer);
    return ZString(buffer);
}

// A file that ends early is an error here, not a picture filled with grey;
// other warnings go to the library's standard output as usual.
void reader_emit_message(j_common_ptr cinfo, int msg_level)
{
    jpeg_error_mgr* err = cinfo->err;
    if (msg_level < 0) {
        if (err->msg_code == JWRN_JPEG_EOF)
            throw format_message(cinfo);
        if (err->num_warnings == 0 || err->trace_level >= 3)
            (*err->output_message)(cinfo);
        err->num_warnings++;
    } else if (err->trace_level >= msg_level) {
        (*err->output_message)(cinfo);
    }
}

void reader_progress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
        // Scans are numbered from 1, so scan 501 is the first one refused. Without a bound, a
        // small progressive file with a great many scans could keep the decoder busy far out of
        // proportion to its size.
        if (d->input_scan_number > ZJpgImageReader::max_scans)
            throw ZString("Too many scans in JPEG file");
    }
}

const char photoshop3[] = "Photoshop 3.0";           // 13 characters
const char photoshop25[] = "Adobe_Photoshop2.5:";    // 19 characters

}  // namespace

ZJpgImageReader::ZJpgImageReader(const ZFileLocation& loc)
    : ZImageReaderBase(loc), file(nullptr), cinfo(nullptr), jerr(nullptr), progress(nullptr)
{
}

ZJpgImageReader::~ZJpgImageReader()
{
    close_jpg_image();
}

void ZJpgImageReader::s_set_max_pixels(long long n)
{
    // The limit stays positive. Opening and decoding read it separately, so a change between the
    // two affects the size check alone.
    g_max_pixels = n > 0 ? n : 1;
}

long long ZJpgImageReader::s_inq_max_pixels()
{
    return g_max_pixels;
}

void ZJpgImageReader::read_image_attrs_and_meta_data()
{
    open_jpg_image();
    close_jpg_image();
}

ZPixelMap* ZJpgImageReader::read_image_data(int width, int height)
{
    open_jpg_image();
    ZPixelMap* map = nullptr;
    // read_jpg_image closes the decoder itself when it fails with a ZString; this handler covers
    // other exceptions, such as a failed allocation of the map.
    try {
        map = read_jpg_image(width, height);
    } catch (...) {
        close_jpg_image();
        throw;
    }
    close_jpg_image();
    return map;
}

void ZJpgImageReader::open_jpg_image()
{
    close_jpg_image();
    ZMBString path(location.inq_path());
    file = std::fopen(static_cast<const char*>(path), "rb");
    if (!file)
        throw ZImageRWError(location, ZImageRWError::jpeg_open_failed);
    try {
        open_jpg_image_throw();
    } catch (const ZString& message) {
        close_jpg_image();
        throw ZImageRWError(location, ZImageRWError::jpeg_read_failed, message);
    }
}

void ZJpgImageReader::open_jpg_image_throw()
{
    jerr = new jpeg_error_mgr;
    std::memset(jerr, 0, sizeof(*jerr));
    jpeg_std_error(jerr);
    jerr->error_exit = jpeg_error_exit_handler;
    jerr->emit_message = reader_emit_message;
    cinfo = new jpeg_decompress_struct;
    std::memset(cinfo, 0, sizeof(*cinfo));
    // Creation clears the structure except for err and client_data. So err is set before it, as
    // creation may already report an error, and progress and the source after it.
    cinfo->err = jerr;
    jpeg_create_decompress(cinfo);
    // Keeps the library's own buffers (progressive coefficients among them)
    // in proportion to the pixel limit.
    cinfo->mem->max_memory_to_use = long(s_inq_max_pixels() * 16 > 64L * 1024 * 1024
                                             ? s_inq_max_pixels() * 16
                                             : 64L * 1024 * 1024);
    progress = new jpeg_progress_mgr;
    std::memset(progress, 0, sizeof(*progress));
    progress->progress_monitor = reader_progress;
    cinfo->progress = progress;
    jpeg_stdio_src(cinfo, file);

    setup_read_icc_profile(cinfo);
    // Markers are dropped during header reading unless their type was registered, so these
    // requests must precede jpeg_read_header. 0xFFFF keeps the data of a marker in full.
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 13, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);

    set_image_attrs(std::make_shared<ZImageAttrs>(int(cinfo->image_width), int(cinfo->image_height),
                                                  cinfo->num_components, 8, 0, false));

    std::shared_ptr<ZImageExtraInformation> extra;
    // A zero in either field leaves extra null. A file without a JFIF header still gets an entry,
    // because the library then reports 1 x 1 with no unit.
    if (cinfo->X_density != 0 && cinfo->Y_density != 0) {
        ZImageExtraInformation::density_unit_t unit = ZImageExtraInformation::density_none;
        if (cinfo->density_unit == 1)
            unit = ZImageExtraInformation::density_per_inch;
        else if (cinfo->density_unit == 2)
            unit = ZImageExtraInformation::density_per_cm;
        extra = std::make_shared<ZImageExtraInformation>(unit, double(cinfo->X_density),
                                                         double(cinfo->Y_density));
    }

    std::shared_ptr<ZData> xmp;
    std::shared_ptr<ZData> iptc;
    const ZData prefix = get_jpg_xmp_prefix();
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        const unsigned n = m->data_length;
        if (m->marker == JPEG_APP0 + 1) {
            // The byte after the 28 compared ones is skipped too. With n = 29 the packet is empty,
            // and n > 28 keeps the length from going negative. A later matching marker replaces an
            // earlier one.
            if (n > 28 && std::memcmp(m->data, prefix.inq_data(), 28) == 0)
                xmp = std::make_shared<ZData>(m->data + 29, int(n - 29));
        } else if (m->marker == JPEG_APP0 + 13) {
            // The block keeps its identifier, because ZJpgImageWriter writes the stored bytes back
            // unchanged.
            if ((n > 13 && std::memcmp(m->data, photoshop3, 13) == 0) ||
                (n > 19 && std::memcmp(m->data, photoshop25, 19) == 0))
                iptc = std::make_shared<ZData>(m->data, int(n));
        }
    }

    std::shared_ptr<const ZICC> icc;
    unsigned char* icc_bytes = nullptr;
    unsigned int icc_length = 0;
    if (read_icc_profile(cinfo, &icc_bytes, &icc_length)) {
        ZData copy(icc_bytes, int(icc_length));
        std::free(icc_bytes);
        icc = std::make_shared<const ZICC>(copy);
    }

    set_meta_data(std::make_shared<ZImageMetaData>(extra, icc, iptc, xmp));
}

ZPixelMap* ZJpgImageReader::read_jpg_image(int width, int height)
{
    // cinfo is null before an open and after a failed decode. An open serves one decode:
    // afterwards the library refuses the scale calculation until a new header is read.
    if (!cinfo)
        throw ZImageRWError(location, ZImageRWError::jpeg_read_failed, ZString("JPEG image not open"));
    try {
        const long long W = image_attrs ? image_attrs->inq_width() : 0;
        const long long H = image_attrs ? image_attrs->inq_height() : 0;
        long long n = 8;
        if (width > 0 || height > 0) {
            if (width > 0 && W > 0) {
                // The scale is n eighths, rounded down: a hint of 300 for a width of 1000 gives
                // 2400 / 1000 = 2, a picture 250 wide. With two hints the smaller scale wins, so
                // the result fits both, unless n is raised from 0 to 1 below: a hint of 100 gives
                // 125.
                n = (8LL * width) / W;
                if (height > 0 && H > 0) {
                    long long nh = (8LL * height) / H;
                    if (nh > n)
                        n = nh;
                }
            } else if (height > 0 && H > 0) {
                n = (8LL * height) / H;
            }
            if (n == 0)
                n = 1;
        }
        if (n <= 7) {
            cinfo->scale_num = unsigned(n);
            cinfo->scale_denom = 8;
        }
        jpeg_calc_output_dimensions(cinfo);

        const int comps = cinfo->num_components;
        if (comps != 1 && comps != 3 && comps != 4)
            throw ZString("Unsupported JPEG component count");
        const long long out_w = cinfo->output_width;
        const long long out_h = cinfo->output_height;
        if (out_w <= 0 || out_h <= 0 || out_w * out_h > s_inq_max_pixels())
            throw ZString("JPEG image too large");
        ZPixelMap* map = new ZPixelMap(ZPixelMapAttrs(int(out_w), int(out_h), comps > 2));
        try {
            read_jpg_image_throw(map);
        } catch (...) {
            delete map;
            throw;
        }
        return map;
    } catch (const ZString& message) {
        close_jpg_image();
        throw ZImageRWError(location, ZImageRWError::jpeg_read_failed, message);
    }
}

void ZJpgImageReader::read_jpg_image_throw(ZPixelMap* map)
{
    // Three-component YCbCr or RGB images are converted by the library
    // straight into blue, green, red and an opaque alpha.
    const bool direct_bgra = map->inq_colour() && cinfo->num_components == 3 &&
                             (cinfo->jpeg_color_space == JCS_YCbCr || cinfo->jpeg_color_space == JCS_RGB);
    // jpeg_start_decompress fixes the output format, so it has to be chosen before that call.
    if (direct_bgra)
        cinfo->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    const int w = map->inq_width();
    const int h = map->inq_height();
    const int comps = cinfo->output_components;
    // The decoder writes output_components bytes a pixel straight into the
    // map's rows; only layouts that fit them are decoded.
    const bool fits = map->inq_colour() ? (comps == 3 || comps == 4) : comps == 1;
    if (!fits || cinfo->output_width != JDIMENSION(w) || cinfo->output_height != JDIMENSION(h))
        throw ZString("Unsupported JPEG output layout");
    while (cinfo->output_scanline < cinfo->output_height) {
        int line = int(cinfo->output_scanline);
        unsigned char* row = map->inq_row(h - 1 - line);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1)
            throw ZString("JPEG scanline not read");
        if (direct_bgra)
            continue;
        if (comps == 3) {
            // The row is widened in place from 3 to 4 bytes a pixel, so it runs from right to
            // left. Going the other way, pixel 0 would write byte 3 before pixel 1 had read its
            // red there. The samples are saved first because source and target overlap near the
            // row's start.
            for (int x = w - 1; x >= 0; --x) {
                unsigned char r = row[3 * x];
                unsigned char g = row[3 * x + 1];
                unsigned char b = row[3 * x + 2];
                row[4 * x] = b;
                row[4 * x + 1] = g;
                row[4 * x + 2] = r;
                row[4 * x + 3] = 255;
            }
        } else if (comps == 4) {
            for (int x = 0; x < w; ++x) {
                unsigned char t = row[4 * x];
                row[4 * x] = row[4 * x + 2];
                row[4 * x + 2] = t;
            }
        }
    }
    // This reads on to the end of the image, so a file cut off after its last row can still fail
    // here.
    jpeg_finish_decompress(cinfo);
}

void ZJpgImageReader::close_jpg_image()
{
    if (cinfo) {
        try {
            // The decompressor goes first, because its err and progress fields point at the
            // objects deleted below. The pointers are nulled once released, which makes a second
            // call a no-op.
            jpeg_destroy_decompress(cinfo);
        } catch (const ZString&) {
        }
        delete cinfo;
        cinfo = nullptr;
    }
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    delete jerr;
    jerr = nullptr;
    delete progress;
    progress = nullptr;
}
