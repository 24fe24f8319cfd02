// The blemish removal brush's pull-push fill of a 512 x 512 region beside
// OpenCV's Telea and Navier-Stokes inpainting of the same region, on a
// 1024 x 1024 smooth picture with noise, 8-bit BGRA (16-bit for ours too).
#include "BodySculpting/Manipulation/RemoveBlemishBrush.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cstring>

namespace {

// The region is a disc with region_side as its diameter, so about 206,000 pixels are filled (pi *
// 256 * 256), not the 262,144 of the full square.
constexpr int side = 1024, region_side = 512;

cv::Mat picture()
{
    cv::Mat im(side, side, CV_8UC3);
    // Draws from OpenCV's shared generator, whose state moves on, so a second call in the same run
    // gives different noise; the blur then flattens the spread from 30 to roughly 3 levels.
    cv::randn(im, cv::Scalar(140, 120, 100), cv::Scalar(30, 30, 30));
    cv::GaussianBlur(im, im, cv::Size(0, 0), 3.0);
    return im;
}

cv::Mat region()
{
    cv::Mat m(side, side, CV_8UC1, cv::Scalar(0));
    cv::circle(m, cv::Point(side / 2, side / 2), region_side / 2, cv::Scalar(255), cv::FILLED);
    return m;
}

ZGeneralPixelMap map_of(const cv::Mat& bgr, bool sixteen)
{
    ZGeneralPixelMap m(bgr.cols, bgr.rows, sixteen ? zpf_bgra16 : zpf_bgra8);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x)
            for (int k = 0; k < 4; ++k) {
                const int s = k < 3 ? bgr.at<cv::Vec3b>(y, x)[k] : 255;
                // Multiplying by 257 maps the 8-bit range exactly onto 16 bits: 255 * 257 = 65535,
                // so the opaque alpha stays opaque.
                if (sixteen)
                    m.inq_row_as<unsigned short>(y)[4 * x + k] = static_cast<unsigned short>(s * 257);
                else
                    m.inq_row(y)[4 * x + k] = static_cast<unsigned char>(s);
            }
    return m;
}

ZGeneralPixelMap mask_of(const cv::Mat& r)
{
    ZGeneralPixelMap m(r.cols, r.rows, zpf_bgra8);
    for (int y = 0; y < r.rows; ++y)
        for (int x = 0; x < r.cols; ++x) {
            unsigned char* p = m.inq_row(y) + 4 * x;
            // A marked pixel carries 1, not 255, in its first channel; the disc's 255 is only
            // tested for non-zero.
            p[0] = r.at<unsigned char>(y, x) ? 1 : 0;
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    return m;
}

void BM_PullPushFill(benchmark::State& state)
{
    const bool sixteen = state.range(0) == 16;
    const ZGeneralPixelMap source = map_of(picture(), sixteen);
    ZGeneralPixelMap mask = mask_of(region());
    ZGeneralPixelMap work(source);
    for (auto _ : state) {
        state.PauseTiming();
        // The fill works in place, so each round needs the unfilled pixels back, untimed. One
        // block copy suffices because work was copied from source and has the same size and
        // format.
        std::memcpy(work.inq_data(), source.inq_data(),
                    static_cast<size_t>(source.inq_row_bytes()) * static_cast<size_t>(source.inq_height()));
        state.ResumeTiming();
        BodySculpting::RemoveBlemishBrush::apply(&work, &mask);
        benchmark::DoNotOptimize(work.inq_data());
    }
}
BENCHMARK(BM_PullPushFill)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_OpenCVInpaint(benchmark::State& state)
{
    const cv::Mat src = picture(), r = region();
    cv::Mat out;
    for (auto _ : state) {
        // Inpainting writes to out and leaves src alone, so nothing is restored between rounds.
        // Argument 0 picks Telea, 1 Navier-Stokes; both take three channels, without alpha.
        cv::inpaint(src, r, out, 3, state.range(0) == 0 ? cv::INPAINT_TELEA : cv::INPAINT_NS);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCVInpaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
