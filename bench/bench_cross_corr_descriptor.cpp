// The byte cross-correlation region descriptor on a 64 x 64 face crop with
// 5,000 patches of 3 to 25 pixels, at search radius 0 (the face
// classifiers' setting) and 5, beside cv::matchTemplate (TM_CCOEFF_NORMED)
// over the same windows.
#include "HLXVisionLib/Features/VRegionDescriptorCrossCorrUChar.h"
#include "HLXVisionLib/Image/VImage.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// A 64 x 64 grey face from messi5.jpg when opencv-doc is installed, else
// a smooth synthetic pattern.
VArray face()
{
    VArray a(64, 64);
    const std::string dir = KY_OPENCV_SAMPLES;
    cv::Mat grey;
    // imread returns an empty matrix when it can't read the file, so a missing picture takes the
    // same synthetic branch as a missing folder.
    if (!dir.empty())
        grey = cv::imread(dir + "/messi5.jpg", cv::IMREAD_GRAYSCALE);
    // The crop starts at column 200, row 60, so the picture must be at least 264 x 124. The
    // synthetic value at x = 10, y = 4 is 30 + 20 + 40 % 17 = 56.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            *a.inq_data_ptr(static_cast<unsigned int>(y), static_cast<unsigned int>(x)) =
                grey.empty() ? (x * 3 + y * 5 + (x * y) % 17) % 256 : grey.at<unsigned char>(60 + y, 200 + x);
    return a;
}

// Trains the descriptor on the face, then cuts one template and one search window per trained
// rectangle, so that templates[k] and windows[k] belong together. The region is initialised before
// the constructor body uses it.
struct Fixture {
    VArray region = face();
    VRegionDescriptorCrossCorrUChar descriptor;
    cv::Mat region32;
    std::vector<cv::Mat> templates;
    std::vector<cv::Rect> windows;

    explicit Fixture(int R)
    {
        // The patch count, size limits, radius and seed are all set ahead of train, after which
        // the rectangles are read back.
        descriptor.set_no_features(5000);
        descriptor.set_min_width(3);
        descriptor.set_max_width(25);
        descriptor.set_min_height(3);
        descriptor.set_max_height(25);
        descriptor.set_maximise_radius(R);
        descriptor.set_random_seed(17);
        descriptor.train({region});
        // matchTemplate accepts 8-bit or 32-bit float input, so the region is converted to float
        // once here, outside the timing.
        region32 = cv::Mat(64, 64, CV_32F);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                region32.at<float>(y, x) = static_cast<float>(*region.inq_data_ptr(static_cast<unsigned int>(y), static_cast<unsigned int>(x)));
        for (size_t k = 0; k < descriptor.inq_rects().size(); ++k) {
            const VRect& r = descriptor.inq_rects()[k];
            const int x0 = static_cast<int>(r.inq_corner1().x), y0 = static_cast<int>(r.inq_corner1().y);
            const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
            // The rectangle must lie inside the 64 x 64 region or OpenCV throws. The clone gives
            // the template its own storage instead of a view into region32.
            templates.push_back(region32(cv::Rect(x0, y0, w, h)).clone());
            const int ax = std::max(0, x0 - R), ay = std::max(0, y0 - R);
            // The patch grown by R on each side and clipped to the region. With R = 5, x0 = 2 and
            // w = 10, the window runs from 0 to 17, which leaves 17 - 10 + 1 = 8 horizontal
            // positions; with R = 0 it is the patch itself and yields one score.
            windows.emplace_back(ax, ay, std::min(64, x0 + w + R) - ax, std::min(64, y0 + h + R) - ay);
        }
    }
};

void BM_CrossCorrUChar(benchmark::State& state)
{
    const Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.descriptor.compute(f.region));
}

void BM_OpenCvMatchTemplate(benchmark::State& state)
{
    const Fixture f(static_cast<int>(state.range(0)));
    // Kept outside the loop so that its buffer can be reused while the result size stays the same.
    cv::Mat result;
    for (auto _ : state) {
        double total = 0.0;
        for (size_t k = 0; k < f.templates.size(); ++k) {
            cv::matchTemplate(f.region32(f.windows[k]), f.templates[k], result, cv::TM_CCOEFF_NORMED);
            double best = 0.0;
            // Takes the highest score over the window's positions; the null pointer skips the
            // minimum.
            cv::minMaxLoc(result, nullptr, &best);
            total += best;
        }
        benchmark::DoNotOptimize(total);
    }
}

}  // namespace

// The argument is the search radius handed to Fixture.
BENCHMARK(BM_CrossCorrUChar)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvMatchTemplate)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
