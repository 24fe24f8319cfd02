// The multi-view face shape model: a frontal and a turned view built from the
// harvested shapes, its posterior against a numpy softmax of the same scores,
// and the worked cases of the posterior.
#include "HLXFaceLib/Landmarks/VFaceShapeModelMultiView.h"

#include "tests/HLXFaceLib/Landmarks/FaceShapeFixture.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using namespace faceshapetest;
using HLXFaceLib::VFaceShapeModelLinear;
using HLXFaceLib::VFaceShapeModelMultiView;
using HLXVisionLib::VProbModelCat;

// Views from the even-numbered faces; the odd ones are held out.
VFaceShapeModelMultiView two_views(const Shapes& s)
{
    std::vector<VPoint2DVec> seen, turned;
    for (size_t i = 0; i < s.seen.size(); i += 2)
        seen.push_back(s.seen[i]);
    for (size_t i = 0; i < s.turned.size(); i += 2)
        turned.push_back(s.turned[i]);
    VFaceShapeModelMultiView mv;
    mv.add_model(build_model(seen));
    mv.add_model(build_model(turned));
    return mv;
}

TEST(FaceShapeModelMultiView, TwoViewsTellFrontalFromTurnedFaces)
{
    const Shapes s = read_shapes();
    ASSERT_GE(s.seen.size(), 100u);
    ASSERT_EQ(s.turned.size(), s.seen.size());
    const VFaceShapeModelMultiView mv = two_views(s);
    ASSERT_EQ(mv.inq_no_models(), 2);
    ASSERT_EQ(mv.inq_no_points(), 49);
    // The landmark cascade's setting for full sets: 80 modes, noise fraction
    // 0.05. The seen faces hold yaws up to about 14 degrees either way and
    // the turned ones are those turned by 25 more, so a seen face at +14 and a
    // turned one that started at -11 have the same pose: not every face can
    // be told. 9 in 10 of each kind are asked for.
    int frontal_right = 0, turned_right = 0, n = 0;
    for (size_t i = 1; i < s.seen.size(); i += 2, ++n) {
        frontal_right += mv.inq_model_posterior(s.seen[i], 80, 0.05).inq_prob(0) > 0.5;
        turned_right += mv.inq_model_posterior(s.turned[i], 80, 0.05).inq_prob(0) < 0.5;
    }
    ASSERT_GT(n, 50);
    EXPECT_GE(frontal_right, 0.9 * n) << frontal_right << " of " << n;
    EXPECT_GE(turned_right, 0.9 * n) << turned_right << " of " << n;
    RecordProperty("frontal_right", frontal_right);
    RecordProperty("turned_right", turned_right);
    RecordProperty("held_out", n);
}

TEST(FaceShapeModelMultiView, PosteriorIsTheSoftmaxOfTheScores)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no python3 with numpy");
    const Shapes s = read_shapes();
    const VFaceShapeModelMultiView mv = two_views(s);
    std::ostringstream input;
    input.precision(17);
    std::vector<VProbModelCat> posteriors;
    for (size_t i : {1u, 3u, 5u}) {
        for (const VPoint2DVec* p : {&s.seen[i], &s.turned[i]}) {
            const double prec = mv.inq_precision(*p, 0.05);
            for (const VFaceShapeModelLinear& view : mv.inq_models())
                input << mv.inq_log_prob(*p, view.inq_project_to_model(*p, 20, 2.0), prec) << " ";
            input << "\n";
            posteriors.push_back(mv.inq_model_posterior(*p, 20, 0.05));
        }
    }
    const visiontest::ProcessResult r = visiontest::run_process(
        python,
        {"-c", "import sys, numpy as np\n"
               "for line in sys.stdin:\n"
               "    l = np.array([float(x) for x in line.split()])\n"
               "    e = np.exp(l - l.max())\n"
               "    print(' '.join('%.17g' % x for x in e / e.sum()))\n"},
        QByteArray::fromStdString(input.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    for (const VProbModelCat& p : posteriors) {
        double w0 = 0, w1 = 0;
        ASSERT_TRUE(out >> w0 >> w1);
        ASSERT_EQ(p.inq_no_categories(), 2u);
        EXPECT_NEAR(p.inq_prob(0), w0, 1e-12);
        EXPECT_NEAR(p.inq_prob(1), w1, 1e-12);
    }
}

// A square of four points, and a view whose mean is a kite the best
// similarity places with a squared residual of 8 - 4 (a + b)^2 / (a^2 + b^2).
VFaceShapeModelLinear one_shape_view(const VPoint2DVec& shape)
{
    VFaceShapeModelLinear m;
    m.add_sample(shape);
    m.finalise_cov();
    return m;
}

TEST(FaceShapeModelMultiView, WorkedPosteriors)
{
    const VPoint2DVec square(std::vector<VPoint2D>{VPoint2D(1, 1), VPoint2D(-1, 1), VPoint2D(-1, -1), VPoint2D(1, -1)});
    const VPoint2DVec kite(std::vector<VPoint2D>{VPoint2D(1, 1), VPoint2D(-2, 2), VPoint2D(-1, -1), VPoint2D(2, -2)});
    const double residual2 = 8.0 - 4.0 * 9.0 / 5.0;
    VFaceShapeModelMultiView mv;
    mv.add_model(one_shape_view(square));
    // One view: probability 1.
    EXPECT_NEAR(mv.inq_model_posterior(square, 4, 0.1).inq_prob(0), 1.0, 1e-15);
    mv.add_model(one_shape_view(kite));
    // The square's coordinates are +-1: spread 1, so p = 1 / f^2; p = 2 / residual2.
    const double f = std::sqrt(residual2 / 2.0);
    EXPECT_NEAR(mv.inq_precision(square, f), 2.0 / residual2, 1e-12);
    const VProbModelCat w = mv.inq_model_posterior(square, 4, f);
    const double e = std::exp(1.0);
    EXPECT_NEAR(w.inq_prob(0), e / (1 + e), 1e-12);
    EXPECT_NEAR(w.inq_prob(1), 1 / (1 + e), 1e-12);
    // Views that fit alike: uniform.
    VFaceShapeModelMultiView same;
    same.add_model(one_shape_view(square));
    same.add_model(one_shape_view(square));
    same.add_model(one_shape_view(square));
    const VProbModelCat u = same.inq_model_posterior(kite, 4, 0.1);
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_NEAR(u.inq_prob(k), 1.0 / 3.0, 1e-12);
    // From the means: the square, turned, scaled and moved, maps onto the
    // square view with residual 0; the kite view scores its residual.
    const VPoint2DVec moved = HLXVisionLib::VTransform2DSim(0.7, 3.0, 10.0, -4.0).apply(square);
    mv.set_noise_fraction(f * 3.0);
    const VProbModelCat m = mv.inq_model_posterior_from_mean(moved, 0);
    ASSERT_EQ(m.inq_no_categories(), 2u);
    EXPECT_GT(m.inq_prob(0), 0.5);
    EXPECT_NEAR(m.inq_prob(0) + m.inq_prob(1), 1.0, 1e-12);
}

TEST(FaceShapeModelMultiView, PrecisionFromTheSpread)
{
    // x spread +-10 about 5, y +-10 about -3: deviation 10.
    const VPoint2DVec p(std::vector<VPoint2D>{VPoint2D(15, 7), VPoint2D(-5, -13), VPoint2D(15, -13), VPoint2D(-5, 7),
                                              VPoint2D(99, 99, false)});
    VFaceShapeModelMultiView mv;
    EXPECT_NEAR(mv.inq_precision(p, 0.1), 1.0, 1e-12);
    // Residual: b - a, 0 where a's point is missing.
    const VPoint2DVec q = p + VPoint2D(1.0, 2.0);
    const HLXVisionLib::VArray r = mv.inq_residual(p, q);
    ASSERT_EQ(r.inq_no_elements(), 10u);
    EXPECT_DOUBLE_EQ(r.inq_data_ptr()[0], 1.0);
    EXPECT_DOUBLE_EQ(r.inq_data_ptr()[1], 2.0);
    EXPECT_DOUBLE_EQ(r.inq_data_ptr()[8], 0.0);
    EXPECT_DOUBLE_EQ(mv.inq_log_prob(p, q, 2.0), -0.5 * 2.0 * 4 * 5.0);
}

TEST(FaceShapeModelMultiView, CompletionAndProjectionWeighTheViews)
{
    const Shapes s = read_shapes();
    VFaceShapeModelMultiView mv = two_views(s);
    mv.set_trans_est_type(HLXFaceLib::SIM_TRANSFORM_LEAST_SQUARES);
    EXPECT_EQ(mv.inq_models()[1].inq_trans_est_type(), HLXFaceLib::SIM_TRANSFORM_LEAST_SQUARES);
    VPoint2DVec holed = s.seen[11];
    holed[4].set_flag = false;
    holed[30].set_flag = false;
    const VPoint2DVec filled = mv.inq_fill_missing(holed, 7);
    const VPoint2DVec a = mv.inq_models()[0].inq_fill_missing(holed, 7);
    const VPoint2DVec b = mv.inq_models()[1].inq_fill_missing(holed, 7);
    ASSERT_EQ(filled.inq_no_points(), 49u);
    // A weighted mean of the views' completions: between them on every point.
    for (unsigned int i = 0; i < 49; ++i) {
        EXPECT_GE(filled[i].x, std::min(a[i].x, b[i].x) - 1e-9);
        EXPECT_LE(filled[i].x, std::max(a[i].x, b[i].x) + 1e-9);
        EXPECT_TRUE(filled[i].inq_is_set());
    }
    const VPoint2DVec y = mv.inq_project_to_model(s.seen[11], 7, 2.0);
    const VPoint2DVec y0 = mv.inq_models()[0].inq_project_to_model(s.seen[11], 7, 2.0);
    const VPoint2DVec y1 = mv.inq_models()[1].inq_project_to_model(s.seen[11], 7, 2.0);
    for (unsigned int i = 0; i < 49; ++i) {
        EXPECT_GE(y[i].y, std::min(y0[i].y, y1[i].y) - 1e-9);
        EXPECT_LE(y[i].y, std::max(y0[i].y, y1[i].y) + 1e-9);
    }
    // The perturbed sample comes from one view and stays a face.
    const VPoint2DVec q = mv.generate_perturbed_sample(s.seen[11], 16, 0.5, 0.05, 0.2, 0.05);
    ASSERT_EQ(q.inq_no_points(), 49u);
    EXPECT_FALSE(q.inq_nan());
}

}  // namespace
