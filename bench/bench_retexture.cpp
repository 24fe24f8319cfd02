// The retexturer's skin blend of a 24-megapixel photograph (6000 x 4000),
// 8 and 16 bits, beside cv::addWeighted of its two layers (the blend without
// the skin weights), and writing its stream section for a 16-bit layer with
// a 512 x 512 edit beside zlib's compress2 at level 9 of the same two
// difference planes. Every core.
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageRetexturer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <zlib.h>

#include <memory>
#include <vector>

namespace {

// Times the retexturer and the whole-picture effects, with OpenCV and zlib routines as yardsticks.
// Each benchmark builds its pictures from seeded noise before the timed loop, so allocation and
// filling stay out of the figures and a seed brings the same bytes on every run. OpenCV works
// through wrap() on the memory of the same maps, which therefore have to outlive the matrices.
// Where an item count is set it is in pixels, so 8-bit, 16-bit and OpenCV results compare
// directly.
constexpr int width = 6000, height = 4000, edit_side = 512;

using BodySculpting::BodyModel;
using BodySculpting::ImageRetexturer;
using BodySculpting::SkinMap;

// A map of noise: cv::randu over the map's own bytes.
std::unique_ptr<ZGeneralPixelMap> noise(zpixelformat_t format, unsigned int seed)
{
    auto m = std::make_unique<ZGeneralPixelMap>(width, height, format);
    // The matrix is as many bytes wide as the row stride, so the fill needs no knowledge of the
    // pixel format and covers row padding too. The upper bound 256 is exclusive: bytes run from 0
    // to 255.
    cv::Mat bytes(height, m->inq_bytes_per_row(), CV_8UC1, m->inq_data());
    cv::RNG rng(seed);
    rng.fill(bytes, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// Makes a matrix header over the map's own pixels without copying, so what OpenCV writes lands in
// the map. Formats other than zpf_bgra16 are taken as four 8-bit channels, so a zpf_y8 map must
// not be passed.
cv::Mat wrap(ZGeneralPixelMap* m)
{
    const int type = m->inq_pixelformat() == zpf_bgra16 ? CV_16UC4 : CV_8UC4;
    return cv::Mat(m->inq_height(), m->inq_width(), type, m->inq_data(), static_cast<size_t>(m->inq_bytes_per_row()));
}

// Inputs and target of one blend, each map with its own seed so that the layers differ. At 16 bits
// one layer takes 6000 * 4000 * 8 = 192 MB and the whole scene about 816 MB.
struct BlendScene
{
    explicit BlendScene(zpixelformat_t format)
        : probability(noise(zpf_y8, 1)), brushed_skin(noise(zpf_y8, 2)), original(noise(format, 3)),
          brushed(noise(format, 4)), smoothed(noise(format, 5)), dst(noise(format, 6))
    {
        SkinMap skin;
        model.set_skin_map(&skin);
        model.inq_photometric_parameters()->skin_smooth_weight = 0.3;
    }
    BodyModel model;
    std::unique_ptr<ZGeneralPixelMap> probability, brushed_skin, original, brushed, smoothed, dst;
};

void BM_UpdateRetextured(benchmark::State& state)
{
    BlendScene s(state.range(0) == 16 ? zpf_bgra16 : zpf_bgra8);
    for (auto _ : state) {
        ImageRetexturer::update_retextured(&s.model, s.probability.get(), s.brushed_skin.get(), s.original.get(),
                                           s.brushed.get(), s.smoothed.get(), s.dst.get());
        benchmark::DoNotOptimize(s.dst->inq_data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(width) * height);
}

void BM_AddWeightedOfTheLayers(benchmark::State& state)
{
    BlendScene s(state.range(0) == 16 ? zpf_bgra16 : zpf_bgra8);
    // `out` already has the size and type of `a`, so addWeighted keeps its buffer and writes into
    // the scene's dst; no allocation enters the timing.
    cv::Mat a = wrap(s.brushed.get()), b = wrap(s.smoothed.get()), out = wrap(s.dst.get());
    for (auto _ : state) {
        cv::addWeighted(a, 0.7, b, 0.3, 0.0, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(width) * height);
}

// A 16-bit original and a layer that differs from it in a 512 x 512 square.
struct SectionScene
{
    SectionScene() : original(noise(zpf_bgra16, 7)), brushed(std::make_unique<ZGeneralPixelMap>(*original))
    {
        // The sub-matrix shares memory with `brushed`, so the fill edits the layer itself, in
        // columns and rows 1000 to 1511: about 2 MB of 192 MB.
        cv::Mat square = wrap(brushed.get())(cv::Rect(1000, 1000, edit_side, edit_side));
        cv::RNG rng(8);
        rng.fill(square, cv::RNG::UNIFORM, 0, 65536);
    }
    std::unique_ptr<ZGeneralPixelMap> original, brushed;
};

void BM_WriteSection16(benchmark::State& state)
{
    SectionScene s;
    for (auto _ : state) {
        // Both are new in each iteration, so the section starts from an empty target and growing
        // it is part of the time. The stream is given the address of `out`, which is declared
        // first and so outlives it.
        ZData out;
        ZWMemory stream(&out);
        ImageRetexturer::write_difference_to_stream(stream, s.original.get(), s.brushed.get());
        benchmark::DoNotOptimize(out.inq_data());
    }
}

void BM_Compress2LevelNineOfThePlanes(benchmark::State& state)
{
    SectionScene s;
    const size_t n = static_cast<size_t>(width) * height * 8;
    std::vector<unsigned char> plus(n), minus(n);
    const unsigned char* o = s.original->inq_data();
    const unsigned char* b = s.brushed->inq_data();
    // The difference is taken by byte, not by 16-bit sample, and split by sign, so at each index
    // at most one plane is non-zero. A sample going from 0x0100 to 0x00FF gives 255 in plus for
    // its low byte and 1 in minus for its high byte.
    for (size_t k = 0; k < n; ++k) {
        plus[k] = b[k] > o[k] ? static_cast<unsigned char>(b[k] - o[k]) : 0;
        minus[k] = o[k] > b[k] ? static_cast<unsigned char>(o[k] - b[k]) : 0;
    }
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(n)));
    for (auto _ : state) {
        for (const std::vector<unsigned char>* plane : {&plus, &minus}) {
            // compress2 reads the capacity from `size` and overwrites it with the packed length.
            // Without setting it again, the second plane would be limited to the length of the
            // first.
            uLongf size = static_cast<uLongf>(packed.size());
            compress2(packed.data(), &size, plane->data(), static_cast<uLong>(n), 9);
            benchmark::DoNotOptimize(packed.data());
        }
    }
}

// --- Whole-picture adjustments ------------------------------------------------
// Grayscale and sepia toning of an 8-bit 24-megapixel map beside
// cv::transform with the grayscale weights (blue 0.1, green 0.6, red 0.3),
// adjust_image with an exposure of +1, and the full-resolution render of a
// project without a person (the adjustments, no warp).

std::unique_ptr<ZGeneralPixelMap> picture8()
{
    return noise(zpf_bgra8, 11);
}

void BM_ToneGrayscale(benchmark::State& state)
{
    auto map = picture8();
    for (auto _ : state) {
        BodySculpting::ImageGlobalEffects::tone(map.get(), map->inq_irect(), 1.0, 0.0);
        benchmark::DoNotOptimize(map->inq_data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(width) * height);
}

void BM_ToneSepia(benchmark::State& state)
{
    auto map = picture8();
    for (auto _ : state) {
        BodySculpting::ImageGlobalEffects::tone(map.get(), map->inq_irect(), 0.0, 1.0);
        benchmark::DoNotOptimize(map->inq_data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(width) * height);
}

void BM_TransformGrayscaleWeights(benchmark::State& state)
{
    auto map = picture8();
    cv::Mat m = wrap(map.get());
    // The first three rows are equal, so blue, green and red get the same grey; the last row keeps
    // the fourth channel. Blue 100, green 50, red 200 give 10 + 30 + 60 = 100. The weights add up
    // to 1, so repeating the transform in place leaves a grey pixel as it is.
    const cv::Matx44f weights(0.1f, 0.6f, 0.3f, 0.f, 0.1f, 0.6f, 0.3f, 0.f, 0.1f, 0.6f, 0.3f, 0.f, 0.f, 0.f, 0.f, 1.f);
    for (auto _ : state) {
        cv::transform(m, m, weights);
        benchmark::DoNotOptimize(m.data);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(width) * height);
}

void BM_AdjustImage(benchmark::State& state)
{
    auto source = picture8();
    auto target = std::make_unique<ZGeneralPixelMap>(*source);
    BodySculpting::ImageGlobalEffects effects(source.get());
    effects.inq_parameters().set_parameter_value(BodySculpting::adjustment_exposure, 1.0);
    const HLXVisionLib::VRect all(*source);
    for (auto _ : state) {
        effects.adjust_image(source.get(), target.get(), all);
        benchmark::DoNotOptimize(target->inq_data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(width) * height);
}

void BM_RenderFullResolutionImage(benchmark::State& state)
{
    cv::Mat picture(height, width, CV_8UC3);
    cv::RNG rng(12);
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    BodySculpting::BodyModelProject project{HLXVisionLib::VImage(picture, true)};
    BodySculpting::ImageManipulator manipulator(&project);
    manipulator.inq_image_global_effects()->inq_parameters().set_parameter_value(BodySculpting::adjustment_exposure,
                                                                                 1.0);
    for (auto _ : state) {
        // The caller owns the returned map; the unique_ptr frees it at the end of each iteration,
        // so full-size results do not pile up.
        std::unique_ptr<ZGeneralPixelMap> result(manipulator.render_full_resolution_image());
        benchmark::DoNotOptimize(result->inq_data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(width) * height);
}

}  // namespace

// The argument is the bit depth that state.range(0) reads. Wall-clock time is used because the
// main thread's CPU time would miss work done on other threads.
BENCHMARK(BM_UpdateRetextured)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddWeightedOfTheLayers)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSection16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compress2LevelNineOfThePlanes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneGrayscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneSepia)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransformGrayscaleWeights)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdjustImage)->Unit(benchmark::kMillisecond)->UseRealTime();
// Three iterations are fixed here, in place of the library's own choice of a count.
BENCHMARK(BM_RenderFullResolutionImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
