// The scale-aware dense SIFT map on a 256 x 256 face crop: compute beside
// two cv::Sobel, cv::magnitude and eight cv::integral, and 68 descriptors
// (one face's landmarks) in each sampling mode beside cv::SIFT::compute at
// the same points.
#include "HLXVisionLib/Features/VTopoScaleSift.h"

#include <benchmark/benchmark.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// astronaut.png's face brought to 256 x 256 when python3-skimage is
// installed, else a smooth synthetic pattern.
cv::Mat face()
{
    const std::string dir = KY_SKIMAGE_SAMPLES;
    cv::Mat grey;
    if (!dir.empty())
        grey = cv::imread(dir + "/astronaut.png", cv::IMREAD_GRAYSCALE);
    cv::Mat out;
    if (grey.empty()) {
        out = cv::Mat(256, 256, CV_8U);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                out.at<unsigned char>(y, x) = static_cast<unsigned char>((x * 3 + y * 5 + (x * y) % 17) % 256);
        return out;
    }
    cv::resize(grey(cv::Rect(140, 20, 200, 200)), out, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    return out;
}

VArray to_array(const cv::Mat& m)
{
    VArray a(static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols));
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            *a.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c)) = m.at<unsigned char>(r, c);
    return a;
}

// 68 points on an ellipse and inside it, as a landmark set spreads.
std::vector<cv::KeyPoint> landmarks()
{
    std::vector<cv::KeyPoint> points;
    for (int i = 0; i < 68; ++i) {
        const double t = 2.0 * M_PI * i / 68.0, r = i % 2 ? 0.75 : 0.45;
        points.emplace_back(static_cast<float>(128 + 90 * r * std::cos(t)), static_cast<float>(128 + 110 * r * std::sin(t)),
                            32.0f);
    }
    return points;
}

void BM_ScaleSiftCompute(benchmark::State& state)
{
    const VArray image = to_array(face());
    VTopoScaleSift map;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.compute(image));
}

void BM_OpenCvSobelMagnitudeIntegrals(benchmark::State& state)
{
    cv::Mat f;
    face().convertTo(f, CV_64F);
    cv::Mat gx, gy, m, sums;
    for (auto _ : state) {
        cv::Sobel(f, gx, CV_64F, 1, 0, 3);
        cv::Sobel(f, gy, CV_64F, 0, 1, 3);
        cv::magnitude(gx, gy, m);
        for (int k = 0; k < 8; ++k) {
            cv::integral(m, sums, CV_64F);
            benchmark::DoNotOptimize(sums.data);
        }
    }
}

// Argument 1: bilinear corners; 0: whole-pixel corners.
void BM_ScaleSiftDescriptors(benchmark::State& state)
{
    VTopoScaleSift map;
    map.compute(to_array(face()));
    map.bilinear_sampling = state.range(0) != 0;
    const std::vector<cv::KeyPoint> points = landmarks();
    std::vector<double> out(128 * points.size());
    for (auto _ : state) {
        for (size_t i = 0; i < points.size(); ++i)
            map.calculate_descriptor(points[i].pt.x + 0.3, points[i].pt.y + 0.6, points[i].size, out.data() + 128 * i,
                                     4, 1, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_OpenCvSiftCompute(benchmark::State& state)
{
    const cv::Mat image = face();
    const cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
    cv::Mat descriptors;
    for (auto _ : state) {
        std::vector<cv::KeyPoint> points = landmarks();
        sift->compute(image, points, descriptors);
        benchmark::DoNotOptimize(descriptors.data);
    }
}

}  // namespace

BENCHMARK(BM_ScaleSiftCompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvSobelMagnitudeIntegrals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleSiftDescriptors)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCvSiftCompute)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
