/*
 * Checks a plane transform that maps p to t + s R(a) p, with translation t, angle a in radians and
 * scale s. The tests cover how it is built, composed and inverted, and how it acts on points,
 * point lists, rectangles and quads. Operators and get_ methods return a new value, while
 * transform changes its argument and invert the object itself. Input that would need a division by
 * zero must warn and leave finite fields.
 */
#include "ZLibrary/Geometry/ZTransform2.h"

#include <cmath>
#include <gtest/gtest.h>

#include "ZLibrary/Geometry/ZMatrix33.h"
#include "ZLibrary/Geometry/ZQuad.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

namespace {

void expect_point(ZVector2 const& p, double x, double y, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

void expect_same(ZTransform2 const& a, ZTransform2 const& b, double tol = 1e-12)
{
    // Compares what the two transforms do, not their fields, since angles a full turn apart
    // describe the same map. The first three points do not lie on one line and so determine an
    // affine map.
    for (ZVector2 const p : {ZVector2(0, 0), ZVector2(1, 0), ZVector2(0, 1), ZVector2(-3, 7)})
    {
        ZVector2 const pa = a * p, pb = b * p;
        EXPECT_NEAR(pa.x, pb.x, tol);
        EXPECT_NEAR(pa.y, pb.y, tol);
    }
}

}  // namespace

TEST(ZTransform2, IdentityAndFields)
{
    ZTransform2 const id;
    EXPECT_EQ(id.t, ZVector2(0, 0));
    EXPECT_EQ(id.a, 0.0);
    EXPECT_EQ(id.s, 1.0);
    expect_point(id * ZVector2(3, -4), 3, -4, 0.0);

    ZTransform2 const x(ZVector2(1, 2), M_PI / 2, 3.0);
    // (1, 0) turns to (0, 1), scales to (0, 3) and moves to (1, 5). Another order of the three
    // steps would give another point.
    expect_point(x * ZVector2(1, 0), 1, 5);
    expect_point(x * ZVector2(0, 1), -2, 2);
    // The same map as the translate-rotate-scale matrix.
    ZMatrix33 const m(ZMatrix33::ZMatrix33_translate_rotate_scale, ZVector2(1, 2), M_PI / 2, 3.0);
    ZVector2 const p(0.7, -1.1);
    ZVector2 const mp = m * p;
    expect_point(x * p, mp.x, mp.y);
}

// translate, rotate and scale set the whole transform and do not add to it: after rotate(0.25) the
// earlier translation (4, 5) is gone.
TEST(ZTransform2, PureFormsReplaceTheTransform)
{
    ZTransform2 x(ZVector2(1, 2), 0.5, 3.0);
    x.translate(ZVector2(4, 5));
    EXPECT_EQ(x.t, ZVector2(4, 5));
    EXPECT_EQ(x.a, 0.0);
    EXPECT_EQ(x.s, 1.0);
    x.rotate(0.25);
    EXPECT_EQ(x.t, ZVector2(0, 0));
    EXPECT_EQ(x.a, 0.25);
    EXPECT_EQ(x.s, 1.0);
    ZTransform2& r = x.scale(2.0);
    EXPECT_EQ(&r, &x);
    EXPECT_EQ(x.t, ZVector2(0, 0));
    EXPECT_EQ(x.a, 0.0);
    EXPECT_EQ(x.s, 2.0);
}

TEST(ZTransform2, CompositionAppliesTheRightOperandFirst)
{
    ZTransform2 u, v;
    u.translate(ZVector2(1, 0));
    v.rotate(M_PI / 2);
    // u moves the origin to (1, 0) and v turns that to (0, 1). In the other order v leaves the
    // origin in place and u then moves it to (1, 0).
    expect_point((v * u) * ZVector2(0, 0), 0, 1);
    expect_point((u * v) * ZVector2(0, 0), 1, 0);

    ZTransform2 const a(ZVector2(1, -2), 0.3, 1.5), b(ZVector2(-4, 0.5), -1.1, 0.25);
    ZVector2 const p(2, 3);
    ZVector2 const chained = a * (b * p);
    expect_point(a.get_transformed(b) * p, chained.x, chained.y);

    // The in-place forms differ in which side they change: c *= b makes c the left operand of the
    // product, whereas a.transform(d) replaces d by a * d.
    ZTransform2 c = a;
    c *= b;
    expect_same(c, a * b);
    ZTransform2 d = b;
    a.transform(d);
    expect_same(d, a * b);
}

TEST(ZTransform2, InverseUndoesTheTransform)
{
    ZTransform2 const a(ZVector2(1, -2), 0.3, 1.5);
    ZTransform2 const ai = a.get_inverse();
    EXPECT_NEAR(ai.s, 1 / 1.5, 1e-15);
    EXPECT_NEAR(ai.a, -0.3, 1e-15);
    expect_same(a * ai, ZTransform2());
    expect_same(ai * a, ZTransform2());
    ZTransform2 b = a;
    b.invert();
    // Zero tolerance: invert must give exactly the result of get_inverse.
    expect_same(b, ai, 0.0);
}

TEST(ZTransform2, ZeroScaleHasNoInverse)
{
    GeomWarnCapture cap;
    ZTransform2 z(ZVector2(1, 2), 0.5, 0.0);
    ZTransform2 const zi = z.get_inverse();
    EXPECT_EQ(cap.count, 1);
    EXPECT_TRUE(std::isfinite(zi.t.x) && std::isfinite(zi.t.y) && std::isfinite(zi.s));
    z.invert();
    EXPECT_EQ(cap.count, 2);
    EXPECT_TRUE(std::isfinite(z.s));
}

TEST(ZTransform2, RectTransformUsesTheHeightsOnly)
{
    ZTransform2 x;
    x.rect_transform(ZRect(ZVector2(0, 0), ZVector2(2, 1)), ZRect(ZVector2(10, 10), ZVector2(30, 12)));
    // The heights 1 and 2 give the scale 2; the widths 2 and 20 would give 10. The centre (1, 0.5)
    // must land on the centre (20, 11), so t is (20, 11) - 2 * (1, 0.5) = (18, 10).
    EXPECT_DOUBLE_EQ(x.s, 2.0);
    EXPECT_EQ(x.a, 0.0);
    expect_point(x.t, 18, 10);
    expect_point(x * ZVector2(1, 0.5), 20, 11);
}

TEST(ZTransform2, RectTransformFromAFlatRectangleWarns)
{
    GeomWarnCapture cap;
    // Starts away from the identity, so the last check shows that a source of zero height resets
    // the transform and does not keep the old one.
    ZTransform2 x(ZVector2(5, 5), 1.0, 2.0);
    x.rect_transform(ZRect(ZVector2(0, 3), ZVector2(2, 3)), ZRect(ZVector2(0, 0), ZVector2(1, 1)));
    EXPECT_EQ(cap.count, 1);
    EXPECT_TRUE(std::isfinite(x.s));
    expect_same(x, ZTransform2(), 0.0);
}

TEST(ZTransform2, RectanglesAndQuads)
{
    ZTransform2 const x(ZVector2(10, 0), 0.0, 2.0);
    ZQuad const q = x * ZRect(ZVector2(1, 2), ZVector2(3, 5));
    EXPECT_FALSE(q.empty_flag);
    // The corners run (x0, y0), (x1, y0), (x1, y1), (x0, y1). The first is 2 * (1, 2) + (10, 0) =
    // (12, 4).
    expect_point(q.c[0], 12, 4);
    expect_point(q.c[1], 16, 4);
    expect_point(q.c[2], 16, 10);
    expect_point(q.c[3], 12, 10);

    // Built from four corners, so never null.
    ZQuad const n = x.get_transformed(ZRect());
    EXPECT_FALSE(n.empty_flag);
    for (ZVector2 const& c : n.c)
        expect_point(c, 10, 0);

    // A null quad also loses its flag here, and its corners become the image of the origin, (10,
    // 0).
    ZQuad const nq = x * ZQuad();
    EXPECT_FALSE(nq.empty_flag);
    expect_point(nq.c[3], 10, 0);

    ZQuad in_place(ZVector2(0, 0), ZVector2(1, 0), ZVector2(1, 1), ZVector2(0, 1));
    x.transform(in_place);
    expect_point(in_place.c[2], 12, 2);
}

TEST(ZTransform2, PointsAndPointLists)
{
    ZTransform2 const x(ZVector2(0, 1), M_PI, 1.0);
    ZVector2 p(2, 3);
    x.transform(p);
    // Half a turn takes (2, 3) to (-2, -3), and the translation then adds 1 to y.
    expect_point(p, -2, -2);

    std::vector<ZVector2> pts = {ZVector2(1, 0), ZVector2(0, 1), ZVector2(2, 2)};
    std::vector<ZVector2> const out = x.get_transformed(pts);
    ASSERT_EQ(out.size(), 3u);
    expect_point(out[0], -1, 1);
    expect_point(out[1], 0, 0);
    expect_point(out[2], -2, -1);
    expect_point(pts[0], 1, 0, 0.0);  // source untouched
    x.transform(pts);
    expect_point(pts[2], -2, -1);
    std::vector<ZVector2> none;
    x.transform(none);
    EXPECT_TRUE(none.empty());
}
