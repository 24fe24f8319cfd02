// The constrained Delaunay triangulation: the small cases by hand, the
// unconstrained triangulation of random points against scipy's Delaunay,
// and random crossing constraints and the outline of scikit-image's horse
// checked for tiling, Euler's formula, constraint chains and the local
// Delaunay property of every unconstrained interior edge (long double).
#include "HLXVisionLib/Graphs/VConstrainedDelaunay.h"

#include "fuzz/fuzz_constrained_delaunay.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

using namespace HLXVisionLib;

namespace {

using Triple = std::array<int, 3>;

// Sorting each triangle's indices removes the start corner and the winding, so lists from
// different sources compare equal: (4, 2, 0) and (0, 4, 2) both become (0, 2, 4). A repeated
// triangle collapses into one entry, which expect_sound uses to find duplicates by size.
std::set<Triple> triple_set(const std::vector<VMeshTriangle>& ts)
{
    std::set<Triple> out;
    for (const VMeshTriangle& t : ts) {
        Triple k{t.i0, t.i1, t.i2};
        std::sort(k.begin(), k.end());
        out.insert(k);
    }
    return out;
}

// Twice the signed area of a, b, c, positive when they turn counterclockwise; (0, 0), (1, 0), (0,
// 1) gives 1. The casts come before the subtractions so that the differences themselves are formed
// in long double.
long double orient_l(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c)
{
    return (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y) -
           (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
}

// d strictly inside the circle of a, b, c by more than a relative 1e-9.
bool clearly_in_circle(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d)
{
    long double m[3][3];
    // The largest squared distance from d to a, b or c. The determinant grows with the fourth
    // power of length, so it is measured against scale squared and the margin stays relative
    // whatever the size of the mesh.
    long double scale = 0;
    const VPoint2D* p[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        const long double x = static_cast<long double>(p[k]->x) - d.x;
        const long double y = static_cast<long double>(p[k]->y) - d.y;
        m[k][0] = x;
        m[k][1] = y;
        m[k][2] = x * x + y * y;
        scale = std::max(scale, m[k][2]);
    }
    // In-circle determinant with d moved to the origin. For (0, 0), (1, 0), (0, 1) and d = (0.5,
    // 0.5) it is 0.5 with scale 0.5, far over the margin of 1e-9 * 0.25, so d counts as inside.
    const long double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                            m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                            m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // The determinant changes sign with the winding of a, b, c. Multiplying by the orientation
    // lets expect_sound pass an edge and an apex without ordering them first.
    const long double sign = orient_l(a, b, c) > 0 ? 1 : -1;
    return sign * det > 1e-9L * scale * scale;
}

// Returns the distance to the segment, not to its line, while *t receives the unclamped parameter
// along a to b. For a = (0, 0), b = (2, 0), p = (3, 0), t is 1.5 but the foot is clamped to b, so
// the distance is 1. The ends must differ, since t divides by the squared length.
double dist_to_segment(const VPoint2D& a, const VPoint2D& b, const VPoint2D& p, double* t)
{
    const VPoint2D d = b - a;
    *t = (p - a).inq_dot_product(d) / d.inq_dot_product(d);
    const VPoint2D foot = a + d * std::min(1.0, std::max(0.0, *t));
    return p.inq_dist(foot);
}

struct Segment {
    VPoint2D a, b;
};

// Everything that must hold after any insertion.
void expect_sound(VConstrainedDelaunay& cd, const std::vector<Segment>& constraints, double quad_area)
{
    // Triangles and edges refer to vertices by their position in this list, so all the checks
    // below share one numbering.
    const VPoint2DVec pts = cd.inq_points();
    const int n = static_cast<int>(pts.inq_no_points());
    const std::vector<VMeshTriangle> tris = cd.inq_all_triangles();
    const auto edges = cd.inq_edges();
    // Edges are stored as (lower, higher) index. An edge listed once in each direction therefore
    // also shows up as a duplicate in the size comparison.
    std::set<std::pair<int, int>> edge_set;
    for (const auto& e : edges)
        edge_set.insert({std::min(e.first, e.second), std::max(e.first, e.second)});
    EXPECT_EQ(edge_set.size(), edges.size()) << "an edge listed twice";
    ASSERT_EQ(triple_set(tris).size(), tris.size()) << "a triangle listed twice";
    // Tiling: every triangle proper, the areas summing to the quad's; Euler.
    long double area = 0;
    // Maps each undirected triangle side to the triangles that carry it: one on the border, two
    // inside. The local Delaunay check further down reads the neighbours from here.
    std::map<std::pair<int, int>, std::vector<int>> beside;
    for (size_t k = 0; k < tris.size(); ++k) {
        const VMeshTriangle& t = tris[k];
        const int ix[3] = {t.i0, t.i1, t.i2};
        for (int i : ix)
            ASSERT_TRUE(i >= 0 && i < n);
        ASSERT_TRUE(ix[0] != ix[1] && ix[1] != ix[2] && ix[0] != ix[2]);
        // Taking the absolute value accepts either winding. Overlapping triangles would push the
        // sum above the quad's area and a hole would leave it short, so the sum tests the tiling
        // without comparing triangles pairwise.
        const long double a2 = orient_l(pts[ix[0]], pts[ix[1]], pts[ix[2]]);
        EXPECT_NE(a2, 0.0L);
        area += std::fabs(a2) / 2;
        for (int j = 0; j < 3; ++j) {
            const int u = ix[j], v = ix[(j + 1) % 3];
            beside[{std::min(u, v), std::max(u, v)}].push_back(static_cast<int>(k));
        }
    }
    EXPECT_NEAR(static_cast<double>(area), quad_area, 1e-9 * quad_area);
    // Euler's formula without the outer face: vertices - edges + triangles = 1. The bare square
    // gives 4 - 5 + 2, and with one inner point 5 - 8 + 4.
    EXPECT_EQ(n - static_cast<int>(edges.size()) + static_cast<int>(tris.size()), 1);
    // Edges are reported separately from triangles; an edge that bounds no triangle would make the
    // two counts differ.
    EXPECT_EQ(beside.size(), edge_set.size());
    // Each constraint is a chain of edges through the vertices on it.
    std::set<std::pair<int, int>> constrained;
    // The quad's corners hold indices 0 to 3, and its sides are kept as constraints. The min and
    // max matter for k = 3, where the side 3-0 must be stored as (0, 3).
    for (int k = 0; k < 4; ++k)
        constrained.insert({std::min(k, (k + 1) % 4), std::max(k, (k + 1) % 4)});
    for (const Segment& s : constraints) {
        // Collects every vertex within 1e-6 of the constraint, including crossing points and older
        // vertices the caller never named, then orders them by their parameter along it.
        std::vector<std::pair<double, int>> on;
        for (int i = 0; i < n; ++i) {
            double t;
            if (dist_to_segment(s.a, s.b, pts[i], &t) < 1e-6)
                on.push_back({t, i});
        }
        std::sort(on.begin(), on.end());
        // Both ends of the constraint must have become vertices. A fatal failure here leaves only
        // expect_sound; the calling test goes on.
        ASSERT_GE(on.size(), 2u);
        // Neighbours along the constraint must be joined by an edge. On the 3 by 3 grid the
        // diagonal from corner 0 to corner 2 passes vertex 6 at (1, 1), so the pieces 0-6 and 2-6
        // are required and a direct edge 0-2 is not.
        for (size_t k = 0; k + 1 < on.size(); ++k) {
            const std::pair<int, int> e{std::min(on[k].second, on[k + 1].second),
                                        std::max(on[k].second, on[k + 1].second)};
            EXPECT_TRUE(edge_set.count(e)) << "constraint piece " << e.first << "-" << e.second << " missing";
            // Pieces are recorded so that the next loop exempts them: a constrained edge may stay
            // even where the Delaunay criterion would flip it.
            constrained.insert(e);
        }
    }
    // Unconstrained interior edges are locally Delaunay.
    int checked = 0;
    for (const auto& kv : beside) {
        if (kv.second.size() != 2 || constrained.count(kv.first))
            continue;
        const int u = kv.first.first, v = kv.first.second;
        // Finds the vertex opposite the edge in each neighbour. The three indices were checked to
        // be distinct above, so exactly one of them is neither u nor v and replaces the
        // placeholder.
        int apex[2] = {u, u};
        for (int s = 0; s < 2; ++s) {
            const VMeshTriangle& t = tris[static_cast<size_t>(kv.second[s])];
            for (int i : {t.i0, t.i1, t.i2})
                if (i != u && i != v)
                    apex[s] = i;
        }
        // One direction is enough: with the apexes on opposite sides of the edge, the second lies
        // in the first triangle's circle exactly when the first lies in the second's. Concyclic
        // points pass because of the margin, as either diagonal is then valid.
        EXPECT_FALSE(clearly_in_circle(pts[u], pts[v], pts[apex[0]], pts[apex[1]]))
            << "edge " << u << "-" << v << " is not locally Delaunay";
        ++checked;
    }
    // Keeps the loop above from passing without having examined a single edge. Very small meshes
    // are let off.
    if (n > 6) {
        EXPECT_GT(checked, 0);
    }
}

// Shoelace formula; the absolute value accepts corners in either winding, and a reflex corner is
// handled as well. The dart (0, 0), (4, 1), (8, 0), (4, 6) sums to 0 - 8 + 48 + 0 = 40, hence an
// area of 20.
double quad_area(const VPoint2D q[4])
{
    double a = 0;
    for (int k = 0; k < 4; ++k)
        a += q[k].x * q[(k + 1) % 4].y - q[(k + 1) % 4].x * q[k].y;
    return std::fabs(a) / 2;
}

}  // namespace

TEST(VConstrainedDelaunay, UnitSquareAndItsFirstPoints)
{
    VConstrainedDelaunay cd(VPoint2D(0, 0), VPoint2D(1, 0), VPoint2D(1, 1), VPoint2D(0, 1));
    EXPECT_EQ(cd.inq_no_points(), 4);
    // Four sides and one diagonal.
    EXPECT_EQ(cd.inq_no_edges(), 5);
    EXPECT_EQ(cd.inq_all_triangles().size(), 2u);
    // The corners are concyclic: the diagonal runs from (1, 1) to (0, 0).
    EXPECT_EQ(cd.inq_edges().front(), std::make_pair(2, 0));

    VCDEdge* e = cd.insert_point(VPoint2D(0.25, 0.5));
    ASSERT_NE(e, nullptr);
    // The corners took indices 0 to 3, so the first inserted point is 4. The returned edge starts
    // at that point.
    EXPECT_EQ(e->inq_origin_ptr()->index, 4);
    // A point inside a triangle adds three spokes and two triangles, 5 + 3 edges and 2 + 2
    // triangles. Edge flips that restore the Delaunay property change neither count.
    EXPECT_EQ(cd.inq_no_edges(), 8);
    EXPECT_EQ(cd.inq_all_triangles().size(), 4u);
    // Inserting an existing point succeeds and returns an edge at the old vertex, so a non-null
    // result does not mean that the mesh grew.
    VCDEdge* again = cd.insert_point(VPoint2D(0.25, 0.5));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->inq_origin_ptr()->index, 4);
    EXPECT_EQ(cd.inq_no_points(), 5);
    expect_sound(cd, {}, 1.0);

    VConstrainedDelaunay on(VPoint2D(0, 0), VPoint2D(1, 0), VPoint2D(1, 1), VPoint2D(0, 1));
    // This point falls on the diagonal, not inside a triangle: the diagonal is split and both
    // triangles beside it are halved, which again makes four.
    VCDEdge* mid = on.insert_point(VPoint2D(0.5, 0.5));
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(on.inq_all_triangles().size(), 4u);
    EXPECT_EQ(on.insert_point(VPoint2D(0.5, 0.5))->inq_origin_ptr()->index, 4);
    expect_sound(on, {}, 1.0);

    // Near a corner: the corner; outside, not finite: nothing.
    VCDEdge* corner = on.insert_point(VPoint2D(1 + 4e-7, 1 - 4e-7));
    // The point is about 5.7e-7 from corner 2 and slightly beyond the quad's right side, so the
    // match with a nearby vertex has to win over the rejection of outside points.
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->inq_origin_ptr()->index, 2);
    EXPECT_EQ(on.insert_point(VPoint2D(1.5, 0.5)), nullptr);
    EXPECT_EQ(on.insert_point(VPoint2D(std::nan(""), 0.5)), nullptr);
    EXPECT_EQ(on.insert_point(VPoint2D(std::numeric_limits<double>::infinity(), 0.5)), nullptr);
    EXPECT_EQ(on.inq_no_points(), 5);
}

TEST(VConstrainedDelaunay, DegenerateQuadsWarnAndTakeNothing)
{
    // Four corners on one line, a quad whose sides cross, and one with a NaN coordinate.
    for (const std::array<VPoint2D, 4>& q : {std::array<VPoint2D, 4>{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
                                            std::array<VPoint2D, 4>{{{0, 0}, {1, 1}, {1, 0}, {0, 1}}},
                                            std::array<VPoint2D, 4>{{{0, 0}, {std::nan(""), 0}, {1, 1}, {0, 1}}}}) {
        // Declared before the triangulation so that it is in place when the constructor gives its
        // one warning.
        visiontest::Messages m;
        VConstrainedDelaunay cd(q[0], q[1], q[2], q[3]);
        EXPECT_EQ(m.count(), 1u);
        EXPECT_EQ(cd.insert_point(VPoint2D(0.5, 0.5)), nullptr);
        cd.insert_edge(VPoint2D(0.1, 0.1), VPoint2D(0.9, 0.9));
        EXPECT_TRUE(cd.inq_all_triangles().empty());
        // The four corners still count as points although no triangle exists, so the point count
        // does not tell whether the mesh is usable.
        EXPECT_EQ(cd.inq_no_points(), 4);
    }
    // Corners given clockwise keep their indices.
    VConstrainedDelaunay cw(VPoint2D(0, 0), VPoint2D(0, 2), VPoint2D(3, 2), VPoint2D(3, 0));
    EXPECT_EQ(cw.inq_point(1), VPoint2D(0, 2));
    cw.insert_point(VPoint2D(1, 1));
    expect_sound(cw, {}, 6.0);
    // A quad with a reflex corner takes the diagonal from that corner.
    VConstrainedDelaunay dart(VPoint2D(0, 0), VPoint2D(4, 1), VPoint2D(8, 0), VPoint2D(4, 6));
    // Corner 1 at (4, 1) lies above the line from corner 0 to corner 2, so the diagonal 0-2 would
    // run outside the quad and only 1-3 can split it.
    EXPECT_EQ(dart.inq_all_triangles().size(), 2u);
    expect_sound(dart, {}, 20.0);
    // At x = 4 the quad begins at y = 1, so this point lies in the notch: inside the convex hull
    // but outside the quad.
    EXPECT_EQ(dart.insert_point(VPoint2D(4, 0.5)), nullptr);
}

TEST(VConstrainedDelaunay, ConstraintsThroughVerticesAndAcrossEachOther)
{
    VConstrainedDelaunay grid(VPoint2D(0, 0), VPoint2D(2, 0), VPoint2D(2, 2), VPoint2D(0, 2));
    // Four of the nine grid points are the corners and are found again, so only five are new.
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 2; ++x)
            grid.insert_point(VPoint2D(x, y));
    EXPECT_EQ(grid.inq_no_points(), 9);
    grid.add_edge(VLineSegment2D(VPoint2D(0, 0), VPoint2D(2, 2)));
    expect_sound(grid, {{VPoint2D(0, 0), VPoint2D(2, 2)}}, 4.0);
    // The diagonal meets only existing vertices. Extra points are those made where constraints
    // cross, so there are none.
    EXPECT_TRUE(grid.inq_extra_points().inq_no_points() == 0);

    VConstrainedDelaunay cross(VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), VPoint2D(0, 11));
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.5, 9.5);
    for (int k = 0; k < 30; ++k)
        cross.insert_point(VPoint2D(u(rng), u(rng)));
    const Segment s1{VPoint2D(1, 2), VPoint2D(9, 7)};
    const Segment s2{VPoint2D(2, 8), VPoint2D(8, 1.5)};
    cross.insert_edge(s1.a, s1.b);
    // Taken after the first constraint, so that the second one's two ends get the indices before
    // and before + 1 and the crossing, near (5.15, 4.59), gets before + 2.
    const int before = cross.inq_no_points();
    cross.insert_edge(s2.a, s2.b);
    ASSERT_EQ(cross.inq_extra_points().inq_no_points(), 1u);
    const VPoint2D x = cross.inq_extra_points()[0];
    EXPECT_EQ(cross.inq_point(before + 2), x);  // after the two new ends
    double t;
    EXPECT_LT(dist_to_segment(s1.a, s1.b, x, &t), 1e-9);
    EXPECT_LT(dist_to_segment(s2.a, s2.b, x, &t), 1e-9);
    expect_sound(cross, {s1, s2}, 105.0);
    // A constraint along existing constrained edges, a degenerate one and
    // one with an end outside add nothing.
    const int points = cross.inq_no_points();
    const size_t edges = cross.inq_edges().size();
    cross.insert_edge(s1.a, s1.b);
    cross.insert_edge(VPoint2D(3, 3), VPoint2D(3, 3));
    cross.insert_edge(VPoint2D(3, 3), VPoint2D(30, 3));
    cross.insert_edge(VPoint2D(3, std::nan("")), VPoint2D(5, 3));
    EXPECT_EQ(cross.inq_no_points(), points + 1);  // (3, 3) itself went in
    // The two constraints must also have survived the rejected insertions and the new vertex at
    // (3, 3).
    expect_sound(cross, {s1, s2}, 105.0);
    EXPECT_GE(cross.inq_edges().size(), edges);
}

// Constraints crossing each other over an uneven quad, checked after each.
TEST(VConstrainedDelaunay, CrossingConstraintsOverAnUnevenQuad)
{
    VConstrainedDelaunay cd(VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 8), VPoint2D(0, 8.5));
    for (const VPoint2D& p : {VPoint2D(7, 5), VPoint2D(3, 4.2), VPoint2D(5, 1), VPoint2D(6.5, 6.8),
                              VPoint2D(2, 6.5), VPoint2D(8.5, 2.5), VPoint2D(4.5, 3.2)})
        cd.insert_point(p);
    const std::vector<Segment> cs = {{VPoint2D(0.5, 0.5), VPoint2D(9.5, 7.5)},
                                     {VPoint2D(9.5, 0.5), VPoint2D(0.5, 7.9)},
                                     {VPoint2D(1, 4), VPoint2D(9, 4.1)}};
    for (size_t k = 0; k < cs.size(); ++k) {
        cd.insert_edge(cs[k].a, cs[k].b);
        // Only the constraints inserted so far are checked. Earlier ones must survive each later
        // insertion: a crossing splits them, and expect_sound then finds the new vertex on both
        // chains.
        expect_sound(cd, std::vector<Segment>(cs.begin(), cs.begin() + static_cast<long>(k) + 1), quad_area(std::array<VPoint2D, 4>{{{0, 0}, {10, 0}, {10, 8}, {0, 8.5}}}.data()));
    }
}

// Points within rounding of an edge test right of it from both sides; they
// still go in, on the edge. The corner of a box grown about its centre lies
// on the first diagonal in exact arithmetic only.
TEST(VConstrainedDelaunay, PointsWithinRoundingOfAnEdgeAreInserted)
{
    // The box is 59.4 by 68.2 with its lower left corner at (-64.7, -63.1). The point (-62, -60)
    // is (2.7, 3.1) from that corner, the same slope as the diagonal (3.1 / 2.7 = 68.2 / 59.4),
    // but the rounded coordinates need not agree.
    const double w = 54 * 1.1, h = 62 * 1.1;
    const VPoint2D q[4] = {VPoint2D(-35 - w / 2, -29 - h / 2), VPoint2D(-35 + w / 2, -29 - h / 2),
                           VPoint2D(-35 + w / 2, -29 + h / 2), VPoint2D(-35 - w / 2, -29 + h / 2)};
    VConstrainedDelaunay cd(q[0], q[1], q[2], q[3]);
    ASSERT_NE(cd.insert_point(VPoint2D(-62, -60)), nullptr);
    EXPECT_EQ(cd.inq_no_points(), 5);
    // The constraints ending there go in too.
    cd.insert_edge(VPoint2D(-62, -60), VPoint2D(-62, -8));
    cd.insert_edge(VPoint2D(-8, -60), VPoint2D(-62, -60));
    // Four corners and three distinct ends: the constraints share (-62, -60) and meet nowhere
    // else, so no crossing vertex is added.
    EXPECT_EQ(cd.inq_no_points(), 7);
    expect_sound(cd, {{VPoint2D(-62, -60), VPoint2D(-62, -8)}, {VPoint2D(-8, -60), VPoint2D(-62, -60)}}, quad_area(q));
    // Along an inner edge: a point a rounding error off the line between
    // two vertices.
    VConstrainedDelaunay inner(VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), VPoint2D(0, 10));
    inner.insert_point(VPoint2D(0.1, 0.3));
    inner.insert_point(VPoint2D(9.7, 9.1));
    int added = 0;
    for (int k = 1; k < 40; ++k) {
        const double t = k / 40.0;
        if (inner.insert_point(VPoint2D(0.1 + t * 9.6, 0.3 + t * 8.8)) != nullptr)
            ++added;
    }
    EXPECT_EQ(added, 39);
    // Four corners, the two end vertices and 39 points between them. The total is needed besides
    // the non-null count, because a point merged into a neighbour would also return an edge.
    EXPECT_EQ(inner.inq_no_points(), 45);
    expect_sound(inner, {}, 100);
}

TEST(VConstrainedDelaunay, RandomPointsMatchScipyDelaunay)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VPoint2D q[4] = {VPoint2D(-3, -2), VPoint2D(104, 1), VPoint2D(98, 77), VPoint2D(2, 83)};
    VConstrainedDelaunay cd(q[0], q[1], q[2], q[3]);
    std::mt19937 rng(1000);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int inserted = 0;
    // Counts accepted points, not attempts. The total asserted afterwards also shows that no two
    // of them were merged.
    while (inserted < 1000) {
        // A point of the quad: bilinear in the corners.
        const double s = u(rng), t = u(rng);
        // s runs along the sides 0-1 and 3-2, t from the first to the second; s = t = 1 gives
        // corner 2. As the quad is convex, the result stays within it.
        const VPoint2D p = (q[0] * (1 - s) + q[1] * s) * (1 - t) + (q[3] * (1 - s) + q[2] * s) * t;
        if (cd.insert_point(p) != nullptr)
            ++inserted;
    }
    ASSERT_EQ(cd.inq_no_points(), 1004);
    expect_sound(cd, {}, quad_area(q));
    // The points go over in vertex order, one per column; the script transposes them to one per
    // row. SciPy's simplex indices are then the same as the mesh's.
    const VArray pts = VArray(*cd.inq_points().inq_p_points());
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
from scipy.spatial import Delaunay
P = A[0].T
out(np.sort(Delaunay(P).simplices, axis=1))
)",
                                                          {pts});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 1u);
    std::set<Triple> theirs;
    for (size_t k = 0; k + 2 < r.rows[0].size(); k += 3)
        theirs.insert({static_cast<int>(r.rows[0][k]), static_cast<int>(r.rows[0][k + 1]),
                       static_cast<int>(r.rows[0][k + 2])});
    // SciPy triangulates the convex hull of the points. The sets can agree only because the quad
    // is convex and its corners are among the points; a reflex corner would give SciPy extra
    // triangles.
    EXPECT_EQ(triple_set(cd.inq_all_triangles()), theirs);
}

TEST(VConstrainedDelaunay, RandomCrossingConstraintsKeepEveryProperty)
{
    const VPoint2D q[4] = {VPoint2D(0, 0), VPoint2D(50, -1), VPoint2D(51, 40), VPoint2D(-2, 42)};
    // One generator runs through all the trials, so each trial gets its own points while the whole
    // run stays repeatable.
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> ux(1, 48), uy(1, 39);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        VConstrainedDelaunay cd(q[0], q[1], q[2], q[3]);
        for (int k = 0; k < 200; ++k)
            cd.insert_point(VPoint2D(ux(rng), uy(rng)));
        std::vector<Segment> cs;
        for (int k = 0; k < 12; ++k) {
            cs.push_back({VPoint2D(ux(rng), uy(rng)), VPoint2D(ux(rng), uy(rng))});
            cd.insert_edge(cs.back().a, cs.back().b);
        }
        // Constraints through existing vertices and along a grid line.
        const VPoint2DVec pts = cd.inq_points();
        // Indices 0 to 3 are the corners, so 10 and 20 are two of the random points. This
        // constraint starts and ends at vertices that are already there.
        cs.push_back({pts[10], pts[20]});
        cd.insert_edge(cs.back().a, cs.back().b);
        cs.push_back({VPoint2D(5, 20), VPoint2D(45, 20)});
        cd.insert_edge(cs.back().a, cs.back().b);
        expect_sound(cd, cs, quad_area(q));
        EXPECT_GT(cd.inq_extra_points().inq_no_points(), 5u);
    }
}

TEST(VConstrainedDelaunay, HorseOutlineAsConstraints)
{
    const std::string path = visiontest::skimage_sample("horse.png");
    KYTEST_REQUIRE(!path.empty(), "python3-skimage not installed");
    cv::Mat img = cv::imread(path, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(img.empty());
    // findContours traces nonzero pixels, so the dark shape has to become the nonzero part of the
    // mask.
    cv::Mat mask = img < 128;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    ASSERT_FALSE(contours.empty());
    const auto& outline = *std::max_element(contours.begin(), contours.end(),
                                            [](const auto& a, const auto& b) { return a.size() < b.size(); });
    ASSERT_GT(outline.size(), 400u);
    std::vector<VPoint2D> ring;
    for (int k = 0; k < 200; ++k) {
        // Picks 200 samples evenly by index along the outline; with 1000 pixels that is 0, 5, 10
        // and so on. The length asserted above keeps the step above two, so no index is taken
        // twice.
        const cv::Point& p = outline[outline.size() * static_cast<size_t>(k) / 200];
        ring.push_back(VPoint2D(p.x + 0.5, p.y + 0.5));
    }
    // Surrounds the image with a margin of at least 4 on each side, so every outline and random
    // point is inside. The uneven corners avoid a plain rectangle.
    const VPoint2D q[4] = {VPoint2D(-5, -4), VPoint2D(img.cols + 6.0, -5), VPoint2D(img.cols + 4.0, img.rows + 7.0),
                           VPoint2D(-6, img.rows + 5.0)};
    VConstrainedDelaunay cd(q[0], q[1], q[2], q[3]);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> ux(0, img.cols), uy(0, img.rows);
    for (int k = 0; k < 300; ++k)
        cd.insert_point(VPoint2D(ux(rng), uy(rng)));
    cd.add_contour(ring, true);
    std::vector<Segment> cs;
    // The modulo adds the closing segment from the last sample to the first, matching the closed
    // contour requested above.
    for (size_t k = 0; k < ring.size(); ++k)
        cs.push_back({ring[k], ring[(k + 1) % ring.size()]});
    expect_sound(cd, cs, quad_area(q));
    // 4 corners, 300 random points and 200 outline samples; vertices from crossings would come on
    // top.
    EXPECT_GE(cd.inq_no_points(), 504);
}

TEST(VCircle, InCircleIsStrictAndFollowsOrientation)
{
    const VPoint2D a(0, 0), b(1, 0), c(0, 1);
    EXPECT_TRUE(VCircle::in_circle(a, b, c, VPoint2D(0.5, 0.5)));
    EXPECT_FALSE(VCircle::in_circle(a, b, c, VPoint2D(1, 1)));  // on the circle
    // The same inner point as in the first check, but with b and c exchanged. The predicate does
    // not correct for winding, so callers must pass the triangle counterclockwise.
    EXPECT_FALSE(VCircle::in_circle(a, c, b, VPoint2D(0.5, 0.5)));  // clockwise
    EXPECT_FALSE(VCircle::in_circle(a, b, c, VPoint2D(2, 2)));
    EXPECT_TRUE(VCircle(VPoint2D(0, 0), 1).inq_contains_point(VPoint2D(1, 0)));
    EXPECT_FALSE(VCircle(VPoint2D(0, 0), 1).inq_contains_point_strictly(VPoint2D(1, 0)));
}

// The fuzz seeds and findings, then random byte strings, through the
// harness's checks (which abort on a bad triangle).
TEST(VConstrainedDelaunay, FuzzCorpusAndRandomBytes)
{
    visiontest::Messages quiet;
    int files = 0;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_constrained_delaunay")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_constrained_delaunay_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
            ++files;
        }
    // A missing or empty corpus directory would otherwise let the loop pass without running
    // anything.
    EXPECT_GE(files, 5);
    std::mt19937 rng(11);
    for (int k = 0; k < 300; ++k) {
        // Lengths run from 8 to 207 bytes. The fixed seed makes a failing input come up again on
        // the next run.
        std::vector<uint8_t> bytes(8 + rng() % 200);
        for (uint8_t& v : bytes)
            v = static_cast<uint8_t>(rng() % 256);
        fuzz_constrained_delaunay_one(bytes.data(), bytes.size());
    }
}
