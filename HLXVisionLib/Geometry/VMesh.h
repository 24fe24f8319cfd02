// VMesh: the plane triangle mesh. It owns a constrained Delaunay
// triangulator started from four corners, feeds it points and constraint
// edges, and keeps a cached copy of the triangulation's triangles, edges and
// points that is refreshed lazily, by the first updating query after a
// change. The cached points may then be moved (set_points, transform,
// blending) while the triangles stay: the same triangles over a "before"
// and an "after" point set.
//
// The triangulator keeps the four corners as its first vertices, so after
// the first refresh the points start with the corners. Points it cannot
// place (outside the corners, not finite, or within its merging distance of
// a vertex) do not become vertices.
//
// A copy reports what its source reports: it takes the source's arrays
// (fetched from the source's triangulator when an addition is pending there)
// and is up to date; its own triangulator, started from those points without
// the source's constraint edges, serves later additions only. Assignment
// gives a snapshot without a triangulator: its points can move, nothing can
// be added.
//
// Not safe for concurrent use: updating queries rewrite the cached arrays.
#pragma once

#include "HLXVisionLib/Geometry/VMeshTriangle.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VTriangle.h"

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace HLXVisionLib {

class VArray;
class VContour;
class VContourVec;
class VLineSegment2D;
class VLineSegment2DVec;
class VQuad;
class VRect;
class VTransform2DBase;
class VTriangulator;

class VMesh
{
public:
    using Edge = std::pair<int32_t, int32_t>;

    // No triangulator, empty arrays, up to date.
    VMesh();
    // The corners in order around the region.
    VMesh(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4);
    // Corners 1, 2, 3, 4 of the quad.
    explicit VMesh(const VQuad& q);
    // Corners 1, 3, 4, 2 of the rectangle.
    explicit VMesh(const VRect& r);
    // The array's rectangle (columns x rows).
    explicit VMesh(const VArray& a);
    // The first four points as corners, the others added.
    explicit VMesh(const std::vector<VPoint2D>& points);
    VMesh(const VMesh& other);
    VMesh(VMesh&& other) noexcept;
    VMesh& operator=(const VMesh& other);
    VMesh& operator=(VMesh&& other) noexcept;
    ~VMesh();

    // Each replaces the triangulator by a new one and marks the mesh out of
    // date.
    bool init(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4);
    bool init(const VRect& r);
    bool init(const VArray& a);
    // Fewer than four points warn and leave the mesh as it was.
    bool init(const std::vector<VPoint2D>& points);

    // --- Additions: true when everything was added; stop at the first failure.
    bool add_point(const VPoint2D& p);
    bool add(const std::vector<VPoint2D>& points);
    bool add_points(const VPoint2DVec& points);
    // A 2 x N array, one point per column.
    bool add(const VArray& a);
    // Both end points must be set.
    bool add_line_segment(const VLineSegment2D& s);
    bool add_line_segments(const VLineSegment2DVec& segments);
    bool add_line_segments(const std::vector<VLineSegment2D>& segments);
    bool add_contour(const VContour& c);
    bool add_contours(const VContourVec& contours);
    bool add_contours(const std::vector<VContour>& contours);
    bool add_rect(const VRect& r);
    bool add_rects(const std::vector<VRect>& rects);

    // --- Queries ---------------------------------------------------------------
    // Fetches triangles, edges and points from the triangulator when an
    // addition is pending.
    void update_if_necessary();
    bool inq_updated() const { return updated; }
    bool inq_has_triangulator() const { return triangulator != nullptr; }

    unsigned int inq_no_triangles(bool update);
    unsigned int inq_no_triangles() const { return static_cast<unsigned int>(triangles.size()); }
    unsigned int inq_no_vertices();
    unsigned int inq_no_edges();

    VMeshTriangle inq_mesh_triangle(unsigned int i, bool update);
    const VMeshTriangle& inq_mesh_triangle(unsigned int i) const;
    VTriangle inq_triangle(unsigned int i, bool update);
    VPoint2D inq_vertex(unsigned int i, bool update);
    std::vector<VTriangle> inq_triangles();
    Edge inq_edge(unsigned int i);
    std::vector<Edge> inq_edges(bool update);
    std::vector<VPoint2D> inq_points(bool update);
    VPoint2DVec inq_point_vec(bool update);
    const VPoint2DVec& inq_point_vec() const { return points; }
    const VPoint2DVec* inq_p_point_vec() const { return &points; }
    VPoint2DVec* inq_p_point_vec() { return &points; }

    // For each triangle holding v, in order, its two other vertices' points.
    std::vector<VPoint2D> inq_neighboring_points(unsigned int v);
    std::vector<VMeshTriangle> inq_triangles_using_point(unsigned int v);
    // The indices as 16-bit integers; an index above 32767 does not fit and
    // gives a warning and an empty vector.
    ZShortVectorN inq_z_tris();
    ZIntVector inq_z_tris_int();
    ZIntVector inq_z_tris_int() const { return inq_z_tris_int_internal(); }
    ZIntVector inq_z_tris_int_internal() const;
    // (P0, P1), (P1, P2), (P2, P0) of every triangle.
    VLineSegment2DVec inq_line_segments();

    // The first triangle containing p, with out set to it; -1 when none
    // does (out then holds the last triangle tried).
    int inq_mesh_triangle_index(const VPoint2D& p, VTriangle* out) const;
    bool retrieve_mesh_triangle_as_triangle(int i, VTriangle* out) const;
    // p carried by the barycentric coordinates of its triangle here onto the
    // triangle of the same index in other; p itself outside every triangle.
    VPoint2D transform_point(const VPoint2D& p, const VMesh& other) const;
    VPoint2DVec inq_extra_points() const;
    // data: one column per vertex; the result samples the mesh's corner box
    // at scale pixels per unit, data interpolated over the triangles, one
    // layer per data row.
    VArray inq_interpolate_data_at_vertices(const VArray& data, double scale);

    // --- Moving the cached points ------------------------------------------------
    bool set_points(const VPoint2DVec& p);
    bool transform(const VTransform2DBase* t);
    // A copy whose point i is (1 - w) this point i + w other's point i, w
    // clamped to [0, 1].
    VMesh inq_weighted_sum_with_self(const VMesh& other, double w) const;
    // The mesh of an a x b frame carried to a c x d frame.
    VMesh inq_rescale_mesh(int a, int b, int c, int d) const;
    void remove_triangles_that_only_touch_points(const std::set<VPoint2D>& p);

private:
    bool init_corners(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4);
    // The triangle's points; a vertex index beyond the points warns and
    // gives the unset point.
    VTriangle make_triangle(const VMeshTriangle& t) const;
    VPoint2D vertex(int32_t i) const;

    std::vector<VMeshTriangle> triangles;
    std::vector<Edge> edges;
    VPoint2DVec points;
    std::unique_ptr<VTriangulator> triangulator;
    bool updated = true;
};

}  // namespace HLXVisionLib
