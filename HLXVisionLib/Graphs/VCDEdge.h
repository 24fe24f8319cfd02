// VCDEdge: one directed edge of a quad-edge record. Navigation follows
// Guibas and Stolfi: Onext turns counter-clockwise about the origin (with y
// up, the frame of the orientation tests), the left face lies between an
// edge and its Onext.
#pragma once

#include "HLXVisionLib/Graphs/VCDPoint2D.h"

#include <cstdint>

namespace HLXVisionLib {

struct VCDEdgeStruc;

class VCDEdge
{
public:
    // The four edges of a record lie side by side in it, in num order.
    VCDEdge* inq_dual() const { return sibling(1); }
    VCDEdge* inq_dual_reverse() const { return sibling(3); }
    VCDEdge* inq_reverse() const { return sibling(2); }
    VCDEdge* inq_next_from_origin() const { return next; }
    VCDEdge* inq_prev_from_origin() const { return inq_dual()->next->inq_dual(); }
    VCDEdge* inq_next_from_destination() const { return inq_reverse()->next->inq_reverse(); }
    VCDEdge* inq_prev_from_destination() const { return inq_dual_reverse()->next->inq_dual_reverse(); }
    VCDEdge* inq_next_left() const { return inq_dual_reverse()->next->inq_dual(); }
    VCDEdge* inq_prev_left() const { return next->inq_reverse(); }
    VCDEdge* inq_next_right() const { return inq_dual()->next->inq_dual_reverse(); }
    VCDEdge* inq_prev_right() const { return inq_reverse()->next; }

    // The origin of this edge and of its reverse.
    void set(VCDPoint2D* origin, VCDPoint2D* destination);
    VCDPoint2D inq_origin() const { return *data; }
    VCDPoint2D inq_destination() const { return *inq_reverse()->data; }
    VCDPoint2D* inq_origin_ptr() const { return data; }
    VCDPoint2D* inq_destination_ptr() const { return inq_reverse()->data; }
    VCDEdgeStruc* inq_edge_struc() const { return owner; }
    void set_constrained();
    bool inq_constrained() const;

    // The quad-edge splice.
    void combine_or_split(VCDEdge* b);
    // d x v > 0 (< 0) for d = destination - origin, v = p - origin; exact.
    bool inq_to_left(const VPoint2D& p) const { return cross_to(p) > 0.0; }
    bool inq_to_right(const VPoint2D& p) const { return cross_to(p) < 0.0; }
    // The face on the left (right) is a triangle lying to its left (right).
    bool inq_has_left_face() const;
    bool inq_has_right_face() const;
    // Within 1e-6 of an end, or of the line between the ends while no
    // farther from either end than the edge is long.
    bool inq_point_on_edge(const VPoint2D& p) const;
    // The foot of p on the line through the ends (an end itself when p
    // equals it); keeps p's index.
    VCDPoint2D inq_project_point(const VCDPoint2D& p) const;
    // The flip of the diagonal of the two triangles beside the edge.
    void swap();

    double cross_to(const VPoint2D& p) const
    {
        const VCDPoint2D* o = data;
        const VCDPoint2D* d = inq_reverse()->data;
        return (d->x - o->x) * (p.y - o->y) - (d->y - o->y) * (p.x - o->x);
    }

    VCDEdge* sibling(int k) const { return const_cast<VCDEdge*>(this) + (((num + k) & 3) - num); }

    int32_t num = 0;
    bool mark = false;
    VCDEdge* next = nullptr;
    VCDPoint2D* data = nullptr;
    VCDEdgeStruc* owner = nullptr;
};

}  // namespace HLXVisionLib
