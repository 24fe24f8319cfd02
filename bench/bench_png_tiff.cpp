// PNG and TIFF reading and writing of a 12-megapixel colour picture through
// the file readers and writers, beside libtiff's scanline loop called
// directly, so that the wrappers' own cost (row conversion, widening to four
// samples) shows as the difference.
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPngImageReader.h"
#include "ZLibrary/Image/ZPngImageWriter.h"
#include "ZLibrary/Image/ZTiffImageReader.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

namespace {

// Prepares one picture in memory and three encoded copies on disk, then times reading and writing
// them. files() builds the set on first use and every benchmark shares it; the read benchmarks
// open the stored copies, and the write benchmarks encode the shared map to output names of their
// own, so the inputs stay intact. Temporary files are removed after the write loops and when the
// shared set is destroyed at exit.
const int W = 4000;
const int H = 3000;

// The process id keeps runs at the same time apart. With TMPDIR unset or empty and process id 42,
// "out.png" becomes /tmp/bench_png_tiff_42_out.png.
std::string scratch(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_png_tiff_" + std::to_string(getpid()) + "_" + name;
}

// Smooth gradients with some fine texture, written once in each form.
struct Files
{
    ZGeneralPixelMap map;
    std::string tiff, tiff_lzw, png;

    Files() : map(W, H, zpf_bgra8)
    {
        for (int y = 0; y < H; ++y) {
            unsigned char* p = map.inq_row(y);
            for (int x = 0; x < W; ++x) {
                p[4 * x] = static_cast<unsigned char>((x * 255) / W);
                // Division binds tighter than ^, so the gradient is computed first and its two
                // lowest bits are then flipped by x: y = 1500 and x = 5 give 127 ^ 1 = 126.
                p[4 * x + 1] = static_cast<unsigned char>((y * 255) / H ^ (x & 3));
                // The sum is at most 126 + 7 = 133, so it fits a byte without wrapping.
                p[4 * x + 2] = static_cast<unsigned char>(((x + y) * 127) / (W + H) + ((x * y) & 7));
                p[4 * x + 3] = 255;
            }
        }
        tiff = scratch("plain.tif");
        tiff_lzw = scratch("lzw.tif");
        png = scratch("picture.png");
        ZTiffImageWriter(false).write_image(ZFileLocation(tiff.c_str(), false), &map);
        ZTiffImageWriter(true).write_image(ZFileLocation(tiff_lzw.c_str(), false), &map);
        ZPngImageWriter().write_image(ZFileLocation(png.c_str(), false), &map);
    }
    ~Files()
    {
        std::remove(tiff.c_str());
        std::remove(tiff_lzw.c_str());
        std::remove(png.c_str());
    }
};

Files& files()
{
    // Built once, on the first call, and destroyed at normal program exit, which deletes the three
    // files.
    static Files f;
    return f;
}

void BM_TiffRead(benchmark::State& state, bool lzw)
{
    // Calling files() before the loop keeps the building of the pictures out of the measured time.
    const std::string& path = lzw ? files().tiff_lzw : files().tiff;
    for (auto _ : state) {
        ZTiffImageReader r(ZFileLocation(path.c_str(), false));
        // The unique_ptr frees the returned map in each iteration, so a full-size picture does not
        // pile up per pass.
        std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(0, 0));
        benchmark::DoNotOptimize(m.get());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// libtiff's own scanline loop into one buffer, no conversion.
void BM_TiffReadLibtiff(benchmark::State& state, bool lzw)
{
    const std::string& path = lzw ? files().tiff_lzw : files().tiff;
    // A row takes 4000 * 3 = 12,000 bytes, so the loop relies on files with three 8-bit samples
    // per pixel; wider rows would run over their slots.
    std::vector<unsigned char> rows(size_t(W) * 3 * H);
    for (auto _ : state) {
        TIFF* t = TIFFOpen(path.c_str(), "r");
        // Rows are read in ascending order, as libtiff needs for sequential decoding of compressed
        // strips.
        for (int r = 0; r < H; ++r)
            TIFFReadScanline(t, rows.data() + size_t(r) * W * 3, uint32_t(r), 0);
        TIFFClose(t);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_TiffWrite(benchmark::State& state, bool lzw)
{
    const std::string out = scratch(lzw ? "out_lzw.tif" : "out.tif");
    ZTiffImageWriter w(lzw);
    // Every pass writes to the same path, so only one output file is left to remove.
    for (auto _ : state)
        w.write_image(ZFileLocation(out.c_str(), false), &files().map);
    std::remove(out.c_str());
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_PngRead(benchmark::State& state)
{
    for (auto _ : state) {
        ZPngImageReader r(ZFileLocation(files().png.c_str(), false));
        std::unique_ptr<ZGeneralPixelMap> m(r.read_image_general(0, 0));
        benchmark::DoNotOptimize(m.get());
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_PngWrite(benchmark::State& state)
{
    const std::string out = scratch("out.png");
    ZPngImageWriter w;
    for (auto _ : state)
        w.write_image(ZFileLocation(out.c_str(), false), &files().map);
    std::remove(out.c_str());
    state.SetItemsProcessed(state.iterations() * W * H);
}

}  // namespace

// The last argument is passed on as lzw and the middle one becomes part of the benchmark's name.
// Each wrapper read is followed by its libtiff counterpart on the same file.
BENCHMARK_CAPTURE(BM_TiffRead, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffReadLibtiff, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffRead, lzw, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffReadLibtiff, lzw, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffWrite, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffWrite, lzw, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngWrite)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
