/*
 * Edits and queries a quad-edge mesh one directed edge at a time. combine_or_split is the routine
 * that relinks next pointers, and swap is built from it. A splice leaves the end points as they
 * were, so swap has to call set afterwards. The queries walk the rings and test positions with
 * cross_to.
 */
#include "HLXVisionLib/Graphs/VCDEdge.h"

#include "HLXVisionLib/Graphs/VCDEdgeStruc.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace HLXVisionLib {

void VCDEdge::set(VCDPoint2D* origin, VCDPoint2D* destination)
{
    data = origin;
    inq_reverse()->data = destination;
}

void VCDEdge::set_constrained()
{
    owner->constrained_flag = true;
}

bool VCDEdge::inq_constrained() const
{
    return owner->constrained_flag;
}

void VCDEdge::combine_or_split(VCDEdge* b)
{
    // Both duals are taken before next changes, since they are found through the old links. The
    // same call made twice restores the rings, so one routine both joins and parts them.
    VCDEdge* alpha = next->inq_dual();
    VCDEdge* beta = b->next->inq_dual();
    std::swap(next, b->next);
    std::swap(alpha->next, beta->next);
}

bool VCDEdge::inq_has_left_face() const
{
    const VCDPoint2D* apex = next->inq_destination_ptr();
    return apex == inq_next_left()->inq_destination_ptr() && inq_to_left(*apex);
}

bool VCDEdge::inq_has_right_face() const
{
    return inq_reverse()->inq_has_left_face();
}

bool VCDEdge::inq_point_on_edge(const VPoint2D& p) const
{
    const VCDPoint2D& a = *inq_origin_ptr();
    const VCDPoint2D& b = *inq_destination_ptr();
    const double da = p.inq_dist(a);
    const double db = p.inq_dist(b);
    if (da < 1e-6 || db < 1e-6)
        return true;
    const double len = a.inq_dist(b);
    if (len < da || len < db)
        return false;
    return std::fabs(cross_to(p)) / len < 1e-6;
}

VCDPoint2D VCDEdge::inq_project_point(const VCDPoint2D& p) const
{
    const VCDPoint2D& a = *inq_origin_ptr();
    const VCDPoint2D& b = *inq_destination_ptr();
    if (p == a)
        return VCDPoint2D(a, p.index);
    if (p == b)
        return VCDPoint2D(b, p.index);
    // The two products add up to the squared length: a = (0, 0), b = (10, 0), p = (3, 1) give 30
    // and 70, so s = 0.7 and q = (3, 0).
    const double t1 = (p - a).inq_dot_product(b - a);
    const double t2 = (p - b).inq_dot_product(a - b);
    const double sum = t1 + t2;
    if (!(sum > 0.0))
        return p;
    VPoint2D q;
    if (t1 > t2) {
        const double s = t1 / sum;
        q = a * (1.0 - s) + b * s;
    } else {
        const double s = t2 / sum;
        q = b * (1.0 - s) + a * s;
    }
    return VCDPoint2D(q, p.index);
}

void VCDEdge::swap()
{
    // The first two splices detach the edge at both ends, the next two hang it between the
    // opposite corners.
    VCDEdge* a = inq_prev_from_origin();
    VCDEdge* b = inq_reverse()->inq_prev_from_origin();
    combine_or_split(a);
    inq_reverse()->combine_or_split(b);
    combine_or_split(a->inq_next_left());
    inq_reverse()->combine_or_split(b->inq_next_left());
    set(a->inq_destination_ptr(), b->inq_destination_ptr());
}

}  // namespace HLXVisionLib
