// The landmark cascade per face beside dlib's 68-point shape predictor, on
// the astronaut's face (astronaut.png) and on a 6000 x 4000 frame holding
// that picture enlarged five times: the crop, the SIFT state, the whole
// pass (crop, cascade of four iterations, four refiners) alone, and the
// batched multi-start update (8 and 30 starts) on one thread and on all.
// The cascade has the trained file's shape (64-pixel crop, 49 points, 128
// principal components, refiners on 32-pixel crops) with weights drawn at
// random: its speed does not depend on their values. Beside the SIFT state
// on 80 to 200 pixel crops: cv::Sobel (x and y) and eight cv::integral; and
// beside the whole-picture blur branch of the crop: cv::GaussianBlur of the
// picture and cv::warpAffine of the crop.
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFrontal.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelRefiner.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesSIFT.h"
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesStateSIFT.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"

#include <benchmark/benchmark.h>

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>
#include <dlib/serialize.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

struct Frame {
    cv::Mat bgr, grey;
    std::shared_ptr<const VImage> image;
    VRect face;  // the astronaut's face square
};

// 0: astronaut.png; 1: a 6000 x 4000 frame with the picture enlarged five
// times at (1000, 500).
const Frame& frame(int which)
{
    static Frame frames[2];
    Frame& f = frames[which];
    if (f.bgr.empty()) {
        const std::string folder = KY_SKIMAGE_SAMPLES;
        const cv::Mat astronaut = cv::imread(folder + "/astronaut.png");
        if (astronaut.empty())
            return f;
        // Forehead (225, 81) and chin (222, 177): the face's square.
        VRect face(VPoint2D(223, 132), 120, 120, 0);
        if (which == 0) {
            f.bgr = astronaut;
        } else {
            f.bgr = cv::Mat(4000, 6000, CV_8UC3, cv::Scalar(90, 110, 130));
            cv::Mat big;
            cv::resize(astronaut, big, cv::Size(), 5, 5, cv::INTER_LINEAR);
            big.copyTo(f.bgr(cv::Rect(1000, 500, big.cols, big.rows)));
            face = VRect(VPoint2D(1000 + 5 * 223, 500 + 5 * 132), 600, 600, 0);
        }
        cv::cvtColor(f.bgr, f.grey, cv::COLOR_BGR2GRAY);
        f.image = std::make_shared<VImage>(f.grey, false);
        f.face = face;
    }
    return f;
}

VArray random_array(unsigned rows, unsigned cols, std::mt19937* gen, double sd)
{
    std::normal_distribution<double> n(0.0, sd);
    VArray a(rows, cols);
    for (unsigned i = 0; i < rows * cols; ++i)
        a.inq_data_ptr()[i] = n(*gen);
    return a;
}

// A cascade of `its` iterations on `points` points: SIFT, a reduction to
// 128 components, a ridge regression, all fitted to random data.
template <typename M>
void fill(M* m, unsigned points, unsigned its, std::mt19937* gen)
{
    for (unsigned i = 0; i < its; ++i) {
        auto f = std::make_shared<VPoseIndexedFeaturesSIFT>();
        f->set_descriptor_region_size(int(24 - 4 * i));
        auto pca = std::make_shared<HLXVisionLib::VDimRedPCA>();
        pca->set_output_dimensions(128);
        pca->train_opencv_pca(random_array(points * 128, 200, gen, 0.1));
        auto reg = std::make_shared<HLXVisionLib::VRegressMultiLinearLeastSquares>();
        reg->set_regularisation_value(1e-3);
        reg->train_regressor(random_array(128, 400, gen, 1.0), random_array(2 * points, 400, gen, 0.01));
        m->feature_sets.push_back(f);
        m->dim_reds.push_back(pca);
        m->regressors.push_back(reg);
    }
}

struct Cascade {
    std::shared_ptr<VCascadedRegressionModelFrontal> main;
    std::vector<std::shared_ptr<VCascadedRegressionModelBase>> refiners;
};

const Cascade& cascade()
{
    static Cascade c;
    if (!c.main) {
        std::mt19937 gen(5);
        c.main = std::make_shared<VCascadedRegressionModelFrontal>();
        c.main->set_crop_size(64);
        c.main->set_rect_scale(1.4);
        for (unsigned i = 0; i < 49; ++i)
            c.main->mean_shape.push_back(VPoint2D(0.25 + 0.5 * ((i * 7) % 49) / 49.0, 0.25 + 0.5 * ((i * 3) % 49) / 49.0));
        fill(c.main.get(), 49, 4, &gen);
        for (int type : {0, 1, 2, 5}) {
            auto r = std::make_shared<VCascadedRegressionModelRefiner>();
            r->set_refiner_type(type);
            r->set_crop_size(32);
            r->set_rect_scale(1.5);
            fill(r.get(), r->inq_feature_indices().inq_no_elements(), 2, &gen);
            c.refiners.push_back(r);
        }
    }
    return c;
}

// range(0): the frame.
void BM_LandmarkCrop(benchmark::State& state)
{
    const Frame& f = frame(int(state.range(0)));
    if (f.bgr.empty())
        return state.SkipWithError("astronaut.png is not installed");
    const auto& c = cascade();
    const VCascadedRegressionResult r;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.main->inq_cropped_image(f.face, r, *f.image, nullptr));
}
BENCHMARK(BM_LandmarkCrop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole pass on one face: crop, cascade, refiners. range(0) the frame;
// one thread.
void BM_LandmarkPass(benchmark::State& state)
{
    const Frame& f = frame(int(state.range(0)));
    if (f.bgr.empty())
        return state.SkipWithError("astronaut.png is not installed");
    const auto& c = cascade();
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    VFaceResult face;
    face.rect = f.face;
    VCascadedRegressionSession s(c.main, f.image, nullptr, c.refiners);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.inq_face_result(face, 999));
    omp_set_num_threads(before);
}
BENCHMARK(BM_LandmarkPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The cascade alone on a ready crop (state and iterations), one thread.
void BM_LandmarkCascadeOnCrop(benchmark::State& state)
{
    const Frame& f = frame(0);
    if (f.bgr.empty())
        return state.SkipWithError("astronaut.png is not installed");
    const auto& c = cascade();
    const VCascadedRegressionResult none;
    const VImage crop = c.main->inq_cropped_image(f.face, none, *f.image, nullptr);
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    for (auto _ : state) {
        auto r = std::make_shared<VCascadedRegressionResult>(c.main->mean_shape);
        benchmark::DoNotOptimize(c.main->update_face_result(r, crop, 999, nullptr));
    }
    omp_set_num_threads(before);
}
BENCHMARK(BM_LandmarkCascadeOnCrop)->Unit(benchmark::kMillisecond);

// Batched starts in one crop: range(0) the frame, range(1) the starts,
// range(2) the threads (0: all).
void BM_LandmarkBatch(benchmark::State& state)
{
    const Frame& f = frame(int(state.range(0)));
    if (f.bgr.empty())
        return state.SkipWithError("astronaut.png is not installed");
    const auto& c = cascade();
    const int before = omp_get_max_threads();
    if (state.range(2) > 0)
        omp_set_num_threads(int(state.range(2)));
    for (auto _ : state) {
        VCascadedRegressionModelBase::Results starts = c.main->inq_initial_parameters(f.face, int(state.range(1)));
        benchmark::DoNotOptimize(c.main->update_face_results(&starts, f.face, *f.image));
    }
    omp_set_num_threads(before);
}
BENCHMARK(BM_LandmarkBatch)
    ->Args({0, 8, 1})
    ->Args({0, 8, 0})
    ->Args({0, 30, 1})
    ->Args({0, 30, 0})
    ->Args({1, 8, 1})
    ->Args({1, 30, 0})
    ->Unit(benchmark::kMillisecond);

// dlib's 68-point predictor on the same face square, range(0) the frame.
void BM_DlibShapePredictor(benchmark::State& state)
{
    const Frame& f = frame(int(state.range(0)));
    if (f.bgr.empty())
        return state.SkipWithError("astronaut.png is not installed");
    static dlib::shape_predictor sp;
    static bool loaded = false;
    if (!loaded) {
        try {
            dlib::deserialize(std::string(KY_DATA_DIR) + "/shape_predictor_68_face_landmarks.dat") >> sp;
            loaded = true;
        } catch (...) {
            return state.SkipWithError("dlib's shape predictor is not installed");
        }
    }
    const dlib::cv_image<unsigned char> img(f.grey);
    const VRect& r = f.face;
    const dlib::rectangle box(long(r.center.x - r.width / 2), long(r.center.y - r.height / 2),
                              long(r.center.x + r.width / 2), long(r.center.y + r.height / 2));
    for (auto _ : state)
        benchmark::DoNotOptimize(sp(img, box));
}
BENCHMARK(BM_DlibShapePredictor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

cv::Mat crop_of_side(int side)
{
    const Frame& f = frame(0);
    cv::Mat c;
    cv::resize(f.grey(cv::Rect(143, 49, 160, 160)), c, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    return c;
}

// range(0): the crop's side.
void BM_SiftState(benchmark::State& state)
{
    if (frame(0).bgr.empty())
        return state.SkipWithError("astronaut.png is not installed");
    const VImage crop(crop_of_side(int(state.range(0))), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(VPoseIndexedFeaturesStateSIFT(crop, -1));
}
BENCHMARK(BM_SiftState)->Arg(80)->Arg(128)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_OpenCvSobelIntegrals(benchmark::State& state)
{
    if (frame(0).bgr.empty())
        return state.SkipWithError("astronaut.png is not installed");
    cv::Mat crop;
    crop_of_side(int(state.range(0))).convertTo(crop, CV_64F);
    cv::Mat gx, gy, sum;
    for (auto _ : state) {
        cv::Sobel(crop, gx, CV_64F, 1, 0, 3);
        cv::Sobel(crop, gy, CV_64F, 0, 1, 3);
        for (int k = 0; k < 8; ++k)
            cv::integral(k % 2 ? gx : gy, sum, CV_64F);
        benchmark::DoNotOptimize(sum.data);
    }
}
BENCHMARK(BM_OpenCvSobelIntegrals)->Arg(80)->Arg(128)->Arg(200)->Unit(benchmark::kMicrosecond);

// The blur branch: a face 100 pixels wide onto 64 pixels (f below 2).
void BM_ResampleBlurBranch(benchmark::State& state)
{
    const Frame& f = frame(0);
    if (f.bgr.empty())
        return state.SkipWithError("astronaut.png is not installed");
    const VRect r(f.face.center, 100, 100, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(VCascadedRegressionModelBase::resample_image_for_ff(*f.image, r, 64, 2.355));
}
BENCHMARK(BM_ResampleBlurBranch)->Unit(benchmark::kMillisecond);

void BM_OpenCvBlurWarp(benchmark::State& state)
{
    const Frame& f = frame(0);
    if (f.bgr.empty())
        return state.SkipWithError("astronaut.png is not installed");
    const double k = 64.0 / 100.0;
    const cv::Mat M = (cv::Mat_<double>(2, 3) << k, 0, 32 - k * f.face.center.x, 0, k, 32 - k * f.face.center.y);
    cv::Mat blurred, out;
    for (auto _ : state) {
        cv::GaussianBlur(f.grey, blurred, cv::Size(0, 0), (100.0 / 64) / 2.355);
        cv::warpAffine(blurred, out, M, cv::Size(64, 64));
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCvBlurWarp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
