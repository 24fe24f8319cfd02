// VTriangulator: the interface of the library's plane triangulations:
// points and constraint edges go in, points, edges and triangles come out.
// On top of it the base keeps holes: a hole's boundary and inner points,
// whose triangles inq_triangles leaves out (a triangle whose three corners
// all belong to one hole).
#pragma once

#include "HLXVisionLib/Geometry/VMeshTriangle.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <utility>
#include <vector>

namespace HLXVisionLib {

class VLineSegment2D;

class VTriangulator
{
public:
    VTriangulator() = default;
    VTriangulator(const VTriangulator&) = delete;
    VTriangulator& operator=(const VTriangulator&) = delete;

    virtual ~VTriangulator() = 0;
    virtual void add_point(const VPoint2D& p) = 0;
    virtual void add_edge(const VLineSegment2D& s) = 0;
    virtual void triangulate() = 0;
    // (origin index, destination index) per edge.
    virtual std::vector<std::pair<int32_t, int32_t>> inq_edges() = 0;
    virtual VPoint2D inq_point(int i) = 0;
    virtual VPoint2DVec inq_points() = 0;
    // Points the triangulation made of its own; the base gives one shared
    // empty list.
    virtual const VPoint2DVec& inq_extra_points() const;
    virtual std::vector<VMeshTriangle> inq_all_triangles() = 0;

    // One add_edge per segment of the contour of the points (its set points):
    // between consecutive points and, when closed and of three points or
    // more, the closing segment.
    void add_contour(const std::vector<VPoint2D>& points, bool closed);
    // Records the hole, then adds its boundary (a closed contour, or the one
    // point) and its inner points.
    void add_hole(const std::vector<VPoint2D>& boundary, const std::vector<VPoint2D>& inner);
    // inq_all_triangles() without the triangles of any hole.
    std::vector<VMeshTriangle> inq_triangles();
    // All three corners are points of the hole (x and y compared exactly).
    bool is_hole_triangle(const VMeshTriangle& t, const std::vector<VPoint2D>& hole);

private:
    std::vector<std::vector<VPoint2D>> holes;
};

}  // namespace HLXVisionLib
