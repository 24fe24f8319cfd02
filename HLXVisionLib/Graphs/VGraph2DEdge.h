// VGraph2DEdge: an edge of the planar graph. Its ends are planar vertices;
// the geometric queries read their positions (P1 at vertex1, P2 at
// vertex2). Angles are radians in the sense of VAngle; a false flag gives
// 2 pi minus the angle.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Graphs/VGraphEdge.h"

#include <vector>

namespace HLXVisionLib {

class VRect;

class VGraph2DEdge : public VGraphEdge
{
public:
    VGraph2DEdge() = default;
    VGraph2DEdge(VGraphVertex* v1, VGraphVertex* v2, bool directed) : VGraphEdge(v1, v2, directed) {}
    ~VGraph2DEdge() override;

    double inq_length() const;
    // P1 + (P2 - P1) t, t not clamped.
    VPoint2D inq_posn_along_edge(double t) const;
    VPoint2D inq_unit_vector_along_edge() const;
    VPoint2D inq_unit_normal(bool left) const;
    // Both ends lie in r.
    bool inq_in_rect(const VRect& r) const;
    // The segment from P1 to P2 meets r.
    bool inq_overlaps_rect(const VRect& r) const;
    bool inq_is_before(VGraph2DEdge* other) const;
    bool inq_is_after(VGraph2DEdge* other) const;

    // The angle at the joint of first's vertex2 and second's vertex1, from
    // first's far end to second's; 0 with a warning when they do not meet
    // so.
    static double inq_angle_in_radians(VGraph2DEdge* first, VGraph2DEdge* second, bool flag);
    // The angle between this edge and an adjacent one, the earlier edge
    // along the chain giving the first direction.
    double inq_angle(VGraph2DEdge* other, bool flag) const;
    // One angle per other edge at vertex1 (vertex2), in that vertex's list
    // order.
    std::vector<double> inq_angles_to_prev_vertices(bool flag) const;
    std::vector<double> inq_angles_to_next_vertices(bool flag) const;

    VPoint2D inq_p1() const;
    VPoint2D inq_p2() const;
};

}  // namespace HLXVisionLib
