// Connected components of a 4000 x 3000 mask (blurred noise thresholded
// into blobs of many sizes, with holes): the stack-fill labelling four- and
// eight-connected, the two-pass blob lists, and the hair post-processing's
// filters (components overlapping a mask, small regions and holes removed);
// beside them OpenCV's connectedComponents of the same mask, on its
// threads and on one.
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VConnectedComponent.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

using namespace HLXVisionLib;

namespace {

const cv::Mat& mask_mat()
{
    static const cv::Mat m = [] {
        cv::Mat noise(3000, 4000, CV_32F);
        cv::RNG rng(12345);
        rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
        cv::GaussianBlur(noise, noise, cv::Size(0, 0), 6.0);
        cv::Mat out;
        cv::threshold(noise, out, 0.5, 255, cv::THRESH_BINARY);
        out.convertTo(out, CV_8U);
        return out;
    }();
    return m;
}

const VImage& mask_image()
{
    static const VImage im(mask_mat().ptr<unsigned char>(0), 3000, 4000, 1);
    return im;
}

// A second mask: vertical bands over a third of the picture, as the hair
// region's seed.
const VImage& band_image()
{
    static const VImage im = [] {
        VImage b(3000, 4000);
        for (unsigned int r = 0; r < 3000; ++r)
            for (unsigned int c = 0; c < 4000; c += 3)
                b.inq_data_ptr()[static_cast<size_t>(r) * 4000 + c] = 255;
        return b;
    }();
    return im;
}

void BM_stack_fill(benchmark::State& state)
{
    const bool four = state.range(0) == 4;
    int n = 0;
    mask_image();
    band_image();
    for (auto _ : state) {
        VArrayInt labels = VConnectedComponent::compute_image(mask_image(), four, &n);
        benchmark::DoNotOptimize(labels.inq_data_ptr());
    }
    state.counters["components"] = n;
}
BENCHMARK(BM_stack_fill)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_two_pass_blobs(benchmark::State& state)
{
    mask_image();
    band_image();
    for (auto _ : state) {
        VBlobVec blobs = VConnectedComponent::compute_faster(mask_image(), false);
        benchmark::DoNotOptimize(blobs.blobs.data());
    }
}
BENCHMARK(BM_two_pass_blobs)->Unit(benchmark::kMillisecond);

void BM_two_pass_boundary(benchmark::State& state)
{
    mask_image();
    band_image();
    for (auto _ : state) {
        VImage out = VConnectedComponent::remove_components_connected_to_boundary(mask_image());
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
}
BENCHMARK(BM_two_pass_boundary)->Unit(benchmark::kMillisecond);

void BM_keep_overlapping_components(benchmark::State& state)
{
    mask_image();
    band_image();
    for (auto _ : state) {
        VImage out = VConnectedComponent::keep_overlapping_components(mask_image(), band_image());
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
}
BENCHMARK(BM_keep_overlapping_components)->Unit(benchmark::kMillisecond);

void BM_filter_regions_by_size(benchmark::State& state)
{
    mask_image();
    band_image();
    for (auto _ : state) {
        VImage out = VConnectedComponent::filter_regions_by_size(mask_image(), true, true, 200);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
}
BENCHMARK(BM_filter_regions_by_size)->Unit(benchmark::kMillisecond);

void BM_cv_connectedComponents(benchmark::State& state)
{
    cv::Mat labels;
    int n = 0;
    mask_mat();
    for (auto _ : state) {
        n = cv::connectedComponents(mask_mat(), labels, static_cast<int>(state.range(0)), CV_32S);
        benchmark::DoNotOptimize(labels.data);
    }
    state.counters["components"] = n - 1;
}
BENCHMARK(BM_cv_connectedComponents)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// The same on one thread (our labelling runs on one).
void BM_cv_connectedComponents_one_thread(benchmark::State& state)
{
    mask_mat();
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    cv::Mat labels;
    for (auto _ : state) {
        cv::connectedComponents(mask_mat(), labels, static_cast<int>(state.range(0)), CV_32S);
        benchmark::DoNotOptimize(labels.data);
    }
    cv::setNumThreads(threads);
}
BENCHMARK(BM_cv_connectedComponents_one_thread)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
