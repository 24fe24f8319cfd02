// JPEG decoding and encoding of a 24-megapixel photograph through the file
// reader and writer, side by side with libjpeg-turbo called directly with
// the same options (stdio source and destination, library defaults,
// quality 90), so that the wrappers' own cost shows as the difference.
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZJpgImageWriter.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <jpeglib.h>
#include <unistd.h>

namespace {

// One picture is 24,000,000 pixels; W * H also feeds the item counts, so the reported rates are
// pixels per second.
const int W = 6000;
const int H = 4000;
const int quality = 90;

// An unset or empty TMPDIR falls back to /tmp. The process id keeps two runs at the same time off
// each other's files, as in /tmp/bench_jpeg_4242_in.jpg for process 4242.
std::string scratch(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_jpeg_" + std::to_string(getpid()) + "_" + name;
}

// A photograph-like picture: smooth gradients with some fine texture.
struct Picture
{
    std::vector<unsigned char> bgra;  // bottom-up rows, as the pixel maps hold them
    std::vector<unsigned char> rgb;   // top-down rows, as libjpeg takes them
    std::string file;                 // the picture as a JPEG file

    // The order matters: rgb has to be filled before encode_direct() reads it to make the input
    // file.
    Picture() : bgra(size_t(W) * H * 4), rgb(size_t(W) * H * 3), file(scratch("in.jpg"))
    {
        unsigned s = 7;
        for (int r = 0; r < H; ++r)
            for (int x = 0; x < W; ++x) {
                s = s * 1103515245u + 12345u;
                // Bits 27 to 30 give 0 to 15, so the noise runs from -8 to 7. The fixed seed gives
                // the same picture in each run.
                int noise = int((s >> 27) & 15) - 8;
                // The mask wraps instead of clamping: at x = 0 a noise of -3 becomes 253, which
                // puts hard speckles near the red and green extremes. Blue stays between 56 and
                // 197 and never wraps.
                int red = (x * 255 / W + noise) & 0xFF;
                int green = (r * 255 / H + noise) & 0xFF;
                int blue = ((x + r) * 127 / (W + H) + 64 + noise) & 0xFF;
                unsigned char* p = &rgb[(size_t(r) * W + x) * 3];
                p[0] = (unsigned char)red;
                p[1] = (unsigned char)green;
                p[2] = (unsigned char)blue;
                // Row 0 of the picture lands in row 3999 of bgra, the last one in memory.
                unsigned char* q = &bgra[(size_t(H - 1 - r) * W + x) * 4];
                q[0] = (unsigned char)blue;
                q[1] = (unsigned char)green;
                q[2] = (unsigned char)red;
                q[3] = 255;
            }
        encode_direct(file);
    }
    ~Picture() { std::remove(file.c_str()); }

    // Serves both as the maker of the input file and as the timed body of BM_JpegEncodeLibjpeg, so
    // opening and closing the file count in that benchmark.
    void encode_direct(const std::string& path) const
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::abort();
        jpeg_compress_struct c;
        jpeg_error_mgr e;
        // The error manager has to be in place before jpeg_create_compress(), which may already
        // report through it.
        c.err = jpeg_std_error(&e);
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, f);
        c.image_width = W;
        c.image_height = H;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first; they also set a quality of
        // their own, so jpeg_set_quality() has to follow.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, quality, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            // libjpeg takes non-const row pointers but only reads them when compressing.
            // next_scanline is advanced by the write call, which ends the loop.
            JSAMPROW row = const_cast<unsigned char*>(&rgb[size_t(c.next_scanline) * W * 3]);
            jpeg_write_scanlines(&c, &row, 1);
        }
        // This writes out the remaining data, so the file may be closed only afterwards.
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(f);
    }
};

// Built on the first call, which each benchmark makes before its timed loop; the input file is
// removed when the static is destroyed at exit.
Picture& picture()
{
    static Picture p;
    return p;
}

void BM_JpegDecodeReader(benchmark::State& state)
{
    Picture& p = picture();
    ZFileLocation loc(QString::fromStdString(p.file), false);
    for (auto _ : state) {
        // Reader and pixel map are made and freed in each iteration, so their set-up and release
        // are timed too.
        ZJpgImageReader reader(loc);
        std::unique_ptr<ZPixelMap> m(reader.read_image(0, 0));
        benchmark::DoNotOptimize(m->inq_data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_JpegDecodeReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_JpegDecodeLibjpeg(benchmark::State& state)
{
    Picture& p = picture();
    for (auto _ : state) {
        FILE* f = std::fopen(p.file.c_str(), "rb");
        jpeg_decompress_struct c;
        jpeg_error_mgr e;
        c.err = jpeg_std_error(&e);
        jpeg_create_decompress(&c);
        jpeg_stdio_src(&c, f);
        jpeg_read_header(&c, TRUE);
        jpeg_start_decompress(&c);
        // The output sizes are valid only after jpeg_start_decompress(). Plain new[] leaves the
        // bytes unset, so no time goes into clearing them.
        std::unique_ptr<unsigned char[]> out(new unsigned char[size_t(c.output_width) * c.output_height *
                                                               size_t(c.output_components)]);
        const size_t stride = size_t(c.output_width) * size_t(c.output_components);
        while (c.output_scanline < c.output_height) {
            // Fills the buffer bottom-up: with a stride of 18,000 bytes, scanline 0 goes to offset
            // 3999 * 18,000. The address is taken before the read advances output_scanline.
            JSAMPROW row = out.get() + size_t(c.output_height - 1 - c.output_scanline) * stride;
            jpeg_read_scanlines(&c, &row, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        std::fclose(f);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_JpegDecodeLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_JpegEncodeWriter(benchmark::State& state)
{
    Picture& p = picture();
    std::string out = scratch("out_writer.jpg");
    ZFileLocation loc(QString::fromStdString(out), false);
    for (auto _ : state) {
        ZJpgImageWriter writer(quality);
        // The last argument, 24,000, is the byte length of one bgra row.
        writer.write_image_data(loc, W, H, p.bgra.data(), 4, 8, W * 4);
    }
    std::remove(out.c_str());
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_JpegEncodeWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_JpegEncodeLibjpeg(benchmark::State& state)
{
    Picture& p = picture();
    std::string out = scratch("out_libjpeg.jpg");
    for (auto _ : state)
        p.encode_direct(out);
    std::remove(out.c_str());
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}
BENCHMARK(BM_JpegEncodeLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
