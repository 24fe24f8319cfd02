// The triangulator interface's own members over the constrained Delaunay
// triangulation: contours as edges, holes recorded and added, and the
// hole triangles left out by their vertices.
#include "HLXVisionLib/Geometry/VTriangulator.h"

#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Graphs/VConstrainedDelaunay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

using namespace HLXVisionLib;

namespace {

// The triangulation, with the calls the base makes recorded.
class RecordingDelaunay : public VConstrainedDelaunay
{
public:
    // The four points are the corners of a 10 by 10 square. They count as points of the
    // triangulation, so the tests expect four more than they add.
    RecordingDelaunay()
        : VConstrainedDelaunay(VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), VPoint2D(0, 10))
    {
    }
    // Each override records its argument and then forwards it. The base's virtual calls can thus
    // be inspected while a real triangulation is still built.
    void add_point(const VPoint2D& p) override
    {
        points_added.push_back(p);
        VConstrainedDelaunay::add_point(p);
    }
    void add_edge(const VLineSegment2D& s) override
    {
        edges_added.push_back(s);
        VConstrainedDelaunay::add_edge(s);
    }

    std::vector<VPoint2D> points_added;
    std::vector<VLineSegment2D> edges_added;
};

// A triangulation of nothing, to reach the base's own extra points.
class Bare : public VTriangulator
{
public:
    // These overrides do nothing or return empty values, and inq_extra_points is left alone so
    // that the base's own version answers.
    void add_point(const VPoint2D&) override {}
    void add_edge(const VLineSegment2D&) override {}
    void triangulate() override {}
    std::vector<std::pair<int32_t, int32_t>> inq_edges() override { return {}; }
    VPoint2D inq_point(int) override { return VPoint2D(); }
    VPoint2DVec inq_points() override { return VPoint2DVec(); }
    std::vector<VMeshTriangle> inq_all_triangles() override { return {}; }
};

using Corners = std::array<std::pair<double, double>, 3>;

// Turns vertex indices into coordinates so that triangles can be compared without knowing how
// points are numbered. Coordinates are matched exactly, which suits test points that are stored as
// given.
Corners corners_of(VTriangulator& t, const VMeshTriangle& m)
{
    Corners c;
    const int32_t idx[3] = {m.i0, m.i1, m.i2};
    for (int k = 0; k < 3; ++k) {
        const VPoint2D p = t.inq_point(idx[k]);
        c[static_cast<size_t>(k)] = {p.x, p.y};
    }
    // Sorting removes the starting vertex and the winding from the comparison.
    std::sort(c.begin(), c.end());
    return c;
}

// Being a set, this ignores the order of the triangles, and two with the same corners would count
// once.
std::set<Corners> corner_set(VTriangulator& t, const std::vector<VMeshTriangle>& tris)
{
    std::set<Corners> out;
    for (const VMeshTriangle& m : tris)
        out.insert(corners_of(t, m));
    return out;
}

// Builds the expected key from known points; it must sort just as corners_of does or the lookups
// would miss.
Corners corners(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c)
{
    Corners out = {{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}}};
    std::sort(out.begin(), out.end());
    return out;
}

// Direction matters here: a segment from b to a does not match.
bool same_segment(const VLineSegment2D& s, const VPoint2D& a, const VPoint2D& b)
{
    return s.point_1 == a && s.point_2 == b;
}

}  // namespace

TEST(VTriangulator, ContoursGiveOneEdgePerSegment)
{
    const VPoint2D a(2, 2), b(8, 2), c(5, 7);
    struct Case
    {
        std::vector<VPoint2D> points;
        bool closed;
        size_t edges;
    };
    // Closing adds an edge from the last point to the first, except with two points, where it
    // would repeat the one edge there is.
    const std::vector<Case> cases = {
        {{a, b, c}, true, 3},
        {{a, b, c}, false, 2},
        {{a, b}, true, 1},
        {{a}, true, 0},
        {{}, true, 0},
        // An unset point is not part of the contour.
        {{a, VPoint2D(4, 4, false), b, c}, true, 3},
    };
    for (const Case& k : cases) {
        RecordingDelaunay t;
        t.add_contour(k.points, k.closed);
        EXPECT_EQ(t.edges_added.size(), k.edges) << k.points.size() << (k.closed ? " closed" : " open");
    }
    RecordingDelaunay t;
    t.add_contour({a, b, c}, true);
    ASSERT_EQ(t.edges_added.size(), 3u);
    EXPECT_TRUE(same_segment(t.edges_added[0], a, b));
    EXPECT_TRUE(same_segment(t.edges_added[1], b, c));
    EXPECT_TRUE(same_segment(t.edges_added[2], c, a));
    // Three contour points and the four corners of the square make seven: points shared by two
    // edges are stored once.
    EXPECT_EQ(t.inq_points().inq_no_points(), 7u);
}

TEST(VTriangulator, WithoutHolesEveryTriangleStays)
{
    RecordingDelaunay t;
    for (const VPoint2D& p : {VPoint2D(3, 3), VPoint2D(7, 2), VPoint2D(5, 8), VPoint2D(2, 6)})
        t.add_point(p);
    const std::vector<VMeshTriangle> all = t.inq_all_triangles();
    // A triangulation of n points with h on the hull has 2n - h - 2 triangles. Four added points
    // and four corners give 16 - 4 - 2 = 10.
    ASSERT_EQ(all.size(), 10u);
    const std::vector<VMeshTriangle> kept = t.inq_triangles();
    ASSERT_EQ(kept.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_TRUE(kept[i] == all[i]) << i;
}

TEST(VTriangulator, OnePointBoundaryAndInnerPointsMakeAHoleOfThree)
{
    RecordingDelaunay t;
    const VPoint2D p(5, 5), q(6, 5), r(5, 6);
    // A single boundary point has no segment to form, so it arrives through add_point, ahead of
    // the inner points.
    t.add_hole({p}, {q, r});
    ASSERT_EQ(t.points_added.size(), 3u);
    EXPECT_EQ(t.points_added[0], p);
    EXPECT_EQ(t.points_added[1], q);
    EXPECT_EQ(t.points_added[2], r);
    EXPECT_TRUE(t.edges_added.empty());
    EXPECT_EQ(t.inq_points().inq_no_points(), 7u);

    const std::set<Corners> all = corner_set(t, t.inq_all_triangles());
    const std::set<Corners> kept = corner_set(t, t.inq_triangles());
    // The triangle must exist in the full list first, otherwise its absence from the kept ones
    // would prove nothing.
    ASSERT_EQ(all.count(corners(p, q, r)), 1u);
    EXPECT_EQ(kept.count(corners(p, q, r)), 0u);
    EXPECT_EQ(kept.size() + 1, all.size());
}

TEST(VTriangulator, HoleWithoutBoundaryHoldsItsInnerPoints)
{
    RecordingDelaunay t;
    const VPoint2D p(2, 2), q(3, 2), r(2, 3);
    // An empty boundary is allowed: the inner points are still added and still mark the triangle
    // between them as part of the hole.
    t.add_hole({}, {p, q, r});
    EXPECT_EQ(t.points_added.size(), 3u);
    EXPECT_TRUE(t.edges_added.empty());
    std::vector<VMeshTriangle> all = t.inq_all_triangles();
    ASSERT_EQ(corner_set(t, all).count(corners(p, q, r)), 1u);
    const std::set<Corners> kept = corner_set(t, t.inq_triangles());
    EXPECT_EQ(kept.count(corners(p, q, r)), 0u);
    EXPECT_EQ(kept.size() + 1, all.size());
}

TEST(VTriangulator, ConcaveHoleLosesTheTriangleAcrossItsNotch)
{
    // An arrowhead pointing up with its notch at (5, 5): the triangle of
    // the notch lies outside the hole but has only hole corners.
    RecordingDelaunay t;
    const VPoint2D a(2, 2), b(5, 5), c(8, 2), d(5, 8);
    t.add_hole({a, b, c, d}, {});
    EXPECT_EQ(t.edges_added.size(), 4u);
    const std::set<Corners> all = corner_set(t, t.inq_all_triangles());
    ASSERT_EQ(all.count(corners(a, b, c)), 1u);
    const std::set<Corners> kept = corner_set(t, t.inq_triangles());
    // The filter looks at vertices and not at area, so the notch triangle goes although it lies
    // outside the outline.
    EXPECT_EQ(kept.count(corners(a, b, c)), 0u);
    for (const Corners& k : kept) {
        // Every kept triangle has a corner that is not a hole point.
        bool outside = false;
        for (const auto& xy : k)
            outside = outside || !((xy.first == a.x && xy.second == a.y) || (xy.first == b.x && xy.second == b.y) ||
                                   (xy.first == c.x && xy.second == c.y) || (xy.first == d.x && xy.second == d.y));
        EXPECT_TRUE(outside);
    }
    // The hole's inside (a, b, d and b, c, d, or the other diagonal) goes too.
    EXPECT_EQ(kept.size() + 3, all.size());
}

TEST(VTriangulator, TrianglesSpanningTwoHolesStay)
{
    RecordingDelaunay t;
    const VPoint2D p(3, 3), q(4, 3), r(3, 4);
    // The points p and q belong to one hole and r to the other. Each hole is tested by itself, so
    // a triangle with corners from both is kept; pooling the points would remove it.
    t.add_hole({p}, {q});
    t.add_hole({r}, {});
    const std::vector<VMeshTriangle> all = t.inq_all_triangles();
    ASSERT_EQ(corner_set(t, all).count(corners(p, q, r)), 1u);
    const std::vector<VMeshTriangle> kept = t.inq_triangles();
    EXPECT_EQ(kept.size(), all.size());
    EXPECT_EQ(corner_set(t, kept).count(corners(p, q, r)), 1u);

    VMeshTriangle pqr;
    // The assertion above ensures that a match exists, so pqr is set when the loop ends.
    for (const VMeshTriangle& m : all)
        if (corners_of(t, m) == corners(p, q, r))
            pqr = m;
    // All three corners must be in the list, and r is missing here. In the next check neither the
    // order nor the unrelated (9, 9) matters.
    EXPECT_FALSE(t.is_hole_triangle(pqr, {p, q}));
    EXPECT_TRUE(t.is_hole_triangle(pqr, {r, VPoint2D(9, 9), q, p}));
    // Only x and y are compared.
    EXPECT_TRUE(t.is_hole_triangle(pqr, {VPoint2D(3, 3, false), VPoint2D(4, 3, false), VPoint2D(3, 4, false)}));
}

TEST(VTriangulator, TheBaseHasOneSharedEmptyListOfExtraPoints)
{
    Bare one, two;
    EXPECT_EQ(one.inq_extra_points().inq_no_points(), 0u);
    // Comparing addresses shows that two objects hand out the same list by reference, not equal
    // copies.
    EXPECT_EQ(&one.inq_extra_points(), &two.inq_extra_points());
    EXPECT_EQ(&one.inq_extra_points(), &one.inq_extra_points());
    EXPECT_TRUE(one.inq_triangles().empty());

    // The implementation's own: the crossing of two constraints.
    RecordingDelaunay t;
    // The two constraints are the diagonals of the square from 2 to 8 and meet at (5, 5), which is
    // not an end of either, so the triangulation has to make that point itself.
    t.add_edge(VLineSegment2D(VPoint2D(2, 2), VPoint2D(8, 8)));
    t.add_edge(VLineSegment2D(VPoint2D(2, 8), VPoint2D(8, 2)));
    ASSERT_EQ(t.inq_extra_points().inq_no_points(), 1u);
    EXPECT_NEAR(t.inq_extra_points()[0].x, 5, 1e-12);
    EXPECT_NEAR(t.inq_extra_points()[0].y, 5, 1e-12);
}
