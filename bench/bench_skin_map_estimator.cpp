// The colour-model skin estimator's pieces on a 3000 x 2000 colour picture:
// the photometric blur at radius 1 (one-pixel cells, a 7-tap filter) beside
// cv::sepFilter2D with the same normalised weights on the three planes, at
// radius 20 (cells of 10 pixels) beside cv::GaussianBlur of sigma 20 / 2.05,
// OpenCV on one thread (the blur runs on the calling thread); and the whole
// Gaussian skin probability of a standing person, restricted to the body.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Estimation/SkinMapEstimator.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

using BodySculpting::PhotometricManipulator;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

const int k_w = 3000, k_h = 2000;

// Built on the first call and kept, so the benchmarks share one picture. Each asks for it before
// its timing loop, which keeps the cost of drawing it out of the results.
const VImage& picture()
{
    static VImage im = [] {
        VImage p(k_h, k_w, 3);
        uint32_t s = 4321;
        for (unsigned int l = 0; l < 3; ++l)
            for (int y = 0; y < k_h; ++y)
                for (int x = 0; x < k_w; ++x) {
                    // The unsigned product wraps modulo 2^32, and with the fixed seed every run
                    // gets the same noise. The state carries over from plane to plane, so the
                    // planes do not repeat one pattern.
                    s = s * 1103515245u + 12345u;
                    // A vertical band below row 300 whose half width grows from 300 to 399 pixels
                    // and snaps back every 400 rows, giving both slanted and stepped edges.
                    const bool skin = std::abs(x - 1500) < 300 + (y % 400) / 4 && y > 300;
                    const int base = skin ? (l == 0 ? 205 : l == 1 ? 140 : 112) : (l == 0 ? 60 : l == 1 ? 125 : 200);
                    // The top four bits give noise from -8 to 7, so values stay between 52 (60 -
                    // 8) and 212 (205 + 7) and the cast to a byte never wraps.
                    p.set(static_cast<unsigned int>(y), static_cast<unsigned int>(x), l,
                          static_cast<unsigned char>(base + static_cast<int>(s >> 28) - 8));
                }
        return p;
    }();
    return im;
}

std::vector<cv::Mat> planes()
{
    const VImage& p = picture();
    std::vector<cv::Mat> out;
    // The Mat header is given no row step, so it reads rows as exactly k_w bytes apart; clone()
    // then gives each plane its own memory.
    for (unsigned int l = 0; l < 3; ++l)
        out.push_back(cv::Mat(k_h, k_w, CV_8U, p.inq_data_ptr(0u, 0u, l)).clone());
    return out;
}

void BM_PhotometricBlur(benchmark::State& state)
{
    const double radius = static_cast<double>(state.range(0));
    const VImage& p = picture();
    for (auto _ : state) {
        VImage out = PhotometricManipulator::blur_filter(p, radius);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
    // Items are picture pixels, not samples: the three planes of a pixel count once, here and in
    // the OpenCV runs, so the rates compare directly.
    state.SetItemsProcessed(state.iterations() * k_w * k_h);
}
BENCHMARK(BM_PhotometricBlur)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_OpenCvSepFilter7Taps(benchmark::State& state)
{
    cv::setNumThreads(1);
    const std::vector<cv::Mat> in = planes();
    const double s = 3.0 / 2.05;
    cv::Mat k(7, 1, CV_32F);
    double sum = 0.0;
    // Weights are truncated to whole numbers before normalising. At distance 3 the exponent is
    // -16.81, giving about 0.15, which truncates to 0; the centre is 3000000, about 0.76 of the
    // sum.
    for (int j = 0; j < 7; ++j)
        sum += std::trunc(std::exp(-4.0 * (j - 3) * (j - 3) / (s * s)) * 3000000.0);
    for (int j = 0; j < 7; ++j)
        k.at<float>(j) = static_cast<float>(std::trunc(std::exp(-4.0 * (j - 3) * (j - 3) / (s * s)) * 3000000.0) / sum);
    std::vector<cv::Mat> out(3);
    for (auto _ : state)
        for (int l = 0; l < 3; ++l)
            cv::sepFilter2D(in[l], out[l], CV_8U, k, k, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
    // The thread count is global to the process, so the default is put back for whatever runs
    // next.
    cv::setNumThreads(-1);
    state.SetItemsProcessed(state.iterations() * k_w * k_h);
}
BENCHMARK(BM_OpenCvSepFilter7Taps)->Unit(benchmark::kMillisecond);

void BM_OpenCvGaussianRadius20(benchmark::State& state)
{
    cv::setNumThreads(1);
    const std::vector<cv::Mat> in = planes();
    std::vector<cv::Mat> out(3);
    // The empty size lets OpenCV derive the kernel from sigma, about 9.76.
    for (auto _ : state)
        for (int l = 0; l < 3; ++l)
            cv::GaussianBlur(in[l], out[l], cv::Size(0, 0), 20.0 / 2.05);
    cv::setNumThreads(-1);
    state.SetItemsProcessed(state.iterations() * k_w * k_h);
}
BENCHMARK(BM_OpenCvGaussianRadius20)->Unit(benchmark::kMillisecond);

void BM_SkinMapGaussian(benchmark::State& state)
{
    // The standing person scaled to the picture: face 200 x 280 at (1500, 500).
    const std::vector<VPoint2D> p = {
        {1500, 400}, {1500, 640}, {1500, 800}, {1700, 820}, {1760, 1160}, {1800, 1480},
        {1300, 820}, {1240, 1160}, {1200, 1480}, {1500, 1520}, {1628, 1560}, {1652, 1760},
        {1668, 1950}, {1372, 1560}, {1348, 1760}, {1332, 1950}};
    BodySculpting::BodyModel m(BodySculpting::SkeletonInitialiser::make_skeleton_from_points(
                                   HLXVisionLib::VPoint2DVec(p)),
                               nullptr);
    m.init_curve_sets();
    m.compute_curve_stats();
    m.update_curve_sets();
    // The rectangle is centred, covering x 1400 to 1600 and y 380 to 660, wholly inside the
    // skin-coloured band of picture().
    m.inq_face()->set_face_rect(HLXVisionLib::VRect(VPoint2D(1500, 520), 200, 280, 0));
    const VImage& im = picture();
    for (auto _ : state) {
        // A fresh colour model per iteration, so no fit carries over from the one before.
        HLXVisionLib::VProbModelMVarGauss g;
        VImage out = BodySculpting::SkinMapEstimator::compute_skin_map_gaussian(im, &m, true, &g);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
    state.SetItemsProcessed(state.iterations() * k_w * k_h);
}
BENCHMARK(BM_SkinMapGaussian)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
