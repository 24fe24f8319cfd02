/*
 * Triangulates the inside of a four-cornered border by adding points and constraint segments one
 * at a time and flipping edges towards the Delaunay condition. insert_point locates the triangle
 * with inq_edge, cuts it or one of its edges, and passes the edges around the new vertex to
 * legalise. insert_edge inserts both ends, then works along the segment piece by piece, removing
 * the edges in the way and refilling the gaps with triangulate. Lookups start from starting_edge
 * or hints and move starting_edge, so even a query changes state. The object owns its vertices and
 * edge records, and the inserts do nothing unless the constructor has set valid.
 */
#include "HLXVisionLib/Graphs/VConstrainedDelaunay.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"

#include <cmath>
#include <cstdio>

namespace HLXVisionLib {

namespace {

// An absolute distance in coordinate units: a point nearer than this to a vertex becomes that
// vertex, and one nearer than this to an edge counts as lying on it.
const double close_tolerance = 1e-6;

double cross(const VPoint2D& u, const VPoint2D& v)
{
    return u.x * v.y - u.y * v.x;
}

// Twice the signed area of the triangle, positive when a, b, c turn counter-clockwise with y up:
// (0, 0), (1, 0), (0, 1) gives 1.
double orient(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool finite(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Distance from p to the line through a and b (a != b).
double line_distance(const VPoint2D& a, const VPoint2D& b, const VPoint2D& p)
{
    return std::fabs(orient(a, b, p)) / a.inq_dist(b);
}

// True when u lies strictly inside the counter-clockwise sweep from s to t.
bool strictly_between(const VPoint2D& s, const VPoint2D& t, const VPoint2D& u, bool single)
{
    // With a single edge at the vertex the sweep is a whole turn, and the one direction left out
    // is that of the edge itself.
    if (single)
        return !(cross(s, u) == 0.0 && s.inq_dot_product(u) > 0.0);
    const double st = cross(s, t);
    if (st > 0.0)
        return cross(s, u) > 0.0 && cross(u, t) > 0.0;
    // The sweep is wider than half a turn, where two sign tests can't describe it, so the closed
    // sweep from t back to s is tested and negated.
    if (st < 0.0)
        return !(cross(t, u) >= 0.0 && cross(u, s) >= 0.0);
    // s and t point opposite ways, so the sweep is the open half plane to the left of s.
    if (s.inq_dot_product(t) < 0.0)
        return cross(s, u) > 0.0;
    return !(cross(s, u) == 0.0 && s.inq_dot_product(u) > 0.0);
}

// The edge of e's left triangle that leaves p when p is one of its
// corners, else e.
VCDEdge* leaving_or_same(VCDEdge* e, const VPoint2D& p)
{
    if (e->inq_next_left()->inq_origin() == p)
        return e->inq_next_left();
    if (e->inq_prev_left()->inq_origin() == p)
        return e->inq_prev_left();
    return e;
}

}  // namespace

// On corners it can't use, the constructor warns and leaves valid unset, though the four vertices
// have already been made. The corners are the first vertices created, which insert_point relies on
// when it reads vertices[0] to vertices[3].
VConstrainedDelaunay::VConstrainedDelaunay(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d)
{
    const VPoint2D given[4] = {a, b, c, d};
    VCDPoint2D* v[4];
    for (int k = 0; k < 4; ++k) {
        corners[k] = VPoint2D(given[k].x, given[k].y);
        v[k] = new_vertex(given[k]);
    }
    // The shoelace sum: its sign gives the turning sense of the corners, and a sum of zero means
    // there is no sense to go by.
    double area2 = 0.0;
    bool all_finite = true;
    for (int k = 0; k < 4; ++k) {
        area2 += cross(corners[k], corners[(k + 1) % 4]);
        all_finite = all_finite && finite(corners[k]);
    }
    if (!all_finite || !std::isfinite(area2) || area2 == 0.0) {
        VWarn("VConstrainedDelaunay::VConstrainedDelaunay -- the corners enclose no area\n");
        return;
    }
    // The ring runs counter-clockwise whatever order the corners came in.
    VCDPoint2D* q[4] = {v[0], v[1], v[2], v[3]};
    // Exchanging the second and fourth corner reverses the ring and keeps the first: a, b, c, d
    // becomes a, d, c, b.
    if (area2 < 0.0) {
        q[1] = v[3];
        q[3] = v[1];
    }
    // A diagonal is usable when the triangles on both its sides turn counter-clockwise. A
    // quadrilateral with a reflex corner has one such diagonal, a convex one has two.
    const bool ca_valid = orient(*q[0], *q[1], *q[2]) > 0.0 && orient(*q[2], *q[3], *q[0]) > 0.0;
    const bool db_valid = orient(*q[1], *q[2], *q[3]) > 0.0 && orient(*q[3], *q[0], *q[1]) > 0.0;
    if (!ca_valid && !db_valid) {
        VWarn("VConstrainedDelaunay::VConstrainedDelaunay -- the corners do not form a simple quadrilateral\n");
        return;
    }
    VCDEdge* ring[4];
    for (int k = 0; k < 4; ++k)
        ring[k] = new_edge(q[k], q[(k + 1) % 4], true);
    // The reverse of side k and side k + 1 both leave the corner they share, so this splice joins
    // the four loose sides into a closed ring.
    for (int k = 0; k < 4; ++k)
        ring[k]->inq_reverse()->combine_or_split(ring[(k + 1) % 4]);
    // in_circle decides between two usable diagonals. Validity still comes first: the preferred
    // diagonal is passed over if it would leave a reversed triangle.
    const bool prefer_db = VCircle::in_circle(*q[2], *q[3], *q[0], *q[1]);
    if (db_valid && (prefer_db || !ca_valid))
        starting_edge = connect(ring[2], ring[1]);
    else
        starting_edge = connect(ring[1], ring[0]);
    valid = true;
}

VConstrainedDelaunay::~VConstrainedDelaunay()
{
    for (VCDEdgeStruc* s : edge_structs)
        delete s;
    edge_structs.clear();
    for (VCDPoint2D* v : vertices)
        delete v;
    vertices.clear();
}

VCDPoint2D* VConstrainedDelaunay::new_vertex(const VPoint2D& p)
{
    // The vertex takes the next index and copies just the coordinates, so an index carried by p is
    // not kept. vertices and points grow together here, which keeps their positions in step.
    VCDPoint2D* v = new VCDPoint2D(VPoint2D(p.x, p.y), point_count++);
    vertices.push_back(v);
    points.push_back(VPoint2D(p.x, p.y));
    return v;
}

VCDEdge* VConstrainedDelaunay::new_edge(bool constrained)
{
    VCDEdgeStruc* s = new VCDEdgeStruc(constrained);
    // The record remembers its own place in the list, so delete_edge can erase it without a
    // search.
    edge_structs.push_front(s);
    s->list_position = edge_structs.begin();
    // The first records fill hints. Once it is full, each seventh further record overwrites a slot
    // in turn, so the sample follows the growing mesh: the 14th goes to slot 2 % hint_count. A
    // slot freed by delete_edge is filled by the next new record.
    if (hints.size() < hint_count)
        hints.push_back(s);
    else if (++records_made % 7 == 0)
        hints[(records_made / 7) % hint_count] = s;
    return &s->edges[0];
}

VCDEdge* VConstrainedDelaunay::new_edge(VCDPoint2D* a, VCDPoint2D* b, bool constrained)
{
    VCDEdge* e = new_edge(constrained);
    e->set(a, b);
    return e;
}

// Joins the destination of a to the origin of b. Both must have the same left face, which the new
// edge cuts in two: a, the new edge and b follow one another around the left part, and the reverse
// runs around the other.
VCDEdge* VConstrainedDelaunay::connect(VCDEdge* a, VCDEdge* b)
{
    VCDEdge* e = new_edge(a->inq_destination_ptr(), b->inq_origin_ptr(), false);
    e->combine_or_split(a->inq_next_left());
    e->inq_reverse()->combine_or_split(b);
    return e;
}

void VConstrainedDelaunay::delete_edge(VCDEdge* e)
{
    VCDEdgeStruc* s = e->inq_edge_struc();
    // starting_edge must let go of the record before it is freed. A neighbour at the origin takes
    // over, or one at the destination if the edge hangs loose at its origin.
    if (starting_edge != nullptr && starting_edge->inq_edge_struc() == s) {
        VCDEdge* other = e->inq_prev_from_origin();
        if (other->inq_edge_struc() == s)
            other = e->inq_reverse()->inq_prev_from_origin();
        starting_edge = other->inq_edge_struc() == s ? nullptr : other;
    }
    // A record enters hints at most once, when it is made, so the search can stop at the first
    // match. The last entry fills the hole because order doesn't matter here.
    for (size_t k = 0; k < hints.size(); ++k)
        if (hints[k] == s) {
            hints[k] = hints.back();
            hints.pop_back();
            break;
        }
    // Splicing an edge with its predecessor takes it out of the ring at that end. Both ends must
    // be free before the record goes, or neighbours would keep pointers into deleted memory.
    e->combine_or_split(e->inq_prev_from_origin());
    VCDEdge* r = e->inq_reverse();
    r->combine_or_split(r->inq_prev_from_origin());
    edge_structs.erase(s->list_position);
    delete s;
    if (starting_edge == nullptr && !edge_structs.empty())
        starting_edge = &edge_structs.front()->edges[0];
}

// Cuts g at a new vertex: g keeps its origin and now ends there, and the returned edge runs from
// there to the old destination. The caller still has to legalise the edges around the vertex.
VCDEdge* VConstrainedDelaunay::split(VCDEdge* g, const VPoint2D& p)
{
    // Both faces are asked for now, because the splices below turn each triangle beside g into a
    // four-sided face that would no longer pass the test.
    const bool has_left = g->inq_has_left_face();
    const bool has_right = g->inq_has_right_face();
    VPoint2D at = p;
    // On a constraint the vertex is moved onto the line, so that the two halves stay straight. On
    // a free edge it stays exactly where it was given.
    if (g->inq_constrained())
        at = g->inq_project_point(VCDPoint2D(p, -1));
    VCDPoint2D* v = new_vertex(at);
    VCDPoint2D* b = g->inq_destination_ptr();
    VCDEdge* gr = g->inq_reverse();
    VCDEdge* t = gr->inq_prev_from_origin();
    // gr is taken out of the ring at b before its origin changes. The new half then enters that
    // ring at the same place, after t, and the two halves are joined at v.
    gr->combine_or_split(t);
    gr->data = v;
    VCDEdge* n = new_edge(v, b, g->inq_constrained());
    n->inq_reverse()->combine_or_split(t);
    n->combine_or_split(gr);
    // Each four-sided face is cut back into two triangles by an edge from the new vertex to the
    // opposite corner.
    if (has_left)
        connect(g, g->inq_next_from_origin()->inq_reverse());
    if (has_right)
        connect(n->inq_reverse(), n->inq_reverse()->inq_next_from_origin()->inq_reverse());
    return n;
}

bool VConstrainedDelaunay::inq_in_closed_left_triangle(VCDEdge* e, const VPoint2D& p) const
{
    // Points on a side count as inside, since each test rejects just those strictly to the right.
    return e->inq_has_left_face() && !e->inq_to_right(p) && !e->inq_next_left()->inq_to_right(p) &&
           !e->inq_prev_left()->inq_to_right(p);
}

bool VConstrainedDelaunay::inq_inside_quad(const VPoint2D& p) const
{
    // The quad is the union of its two corner triangles; either diagonal's
    // pair covers it when the quad is simple, so test both.
    const VPoint2D* c = corners;
    double area2 = 0.0;
    for (int k = 0; k < 4; ++k)
        area2 += cross(c[k], c[(k + 1) % 4]);
    // The corners are kept in the order given, so s turns the sign of each orientation test to
    // suit a clockwise quad.
    const double s = area2 > 0.0 ? 1.0 : -1.0;
    // d to a is the diagonal: a point within rounding of it may test outside
    // both triangles, so that side takes the merging distance.
    const auto in_tri = [&](const VPoint2D& a, const VPoint2D& b, const VPoint2D& d) {
        const double o = s * orient(a, b, d);
        if (!(o > 0.0))
            return false;
        // The orientation is distance times side length, so the tolerance is scaled by the length:
        // a diagonal of length 10 accepts values down to -1e-5. The two outer sides get no such
        // allowance.
        return s * orient(a, b, p) >= 0.0 && s * orient(b, d, p) >= 0.0 &&
               s * orient(d, a, p) >= -close_tolerance * d.inq_dist(a);
    };
    const bool ca = s * orient(c[0], c[1], c[2]) > 0.0 && s * orient(c[2], c[3], c[0]) > 0.0;
    if (ca)
        return in_tri(c[0], c[1], c[2]) || in_tri(c[2], c[3], c[0]);
    return in_tri(c[1], c[2], c[3]) || in_tri(c[3], c[0], c[1]);
}

// Gives an edge leaving p if p is exactly a vertex, otherwise an edge whose left triangle holds p
// or on which p lies within rounding, and null if there is none. Callers that need a vertex must
// therefore compare the origin.
VCDEdge* VConstrainedDelaunay::inq_edge(const VPoint2D& p, bool brute_force)
{
    if (!valid)
        return nullptr;
    if (brute_force || starting_edge == nullptr)
        return inq_edge_brute_force(p);
    // The walk of Guibas and Stolfi from the last edge found; where it ends
    // the triangle is confirmed, else the search over all records decides.
    VCDEdge* e = starting_edge;
    // Start from the nearest of a few sampled records when it is nearer
    // than the last edge found: random insertion orders then walk a short
    // way.
    double best = p.inq_square_dist(*e->inq_origin_ptr());
    for (VCDEdgeStruc* h : hints) {
        const double d = p.inq_square_dist(*h->edges[0].inq_origin_ptr());
        if (d < best) {
            best = d;
            e = &h->edges[0];
        }
    }
    // Rounding, or a gap that insert_edge has opened, could keep the walk going round, so its
    // steps are bounded and the full search takes over.
    const size_t steps = edge_structs.size() + 4;
    for (size_t k = 0; k < steps; ++k) {
        if (*e->inq_origin_ptr() == p)
            return starting_edge = e;
        if (*e->inq_destination_ptr() == p)
            return starting_edge = e->inq_reverse();
        // Turning the edge around puts p on its left, which the two tests below depend on.
        if (e->inq_to_right(p)) {
            e = e->inq_reverse();
            continue;
        }
        // These two edges run along the other sides of the left triangle, which lies to their
        // right. p strictly to the left of one is beyond that side, so the walk crosses there,
        // while a point on a side ends the walk in this triangle.
        VCDEdge* on = e->inq_next_from_origin();
        if (on->inq_to_left(p)) {
            e = on;
            continue;
        }
        VCDEdge* dp = e->inq_prev_from_destination();
        if (dp->inq_to_left(p)) {
            e = dp;
            continue;
        }
        if (inq_in_closed_left_triangle(e, p))
            return starting_edge = leaving_or_same(e, p);
        break;
    }
    return inq_edge_brute_force(p);
}

VCDEdge* VConstrainedDelaunay::inq_edge_brute_force(const VPoint2D& p)
{
    // Vertices are tried before triangles, because a vertex also passes the closed test of the
    // triangles around it and the result has to leave p.
    for (VCDEdgeStruc* s : edge_structs)
        for (int k : {0, 2}) {
            VCDEdge* e = &s->edges[k];
            if (e->inq_origin() == p)
                return starting_edge = e;
        }
    for (VCDEdgeStruc* s : edge_structs)
        for (int k : {0, 2}) {
            VCDEdge* e = &s->edges[k];
            if (inq_in_closed_left_triangle(e, p))
                return starting_edge = leaving_or_same(e, p);
        }
    // A point within rounding of an edge may test right of it from both of
    // its sides (the orientation is rounded differently each way): the
    // nearest edge it lies on, from a side with a triangle.
    VCDEdge* nearest = nullptr;
    double best = close_tolerance;
    for (VCDEdgeStruc* s : edge_structs)
        for (int k : {0, 2}) {
            VCDEdge* e = &s->edges[k];
            if (!e->inq_has_left_face() || !e->inq_point_on_edge(p))
                continue;
            const double d = line_distance(e->inq_origin(), e->inq_destination(), p);
            if (d < best) {
                best = d;
                nearest = e;
            }
        }
    if (nearest != nullptr)
        return starting_edge = nearest;
    return nullptr;
}

// Finds the edge leaving v for which the direction to p falls strictly between it and the next
// edge counter-clockwise. The result is null when the direction runs exactly along an edge, a case
// insert_edge deals with beforehand.
VCDEdge* VConstrainedDelaunay::inq_edge_towards(VCDPoint2D* v, const VPoint2D& p) const
{
    // An edge leaving v: locate v itself.
    VCDEdge* s = const_cast<VConstrainedDelaunay*>(this)->inq_edge(*v, false);
    if (s == nullptr || s->inq_origin_ptr() != v)
        return nullptr;
    const VPoint2D u = p - *v;
    VCDEdge* e = s;
    const size_t cap = edge_structs.size() + 4;
    for (size_t k = 0; k < cap; ++k) {
        VCDEdge* f = e->inq_next_from_origin();
        if (strictly_between(e->inq_destination() - *v, f->inq_destination() - *v, u, f == e))
            return e;
        e = f;
        if (e == s)
            break;
    }
    return nullptr;
}

bool VConstrainedDelaunay::inq_locally_delaunay(VCDEdge* e) const
{
    // Constraints must not be flipped, and an edge without a triangle on both sides has no second
    // diagonal to flip to.
    if (e->inq_constrained() || !e->inq_has_left_face() || !e->inq_has_right_face())
        return true;
    const VCDPoint2D& a = *e->inq_origin_ptr();
    const VCDPoint2D& b = *e->inq_destination_ptr();
    const VCDPoint2D& c = *e->inq_next_left()->inq_destination_ptr();
    const VCDPoint2D& d = *e->inq_reverse()->inq_next_left()->inq_destination_ptr();
    if (!VCircle::in_circle(a, b, c, d))
        return true;
    // A flip must leave two proper triangles.
    return !(orient(a, d, c) > 0.0 && orient(d, b, c) > 0.0);
}

std::vector<VCDEdge*> VConstrainedDelaunay::inq_link(VCDPoint2D* v)
{
    // Collects the sides opposite v in the triangles around it. After v is inserted these are the
    // edges to recheck, since each now faces a new vertex across its triangle. Faces that are not
    // triangles are passed over.
    std::vector<VCDEdge*> link;
    VCDEdge* first = inq_edge(*v, false);
    if (first == nullptr || first->inq_origin_ptr() != v)
        return link;
    VCDEdge* s = first;
    const size_t cap = edge_structs.size() + 4;
    do {
        if (s->inq_has_left_face())
            link.push_back(s->inq_next_left());
        s = s->inq_next_from_origin();
    } while (s != first && link.size() < cap);
    return link;
}

void VConstrainedDelaunay::legalise(std::vector<VCDEdge*> stack)
{
    // Rounding can make nearly cocircular quads flip back and forth; the cap
    // keeps that finite.
    size_t flips = 0;
    const size_t cap = 16 * edge_structs.size() + 64;
    // The vector is a work stack and may hold an edge twice, as an edge that passes the test is
    // simply dropped. A flip keeps the edge's record, so pointers still waiting on the stack
    // remain valid.
    while (!stack.empty() && flips < cap) {
        VCDEdge* e = stack.back();
        stack.pop_back();
        if (inq_locally_delaunay(e))
            continue;
        e->swap();
        ++flips;
        VCDEdge* r = e->inq_reverse();
        // The flip gave the four sides of the quadrilateral a new opposite vertex, so each must be
        // tested again.
        stack.push_back(e->inq_next_left());
        stack.push_back(e->inq_prev_left());
        stack.push_back(r->inq_next_left());
        stack.push_back(r->inq_prev_left());
    }
}

// Returns an edge leaving the vertex that now stands for p, be it new or an existing one within
// the tolerance, and null when p is not finite or not accepted. The vertex may lie slightly away
// from p.
VCDEdge* VConstrainedDelaunay::insert_point(const VPoint2D& p)
{
    if (!valid || !finite(p))
        return nullptr;
    if (!inq_inside_quad(p)) {
        // Just outside, yet within the tolerance of a corner: that corner.
        for (int k = 0; k < 4; ++k)
            if (p.inq_dist(*vertices[static_cast<size_t>(k)]) < close_tolerance)
                return inq_edge(*vertices[static_cast<size_t>(k)], false);
        return nullptr;
    }
    VCDEdge* e = inq_edge(p, false);
    if (e == nullptr)
        return nullptr;
    if (e->inq_origin() == p)
        return e;
    VCDEdge* sides[3] = {e, e->inq_next_left(), e->inq_prev_left()};
    // Merging with a near corner comes before the edge test, since a point close to a corner is
    // close to its edges too and would otherwise split one into a tiny piece.
    for (VCDEdge* s : sides)
        if (p.inq_dist(s->inq_origin()) < close_tolerance)
            return starting_edge = s;
    // On an edge of the triangle: the nearest edge within the tolerance.
    VCDEdge* on = nullptr;
    double best = close_tolerance;
    for (VCDEdge* s : sides) {
        const double dist = line_distance(s->inq_origin(), s->inq_destination(), p);
        if (s->inq_point_on_edge(p) && dist < best) {
            best = dist;
            on = s;
        }
    }
    // Fanning out from p needs it strictly inside all three sides, otherwise one of the new
    // triangles would be flat or reversed.
    if (on == nullptr && !(e->inq_to_left(p) && sides[1]->inq_to_left(p) && sides[2]->inq_to_left(p)))
        return nullptr;
    if (on != nullptr) {
        const VCDPoint2D at = on->inq_project_point(VCDPoint2D(p, -1));
        // split will move the point onto a constraint, so the moved position is what must keep its
        // distance from both ends. It may fall within the tolerance of one although p did not.
        if (on->inq_constrained()) {
            if (at.inq_dist(on->inq_origin()) < close_tolerance)
                return starting_edge = on;
            if (at.inq_dist(on->inq_destination()) < close_tolerance)
                return starting_edge = on->inq_reverse();
        }
        VCDEdge* n = split(on, p);
        legalise(inq_link(n->inq_origin_ptr()));
        return starting_edge = n;
    }
    VCDPoint2D* v = new_vertex(p);
    // Draws an edge from the triangle's first corner to the new vertex, then one from each
    // remaining corner, and stops once the ring has come round to the first.
    VCDEdge* first = new_edge(e->inq_origin_ptr(), v, false);
    first->combine_or_split(e);
    VCDEdge* base = first;
    do {
        base = connect(e, base->inq_reverse());
        e = base->inq_prev_from_origin();
    } while (e->inq_next_left() != first);
    // e has moved on by now, so the three outer sides come from the array saved earlier.
    legalise({sides[0], sides[1], sides[2]});
    return starting_edge = first->inq_reverse();
}

// Fills the face left of first by cutting off ears. Ring sides and new diagonals both go into
// touched, because either may need a flip once the face is filled.
void VConstrainedDelaunay::triangulate(VCDEdge* first, std::vector<VCDEdge*>* touched)
{
    std::vector<VCDEdge*> ring;
    const size_t cap = edge_structs.size() + 4;
    VCDEdge* e = first;
    do {
        ring.push_back(e);
        touched->push_back(e);
        e = e->inq_next_left();
    } while (e != first && ring.size() < cap);
    // The ring did not close within the limit, so it is left as it is rather than cut at a wrong
    // place.
    if (e != first)
        return;
    VCDEdge* b = first;
    size_t n = ring.size();
    while (n > 3) {
        // The polygon's vertices, for the ear test.
        std::vector<VCDPoint2D*> corners_of;
        VCDEdge* w = b;
        for (size_t k = 0; k < n; ++k) {
            corners_of.push_back(w->inq_origin_ptr());
            w = w->inq_next_left();
        }
        VCDEdge* cut_at = nullptr;
        VCDEdge* convex = nullptr;
        VCDEdge* c = b;
        for (size_t k = 0; k < n && cut_at == nullptr; ++k, c = c->inq_next_left()) {
            VCDEdge* a = c->inq_next_left();
            const VCDPoint2D* p0 = c->inq_origin_ptr();
            const VCDPoint2D* p1 = c->inq_destination_ptr();
            const VCDPoint2D* p2 = a->inq_destination_ptr();
            // A flat or reflex corner can't be cut off, as its triangle would have no area or lie
            // outside the polygon.
            if (!(orient(*p0, *p1, *p2) > 0.0))
                continue;
            if (convex == nullptr)
                convex = c;
            // An ear holds no other vertex of the polygon, inside or on it.
            bool empty = true;
            // Vertices are compared by address, so a corner that occurs twice in the ring doesn't
            // block its own ear.
            for (const VCDPoint2D* q : corners_of) {
                if (q == p0 || q == p1 || q == p2)
                    continue;
                if (orient(*p0, *p1, *q) >= 0.0 && orient(*p1, *p2, *q) >= 0.0 && orient(*p2, *p0, *q) >= 0.0) {
                    empty = false;
                    break;
                }
            }
            if (empty)
                cut_at = c;
        }
        // If no corner passes the strict test, the first convex one is cut so that the filling can
        // go on.
        if (cut_at == nullptr)
            cut_at = convex;
        if (cut_at == nullptr)
            return;
        // The diagonal closes the triangle on its left, and its reverse belongs to the polygon
        // that remains, with one side fewer. A pentagon takes two cuts, from 5 to 4 to 3.
        VCDEdge* d = connect(cut_at->inq_next_left(), cut_at);
        touched->push_back(d);
        b = d->inq_reverse();
        --n;
    }
}

void VConstrainedDelaunay::insert_edge(const VPoint2D& a, const VPoint2D& b)
{
    if (!valid || !finite(a) || !finite(b))
        return;
    VCDEdge* ea = insert_point(a);
    if (ea == nullptr)
        return;
    // The vertex is kept rather than the edge, because inserting b may flip or split edges while
    // vertices stay at their address.
    VCDPoint2D* A = ea->inq_origin_ptr();
    VCDEdge* eb = insert_point(b);
    if (eb == nullptr)
        return;
    VCDPoint2D* B = eb->inq_origin_ptr();
    if (A == B)
        return;
    VCDPoint2D* cur = A;
    size_t rounds = 0;
    // Each round should end at a vertex farther along, and the limit stops the loop if rounding
    // prevents that: 50 records and 20 vertices allow 296 rounds.
    const size_t max_rounds = 4 * (edge_structs.size() + vertices.size()) + 16;
    while (cur != B && rounds++ < max_rounds) {
        const VPoint2D D = *B - *cur;
        VCDEdge* start = inq_edge(*cur, false);
        if (start == nullptr || start->inq_origin_ptr() != cur)
            return;
        // An edge running along the segment.
        VCDEdge* along = nullptr;
        double nearest = 0.0;
        VCDEdge* s = start;
        do {
            const VCDPoint2D* v = s->inq_destination_ptr();
            if (v == B) {
                along = s;
                break;
            }
            const VPoint2D dv = *v - *cur;
            // The two products require v to lie beyond cur and short of B, since closeness to the
            // line alone would also admit vertices behind either end.
            if (line_distance(*cur, *B, *v) < close_tolerance && dv.inq_dot_product(D) > 0.0 &&
                (*v - *B).inq_dot_product(*cur - *B) > 0.0) {
                const double t = dv.inq_dot_product(D);
                // The nearest such vertex is taken, so that none along the segment is skipped;
                // later rounds carry on from it.
                if (along == nullptr || t < nearest) {
                    along = s;
                    nearest = t;
                }
            }
            s = s->inq_next_from_origin();
        } while (s != start);
        if (along != nullptr) {
            along->set_constrained();
            cur = along->inq_destination_ptr();
            continue;
        }
        // No edge runs along the segment at this point, so it enters the triangle to the left of
        // r.
        VCDEdge* r = inq_edge_towards(cur, *B);
        if (r == nullptr || !r->inq_has_left_face())
            return;
        // Walk the triangles the segment crosses; c has the next triangle
        // on its left, its origin left of the segment.
        std::vector<VCDEdge*> crossed;
        bool split_target = false;
        VCDEdge* c = r->inq_next_left()->inq_reverse();
        VCDPoint2D* target = nullptr;
        const size_t cap = edge_structs.size() + 4;
        for (size_t k = 0; k < cap && target == nullptr; ++k) {
            // A constraint in the way is never removed: the piece ends where the two cross, and
            // the rest of the segment continues from there in the next round.
            if (c->inq_constrained()) {
                const VPoint2D P = c->inq_origin();
                const VPoint2D Q = c->inq_destination();
                const VPoint2D rs = Q - P;
                const double denom = cross(D, rs);
                if (denom == 0.0)
                    return;
                // With cur = (0, 0), D = (10, 0), P = (4, 2) and Q = (4, -2), denom is -40 and the
                // numerator -16, so t = 0.4 and I = (4, 0).
                const double t = cross(P - *cur, rs) / denom;
                const VPoint2D I = *cur + D * t;
                if (!finite(I))
                    return;
                // A crossing next to an end of the constraint uses that end, which avoids a second
                // vertex within the merging distance.
                if (I.inq_dist(P) < close_tolerance) {
                    target = c->inq_origin_ptr();
                } else if (I.inq_dist(Q) < close_tolerance) {
                    target = c->inq_destination_ptr();
                } else {
                    // The triangles about the new vertex are settled once
                    // the piece is in.
                    VCDEdge* n = split(c, I);
                    target = n->inq_origin_ptr();
                    extra_points.push_back(*target);
                    split_target = true;
                }
                break;
            }
            // Edges are only noted here and deleted once a target is found, so the returns inside
            // this walk leave them in place.
            crossed.push_back(c);
            if (!c->inq_has_left_face())
                return;
            VCDPoint2D* X = c->inq_next_left()->inq_destination_ptr();
            if (X == B) {
                target = X;
                break;
            }
            // A vertex on the segment ends the piece, because the segment has to pass through it
            // and not beside it.
            if (line_distance(*cur, *B, *X) < close_tolerance) {
                if ((*X - *cur).inq_dot_product(D) > 0.0 && (*X - *B).inq_dot_product(*cur - *B) > 0.0) {
                    target = X;
                    break;
                }
                return;
            }
            const double side = orient(*cur, *B, *X);
            // The segment leaves through the side that has X at one end and the corner across the
            // line at the other. With X on the left the next edge starts at X; otherwise it keeps
            // the origin of c. Either way its origin stays on the left.
            c = side > 0.0 ? c->inq_next_left()->inq_reverse() : c->inq_prev_left()->inq_reverse();
        }
        if (target == nullptr)
            return;
        // The edge to the target when it already exists (a split constraint
        // next to cur joins it directly).
        VCDEdge* direct = nullptr;
        {
            VCDEdge* f = inq_edge(*cur, false);
            if (f == nullptr || f->inq_origin_ptr() != cur)
                return;
            VCDEdge* g = f;
            do {
                if (g->inq_destination_ptr() == target)
                    direct = g;
                g = g->inq_next_from_origin();
            } while (g != f && direct == nullptr);
        }
        if (direct != nullptr) {
            // The flag is set before legalise runs, so that the piece can't be flipped away again.
            direct->set_constrained();
            if (split_target)
                legalise(inq_link(target));
            cur = target;
            continue;
        }
        // Removing the crossed edges leaves one open polygon with cur and target on its boundary.
        for (VCDEdge* x : crossed)
            delete_edge(x);
        // Both edges are looked up afresh, since the deletions changed the rings and perhaps
        // starting_edge. The lookup still works with the polygon open, because its full search
        // finds vertices by their coordinates.
        VCDEdge* from = inq_edge_towards(cur, *target);
        VCDEdge* to = inq_edge_towards(target, *cur);
        if (from == nullptr || to == nullptr)
            return;
        // The new edge runs from cur to target and divides the polygon, leaving one part to the
        // left of n and one to the left of its reverse.
        VCDEdge* n = connect(from->inq_prev_left(), to);
        n->set_constrained();
        std::vector<VCDEdge*> touched;
        triangulate(n, &touched);
        triangulate(n->inq_reverse(), &touched);
        if (split_target) {
            // Splitting the constraint also made triangles on its far side, outside the two filled
            // parts, so the edges around the new vertex are added.
            const std::vector<VCDEdge*> link = inq_link(target);
            touched.insert(touched.end(), link.begin(), link.end());
        }
        // Flips wait until both parts are filled, as the test treats an edge without two triangles
        // as settled.
        legalise(touched);
        starting_edge = n;
        cur = target;
    }
}

void VConstrainedDelaunay::add_point(const VPoint2D& p)
{
    // The result is dropped, so a point that is refused leaves no sign for the caller.
    insert_point(p);
}

void VConstrainedDelaunay::add_edge(const VLineSegment2D& s)
{
    insert_edge(s.point_1, s.point_2);
}

std::vector<std::pair<int32_t, int32_t>> VConstrainedDelaunay::inq_edges()
{
    std::vector<std::pair<int32_t, int32_t>> out;
    out.reserve(edge_structs.size());
    // Pairs come newest record first and include the border. They are vertex indexes as used by
    // inq_point.
    for (VCDEdgeStruc* s : edge_structs)
        out.emplace_back(s->edges[0].inq_origin_ptr()->index, s->edges[0].inq_destination_ptr()->index);
    return out;
}

VPoint2D VConstrainedDelaunay::inq_point(int i)
{
    if (i < 0 || static_cast<size_t>(i) >= points.size()) {
        VWarn("VConstrainedDelaunay::inq_point -- index is out of range\n");
        return VPoint2D();
    }
    return points[static_cast<size_t>(i)];
}

VPoint2DVec VConstrainedDelaunay::inq_points()
{
    return VPoint2DVec(points);
}

std::vector<VMeshTriangle> VConstrainedDelaunay::inq_all_triangles()
{
    std::vector<VMeshTriangle> out;
    out.reserve(edge_structs.size());
    for (VCDEdgeStruc* st : edge_structs) {
        VCDEdge* e = &st->edges[0];
        // A triangle can be reached from each of its three sides. Marking all three directed edges
        // when it is first met makes it appear once.
        if (!e->mark && e->inq_has_left_face()) {
            out.emplace_back(e->inq_origin_ptr()->index, e->inq_destination_ptr()->index,
                             e->inq_next_left()->inq_destination_ptr()->index);
            e->mark = true;
            e->inq_next_left()->mark = true;
            e->inq_prev_left()->mark = true;
        }
        VCDEdge* s = e->inq_reverse();
        if (!s->mark && e->inq_has_right_face()) {
            out.emplace_back(s->inq_origin_ptr()->index, s->inq_next_left()->inq_destination_ptr()->index,
                             s->inq_destination_ptr()->index);
            s->mark = true;
            s->inq_next_left()->mark = true;
            s->inq_prev_left()->mark = true;
        }
    }
    // The marks live in the edges themselves, so they must be cleared here or the next call would
    // leave these triangles out.
    for (VCDEdgeStruc* st : edge_structs)
        for (VCDEdge& e : st->edges)
            e.mark = false;
    return out;
}

void VConstrainedDelaunay::print()
{
    int counter = 0;
    for (VCDEdgeStruc* s : edge_structs) {
        std::printf("%d ", counter++);
        for (VCDEdge& e : s->edges) {
            const VCDEdge* n = e.next;
            // For each of the four edges: the origin's index, then the origin's index and num of
            // the next edge in its ring. Dual edges carry no vertex and show -1.
            std::printf("(%d %d %d) ", e.data ? e.data->index : -1, n->data ? n->data->index : -1, n->num);
        }
        std::printf("\n");
    }
}

}  // namespace HLXVisionLib
