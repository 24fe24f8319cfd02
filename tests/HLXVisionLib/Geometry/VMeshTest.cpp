// The triangle mesh: lazy refresh over the constrained triangulation,
// additions and their failures, copies and snapshots, queries, and the
// point and data mappings, checked against OpenCV and scipy.
#include "HLXVisionLib/Geometry/VMesh.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <random>
#include <set>

using namespace HLXVisionLib;

namespace {

using Corner = std::pair<double, double>;
using CornerTriple = std::array<Corner, 3>;

// Orders the three corners by x, then y, so triangles that list the same corners from another
// start or in the other direction compare equal.
CornerTriple sorted_corners(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c)
{
    CornerTriple t = {{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}}};
    std::sort(t.begin(), t.end());
    return t;
}

// Collects the triangles as a set, so two meshes can be compared whatever the order of their
// triangles and vertices. Coordinates are matched exactly, without tolerance, and a triangle
// listed twice would show up once.
std::set<CornerTriple> corner_set(VMesh& m)
{
    std::set<CornerTriple> out;
    for (const VTriangle& t : m.inq_triangles())
        out.insert(sorted_corners(t.inq_corner1(), t.inq_corner2(), t.inq_corner3()));
    return out;
}

// Random points on a 1/4096 grid, exact in single precision (OpenCV's
// subdivision takes floats).
std::vector<VPoint2D> grid_points(int n, double lo, double hi, unsigned seed)
{
    // The + 1 and - 1 keep each coordinate strictly between lo and hi, so no point lands on a
    // frame with those limits. For 0 to 100 the integers run from 1 to 409599, which need 19 bits
    // and fit a float's 24.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(static_cast<int>(lo * 4096) + 1, static_cast<int>(hi * 4096) - 1);
    std::vector<VPoint2D> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(u(rng) / 4096.0, u(rng) / 4096.0);
    return out;
}

// Tells whether the mesh has an edge between two positions, in either direction. The mesh is
// refreshed first, because edges are pairs of vertex indices and only make sense with the point
// list of the same state.
bool mesh_has_edge(VMesh& m, const VPoint2D& a, const VPoint2D& b)
{
    const VPoint2DVec p = m.inq_point_vec(true);
    for (const VMesh::Edge& e : m.inq_edges(true)) {
        const VPoint2D& u = p[static_cast<unsigned>(e.first)];
        const VPoint2D& v = p[static_cast<unsigned>(e.second)];
        if ((u.inq_is_close(a, 1e-9) && v.inq_is_close(b, 1e-9)) || (u.inq_is_close(b, 1e-9) && v.inq_is_close(a, 1e-9)))
            return true;
    }
    return false;
}

}  // namespace

TEST(VMesh, RectangleCornersComeFirstAndRefreshIsLazy)
{
    // Construction only records the corners' triangulation as pending. The flag passed to the
    // queries decides whether the tables are refreshed first: true refreshes, false reads them as
    // they stand.
    VMesh m(VRect(VPoint2D(5, 5), 10, 10, 0));
    EXPECT_FALSE(m.inq_updated());
    EXPECT_EQ(m.inq_no_triangles(true), 2u);
    ASSERT_EQ(m.inq_no_vertices(), 4u);
    // Corners 1, 3, 4, 2 of the rectangle.
    EXPECT_EQ(m.inq_vertex(0, false), VPoint2D(0, 0));
    EXPECT_EQ(m.inq_vertex(1, false), VPoint2D(10, 0));
    EXPECT_EQ(m.inq_vertex(2, false), VPoint2D(10, 10));
    EXPECT_EQ(m.inq_vertex(3, false), VPoint2D(0, 10));

    EXPECT_TRUE(m.add_point(VPoint2D(5, 5)));
    // The new point is pending, so the count is still the old 2. The call without an argument
    // behaves like false; only true brings in the point and splits the square into 4 triangles.
    EXPECT_EQ(m.inq_no_triangles(false), 2u);
    EXPECT_EQ(m.inq_no_triangles(), 2u);
    EXPECT_EQ(m.inq_no_triangles(true), 4u);
    EXPECT_EQ(m.inq_vertex(4, false), VPoint2D(5, 5));
    EXPECT_EQ(m.inq_triangles_using_point(4).size(), 4u);
    // Four sides and four spokes from the centre to the corners. Each edge is counted once,
    // although a spoke belongs to two triangles.
    EXPECT_EQ(m.inq_no_edges(), 8u);

    // The other constructors give the same corners.
    VMesh from_array(VArray(10, 10));
    EXPECT_EQ(from_array.inq_point_vec(true), VMesh(VRect(VPoint2D(5, 5), 10, 10, 0)).inq_point_vec(true));
    VMesh from_quad(VQuad(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(5, 3), VPoint2D(-1, 3)));
    EXPECT_EQ(from_quad.inq_vertex(2, true), VPoint2D(5, 3));
    VMesh from_list(std::vector<VPoint2D>{{0, 0}, {8, 0}, {8, 8}, {0, 8}, {2, 3}, {6, 5}});
    EXPECT_EQ(from_list.inq_no_vertices(), 6u);
    // With 6 points, 4 of them on the outline, any full triangulation has 2 * 6 - 2 - 4 = 6
    // triangles.
    EXPECT_EQ(from_list.inq_no_triangles(true), 6u);
}

// The Delaunay triangulation is unique unless four points share an empty circle, so two
// independent implementations must find the same triangles. Grid coordinates survive the
// conversion to float unchanged, which is what allows exact comparison.
TEST(VMesh, RandomPointsGiveOpenCvsDelaunayTriangles)
{
    for (unsigned seed : {3u, 17u, 40u}) {
        SCOPED_TRACE(seed);
        const std::vector<VPoint2D> pts = grid_points(300, 0, 100, seed);
        VMesh m(VRect(VPoint2D(50, 50), 100, 100, 0));
        EXPECT_TRUE(m.add(pts));

        // The subdivision's outer vertices lie a few times its rectangle
        // away; a wide rectangle keeps them out of the hull triangles'
        // circles.
        cv::Subdiv2D sub(cv::Rect(-100000, -100000, 200100, 200100));
        for (const VPoint2D& p : {VPoint2D(0, 0), VPoint2D(100, 0), VPoint2D(100, 100), VPoint2D(0, 100)})
            sub.insert(cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)));
        for (const VPoint2D& p : pts)
            sub.insert(cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)));
        std::vector<cv::Vec6f> list;
        sub.getTriangleList(list);
        std::set<CornerTriple> theirs;
        for (const cv::Vec6f& t : list) {
            // Triangles that use one of the subdivision's own outer vertices are dropped: those
            // vertices lie far outside 0 to 100, while all inserted points lie within it.
            bool inside = true;
            for (int k = 0; k < 6; ++k)
                inside = inside && t[k] >= 0 && t[k] <= 100;
            if (inside)
                theirs.insert(sorted_corners(VPoint2D(t[0], t[1]), VPoint2D(t[2], t[3]), VPoint2D(t[4], t[5])));
        }
        // 300 points plus the 4 corners, so no point was merged or refused.
        EXPECT_EQ(m.inq_no_vertices(), 304u);
        EXPECT_EQ(corner_set(m), theirs);
    }
}

// Inserts constraints among random points and checks two things: the constraints appear as edges,
// and the mesh still covers the frame exactly.
TEST(VMesh, ConstraintsBecomeEdgesAndTheTrianglesTileTheRectangle)
{
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(1, 79);
    const VRect frame(VPoint2D(40, 30), 80, 60, 0);
    VMesh m(frame);
    m.add(grid_points(150, 1, 59, 5));
    // Short disjoint segments: each one an edge of its own.
    std::vector<VLineSegment2D> segs;
    for (int k = 0; k < 10; ++k) {
        // Consecutive segments are 3 apart in x, for example 6.5 to 9.5, so none can touch another
        // and be split.
        const VPoint2D a(8 * k + 1.5, 10 + 3 * k), b(8 * k + 6.5, 14 + 3 * k);
        segs.emplace_back(a, b);
    }
    EXPECT_TRUE(m.add_line_segments(segs));
    // The turned box spans about x 19.6 to 40.4 and y 33.3 to 46.7. The segments only reach that
    // height from x = 57.5 on, so the box does not cut them and each must remain one edge.
    const VRect boxed(VPoint2D(30, 40), 20, 6, 0.4);
    EXPECT_TRUE(m.add_rect(boxed));
    for (const VLineSegment2D& s : segs)
        EXPECT_TRUE(mesh_has_edge(m, s.point_1, s.point_2));
    const VLineSegment2DVec sides = boxed.inq_line_segments();
    double area = 0;
    // Every triangle inside the frame and of some area, and the areas sum
    // to the frame's: the triangles tile it without overlap.
    for (const VTriangle& t : m.inq_triangles()) {
        EXPECT_GT(t.inq_area(), 1e-12);
        EXPECT_TRUE(t.inq_in_rect(frame));
        area += t.inq_area();
    }
    EXPECT_NEAR(area, 80 * 60, 1e-9 * 4800);
    // Each side of the turned box is a chain of mesh edges: its interior
    // points lie on no triangle's inside.
    for (unsigned k = 0; k < 4; ++k)
        for (const VTriangle& t : m.inq_triangles()) {
            // A point on an edge has a barycentric coordinate of zero in the triangles beside it.
            // If a side cut through a triangle instead of following edges, the probe could have
            // all three coordinates above 1e-9.
            const VPoint2D mid = sides[k].inq_point_at_prop_along(0.37);
            const VPoint3D b = t.inq_barycentric(mid);
            const bool strictly_inside = b.x > 1e-9 && b.y > 1e-9 && b.z > 1e-9;
            EXPECT_FALSE(strictly_inside);
        }
}

// Goes through refused additions and out-of-range queries. Each refusal is checked by its return
// value, most also by the exact warning, and the vertex counts show that the mesh stayed as it
// was.
TEST(VMesh, AdditionsAndTheirFailures)
{
    visiontest::Messages msgs;
    VMesh m(VRect(VPoint2D(5, 5), 10, 10, 0));
    // Refreshed up front, so that inq_updated() staying true below shows that the refused segment
    // left nothing pending.
    m.update_if_necessary();
    // An unset end point: false without a warning, and later segments skipped.
    const VLineSegment2D unset(VPoint2D(1, 1, false), VPoint2D(4, 4));
    EXPECT_FALSE(m.add_line_segment(unset));
    EXPECT_TRUE(m.inq_updated());
    EXPECT_FALSE(m.add_line_segments(std::vector<VLineSegment2D>{unset, VLineSegment2D(VPoint2D(2, 2), VPoint2D(8, 3))}));
    // The second segment was valid, but the list stops at the first failure, so neither of its end
    // points became a vertex.
    EXPECT_EQ(m.inq_no_vertices(), 4u);
    EXPECT_EQ(msgs.count(), 0u);

    // Points come as two rows, x above y, so three rows are refused. A 2 by 0 array has the right
    // shape and adds nothing, which is a success.
    EXPECT_FALSE(m.add(VArray(3, 5)));
    EXPECT_TRUE(msgs.has("VMesh::add -- the array is not the correct size\n"));
    EXPECT_TRUE(m.add(VArray(2, 0)));
    VArray two(2, 2);
    // Row by row the data is 2, 7 and then 3, 6, which reads column by column as the points (2, 3)
    // and (7, 6).
    two.inq_data_ptr()[0] = 2;
    two.inq_data_ptr()[1] = 7;
    two.inq_data_ptr()[2] = 3;
    two.inq_data_ptr()[3] = 6;
    EXPECT_TRUE(m.add(two));
    EXPECT_EQ(m.inq_vertex(4, true), VPoint2D(2, 3));
    EXPECT_EQ(m.inq_vertex(5, true), VPoint2D(7, 6));

    const unsigned int tris = m.inq_no_triangles(true);
    EXPECT_EQ(m.inq_mesh_triangle(99, true), VMeshTriangle(0, 0, 0));
    EXPECT_TRUE(msgs.has("VMesh::inq_mesh_triangle -- index out of range\n"));
    // tris is the first index past the end, so the bound itself is tested. The queries here answer
    // with a default value plus a warning instead of failing hard.
    EXPECT_EQ(m.inq_triangle(tris, false), VTriangle());
    EXPECT_TRUE(msgs.has("VMesh::inq_triangle -- index out of range\n"));
    EXPECT_FALSE(m.inq_vertex(99, false).inq_is_set());
    EXPECT_TRUE(msgs.has("VMesh::inq_vertex -- index is out of range\n"));
    EXPECT_EQ(m.inq_edge(1000), VMesh::Edge(0, 0));
    EXPECT_TRUE(msgs.has("VMesh::inq_edge -- index is out of range\n"));

    VPoint2DVec fewer = m.inq_point_vec(true);
    // set_points moves existing vertices one by one, so the list must hold one position per
    // vertex. Five positions for six vertices are refused and the mesh keeps its six.
    fewer.resize(static_cast<int>(fewer.inq_no_points()) - 1);
    EXPECT_FALSE(m.set_points(fewer));
    EXPECT_TRUE(msgs.has("VMesh::set_points -- different number of points to those in mesh \n"));
    EXPECT_EQ(m.inq_no_vertices(), 6u);
    EXPECT_FALSE(m.transform(nullptr));
    EXPECT_TRUE(msgs.has("VMesh::transform -- transformation pointer is NULL\n"));

    VMesh none;
    EXPECT_FALSE(none.add_point(VPoint2D(1, 1)));
    EXPECT_TRUE(msgs.has("VMesh::add point -- triangulator does not exist\n"));
    EXPECT_FALSE(none.add_line_segment(VLineSegment2D(VPoint2D(1, 1), VPoint2D(2, 2))));
    EXPECT_TRUE(msgs.has("VMesh::add point -- delaunay triangulation object does not exist\n"));
    // An empty list succeeds even without a triangulator, since there is nothing to insert. Three
    // points are too few for init, which leaves the mesh without a triangulator.
    EXPECT_TRUE(none.add(std::vector<VPoint2D>()));
    EXPECT_FALSE(none.init(std::vector<VPoint2D>{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_FALSE(none.inq_has_triangulator());
}

TEST(VMesh, BadPointsAndSegmentsAddNothing)
{
    VMesh m(VRect(VPoint2D(5, 5), 10, 10, 0));
    const double nan = std::nan("");
    // A not-a-number coordinate, a point outside the outline and a repeat of a corner all return
    // true. The result therefore does not tell whether a vertex was added; only the vertex count
    // does.
    EXPECT_TRUE(m.add_point(VPoint2D(nan, 3)));
    EXPECT_TRUE(m.add_point(VPoint2D(50, 50)));
    EXPECT_TRUE(m.add_point(VPoint2D(0, 0)));
    EXPECT_TRUE(m.add_line_segment(VLineSegment2D(VPoint2D(3, 3), VPoint2D(3, 3))));
    EXPECT_TRUE(m.add_line_segment(VLineSegment2D(VPoint2D(nan, 3), VPoint2D(3, 4))));
    // The bound leaves room for one vertex beyond the four corners, whichever way the zero-length
    // segment at (3, 3) is treated.
    EXPECT_LE(m.inq_no_vertices(), 5u);
    double area = 0;
    for (const VTriangle& t : m.inq_triangles())
        area += t.inq_area();
    // The triangles must still cover the 10 by 10 square; a bad coordinate that got in would spoil
    // the sum.
    EXPECT_NEAR(area, 100, 1e-9);
    // Four points on one line enclose no area and give no triangles. The later point (1, 2) lies
    // off that line, yet the count stays 0.
    VMesh degenerate(VPoint2D(0, 0), VPoint2D(1, 1), VPoint2D(2, 2), VPoint2D(3, 3));
    EXPECT_EQ(degenerate.inq_no_triangles(true), 0u);
    EXPECT_TRUE(degenerate.add_point(VPoint2D(1, 2)));
    EXPECT_EQ(degenerate.inq_no_triangles(true), 0u);
}

TEST(VMesh, CopyReportsWhatTheSourceReports)
{
    // The constraint forces the diagonal that Delaunay would not choose.
    VMesh src(VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), VPoint2D(0, 10));
    src.add(std::vector<VPoint2D>{{5, 1}, {5, 9}, {1, 5}, {9, 5}});
    src.add_line_segment(VLineSegment2D(VPoint2D(1, 5), VPoint2D(9, 5)));
    // Copied while the additions are pending.
    VMesh copy(src);
    // Copying brings the pending additions in, so the copy starts up to date and has a
    // triangulator of its own.
    EXPECT_TRUE(copy.inq_updated());
    EXPECT_TRUE(copy.inq_has_triangulator());
    EXPECT_EQ(copy.inq_no_triangles(), src.inq_no_triangles(true));
    // Compared position by position, so the copy must keep the order of triangles and corners.
    // Callers may then use one triangle index for both meshes.
    const ZIntVector ci = copy.inq_z_tris_int(), si = src.inq_z_tris_int();
    ASSERT_EQ(ci.inq_size(), si.inq_size());
    for (int k = 0; k < ci.inq_size(); ++k)
        EXPECT_EQ(ci[k], si[k]);
    EXPECT_EQ(corner_set(copy), corner_set(src));
    EXPECT_TRUE(mesh_has_edge(copy, VPoint2D(1, 5), VPoint2D(9, 5)));
    EXPECT_EQ(copy.inq_point_vec(true), src.inq_point_vec(true));

    // Blending keeps the triangles and moves the points halfway.
    VMesh moved(src);
    // No rotation, scale 1 and a move by (4, -2). The half-way blend below must therefore shift
    // each vertex by (2, -1).
    VTransform2DSim shift(0, 1, 4, -2);
    moved.transform(&shift);
    const VMesh half = src.inq_weighted_sum_with_self(moved, 0.5);
    // half is const, and the queries that refresh need a mesh they can change, hence the copy.
    VMesh half_copy(half);
    EXPECT_EQ(corner_set(half_copy).size(), corner_set(src).size());
    for (unsigned i = 0; i < half_copy.inq_no_vertices(); ++i) {
        EXPECT_DOUBLE_EQ(half_copy.inq_vertex(i, true).x, src.inq_vertex(i, true).x + 2);
        EXPECT_DOUBLE_EQ(half_copy.inq_vertex(i, true).y, src.inq_vertex(i, true).y - 1);
    }
    std::vector<VMeshTriangle> a, b;
    for (unsigned i = 0; i < half_copy.inq_no_triangles(true); ++i) {
        a.push_back(half_copy.inq_mesh_triangle(i, false));
        b.push_back(src.inq_mesh_triangle(i, false));
    }
    // Index triples are equal, not just their number, so the blend changed positions only and kept
    // the connections.
    EXPECT_EQ(a, b);
    // w is clamped.
    const VMesh beyond = src.inq_weighted_sum_with_self(moved, 7);
    EXPECT_EQ(beyond.inq_point_vec(), moved.inq_point_vec());
    // A later addition to the copy goes through its own triangulator.
    VMesh grow(src);
    EXPECT_TRUE(grow.add_point(VPoint2D(2, 2)));
    // src still has its old count, so the two meshes do not share one triangulator.
    EXPECT_EQ(grow.inq_no_vertices(), src.inq_no_vertices() + 1);
}

TEST(VMesh, AssignmentIsASnapshot)
{
    visiontest::Messages msgs;
    VMesh src(VRect(VPoint2D(5, 5), 10, 10, 0));
    src.add_point(VPoint2D(3, 4));
    VMesh snap;
    // Unlike the copy constructor, assignment leaves the target without a triangulator. The
    // source's pending point still arrives, which is why 4 triangles are found, but nothing can be
    // added afterwards.
    snap = src;
    EXPECT_FALSE(snap.inq_has_triangulator());
    EXPECT_EQ(snap.inq_no_triangles(true), 4u);
    EXPECT_FALSE(snap.add_point(VPoint2D(6, 6)));
    EXPECT_TRUE(msgs.has("VMesh::add point -- triangulator does not exist\n"));
    EXPECT_FALSE(snap.add_rect(VRect(VPoint2D(5, 5), 2, 2, 0)));
    EXPECT_TRUE(msgs.has("VMesh::add point -- delaunay triangulation object does not exist\n"));
    EXPECT_EQ(snap.inq_no_triangles(true), 4u);
    // Its points move, its triangles stay.
    VPoint2DVec p = snap.inq_point_vec(true);
    p[4] = VPoint2D(7, 7);
    // Moving vertices needs only the tables, so it works on a snapshot, where add_point and
    // add_rect fail.
    EXPECT_TRUE(snap.set_points(p));
    EXPECT_EQ(snap.inq_vertex(4, true), VPoint2D(7, 7));
    EXPECT_EQ(snap.inq_no_triangles(true), 4u);
    // The source refreshes from its triangulator after further additions,
    // which drops moved points.
    src.inq_no_triangles(true);
    VPoint2DVec q = src.inq_point_vec(true);
    q[4] = VPoint2D(1, 9);
    src.set_points(q);
    // Asking for a refresh does not undo the move by itself, because nothing is pending. The next
    // add_point makes the tables stale, and rebuilding them puts vertex 4 back at (3, 4), so move
    // points only after the last addition.
    EXPECT_EQ(src.inq_vertex(4, true), VPoint2D(1, 9));
    src.add_point(VPoint2D(8, 2));
    EXPECT_EQ(src.inq_vertex(4, true), VPoint2D(3, 4));
}

TEST(VMesh, NeighboursAndSegmentsAroundAVertex)
{
    VMesh m(VRect(VPoint2D(5, 5), 10, 10, 0));
    m.add_point(VPoint2D(5, 5));
    // The centre's neighbours, two per triangle: the four sides.
    const std::vector<VPoint2D> nb = m.inq_neighboring_points(4);
    ASSERT_EQ(nb.size(), 8u);
    // Sets of sets ignore both the order of the pairs and the order within a pair. Each pair is
    // the side opposite the centre in one triangle.
    std::set<std::set<VPoint2D>> pairs;
    for (size_t k = 0; k < nb.size(); k += 2)
        pairs.insert({nb[k], nb[k + 1]});
    const std::set<std::set<VPoint2D>> sides = {{VPoint2D(0, 0), VPoint2D(10, 0)},
                                                {VPoint2D(10, 0), VPoint2D(10, 10)},
                                                {VPoint2D(10, 10), VPoint2D(0, 10)},
                                                {VPoint2D(0, 10), VPoint2D(0, 0)}};
    EXPECT_EQ(pairs, sides);
    // First vertex: second and third; second: first and third; third:
    // second and first.
    for (unsigned v = 0; v < 5; ++v) {
        const std::vector<VPoint2D> around = m.inq_neighboring_points(v);
        const std::vector<VMeshTriangle> using_v = m.inq_triangles_using_point(v);
        ASSERT_EQ(around.size(), 2 * using_v.size());
        for (size_t at = 0; at < using_v.size(); ++at) {
            const VMeshTriangle& t = using_v[at];
            const int k = static_cast<int>(v);
            // Picks the other two corners in the order described above. For the triangle (4, 0, 1)
            // and v = 1, the third corner, that gives a = 0 and b = 4.
            const int a = t.i0 == k ? t.i1 : t.i1 == k ? t.i0 : t.i1;
            const int b = t.i0 == k ? t.i2 : t.i1 == k ? t.i2 : t.i0;
            EXPECT_EQ(around[2 * at], m.inq_vertex(static_cast<unsigned>(a), false));
            EXPECT_EQ(around[2 * at + 1], m.inq_vertex(static_cast<unsigned>(b), false));
        }
    }
    EXPECT_EQ(m.inq_triangles_using_point(0).size(), 2u);
    const VLineSegment2DVec segs = m.inq_line_segments();
    // Three segments for each of the 4 triangles, so an inner edge appears twice, unlike in the
    // edge list. Triangle k starts at 3 * k: segs[3] is the first side of triangle 1 and segs[5]
    // closes it back to its first corner.
    ASSERT_EQ(segs.inq_size(), 12u);
    const VTriangle t1 = m.inq_triangle(1, false);
    EXPECT_EQ(segs[3], VLineSegment2D(t1.inq_corner1(), t1.inq_corner2()));
    EXPECT_EQ(segs[5], VLineSegment2D(t1.inq_corner3(), t1.inq_corner1()));
}

TEST(VMesh, SixteenBitIndicesRefuseLargeMeshes)
{
    visiontest::Messages msgs;
    VMesh small(VRect(VPoint2D(5, 5), 10, 10, 0));
    small.add_point(VPoint2D(4, 3));
    const ZShortVectorN s = small.inq_z_tris();
    const ZIntVector i = small.inq_z_tris_int();
    ASSERT_EQ(s.inq_size(), 12);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(s[k], i[k]);
    // Each triangle takes three consecutive entries, so entry 3 * 2 + 1 is the middle corner of
    // triangle 2.
    EXPECT_EQ(i[3 * 2 + 1], small.inq_mesh_triangle(2, false).i1);

    VMesh big(VRect(VPoint2D(500, 500), 1000, 1000, 0));
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(1, 999);
    std::vector<VPoint2D> pts;
    // With the 4 corners the mesh has up to 32804 vertices. A signed 16-bit index ends at 32767,
    // so more than 32768 vertices means that at least one index does not fit.
    for (int k = 0; k < 32800; ++k)
        pts.emplace_back(u(rng), u(rng));
    big.add(pts);
    ASSERT_GT(big.inq_no_vertices(), 32768u);
    // The 16-bit form returns nothing at all rather than wrapped indices. The int form still
    // delivers the whole mesh, three entries per triangle.
    EXPECT_EQ(big.inq_z_tris().inq_size(), 0);
    EXPECT_TRUE(msgs.has("VMesh::inq_z_tris -- a vertex index does not fit in 16 bits\n"));
    EXPECT_EQ(static_cast<unsigned>(big.inq_z_tris_int().inq_size()), 3 * big.inq_no_triangles());
}

TEST(VMesh, TransformPointMatchesOpenCvsAffineMap)
{
    VMesh before(VRect(VPoint2D(50, 40), 100, 80, 0));
    before.add(grid_points(40, 1, 79, 21));
    before.update_if_necessary();
    // Copied after the refresh, so triangle i joins the same vertices in both meshes. The
    // comparison below relies on that pairing.
    VMesh after(before);
    std::mt19937 rng(4);
    std::normal_distribution<double> n(0, 1.5);
    VPoint2DVec moved = after.inq_point_vec(true);
    // Starts at 4 to leave the rectangle's corners in place, so that both meshes keep the same
    // outline.
    for (unsigned i = 4; i < moved.inq_no_points(); ++i)
        moved[i] = VPoint2D(moved[i].x + n(rng), moved[i].y + n(rng));
    ASSERT_TRUE(after.set_points(moved));

    std::uniform_real_distribution<double> ux(0.5, 99.5), uy(0.5, 79.5);
    for (int k = 0; k < 200; ++k) {
        const VPoint2D p(ux(rng), uy(rng));
        VTriangle t;
        // Returns the index of the triangle that holds p and fills in its corners. The probes stay
        // 0.5 inside the frame, so a triangle must be found.
        const int i = before.inq_mesh_triangle_index(p, &t);
        ASSERT_GE(i, 0);
        const VTriangle to = after.inq_triangle(static_cast<unsigned>(i), false);
        const cv::Point2f src[3] = {{static_cast<float>(t.inq_corner1().x), static_cast<float>(t.inq_corner1().y)},
                                    {static_cast<float>(t.inq_corner2().x), static_cast<float>(t.inq_corner2().y)},
                                    {static_cast<float>(t.inq_corner3().x), static_cast<float>(t.inq_corner3().y)}};
        const cv::Point2f dst[3] = {{static_cast<float>(to.inq_corner1().x), static_cast<float>(to.inq_corner1().y)},
                                    {static_cast<float>(to.inq_corner2().x), static_cast<float>(to.inq_corner2().y)},
                                    {static_cast<float>(to.inq_corner3().x), static_cast<float>(to.inq_corner3().y)}};
        // Three corner pairs fix one affine map, returned as a 2 by 3 matrix of doubles. Moving a
        // point by its barycentric weights is that same map, so transform_point must agree with
        // it.
        const cv::Mat a = cv::getAffineTransform(src, dst);
        const double ex = a.at<double>(0, 0) * p.x + a.at<double>(0, 1) * p.y + a.at<double>(0, 2);
        const double ey = a.at<double>(1, 0) * p.x + a.at<double>(1, 1) * p.y + a.at<double>(1, 2);
        const VPoint2D q = before.transform_point(p, after);
        // The float corners OpenCV takes limit the agreement.
        EXPECT_NEAR(q.x, ex, 1e-3);
        EXPECT_NEAR(q.y, ey, 1e-3);
    }
    // A centroid maps onto the centroid; a point outside stays.
    const VTriangle t3 = before.inq_triangle(3, false), u3 = after.inq_triangle(3, false);
    // The centroid has weight 1/3 at each corner, so its image needs no OpenCV. That avoids the
    // float rounding and allows the tighter bound of 1e-9.
    const VPoint2D c = (t3.inq_corner1() + t3.inq_corner2() + t3.inq_corner3()) / 3;
    const VPoint2D d = (u3.inq_corner1() + u3.inq_corner2() + u3.inq_corner3()) / 3;
    const VPoint2D mapped = before.transform_point(c, after);
    EXPECT_NEAR(mapped.x, d.x, 1e-9);
    EXPECT_NEAR(mapped.y, d.y, 1e-9);
    EXPECT_EQ(before.transform_point(VPoint2D(-5, 3), after), VPoint2D(-5, 3));
    VTriangle untouched(VPoint2D(1, 2), VPoint2D(3, 4), VPoint2D(5, 7));
    // An empty mesh holds no triangle: the index is -1 and the output triangle is not written, so
    // test the index before reading it.
    EXPECT_EQ(VMesh().inq_mesh_triangle_index(VPoint2D(1, 1), &untouched), -1);
    EXPECT_EQ(untouched, VTriangle(VPoint2D(1, 2), VPoint2D(3, 4), VPoint2D(5, 7)));
}

// Samples vertex data on a pixel grid and checks it three ways: a linear function that must come
// out exactly, samples that fall on vertices, and scipy's interpolator for the noise layer.
TEST(VMesh, InterpolatedVertexDataMatchesScipy)
{
    VMesh m(VRect(VPoint2D(15, 10), 30, 20, 0));
    m.add(grid_points(25, 0.5, 19.5, 2));
    // Vertices on sample points take their own data.
    m.add_point(VPoint2D(10, 10));
    m.add_point(VPoint2D(20.5, 5));
    const unsigned n = m.inq_no_vertices();
    const VPoint2DVec p = m.inq_point_vec(true);
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> u(-1, 1);
    // One row per quantity and one column per vertex, so the noise row starts at offset n. Each
    // row becomes one layer of the result.
    VArray data(2, n);
    for (unsigned k = 0; k < n; ++k) {
        // Layer 0 linear in the position (reproduced exactly), layer 1 noise.
        data.inq_data_ptr()[k] = 0.3 * p[k].x - 0.7 * p[k].y + 2;
        data.inq_data_ptr()[n + k] = u(rng);
    }
    const double scale = 2;
    const VArray out = m.inq_interpolate_data_at_vertices(data, scale);
    // The 30 by 20 mesh at scale 2 gives 60 columns and 40 rows. Pixel (i, j) samples the position
    // x = j / 2, y = i / 2.
    ASSERT_EQ(out.inq_no_rows(), 40u);
    ASSERT_EQ(out.inq_no_cols(), 60u);
    ASSERT_EQ(out.inq_no_layers(), 2u);
    for (unsigned i = 0; i < 40; ++i)
        for (unsigned j = 0; j < 60; ++j)
            ASSERT_NEAR(*out.inq_data_ptr(i, j, 0), 0.3 * (j / scale) - 0.7 * (i / scale) + 2, 1e-9) << i << " " << j;
    const int v1 = p.inq_point_index(VPoint2D(10, 10)), v2 = p.inq_point_index(VPoint2D(20.5, 5));
    // A result below 4 would mean that the point was not found or is a corner of the rectangle.
    ASSERT_GE(v1, 4);
    ASSERT_GE(v2, 4);
    // (10, 10) falls on row 20, column 20, and (20.5, 5) on row 10, column 41. Equality is exact,
    // so a sample on a vertex must not pick up rounding from the other corners.
    EXPECT_EQ(*out.inq_data_ptr(20, 20, 1), data.inq_data_ptr()[n + static_cast<unsigned>(v1)]);
    EXPECT_EQ(*out.inq_data_ptr(10, 41, 1), data.inq_data_ptr()[n + static_cast<unsigned>(v2)]);

    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VArray xy(2, n), noise(1, n), tris(m.inq_no_triangles(), 3);
    for (unsigned k = 0; k < n; ++k) {
        xy.inq_data_ptr()[k] = p[k].x;
        xy.inq_data_ptr()[n + k] = p[k].y;
        noise.inq_data_ptr()[k] = data.inq_data_ptr()[n + k];
    }
    for (unsigned t = 0; t < m.inq_no_triangles(); ++t) {
        const VMeshTriangle& tri = m.inq_mesh_triangle(t);
        tris.inq_data_ptr()[3 * t] = tri.i0;
        tris.inq_data_ptr()[3 * t + 1] = tri.i1;
        tris.inq_data_ptr()[3 * t + 2] = tri.i2;
    }
    // scipy's Delaunay of the same points is the same triangulation (no
    // constraints here); its linear interpolator is the reference.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
from scipy.spatial import Delaunay
from scipy.interpolate import LinearNDInterpolator
P = A[0].T
d = Delaunay(P)
mine = set(tuple(sorted(int(v) for v in t)) for t in A[2])
theirs = set(tuple(sorted(int(v) for v in t)) for t in d.simplices)
f = LinearNDInterpolator(d, A[1][0])
jj, ii = np.meshgrid(np.arange(60) / 2.0, np.arange(40) / 2.0)
out([1.0 if mine == theirs else 0.0], f(jj, ii))
)",
                                                          {xy, noise, tris});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    // Checked before the values: on other triangles the interpolated noise would differ without
    // either side being wrong.
    ASSERT_EQ(r.rows[0][0], 1.0);
    ASSERT_EQ(r.rows[1].size(), 2400u);
    for (unsigned k = 0; k < 2400; ++k)
        EXPECT_NEAR(out.inq_data_ptr()[2400 + k], r.rows[1][k], 1e-9) << k;
}

TEST(VMesh, InterpolationRefusesWhatItCannotSample)
{
    visiontest::Messages msgs;
    VMesh none;
    EXPECT_TRUE(none.inq_interpolate_data_at_vertices(VArray(1, 4), 1).inq_is_empty());
    EXPECT_TRUE(msgs.has("VMesh::inq_interpolate_data_at_vertices -- the mesh has fewer than four points\n"));
    VMesh m(VRect(VPoint2D(5, 5), 10, 10, 0));
    m.add_point(VPoint2D(3, 3));
    // The mesh has 5 vertices, so 4 columns are refused. With the right 5 columns, a scale of 0, a
    // scale that is not a number and one that would need about 1e13 pixels per side are refused
    // too.
    EXPECT_TRUE(m.inq_interpolate_data_at_vertices(VArray(1, 4), 1).inq_is_empty());
    EXPECT_TRUE(m.inq_interpolate_data_at_vertices(VArray(1, 5), 0).inq_is_empty());
    EXPECT_TRUE(m.inq_interpolate_data_at_vertices(VArray(1, 5), std::nan("")).inq_is_empty());
    EXPECT_TRUE(m.inq_interpolate_data_at_vertices(VArray(1, 5), 1e12).inq_is_empty());
    EXPECT_EQ(m.inq_interpolate_data_at_vertices(VArray(3, 5), 1.5).inq_no_layers(), 3u);
}

TEST(VMesh, MovingRescalingAndRemovingTriangles)
{
    VMesh m(VRect(VPoint2D(50, 25), 100, 50, 0));
    m.add(std::vector<VPoint2D>{{30, 20}, {70, 30}});
    const VMesh r = m.inq_rescale_mesh(100, 50, 300, 25);
    // The factors are 300 / 100 = 3 in x and 25 / 50 = 0.5 in y, taking (30, 20) to (90, 10) and
    // the corner (100, 50) to (300, 25).
    EXPECT_EQ(r.inq_point_vec()[4], VPoint2D(90, 10));
    EXPECT_EQ(r.inq_point_vec()[2], VPoint2D(300, 25));
    EXPECT_EQ(r.inq_no_triangles(), m.inq_no_triangles(true));

    VMesh turned(m);
    VTransform2DSim s(0.5, 2, 3, 4);
    EXPECT_TRUE(turned.transform(&s));
    for (unsigned i = 0; i < turned.inq_no_vertices(); ++i) {
        // m itself was refreshed above and is not changed by transforming its copy, so its
        // vertices still give the positions before the move.
        const VPoint2D e = s.apply(m.inq_vertex(i, false));
        EXPECT_NEAR(turned.inq_vertex(i, false).x, e.x, 1e-12);
        EXPECT_NEAR(turned.inq_vertex(i, false).y, e.y, 1e-12);
    }

    const unsigned before = m.inq_no_triangles(true);
    // Holds the outline and (30, 20) but not (70, 30). A triangle goes only if all three of its
    // corners are in the set, so each one that touches (70, 30) stays.
    std::set<VPoint2D> corners = {VPoint2D(0, 0), VPoint2D(100, 0), VPoint2D(100, 50), VPoint2D(0, 50),
                                  VPoint2D(30, 20)};
    unsigned expected_removed = 0;
    for (unsigned i = 0; i < before; ++i) {
        const VTriangle t = m.inq_triangle(i, false);
        expected_removed += corners.count(t.inq_corner1()) && corners.count(t.inq_corner2()) &&
                            corners.count(t.inq_corner3());
    }
    // Without a triangle to remove, the checks below would pass even if the call did nothing.
    ASSERT_GT(expected_removed, 0u);
    m.remove_triangles_that_only_touch_points(corners);
    // Read with false, so the count is that of the table as the removal left it, without asking
    // for a refresh.
    EXPECT_EQ(m.inq_no_triangles(false), before - expected_removed);
    for (const VTriangle& t : m.inq_triangles())
        EXPECT_FALSE(corners.count(t.inq_corner1()) && corners.count(t.inq_corner2()) && corners.count(t.inq_corner3()));
}
