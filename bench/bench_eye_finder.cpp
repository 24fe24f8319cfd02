// The eye detector's support layer, each beside its OpenCV peer in the same
// run, on one thread (threads:1) and on all cores (threads:0):
//   EdgeFeatures on the astronaut's 300 x 150     against cv::Sobel (dx, dy) of
//     eye crop, 3 levels, 8-bit and float           the grey crop plus
//     gradients (target: under 8 ms on one core)     cv::GaussianBlur of 3 levels
//   prepareMask of a 256 x 128 segmentation       against ximgproc::guidedFilter
//     (resampled through 768 x 384)                  on 768 x 384, and the seven-
//                                                    plane blur alone
//   the guided filter at 768 x 384, closed form   (target: its moments and
//     and SVD only                                   solves cheaper than the
//                                                    seven-plane blur)
//   DiffFeatures of the same crop (the          against the same cv::GaussianBlur
//     orientation settings: 4 levels,              calls alone (target: within
//     border 32)                                   1.5 times them)
// OpenCV's own threads follow the same choice (cv::setNumThreads).
#include "bench/bench_thread_team.h"

#include <benchmark/benchmark.h>

#include "EyeFinder/DiffFeatures/DiffFeatures.h"
#include "EyeFinder/Support/EdgeFeatures.h"
#include "EyeFinder/Support/Masks.h"
#include "EyeFinder/Support/Utils.h"
#include "EyeFinder/Trees/ParametersAll.h"
#include "tests/EyeFinder/Support/EyeTestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <omp.h>

#include <cmath>
#include <string>

using namespace IrisDetector;

namespace {

// The astronaut's eyes (python3-skimage), or a smooth random picture of the
// same size without the package.
const cv::Mat& eye_crop()
{
    static const cv::Mat crop = [] {
        cv::Mat eyes = eyetest::astronaut_eyes();
        if (eyes.empty()) {
            eyes.create(150, 300, CV_8UC3);
            cv::randu(eyes, 0, 256);
            cv::GaussianBlur(eyes, eyes, cv::Size(0, 0), 2.0);
        }
        return eyes;
    }();
    return crop;
}

// Runs the benchmark body under the team its first argument asks for.
using benchteam::Team;

void BM_EdgeFeatures(benchmark::State& state)
{
    const Team team(state);
    const EdgeFeatures::Parameters p = eyetest::eye_parameters(state.range(1) != 0);
    for (auto _ : state) {
        EdgeFeatures ef(eye_crop(), false, p);
        benchmark::DoNotOptimize(ef.levels.back().featuresAntiDiagonal.data);
    }
}
BENCHMARK(BM_EdgeFeatures)
    ->ArgNames({"threads", "float"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_CvSobelAndBlur(benchmark::State& state)
{
    const Team team(state);
    cv::Mat grey;
    cv::cvtColor(eye_crop(), grey, cv::COLOR_BGR2GRAY);
    for (auto _ : state) {
        cv::Mat dx, dy, level = eye_crop(), next;
        const double sigmas[3] = {0.8, std::sqrt(1.5 * 1.5 - 0.8 * 0.8), std::sqrt(3.0 * 3.0 - 1.5 * 1.5)};
        for (double s : sigmas) {
            cv::GaussianBlur(level, next, cv::Size(0, 0), s);
            level = next;
            cv::Sobel(grey, dx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
            cv::Sobel(grey, dy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        }
        benchmark::DoNotOptimize(dx.data);
        benchmark::DoNotOptimize(level.data);
    }
}
BENCHMARK(BM_CvSobelAndBlur)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A 256 x 128 segmentation of the crop: the eye blob.
const cv::Mat& segmentation()
{
    static const cv::Mat seg = [] {
        cv::Mat s(128, 256, CV_8UC1);
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c) {
                const double dx = (c - 110) / 30.0, dy = (r - 60) / 14.0;
                s.at<uchar>(r, c) = cv::saturate_cast<uchar>(255 * std::exp(-(dx * dx + dy * dy)));
            }
        return s;
    }();
    return seg;
}

constexpr double kFilterSigma = 2.0;
const cv::Size kSize(256, 128), kLarge(768, 384);

void BM_PrepareMask(benchmark::State& state)
{
    const Team team(state);
    cv::Mat mask;
    for (auto _ : state) {
        prepareMask(segmentation(), mask, eye_crop(), kSize, 20, 230, kFilterSigma, 0.5, 1.5);
        benchmark::DoNotOptimize(mask.data);
    }
}
BENCHMARK(BM_PrepareMask)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CvGuidedFilter(benchmark::State& state)
{
    const Team team(state);
    cv::Mat seg, guide, out;
    segmentation().convertTo(seg, CV_32F, 1.0 / 255);
    cv::resize(seg, seg, kLarge, 0, 0, cv::INTER_LINEAR);
    cv::resize(eye_crop(), guide, kLarge, 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(guide, guide, cv::COLOR_BGR2GRAY);
    const int radius = static_cast<int>(std::lround(3 * kFilterSigma * 2));
    for (auto _ : state) {
        cv::ximgproc::guidedFilter(guide, seg, out, radius, 1e-3);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_CvGuidedFilter)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SevenPlaneBlur(benchmark::State& state)
{
    const Team team(state);
    cv::Mat planes[7];
    cv::RNG rng(1);
    for (cv::Mat& p : planes) {
        p.create(kLarge, CV_32FC1);
        rng.fill(p, cv::RNG::UNIFORM, 0.0, 1.0);
    }
    for (auto _ : state) {
        for (cv::Mat& p : planes)
            cv::GaussianBlur(p, p, cv::Size(0, 0), 3 * kFilterSigma, 3 * kFilterSigma, cv::BORDER_DEFAULT);
        benchmark::DoNotOptimize(planes[6].data);
    }
}
BENCHMARK(BM_SevenPlaneBlur)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The guided filter as prepareMask runs it (768 x 384, sigma 6): its own
// work (moments, per-pixel solves, mapping) is this minus the seven-plane
// blur above; with svd:1 every system goes through cv::solve.
void BM_GuidedFilterMask(benchmark::State& state)
{
    const Team team(state);
    const bool svd_only = state.range(1) != 0;
    cv::Mat guide, start;
    cv::resize(eye_crop(), guide, kLarge, 0, 0, cv::INTER_LINEAR);
    segmentation().convertTo(start, CV_32F);
    cv::resize(start, start, kLarge, 0, 0, cv::INTER_LINEAR);
    cv::Mat mask;
    for (auto _ : state) {
        state.PauseTiming();
        mask = start.clone();
        state.ResumeTiming();
        filterMask(mask, guide, 3 * kFilterSigma, 3 * kFilterSigma, 20, 125, 230, 1.5, 0.0, 1.0, 0.333, 0.333,
                   svd_only);
        benchmark::DoNotOptimize(mask.data);
    }
}
BENCHMARK(BM_GuidedFilterMask)
    ->ArgNames({"threads", "svd"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

void BM_DiffFeatures(benchmark::State& state)
{
    const Team team(state);
    const DiffFeatures::Parameters& p = defaultParameters.orientation.diffFeatures;
    for (auto _ : state) {
        const DiffFeatures d(eye_crop(), false, p, cv::Rect(), cv::Mat());
        benchmark::DoNotOptimize(d.pyramidDiff.data);
    }
}
BENCHMARK(BM_DiffFeatures)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The blurs of DiffFeatures alone: the colour picture once, then each level
// from the one before, on planes of the picture's size.
void BM_CvDiffFeatureBlurs(benchmark::State& state)
{
    const Team team(state);
    const DiffFeatures::Parameters& p = defaultParameters.orientation.diffFeatures;
    cv::Mat grey;
    cv::cvtColor(eye_crop(), grey, cv::COLOR_BGR2GRAY);
    for (auto _ : state) {
        cv::Mat colour, level = grey, next;
        cv::GaussianBlur(eye_crop(), colour, cv::Size(0, 0), p.firstLevelBlur, p.firstLevelBlur, cv::BORDER_REPLICATE);
        double previous = p.firstLevelBlur;
        for (int i = 1; i < p.numLevels; ++i) {
            const double sigma = std::ldexp(p.secondLevelBlur, i - 1);
            const double step = std::sqrt(sigma * sigma - previous * previous);
            cv::GaussianBlur(level, next, cv::Size(0, 0), step, step, cv::BORDER_REPLICATE);
            level = next;
            next = cv::Mat();
            previous = sigma;
        }
        benchmark::DoNotOptimize(colour.data);
        benchmark::DoNotOptimize(level.data);
    }
}
BENCHMARK(BM_CvDiffFeatureBlurs)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
