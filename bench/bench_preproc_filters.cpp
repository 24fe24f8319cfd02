// The preprocessing chain's "blur_uchar" step on a 100 x 100 grey crop
// beside OpenCV's filter2D with the same 3 x 3 box kernel (double, zero
// border, then saturated to bytes), and the edge-strength map of a
// 1500 x 1000 grey picture beside OpenCV's two 3 x 3 Sobel derivatives.
// The pictures are drawn noise-textured gradients.
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VEdgeMap.h"
#include "HLXVisionLib/Processing/VPreProcChain.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

using namespace HLXVisionLib;

namespace {

// The seed is fixed, so both benchmarks of a pair get identical pixels. The wrapped ramp gives 0
// to 127 and the noise adds 0 to 99, so nothing saturates: at r = 1, c = 2 the ramp is 159 / 2 =
// 79 and the pixel 79 to 178.
cv::Mat drawn_picture(int rows, int cols)
{
    cv::Mat m(rows, cols, CV_8U);
    cv::RNG rng(7);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m.at<unsigned char>(r, c) =
                cv::saturate_cast<unsigned char>((r * 97 + c * 31) % 256 / 2 + rng.uniform(0, 100));
    cv::circle(m, cv::Point(cols / 2, rows / 2), rows / 3, cv::Scalar(250), 5);
    return m;
}

void BM_blur_uchar_chain(benchmark::State& state)
{
    const cv::Mat crop = drawn_picture(100, 100);
    VArray in;
    in.from_cv_mat(crop);
    VPreProcChain chain;
    chain.initialise("blur_uchar");
    for (auto _ : state) {
        VArray out = chain.apply(in);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
}
BENCHMARK(BM_blur_uchar_chain)->Unit(benchmark::kMicrosecond);

void BM_cv_filter2D_box(benchmark::State& state)
{
    cv::Mat crop;
    // Widened to double outside the timing; the loop pays only for the filter and the conversion
    // back to bytes.
    drawn_picture(100, 100).convertTo(crop, CV_64F);
    const cv::Mat kernel(3, 3, CV_64F, cv::Scalar(1.0 / 9));
    cv::Mat out, bytes;
    for (auto _ : state) {
        // Pixels outside count as zero while the weights stay 1/9, so a flat 90 drops to 40 in a
        // corner, where four of the nine pixels are inside.
        cv::filter2D(crop, out, CV_64F, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_CONSTANT);
        out.convertTo(bytes, CV_8U);
        benchmark::DoNotOptimize(bytes.data);
    }
}
BENCHMARK(BM_cv_filter2D_box)->Unit(benchmark::kMicrosecond);

void BM_edge_map(benchmark::State& state)
{
    const cv::Mat grey = drawn_picture(1000, 1500);
    // Row 0's pointer can stand for the whole picture because a newly allocated Mat keeps its rows
    // without gaps.
    const VImage picture(grey.ptr<unsigned char>(0), 1000, 1500, 1);
    for (auto _ : state) {
        VEdgeMap edges;
        edges.set_image(picture, 1.0);
        benchmark::DoNotOptimize(edges.inq_gx().inq_data_ptr());
    }
}
BENCHMARK(BM_edge_map)->Unit(benchmark::kMillisecond);

void BM_cv_two_sobels(benchmark::State& state)
{
    const cv::Mat grey = drawn_picture(1000, 1500);
    // Both outputs outlive the loop, so OpenCV allocates them in the first pass and reuses them;
    // BM_edge_map makes its VEdgeMap anew each pass.
    cv::Mat gx, gy;
    for (auto _ : state) {
        cv::Sobel(grey, gx, CV_64F, 1, 0, 3, 1.0, 0.0, cv::BORDER_CONSTANT);
        cv::Sobel(grey, gy, CV_64F, 0, 1, 3, 1.0, 0.0, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(gx.data);
        benchmark::DoNotOptimize(gy.data);
    }
}
BENCHMARK(BM_cv_two_sobels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
