// Contours of a 24-megapixel mask (scikit-image's coins above 110, scaled to
// 6000 x 4000) against cv::findContours on the same matrix; the convex hull
// of 10^5 seeded points against cv::convexHull; the total least-squares
// line of 10^4 noisy points against cv::fitLine (DIST_L2).
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <random>
#include <string>

#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

using namespace HLXVisionLib;

namespace {

// scikit-image's coins.png, found through the package's file list.
std::string coins_path()
{
    // Stays empty when the command cannot be started or lists no such file; big_mask takes an
    // empty path as the sign to draw discs instead.
    std::string found;
    FILE* p = popen("dpkg -L python3-skimage 2>/dev/null", "r");
    if (!p)
        return found;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        // fgets keeps the line ending, which would make the suffix comparison below fail.
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // The suffix is 23 characters long. Testing the size first keeps the subtraction from
        // wrapping round on shorter lines. If several lines match, the last one wins.
        if (s.size() > 23 && s.compare(s.size() - 23, 23, "/skimage/data/coins.png") == 0)
            found = s;
    }
    pclose(p);
    return found;
}

// The 6000 x 4000 mask; discs on a grid when the picture is missing.
const cv::Mat& big_mask()
{
    // Built on the first call and kept, so both contour benchmarks read the same matrix. They call
    // this before their loops, which leaves loading and scaling out of the timing.
    static const cv::Mat mask = [] {
        cv::Mat m;
        const std::string path = coins_path();
        if (!path.empty()) {
            const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
            cv::Mat above;
            cv::threshold(grey, above, 110, 255, cv::THRESH_BINARY);
            // Nearest-neighbour scaling keeps the mask at 0 and 255; an interpolating mode would
            // put grey values along the edges.
            cv::resize(above, m, cv::Size(6000, 4000), 0, 0, cv::INTER_NEAREST);
        } else {
            m = cv::Mat::zeros(4000, 6000, CV_8UC1);
            // Ten rows of fifteen discs: with radius 150 and spacing 400, neighbours stay about
            // 100 pixels apart and the outer discs about 50 from the border, so no outlines merge
            // or get cut off.
            for (int y = 200; y < 4000; y += 400)
                for (int x = 200; x < 6000; x += 400)
                    cv::circle(m, cv::Point(x, y), 150, cv::Scalar(255), cv::FILLED);
        }
        return m;
    }();
    return mask;
}

void BM_ContourVecFromImage(benchmark::State& state)
{
    const cv::Mat& m = big_mask();
    // Only the pointer and the size are passed, no row step, so the rows must lie packed in
    // memory. Both ways of making the mask allocate a continuous matrix.
    const VImage image(m.data, static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols), 1);
    for (auto _ : state) {
        VContourVec outlines(image);
        benchmark::DoNotOptimize(outlines.inq_size());
    }
}
BENCHMARK(BM_ContourVecFromImage)->Unit(benchmark::kMillisecond);

void BM_OpenCVFindContours(benchmark::State& state)
{
    const cv::Mat& m = big_mask();
    for (auto _ : state) {
        std::vector<std::vector<cv::Point>> found;
        std::vector<cv::Vec4i> hierarchy;
        // RETR_CCOMP returns outer borders and holes in two levels, and CHAIN_APPROX_NONE keeps
        // every border pixel instead of shortening straight runs.
        cv::findContours(m, found, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_OpenCVFindContours)->Unit(benchmark::kMillisecond);

// Normally distributed coordinates crowd round the origin, so few of the points end up on the
// hull. The fixed seed gives both hull benchmarks the same set.
std::vector<VPoint2D> seeded_points(int n)
{
    std::mt19937 gen(12345);
    std::normal_distribution<double> d(0, 1000);
    std::vector<VPoint2D> points;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        points.emplace_back(d(gen), d(gen));
    return points;
}

void BM_ConvexHull(benchmark::State& state)
{
    const std::vector<VPoint2D> points = seeded_points(100000);
    for (auto _ : state) {
        VContour hull = VPoint2DVec::calculate_convex_hull(points);
        benchmark::DoNotOptimize(hull.inq_no_points());
    }
}
BENCHMARK(BM_ConvexHull)->Unit(benchmark::kMillisecond);

void BM_OpenCVConvexHull(benchmark::State& state)
{
    const std::vector<VPoint2D> points = seeded_points(100000);
    // Narrowed to float ahead of the loop, so the conversion is not timed.
    std::vector<cv::Point2f> cvpoints;
    for (const VPoint2D& p : points)
        cvpoints.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    for (auto _ : state) {
        std::vector<cv::Point2f> hull;
        cv::convexHull(cvpoints, hull);
        benchmark::DoNotOptimize(hull.size());
    }
}
BENCHMARK(BM_OpenCVConvexHull)->Unit(benchmark::kMillisecond);

VPoint2DVec noisy_line(int n)
{
    std::mt19937 gen(777);
    std::normal_distribution<double> noise(0, 0.5);
    std::uniform_real_distribution<double> t(-500, 500);
    VPoint2DVec points;
    for (int i = 0; i < n; ++i) {
        const double s = t(gen);
        // The direction (0.8, 0.6) has length 1, so s is the distance along the line from (10,
        // -20): s = 100 gives (90, 40) before noise. Noise goes on both coordinates, which suits a
        // fit that minimises perpendicular distances.
        points.push_back(VPoint2D(10 + 0.8 * s + noise(gen), -20 + 0.6 * s + noise(gen)));
    }
    return points;
}

void BM_LineFit(benchmark::State& state)
{
    const VPoint2DVec points = noisy_line(10000);
    for (auto _ : state) {
        VLine2D line;
        line.fit(points);
        benchmark::DoNotOptimize(line.a);
    }
}
BENCHMARK(BM_LineFit)->Unit(benchmark::kMicrosecond);

void BM_OpenCVFitLine(benchmark::State& state)
{
    const VPoint2DVec points = noisy_line(10000);
    std::vector<cv::Point2f> cvpoints;
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        cvpoints.emplace_back(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
    for (auto _ : state) {
        cv::Vec4f line;
        // The result holds the unit direction in its first two elements and a point on the line in
        // the last two, so line[0] is the direction's x.
        cv::fitLine(cvpoints, line, cv::DIST_L2, 0, 0.01, 0.01);
        benchmark::DoNotOptimize(line[0]);
    }
}
BENCHMARK(BM_OpenCVFitLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
