/*
 * Checks ZQuad, four corners plus a flag that marks the null quad, from construction through
 * corner access and bounds to products with ZMatrix33. The flag and the corners are separate
 * state, and the tests fix which operations look at the flag and which ignore it. Quads made from
 * rectangles must list their corners counter-clockwise from (x0, y0).
 */
#include "ZLibrary/Geometry/ZQuad.h"

#include <cmath>
#include <gtest/gtest.h>

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZMatrix33.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

namespace {

void expect_corners(ZQuad const& q, ZVector2 a, ZVector2 b, ZVector2 c, ZVector2 d)
{
    EXPECT_EQ(q.c[0], a);
    EXPECT_EQ(q.c[1], b);
    EXPECT_EQ(q.c[2], c);
    EXPECT_EQ(q.c[3], d);
}

}  // namespace

TEST(ZQuad, Constructors)
{
    ZQuad const n;
    EXPECT_TRUE(n.empty_flag);
    expect_corners(n, ZVector2(), ZVector2(), ZVector2(), ZVector2());

    ZQuad const q(ZVector2(1, 2), ZVector2(3, 4), ZVector2(5, 6), ZVector2(7, 8));
    EXPECT_FALSE(q.empty_flag);
    expect_corners(q, ZVector2(1, 2), ZVector2(3, 4), ZVector2(5, 6), ZVector2(7, 8));

    EXPECT_EQ(q.inq_corner(2), ZVector2(5, 6));
    // Reading wraps the index in both directions: 5 becomes 1 and -1 becomes 3. A bare C++
    // remainder would give -1 for the second.
    EXPECT_EQ(q.inq_corner(5), ZVector2(3, 4));  // modulo 4
    EXPECT_EQ(q.inq_corner(-1), ZVector2(7, 8));

    ZQuad m(q);
    m.set_null();
    EXPECT_TRUE(m.empty_flag);
    expect_corners(m, ZVector2(), ZVector2(), ZVector2(), ZVector2());
}

TEST(ZQuad, FromRectanglesCounterClockwise)
{
    // Origin (1, 1) with width 4 and height 3 puts the opposite corner at (5, 4).
    ZQuad const qi(ZIntRect(ZIntVector2(1, 1), 4, 3));
    EXPECT_FALSE(qi.empty_flag);
    expect_corners(qi, ZVector2(1, 1), ZVector2(5, 1), ZVector2(5, 4), ZVector2(1, 4));

    ZQuad const qr(ZRect(ZVector2(0.5, 1), ZVector2(2, 3.5)));
    EXPECT_FALSE(qr.empty_flag);
    expect_corners(qr, ZVector2(0.5, 1), ZVector2(2, 1), ZVector2(2, 3.5), ZVector2(0.5, 3.5));

    // The braces matter: with parentheses this line would declare a function and construct no
    // quad.
    ZQuad const qn{ZRect()};
    EXPECT_TRUE(qn.empty_flag);
    ZQuad const qin{ZIntRect()};
    EXPECT_TRUE(qin.empty_flag);
}

TEST(ZQuad, SetCorner)
{
    ZQuad q;
    q.set_corner(2, ZVector2(4, 5));
    EXPECT_TRUE(q.empty_flag);  // the flag is left alone
    EXPECT_EQ(q.c[2], ZVector2(4, 5));

    // Writing does not wrap as reading does. An index outside 0 .. 3 leaves the corners as they
    // were and is reported once; the capture is new in each round, so its count starts from 0.
    for (int bad : {4, -1, 100})
    {
        GeomWarnCapture cap;
        ZQuad r(ZVector2(1, 2), ZVector2(3, 4), ZVector2(5, 6), ZVector2(7, 8));
        r.set_corner(bad, ZVector2(9, 9));
        expect_corners(r, ZVector2(1, 2), ZVector2(3, 4), ZVector2(5, 6), ZVector2(7, 8));
        EXPECT_EQ(cap.count, 1) << bad;
        EXPECT_EQ(cap.text, "Program error.\n");
        EXPECT_EQ(cap.file, "ZQuad");
        EXPECT_EQ(cap.line, 124);
    }
}

TEST(ZQuad, BoundsIgnoreTheFlag)
{
    // The bounds of a null quad are an ordinary rectangle at the origin, since only the four zero
    // corners are looked at.
    ZRect const b = ZQuad().inq_bounds();
    EXPECT_FALSE(b.empty_flag);
    EXPECT_EQ(b.x0, 0.0);
    EXPECT_EQ(b.y1, 0.0);

    ZQuad const q(ZVector2(1, 2), ZVector2(-3, 4), ZVector2(5, -6), ZVector2(0, 8));
    ZRect const r = q.inq_bounds();
    EXPECT_EQ(r.x0, -3.0);
    EXPECT_EQ(r.y0, -6.0);
    EXPECT_EQ(r.x1, 5.0);
    EXPECT_EQ(r.y1, 8.0);
}

TEST(ZQuad, ToVector)
{
    ZQuad const q(ZVector2(1, 2), ZVector2(3, 4), ZVector2(5, 6), ZVector2(7, 8));
    // The conversion is implicit and interleaves the coordinates as x0, y0, x1, y1 and so on,
    // which makes the entries 1 to 8.
    ZVector const v = q;
    ASSERT_EQ(v.inq_size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v[i], i + 1.0);
}

TEST(ZQuad, MatrixTimesRectangleAndQuad)
{
    ZMatrix33 const id(ZMatrix33::ZMatrix33_identity);
    ZRect const r(ZVector2(1, 2), ZVector2(4, 6));
    ZQuad const q = id * r;
    EXPECT_FALSE(q.empty_flag);
    expect_corners(q, ZVector2(1, 2), ZVector2(4, 2), ZVector2(4, 6), ZVector2(1, 6));

    // Null stays null under a matrix; it does not turn into a point at the origin.
    ZQuad const n = id * ZRect();
    EXPECT_TRUE(n.empty_flag);
    expect_corners(n, ZVector2(), ZVector2(), ZVector2(), ZVector2());

    ZMatrix33 const t(ZMatrix33::ZMatrix33_translation, ZVector2(10, 20));
    ZQuad const moved = t * q;
    EXPECT_FALSE(moved.empty_flag);
    expect_corners(moved, ZVector2(11, 22), ZVector2(14, 22), ZVector2(14, 26), ZVector2(11, 26));
    EXPECT_TRUE((t * ZQuad()).empty_flag);

    // A quarter turn gives a general quad; its bounds are the turned box.
    ZMatrix33 const turn(ZMatrix33::ZMatrix33_rotation, M_PI / 2);
    // The turn takes (x, y) to (-y, x), so x in 1 .. 4 and y in 2 .. 6 become x in -6 .. -2 and y
    // in 1 .. 4. The tolerance is needed because M_PI / 2 is rounded and its cosine is not exactly
    // 0.
    ZRect const b = (turn * r).inq_bounds();
    EXPECT_NEAR(b.x0, -6, 1e-12);
    EXPECT_NEAR(b.x1, -2, 1e-12);
    EXPECT_NEAR(b.y0, 1, 1e-12);
    EXPECT_NEAR(b.y1, 4, 1e-12);
}
