#include "Beautifier/Engine/Iris.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct WeightCase
{
    const char* name;
    bool profile;
    int dx, dy;
    double weight;
};

// A circle of radius 10 with a pupil of 4 (ratio 0.4), and the profile form
// narrowed to 3 across: the weight falls from 1 to 0 over one pixel (a tenth
// of the radius) on both edges of the ring.
const WeightCase kWeightCases[] = {
    {"inside the ring", false, 7, 0, 1.0},
    {"on the iris edge", false, 0, -10, 1.0},
    {"on the iris edge, x", false, 10, 0, 1.0},
    {"one pixel outside", false, 11, 0, 0.0},
    {"far outside", false, 30, 20, 0.0},
    {"0.3 of the radius: a tenth inside the pupil", false, 0, 3, 0.0},
    {"pupil centre", false, 0, 0, 0.0},
    {"on the pupil edge", false, 4, 0, 1.0},
    {"profile, 2 right", true, 2, 0, 1.0},
    {"profile, 4 right", true, 4, 0, 0.0},
    {"profile, 9 up", true, 0, 9, 1.0},
    {"profile, 4 up (pupil edge)", true, 0, 4, 1.0},
};

TEST(Iris, RingWeights)
{
    for (const WeightCase& c : kWeightCases) {
        SCOPED_TRACE(c.name);
        Iris iris;
        iris.set(ZVector2(50.0, 40.0), 10.0, 4.0, c.profile);
        ASSERT_TRUE(iris.inq_valid());
        EXPECT_DOUBLE_EQ(iris.inq_pupil_ratio(), 0.4);
        EXPECT_DOUBLE_EQ(iris.inq_pupil_ratio2(), 0.16);
        EXPECT_NEAR(iris.inq_in_iris(50 + c.dx, 40 + c.dy), c.weight, 1e-12);
    }
}

TEST(Iris, HalfWeightsAtTenAndAHalfAndThreeAndAHalf)
{
    // Non-integer distances through the three-radius form at a centre with
    // a half-pixel part: 10.5 from the centre weighs 0.5, 3.5 weighs 0.5.
    Iris iris;
    iris.set(ZVector2(20.5, 20.0), 10.0, 10.0, 4.0);
    EXPECT_NEAR(iris.inq_in_iris(31, 20), 0.5, 1e-12);
    EXPECT_NEAR(iris.inq_in_iris(10, 20), 0.5, 1e-12);
    EXPECT_NEAR(iris.inq_in_iris(24, 20), 0.5, 1e-12);
    EXPECT_NEAR(iris.inq_in_iris(17, 20), 0.5, 1e-12);
    EXPECT_NEAR(iris.inq_in_iris(27, 20), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(iris.inq_determinant(), 100.0);
}

TEST(Iris, FieldsOfBothSetForms)
{
    Iris e;
    e.set(ZVector2(3.0, 4.0), 8.0, 5.0, 2.0);
    EXPECT_EQ(e.inq_axis_a(), ZVector2(8.0, 0.0));
    EXPECT_EQ(e.inq_axis_b(), ZVector2(0.0, 5.0));
    EXPECT_DOUBLE_EQ(e.inq_determinant(), 40.0);
    EXPECT_DOUBLE_EQ(e.inq_pupil_ratio(), 0.25);
    // An ellipse 8 across and 5 high: (7, 0) lies in the ring, (0, 5) on its edge.
    EXPECT_DOUBLE_EQ(e.inq_in_iris(10, 4), 1.0);
    EXPECT_DOUBLE_EQ(e.inq_in_iris(3, 9), 1.0);
    EXPECT_DOUBLE_EQ(e.inq_in_iris(3, 10), 0.0);  // 6/5 of the height

    Iris p;
    p.set(ZVector2(0.0, 0.0), 10.0, 4.0, true);
    EXPECT_EQ(p.inq_axis_a(), ZVector2(3.0, 0.0));
    EXPECT_EQ(p.inq_axis_b(), ZVector2(0.0, 10.0));
    EXPECT_DOUBLE_EQ(p.inq_determinant(), 30.0);
}

TEST(Iris, FreshAndResetRecordsWeighNothing)
{
    Iris fresh;
    EXPECT_FALSE(fresh.inq_valid());
    EXPECT_EQ(fresh.inq_determinant(), 0.0);
    EXPECT_FALSE(fresh.inq_usable());
    EXPECT_EQ(fresh.inq_in_iris(0, 0), 0.0);

    Iris r;
    r.set(ZVector2(5.0, 5.0), 4.0, 1.0, false);
    r.reset();
    EXPECT_EQ(r.inq_axis_a(), ZVector2(-1.0, -1.0));
    EXPECT_EQ(r.inq_axis_b(), ZVector2(-1.0, -1.0));
    EXPECT_EQ(r.inq_determinant(), 0.0);
    EXPECT_FALSE(r.inq_usable());
    EXPECT_EQ(r.inq_in_iris(5, 5), 0.0);

    // Valid but spanning no area: still no iris, and no NaN.
    Iris flat;
    flat.set(ZVector2(5.0, 5.0), 0.0, 0.0, false);
    EXPECT_TRUE(flat.inq_valid());
    EXPECT_FALSE(flat.inq_usable());
    EXPECT_EQ(flat.inq_in_iris(5, 5), 0.0);
}

TEST(Iris, InitFromHalvesAndGrows)
{
    Iris src;
    src.set(ZVector2(40.0, 30.0), 10.0, 6.0, 3.0);
    src.set_spare(ZVector2(2.0, -4.0));
    const ZVector empty;
    const ZIntVector no_triangles;
    Iris dst;
    dst.init_from(src, ZVector2(2.0, 4.0), 1, ZVector2(5.0, 1.0), 0.2, 0.0, empty, empty, no_triangles);
    EXPECT_TRUE(dst.inq_valid());
    EXPECT_NEAR(dst.inq_centre().x, 42.0 / 2 - 5.0, 1e-12);
    EXPECT_NEAR(dst.inq_centre().y, 34.0 / 2 - 1.0, 1e-12);
    EXPECT_NEAR(dst.inq_axis_a().x, 10.0 * 1.2 / 2, 1e-12);
    EXPECT_NEAR(dst.inq_axis_b().y, 6.0 * 1.2 / 2, 1e-12);
    EXPECT_NEAR(dst.inq_spare().x, 1.0, 1e-12);
    EXPECT_NEAR(dst.inq_spare().y, -2.0, 1e-12);
    EXPECT_NEAR(dst.inq_determinant(), 6.0 * 3.6, 1e-12);
    EXPECT_NEAR(dst.inq_pupil_ratio(), 0.3, 1e-12);

    // A pupil mix of 1: ratio 1, only the outer tenth keeps weight.
    Iris circle;
    circle.set(ZVector2(40.5, 30.0), 10.0, 10.0, 3.0);
    Iris full;
    full.init_from(circle, ZVector2(), 0, ZVector2(), 0.0, 1.0, empty, empty, no_triangles);
    EXPECT_DOUBLE_EQ(full.inq_pupil_ratio(), 1.0);
    EXPECT_DOUBLE_EQ(full.inq_pupil_ratio2(), 1.0);
    EXPECT_EQ(full.inq_in_iris(45, 30), 0.0);               // r = 0.45
    EXPECT_NEAR(full.inq_in_iris(50, 30), 0.5, 1e-12);      // r = 0.95
    EXPECT_NEAR(full.inq_in_iris(31, 30), 0.5, 1e-12);      // r = 0.95
    EXPECT_NEAR(full.inq_in_iris(51, 30), 0.5, 1e-12);      // r = 1.05
}

TEST(Iris, InitFromCarriesTheCentreThroughTheWarp)
{
    // Two triangles over the square (0,0)-(100,100); the warped square is
    // moved by (6, -3), so a point inside moves by the same.
    const ZVector from{0, 0, 100, 0, 100, 100, 0, 100};
    const ZVector to{6, -3, 106, -3, 106, 97, 6, 97};
    const ZIntVector tris{0, 1, 2, 0, 2, 3};
    Iris src;
    src.set(ZVector2(30.0, 60.0), 8.0, 2.0, false);
    Iris dst;
    dst.init_from(src, ZVector2(1.0, 1.0), 0, ZVector2(0.0, 0.0), 0.0, 0.0, to, from, tris);
    EXPECT_NEAR(dst.inq_centre().x, 37.0, 1e-9);
    EXPECT_NEAR(dst.inq_centre().y, 58.0, 1e-9);
    EXPECT_NEAR(dst.inq_pupil_ratio(), 0.25, 1e-12);
}

TEST(Iris, InitFromHoldsABadLevel)
{
    HLXVisionLib::VQuietWarnings quiet;
    Iris src;
    src.set(ZVector2(64.0, 64.0), 8.0, 2.0, false);
    const ZVector empty;
    const ZIntVector none;
    Iris dst;
    dst.init_from(src, ZVector2(), -3, ZVector2(), 0.0, 0.0, empty, empty, none);
    EXPECT_DOUBLE_EQ(dst.inq_centre().x, 64.0);
    dst.init_from(src, ZVector2(), 99, ZVector2(), 0.0, 0.0, empty, empty, none);
    EXPECT_TRUE(std::isfinite(dst.inq_centre().x));
    EXPECT_GT(quiet.inq_count(), 0);
}

TEST(Iris, RotateTurnsCentreAndAxes)
{
    Iris iris;
    iris.set(ZVector2(10.0, 20.0), 6.0, 3.0, 1.0);
    iris.set_spare(ZVector2(1.0, 2.0));
    iris.rotate(1, 100, 50);
    // A quarter turn takes (x, y) to (y, w - x) and directions (x, y) to (y, -x).
    EXPECT_NEAR(iris.inq_centre().x, 20.0, 1e-12);
    EXPECT_NEAR(iris.inq_centre().y, 90.0, 1e-12);
    EXPECT_NEAR(iris.inq_axis_a().x, 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(iris.inq_axis_a().y), 6.0, 1e-12);
    EXPECT_NEAR(std::fabs(iris.inq_axis_b().x), 3.0, 1e-12);
    EXPECT_NEAR(iris.inq_axis_b().y, 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(iris.inq_spare().x), 2.0, 1e-12);
    // The determinant waits for update_iris_determinant.
    EXPECT_DOUBLE_EQ(iris.inq_determinant(), 18.0);
    iris.update_iris_determinant();
    EXPECT_NEAR(std::fabs(iris.inq_determinant()), 18.0, 1e-12);
    // The turned ellipse is 3 across and 6 high about its new centre.
    EXPECT_DOUBLE_EQ(iris.inq_in_iris(20, 95), 1.0);
    EXPECT_DOUBLE_EQ(iris.inq_in_iris(25, 90), 0.0);
}

}  // namespace
