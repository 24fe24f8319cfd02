/*
 * Checks a triangle made of three corners and a flag that marks it as null. The tests cover corner
 * access, centre, scaling, bounds, signed area, the inside test, the mapping of a point from one
 * triangle to another, and the product with a matrix. Null, flat, NaN and overflowing triangles
 * must give defined answers: area 0 for a null one, no point inside, and a mapping that hands the
 * point back.
 */
#include "ZLibrary/Geometry/ZTriangle.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "ZLibrary/Geometry/ZMatrix33.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

namespace {

double const kNaN = std::numeric_limits<double>::quiet_NaN();

ZTriangle T(double x0, double y0, double x1, double y1, double x2, double y2)
{
    return ZTriangle(ZVector2(x0, y0), ZVector2(x1, y1), ZVector2(x2, y2));
}

}  // namespace

TEST(ZTriangle, ConstructionAndCorners)
{
    ZTriangle n;
    EXPECT_TRUE(n.empty_flag);
    for (ZVector2 const& c : n.p)
        EXPECT_EQ(c, ZVector2());

    ZTriangle t = T(1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(t.empty_flag);
    EXPECT_EQ(t.p[1], ZVector2(3, 4));
    EXPECT_EQ(t.inq_corner(2), ZVector2(5, 6));
    // Reading with a bad index falls back to the nearest corner, while writing with one warns and
    // changes nothing, as the next test shows.
    EXPECT_EQ(t.inq_corner(7), ZVector2(5, 6));  // clamped
    EXPECT_EQ(t.inq_corner(-3), ZVector2(1, 2));
    ZTriangle const copy(t);
    EXPECT_EQ(copy.p[2], ZVector2(5, 6));
    EXPECT_FALSE(copy.empty_flag);

    t.set_null();
    EXPECT_TRUE(t.empty_flag);
    EXPECT_EQ(t.p[2], ZVector2());

    n.set_corner(1, ZVector2(7, 8));
    EXPECT_EQ(n.p[1], ZVector2(7, 8));
    EXPECT_TRUE(n.empty_flag);  // the flag is not touched
}

TEST(ZTriangle, SetCornerWithBadIndexWarns)
{
    for (int bad : {3, -1, 42})
    {
        // A new capture in each round makes the count start from zero for each bad index.
        GeomWarnCapture cap;
        ZTriangle t = T(1, 2, 3, 4, 5, 6);
        t.set_corner(bad, ZVector2(9, 9));
        EXPECT_EQ(cap.count, 1);
        EXPECT_EQ(cap.text, "Program error.\n");
        EXPECT_EQ(cap.file, "ZTriangle");
        // The reported line is compared too, so this number has to follow when the warning comes
        // from another line.
        EXPECT_EQ(cap.line, 83);
        EXPECT_EQ(t.p[0], ZVector2(1, 2));
        EXPECT_EQ(t.p[1], ZVector2(3, 4));
        EXPECT_EQ(t.p[2], ZVector2(5, 6));
    }
}

TEST(ZTriangle, CentreTranslateScaleBounds)
{
    ZTriangle t = T(0, 0, 3, 0, 0, 6);
    ZVector2 const c = t.inq_centre();
    // The expected value is written as a product with the rounded third, 3 * 0.3333333333333333,
    // and the sum of the x coordinates is 3.
    EXPECT_DOUBLE_EQ(c.x, 3 * 0.3333333333333333);
    EXPECT_DOUBLE_EQ(c.y, 6 * 0.3333333333333333);

    t.translate(ZVector2(1, 1));
    EXPECT_EQ(t.p[0], ZVector2(1, 1));
    EXPECT_EQ(t.p[2], ZVector2(1, 7));

    ZTriangle s = T(0, 0, 3, 0, 0, 3);
    s.scale_about_centre(2.0);
    // The centre is (1, 1), so corner (0, 0) goes to 1 + 2 * (0 - 1) = -1 in both coordinates, and
    // x = 3 goes to 1 + 2 * 2 = 5.
    EXPECT_NEAR(s.p[0].x, -1, 1e-12);
    EXPECT_NEAR(s.p[0].y, -1, 1e-12);
    EXPECT_NEAR(s.p[1].x, 5, 1e-12);
    EXPECT_NEAR(s.p[2].y, 5, 1e-12);

    ZRect const b = T(2, -1, -3, 4, 0, 9).inq_bounds();
    EXPECT_FALSE(b.empty_flag);
    EXPECT_EQ(b.x0, -3.0);
    EXPECT_EQ(b.y0, -1.0);
    EXPECT_EQ(b.x1, 2.0);
    EXPECT_EQ(b.y1, 9.0);
}

TEST(ZTriangle, SignedArea)
{
    // Counter-clockwise corners give a positive area, clockwise ones a negative area, and corners
    // on one line give 0.
    EXPECT_DOUBLE_EQ(T(0, 0, 1, 0, 0, 1).inq_area(), 0.5);
    EXPECT_DOUBLE_EQ(T(0, 0, 0, 1, 1, 0).inq_area(), -0.5);
    EXPECT_DOUBLE_EQ(ZTriangle::inq_area(ZVector2(0, 0), ZVector2(4, 0), ZVector2(0, 4)), 8.0);
    EXPECT_EQ(T(0, 0, 1, 1, 2, 2).inq_area(), 0.0);
    ZTriangle n;
    // set_corner leaves the null flag on, so the area is 0 although these corners would span 0.5.
    n.set_corner(1, ZVector2(1, 0));
    n.set_corner(2, ZVector2(0, 1));
    EXPECT_EQ(n.inq_area(), 0.0);  // null triangle
}

TEST(ZTriangle, InsideIsStrictInEitherOrientation)
{
    struct Case
    {
        ZVector2 p;
        bool inside;
    };
    // Edges and corners count as outside. The slanted edge is x + y = 4, so (2, 2) lies on it and
    // is out, while (1.9, 2.0) with the sum 3.9 is in.
    Case const cases[] = {
        {ZVector2(1, 1), true},   {ZVector2(2, 0), false},     {ZVector2(0, 0), false},
        {ZVector2(3, 3), false},  {ZVector2(2, 2), false},     {ZVector2(1.9, 2.0), true},
        {ZVector2(-1, 1), false}, {ZVector2(kNaN, 1), false},
    };
    ZTriangle const ccw = T(0, 0, 4, 0, 0, 4);
    ZTriangle const cw = T(0, 0, 0, 4, 4, 0);
    for (Case const& c : cases)
    {
        EXPECT_EQ(ccw.inq_inside(c.p), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(cw.inq_inside(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
}

TEST(ZTriangle, DegenerateTrianglesContainNothing)
{
    // The point lies on the collapsed triangle itself, so this would fail if the edges counted as
    // inside.
    EXPECT_FALSE(T(0, 0, 2, 2, 4, 4).inq_inside(ZVector2(1, 1)));
    EXPECT_FALSE(T(1, 1, 1, 1, 1, 1).inq_inside(ZVector2(1, 1)));
    EXPECT_FALSE(ZTriangle().inq_inside(ZVector2(0, 0)));
    EXPECT_FALSE(T(0, 0, kNaN, 0, 0, 4).inq_inside(ZVector2(1, 1)));
}

TEST(ZTriangle, TransformPointUsesBarycentricCoordinates)
{
    ZTriangle const src = T(0, 0, 4, 0, 0, 4);
    ZTriangle const dst = T(10, 10, 18, 10, 10, 18);
    ZVector2 out;
    // The point has the weights 1/2, 1/4 and 1/4, so x becomes 5 + 4.5 + 2.5 = 12. The result is
    // true only for a point strictly inside, but out is also written when it is false.
    EXPECT_TRUE(src.transform_point(ZVector2(1, 1), out, dst));
    EXPECT_NEAR(out.x, 12, 1e-12);
    EXPECT_NEAR(out.y, 12, 1e-12);

    EXPECT_FALSE(src.transform_point(ZVector2(5, 0), out, dst));  // extrapolated
    EXPECT_NEAR(out.x, 20, 1e-12);
    EXPECT_NEAR(out.y, 10, 1e-12);

    EXPECT_FALSE(src.transform_point(ZVector2(2, 0), out, dst));  // on an edge
    EXPECT_NEAR(out.x, 14, 1e-12);

    // A general affine pair: the corners map onto the corners.
    ZTriangle const a = T(1, 2, 5, -1, 3, 7);
    ZTriangle const b = T(-2, 0, 4, 4, 1, -6);
    for (int i = 0; i < 3; ++i)
    {
        // A corner is not strictly inside, so the call returns false even though the mapped
        // position is right.
        EXPECT_FALSE(a.transform_point(a.p[i], out, b));
        EXPECT_NEAR(out.x, b.p[i].x, 1e-12);
        EXPECT_NEAR(out.y, b.p[i].y, 1e-12);
    }
    // The centre has equal weights, which any affine map keeps, so it must land on the other
    // centre.
    EXPECT_TRUE(a.transform_point(a.inq_centre(), out, b));
    ZVector2 const bc = b.inq_centre();
    EXPECT_NEAR(out.x, bc.x, 1e-12);
    EXPECT_NEAR(out.y, bc.y, 1e-12);
}

TEST(ZTriangle, TransformPointThroughADegenerateTriangleLeavesThePoint)
{
    ZTriangle const dst = T(10, 10, 18, 10, 10, 18);
    // The last triangle is not flat, but the product of its sides overflows to infinity, so it
    // yields no usable weights and is handled like the flat ones.
    ZTriangle const degenerate[] = {T(0, 0, 2, 2, 4, 4), ZTriangle(), T(0, 0, kNaN, 0, 0, 4),
                                    T(0, 0, 1e308, 0, 0, 1e308)};
    for (ZTriangle const& t : degenerate)
    {
        // Starts at (-1, -1) to show that out really is written with the input point.
        ZVector2 out(-1, -1);
        EXPECT_FALSE(t.transform_point(ZVector2(1, 1), out, dst));
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y));
        EXPECT_EQ(out, ZVector2(1, 1));
    }
}

TEST(ZTriangle, MatrixProduct)
{
    ZMatrix33 const m(ZMatrix33::ZMatrix33_translation, ZVector2(1, 2));
    ZTriangle const t = m * T(0, 0, 1, 0, 0, 1);
    EXPECT_FALSE(t.empty_flag);
    EXPECT_EQ(t.p[0], ZVector2(1, 2));
    EXPECT_EQ(t.p[1], ZVector2(2, 2));
    EXPECT_EQ(t.p[2], ZVector2(1, 3));

    ZTriangle const n = m * ZTriangle();
    EXPECT_TRUE(n.empty_flag);
    // The translation is not applied to a null triangle: its corners stay at the origin and do not
    // move to (1, 2).
    EXPECT_EQ(n.p[0], ZVector2());
    ZTriangle const n2 = ZMatrix33(ZMatrix33::ZMatrix33_zero) * ZTriangle();
    EXPECT_TRUE(n2.empty_flag);
}
