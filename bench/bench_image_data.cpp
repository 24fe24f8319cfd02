// Opening a 24-megapixel JPEG photograph as a body project's original
// image: read, made opaque and upright, every mip-map level built and the
// level for vision chosen, beside OpenCV reading the same file with
// cv::imread and halving it with cv::pyrDown down to one pixel. The
// pyramid steps alone are measured the same way on the decoded picture.
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Project/ImageLoader.h"
#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include "bench/bench_photo.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const int W = 6000;
const int H = 4000;

std::string scratch(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_image_data_" + std::to_string(getpid()) + "_" + name;
}

// A photograph-like 6000 x 4000 JPEG (quality 90): smooth gradients with
// fine texture, written once for the run.
struct Photo
{
    std::string file = scratch("photo.jpg");
    Photo()
    {
        if (!cv::imwrite(file, textured_photo(H, W), {cv::IMWRITE_JPEG_QUALITY, 90}))
            std::abort();
    }
    ~Photo() { std::remove(file.c_str()); }
};

const Photo& photo()
{
    static const Photo p;
    return p;
}

// cv::pyrDown until a side reaches 1, as the mip-map's levels do.
int opencv_pyramid(const cv::Mat& base)
{
    int levels = 1;
    cv::Mat level = base;
    while (level.cols > 1 && level.rows > 1) {
        cv::Mat next;
        cv::pyrDown(level, next, cv::Size((level.cols + 1) / 2, (level.rows + 1) / 2));
        level = next;
        ++levels;
    }
    return levels;
}

void BM_ImageDataOpenJpeg(benchmark::State& state)
{
    const HLXVisionLib::VString path(photo().file);
    for (auto _ : state) {
        BodySculpting::ImageData data(nullptr);
        if (data.set_original_image(path) != BodySculpting::ImageLoader::status_loaded)
            state.SkipWithError("the photograph did not load");
        benchmark::DoNotOptimize(data.inq_vision_level());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}

void BM_OpenCvImreadPyrDown(benchmark::State& state)
{
    for (auto _ : state) {
        const cv::Mat base = cv::imread(photo().file, cv::IMREAD_COLOR);
        if (base.empty())
            state.SkipWithError("the photograph did not load");
        benchmark::DoNotOptimize(opencv_pyramid(base));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}

void BM_MipMapAllLevels(benchmark::State& state)
{
    BodySculpting::ImageLoader loader{HLXVisionLib::VString(photo().file)};
    if (!loader.load_image()) {
        state.SkipWithError("the photograph did not load");
        return;
    }
    const ZGeneralPixelMap* base = loader.inq_image();
    for (auto _ : state) {
        ZMipMap mip(base, true, false);
        for (int level = 1; level < mip.inq_no_levels(); ++level)
            mip.create_level(level);
        benchmark::DoNotOptimize(mip.inq_pixmap(mip.inq_no_levels() - 1));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}

void BM_LoaderOnly(benchmark::State& state)
{
    for (auto _ : state) {
        BodySculpting::ImageLoader loader{HLXVisionLib::VString(photo().file)};
        if (!loader.load_image())
            state.SkipWithError("the photograph did not load");
        benchmark::DoNotOptimize(loader.inq_image());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}

void BM_OpenCvPyrDownOnly(benchmark::State& state)
{
    const cv::Mat base = cv::imread(photo().file, cv::IMREAD_COLOR);
    for (auto _ : state)
        benchmark::DoNotOptimize(opencv_pyramid(base));
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}

}  // namespace

BENCHMARK(BM_ImageDataOpenJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvImreadPyrDown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoaderOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MipMapAllLevels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvPyrDownOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
