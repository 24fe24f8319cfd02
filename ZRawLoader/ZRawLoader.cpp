// ZRawLoader: converts a camera RAW file into a 16-bit RGB TIFF for the
// application, which runs it as a separate process.
//
//   ZRawLoader -c <RAW name in Base64> <TIFF name in Base64>
//   ZRawLoader -e     the accepted extensions, lower case, one per line
//   ZRawLoader -v     the version text
//
// File names arrive in Base64 (their UTF-8 bytes, possibly broken into
// lines), so no name can be mistaken for an option.
//
// Exit codes: 0 success; 3 a malformed command line (also a TIFF name
// that names the RAW file itself); 10 the RAW file does not exist; 11 the RAW file could not be read or decoded; 12 the TIFF
// file could not be written.

#include "zrawbase64.h"

#include <libraw/libraw.h>
#include <tiffio.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int k_exit_ok = 0;
constexpr int k_exit_usage = 3;
constexpr int k_exit_file_not_found = 10;
constexpr int k_exit_read_failed = 11;
constexpr int k_exit_write_failed = 12;

constexpr const char* k_program_version = "1.0.0";

// Extensions of the RAW formats LibRaw decodes. Ordinary image formats
// (TIFF, JPEG) that LibRaw can sometimes open are left out: the
// application reads those itself.
constexpr const char* k_extensions[] = {
    "3fr", "ari", "arw", "bay", "cap", "cr2", "cr3", "crw", "cs1", "dc2", "dcr", "dng",
    "drf", "eip", "erf", "fff", "iiq", "k25", "kdc", "mdc", "mef", "mos", "mrw", "nef",
    "nrw", "obm", "orf", "ori", "pef", "ptx", "pxn", "qtk", "raf", "raw", "rdc", "rw2",
    "rwl", "rwz", "sr2", "srf", "srw", "sti", "x3f",
};

// Strips of about one megabyte.
constexpr long k_strip_bytes = 1L << 20;

void usage()
{
    std::fprintf(stderr,
                 "usage: ZRawLoader -c <raw file, Base64> <tiff file, Base64>\n"
                 "       ZRawLoader -e\n"
                 "       ZRawLoader -v\n");
}

int list_extensions()
{
    for (const char* ext : k_extensions)
        std::printf("%s\n", ext);
    return std::fflush(stdout) == 0 ? k_exit_ok : k_exit_write_failed;
}

int print_version()
{
    std::printf("ZRawLoader %s (LibRaw %s)\n", k_program_version, LibRaw::version());
    return std::fflush(stdout) == 0 ? k_exit_ok : k_exit_write_failed;
}

struct MemImageFree
{
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

struct TiffClose
{
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// Writes the decoded picture (16-bit samples, 1 or 3 per pixel, top row
// first) as an uncompressed strip TIFF.
int write_tiff(const std::string& name, const libraw_processed_image_t& image)
{
    const uint32_t width = image.width;
    const uint32_t height = image.height;
    const uint16_t samples = image.colors;
    const uint64_t row_bytes = uint64_t(width) * samples * 2;
    // Classic TIFF addresses 4 GB; a bigger picture goes into a BigTIFF.
    const bool big = row_bytes * height > 0xF0000000ull;
    std::unique_ptr<TIFF, TiffClose> tif(TIFFOpen(name.c_str(), big ? "w8" : "w"));
    if (!tif) {
        std::fprintf(stderr, "ZRawLoader: cannot create the TIFF file\n");
        return k_exit_write_failed;
    }
    uint32_t rows_per_strip = static_cast<uint32_t>(k_strip_bytes / static_cast<long>(row_bytes));
    if (rows_per_strip < 1)
        rows_per_strip = 1;
    if (rows_per_strip > height)
        rows_per_strip = height;
    TIFF* t = tif.get();
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(t, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip) &&
              TIFFSetField(t, TIFFTAG_SOFTWARE, "ZRawLoader");
    // libtiff takes the rows in native byte order and records it.
    const unsigned char* row = image.data;
    for (uint32_t y = 0; ok && y < height; ++y, row += row_bytes)
        ok = TIFFWriteScanline(t, const_cast<unsigned char*>(row), y, 0) == 1;
    if (ok)
        ok = TIFFFlush(t) == 1;
    if (!ok) {
        std::fprintf(stderr, "ZRawLoader: writing the TIFF file failed\n");
        return k_exit_write_failed;
    }
    return k_exit_ok;
}

int convert(const std::string& raw_name, const std::string& tiff_name)
{
    struct stat st;
    if (raw_name.empty() || ::stat(raw_name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "ZRawLoader: the RAW file does not exist\n");
        return k_exit_file_not_found;
    }

    // Writing the TIFF over the RAW file would destroy the photograph.
    struct stat target;
    if (::stat(tiff_name.c_str(), &target) == 0 && target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
        std::fprintf(stderr, "ZRawLoader: the TIFF file would replace the RAW file\n");
        return k_exit_usage;
    }

    std::unique_ptr<LibRaw> raw(new LibRaw(0));
    libraw_output_params_t& params = raw->imgdata.params;
    params.output_bps = 16;
    params.use_camera_wb = 1;   // the photographer's white balance
    params.output_color = 1;    // sRGB primaries
    params.gamm[0] = 1.0 / 2.4; // and the sRGB tone curve
    params.gamm[1] = 12.92;

    int rc = raw->open_file(raw_name.c_str());
    if (rc == LIBRAW_SUCCESS)
        rc = raw->unpack();
    if (rc == LIBRAW_SUCCESS)
        rc = raw->dcraw_process();
    std::unique_ptr<libraw_processed_image_t, MemImageFree> image;
    if (rc == LIBRAW_SUCCESS)
        image.reset(raw->dcraw_make_mem_image(&rc));
    if (rc != LIBRAW_SUCCESS || !image) {
        std::fprintf(stderr, "ZRawLoader: %s\n", libraw_strerror(rc));
        return k_exit_read_failed;
    }
    raw->recycle();

    const libraw_processed_image_t& img = *image;
    const uint64_t expected = uint64_t(img.width) * img.height * img.colors * 2;
    if (img.type != LIBRAW_IMAGE_BITMAP || img.bits != 16 || (img.colors != 1 && img.colors != 3) ||
        img.width == 0 || img.height == 0 || uint64_t(img.data_size) != expected) {
        std::fprintf(stderr, "ZRawLoader: unexpected picture layout\n");
        return k_exit_read_failed;
    }
    return write_tiff(tiff_name, img);
}

int run(int argc, char** argv)
{
    if (argc < 2) {
        usage();
        return k_exit_usage;
    }
    const std::string option = argv[1];
    if (option == "-e" && argc == 2)
        return list_extensions();
    if (option == "-v" && argc == 2)
        return print_version();
    if (option == "-c" && argc == 4) {
        std::string raw_name, tiff_name;
        if (!zrawloader::decode_base64(argv[2], &raw_name) || !zrawloader::decode_base64(argv[3], &tiff_name)) {
            std::fprintf(stderr, "ZRawLoader: a file name is not valid Base64\n");
            return k_exit_usage;
        }
        return convert(raw_name, tiff_name);
    }
    usage();
    return k_exit_usage;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "ZRawLoader: out of memory\n");
        return k_exit_read_failed;
    } catch (...) {
        std::fprintf(stderr, "ZRawLoader: unexpected failure\n");
        return k_exit_read_failed;
    }
}
