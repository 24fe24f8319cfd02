// The colour-model skin estimator: eye points worked by hand, a synthetic
// person in skin colours on another background, the one-layer path, the
// grey refit of a degenerate colour model, the fit against numpy on the
// inner-face pixels, restriction to the body, and the refusals.
#include "BodySculpting/Estimation/SkinMapEstimator.h"

#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "tests/BodySculpting/Estimation/SkinMapTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using BodySculpting::BodyModel;
using BodySculpting::PhotometricManipulator;
using BodySculpting::SkinMapEstimator;
using HLXVisionLib::VContour;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VProbModelMVarGauss;
using HLXVisionLib::VRect;

namespace {

constexpr unsigned int kRows = 700, kCols = 420;

using skinmaptest::person;

// 1 over the body polygons and the face rectangle.
VImage body_mask(const BodyModel& m)
{
    VImage mask;
    mask.zeros(kRows, kCols, 1);
    for (const VContour& p : m.inq_body_polygons())
        if (p.inq_no_points() > 2)
            p.update_inside_map(&mask, 1);
    m.inq_face()->inq_face_rect().inq_contour().update_inside_map(&mask, 1);
    return mask;
}

using Colour = std::vector<int>;

// Colours with uniform noise of +-spread per layer: inside where the mask
// is set, outside elsewhere.
VImage painted(const VImage& mask, const Colour& inside, const Colour& outside, int spread, unsigned int layers)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-spread, spread);
    VImage im(kRows, kCols, layers);
    for (unsigned int r = 0; r < kRows; ++r)
        for (unsigned int c = 0; c < kCols; ++c)
            for (unsigned int l = 0; l < layers; ++l) {
                const int v = (mask.inq(r, c) ? inside[l] : outside[l]) + noise(rng);
                im.set(r, c, l, static_cast<unsigned char>(std::min(255, std::max(0, v))));
            }
    return im;
}

double mean_over(const VImage& prob, const VImage& where, bool value)
{
    double s = 0.0;
    unsigned int n = 0;
    for (unsigned int i = 0; i < kRows * kCols; ++i)
        if ((where.inq(i) != 0) == value) {
            s += prob.inq(i);
            ++n;
        }
    return n ? s / n : -1.0;
}

// Euclidean distances of every pixel to the nearest pixel where the mask
// is set (want true) or unset (want false), by cv::distanceTransform.
cv::Mat distances_to(const VImage& mask, bool want)
{
    cv::Mat zeros_at(static_cast<int>(kRows), static_cast<int>(kCols), CV_8U);
    for (unsigned int r = 0; r < kRows; ++r)
        for (unsigned int c = 0; c < kCols; ++c)
            zeros_at.at<unsigned char>(static_cast<int>(r), static_cast<int>(c)) =
                ((mask.inq(r, c) != 0) == want) ? 0 : 1;
    cv::Mat d;
    cv::distanceTransform(zeros_at, d, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    return d;
}

// 1 where the distance to the mask exceeds d.
VImage far_from(const VImage& mask, double d)
{
    const cv::Mat dist = distances_to(mask, true);
    VImage out;
    out.zeros(kRows, kCols, 1);
    for (unsigned int r = 0; r < kRows; ++r)
        for (unsigned int c = 0; c < kCols; ++c)
            out.set(r, c, dist.at<float>(static_cast<int>(r), static_cast<int>(c)) > d ? 1 : 0);
    return out;
}

// 1 at mask pixels more than d inside its edge.
VImage deep_inside(const VImage& mask, double d)
{
    const cv::Mat dist = distances_to(mask, false);
    VImage out;
    out.zeros(kRows, kCols, 1);
    for (unsigned int r = 0; r < kRows; ++r)
        for (unsigned int c = 0; c < kCols; ++c)
            out.set(r, c, dist.at<float>(static_cast<int>(r), static_cast<int>(c)) > d ? 1 : 0);
    return out;
}

}  // namespace

TEST(SkinMapEstimatorEyes, EyePointsByHand)
{
    // Upright 40 x 60 about (100, 50): top edge middle (100, 20), bottom
    // (100, 80), d = 60, C = (100, 41), eyes 9 pixels either side.
    VPoint2DVec e = SkinMapEstimator::eye_points_from_face(VRect(VPoint2D(100, 50), 40, 60, 0));
    ASSERT_EQ(e.inq_no_points(), 2u);
    EXPECT_NEAR(e[0].x, 91.0, 1e-12);
    EXPECT_NEAR(e[0].y, 41.0, 1e-12);
    EXPECT_NEAR(e[1].x, 109.0, 1e-12);
    EXPECT_NEAR(e[1].y, 41.0, 1e-12);
    // A quarter turn: corners 1 and 3 at (130, 30) and (130, 70), 2 and 4 at
    // (70, 30) and (70, 70); C = 0.65 (130, 50) + 0.35 (70, 50) = (109, 50);
    // the eyes 9 along (cos, sin) = (0, 1).
    e = SkinMapEstimator::eye_points_from_face(VRect(VPoint2D(100, 50), 40, 60, M_PI / 2));
    ASSERT_EQ(e.inq_no_points(), 2u);
    EXPECT_NEAR(e[0].x, 109.0, 1e-9);
    EXPECT_NEAR(e[0].y, 41.0, 1e-9);
    EXPECT_NEAR(e[1].x, 109.0, 1e-9);
    EXPECT_NEAR(e[1].y, 59.0, 1e-9);
}

TEST(SkinMapEstimatorGaussian, SkinColouredPersonOnAnotherBackground)
{
    auto m = person();
    const VImage mask = body_mask(*m);
    const VImage im = painted(mask, {205, 140, 112}, {60, 125, 200}, 12, 3);
    VProbModelMVarGauss g;
    const VImage prob = SkinMapEstimator::compute_skin_map_gaussian(im, m.get(), false, &g);
    ASSERT_EQ(prob.inq_no_rows(), kRows);
    ASSERT_EQ(prob.inq_no_cols(), kCols);
    ASSERT_EQ(prob.inq_no_layers(), 1u);
    // The body (away from its blurred edge) is likely skin, the background not.
    const VImage inner_body = deep_inside(mask, 3);
    EXPECT_GT(mean_over(prob, inner_body, true), 90.0);
    EXPECT_LT(mean_over(prob, mask, false), 2.0);
    unsigned int high = 0, n = 0;
    for (unsigned int i = 0; i < kRows * kCols; ++i)
        if (inner_body.inq(i)) {
            ++n;
            high += prob.inq(i) > 20;
        }
    EXPECT_GT(high, 0.85 * n);
    // The model is over the two chromaticities of skin.
    ASSERT_EQ(g.inq_no_dims(), 2u);
    EXPECT_NEAR(g.inq_mean().inq_data_ptr()[0], 205.0 / 457.0, 0.01);
    EXPECT_NEAR(g.inq_mean().inq_data_ptr()[1], 140.0 / 457.0, 0.01);
}

TEST(SkinMapEstimatorGaussian, RestrictedToTheBodyAndClearedOverTheFace)
{
    auto m = person();
    VImage mask = body_mask(*m);
    // A skin-coloured patch far from the person.
    VImage paint = mask;
    for (unsigned int r = 600; r < 690; ++r)
        for (unsigned int c = 350; c < 415; ++c)
            paint.set(r, c, 1);
    const VImage im = painted(paint, {205, 140, 112}, {60, 125, 200}, 12, 3);
    const VImage free = SkinMapEstimator::compute_skin_map_gaussian(im, m.get(), false, nullptr);
    const VImage cut = SkinMapEstimator::compute_skin_map_gaussian(im, m.get(), true, nullptr);
    double patch_free = 0.0, patch_cut = 0.0;
    for (unsigned int r = 610; r < 680; ++r)
        for (unsigned int c = 360; c < 405; ++c) {
            patch_free += free.inq(r, c);
            patch_cut += cut.inq(r, c);
        }
    EXPECT_GT(patch_free / (70 * 45), 90.0);
    EXPECT_EQ(patch_cut, 0.0);
    // Pixels beyond 2 r = 34 of the body are 0, and the face's box (rows
    // 95 to 164, columns 175 to 224) is cleared before the last blur, which
    // reaches 17 + 3 pixels (its two passes' kernels): the box less 21
    // pixels on every side stays 0, and the box as a whole holds far less
    // than without the restriction. The body elsewhere is as before.
    const VImage beyond = far_from(mask, 34.5);
    for (unsigned int i = 0; i < kRows * kCols; ++i) {
        if (beyond.inq(i)) {
            ASSERT_EQ(cut.inq(i), 0) << i;
        }
    }
    double box_cut = 0.0, box_free = 0.0;
    for (unsigned int r = 95; r < 165; ++r)
        for (unsigned int c = 175; c < 225; ++c) {
            box_cut += cut.inq(r, c);
            box_free += free.inq(r, c);
            if (r >= 95 + 21 && r < 165 - 21 && c >= 175 + 21 && c < 225 - 21) {
                ASSERT_EQ(cut.inq(r, c), 0) << r << " " << c;
            }
        }
    EXPECT_LT(box_cut, 0.25 * box_free);
    EXPECT_GT(free.inq(130u, 200u) + free.inq(120u, 190u) + free.inq(140u, 210u), 0);
    for (unsigned int r = 250; r < 350; ++r)
        EXPECT_EQ(cut.inq(r, 200u), free.inq(r, 200u)) << r;
}

TEST(SkinMapEstimatorGaussian, OneLayerPicture)
{
    auto m = person();
    const VImage mask = body_mask(*m);
    const VImage im = painted(mask, {170}, {45}, 10, 1);
    VProbModelMVarGauss g;
    const VImage prob = SkinMapEstimator::compute_skin_map_gaussian(im, m.get(), false, &g);
    ASSERT_EQ(prob.inq_no_rows(), kRows);
    ASSERT_EQ(g.inq_no_dims(), 1u);
    EXPECT_NEAR(g.inq_mean().inq_data_ptr()[0], 170.0, 1.0);
    EXPECT_GT(mean_over(prob, deep_inside(mask, 3), true), 90.0);
    EXPECT_LT(mean_over(prob, mask, false), 2.0);
}

TEST(SkinMapEstimatorGaussian, SmallOrEmptyFaceGivesZeros)
{
    auto m = person();
    const VImage im = painted(body_mask(*m), {205, 140, 112}, {60, 125, 200}, 12, 3);
    // 2 x 2 at three quarters: a square of 1.5 pixels, at most 4 pixels.
    for (const VRect& face : {VRect(VPoint2D(200, 130), 2, 2, 0), VRect(VPoint2D(200, 130), 0, 0, 0),
                              VRect(VPoint2D(-500, -500), 50, 70, 0)}) {
        m->inq_face()->set_face_rect(face);
        VProbModelMVarGauss g;
        const VImage prob = SkinMapEstimator::compute_skin_map_gaussian(im, m.get(), true, &g);
        ASSERT_EQ(prob.inq_no_rows(), kRows);
        ASSERT_EQ(prob.inq_no_cols(), kCols);
        for (unsigned int i = 0; i < kRows * kCols; ++i)
            ASSERT_EQ(prob.inq(i), 0);
        EXPECT_EQ(g.inq_no_dims(), 0u);
    }
}

TEST(SkinMapEstimatorGaussian, DegenerateColourModelIsRefittedOnGrey)
{
    // Grey pixels have the chromaticity (1/3, 1/3) whatever their value:
    // the colour model has no spread and the grey values take over.
    auto m = person();
    const VImage mask = body_mask(*m);
    const VImage im = painted(mask, {150, 150, 150}, {30, 200, 40}, 0, 3);
    VImage grey_face = im;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> v(110, 190);
    for (unsigned int r = 0; r < kRows; ++r)
        for (unsigned int c = 0; c < kCols; ++c)
            if (mask.inq(r, c)) {
                const unsigned char k = static_cast<unsigned char>(v(rng));
                for (unsigned int l = 0; l < 3; ++l)
                    grey_face.set(r, c, l, k);
            }
    VProbModelMVarGauss g;
    const VImage prob = SkinMapEstimator::compute_skin_map_gaussian(grey_face, m.get(), false, &g);
    ASSERT_EQ(g.inq_no_dims(), 1u);
    EXPECT_NEAR(g.inq_mean().inq_data_ptr()[0], 150.0, 3.0);
    EXPECT_GT(g.inq_covariance().inq_data_ptr()[0], 10.0);
    // Layer 0 of the background (30) is far from the face's greys.
    EXPECT_LT(mean_over(prob, mask, false), 2.0);

    // A face of one flat colour leaves no model at all.
    visiontest::Messages msg;
    const VImage flat = painted(mask, {150, 150, 150}, {30, 200, 40}, 0, 3);
    VProbModelMVarGauss none;
    const VImage zero = SkinMapEstimator::compute_skin_map_gaussian(flat, m.get(), false, &none);
    EXPECT_TRUE(msg.has("SkinMapEstimator::compute_skin_map_gaussian -- the colours of the face give no colour model\n"));
    ASSERT_EQ(zero.inq_no_rows(), kRows);
    for (unsigned int i = 0; i < kRows * kCols; ++i)
        ASSERT_EQ(zero.inq(i), 0);
    EXPECT_EQ(none.inq_no_dims(), 0u);
}

namespace {

// numpy: the chromaticities of the blurred picture; their mean and
// maximum-likelihood covariance over the inner face of an upright face box
// (the pixels (c, r) with |c - cx| <= 0.375 w and |r - cy| <= 0.375 h); and
// the weighted mean and covariance (np.cov with aweights, bias=True) over
// the pixels whose probability exceeds 10, weighted by it.
const char* kFitScript = R"PY(
import sys, numpy as np
data = sys.stdin.buffer.read()
head, raw = data.split(b'\n', 1)
rows, cols, cx, cy, w, h = [float(x) for x in head.split()]
rows, cols = int(rows), int(cols)
im = np.frombuffer(raw[:3 * rows * cols], dtype=np.uint8).reshape(3, rows, cols).astype(np.float64)
prob = np.frombuffer(raw[3 * rows * cols:], dtype=np.uint8).reshape(rows, cols).astype(np.float64)
r, c = np.mgrid[0:rows, 0:cols]
inner = (np.abs(c - cx) <= 0.375 * w) & (np.abs(r - cy) <= 0.375 * h)
s = im.sum(axis=0)
x = np.where(s > 0, im[0] / np.where(s > 0, s, 1), im[0])
y = np.where(s > 0, im[1] / np.where(s > 0, s, 1), im[1])
f = np.vstack([x[inner], y[inner]])
mu = f.mean(axis=1)
cov = np.cov(f, bias=True)
likely = prob > 10
g = np.vstack([x[likely], y[likely]])
wt = prob[likely]
wmu = np.average(g, axis=1, weights=wt)
wcov = np.cov(g, aweights=wt, bias=True)
print(int(inner.sum()), repr(mu[0]), repr(mu[1]), repr(cov[0, 0]), repr(cov[0, 1]), repr(cov[1, 1]))
print(int(likely.sum()), repr(wmu[0]), repr(wmu[1]), repr(wcov[0, 0]), repr(wcov[0, 1]), repr(wcov[1, 1]))
)PY";

void expect_model(const VProbModelMVarGauss& g, const double want[5], const char* what)
{
    ASSERT_EQ(g.inq_no_dims(), 2u) << what;
    const double* mu = g.inq_mean().inq_data_ptr();
    const double* cov = g.inq_covariance().inq_data_ptr();
    EXPECT_NEAR(mu[0], want[0], 1e-9 * std::fabs(want[0])) << what;
    EXPECT_NEAR(mu[1], want[1], 1e-9 * std::fabs(want[1])) << what;
    EXPECT_NEAR(cov[0], want[2], 1e-9 * std::fabs(want[2])) << what;
    EXPECT_NEAR(cov[1], want[3], 1e-9 * std::fabs(want[3])) << what;
    EXPECT_NEAR(cov[2], want[3], 1e-9 * std::fabs(want[3])) << what;
    EXPECT_NEAR(cov[3], want[4], 1e-9 * std::fabs(want[4])) << what;
}

}  // namespace

// The features and the inner face: the fit over the inner face's feature
// columns against numpy; the weighted refit over the likely skin against
// numpy's weighted mean and covariance; the final model is the skin's
// colour.
TEST(SkinMapEstimatorGaussian, ColourFitMatchesNumpy)
{
    const QString python = visiontest::python_with_numpy();
    ASSERT_FALSE(python.isEmpty());
    auto m = person();
    const VImage im = painted(body_mask(*m), {205, 140, 112}, {60, 125, 200}, 20, 3);
    VProbModelMVarGauss g;
    const VImage prob = SkinMapEstimator::compute_skin_map_gaussian(im, m.get(), true, &g);
    ASSERT_EQ(g.inq_no_dims(), 2u);
    EXPECT_NEAR(g.inq_mean().inq_data_ptr()[0], 205.0 / 457.0, 0.01);
    EXPECT_NEAR(g.inq_mean().inq_data_ptr()[1], 140.0 / 457.0, 0.01);

    const VImage blurred = PhotometricManipulator::blur_filter(im, 1.0);
    QByteArray input = QByteArray("700 420 200 130 50 70\n");
    input.append(reinterpret_cast<const char*>(blurred.inq_data_ptr()), static_cast<int>(kRows * kCols * 3));
    input.append(reinterpret_cast<const char*>(prob.inq_data_ptr()), static_cast<int>(kRows * kCols));
    const visiontest::ProcessResult r = visiontest::run_process(python, QStringList{"-c", kFitScript}, input);
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    double inner_count, likely_count, first[5], weighted[5];
    ASSERT_TRUE(static_cast<bool>(in >> inner_count >> first[0] >> first[1] >> first[2] >> first[3] >> first[4] >>
                                  likely_count >> weighted[0] >> weighted[1] >> weighted[2] >> weighted[3] >>
                                  weighted[4]))
        << r.out;
    EXPECT_GT(inner_count, 1500.0);
    EXPECT_GT(likely_count, 1500.0);

    const HLXVisionLib::VArray features = SkinMapEstimator::skin_features(blurred);
    ASSERT_EQ(features.inq_no_rows(), 2u);
    ASSERT_EQ(features.inq_no_cols(), kRows * kCols);
    std::vector<unsigned int> inner;
    for (unsigned int row = 0; row < kRows; ++row)
        for (unsigned int col = 0; col < kCols; ++col)
            if (std::fabs(col - 200.0) <= 0.375 * 50 && std::fabs(row - 130.0) <= 0.375 * 70)
                inner.push_back(row * kCols + col);
    ASSERT_EQ(static_cast<double>(inner.size()), inner_count);
    HLXVisionLib::VArray inner_features(2, static_cast<unsigned int>(inner.size()));
    for (unsigned int d = 0; d < 2; ++d)
        for (size_t j = 0; j < inner.size(); ++j)
            *inner_features.inq_data_ptr(d, static_cast<unsigned int>(j)) = *features.inq_data_ptr(d, inner[j]);
    VProbModelMVarGauss face_fit;
    face_fit.fit_ml(inner_features, HLXVisionLib::V_GAUSS_FULL, 0.0);
    expect_model(face_fit, first, "inner face");

    VProbModelMVarGauss refit;
    ASSERT_TRUE(SkinMapEstimator::fit_weighted_colour_model(features, prob, &refit));
    expect_model(refit, weighted, "weighted refit");
}

TEST(SkinMapEstimatorGaussian, RefusedInputs)
{
    auto m = person();
    {
        visiontest::Messages msg;
        const VImage four(kRows, kCols, 4);
        VProbModelMVarGauss g;
        EXPECT_TRUE(SkinMapEstimator::compute_skin_map_gaussian(four, m.get(), false, &g).inq_is_empty());
        EXPECT_TRUE(
            msg.has("SkinMapEstimator::compute_skin_map_gaussian -- input image should have either 1 or 3 layers\n"));
        EXPECT_EQ(g.inq_no_dims(), 0u);
    }
    {
        visiontest::Messages msg;
        EXPECT_TRUE(SkinMapEstimator::compute_skin_map_gaussian(VImage(10, 10, 3), nullptr, false, nullptr)
                        .inq_is_empty());
        EXPECT_TRUE(msg.has("SkinMapEstimator::compute_skin_map_gaussian -- no body model\n"));
    }
    // No pixels: nothing to estimate, an empty (all-zero) result.
    EXPECT_TRUE(SkinMapEstimator::compute_skin_map_gaussian(VImage(), m.get(), true, nullptr).inq_is_empty());
}
