// The skin section's display update on a 2560 x 1440 view of a 6000 x 4000
// photograph: the four layers the retexturer composes (skin probability and
// brushed skin, 8-bit; brushed and smoothed photograph, 8-bit colour) warped
// through a 60 x 40 point mesh of the view, then blended over the warped
// photograph, on one thread and on all cores; beside it the floor of four
// cv::remap calls of the same view size. Target: under 100 ms. The parts
// apart: the four warps, the blend, and one grey and one colour layer's warp
// beside cv::remap of each. The update as the skin section makes it warps
// the four layers in one pass (VLayeredMeshWarp, the same bytes); the rows
// of four separate warps stay beside it, and the update that blends each
// band of the display as soon as the pass has drawn it. The colour layers are opaque, as
// the photographs they stand for are.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cmath>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Processing/VLayeredMeshWarp.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

namespace {

const int W = 6000, H = 4000;
const int VW = 2560, VH = 1440;

std::unique_ptr<ZGeneralPixelMap> noise(int w, int h, zpixelformat_t format, unsigned int seed)
{
    auto m = std::make_unique<ZGeneralPixelMap>(w, h, format);
    cv::Mat bytes(h, m->inq_bytes_per_row(), CV_8UC1, m->inq_data());
    cv::RNG rng(seed);
    rng.fill(bytes, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(bytes, bytes, cv::Size(0, 0), 3.0);
    // Colour maps opaque, as photographs are.
    if (format == zpf_bgra8)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m->inq_row(y)[4 * x + 3] = 255;
    return m;
}

struct Scene
{
    std::unique_ptr<ZGeneralPixelMap> probability = noise(W, H, zpf_y8, 1);
    std::unique_ptr<ZGeneralPixelMap> brushed_skin = noise(W, H, zpf_y8, 2);
    std::unique_ptr<ZGeneralPixelMap> brushed = noise(W, H, zpf_bgra8, 3);
    std::unique_ptr<ZGeneralPixelMap> smoothed = noise(W, H, zpf_bgra8, 4);
    ZMipMap probability_mip{probability.get(), true, false};
    ZMipMap brushed_skin_mip{brushed_skin.get(), true, false};
    ZMipMap brushed_mip{brushed.get(), true, false};
    ZMipMap smoothed_mip{smoothed.get(), true, false};
    // The warped photograph of the view, as the canvas has rendered it.
    std::unique_ptr<ZGeneralPixelMap> warped = noise(VW, VH, zpf_bgra8, 5);
    ZGeneralPixelMap warped_probability{VW, VH, zpf_y8}, warped_brushed_skin{VW, VH, zpf_y8};
    ZGeneralPixelMap warped_brushed{VW, VH, zpf_bgra8}, warped_smoothed{VW, VH, zpf_bgra8};
    ZGeneralPixelMap display{VW, VH, zpf_bgra8};
    HLXVisionLib::VMesh mesh{HLXVisionLib::VRect(W, H)};
    HLXVisionLib::VPoint2DVec moved;
    BodySculpting::BodyModel model;
    // The view shows the whole picture's width.
    HLXVisionLib::VRect view{HLXVisionLib::VPoint2D(W / 2.0, H / 2.0), double(W), W * double(VH) / VW, 0.0};
    cv::Mat map_x, map_y;

    Scene()
    {
        for (int j = 1; j < 39; ++j)
            for (int i = 1; i < 59; ++i)
                mesh.add_point(HLXVisionLib::VPoint2D(W * i / 59.0, H * j / 39.0));
        mesh.update_if_necessary();
        for (const HLXVisionLib::VPoint2D& p : *mesh.inq_point_vec().inq_p_points()) {
            const double s = std::sin(3.14159 * p.x / W) * std::sin(3.14159 * p.y / H);
            moved.push_back(HLXVisionLib::VPoint2D(p.x + 40.0 * s, p.y + 25.0 * s));
        }
        BodySculpting::SkinMap skin;
        model.set_skin_map(&skin);
        model.inq_photometric_parameters()->skin_smooth_weight = 0.3;
        map_x.create(VH, VW, CV_32FC1);
        map_y.create(VH, VW, CV_32FC1);
        for (int y = 0; y < VH; ++y)
            for (int x = 0; x < VW; ++x) {
                map_x.at<float>(y, x) = static_cast<float>(x * double(W) / VW + 3.0);
                map_y.at<float>(y, x) = static_cast<float>(y * double(W) / VW + 2.0);
            }
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// The threads of a run: all cores for range(0) = 1, else one.
int use_threads(benchmark::State& state)
{
    const int threads = state.range(0) ? omp_get_num_procs() : 1;
    omp_set_num_threads(threads);
    state.counters["threads"] = threads;
    return threads;
}

void warp_four(Scene& s)
{
    using HLXVisionLib::VWarpImage;
    VWarpImage::warp_image(&s.probability_mip, &s.warped_probability, s.view, s.mesh, s.moved);
    VWarpImage::warp_image(&s.brushed_skin_mip, &s.warped_brushed_skin, s.view, s.mesh, s.moved);
    VWarpImage::warp_image(&s.brushed_mip, &s.warped_brushed, s.view, s.mesh, s.moved);
    VWarpImage::warp_image(&s.smoothed_mip, &s.warped_smoothed, s.view, s.mesh, s.moved);
}

void warp_layered(Scene& s)
{
    HLXVisionLib::VLayeredMeshWarp::warp_images({{&s.probability_mip, &s.warped_probability},
                                                 {&s.brushed_skin_mip, &s.warped_brushed_skin},
                                                 {&s.brushed_mip, &s.warped_brushed},
                                                 {&s.smoothed_mip, &s.warped_smoothed}},
                                                s.view, s.mesh, s.moved);
}

void blend(Scene& s)
{
    s.display.copy(s.warped.get());
    BodySculpting::ImageRetexturer::update_retextured(&s.model, &s.warped_probability, &s.warped_brushed_skin,
                                                      s.warped.get(), &s.warped_brushed, &s.warped_smoothed,
                                                      &s.display);
}

void BM_SkinDisplayUpdate(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(state);
    for (auto _ : state) {
        warp_four(s);
        blend(s);
        benchmark::DoNotOptimize(s.display.inq_data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

// The update with the four layers warped in one pass.
void BM_SkinDisplayUpdateLayered(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(state);
    for (auto _ : state) {
        warp_layered(s);
        blend(s);
        benchmark::DoNotOptimize(s.display.inq_data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

// The update as the skin section makes it after a canvas change: each band
// of the display made from the warped photograph's rows with the layers
// blended over them (no separate copy) as soon as the one pass has drawn
// the four layers' rows there.
void BM_SkinDisplayUpdateFolded(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(state);
    for (auto _ : state) {
        const BodySculpting::ImageRetexturer::DisplayBlend blend(&s.model, &s.warped_probability,
                                                                 &s.warped_brushed_skin, s.warped.get(),
                                                                 &s.warped_brushed, &s.warped_smoothed, &s.display);
        HLXVisionLib::VLayeredMeshWarp::warp_images({{&s.probability_mip, &s.warped_probability},
                                                     {&s.brushed_skin_mip, &s.warped_brushed_skin},
                                                     {&s.brushed_mip, &s.warped_brushed},
                                                     {&s.smoothed_mip, &s.warped_smoothed}},
                                                    s.view, s.mesh, s.moved,
                                                    [&](int y0, int y1) { blend.compose_rows(y0, y1); });
        benchmark::DoNotOptimize(s.display.inq_data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

void BM_SkinDisplayLayeredWarp(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(state);
    for (auto _ : state) {
        warp_layered(s);
        benchmark::DoNotOptimize(s.warped_smoothed.inq_data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

// The update's two parts apart: the four layers' warps, and the blend over
// the warped photograph.
void BM_SkinDisplayFourWarps(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(state);
    for (auto _ : state) {
        warp_four(s);
        benchmark::DoNotOptimize(s.warped_smoothed.inq_data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

// The blend made over the warped photograph's rows into the display in one
// pass (what the update's bands do), beside the copy and blend in place.
void BM_SkinDisplayCompose(benchmark::State& state)
{
    Scene& s = scene();
    warp_four(s);
    use_threads(state);
    for (auto _ : state) {
        const BodySculpting::ImageRetexturer::DisplayBlend blend(&s.model, &s.warped_probability,
                                                                 &s.warped_brushed_skin, s.warped.get(),
                                                                 &s.warped_brushed, &s.warped_smoothed, &s.display);
        const int n = omp_get_max_threads();
#pragma omp parallel for schedule(static)
        for (int i = 0; i < n; ++i)
            blend.compose_rows(VH * i / n, VH * (i + 1) / n);
        benchmark::DoNotOptimize(s.display.inq_data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

void BM_SkinDisplayBlend(benchmark::State& state)
{
    Scene& s = scene();
    warp_four(s);
    use_threads(state);
    for (auto _ : state) {
        blend(s);
        benchmark::DoNotOptimize(s.display.inq_data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

// One grey and one colour layer warped, beside cv::remap of each.
void BM_SkinDisplayWarpGrey(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(state);
    for (auto _ : state) {
        HLXVisionLib::VWarpImage::warp_image(&s.probability_mip, &s.warped_probability, s.view, s.mesh, s.moved);
        benchmark::DoNotOptimize(s.warped_probability.inq_data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

void BM_SkinDisplayWarpColour(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(state);
    for (auto _ : state) {
        HLXVisionLib::VWarpImage::warp_image(&s.brushed_mip, &s.warped_brushed, s.view, s.mesh, s.moved);
        benchmark::DoNotOptimize(s.warped_brushed.inq_data());
    }
    omp_set_num_threads(omp_get_num_procs());
}

cv::Mat as_mat(ZGeneralPixelMap* m, int type)
{
    return cv::Mat(m->inq_height(), m->inq_width(), type, m->inq_data(), static_cast<size_t>(m->inq_bytes_per_row()));
}

void remap_runs(benchmark::State& state, bool grey, bool colour, int layers_each)
{
    Scene& s = scene();
    const int threads = state.range(0) ? cv::getNumberOfCPUs() : 1;
    cv::setNumThreads(threads);
    const cv::Mat p = as_mat(s.probability.get(), CV_8UC1), b = as_mat(s.brushed_skin.get(), CV_8UC1);
    const cv::Mat c = as_mat(s.brushed.get(), CV_8UC4), d = as_mat(s.smoothed.get(), CV_8UC4);
    cv::Mat o1, o2, o3, o4;
    for (auto _ : state) {
        if (grey) {
            cv::remap(p, o1, s.map_x, s.map_y, cv::INTER_LINEAR);
            if (layers_each > 1)
                cv::remap(b, o2, s.map_x, s.map_y, cv::INTER_LINEAR);
        }
        if (colour) {
            cv::remap(c, o3, s.map_x, s.map_y, cv::INTER_LINEAR);
            if (layers_each > 1)
                cv::remap(d, o4, s.map_x, s.map_y, cv::INTER_LINEAR);
        }
        benchmark::DoNotOptimize(o1.data);
        benchmark::DoNotOptimize(o3.data);
    }
    state.counters["threads"] = threads;
    cv::setNumThreads(-1);
}

void BM_FourCvRemaps(benchmark::State& state)
{
    remap_runs(state, true, true, 2);
}

void BM_CvRemapGrey(benchmark::State& state)
{
    remap_runs(state, true, false, 1);
}

void BM_CvRemapColour(benchmark::State& state)
{
    remap_runs(state, false, true, 1);
}

}  // namespace

BENCHMARK(BM_SkinDisplayUpdate)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinDisplayUpdateLayered)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinDisplayUpdateFolded)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourCvRemaps)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinDisplayFourWarps)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinDisplayLayeredWarp)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinDisplayBlend)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinDisplayCompose)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinDisplayWarpGrey)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvRemapGrey)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinDisplayWarpColour)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvRemapColour)->ArgName("all_cores")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
