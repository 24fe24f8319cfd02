// The point tracker on 500 good features of a 1920 x 1080 textured pair
// (the second picture the first shifted by (2.3, -1.7)), each tracking
// family beside the bare OpenCV calls it stands for. Each iteration tracks
// the 500 points from one picture into the other, the pictures taking
// turns, so every call hands in a new image as a sequence does:
// - the pyramid call with points beside cv::buildOpticalFlowPyramid of the
//   new picture and cv::calcOpticalFlowPyrLK between the two pyramids;
// - the keeping call, restarted on the 500 points, beside the same;
// - the image-only call, restarted on the 500 points, beside
//   cv::calcOpticalFlowPyrLK between the two plain pictures.
// The tracker's own work on top is the picture's conversion to a matrix,
// the point conversions and the bookkeeping of status and errors.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <vector>

#include "HLXVisionLib/Features/VPointTrack.h"
#include "HLXVisionLib/Image/VImage.h"

using namespace HLXVisionLib;

namespace {

constexpr int k_window = 21;
constexpr int k_levels = 3;

struct Pair {
    cv::Mat a, b;
    VImage va, vb;
    std::vector<cv::Point2f> points;
    VPoint2DVec vpoints;
};

const Pair& pair()
{
    static const Pair p = [] {
        Pair q;
        cv::Mat noise(1080, 1920, CV_8UC1);
        cv::RNG rng(7);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(noise, q.a, cv::Size(0, 0), 2.0);
        cv::normalize(q.a, q.a, 0, 255, cv::NORM_MINMAX);
        const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 2.3, 0, 1, -1.7);
        cv::warpAffine(q.a, q.b, shift, q.a.size());
        q.va = VImage(q.a, false);
        q.vb = VImage(q.b, false);
        cv::goodFeaturesToTrack(q.a, q.points, 500, 0.01, 10);
        q.vpoints = VPoint2DVec(VPoint2D::from_cv_point2f_vector(q.points));
        return q;
    }();
    return p;
}

cv::TermCriteria criteria()
{
    return cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.1);
}

void BM_TrackerPyramidWithPoints(benchmark::State& state)
{
    const Pair& p = pair();
    VPointTrack t(p.va, VPoint2DVec());
    bool second = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.track_points(second ? p.vb : p.va, p.vpoints));
        second = !second;
    }
    state.counters["points"] = static_cast<double>(p.points.size());
}
BENCHMARK(BM_TrackerPyramidWithPoints)->Unit(benchmark::kMillisecond);

void BM_TrackerKeep(benchmark::State& state)
{
    const Pair& p = pair();
    VPointTrack t(p.va, p.vpoints);
    bool second = true;
    for (auto _ : state) {
        t.set_tracked_points(p.vpoints);
        benchmark::DoNotOptimize(t.track_points_keep(second ? p.vb : p.va));
        second = !second;
    }
}
BENCHMARK(BM_TrackerKeep)->Unit(benchmark::kMillisecond);

void BM_OpenCVPyramids(benchmark::State& state)
{
    const Pair& p = pair();
    std::vector<cv::Mat> previous, current;
    cv::buildOpticalFlowPyramid(p.a, previous, cv::Size(k_window, k_window), k_levels, true);
    std::vector<cv::Point2f> next;
    std::vector<uchar> status;
    std::vector<float> errors;
    bool second = true;
    for (auto _ : state) {
        current.clear();
        cv::buildOpticalFlowPyramid(second ? p.b : p.a, current, cv::Size(k_window, k_window), k_levels, true,
                                    cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT, true);
        cv::calcOpticalFlowPyrLK(previous, current, p.points, next, status, errors, cv::Size(k_window, k_window),
                                 k_levels, criteria(), 0, 1e-4);
        benchmark::DoNotOptimize(next.data());
        previous.swap(current);
        second = !second;
    }
}
BENCHMARK(BM_OpenCVPyramids)->Unit(benchmark::kMillisecond);

void BM_TrackerImageOnly(benchmark::State& state)
{
    const Pair& p = pair();
    VPointTrack t(p.va, p.vpoints);
    bool second = true;
    for (auto _ : state) {
        t.set_tracked_points(p.vpoints);
        benchmark::DoNotOptimize(t.track_points(second ? p.vb : p.va));
        second = !second;
    }
}
BENCHMARK(BM_TrackerImageOnly)->Unit(benchmark::kMillisecond);

void BM_OpenCVImages(benchmark::State& state)
{
    const Pair& p = pair();
    std::vector<cv::Point2f> next;
    std::vector<uchar> status;
    std::vector<float> errors;
    bool second = true;
    for (auto _ : state) {
        cv::calcOpticalFlowPyrLK(second ? p.a : p.b, second ? p.b : p.a, p.points, next, status, errors,
                                 cv::Size(k_window, k_window), k_levels, criteria(), 0, 1e-4);
        benchmark::DoNotOptimize(next.data());
        second = !second;
    }
}
BENCHMARK(BM_OpenCVImages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
