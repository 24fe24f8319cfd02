// Warp-constraint region metrics, each beside its OpenCV or brute-force
// peer doing the same work in the same run (these run on every constraint
// edit):
//   the strength and distance maps of a brushed 2000 x 1500 region in a
//     6000 x 4000 image                    against cv::distanceTransform
//                                            (DIST_L2, DIST_MASK_5) of the box
//   the traced, simplified outline of that region
//                                          against cv::findContours (RETR_CCOMP)
//                                            and cv::approxPolyDP at 1.414
//   the weights of 15 000 mesh points against a 200-segment outline
//                                          against the brute-force sum of
//                                            1 / d^2 over control points
//                                            `spacing` apart
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace HLXVisionLib;

namespace {

const int kImageW = 6000, kImageH = 4000;
const cv::Rect kBox(2000, 1200, 2000, 1500);

// A blobby brushed region filling most of its 2000 x 1500 box.
cv::Mat brush_crop()
{
    cv::Mat m = cv::Mat::zeros(kBox.height, kBox.width, CV_8UC1);
    cv::ellipse(m, cv::Point(1000, 750), cv::Size(900, 650), 15, 0, 360, 255, cv::FILLED);
    cv::circle(m, cv::Point(700, 600), 150, 0, cv::FILLED);
    cv::circle(m, cv::Point(1400, 900), 120, 0, cv::FILLED);
    return m;
}

VCharCompressedArray brush_mask()
{
    const cv::Mat crop = brush_crop();
    const VImage image(crop.data, static_cast<unsigned int>(crop.rows), static_cast<unsigned int>(crop.cols), 1);
    return VCharCompressedArray(image, VRect(VPoint2D(kBox.x, kBox.y), VPoint2D(kBox.x + kBox.width, kBox.y + kBox.height)),
                                VRect::image_rect(kImageW, kImageH));
}

void BM_RegionMaps(benchmark::State& state)
{
    const VCharCompressedArray mask = brush_mask();
    auto region = VConstrainedWarpRegionBase::create_constraint(mask, "Rigid");
    for (auto _ : state) {
        region->process_composite_patch(false);
        region->inq_metric_calculator()->update_constraint_strength_map();
        benchmark::DoNotOptimize(region->inq_metric_calculator()->inq_distance_map());
    }
}

void BM_OpenCvDistanceTransform(benchmark::State& state)
{
    const cv::Mat crop = brush_crop();
    cv::Mat free_pixels, distances;
    for (auto _ : state) {
        free_pixels = crop == 0;
        cv::distanceTransform(free_pixels, distances, cv::DIST_L2, cv::DIST_MASK_5, CV_32F);
        benchmark::DoNotOptimize(distances.data);
    }
}

void BM_RegionTracing(benchmark::State& state)
{
    const VCharCompressedArray mask = brush_mask();
    auto region = VConstrainedWarpRegionBase::create_constraint(mask, "Rigid");
    for (auto _ : state) {
        region->inq_metric_calculator()->delete_strength_and_distance_maps();
        benchmark::DoNotOptimize(region->inq_traced_contour_lines().size());
    }
}

void BM_OpenCvFindContoursApprox(benchmark::State& state)
{
    const cv::Mat crop = brush_crop();
    for (auto _ : state) {
        cv::Mat copy = crop.clone();
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(copy, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        size_t n = 0;
        for (const auto& c : contours) {
            std::vector<cv::Point> approx;
            cv::approxPolyDP(c, approx, 1.414, true);
            n += approx.size();
        }
        benchmark::DoNotOptimize(n);
    }
}

struct WeightSetup {
    std::shared_ptr<VConstrainedWarpRegionBase> region;
    VPoint2DVec points;
};

// A 200-segment polygon outline brushed into a 1200 x 900 image, and 15 000
// mesh points around it.
WeightSetup weight_setup()
{
    cv::Mat m = cv::Mat::zeros(900, 1200, CV_8UC1);
    std::vector<cv::Point> polygon;
    for (int k = 0; k < 200; ++k) {
        const double a = 2 * M_PI * k / 200.0, r = 300 + 40 * std::sin(5 * a);
        polygon.push_back(cv::Point(static_cast<int>(600 + r * std::cos(a)), static_cast<int>(450 + 0.8 * r * std::sin(a))));
    }
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{polygon}, 255);
    const VImage image(m.data, 900, 1200, 1);
    WeightSetup s;
    s.region = VConstrainedWarpRegionBase::create_constraint(VCharCompressedArray(image, VRect::image_rect(1200, 900)),
                                                             "Rigid");
    s.region->set_control_spacing(10.0);
    // Pieces of at most 10 pixels: about 200 segments around the outline.
    VConstrainedWarpRegionMetricCalculator::set_max_contour_segment_length(10.0);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> x(0, 1200), y(0, 900);
    for (int i = 0; i < 15000; ++i)
        s.points.push_back(VPoint2D(x(rng), y(rng)));
    s.region->inq_traced_contour_lines();
    VConstrainedWarpRegionMetricCalculator::set_max_contour_segment_length(200.0);
    return s;
}

void BM_OutlineWeights(benchmark::State& state)
{
    WeightSetup s = weight_setup();
    double segments = 0;
    for (const VLineSegment2DVec& contour : s.region->inq_traced_contour_lines())
        segments += contour.inq_size();
    state.counters["segments"] = segments;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.region->calculate_distance_to_control_points(s.points, 1.0, 1e9, true));
}

void BM_BruteForceWeights(benchmark::State& state)
{
    WeightSetup s = weight_setup();
    // The control points `spacing` apart along every traced segment.
    std::vector<VPoint2D> controls;
    for (const VLineSegment2DVec& contour : s.region->inq_traced_contour_lines())
        for (const VLineSegment2D& seg : contour) {
            const int n = std::max(1, static_cast<int>(seg.inq_length() / 10.0));
            for (int k = 0; k < n; ++k)
                controls.push_back(seg.inq_point_at_prop_along(static_cast<double>(k) / n));
        }
    std::vector<double> out(s.points.inq_no_points());
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        for (long long i = 0; i < static_cast<long long>(out.size()); ++i) {
            const VPoint2D& p = s.points.inq(static_cast<unsigned int>(i));
            double w = 0.0;
            for (const VPoint2D& c : controls)
                w += 1.0 / ((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y));
            out[i] = w;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_RegionMaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvDistanceTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegionTracing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvFindContoursApprox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineWeights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceWeights)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
