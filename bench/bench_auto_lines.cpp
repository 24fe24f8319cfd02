// The automatic line constraints on a photograph-sized warp: add_constraints
// (three rounds of warp, deviations of every detected line, pieces and
// regions) with the straight lines OpenCV's fast line detector finds in
// opencv-doc's building.jpg (40 px or more), scaled onto a 6000 x 4000
// photograph under the constrained warp's benchmark mesh (100 x 150 = 15 000
// vertices, 300 control points on a body outline slimmed at the waist), the
// body's inside excluded; on one thread and on all cores. Beside it the
// local transformation at one point (every vertex visited). The counters
// give the lines found, those found bent and the regions made. No peer
// library does this.
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Warping/VAutomaticWarpConstraintEstimator.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_body_scene.h"

using namespace HLXVisionLib;

namespace {

using benchscene::body_outline;
using benchscene::kH;
using benchscene::kW;
using benchscene::mesh_points;

// The outline slimmed at the waist: by the factor at mid-height, less
// towards the head and the feet (a warp that no single affine map gives).
VPoint2DVec slimmed(const VPoint2DVec& p, double factor)
{
    VPoint2DVec q;
    for (unsigned int k = 0; k < p.inq_no_points(); ++k) {
        const double u = (p.inq(k).y - 2000.0) / 1800.0;
        const double f = factor + (1.0 - factor) * std::min(1.0, u * u);
        q.push_back(VPoint2D(3000.0 + (p.inq(k).x - 3000.0) * f, p.inq(k).y));
    }
    return q;
}

struct Scene {
    VPoint2DVec mesh = mesh_points();
    VPoint2DVec cps = body_outline();
    VPoint2DVec moved = slimmed(cps, 0.8);
    VLineSegment2DVec lines;
    VArray mask;
    bool ok = false;

    Scene()
    {
#ifdef KY_OPENCV_SAMPLES
        const std::string folder = KY_OPENCV_SAMPLES;
#else
        const std::string folder;
#endif
        const cv::Mat grey = folder.empty() ? cv::Mat() : cv::imread(folder + "/building.jpg", cv::IMREAD_GRAYSCALE);
        if (grey.empty())
            return;
        std::vector<cv::Vec4f> found;
        cv::ximgproc::createFastLineDetector()->detect(grey, found);
        const double sx = kW / static_cast<double>(grey.cols), sy = kH / static_cast<double>(grey.rows);
        for (const cv::Vec4f& l : found)
            if (std::hypot(l[2] - l[0], l[3] - l[1]) >= 40.0)
                lines.add(VLineSegment2D(VPoint2D(l[0] * sx, l[1] * sy), VPoint2D(l[2] * sx, l[3] * sy)));
        // The body's inside takes no line constraint.
        cv::Mat inside = cv::Mat::zeros(kH, kW, CV_8UC1);
        std::vector<cv::Point> outline;
        for (unsigned int k = 0; k < cps.inq_no_points(); ++k)
            outline.push_back(cv::Point(static_cast<int>(cps.inq(k).x), static_cast<int>(cps.inq(k).y)));
        cv::fillPoly(inside, std::vector<std::vector<cv::Point>>{outline}, 1);
        mask = VArray(kH, kW);
        double* m = mask.inq_data_ptr();
        for (int r = 0; r < kH; ++r)
            for (int c = 0; c < kW; ++c)
                m[static_cast<size_t>(r) * kW + c] = inside.at<unsigned char>(r, c);
        ok = true;
    }
};

const Scene& scene()
{
    static const Scene s;
    return s;
}

std::shared_ptr<VTransform2DConstrainedMLSAff> warp(const Scene& s)
{
    auto mls = std::make_shared<VTransform2DConstrainedMLSAff>(std::make_shared<VWarpConstraintManager>());
    mls->set_input_control_points(s.cps);
    mls->set_input_mesh_points(s.mesh);
    mls->preprocess();
    mls->set_output_control_points(s.moved);
    return mls;
}

void set_threads(benchmark::State& state)
{
    // range(0): one thread or all cores.
    omp_set_num_threads(state.range(0) ? omp_get_num_procs() : 1);
}

void BM_AddConstraints(benchmark::State& state)
{
    set_threads(state);
    const Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("opencv-doc's building.jpg is not installed");
        return;
    }
    size_t bent = 0;
    int regions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mls = warp(s);
        VAutomaticWarpConstraintEstimator e;
        e.set_exclusion_mask(s.mask);
        e.set_detected_lines(s.lines);
        e.set_transform(mls);
        if (state.range(1))
            e.deviation_threshold = 0.05;
        state.ResumeTiming();
        benchmark::DoNotOptimize(e.add_constraints().inq_no_points());
        state.PauseTiming();
        bent = s.lines.inq_size() - e.inq_detected_lines().inq_size();
        regions = mls->inq_constraint_manager()->inq_no_constraints();
        state.ResumeTiming();
    }
    // The largest deviation of a line under the warp before any constraint.
    if (state.range(0) && state.range(1)) {
        auto mls = warp(s);
        mls->inq_output_mesh_points();
        VAutomaticWarpConstraintEstimator e;
        e.set_exclusion_mask(s.mask);
        e.set_transform(mls);
        double largest = 0.0;
        for (const VLineSegment2D& l : s.lines)
            largest = std::max(largest, e.calculate_maximum_transformation_deviation_along_line(l));
        state.counters["max_deviation"] = largest;
    }
    state.counters["lines"] = static_cast<double>(s.lines.inq_size());
    state.counters["bent"] = static_cast<double>(bent);
    state.counters["regions"] = regions;
}
// threshold_low: a deviation threshold of 0.05 instead of 10, so that
// lines bend and regions are made.
BENCHMARK(BM_AddConstraints)
    ->ArgNames({"all_cores", "threshold_low"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_InterpolateAtPoint(benchmark::State& state)
{
    set_threads(state);
    const Scene& s = scene();
    auto mls = warp(s);
    mls->inq_output_mesh_points();
    VAutomaticWarpConstraintEstimator e;
    e.set_transform(mls);
    double x = 100.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.interpolate_transformation_at_point(VPoint2D(x, 1234.5)).inq_data_ptr());
        x = x > 5800.0 ? 100.0 : x + 37.0;
    }
}
BENCHMARK(BM_InterpolateAtPoint)->ArgNames({"all_cores"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
