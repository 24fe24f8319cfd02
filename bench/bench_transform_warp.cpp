// Image warps of the plane transforms on a photograph-sized picture
// (4000 x 3000, three 8-bit layers): the affine transform's
// apply_to_image(VImage, VRect) beside one cv::warpAffine of the same
// picture as an interleaved 3-channel cv::Mat, and the projective
// transform's beside one cv::warpPerspective, both with bilinear sampling,
// a constant zero border and the output the input's size. Ours warps the
// interleaved layers through OpenCV (affine) or each layer's bytes with
// OpenCV's positions and float samples (projective, whose bytes are the
// truncated float warp); the peers warp the interleaved bytes once, into a new
// matrix each time (as ours makes a new image) and, beside them, into one
// made before the loop (the warp's arithmetic alone, no fresh pages).
// Argument 1: one thread (OpenMP and OpenCV), 0: all cores.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>

#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include "bench_thread_team.h"

using namespace HLXVisionLib;

namespace {

const unsigned int k_rows = 3000;
const unsigned int k_cols = 4000;

// A smooth picture with some noise, so that the samples are not constant.
struct Scene
{
    VImage image;
    cv::Mat bgr;
    VTransform2DAff affine;
    VTransform2DProj projective;

    Scene()
        : image(k_rows, k_cols, 3), affine(0.97, 0.18, -0.12, 1.03, 40, -25),
          projective(0.9, 0.05, 120, -0.04, 0.95, 80, 2e-5, -1.5e-5, 1)
    {
        std::mt19937 gen(17);
        std::uniform_int_distribution<int> noise(0, 31);
        unsigned char* d = image.inq_data_ptr();
        const size_t plane = size_t(k_rows) * k_cols;
        for (unsigned int l = 0; l < 3; ++l)
            for (unsigned int r = 0; r < k_rows; ++r)
                for (unsigned int c = 0; c < k_cols; ++c)
                    d[l * plane + size_t(r) * k_cols + c] =
                        static_cast<unsigned char>((r * (l + 1) / 16 + c / (8 + l)) % 200 + noise(gen));
        bgr = image.to_cv_mat_uchar(false);
    }

    static const Scene& get()
    {
        static const Scene s;
        return s;
    }
};

cv::Mat cv_matrix(const VArray& m, int rows)
{
    cv::Mat out(rows, 3, CV_32F);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
            out.at<float>(r, c) = static_cast<float>(m.inq_new(static_cast<unsigned int>(r), static_cast<unsigned int>(c)));
    return out;
}

void BM_Affine_Ours(benchmark::State& state)
{
    const Scene& s = Scene::get();
    const benchteam::Team team(state);
    const VRect box(k_cols, k_rows);
    for (auto _ : state) {
        VImage out = s.affine.apply_to_image(s.image, box);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
}
BENCHMARK(BM_Affine_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Affine_CvWarpAffine(benchmark::State& state)
{
    const Scene& s = Scene::get();
    const benchteam::Team team(state);
    const cv::Mat m = cv_matrix(s.affine.inq_2x3_linear_matrix(VPoint2D(0, 0)), 2);
    for (auto _ : state) {
        cv::Mat out;
        cv::warpAffine(s.bgr, out, m, cv::Size(k_cols, k_rows), 9, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Affine_CvWarpAffine)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Projective_Ours(benchmark::State& state)
{
    const Scene& s = Scene::get();
    const benchteam::Team team(state);
    const VRect box(k_cols, k_rows);
    for (auto _ : state) {
        VImage out = s.projective.apply_to_image(s.image, box);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
}
BENCHMARK(BM_Projective_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Projective_CvWarpPerspective(benchmark::State& state)
{
    const Scene& s = Scene::get();
    const benchteam::Team team(state);
    const cv::Mat m = cv_matrix(s.projective.inq_homography_matrix(), 3);
    for (auto _ : state) {
        cv::Mat out;
        cv::warpPerspective(s.bgr, out, m, cv::Size(k_cols, k_rows), 9, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Projective_CvWarpPerspective)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Affine_CvWarpAffineReusedOutput(benchmark::State& state)
{
    const Scene& s = Scene::get();
    const benchteam::Team team(state);
    const cv::Mat m = cv_matrix(s.affine.inq_2x3_linear_matrix(VPoint2D(0, 0)), 2);
    cv::Mat out(k_rows, k_cols, s.bgr.type());
    for (auto _ : state) {
        cv::warpAffine(s.bgr, out, m, cv::Size(k_cols, k_rows), 9, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Affine_CvWarpAffineReusedOutput)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Projective_CvWarpPerspectiveReusedOutput(benchmark::State& state)
{
    const Scene& s = Scene::get();
    const benchteam::Team team(state);
    const cv::Mat m = cv_matrix(s.projective.inq_homography_matrix(), 3);
    cv::Mat out(k_rows, k_cols, s.bgr.type());
    for (auto _ : state) {
        cv::warpPerspective(s.bgr, out, m, cv::Size(k_cols, k_rows), 9, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_Projective_CvWarpPerspectiveReusedOutput)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
