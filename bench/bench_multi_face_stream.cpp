// Writing and reading a multi-face project whose background holds four
// 24 MP maps (6000 x 4000: the alpha mask and the mask without the global
// sliders, 8-bit grey; the unmixed background and foreground, BGRA8, from a
// textured photograph) and one processed face, without images as the body
// project embeds it, beside zlib's compress2 (the container's level, 7) and
// uncompress of the same maps' bytes: the stream's own work over zlib's is
// the copy of each block into its object and the framing.
#include "Beautifier/Background/KYBackground.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYSuperProject.h"
#include "Beautifier/FaceProject/KYSuperProjectReader.h"
#include "Beautifier/FaceProject/KYSuperProjectWriter.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include "bench/bench_photo.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int W = 6000;
const int H = 4000;

// A soft-edged ellipse, as a person's mask looks.
std::shared_ptr<ZGeneralPixelMap> ellipse_mask(double grow)
{
    auto m = std::make_shared<ZGeneralPixelMap>(W, H, zpf_y8);
    for (int y = 0; y < H; ++y) {
        unsigned char* row = m->inq_row(y);
        for (int x = 0; x < W; ++x) {
            // The half-axes are 0.3 W and 0.4 H times grow: 1800 and 1600 pixels at grow 1, 1620
            // and 1440 at 0.9. On the ellipse itself d is 1.
            const double dx = (x - W / 2) / (W * 0.3 * grow), dy = (y - H / 2) / (H * 0.4 * grow);
            const double d = std::sqrt(dx * dx + dy * dy);
            // The ramp falls from 1 at d = 0.95 to 0 at d = 1.05. At d = 1 it gives 0.5, stored as
            // 128. The clamp keeps the value within 0 to 255 before it is narrowed to a byte.
            const double v = std::fmin(std::fmax((1.05 - d) * 10.0, 0.0), 1.0);
            row[x] = static_cast<unsigned char>(std::lround(255 * v));
        }
    }
    return m;
}

// Expects an 8-bit, three-channel picture of H rows and W columns. It goes through row pointers,
// so padding at the end of a row in either image does not matter.
std::shared_ptr<ZGeneralPixelMap> bgra_of(const cv::Mat& bgr)
{
    auto m = std::make_shared<ZGeneralPixelMap>(W, H, zpf_bgra8);
    for (int y = 0; y < H; ++y) {
        const unsigned char* s = bgr.ptr<unsigned char>(y);
        unsigned char* d = m->inq_row(y);
        for (int x = 0; x < W; ++x) {
            d[4 * x + 0] = s[3 * x + 0];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x + 2];
            d[4 * x + 3] = 255;
        }
    }
    return m;
}

// What the four benchmarks share, prepared by the constructor before any timing. raw and packed
// keep the same order, because raw[i] tells how large packed[i] becomes when inflated.
struct Scene
{
    KYSuperProject project;
    ZData stream;
    // The four maps' bytes, each as its image block's rows, and zlib's
    // compression of each.
    std::vector<ZData> raw;
    std::vector<std::vector<unsigned char>> packed;

    Scene()
    {
        KYBackground* bg = project.inq_background().get();
        const cv::Mat photo = textured_photo(H, W);
        cv::Mat flipped;
        // Flip code 1 mirrors left to right, so the foreground gets different bytes with the same
        // texture, without a second photograph.
        cv::flip(photo, flipped, 1);
        const auto mask = ellipse_mask(1.0);
        bg->set_alpha_mask(mask);
        const auto background = bgra_of(photo);
        const auto foreground = bgra_of(flipped);
        bg->set_unmixed_background_image(background);
        bg->set_unmixed_foreground_image(foreground);
        const auto without = ellipse_mask(0.9);
        bg->set_alpha_mask_without_global_sliders(without);
        auto* face = new KYProject;
        face->set_is_processed(true);
        face->set_markup_shape(ZVector{100.0, 200.0, 300.0, 400.0});
        project.add_face(face);
        // Lays each map out as one contiguous buffer. Without row padding that is 24 MB for a mask
        // and 96 MB for a BGRA map, 240 MB for the four.
        for (const auto& m : {mask, background, foreground, without}) {
            ZData d(m->inq_row_bytes() * m->inq_height());
            for (int y = 0; y < m->inq_height(); ++y)
                std::memcpy(d.inq_data() + static_cast<size_t>(y) * m->inq_row_bytes(), m->inq_row(y),
                            static_cast<size_t>(m->inq_row_bytes()));
            raw.push_back(d);
        }
        // Has to follow the loop above: with raw still empty there would be nothing to pack, and
        // BM_UncompressMaps would time an empty loop.
        packed = compress_all();
        ZWMemory out(&stream);
        KYSuperProjectWriter(&project, false).write_stream(&out);
    }

    // Used twice: the constructor keeps the result as input for uncompress, and BM_Compress2Maps
    // times the call, with the allocation of the output buffers included.
    std::vector<std::vector<unsigned char>> compress_all() const
    {
        std::vector<std::vector<unsigned char>> out;
        for (const ZData& d : raw) {
            // compressBound gives the largest size the result can have, so the buffer cannot be
            // too small. compress2 then overwrites n with the length it really used, hence the
            // resize below.
            uLongf n = compressBound(static_cast<uLong>(d.inq_nbytes()));
            std::vector<unsigned char> z(n);
            if (compress2(z.data(), &n, d.inq_data(), static_cast<uLong>(d.inq_nbytes()),
                          ZLibCompress::inq_level(ZLibCompress::zlc_good)) != Z_OK)
                std::abort();
            z.resize(n);
            out.push_back(std::move(z));
        }
        return out;
    }
};

Scene& scene()
{
    // Built at the first call and kept until the program ends. The benchmarks call this before
    // their loops, so the construction is not timed.
    static Scene s;
    return s;
}

void BM_WriteProject(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        // Starts empty in each iteration, so growing the output is part of the measured time. It
        // is declared before mem, which writes into it, and therefore outlives it.
        ZData out;
        ZWMemory mem(&out);
        KYSuperProjectWriter(&s.project, false).write_stream(&mem);
        benchmark::DoNotOptimize(out.inq_data());
    }
    // In units of a million bytes, taken from the stream the scene wrote once, not from the loop's
    // output.
    state.counters["stream_MB"] = s.stream.inq_nbytes() / 1e6;
}

void BM_Compress2Maps(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        auto z = s.compress_all();
        benchmark::DoNotOptimize(z.data());
    }
}

void BM_ReadProject(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        // A new project for each read; its destruction at the end of the iteration is timed as
        // well.
        KYSuperProject back;
        ZRMemory in(s.stream);
        KYSuperProjectReader reader(&back, false);
        // Zero means success, and the background is looked at only after that. The mask test stops
        // the program if the read returned without a mask, which would give a misleadingly short
        // time.
        if (reader.read_stream(&in) != 0 || !back.inq_background()->inq_mask_set())
            std::abort();
        benchmark::DoNotOptimize(back.inq_background().get());
    }
}

void BM_UncompressMaps(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        for (size_t i = 0; i < s.packed.size(); ++i) {
            // A zlib stream does not record its inflated size, so it is taken from the raw copy. n
            // goes in as the buffer's capacity and comes back as the number of bytes written.
            ZData plain(s.raw[i].inq_nbytes());
            uLongf n = static_cast<uLongf>(plain.inq_nbytes());
            if (uncompress(plain.inq_data(), &n, s.packed[i].data(), static_cast<uLong>(s.packed[i].size())) != Z_OK)
                std::abort();
            benchmark::DoNotOptimize(plain.inq_data());
        }
    }
}

BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compress2Maps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UncompressMaps)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
