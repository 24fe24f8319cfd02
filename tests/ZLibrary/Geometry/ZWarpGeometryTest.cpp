#include "ZLibrary/Geometry/ZWarpGeometry.h"

#include <climits>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

namespace {

double const kNaN = std::numeric_limits<double>::quiet_NaN();

void expect_point(ZVector2 const& p, double x, double y, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

void expect_rect(ZIntRect const& r, int x0, int y0, int x1, int y1)
{
    EXPECT_FALSE(r.empty_flag);
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y0, y0);
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
}

// The square (0, 0)-(10, 10) split along its diagonal into two triangles;
// the destination moves the right triangle by (5, 0) and the upper one by
// (0, 3), so each is a plain translation.
struct SquareMesh : ::testing::Test
{
    ZVector from{0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10, 10};
    ZVector to{5, 0, 15, 0, 15, 10, 0, 13, 0, 3, 10, 13};
    // Points 4 and 5 duplicate 0 and 2 so that each triangle moves alone.
    ZIntVector tris{0, 1, 2, 4, 5, 3};
};

// A small triangle holding c strictly inside (0.6 wide at c's height) that
// the destination moves by d.
struct Spot
{
    ZVector from;
    ZVector to;
    ZIntVector tris{0, 1, 2};
    Spot(ZVector2 c, ZVector2 d)
        : from{c.x - 0.5, c.y - 0.5, c.x + 0.5, c.y - 0.5, c.x, c.y + 0.75},
          to{c.x - 0.5 + d.x, c.y - 0.5 + d.y, c.x + 0.5 + d.x, c.y - 0.5 + d.y, c.x + d.x,
             c.y + 0.75 + d.y}
    {
    }
};

}  // namespace

TEST_F(SquareMesh, PointsMoveWithTheirTriangle)
{
    expect_point(ZWarpGeometry::warp_point(ZVector2(7, 2), from, to, tris), 12, 2);
    expect_point(ZWarpGeometry::warp_point(ZVector2(2, 7), from, to, tris), 2, 10);
    // On the shared diagonal both report outside: not moved.
    expect_point(ZWarpGeometry::warp_point(ZVector2(5, 5), from, to, tris), 5, 5, 0.0);
    // Outside the mesh and on its border.
    expect_point(ZWarpGeometry::warp_point(ZVector2(20, -3), from, to, tris), 20, -3, 0.0);
    expect_point(ZWarpGeometry::warp_point(ZVector2(10, 5), from, to, tris), 10, 5, 0.0);
    EXPECT_EQ(ZWarpGeometry::warp_point(ZVector2(kNaN, 5), from, to, tris).y, 5.0);
}

TEST_F(SquareMesh, IdenticalPointSetsLeaveEveryPoint)
{
    for (ZVector2 p : {ZVector2(7, 2), ZVector2(2, 7), ZVector2(0.5, 0.25), ZVector2(-4, 30)})
    {
        ZVector2 const w = ZWarpGeometry::warp_point(p, from, from, tris);
        expect_point(w, p.x, p.y, 1e-12);
    }
}

TEST_F(SquareMesh, FirstTriangleInListOrderWins)
{
    // Two overlapping source triangles with different destinations.
    ZVector const f{0, 0, 10, 0, 0, 10, 0, 0, 10, 0, 0, 10};
    ZVector const t{1, 0, 11, 0, 1, 10, 0, 2, 10, 2, 0, 12};
    expect_point(ZWarpGeometry::warp_point(ZVector2(1, 1), f, t, ZIntVector{0, 1, 2, 3, 4, 5}), 2, 1);
    expect_point(ZWarpGeometry::warp_point(ZVector2(1, 1), f, t, ZIntVector{3, 4, 5, 0, 1, 2}), 1, 3);
}

TEST_F(SquareMesh, EmptyMeshLeavesPoints)
{
    GeomWarnCapture cap;
    expect_point(ZWarpGeometry::warp_point(ZVector2(7, 2), from, to, ZIntVector()), 7, 2, 0.0);
    expect_point(ZWarpGeometry::warp_point(ZVector2(7, 2), ZVector(), ZVector(), tris), 7, 2, 0.0);
    EXPECT_EQ(cap.count, 1);  // the triangles index points that do not exist
}

TEST_F(SquareMesh, OutOfRangeTrianglesAreSkippedWithOneWarning)
{
    struct Case
    {
        const char* name;
        ZIntVector list;
    };
    Case const cases[] = {
        {"past the end", ZIntVector{0, 1, 99, 0, 1, 2}},
        {"negative", ZIntVector{-1, 1, 2, 0, 1, 2}},
        {"just past the end", ZIntVector{0, 6, 2, 0, 1, 2}},
        {"int max", ZIntVector{0, 1, 2147483647, 0, 1, 2}},
        {"int min", ZIntVector{-2147483647 - 1, 1, 2, 0, 1, 2}},
    };
    for (Case const& c : cases)
    {
        GeomWarnCapture cap;
        expect_point(ZWarpGeometry::warp_point(ZVector2(7, 2), from, to, c.list), 12, 2);
        EXPECT_EQ(cap.count, 1) << c.name;
        EXPECT_EQ(cap.file, "ZWarpGeometry") << c.name;
    }
}

TEST_F(SquareMesh, BadMeshWarnsOncePerOutline)
{
    ZIntVector const bad{0, 1, 99, 0, 1, 2};
    ZIntRect const r(ZIntVector2(1, 1), ZIntVector2(9, 9));
    GeomWarnCapture cap;
    ZIntRect const w = ZWarpGeometry::warp_rect(r, from, to, bad, 4);
    EXPECT_EQ(cap.count, 1);
    EXPECT_EQ(w.x1, 14);  // the good triangle still moves its part
    ZWarpGeometry::warp_rect(r, from, to, bad, ZIntVector2(0, 0), ZIntRect());
    EXPECT_EQ(cap.count, 2);
}

TEST_F(SquareMesh, IndicesMustExistInBothPointSets)
{
    ZVector const short_to{5, 0, 15, 0};  // only two destination points
    GeomWarnCapture cap;
    expect_point(ZWarpGeometry::warp_point(ZVector2(7, 2), from, short_to, tris), 7, 2, 0.0);
    EXPECT_EQ(cap.count, 1);
    // An odd element count holds no half point.
    ZVector const odd_from{0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10};
    expect_point(ZWarpGeometry::warp_point(ZVector2(2, 7), odd_from, to, tris), 2, 7, 0.0);
    EXPECT_EQ(cap.count, 2);
    // The first triangle is still usable.
    expect_point(ZWarpGeometry::warp_point(ZVector2(7, 2), odd_from, to, tris), 12, 2);
}

TEST_F(SquareMesh, IncompleteTriangleIsIgnoredWithAWarning)
{
    GeomWarnCapture cap;
    expect_point(ZWarpGeometry::warp_point(ZVector2(7, 2), from, to, ZIntVector{0, 1, 2, 4, 5}), 12, 2);
    EXPECT_EQ(cap.count, 1);
    expect_point(ZWarpGeometry::warp_point(ZVector2(2, 7), from, to, ZIntVector{0, 1, 2, 4, 5}), 2, 7, 0.0);
}

TEST_F(SquareMesh, DegenerateTrianglesAreNeverInside)
{
    // Zero-area and NaN source triangles come first; the real one still wins.
    ZVector const f{0, 0, 10, 0, 10, 10, 0, 0, 5, 1, 10, 2, kNaN, 0, 10, kNaN};
    ZVector const t{5, 0, 15, 0, 15, 10, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    GeomWarnCapture cap;
    ZIntVector const list{3, 4, 5, 6, 7, 0, 3, 3, 3, 0, 1, 2};
    ZVector2 const w = ZWarpGeometry::warp_point(ZVector2(5, 1), f, t, list);
    expect_point(w, 10, 1);
    ZVector2 const w2 = ZWarpGeometry::warp_point(ZVector2(5, 1), f, t, ZIntVector{3, 4, 5, 6, 7, 0});
    expect_point(w2, 5, 1, 0.0);
    EXPECT_EQ(cap.count, 0);
}

TEST_F(SquareMesh, OffsetFormMovesPointsTheMeshLeavesInPlace)
{
    ZIntVector2 const off(100, 200);
    ZIntRect const region(ZIntVector2(0, 0), ZIntVector2(50, 50));
    // Moved by the mesh: no offset.
    expect_point(ZWarpGeometry::warp_point(ZVector2(7, 2), from, to, tris, off, region), 12, 2);
    // Outside the mesh, inside the region: offset.
    expect_point(ZWarpGeometry::warp_point(ZVector2(20, 20), from, to, tris, off, region), 120, 220);
    // On the diagonal (not moved), inside the region: offset.
    expect_point(ZWarpGeometry::warp_point(ZVector2(5, 5), from, to, tris, off, region), 105, 205);
    // Outside the region: unchanged.
    expect_point(ZWarpGeometry::warp_point(ZVector2(60, 20), from, to, tris, off, region), 60, 20);
    // The region test uses the rounded point (50.5 rounds down to 50).
    expect_point(ZWarpGeometry::warp_point(ZVector2(50.5, 20), from, to, tris, off, region), 150.5, 220);
    expect_point(ZWarpGeometry::warp_point(ZVector2(50.6, 20), from, to, tris, off, region), 50.6, 20);
    // A mesh that maps a point onto itself counts as leaving it in place.
    expect_point(ZWarpGeometry::warp_point(ZVector2(7, 2), from, from, tris, off, region), 107, 202);
    // A null region holds nothing.
    expect_point(ZWarpGeometry::warp_point(ZVector2(20, 20), from, to, tris, off, ZIntRect()), 20, 20);
}

TEST_F(SquareMesh, WarpRectBoundsTheWarpedOutline)
{
    // Identity: the bounds of the samples are the rectangle itself.
    expect_rect(ZWarpGeometry::warp_rect(ZIntRect(ZIntVector2(1, 1), ZIntVector2(9, 9)), from, from, tris, 4),
                1, 1, 9, 9);
    // The lower-right part moves right by 5.
    ZIntRect const r(ZIntVector2(1, 1), ZIntVector2(9, 9));
    ZIntRect const w = ZWarpGeometry::warp_rect(r, from, to, tris, 4);
    EXPECT_EQ(w.x1, 14);
    EXPECT_EQ(w.y1, 12);
    EXPECT_EQ(w.x0, 1);
    EXPECT_EQ(w.y0, 1);
}

TEST(ZWarpGeometry, WarpRectSamplesEachEdgeAtNPlusOneSteps)
{
    // A spot around (5, 10), on the top edge of (0, 0)-(10, 10), moves up by
    // 20: only sample counts that hit x = 5 see it.
    Spot const spot(ZVector2(5, 10), ZVector2(0, 20));
    ZIntRect const r(ZIntVector2(0, 0), ZIntVector2(10, 10));
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, spot.from, spot.to, spot.tris, 2).y1, 30);
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, spot.from, spot.to, spot.tris, 4).y1, 30);
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, spot.from, spot.to, spot.tris, 1).y1, 10);
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, spot.from, spot.to, spot.tris, 3).y1, 10);

    // The left edge at y = 5 too.
    Spot const left(ZVector2(0, 5), ZVector2(-20, 0));
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, left.from, left.to, left.tris, 2).x0, -20);
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, left.from, left.to, left.tris, 3).x0, 0);
}

TEST(ZWarpGeometry, WarpRectTruncatesSamplesTowardZero)
{
    // On (-3, 0)-(0, 1) with n = 2 the middle sample is x = -1.5, which
    // truncates to -1 (not -2).
    Spot const at_minus_one(ZVector2(-1, 1), ZVector2(0, 50));
    Spot const at_minus_two(ZVector2(-2, 1), ZVector2(0, 50));
    ZIntRect const r(ZIntVector2(-3, 0), ZIntVector2(0, 1));
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, at_minus_one.from, at_minus_one.to, at_minus_one.tris, 2).y1, 51);
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, at_minus_two.from, at_minus_two.to, at_minus_two.tris, 2).y1, 1);
}

TEST(ZWarpGeometry, WarpRectRoundsWarpedSamplesToNearest)
{
    // The sample at (5, 10) lands at y = 10.4 or 10.6: rounded, not cut.
    Spot const less(ZVector2(5, 10), ZVector2(0, 0.4));
    Spot const more(ZVector2(5, 10), ZVector2(0, 0.6));
    Spot const down(ZVector2(5, 0), ZVector2(0, -0.6));
    ZIntRect const r(ZIntVector2(0, 0), ZIntVector2(10, 10));
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, less.from, less.to, less.tris, 2).y1, 10);
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, more.from, more.to, more.tris, 2).y1, 11);
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, down.from, down.to, down.tris, 2).y0, -1);
}

TEST(ZWarpGeometry, WarpRectDegenerateArguments)
{
    Spot const spot(ZVector2(5, 10), ZVector2(0, 20));
    ZIntRect const r(ZIntVector2(0, 0), ZIntVector2(10, 10));
    GeomWarnCapture cap;
    EXPECT_TRUE(ZWarpGeometry::warp_rect(r, spot.from, spot.to, spot.tris, -1).empty_flag);
    EXPECT_EQ(cap.count, 0);
    EXPECT_TRUE(ZWarpGeometry::warp_rect(r, spot.from, spot.to, spot.tris, 0).empty_flag);
    EXPECT_EQ(cap.count, 1);
    EXPECT_TRUE(ZWarpGeometry::warp_rect(ZIntRect(), spot.from, spot.to, spot.tris, 3).empty_flag);
    EXPECT_TRUE(ZWarpGeometry::warp_rect(ZIntRect(), spot.from, spot.to, spot.tris, ZIntVector2(1, 1),
                                         r).empty_flag);
    // The widest rectangle samples inside the int range.
    ZIntRect const wide(ZIntVector2(INT_MIN, INT_MIN), ZIntVector2(INT_MAX, INT_MAX));
    for (int n : {1, 3, 7})
        expect_rect(ZWarpGeometry::warp_rect(wide, ZVector(), ZVector(), ZIntVector(), n), INT_MIN,
                    INT_MIN, INT_MAX, INT_MAX);
    // A zero-size rectangle is a real one: its single point.
    expect_rect(ZWarpGeometry::warp_rect(ZIntRect(ZIntVector2(3, 3), 0, 0), spot.from, spot.to,
                                         spot.tris, 2),
                3, 3, 3, 3);
}

TEST(ZWarpGeometry, OffsetWarpRectUsesSixStepsAndTheOffset)
{
    ZIntRect const r(ZIntVector2(0, 0), ZIntVector2(10, 10));
    // A spot at x = 2 on the top edge is sampled (steps of 2); one at x = 5 is not.
    Spot const at2(ZVector2(2, 10), ZVector2(0, 20));
    Spot const at5(ZVector2(5, 10), ZVector2(0, 20));
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, at2.from, at2.to, at2.tris, ZIntVector2(0, 0), ZIntRect()).y1, 30);
    EXPECT_EQ(ZWarpGeometry::warp_rect(r, at5.from, at5.to, at5.tris, ZIntVector2(0, 0), ZIntRect()).y1, 10);

    // Only the sample at the origin lies in the region and takes the offset.
    ZIntRect const corner(ZIntVector2(0, 0), ZIntVector2(0, 0));
    expect_rect(ZWarpGeometry::warp_rect(r, at5.from, at5.to, at5.tris, ZIntVector2(-100, -50), corner),
                -100, -50, 10, 10);
    // Everything in the region: the whole outline moves.
    expect_rect(ZWarpGeometry::warp_rect(r, ZVector(), ZVector(), ZIntVector(), ZIntVector2(3, 4), r),
                3, 4, 13, 14);
}
