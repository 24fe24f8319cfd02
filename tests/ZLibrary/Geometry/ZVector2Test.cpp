/*
 * Checks the plane vector: conversions from Qt and integer points, lengths, normalising, distance
 * to a segment, intersection of lines, quarter turns, arithmetic, and storing to and loading from
 * key-value objects. Queries return a value, while normalise, rotate and set_to_intersection
 * change the vector they are called on. Cases without an answer are covered as well: a zero vector
 * throws, parallel lines return false, and a stored value of the wrong kind is refused. Many
 * expected values are exact in binary, hence the plain equality checks.
 */
#include "ZLibrary/Geometry/ZVector2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector3.h"
#include "tests/ZLibrary/Geometry/GeometryTestSink.h"

namespace {

TEST(ZVector2Test, QtConversionsFlipYInsideHeight)
{
    // With a height given, y becomes height - y, here 10 - 1 = 9. The same flip undoes itself, so
    // passing the same height to toQPointF returns the original point.
    ZVector2 p(QPointF(3, 1), 10);
    EXPECT_EQ(p.x, 3.0);
    EXPECT_EQ(p.y, 9.0);
    QPointF q = p.toQPointF(10);
    EXPECT_EQ(q.x(), 3.0);
    EXPECT_EQ(q.y(), 1.0);

    ZVector2 plain(QPointF(2.5, -4.25));
    EXPECT_EQ(plain, ZVector2(2.5, -4.25));
    EXPECT_EQ(ZVector2(ZIntVector2(-7, 11)), ZVector2(-7.0, 11.0));
}

TEST(ZVector2Test, LengthAndDistances)
{
    ZVector2 p(3, 4);
    EXPECT_DOUBLE_EQ(p.inq_length(), 5.0);
    EXPECT_DOUBLE_EQ(p.inq_distance(ZVector2(0, 0)), 5.0);
    EXPECT_DOUBLE_EQ(p.inq_distance2(ZVector2(1, 1)), 4.0 + 9.0);
}

TEST(ZVector2Test, CloseToCountsEqualityAsClose)
{
    ZVector2 p(0, 0);
    ZVector2 q(3, 4);
    // The second argument is a squared distance: (3, 4) lies 5 away, so the limit is 25, and
    // exactly 25 still counts.
    EXPECT_TRUE(p.inq_close_to(q, 25.0));
    EXPECT_FALSE(p.inq_close_to(q, 24.999));
    EXPECT_TRUE(p.inq_close_to(q, 26.0));
}

TEST(ZVector2Test, NormaliseGivesUnitLength)
{
    ZVector2 p(3, -4);
    p.normalise();
    EXPECT_DOUBLE_EQ(p.x, 0.6);
    EXPECT_DOUBLE_EQ(p.y, -0.8);
    ZVector2 q = ZVector2(0, 2).inq_normalised();
    EXPECT_EQ(q, ZVector2(0, 1));
}

TEST(ZVector2Test, NormaliseZeroThrowsMathOneAndKeepsVector)
{
    ZVector2 p(0, 0);
    bool thrown = false;
    try {
        // The length is 0, so there is no direction to keep. The exception must come before the
        // vector is changed, as the check after the catch shows.
        p.normalise();
    } catch (ZException& e) {
        thrown = true;
        EXPECT_TRUE(geomtest::is_exception(e, "ZMATH", 1));
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(p, ZVector2(0, 0));
    EXPECT_THROW(ZVector2().inq_normalised(), ZException);
}

TEST(ZVector2Test, SegmentQueries)
{
    ZVector2 a(0, 0), b(2, 0);
    ZVector2 p(5, 5);
    // The parameter is not limited to 0..1, here 5 / 2 = 2.5, but the closest point is, so it
    // stops at the end (2, 0). The distances are measured to that limited point: 3 across and 5 up
    // give 9 + 25.
    EXPECT_DOUBLE_EQ(p.inq_closest_interpolant(a, b), 2.5);
    EXPECT_EQ(p.inq_closest_point_on_line(a, b), ZVector2(2, 0));
    EXPECT_DOUBLE_EQ(p.inq_distance2_to_line(a, b), 9.0 + 25.0);
    EXPECT_DOUBLE_EQ(p.inq_distance_to_line(a, b), std::sqrt(34.0));

    // Before the start: unclamped parameter is negative, foot is a.
    ZVector2 r(-3, 1);
    EXPECT_DOUBLE_EQ(r.inq_closest_interpolant(a, b), -1.5);
    EXPECT_EQ(r.inq_closest_point_on_line(a, b), a);

    // Inside the segment.
    ZVector2 m(1.5, -2);
    EXPECT_EQ(m.inq_closest_point_on_line(a, b), ZVector2(1.5, 0));
    EXPECT_DOUBLE_EQ(m.inq_distance_to_line(a, b), 2.0);
}

TEST(ZVector2Test, SegmentQueriesOnCoincidentEnds)
{
    ZVector2 a(1, 1);
    ZVector2 p(4, 5);
    // Coincident ends have no direction, so the parameter is 0 and the queries treat the segment
    // as the point a.
    EXPECT_EQ(p.inq_closest_interpolant(a, a), 0.0);
    EXPECT_EQ(p.inq_closest_point_on_line(a, a), a);
    EXPECT_DOUBLE_EQ(p.inq_distance_to_line(a, a), 5.0);
    // A segment so short its squared length underflows still gives a finite answer.
    ZVector2 tiny(1e-170, 0);
    // 1e-170 squared is below the smallest double and becomes 0, although the ends differ.
    // Comparing the ends alone would miss this, and 4e-170 divided by 0 would be infinite.
    double t = p.inq_closest_interpolant(ZVector2(0, 0), tiny);
    EXPECT_FALSE(std::isnan(t));
    EXPECT_FALSE(std::isinf(t));
}

TEST(ZVector2Test, IntersectionOfLines)
{
    ZVector2 p(7, 7);
    // The crossing at (2, 0) lies beyond the end of the first pair of points, so these are treated
    // as unbounded lines and not as segments.
    EXPECT_TRUE(p.set_to_intersection(ZVector2(0, 0), ZVector2(1, 0), ZVector2(2, -1), ZVector2(2, 1)));
    EXPECT_DOUBLE_EQ(p.x, 2.0);
    EXPECT_DOUBLE_EQ(p.y, 0.0);

    EXPECT_TRUE(p.set_to_intersection(ZVector2(0, 0), ZVector2(1, 1), ZVector2(0, 2), ZVector2(2, 0)));
    EXPECT_DOUBLE_EQ(p.x, 1.0);
    EXPECT_DOUBLE_EQ(p.y, 1.0);

    ZVector2 q(7, 7);
    // Parallel lines return false and leave the vector as it was.
    EXPECT_FALSE(q.set_to_intersection(ZVector2(0, 0), ZVector2(1, 0), ZVector2(0, 1), ZVector2(5, 1)));
    EXPECT_EQ(q, ZVector2(7, 7));
}

// One row of the table: the turn, the expected result about the origin, and the expected result
// inside the area.
struct RotateCase
{
    zrotate_t r;
    ZVector2 about_origin;
    ZVector2 in_area;
};

TEST(ZVector2Test, QuarterTurnsTable)
{
    // (10, 20) inside an area of 100 x 50.
    const RotateCase cases[] = {
        {0, ZVector2(10, 20), ZVector2(10, 20)},
        {1, ZVector2(20, -10), ZVector2(20, 90)},
        {2, ZVector2(-10, -20), ZVector2(90, 30)},
        {3, ZVector2(-20, 10), ZVector2(30, 10)},
        {4, ZVector2(10, 20), ZVector2(10, 20)},
        {-1, ZVector2(10, 20), ZVector2(10, 20)},
    };
    // Turn 1 takes (x, y) to (y, -x), and in an area of width 100 to (y, 100 - x) = (20, 90).
    // Turns 4 and -1 leave the point alone: the number is not reduced modulo 4, so -1 is not the
    // same as 3.
    for (const RotateCase& c : cases) {
        ZVector2 a(10, 20);
        a.rotate(c.r);
        EXPECT_EQ(a, c.about_origin) << "r=" << c.r;
        ZVector2 b(10, 20);
        b.rotate(c.r, 100, 50);
        EXPECT_EQ(b, c.in_area) << "r=" << c.r;
    }
}

TEST(ZVector2Test, FourQuarterTurnsReturnHome)
{
    ZVector2 p(3.5, -1.25);
    for (int i = 0; i < 4; ++i)
        p.rotate(1);
    EXPECT_EQ(p, ZVector2(3.5, -1.25));
    // Turn 1 in a w x h area followed by turn 3 in the turned h x w area.
    ZVector2 q(10, 20);
    // A quarter turn swaps the sides of the area, so the way back has to be given 50 x 100. (10,
    // 20) goes to (20, 90) and then to (100 - 90, 20).
    q.rotate(1, 100, 50);
    q.rotate(3, 50, 100);
    EXPECT_EQ(q, ZVector2(10, 20));
}

TEST(ZVector2Test, SmallOperators)
{
    ZVector2 a(1, 2), b(3, -5);
    EXPECT_EQ(a + b, ZVector2(4, -3));
    EXPECT_EQ(a - b, ZVector2(-2, 7));
    EXPECT_EQ(-a, ZVector2(-1, -2));
    EXPECT_EQ(a * 2.0, ZVector2(2, 4));
    EXPECT_EQ(2.0 * a, ZVector2(2, 4));
    EXPECT_EQ(b / 2.0, ZVector2(1.5, -2.5));
    // The cross product is x1 * y2 - y1 * x2, here 1 * -5 - 2 * 3 = -11, so swapping the operands
    // changes its sign.
    EXPECT_DOUBLE_EQ(a.inq_dot_product(b), 3.0 - 10.0);
    EXPECT_DOUBLE_EQ(a.inq_cross_product(b), -5.0 - 6.0);
    ZVector2 c = a;
    // Each operator works on the result of the one before: (4, -3), (3, -4), (9, -12), (4.5, -6).
    c += b;
    c -= ZVector2(1, 1);
    c *= 3.0;
    c /= 2.0;
    EXPECT_EQ(c, ZVector2(4.5, -6));
    EXPECT_NE(a, b);
}

TEST(ZVector2Test, PlanePointStoresTwoFloats)
{
    // store hands over an object that the caller must delete, hence the unique_ptr. Both
    // coordinates are exact in binary, so they can be compared with ==.
    std::unique_ptr<ZKVFloat> kv(ZVector2(1.5, -2.25).store(ZString("centre")));
    ASSERT_TRUE(kv);
    EXPECT_TRUE(kv->inq_name() == ZString("centre"));
    EXPECT_EQ(kv->inq_type(), ZKV_FLOAT);
    ASSERT_EQ(kv->inq_no_elems(), 2);
    EXPECT_EQ(kv->inq_array()[0], 1.5);
    EXPECT_EQ(kv->inq_array()[1], -2.25);
    EXPECT_EQ(kv->inq_format(), FLOATF_AUTO);
    EXPECT_EQ(kv->inq_precision(), 6);
    EXPECT_EQ(ZVector2(kv.get()), ZVector2(1.5, -2.25));
}

TEST(ZVector2Test, PointsRefuseWrongTypeOrCount)
{
    std::unique_ptr<ZKVFloat> three(ZVector3(1, 2, 3).store(ZString("a")));
    std::unique_ptr<ZKVFloat> two(ZVector2(1, 2).store(ZString("b")));
    std::unique_ptr<ZKVInteger> ints(ZIntVector2(1, 2).store(ZString("c")));
    // Type and count must both match. Three floats are refused for their count, and two integers
    // for their type, with no conversion to floating point.
    EXPECT_TRUE(geomtest::throws_tag("ZKVD", [&] { ZVector2 p(three.get()); }));
    EXPECT_TRUE(geomtest::throws_tag("ZKVD", [&] { ZVector2 p(ints.get()); }));
    EXPECT_TRUE(geomtest::throws_tag("ZKVD", [&] { ZVector3 p(two.get()); }));
    EXPECT_TRUE(geomtest::throws_tag("ZKVD", [&] { ZIntVector2 p(two.get()); }));
    std::unique_ptr<ZKVInteger> one_int(new ZKVInteger(ZString("d"), 5));
    EXPECT_TRUE(geomtest::throws_tag("ZKVD", [&] { ZIntVector2 p(one_int.get()); }));
}

}  // namespace
