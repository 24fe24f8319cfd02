#include "ZLibrary/Geometry/ZShapeAligner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ZLibrary/Geometry/ZRunLengthMask.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "tests/ZLibrary/Geometry/FixedPointTestSupport.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

namespace {

const double kEps = 1e-9;

void expect_near(ZVector const& got, ZVector const& want, double eps = kEps)
{
    ASSERT_EQ(got.inq_size(), want.inq_size());
    for (int i = 0; i < got.inq_size(); ++i)
        EXPECT_NEAR(got[i], want[i], eps) << "element " << i;
}

// The similarity with scale s, turn f (in the parameter convention) and
// translation (tx, ty) about the shape's centroid, applied to shape.
ZVector moved(ZVector const& shape, double s, double f, double tx, double ty)
{
    ZVector out(shape);
    double cx = 0, cy = 0;
    int m = shape.inq_size() / 2;
    for (int k = 0; k < m; ++k) {
        cx += shape[2 * k] / m;
        cy += shape[2 * k + 1] / m;
    }
    ZShapeAligner::apply_transform(out, ZVector{tx, ty, s * std::cos(f), s * std::sin(f)}, cx, cy);
    return out;
}

ZVector random_shape(std::mt19937& g, int points)
{
    std::uniform_real_distribution<double> d(-50.0, 50.0);
    ZVector v(2 * points);
    for (int i = 0; i < 2 * points; ++i)
        v[i] = d(g);
    return v;
}

}  // namespace

// --- fitting --------------------------------------------------------------------

TEST(ZShapeAligner, TranslationOnly)
{
    ZVector shape{0, 0, 1, 0, 0, 1};
    ZVector ref{10, 10, 11, 10, 10, 11};
    for (int mode : {1, 7}) {
        ZVector params;
        double cx = 99, cy = 99;
        ASSERT_TRUE(ZShapeAligner::find_transform(ref, shape, mode, params, cx, cy));
        expect_near(params, ZVector{10, 10, 1, 0});
        EXPECT_NEAR(cx, 1.0 / 3.0, kEps);
        EXPECT_NEAR(cy, 1.0 / 3.0, kEps);
        ZVector s(shape);
        ZShapeAligner::fit_and_apply(ref, s, mode);
        expect_near(s, ref);
    }
}

TEST(ZShapeAligner, QuarterTurnWithScale)
{
    ZVector shape{1, 0, -1, 0};
    ZVector ref{0, 2, 0, -2};
    ZVector params;
    double cx, cy;
    ASSERT_TRUE(ZShapeAligner::find_transform(ref, shape, 7, params, cx, cy));
    expect_near(params, ZVector{0, 0, 0, -2});
    EXPECT_NEAR(cx, 0, kEps);
    EXPECT_NEAR(cy, 0, kEps);
    ZVector s(shape);
    ZShapeAligner::apply_transform(s, params, cx, cy);
    expect_near(s, ref);

    ASSERT_TRUE(ZShapeAligner::find_transform(ref, shape, 3, params, cx, cy));
    expect_near(params, ZVector{0, 0, 0, -1});
    ASSERT_TRUE(ZShapeAligner::find_transform(ref, shape, 1, params, cx, cy));
    expect_near(params, ZVector{0, 0, 1, 0});
}

TEST(ZShapeAligner, ModeFlagsSelectTheParts)
{
    std::mt19937 g(1);
    ZVector shape = random_shape(g, 6);
    ZVector ref = moved(shape, 1.5, 0.4, 7.0, -3.0);
    struct
    {
        int mode;
        ZVector want;
    } cases[] = {
        {7, ZVector{7.0, -3.0, 1.5 * std::cos(0.4), 1.5 * std::sin(0.4)}},
        {3, ZVector{7.0, -3.0, std::cos(0.4), std::sin(0.4)}},
        {5, ZVector{7.0, -3.0, 1.5, 0.0}},
        {6, ZVector{0.0, 0.0, 1.5 * std::cos(0.4), 1.5 * std::sin(0.4)}},
        {2, ZVector{0.0, 0.0, std::cos(0.4), std::sin(0.4)}},
        {4, ZVector{0.0, 0.0, 1.5, 0.0}},
        {1, ZVector{7.0, -3.0, 1.0, 0.0}},
    };
    for (auto& c : cases) {
        ZVector params;
        double cx, cy;
        ASSERT_TRUE(ZShapeAligner::find_transform(ref, shape, c.mode, params, cx, cy));
        SCOPED_TRACE(c.mode);
        expect_near(params, c.want, 1e-7);
    }
}

TEST(ZShapeAligner, RecoversRandomSimilarities)
{
    std::mt19937 g(2);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    for (int round = 0; round < 20; ++round) {
        int points = 2 + int(g() % 12);
        ZVector shape = random_shape(g, points);
        double s = 0.5 + d(g) + 1.0, f = 3.0 * d(g), tx = 20 * d(g), ty = 20 * d(g);
        ZVector ref = moved(shape, s, f, tx, ty);
        ZVector fitted(shape);
        ZShapeAligner::fit_and_apply(ref, fitted, 7);
        expect_near(fitted, ref, 1e-7);
    }
}

TEST(ZShapeAligner, NoisyFitIsTheLeastSquaresSolution)
{
    std::mt19937 g(4);
    for (int round = 0; round < 10; ++round) {
        int points = 3 + int(g() % 10);
        ZVector shape = random_shape(g, points);
        ZVector ref = random_shape(g, points);
        // The least-squares similarity in closed form.
        double cx = 0, cy = 0, rx = 0, ry = 0;
        for (int k = 0; k < points; ++k) {
            cx += shape[2 * k] / points;
            cy += shape[2 * k + 1] / points;
            rx += ref[2 * k] / points;
            ry += ref[2 * k + 1] / points;
        }
        double sxx = 0, num_a = 0, num_b = 0;
        for (int k = 0; k < points; ++k) {
            double dx = shape[2 * k] - cx, dy = shape[2 * k + 1] - cy;
            double qx = ref[2 * k] - rx, qy = ref[2 * k + 1] - ry;
            sxx += dx * dx + dy * dy;
            num_a += qx * dx + qy * dy;
            num_b += qx * dy - qy * dx;
        }
        ZVector params;
        double fcx, fcy;
        ASSERT_TRUE(ZShapeAligner::find_transform(ref, shape, 7, params, fcx, fcy));
        expect_near(params, ZVector{rx - cx, ry - cy, num_a / sxx, num_b / sxx}, 1e-7);
        EXPECT_NEAR(fcx, cx, 1e-9);
        EXPECT_NEAR(fcy, cy, 1e-9);
    }
}

TEST(ZShapeAligner, CoincidingPointsAreReportedAndChangeNothing)
{
    for (int points : {2, 3, 5}) {
        GeomWarnCapture w;
        ZVector shape(2 * points);
        for (int k = 0; k < points; ++k) {
            shape[2 * k] = 4.0;
            shape[2 * k + 1] = -2.0;
        }
        ZVector ref(2 * points);
        for (int i = 0; i < 2 * points; ++i)
            ref[i] = i;
        ZVector params{1, 2, 3, 4};
        double cx = 0, cy = 0;
        EXPECT_FALSE(ZShapeAligner::find_transform(ref, shape, 7, params, cx, cy)) << points;
        EXPECT_EQ(params, (ZVector{1, 2, 3, 4}));
        EXPECT_DOUBLE_EQ(cx, 4.0);
        EXPECT_DOUBLE_EQ(cy, -2.0);
        EXPECT_EQ(w.count, 1);
        EXPECT_EQ(w.text, "ZShapeAligner:  Failed to invert matrix");
        EXPECT_EQ(w.file, "ZShapeAligner");
        EXPECT_EQ(w.line, 127);
        ZVector s(shape);
        ZShapeAligner::fit_and_apply(ref, s, 7);
        EXPECT_EQ(s, shape);
    }
}

TEST(ZShapeAligner, SinglePointTranslates)
{
    ZVector params;
    double cx, cy;
    ASSERT_TRUE(ZShapeAligner::find_transform(ZVector{5, 6}, ZVector{1, 1}, 1, params, cx, cy));
    expect_near(params, ZVector{4, 5, 1, 0});
}

TEST(ZShapeAligner, EmptyOrMismatchedShapesAreReported)
{
    GeomWarnCapture w;
    ZVector params{1, 2, 3, 4};
    double cx = 7, cy = 7;
    EXPECT_FALSE(ZShapeAligner::find_transform(ZVector(), ZVector(), 7, params, cx, cy));
    EXPECT_EQ(cx, 0.0);
    EXPECT_EQ(cy, 0.0);
    EXPECT_FALSE(std::isnan(cx));
    EXPECT_FALSE(ZShapeAligner::find_transform(ZVector{1, 2, 3, 4}, ZVector{1, 2}, 7, params, cx,
                                               cy));
    EXPECT_EQ(params, (ZVector{1, 2, 3, 4}));
    EXPECT_EQ(w.count, 2);
}

TEST(ZShapeAligner, ModeZeroLeavesTheShape)
{
    ZVector shape{0, 0, 1, 0, 0, 1};
    ZVector s(shape);
    ZShapeAligner::fit_and_apply(ZVector{10, 10, 11, 10, 10, 11}, s, 0);
    EXPECT_EQ(s, shape);
    ZRunLengthMask all;
    all.init_inside(3);
    ZShapeAligner::fit_and_apply(all, ZVector{10, 10, 11, 10, 10, 11}, s, 0);
    EXPECT_EQ(s, shape);
}

TEST(ZShapeAligner, ApplyNeedsFourParameters)
{
    GeomWarnCapture w;
    ZVector s{1, 2};
    ZShapeAligner::apply_transform(s, ZVector{1, 2, 3}, 0, 0);
    EXPECT_EQ(s, (ZVector{1, 2}));
    EXPECT_EQ(w.count, 1);
}

TEST(ZShapeAligner, ApplyLeavesAnOddLastElement)
{
    ZVector s{1, 2, 9};
    ZShapeAligner::apply_transform(s, ZVector{1, 1, 1, 0}, 0, 0);
    EXPECT_EQ(s, (ZVector{2, 3, 9}));
}

// --- masked fitting -------------------------------------------------------------

TEST(ZShapeAligner, MaskedFitUsesTheSelectedPointsAndMovesAll)
{
    std::mt19937 g(9);
    ZVector shape = random_shape(g, 8);
    ZVector ref = moved(shape, 2.0, -0.7, 3.0, 4.0);
    // Points 1, 4 and 6 of the reference are spoiled and left out.
    for (int k : {1, 4, 6}) {
        ref[2 * k] += 100.0;
        ref[2 * k + 1] -= 37.0;
    }
    ZShortVectorN flags = fixedtest::shorts({1, 0, 1, 1, 0, 1, 0, 1});
    ZRunLengthMask mask = ZRunLengthMask::get_value_mask(flags, 1);
    ZVector params;
    double cx, cy;
    ASSERT_TRUE(ZShapeAligner::find_transform(mask, ref, shape, 7, params, cx, cy));
    // The turn and scale are those of the unspoiled points; the translation
    // is expressed about the centre of the selected points.
    EXPECT_NEAR(params[2], 2.0 * std::cos(-0.7), 1e-7);
    EXPECT_NEAR(params[3], 2.0 * std::sin(-0.7), 1e-7);
    double sx = 0, sy = 0;
    for (int k : {0, 2, 3, 5, 7}) {
        sx += shape[2 * k] / 5;
        sy += shape[2 * k + 1] / 5;
    }
    EXPECT_NEAR(cx, sx, 1e-9);
    EXPECT_NEAR(cy, sy, 1e-9);

    ZVector fitted(shape);
    ZShapeAligner::fit_and_apply(mask, ref, fitted, 7);
    ZVector want(shape);
    ZShapeAligner::apply_transform(want, params, cx, cy);
    expect_near(fitted, want);
    for (int k : {0, 2, 3, 5, 7}) {
        EXPECT_NEAR(fitted[2 * k], ref[2 * k], 1e-7);
        EXPECT_NEAR(fitted[2 * k + 1], ref[2 * k + 1], 1e-7);
    }
}

TEST(ZShapeAligner, MaskedFitWithoutSelectedPointsFails)
{
    GeomWarnCapture w;
    ZRunLengthMask none;
    none.init_outside(3);
    ZVector shape{0, 0, 1, 0, 0, 1};
    ZVector s(shape);
    ZShapeAligner::fit_and_apply(none, ZVector{1, 1, 2, 1, 1, 2}, s, 7);
    EXPECT_EQ(s, shape);
    EXPECT_GE(w.count, 1);
}

// --- inverses -------------------------------------------------------------------

TEST(ZShapeAligner, InvertTheLinearPartAndNegateTheTranslation)
{
    ZVector inv;
    ZShapeAligner::invert(ZVector{0, 0, 0, 2}, inv);
    expect_near(inv, ZVector{0, 0, 0, -0.5});
    ZShapeAligner::invert(ZVector{3, 4, 1, 0}, inv);
    expect_near(inv, ZVector{-3, -4, 1, 0});
    ZVector p{1, 2, 3, 4};
    ZShapeAligner::invert(p, p);
    expect_near(p, ZVector{-1, -2, 3.0 / 25.0, -4.0 / 25.0});
}

TEST(ZShapeAligner, InverseUndoesAboutTheMappedCentre)
{
    std::mt19937 g(12);
    ZVector shape = random_shape(g, 5);
    ZVector ref = moved(shape, 0.8, 1.1, -6.0, 9.0);
    ZVector params;
    double cx, cy;
    ASSERT_TRUE(ZShapeAligner::find_transform(ref, shape, 7, params, cx, cy));
    ZVector there(shape);
    ZShapeAligner::apply_transform(there, params, cx, cy);

    ZVector inv;
    ZShapeAligner::invert(params, inv);
    ZVector back(there);
    ZShapeAligner::apply_transform(back, inv, cx + params[0], cy + params[1]);
    expect_near(back, shape, 1e-7);
    // About the original centre the negated translation does not undo a
    // rotated or scaled alignment.
    ZVector wrong(there);
    ZShapeAligner::apply_transform(wrong, inv, cx, cy);
    EXPECT_GT(std::fabs(wrong[0] - shape[0]) + std::fabs(wrong[1] - shape[1]), 1.0);

    ZVector inv2;
    ZShapeAligner::invert_about_centre(params, inv2);
    ZVector back2(there);
    ZShapeAligner::apply_transform(back2, inv2, cx, cy);
    expect_near(back2, shape, 1e-7);
    expect_near(ZVector(inv2, 2, 2), ZVector(inv, 2, 2));
}

TEST(ZShapeAligner, InvertWithoutScaleIsReported)
{
    GeomWarnCapture w;
    ZVector inv;
    ZShapeAligner::invert(ZVector{1, 2, 0, 0}, inv);
    expect_near(inv, ZVector{0, 0, 1, 0});
    ZShapeAligner::invert_about_centre(ZVector{1, 2, 0, 0}, inv);
    expect_near(inv, ZVector{0, 0, 1, 0});
    ZVector kept{5, 5, 5, 5};
    ZShapeAligner::invert(ZVector{1, 2}, kept);
    EXPECT_EQ(kept, (ZVector{5, 5, 5, 5}));
    EXPECT_EQ(w.count, 3);
}
