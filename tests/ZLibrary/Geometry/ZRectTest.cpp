/*
 * Checks ZRect from its constructors to union and intersection, with R() and expect_rect() as
 * shorthand for building and comparing. Three states recur: null, with the flag set and zero
 * coordinates; empty but not null, such as a rectangle of zero width; and reversed, with corners
 * that were never sorted. The tests fix how each operation treats these states and what it does
 * with NaN coordinates.
 */
#include "ZLibrary/Geometry/ZRect.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "ZLibrary/Geometry/ZIntRect.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

namespace {

// Takes the corners as given and does not sort them, so it can also build reversed rectangles.
ZRect R(double x0, double y0, double x1, double y1)
{
    return ZRect(ZVector2(x0, y0), ZVector2(x1, y1));
}

void expect_rect(ZRect const& r, double x0, double y0, double x1, double y1, bool null_flag = false)
{
    EXPECT_EQ(r.empty_flag, null_flag);
    EXPECT_DOUBLE_EQ(r.x0, x0);
    EXPECT_DOUBLE_EQ(r.y0, y0);
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
}

// Null means more than the flag: the coordinates have to be zero too.
void expect_null(ZRect const& r)
{
    expect_rect(r, 0, 0, 0, 0, true);
}

double const kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(ZRect, Constructors)
{
    expect_null(ZRect());
    EXPECT_TRUE(ZRect().inq_is_empty());
    // Construction does not normalise: reversed corners stay reversed, and the height -1 below
    // puts y1 under y0.
    expect_rect(R(3, 4, 1, 2), 3, 4, 1, 2);
    expect_rect(ZRect(ZVector2(1, 2), 3.5, -1), 1, 2, 4.5, 1);

    // Zero width counts as empty but does not set the flag. There is no tolerance either: a width
    // of 1e-300 is already not empty.
    ZRect const thin(ZVector2(1, 1), 0.0, 3.0);
    EXPECT_FALSE(thin.empty_flag);
    EXPECT_TRUE(thin.inq_is_empty());
    EXPECT_FALSE(R(0, 0, 1e-300, 1).inq_is_empty());

    ZRect r = R(1, 2, 3, 4);
    r.set_null();
    expect_null(r);
}

TEST(ZRect, BoundingBoxOfPoints)
{
    ZVector2 const pts[] = {ZVector2(1, 2), ZVector2(-1, 5), ZVector2(3, -4)};
    expect_rect(ZRect(3, pts), -1, -4, 3, 5);
    // A count of zero or less gives the null rectangle even with a valid pointer.
    expect_null(ZRect(0, pts));
    expect_null(ZRect(-1, pts));

    // A NaN never wins a minimum or maximum.
    ZVector2 const with_nan[] = {ZVector2(1, 2), ZVector2(kNaN, kNaN), ZVector2(3, 0)};
    expect_rect(ZRect(3, with_nan), 1, 0, 3, 2);
}

TEST(ZRect, BoundingBoxOfNullPointerWarns)
{
    GeomWarnCapture cap;
    // A positive count with a null pointer is the case that gets reported; the result is still the
    // null rectangle.
    expect_null(ZRect(2, nullptr));
    EXPECT_EQ(cap.count, 1);
    EXPECT_EQ(cap.file, "ZRect");
}

TEST(ZRect, FromIntegerRectangle)
{
    expect_rect(ZRect(ZIntRect(ZIntVector2(1, -2), 3, 4)), 1, -2, 4, 2);
    expect_null(ZRect(ZIntRect()));
}

TEST(ZRect, FromQtRectangles)
{
    // Null needs both sizes to be 0. With a width of 0 alone the rectangle survives as a vertical
    // line.
    expect_null(ZRect(QRectF(1, 2, 0, 0)));
    expect_rect(ZRect(QRectF(1, 2, 0, 5)), 1, 2, 1, 7);
    expect_rect(ZRect(QRectF(1, 2, -3, 5)), 1, 2, -2, 7);  // not normalised
    // The second argument is the height of an area whose y axis is flipped: y from 20 to 60
    // becomes 100 - 60 = 40 to 100 - 20 = 80. The flip does not turn a null rectangle into a real
    // one.
    expect_rect(ZRect(QRectF(10, 20, 30, 40), 100), 10, 40, 40, 80);
    expect_null(ZRect(QRectF(10, 20, 0, 0), 100));
}

TEST(ZRect, Queries)
{
    ZRect const r = R(1, 2, 5, 8);
    // The top is at y1, so y grows upwards, unlike in Qt's own rectangles.
    EXPECT_EQ(r.inq_top_left(), ZVector2(1, 8));
    EXPECT_EQ(r.inq_bottom_right(), ZVector2(5, 2));
    EXPECT_EQ(r.inq_centre(), ZVector2(3, 5));

    // The border belongs to the rectangle. Comparisons with NaN fail, so such a point is outside,
    // and the null rectangle does not even contain its own (0, 0).
    EXPECT_TRUE(r.inq_contains(ZVector2(5, 8)));
    EXPECT_TRUE(r.inq_contains(ZVector2(1, 2)));
    EXPECT_FALSE(r.inq_contains(ZVector2(5.0001, 3)));
    EXPECT_FALSE(r.inq_contains(ZVector2(kNaN, 3)));
    EXPECT_FALSE(ZRect().inq_contains(ZVector2(0, 0)));

    EXPECT_TRUE(r.inq_contains(R(1, 2, 5, 8)));
    // The other rectangle may be reversed; it still counts as contained.
    EXPECT_TRUE(r.inq_contains(R(4, 7, 2, 3)));
    EXPECT_FALSE(r.inq_contains(R(0.5, 2, 5, 8)));
    EXPECT_FALSE(r.inq_contains(ZRect()));
    EXPECT_FALSE(ZRect().inq_contains(r));

    // An intersection needs some area in common, so a shared edge at x = 5 is not enough, although
    // inq_contains accepts points on that edge.
    EXPECT_TRUE(r.inq_intersects(R(4.9, 7.9, 9, 9)));
    EXPECT_FALSE(r.inq_intersects(R(5, 2, 9, 8)));  // touching
    EXPECT_FALSE(r.inq_intersects(ZRect()));
    EXPECT_FALSE(ZRect().inq_intersects(r));
}

TEST(ZRect, NormaliseAndBorder)
{
    ZRect r = R(3, 4, 1, 2);
    r.normalise();
    expect_rect(r, 1, 2, 3, 4);

    r = R(0, 0, 1, 1);
    // A border of -0.5 shrinks the unit square to the point (0.5, 0.5), which is not null. With
    // -0.6 the sides would cross, 0.6 against 0.4, and the result is null.
    r.add_border(-0.5);
    expect_rect(r, 0.5, 0.5, 0.5, 0.5);
    r = R(0, 0, 1, 1);
    r.add_border(-0.6);
    expect_null(r);
    r = R(0, 0, 1, 1);
    r.add_border(ZVector2(2, 0.25));
    expect_rect(r, -2, -0.25, 3, 1.25);

    ZRect n;
    // A null rectangle cannot be grown, so a border does not create an area around the origin.
    n.add_border(1.0);
    expect_null(n);
}

TEST(ZRect, TranslateAndScale)
{
    ZRect r = R(0, 0, 2, 4);
    expect_rect(r.get_translated(ZVector2(1, -1)), 1, -1, 3, 3);
    expect_rect(r, 0, 0, 2, 4);
    // Scaling works about the centre: (1, 2) stays put while the half sizes 1 and 2 become 2 and
    // 4.
    r.scale(2.0);
    expect_rect(r, -1, -2, 3, 6);
    expect_rect(R(0, 0, 2, 4).get_scaled(0.5), 0.5, 1, 1.5, 3);

    ZRect n;
    n.translate(ZVector2(1, 1));
    expect_null(n);
    expect_null(n.get_translated(ZVector2(1, 1)));
    n.scale(3.0);
    expect_null(n);
}

TEST(ZRect, FindEnclosingRect)
{
    ZRect const sq = R(0, 0, 2, 2);
    // The argument is width over height. For 2.0 the square grows to 4 x 2 about its centre, for
    // 0.5 to 2 x 4. Ratios of zero or below leave it as it is.
    expect_rect(sq.find_enclosing_rect(2.0), -1, 0, 3, 2);
    expect_rect(sq.find_enclosing_rect(0.5), 0, -1, 2, 3);
    expect_rect(sq.find_enclosing_rect(0.0), 0, 0, 2, 2);
    expect_rect(sq.find_enclosing_rect(-1.0), 0, 0, 2, 2);
    expect_rect(sq.find_enclosing_rect(1.0), 0, 0, 2, 2);
    // Never null, even for the null rectangle.
    ZRect const e = ZRect().find_enclosing_rect(2.0);
    expect_rect(e, 0, 0, 0, 0);
}

TEST(ZRect, Union)
{
    ZRect n;
    // Null works as the empty set: the first point becomes the whole rectangle, and the origin is
    // not drawn in.
    n.set_union(ZVector2(5, 7));
    expect_rect(n, 5, 7, 5, 7);
    n.set_union(ZVector2(1, 9));
    expect_rect(n, 1, 7, 5, 9);
    // Coordinates are handled one by one: the NaN leaves the x range alone while y = 0 still
    // extends the y range.
    expect_rect(n.get_union(ZVector2(kNaN, 0)), 1, 0, 5, 9);

    ZRect a;
    a.set_union(ZRect());
    expect_null(a);
    // A rectangle of zero width is not null, so it does take part in a union.
    a.set_union(ZRect(ZVector2(1, 1), 0.0, 2.0));
    expect_rect(a, 1, 1, 1, 3);
    // The reversed argument is sorted first: x 3 .. 4 and y 0 .. 2 extend the line at x = 1 to 1
    // .. 4 and 0 .. 3.
    a.set_union(R(4, 0, 3, 2));
    expect_rect(a, 1, 0, 4, 3);
    expect_rect(a.get_union(ZRect()), 1, 0, 4, 3);
    expect_rect(a.get_union(R(-1, -1, 0, 0)), -1, -1, 4, 3);
}

TEST(ZRect, Intersection)
{
    ZRect r = R(0, 0, 1, 1);
    // The common part would be a line at x = 1 of zero width, and that counts as null here.
    r.set_intersection(R(1, 0, 2, 1));
    expect_null(r);

    r = R(0, 0, 4, 4);
    r.set_intersection(R(1, -1, 5, 2));
    expect_rect(r, 1, 0, 4, 2);

    r = R(0, 0, 4, 4);
    r.set_intersection(ZRect());
    expect_null(r);

    expect_null(ZRect().get_intersection(R(0, 0, 1, 1)));
    expect_null(R(0, 0, 1, 1).get_intersection(ZRect()));
    expect_rect(R(0, 0, 4, 4).get_intersection(R(1, 1, 2, 2)), 1, 1, 2, 2);

    // A NaN coordinate does not make the result null.
    ZRect const w = R(0, 0, 4, 4).get_intersection(R(kNaN, 1, 3, 3));
    EXPECT_FALSE(w.empty_flag);
    EXPECT_EQ(w.x0, 0.0);
    EXPECT_EQ(w.x1, 3.0);
}
