/*
 * Keeps a triangulated set of points and answers queries about its triangles, edges and vertices.
 * Points and constraint edges go to a VConstrainedDelaunay object and clear the updated flag; the
 * next refreshing query runs update_if_necessary, which triangulates and copies triangles, edges
 * and points into cached arrays. Triangles refer to points by index, so the arrays belong
 * together. Const methods do not refresh the arrays, which may lag behind the latest additions.
 * Methods that move points change only the cached copy, and a rebuild after a later addition puts
 * the triangulator's positions back. An init must come before the first addition.
 */
#include "HLXVisionLib/Geometry/VMesh.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint3D.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/VConstrainedDelaunay.h"
#include "HLXVisionLib/Transforms/VTransform2DBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace HLXVisionLib {

namespace {

// Has static lifetime because the const inq_mesh_triangle returns a reference to it when the index
// is out of range.
const VMeshTriangle zero_triangle;

// Largest sample grid inq_interpolate_data_at_vertices makes (elements).
const double max_interpolation_elements = 1 << 30;

// A triangle's barycentric coordinates with the factors that do not depend
// on the point computed once; the arithmetic is VTriangle's, so the
// coordinates and the containment test agree with it exactly.
struct Barycentric
{
    // For corners (0,0), (4,0), (0,4) this gives k1x = k1y = -4, k2x = 4, k2y = 0 and d = 16; the
    // point (1,1) then has l1 = 8/16 = 0.5, l2 = 4/16 = 0.25 and l3 = 0.25.
    explicit Barycentric(const VTriangle& t)
    {
        const VPoint2D a = t.inq_corner1(), b = t.inq_corner2(), c = t.inq_corner3();
        k1x = b.y - c.y;
        k1y = c.x - b.x;
        k2x = c.y - a.y;
        k2y = a.x - c.x;
        cx = c.x;
        cy = c.y;
        d = k1x * (a.x - c.x) + k1y * (a.y - c.y);
    }
    // False, with l1 to l3 not valid, when p is outside (or d is 0).
    bool inside(double px, double py, double* l1, double* l2, double* l3) const
    {
        *l1 = (k1x * (px - cx) + k1y * (py - cy)) / d;
        *l2 = (k2x * (px - cx) + k2y * (py - cy)) / d;
        *l3 = 1.0 - *l1 - *l2;
        // l3 < 1 is strict, so the third corner itself does not count as inside. With d = 0 the
        // divisions give infinities or NaN, which fail these comparisons.
        return *l1 >= 0 && *l1 <= 1 && *l2 >= 0 && *l2 <= 1 && *l3 >= 0 && *l3 < 1;
    }
    // d is twice the signed area of the triangle, and 0 when the corners lie on one line.
    double k1x, k1y, k2x, k2y, cx, cy, d;
};

// The triangles of a mesh bucketed over a regular grid of cells by their
// bounding boxes, each cell listing its triangles in ascending order, so
// that the first triangle holding a point is the first of its cell's list
// that holds it.
class TriangleGrid
{
public:
    // t and b must run in parallel, b[i] being made from t[i], because find tests bary with
    // indices taken from tris.
    TriangleGrid(const std::vector<VTriangle>& t, const std::vector<Barycentric>& b) : tris(t), bary(b)
    {
        if (tris.empty())
            return;
        double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
        for (const VTriangle& tri : tris)
            for (const VPoint2D& p : tri.inq_corners()) {
                // One non-finite corner would stretch the box without limit and make the cell
                // scale useless.
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    continue;
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
        // Also true when no corner was finite, as x1 then still lies below x0. cells stays empty
        // and find falls back to a plain search.
        if (!(x1 > x0) || !(y1 > y0))
            return;
        // The square root gives about one cell per triangle: 10000 triangles make a grid of 100 by
        // 100. The cap of 2048 a side limits the memory for very large meshes.
        const double side = std::sqrt(static_cast<double>(tris.size()));
        nx = std::max(1, std::min(2048, static_cast<int>(side)));
        ny = nx;
        ox = x0;
        oy = y0;
        // Cells per unit of length, so (x - ox) * sx is a position counted in cells.
        sx = nx / (x1 - x0);
        sy = ny / (y1 - y0);
        // A point counted inside by the barycentric test may lie a rounding
        // error outside the corners' box: the boxes are widened a little.
        const double pad = 1e-9 * std::max(x1 - x0, y1 - y0);
        cells.assign(static_cast<size_t>(nx) * ny, std::vector<int>());
        for (size_t i = 0; i < tris.size(); ++i) {
            const std::vector<VPoint2D> c = tris[i].inq_corners();
            double bx0 = c[0].x, bx1 = c[0].x, by0 = c[0].y, by1 = c[0].y;
            for (const VPoint2D& p : c) {
                bx0 = std::min(bx0, p.x);
                bx1 = std::max(bx1, p.x);
                by0 = std::min(by0, p.y);
                by1 = std::max(by1, p.y);
            }
            // A box with an infinite edge has no meaningful cell range, so its triangle is listed
            // in no cell.
            if (!std::isfinite(bx0) || !std::isfinite(bx1) || !std::isfinite(by0) || !std::isfinite(by1))
                continue;
            // The clamp in cell_x and cell_y keeps a box widened past the border inside the grid.
            const int cx0 = cell_x(bx0 - pad), cx1 = cell_x(bx1 + pad);
            const int cy0 = cell_y(by0 - pad), cy1 = cell_y(by1 + pad);
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx)
                    cells[static_cast<size_t>(cy) * nx + cx].push_back(static_cast<int>(i));
        }
    }

    // The first triangle holding p, or -1.
    int find(const VPoint2D& p) const
    {
        if (cells.empty())
            return VTriangle::inq_index_of_triangle(tris, p);
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return -1;
        const double fx = (p.x - ox) * sx, fy = (p.y - oy) * sy;
        // Clamping would put a far point into a border cell and test that cell's list for nothing.
        // The margin of one cell leaves points just past the border, by rounding, to the exact
        // test.
        if (fx < -1 || fy < -1 || fx > nx + 1 || fy > ny + 1)
            return -1;
        double l1, l2, l3;
        // The list is in ascending order, so the first hit is the lowest index, the same answer a
        // search through all triangles gives. Flat triangles are passed over through d.
        for (int k : cells[static_cast<size_t>(cell_y(p.y)) * nx + cell_x(p.x)])
            if (bary[static_cast<size_t>(k)].d != 0 && bary[static_cast<size_t>(k)].inside(p.x, p.y, &l1, &l2, &l3))
                return k;
        return -1;
    }

private:
    int cell_x(double x) const { return clamp_cell((x - ox) * sx, nx); }
    int cell_y(double y) const { return clamp_cell((y - oy) * sy, ny); }
    static int clamp_cell(double f, int n)
    {
        // Written as a negation so that NaN also lands in cell 0. Both bounds are tested before
        // the cast, since converting a double that does not fit an int is undefined. With n = 10,
        // -0.3 gives 0, 3.6 gives 3 and 12 gives 9.
        if (!(f > 0))
            return 0;
        if (f >= n - 1)
            return n - 1;
        return static_cast<int>(f);
    }

    // The grid holds references only, so both vectors must outlive it and must not be resized
    // meanwhile.
    const std::vector<VTriangle>& tris;
    const std::vector<Barycentric>& bary;
    std::vector<std::vector<int>> cells;
    int nx = 0, ny = 0;
    double ox = 0, oy = 0, sx = 0, sy = 0;
};

}  // namespace

VMesh::VMesh() = default;

VMesh::VMesh(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4)
{
    init(p1, p2, p3, p4);
}

VMesh::VMesh(const VQuad& q)
{
    init(q.inq_corner1(), q.inq_corner2(), q.inq_corner3(), q.inq_corner4());
}

VMesh::VMesh(const VRect& r)
{
    init(r);
}

VMesh::VMesh(const VArray& a)
{
    init(a);
}

VMesh::VMesh(const std::vector<VPoint2D>& p)
{
    init(p);
}

// Copies the cached arrays, then gives the copy a triangulator of its own, so later additions to
// either mesh do not reach the other.
VMesh::VMesh(const VMesh& o) : triangles(o.triangles), edges(o.edges), points(o.points), updated(o.updated)
{
    // With additions pending, the source's arrays are out of date, so the result is taken from its
    // triangulator. The source's own arrays and flag stay as they were.
    if (!o.updated && o.triangulator) {
        o.triangulator->triangulate();
        triangles = o.triangulator->inq_triangles();
        edges = o.triangulator->inq_edges();
        points = o.triangulator->inq_points();
    }
    // init clears updated, so the flag has to be set after it; otherwise the next query would
    // replace the copied arrays with a triangulation that lacks the constraints. With fewer than
    // four points the copy has no triangulator and refuses additions.
    if (points.inq_no_points() >= 4)
        init(*points.inq_p_points());
    // The arrays are the source's, current: the new triangulator holds the
    // points for further additions but none of the source's constraints.
    updated = true;
}

VMesh::VMesh(VMesh&& o) noexcept
    : triangles(std::move(o.triangles)),
      edges(std::move(o.edges)),
      points(std::move(o.points)),
      triangulator(std::move(o.triangulator)),
      updated(o.updated)
{
    // The emptied source is marked current, so its next query does not attempt a rebuild.
    o.triangles.clear();
    o.edges.clear();
    o.updated = true;
}

// Unlike the copy constructor, this leaves the mesh without a triangulator: the arrays can be
// queried and moved, but add_point and add_line_segment return false until an init.
VMesh& VMesh::operator=(const VMesh& o)
{
    // Without this test, assigning a mesh to itself would destroy its triangulator in the reset
    // below.
    if (this == &o)
        return *this;
    triangulator.reset();
    triangles = o.triangles;
    edges = o.edges;
    points = o.points;
    updated = o.updated;
    if (!o.updated && o.triangulator) {
        // A snapshot of what the source reports, not of its stale arrays.
        o.triangulator->triangulate();
        triangles = o.triangulator->inq_triangles();
        edges = o.triangulator->inq_edges();
        points = o.triangulator->inq_points();
        updated = true;
    }
    return *this;
}

VMesh& VMesh::operator=(VMesh&& o) noexcept
{
    // Self-assignment must stop here, because the clears below would empty the mesh's own arrays.
    if (this == &o)
        return *this;
    triangles = std::move(o.triangles);
    edges = std::move(o.edges);
    points = std::move(o.points);
    triangulator = std::move(o.triangulator);
    updated = o.updated;
    o.triangles.clear();
    o.edges.clear();
    o.updated = true;
    return *this;
}

VMesh::~VMesh() = default;

// Starts a new triangulation: points and constraints given to an earlier triangulator are dropped
// with it. The cached arrays keep their old content until the next refreshing query.
bool VMesh::init_corners(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4)
{
    triangulator.reset(new VConstrainedDelaunay(p1, p2, p3, p4));
    updated = false;
    return true;
}

bool VMesh::init(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4)
{
    return init_corners(p1, p2, p3, p4);
}

bool VMesh::init(const VRect& r)
{
    // The corners go in as 1, 3, 4, 2, not in number order. inq_interpolate_data_at_vertices reads
    // its grid width from points[2] and its height from points[3], so the order has to be kept.
    return init_corners(r.inq_corner1(), r.inq_corner3(), r.inq_corner4(), r.inq_corner2());
}

bool VMesh::init(const VArray& a)
{
    return init(a.inq_rect());
}

bool VMesh::init(const std::vector<VPoint2D>& p)
{
    // Refused before anything is touched, so an existing mesh survives the failure.
    if (p.size() < 4) {
        VWarn("VMesh::init -- fewer than four points\n");
        return false;
    }
    // The first four points act as the corners of the triangulation and the rest are added to it,
    // so their order in p matters. init_corners has already cleared updated, which covers the
    // additions below.
    init_corners(p[0], p[1], p[2], p[3]);
    for (size_t i = 4; i < p.size(); ++i)
        triangulator->add_point(p[i]);
    return true;
}

// --- Additions -------------------------------------------------------------------

bool VMesh::add_point(const VPoint2D& p)
{
    if (!triangulator) {
        VWarn("VMesh::add point -- triangulator does not exist\n");
        return false;
    }
    triangulator->add_point(p);
    // Nothing is triangulated yet, so a run of additions costs a single rebuild at the next
    // refreshing query.
    updated = false;
    return true;
}

bool VMesh::add(const std::vector<VPoint2D>& p)
{
    // Stops at the first refusal; points added before it stay in the mesh. The other list versions
    // below behave the same way.
    for (const VPoint2D& q : p)
        if (!add_point(q))
            return false;
    return true;
}

bool VMesh::add_points(const VPoint2DVec& p)
{
    return add(*p.inq_p_points());
}

bool VMesh::add(const VArray& a)
{
    // One column per point, with the x values in row 0 and the y values in row 1. For n = 3, point
    // 1 is read from d[1] and d[4].
    if (a.inq_no_dims() > 2 || a.inq_no_rows() != 2) {
        VWarn("VMesh::add -- the array is not the correct size\n");
        return false;
    }
    const unsigned int n = a.inq_no_cols();
    const double* d = a.inq_data_ptr();
    for (unsigned int j = 0; j < n; ++j)
        if (!add_point(VPoint2D(d[j], d[n + j], true)))
            return false;
    return true;
}

bool VMesh::add_line_segment(const VLineSegment2D& s)
{
    if (!triangulator) {
        VWarn("VMesh::add point -- delaunay triangulation object does not exist\n");
        return false;
    }
    // An unset end point refuses the segment without a warning, and through the list versions it
    // also ends the rest of the list.
    if (!s.point_1.inq_is_set() || !s.point_2.inq_is_set())
        return false;
    triangulator->add_edge(s);
    updated = false;
    return true;
}

bool VMesh::add_line_segments(const VLineSegment2DVec& s)
{
    return add_line_segments(s.inq_vec());
}

bool VMesh::add_line_segments(const std::vector<VLineSegment2D>& s)
{
    for (const VLineSegment2D& seg : s)
        if (!add_line_segment(seg))
            return false;
    return true;
}

bool VMesh::add_contour(const VContour& c)
{
    // The outline goes in as constraint edges through add_line_segment, so it needs an init first
    // and fails on an unset end point.
    return add_line_segments(c.inq_line_segments());
}

bool VMesh::add_contours(const VContourVec& c)
{
    for (unsigned int i = 0; i < c.inq_size(); ++i)
        if (!add_contour(c[i]))
            return false;
    return true;
}

bool VMesh::add_contours(const std::vector<VContour>& c)
{
    for (const VContour& contour : c)
        if (!add_contour(contour))
            return false;
    return true;
}

bool VMesh::add_rect(const VRect& r)
{
    return add_line_segments(r.inq_line_segments());
}

bool VMesh::add_rects(const std::vector<VRect>& r)
{
    for (const VRect& rect : r)
        if (!add_rect(rect))
            return false;
    return true;
}

// --- Queries ---------------------------------------------------------------------

void VMesh::update_if_necessary()
{
    // Without a triangulator, as after a copy assignment, there is nothing to rebuild from and the
    // arrays stand as they are.
    if (updated || !triangulator)
        return;
    triangles.clear();
    edges.clear();
    points = VPoint2DVec();
    triangulator->triangulate();
    triangles = triangulator->inq_triangles();
    edges = triangulator->inq_edges();
    // All three arrays are replaced together because triangles and edges hold indices into points.
    // Positions changed by set_points or transform are overwritten here.
    points = triangulator->inq_points();
    updated = true;
}

unsigned int VMesh::inq_no_triangles(bool update)
{
    // With update false the count comes from the cached arrays and may miss recent additions; this
    // holds for the other methods that take the flag.
    if (update)
        update_if_necessary();
    return static_cast<unsigned int>(triangles.size());
}

unsigned int VMesh::inq_no_vertices()
{
    update_if_necessary();
    return points.inq_no_points();
}

unsigned int VMesh::inq_no_edges()
{
    update_if_necessary();
    return static_cast<unsigned int>(edges.size());
}

VMeshTriangle VMesh::inq_mesh_triangle(unsigned int i, bool update)
{
    if (update)
        update_if_necessary();
    if (i >= triangles.size()) {
        VWarn("VMesh::inq_mesh_triangle -- index out of range\n");
        return VMeshTriangle();
    }
    return triangles[i];
}

// Cannot refresh, being const. The reference points into the cached array, so it must not be kept
// across a rebuild, an assignment or remove_triangles_that_only_touch_points.
const VMeshTriangle& VMesh::inq_mesh_triangle(unsigned int i) const
{
    if (i >= triangles.size()) {
        VWarn("VMesh::inq_mesh_triangle -- index out of range\n");
        return zero_triangle;
    }
    return triangles[i];
}

VPoint2D VMesh::vertex(int32_t i) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index. A bad index gives
    // a default point, so make_triangle still returns a triangle, with that corner wrong.
    if (i < 0 || static_cast<uint32_t>(i) >= points.inq_no_points()) {
        VWarn("VMesh::inq_vertex -- index is out of range\n");
        return VPoint2D();
    }
    return points[static_cast<unsigned int>(i)];
}

VTriangle VMesh::make_triangle(const VMeshTriangle& t) const
{
    return VTriangle(vertex(t.i0), vertex(t.i1), vertex(t.i2));
}

VTriangle VMesh::inq_triangle(unsigned int i, bool update)
{
    if (update)
        update_if_necessary();
    if (i >= triangles.size()) {
        VWarn("VMesh::inq_triangle -- index out of range\n");
        return VTriangle();
    }
    return make_triangle(triangles[i]);
}

VPoint2D VMesh::inq_vertex(unsigned int i, bool update)
{
    if (update)
        update_if_necessary();
    if (i >= points.inq_no_points()) {
        VWarn("VMesh::inq_vertex -- index is out of range\n");
        return VPoint2D();
    }
    return points[i];
}

std::vector<VTriangle> VMesh::inq_triangles()
{
    update_if_necessary();
    std::vector<VTriangle> out;
    out.reserve(triangles.size());
    for (const VMeshTriangle& t : triangles)
        out.push_back(make_triangle(t));
    return out;
}

VMesh::Edge VMesh::inq_edge(unsigned int i)
{
    // Refreshing before the range test matters, since a rebuild can change the number of edges.
    update_if_necessary();
    if (i >= edges.size()) {
        VWarn("VMesh::inq_edge -- index is out of range\n");
        return Edge(0, 0);
    }
    return edges[i];
}

std::vector<VMesh::Edge> VMesh::inq_edges(bool update)
{
    if (update)
        update_if_necessary();
    return edges;
}

std::vector<VPoint2D> VMesh::inq_points(bool update)
{
    if (update)
        update_if_necessary();
    // Returns a copy, so the result stays valid when a later rebuild replaces the cached points.
    return *points.inq_p_points();
}

VPoint2DVec VMesh::inq_point_vec(bool update)
{
    if (update)
        update_if_necessary();
    return points;
}

// Each triangle at v contributes its two other corners, so a neighbour shared by two triangles
// appears twice: (v,a,b) and (v,b,c) give a, b, b, c. Callers that need distinct points must
// remove the repeats.
std::vector<VPoint2D> VMesh::inq_neighboring_points(unsigned int v)
{
    update_if_necessary();
    const int32_t k = static_cast<int32_t>(v);
    std::vector<VPoint2D> out;
    for (const VMeshTriangle& t : triangles) {
        if (t.i0 == k) {
            out.push_back(vertex(t.i1));
            out.push_back(vertex(t.i2));
        } else if (t.i1 == k) {
            out.push_back(vertex(t.i0));
            out.push_back(vertex(t.i2));
        } else if (t.i2 == k) {
            out.push_back(vertex(t.i1));
            out.push_back(vertex(t.i0));
        }
    }
    return out;
}

std::vector<VMeshTriangle> VMesh::inq_triangles_using_point(unsigned int v)
{
    update_if_necessary();
    const int32_t k = static_cast<int32_t>(v);
    std::vector<VMeshTriangle> out;
    for (const VMeshTriangle& t : triangles)
        if (t.i0 == k || t.i1 == k || t.i2 == k)
            out.push_back(t);
    return out;
}

ZShortVectorN VMesh::inq_z_tris()
{
    update_if_necessary();
    // All indices are checked before the output is made, so the result is either complete or
    // empty; 32767 is the largest value a 16-bit short holds.
    for (const VMeshTriangle& t : triangles)
        for (const int32_t i : {t.i0, t.i1, t.i2})
            if (i < 0 || i > 32767) {
                VWarn("VMesh::inq_z_tris -- a vertex index does not fit in 16 bits\n");
                return ZShortVectorN();
            }
    ZShortVectorN out(static_cast<int>(3 * triangles.size()));
    for (size_t k = 0; k < triangles.size(); ++k) {
        // Triangle k fills three consecutive slots, so triangle 2 takes 6, 7 and 8.
        out[static_cast<int>(3 * k)] = static_cast<short>(triangles[k].i0);
        out[static_cast<int>(3 * k + 1)] = static_cast<short>(triangles[k].i1);
        out[static_cast<int>(3 * k + 2)] = static_cast<short>(triangles[k].i2);
    }
    return out;
}

ZIntVector VMesh::inq_z_tris_int()
{
    update_if_necessary();
    return inq_z_tris_int_internal();
}

// Reads the arrays without refreshing, so a const caller can use it; inq_z_tris_int is the variant
// that brings them up to date first.
ZIntVector VMesh::inq_z_tris_int_internal() const
{
    ZIntVector out(static_cast<int>(3 * triangles.size()));
    for (size_t k = 0; k < triangles.size(); ++k) {
        out[static_cast<int>(3 * k)] = triangles[k].i0;
        out[static_cast<int>(3 * k + 1)] = triangles[k].i1;
        out[static_cast<int>(3 * k + 2)] = triangles[k].i2;
    }
    return out;
}

VLineSegment2DVec VMesh::inq_line_segments()
{
    update_if_necessary();
    VLineSegment2DVec out;
    // Goes by triangle, not by the edges array, so an edge shared by two triangles comes out
    // twice. Two triangles with a common side give six segments.
    for (const VMeshTriangle& t : triangles) {
        const VPoint2D a = vertex(t.i0), b = vertex(t.i1), c = vertex(t.i2);
        out.add(VLineSegment2D(a, b));
        out.add(VLineSegment2D(b, c));
        out.add(VLineSegment2D(c, a));
    }
    return out;
}

// Tests the triangles in order and returns the first that holds p, so a point on a shared edge
// goes to the lower index when both accept it. The arrays are not refreshed.
int VMesh::inq_mesh_triangle_index(const VPoint2D& p, VTriangle* out) const
{
    VTriangle t;
    for (size_t i = 0; i < triangles.size(); ++i) {
        t = make_triangle(triangles[i]);
        if (t.inq_contains(p)) {
            if (out)
                *out = t;
            return static_cast<int>(i);
        }
    }
    // On a miss out receives the last triangle tested, so only the return value tells whether p
    // was found. An empty mesh leaves out untouched.
    if (out && !triangles.empty())
        *out = t;
    return -1;
}

bool VMesh::retrieve_mesh_triangle_as_triangle(int i, VTriangle* out) const
{
    if (i < 0 || static_cast<size_t>(i) >= triangles.size()) {
        VWarn("VMesh::retrieve_mesh_triangle_as_triangle -- index out of range\n");
        return false;
    }
    if (!out)
        return false;
    *out = make_triangle(triangles[static_cast<size_t>(i)]);
    return true;
}

// Carries p from this mesh to the same place in the triangle of equal index in other, so both
// meshes must list their triangles in the same order, as a mesh and its moved copy do. A point
// midway along a side lands midway along the matching side. Points outside this mesh come back
// unchanged.
VPoint2D VMesh::transform_point(const VPoint2D& p, const VMesh& other) const
{
    VTriangle t;
    const int i = inq_mesh_triangle_index(p, &t);
    if (i < 0)
        return p;
    if (static_cast<size_t>(i) >= other.triangles.size()) {
        VWarn("VMesh::transform_point -- the other mesh has fewer triangles\n");
        return p;
    }
    const VTriangle target = other.make_triangle(other.triangles[static_cast<size_t>(i)]);
    return target.inq_point_from_barycentric(t.inq_barycentric(p));
}

VPoint2DVec VMesh::inq_extra_points() const
{
    if (!triangulator)
        return VPoint2DVec();
    // Asks the triangulator directly and does not trigger a triangulation, so the answer reflects
    // the last one run.
    return triangulator->inq_extra_points();
}

// Samples per-vertex data on a regular grid that starts at points[0], with scale samples per unit
// of length. data has one row per layer and one column per vertex; the result is rows by cols by
// layers. The first points must be the frame's corners, since points[2] and points[3] set its
// size.
VArray VMesh::inq_interpolate_data_at_vertices(const VArray& data, double scale)
{
    update_if_necessary();
    const unsigned int n = points.inq_no_points();
    if (n < 4) {
        VWarn("VMesh::inq_interpolate_data_at_vertices -- the mesh has fewer than four points\n");
        return VArray();
    }
    if (data.inq_no_dims() > 2 || data.inq_no_cols() < n || data.inq_no_rows() == 0) {
        VWarn("VMesh::inq_interpolate_data_at_vertices -- the data need one column per vertex\n");
        return VArray();
    }
    const VPoint2D p0 = points[0];
    // Kept as doubles so that the limits below are tested before any cast, and so that the product
    // with layers cannot overflow an integer. A width of 100 at scale 0.5 gives 50 columns.
    const double wc = std::trunc((points[2].x - p0.x) * scale), hr = std::trunc((points[3].y - p0.y) * scale);
    const unsigned int layers = data.inq_no_rows();
    if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(wc) || !std::isfinite(hr) || wc < 1 || hr < 1 ||
        wc * hr * layers > max_interpolation_elements) {
        VWarn("VMesh::inq_interpolate_data_at_vertices -- the sample grid is empty or too large\n");
        return VArray();
    }
    const unsigned int cols = static_cast<unsigned int>(wc), rows = static_cast<unsigned int>(hr);
    VArray out(rows, cols, layers);
    double* o = out.inq_data_ptr();
    const double* d = data.inq_data_ptr();
    // The output is stored layer by layer: sample (i, j) of layer l sits at l * plane + i * cols +
    // j.
    const size_t dcols = data.inq_no_cols(), plane = static_cast<size_t>(rows) * cols;

    // Vertices that fall on a sample point: for each such sample the first
    // vertex within 1e-10 of it, as VPoint2DVec::inq_point_index finds it.
    std::vector<std::pair<size_t, unsigned int>> on_grid;
    for (unsigned int k = 0; k < n; ++k) {
        const VPoint2D& v = points[k];
        const double fj = (v.x - p0.x) * scale, fi = (v.y - p0.y) * scale;
        if (!std::isfinite(fj) || !std::isfinite(fi))
            continue;
        // Rounding can put the sample on either side of the vertex, so the four samples around it
        // are tried. With p0 = (10,10) and scale 2, the vertex (13,11) has fj = 6 and fi = 2 and
        // matches sample (13,11).
        for (double ci = std::floor(fi); ci <= std::floor(fi) + 1; ++ci)
            for (double cj = std::floor(fj); cj <= std::floor(fj) + 1; ++cj) {
                if (ci < 0 || cj < 0 || ci >= rows || cj >= cols)
                    continue;
                const VPoint2D s(cj / scale + p0.x, ci / scale + p0.y);
                if (v.inq_is_close(s, 1e-10))
                    on_grid.emplace_back(static_cast<size_t>(ci) * cols + static_cast<size_t>(cj), k);
            }
    }
    // Orders by sample, then by vertex, so the lowest vertex index comes first for a sample that
    // several match, and each row can find its entries by binary search.
    std::sort(on_grid.begin(), on_grid.end());

    // tris, bary and triangles share one index, which lets a hit in the grid serve all three. tris
    // and bary are complete before grid takes references to them.
    const std::vector<VTriangle> tris = inq_triangles();
    std::vector<Barycentric> bary;
    bary.reserve(tris.size());
    for (const VTriangle& tri : tris)
        bary.emplace_back(tri);
    const TriangleGrid grid(tris, bary);
    const std::vector<VMeshTriangle>& idx = triangles;

    // A sample finds its triangle and blends its layers: about twenty units.
    const int team = VParallelTeam(static_cast<long long>(rows) * cols * (20 + layers));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    // Each row writes only its own samples and reads the shared tables, so the threads need no
    // lock. t and have start anew in every row, which makes the result independent of how rows are
    // shared out.
    for (int i = 0; i < static_cast<int>(rows); ++i) {
        size_t t = 0;
        bool have = !tris.empty();
        auto hit = std::lower_bound(on_grid.begin(), on_grid.end(),
                                    std::make_pair(static_cast<size_t>(i) * cols, 0u));
        for (unsigned int j = 0; j < cols; ++j) {
            const size_t at = static_cast<size_t>(i) * cols + j;
            // Drops entries of samples already passed, including further vertices that matched the
            // same sample.
            while (hit != on_grid.end() && hit->first < at)
                ++hit;
            if (hit != on_grid.end() && hit->first == at) {
                // Takes the vertex's value as it is, without blending. This also covers a
                // triangle's third corner, which inside does not accept.
                for (unsigned int l = 0; l < layers; ++l)
                    o[l * plane + at] = d[l * dcols + hit->second];
                continue;
            }
            const double sx = j / scale + p0.x, sy = i / scale + p0.y;
            double l1 = 0, l2 = 0, l3 = 0;
            // Neighbouring samples mostly share a triangle, so the last one is tried before the
            // grid is searched.
            bool found = have && bary[t].inside(sx, sy, &l1, &l2, &l3);
            if (!found) {
                const int k = grid.find(VPoint2D(sx, sy));
                have = k >= 0;
                // No triangle holds the sample, so its elements are not written. have stays false
                // to send the next sample straight to the grid.
                if (!have) {
                    t = 0;
                    continue;
                }
                t = static_cast<size_t>(k);
                // find returns only the index, so the coordinates are worked out again here.
                bary[t].inside(sx, sy, &l1, &l2, &l3);
            }
            const VMeshTriangle& m = idx[t];
            // vertex() replaces a bad index with a default point, so such a triangle can still be
            // hit; its index must not reach the data lookup.
            if (m.i0 < 0 || m.i1 < 0 || m.i2 < 0 || static_cast<unsigned int>(m.i0) >= n ||
                static_cast<unsigned int>(m.i1) >= n || static_cast<unsigned int>(m.i2) >= n)
                continue;
            for (unsigned int l = 0; l < layers; ++l) {
                const double* row = d + l * dcols;
                // The weights belong to i0, i1 and i2 in the order make_triangle passes the
                // corners. Weights 0.5, 0.25, 0.25 on values 8, 4, 0 give 5.
                o[l * plane + at] = l1 * row[m.i0] + l2 * row[m.i1] + l3 * row[m.i2];
            }
        }
    }
    return out;
}

// --- Moving the cached points ----------------------------------------------------

bool VMesh::set_points(const VPoint2DVec& p)
{
    // The count must match because triangles and edges index into points. It is compared with the
    // cached array without a refresh, so with additions pending the next refreshing query would
    // discard p.
    if (p.inq_no_points() != points.inq_no_points()) {
        VWarn("VMesh::set_points -- different number of points to those in mesh \n");
        return false;
    }
    points = p;
    return true;
}

bool VMesh::transform(const VTransform2DBase* t)
{
    if (!t) {
        VWarn("VMesh::transform -- transformation pointer is NULL\n");
        return false;
    }
    // Refreshes first so that pending additions are moved too; otherwise the next query would
    // rebuild the arrays and undo the move.
    update_if_necessary();
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        points[i] = t->apply(points[i]);
    return true;
}

// The result has this mesh's triangles, with each point moved towards the point of equal index in
// other: w = 0 keeps this mesh's positions, w = 1 takes the other's.
VMesh VMesh::inq_weighted_sum_with_self(const VMesh& other, double w) const
{
    VMesh out(*this);
    // Tested before the clamp, where std::max(0.0, w) would quietly turn NaN into 0.
    if (std::isnan(w)) {
        VWarn("VMesh::inq_weighted_sum_with_self -- the weight is not a number\n");
        return out;
    }
    if (other.points.inq_no_points() < out.points.inq_no_points()) {
        VWarn("VMesh::inq_weighted_sum_with_self -- the other mesh has fewer points\n");
        return out;
    }
    w = std::min(1.0, std::max(0.0, w));
    for (unsigned int i = 0; i < out.points.inq_no_points(); ++i) {
        VPoint2D& p = out.points[i];
        const VPoint2D& q = other.points[i];
        // With w = 0.25, x values 10 and 20 give 7.5 + 5 = 12.5.
        p.x = (1 - w) * p.x + w * q.x;
        p.y = (1 - w) * p.y + w * q.y;
    }
    return out;
}

// Maps points from a frame of size a by b to one of size c by d. Multiplying before dividing keeps
// the arithmetic in doubles, where c / a alone would be an integer division: x = 50 with a = 100
// and c = 150 gives 75.
VMesh VMesh::inq_rescale_mesh(int a, int b, int c, int d) const
{
    VMesh out(*this);
    if (a == 0 || b == 0) {
        VWarn("VMesh::inq_rescale_mesh -- the source frame has no size\n");
        return out;
    }
    for (unsigned int i = 0; i < out.points.inq_no_points(); ++i)
        out.points[i] = VPoint2D(out.points[i].x * c / a, out.points[i].y * d / b, true);
    return out;
}

// Drops a triangle when all three of its corners are in p; one with two corners in p stays. Only
// the triangle list changes, so the indices into points remain valid, and a later rebuild brings
// the dropped triangles back.
void VMesh::remove_triangles_that_only_touch_points(const std::set<VPoint2D>& p)
{
    std::vector<VMeshTriangle> kept;
    kept.reserve(triangles.size());
    const unsigned int n = points.inq_no_points();
    auto member = [&](int32_t i) {
        // An index outside the points counts as not in p, which keeps its triangle.
        return i >= 0 && static_cast<unsigned int>(i) < n && p.count(points[static_cast<unsigned int>(i)]) > 0;
    };
    for (const VMeshTriangle& t : triangles)
        if (!(member(t.i0) && member(t.i1) && member(t.i2)))
            kept.push_back(t);
    triangles.swap(kept);
}

}  // namespace HLXVisionLib
