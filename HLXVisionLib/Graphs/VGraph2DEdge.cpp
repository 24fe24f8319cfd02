/*
 * Answers geometric questions about an edge by reading the positions of its two end vertices at
 * the time of the call, so a moved vertex shows in the next answer and nothing has to be
 * refreshed. Lengths, directions and rectangle tests are passed on to the point and segment
 * classes. The angle methods pick a far point, a joint and a second far point and hand them to one
 * shared helper. Both ends must be set before a query runs.
 */
#include "HLXVisionLib/Graphs/VGraph2DEdge.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/VGraph2DVertex.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

// The cast is unchecked, so the vertex must be a VGraph2DVertex and not null.
const VPoint2D& position_of(const VGraphVertex* v)
{
    return static_cast<const VGraph2DVertex*>(v)->position;
}

// VAngle(P - J, Q - J), or 2 pi minus it.
double angle_at(const VPoint2D& p, const VPoint2D& j, const VPoint2D& q, bool flag)
{
    const double a = VAngle(p - j, q - j);
    return flag ? a : 2.0 * M_PI - a;
}

}  // namespace

VGraph2DEdge::~VGraph2DEdge() = default;

VPoint2D VGraph2DEdge::inq_p1() const
{
    return position_of(vertex1);
}

VPoint2D VGraph2DEdge::inq_p2() const
{
    return position_of(vertex2);
}

double VGraph2DEdge::inq_length() const
{
    return inq_p1().inq_dist(inq_p2());
}

VPoint2D VGraph2DEdge::inq_posn_along_edge(double t) const
{
    const VPoint2D p1 = inq_p1();
    return p1 + (inq_p2() - p1) * t;
}

VPoint2D VGraph2DEdge::inq_unit_vector_along_edge() const
{
    return (inq_p2() - inq_p1()).inq_normalise();
}

VPoint2D VGraph2DEdge::inq_unit_normal(bool left) const
{
    const VPoint2D u = inq_unit_vector_along_edge();
    return left ? u.inq_left_unit_normal() : u.inq_right_unit_normal();
}

bool VGraph2DEdge::inq_in_rect(const VRect& r) const
{
    return inq_p1().inq_in_rect(r) && inq_p2().inq_in_rect(r);
}

bool VGraph2DEdge::inq_overlaps_rect(const VRect& r) const
{
    return VLineSegment2D(inq_p1(), inq_p2()).inq_overlaps(r);
}

// Ends are compared as pointers here, while inq_angle compares vertex indices. The direction of
// the other edge does not matter, as either of its ends may be the shared one.
bool VGraph2DEdge::inq_is_before(VGraph2DEdge* other) const
{
    return other->vertex1 == vertex2 || other->vertex2 == vertex2;
}

bool VGraph2DEdge::inq_is_after(VGraph2DEdge* other) const
{
    return other->vertex1 == vertex1 || other->vertex2 == vertex1;
}

double VGraph2DEdge::inq_angle_in_radians(VGraph2DEdge* first, VGraph2DEdge* second, bool flag)
{
    if (first->vertex2->index != second->vertex1->index) {
        VWarn("VGraph2DEdge::inq_angle -- vertices do not connect in correct order");
        return 0.0;
    }
    return angle_at(first->inq_p1(), second->inq_p1(), second->inq_p2(), flag);
}

double VGraph2DEdge::inq_angle(VGraph2DEdge* other, bool flag) const
{
    const unsigned int t1 = vertex1->index, t2 = vertex2->index;
    const unsigned int o1 = other->vertex1->index, o2 = other->vertex2->index;
    // The tests below are not exclusive: with two shared vertices the last match wins. For this
    // edge 3 to 5 and the other 5 to 3, the first test matches, then the third replaces its
    // points, so the joint is vertex 5.
    bool found = false;
    VPoint2D p, j, q;
    if (o2 == t1) {
        p = other->inq_p1(), j = inq_p1(), q = inq_p2();
        found = true;
    }
    if (o1 == t1) {
        p = other->inq_p2(), j = inq_p1(), q = inq_p2();
        found = true;
    }
    if (o1 == t2) {
        p = inq_p1(), j = other->inq_p1(), q = other->inq_p2();
        found = true;
    }
    if (o2 == t2) {
        p = inq_p1(), j = other->inq_p2(), q = other->inq_p1();
        found = true;
    }
    if (!found) {
        VWarn("VGraph2DEdge:: inq_angle -- the two edges are not adjacent\n");
        return 0.0;
    }
    return angle_at(p, j, q, flag);
}

std::vector<double> VGraph2DEdge::inq_angles_to_prev_vertices(bool flag) const
{
    std::vector<double> out;
    const VPoint2D j = inq_p1(), q = inq_p2();
    for (VGraphEdge* e : vertex1->edges) {
        if (e == this)
            continue;
        // The far end is whichever end is not vertex1, as edges at the vertex may point either
        // way. This edge is skipped, so entries after its place in the list shift down by one.
        const VGraphVertex* far = e->vertex1 == vertex1 ? e->vertex2 : e->vertex1;
        out.push_back(angle_at(position_of(far), j, q, flag));
    }
    return out;
}

std::vector<double> VGraph2DEdge::inq_angles_to_next_vertices(bool flag) const
{
    std::vector<double> out;
    const VPoint2D j = inq_p2(), p = inq_p1();
    for (VGraphEdge* e : vertex2->edges) {
        if (e == this)
            continue;
        const VGraphVertex* far = e->vertex1 == vertex2 ? e->vertex2 : e->vertex1;
        out.push_back(angle_at(p, j, position_of(far), flag));
    }
    return out;
}

}  // namespace HLXVisionLib
