// The skin brushes' work per pointer event and per stroke: one dab of
// radius 20, 100 and 300 on a 6000 x 4000 (24-megapixel) 8-bit mask, air
// and smart, on 1 thread and on all cores, beside OpenCV's filled 8-bit
// circle of the same radius; and the retexture rules (dodge, burn, restore)
// in Mpixel/s at 8 and 16 bits a sample beside cv::addWeighted and
// cv::multiply over the same pixels.
#include "ImagingCore/BrushMethodRenderer.h"
#include "Source/EditModes/SkinRetextureRules.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <cstdint>
#include <memory>
#include <random>

namespace {

constexpr int mask_w = 6000, mask_h = 4000;

// A 24-megapixel photograph of two tones with noise, its mip-map and the
// mask pair, made once.
struct DabScene
{
    ZGeneralPixelMap colours{mask_w, mask_h, zpf_bgra8};
    ZGeneralPixelMap mask{mask_w, mask_h, zpf_y8};
    ZGeneralPixelMap original{mask_w, mask_h, zpf_y8};
    std::unique_ptr<ZMipMap> mip;
    std::unique_ptr<BrushMethodRenderer> renderer;

    DabScene()
    {
        std::mt19937 rng(3);
        for (int y = 0; y < mask_h; ++y) {
            unsigned char* p = colours.inq_row(y);
            for (int x = 0; x < mask_w; ++x, p += 4) {
                const int n = int(rng() % 9) - 4;
                const bool skin = (x / 40 + y / 60) % 3 != 0;
                p[0] = static_cast<unsigned char>((skin ? 140 : 200) + n);
                p[1] = static_cast<unsigned char>((skin ? 170 : 90) + n);
                p[2] = static_cast<unsigned char>((skin ? 225 : 40) + n);
                p[3] = 255;
            }
        }
        mask.clear();
        original.clear();
        mip = std::make_unique<ZMipMap>(&colours, true, false);
        renderer = std::make_unique<BrushMethodRenderer>(&mask, &original, mip.get());
    }
};

DabScene& dab_scene()
{
    static DabScene scene;
    return scene;
}

void set_threads(benchmark::State& state, int arg)
{
    const int n = arg == 0 ? omp_get_num_procs() : arg;
    omp_set_num_threads(n);
    state.counters["threads"] = n;
}

void BM_SkinDab(benchmark::State& state)
{
    DabScene& s = dab_scene();
    const int radius = int(state.range(0));
    const bool smart = state.range(1) != 0;
    set_threads(state, int(state.range(2)));
    ZIntRect unused;
    s.renderer->set_params(radius, smart ? 0.3 : 0.0, 1.0, smart, false, unused);
    s.renderer->value_limit = 63;
    s.renderer->set_value(1);
    int i = 0;
    for (auto _ : state) {
        ZIntRect rect;
        const int x = 3000 + (i % 7) * 3, y = 2000 + (i % 5) * 3;
        s.renderer->draw_brush_stroke(x, y, rect, true, nullptr);
        benchmark::DoNotOptimize(s.mask.inq_row(y)[x]);
        state.PauseTiming();
        ZIntRect back;
        s.renderer->remove_last_brush_stroke(back, x, y);
        state.ResumeTiming();
        ++i;
    }
    state.SetLabel(smart ? "smart" : "air");
}

void BM_CvFilledCircle(benchmark::State& state)
{
    DabScene& s = dab_scene();
    const int radius = int(state.range(0));
    cv::Mat m(mask_h, mask_w, CV_8UC1, s.mask.inq_data(), std::size_t(s.mask.inq_bytes_per_row()));
    for (auto _ : state) {
        cv::circle(m, cv::Point(3000, 2000), radius, cv::Scalar(63), cv::FILLED);
        benchmark::DoNotOptimize(m.data);
    }
    m.setTo(0);
}

constexpr int rule_w = 2000, rule_h = 1500;

void fill_random(ZGeneralPixelMap* map, unsigned seed)
{
    std::mt19937 rng(seed);
    const int n = map->inq_width() * map->inq_bytes_per_pixel();
    for (int y = 0; y < map->inq_height(); ++y)
        for (int x = 0; x < n; ++x)
            map->inq_row(y)[x] = static_cast<unsigned char>(rng());
}

void BM_RetextureRule(benchmark::State& state)
{
    const int rule = int(state.range(0));  // 5 restore, 6 dodge, 7 burn
    const zpixelformat_t format = state.range(1) ? zpf_bgra16 : zpf_bgra8;
    set_threads(state, int(state.range(2)));
    ZGeneralPixelMap image(rule_w, rule_h, format), original(rule_w, rule_h, format);
    ZGeneralPixelMap brush(rule_w, rule_h, zpf_y8);
    fill_random(&image, 1);
    fill_random(&original, 2);
    fill_random(&brush, 3);
    for (auto _ : state) {
        if (rule == 5)
            SkinRetextureRules::restore(&image, original, &brush, 1.0);
        else if (rule == 6)
            SkinRetextureRules::dodge(&image, brush, 0.8);
        else
            SkinRetextureRules::burn(&image, brush, 0.8);
        benchmark::DoNotOptimize(image.inq_data());
    }
    state.SetItemsProcessed(state.iterations() * rule_w * rule_h);
    state.SetLabel(rule == 5 ? "restore" : rule == 6 ? "dodge" : "burn");
}

void BM_CvAddWeighted(benchmark::State& state)
{
    const int depth = state.range(0) ? CV_16UC4 : CV_8UC4;
    set_threads(state, int(state.range(1)));
    cv::setNumThreads(int(state.counters["threads"]));
    cv::Mat a(rule_h, rule_w, depth), b(rule_h, rule_w, depth), out;
    cv::randu(a, 0, state.range(0) ? 65535 : 255);
    cv::randu(b, 0, state.range(0) ? 65535 : 255);
    for (auto _ : state) {
        cv::addWeighted(a, 0.7, b, 0.3, 0.0, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * rule_w * rule_h);
}

void BM_CvMultiply(benchmark::State& state)
{
    const int depth = state.range(0) ? CV_16UC4 : CV_8UC4;
    set_threads(state, int(state.range(1)));
    cv::setNumThreads(int(state.counters["threads"]));
    cv::Mat a(rule_h, rule_w, depth), out;
    cv::randu(a, 0, state.range(0) ? 65535 : 255);
    for (auto _ : state) {
        cv::multiply(a, cv::Scalar::all(0.93), out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * rule_w * rule_h);
}

}  // namespace

BENCHMARK(BM_SkinDab)->ArgsProduct({{20, 100, 300}, {0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvFilledCircle)->Arg(20)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetextureRule)->ArgsProduct({{5, 6, 7}, {0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvAddWeighted)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvMultiply)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
