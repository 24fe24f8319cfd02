// Training the sparse colour histogram from a masked 24-megapixel photograph
// with 5 bits per channel, beside OpenCV's calcHist of the same pixels into
// 32 x 32 x 32 bins.
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VColorModelSparseHist.h"
#include "HLXVisionLib/Image/VImage.h"
#include "bench/bench_photo.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

using namespace HLXVisionLib;

namespace {

constexpr int s_rows = 4000, s_cols = 6000;

// The same picture and the same mask in the form each side takes: bgr and mask for OpenCV, image
// and mask_array for the histogram model.
struct Scene {
    cv::Mat bgr;
    cv::Mat mask;  // 8-bit, 255 inside an ellipse
    VImage image;
    VArray mask_array;
};

const Scene& scene()
{
    static const Scene s = [] {
        Scene out;
        out.bgr = textured_photo(s_rows, s_cols);
        out.mask = cv::Mat::zeros(s_rows, s_cols, CV_8UC1);
        // Half axes of 2000 and 1333 pixels, so about 35% of the picture is inside the mask.
        cv::ellipse(out.mask, cv::Point(s_cols / 2, s_rows / 2), cv::Size(s_cols / 3, s_rows / 3), 0.0, 0.0, 360.0,
                    cv::Scalar(255), cv::FILLED);
        cv::Mat rgb;
        cv::cvtColor(out.bgr, rgb, cv::COLOR_BGR2RGB);
        out.image = VImage(rgb, false);
        out.mask_array = VArray(s_rows, s_cols);
        double* m = out.mask_array.inq_data_ptr();
        for (int r = 0; r < s_rows; ++r)
            for (int c = 0; c < s_cols; ++c)
                m[static_cast<size_t>(r) * s_cols + c] = out.mask.at<unsigned char>(r, c) ? 1.0 : 0.0;
        return out;
    }();
    return s;
}

void BM_SparseHistTrainMasked(benchmark::State& state)
{
    const Scene& s = scene();
    for (auto _ : state) {
        // A new model for each pass, so no pass starts from earlier counts; constructing it is
        // part of the time.
        VColorModelSparseHist h(5);
        h.train(s.image, s.mask_array);
        benchmark::DoNotOptimize(h.inq_total());
    }
    // Counts all 24 million pixels, masked out or not, as the OpenCV benchmark does, so the two
    // rates compare directly.
    state.SetItemsProcessed(state.iterations() * s_rows * s_cols);
}
BENCHMARK(BM_SparseHistTrainMasked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SparseHistCalcHistOpenCv(benchmark::State& state)
{
    const Scene& s = scene();
    // The picture is BGR, so this order makes the histogram's axes red, green and blue.
    const int channels[3] = {2, 1, 0};
    const int sizes[3] = {32, 32, 32};
    // The upper bound is exclusive, so 256 keeps the value 255. Each of the 32 bins spans 8
    // levels: 200 falls in bin 25.
    const float range[2] = {0.0f, 256.0f};
    const float* ranges[3] = {range, range, range};
    for (auto _ : state) {
        cv::Mat hist;
        cv::calcHist(&s.bgr, 1, channels, s.mask, hist, 3, sizes, ranges);
        benchmark::DoNotOptimize(hist.data);
    }
    state.SetItemsProcessed(state.iterations() * s_rows * s_cols);
}
BENCHMARK(BM_SparseHistCalcHistOpenCv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
