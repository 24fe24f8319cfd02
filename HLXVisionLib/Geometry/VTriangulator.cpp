/*
 * Turns contours and holes into calls of the add_point and add_edge that a derived class supplies,
 * and filters that class's triangles afterwards. A hole takes two paths: its geometry goes into
 * the triangulation, and its points stay in a list that inq_triangles checks on every call.
 */
#include "HLXVisionLib/Geometry/VTriangulator.h"

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"

namespace HLXVisionLib {

// A pure virtual destructor still needs a body, because the destructor of every derived class
// calls it.
VTriangulator::~VTriangulator() = default;

const VPoint2DVec& VTriangulator::inq_extra_points() const
{
    // Static because a reference is returned; a local list would be gone by then.
    static const VPoint2DVec none;
    return none;
}

void VTriangulator::add_contour(const std::vector<VPoint2D>& points, bool closed)
{
    const VLineSegment2DVec segments = VContour(points, closed).inq_line_segments();
    for (const VLineSegment2D& s : segments.inq_vec())
        add_edge(s);
}

void VTriangulator::add_hole(const std::vector<VPoint2D>& boundary, const std::vector<VPoint2D>& inner)
{
    // Boundary and inner points share one list, so a triangle may mix corners from both.
    std::vector<VPoint2D> hole = boundary;
    hole.insert(hole.end(), inner.begin(), inner.end());
    holes.push_back(hole);
    // An empty boundary adds no edges, only the inner points.
    if (boundary.size() > 1)
        add_contour(boundary, true);
    else if (boundary.size() == 1)
        add_point(boundary[0]);
    for (const VPoint2D& p : inner)
        add_point(p);
}

std::vector<VMeshTriangle> VTriangulator::inq_triangles()
{
    std::vector<VMeshTriangle> all = inq_all_triangles();
    if (holes.empty())
        return all;
    std::vector<VMeshTriangle> kept;
    for (const VMeshTriangle& t : all) {
        bool in_hole = false;
        for (const std::vector<VPoint2D>& h : holes)
            if (is_hole_triangle(t, h)) {
                in_hole = true;
                break;
            }
        if (!in_hole)
            kept.push_back(t);
    }
    return kept;
}

bool VTriangulator::is_hole_triangle(const VMeshTriangle& t, const std::vector<VPoint2D>& hole)
{
    // One corner outside the list keeps the triangle: with hole points (0,0), (4,0) and (0,4),
    // corners (0,0), (4,0), (5,5) return false.
    for (const int32_t i : {t.i0, t.i1, t.i2}) {
        const VPoint2D p = inq_point(i);
        bool found = false;
        for (const VPoint2D& q : hole)
            if (q.x == p.x && q.y == p.y) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

}  // namespace HLXVisionLib
