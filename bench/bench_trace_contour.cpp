// The raster-scan contour tracer of the constraint brushes on a 4000 x 3000
// mask (scikit-image's horse silhouette scaled up, plus a field of rings so
// that holes are filed too) against cv::findContours (RETR_CCOMP,
// CHAIN_APPROX_NONE) on the same matrix: the per-stroke cost.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VAlgorithms.h"

using namespace HLXVisionLib;

namespace {

// A file of scikit-image's data folder, found through the package's list.
std::string skimage_path(const std::string& name)
{
    std::string found;
    FILE* p = popen("dpkg -L python3-skimage 2>/dev/null", "r");
    if (!p)
        return found;
    const std::string tail = "/skimage/data/" + name;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        if (s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0)
            found = s;
    }
    pclose(p);
    return found;
}

const cv::Mat& stroke_mask()
{
    static const cv::Mat mask = [] {
        cv::Mat m = cv::Mat::zeros(3000, 4000, CV_8UC1);
        const std::string path = skimage_path("horse.png");
        if (!path.empty()) {
            const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
            cv::Mat below;
            cv::threshold(grey, below, 127, 255, cv::THRESH_BINARY_INV);
            cv::resize(below, m, cv::Size(4000, 3000), 0, 0, cv::INTER_NEAREST);
        }
        for (int y = 150; y < 3000; y += 600)
            for (int x = 150; x < 4000; x += 700) {
                cv::circle(m, cv::Point(x, y), 120, cv::Scalar(255), cv::FILLED);
                cv::circle(m, cv::Point(x, y), 60, cv::Scalar(0), cv::FILLED);
            }
        return m;
    }();
    return mask;
}

void BM_TraceContour(benchmark::State& state)
{
    const cv::Mat& m = stroke_mask();
    for (auto _ : state) {
        VContourVec outer;
        std::vector<VContourVec> holes;
        VArray labels;
        const VContourVec all = VAlgorithms::trace_contour(m.data, m.rows, m.cols, &outer, &holes, &labels);
        benchmark::DoNotOptimize(all.size());
    }
}
BENCHMARK(BM_TraceContour)->Unit(benchmark::kMillisecond);

// A caller that keeps its label array from stroke to stroke: the array is
// reallocated only when the mask's size changes.
void BM_TraceContourKeptLabels(benchmark::State& state)
{
    const cv::Mat& m = stroke_mask();
    VArray labels;
    for (auto _ : state) {
        VContourVec outer;
        std::vector<VContourVec> holes;
        const VContourVec all = VAlgorithms::trace_contour(m.data, m.rows, m.cols, &outer, &holes, &labels);
        benchmark::DoNotOptimize(all.size());
    }
}
BENCHMARK(BM_TraceContourKeptLabels)->Unit(benchmark::kMillisecond);

void BM_TraceContourNoLabels(benchmark::State& state)
{
    const cv::Mat& m = stroke_mask();
    for (auto _ : state) {
        VContourVec outer;
        std::vector<VContourVec> holes;
        const VContourVec all = VAlgorithms::trace_contour(m.data, m.rows, m.cols, &outer, &holes, nullptr);
        benchmark::DoNotOptimize(all.size());
    }
}
BENCHMARK(BM_TraceContourNoLabels)->Unit(benchmark::kMillisecond);

void BM_OpenCVFindContoursCComp(benchmark::State& state)
{
    const cv::Mat& m = stroke_mask();
    for (auto _ : state) {
        std::vector<std::vector<cv::Point>> found;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(m, found, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_OpenCVFindContoursCComp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
