// Skeleton operations on the joint positions as a whole: bone vectors,
// moves, the mirror, the bounds, blends and the face square.
#include "BodySculpting/Skeleton/Skeleton.h"

#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <algorithm>
#include <deque>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// Compares the two counts only, not names or connections. flip_x and inq_bounds call it first
// because they address joints and bones by fixed numbers.
bool is_standard(const Skeleton& s)
{
    return s.inq_no_vertices() == SkeletonInitialiser::inq_no_skeleton_vertices() &&
           s.inq_no_edges() == SkeletonInitialiser::inq_no_bones();
}

}  // namespace

// Element i runs from vertex1 to vertex2 of bone i. A skeleton without bones gives an empty
// vector.
VPoint2DVec Skeleton::inq_edge_vectors() const
{
    std::vector<VPoint2D> out;
    out.reserve(edges.size());
    for (const SkeletonEdge* e : inq_edges())
        out.push_back(e->inq_vertex2_position() - e->inq_vertex1_position());
    return VPoint2DVec(std::move(out));
}

// Rebuilds the positions from bone vectors: walks the graph breadth first from joint 0, puts each
// new joint at its neighbour's position plus the bone's vector, then shifts the whole skeleton so
// that the anchor is back where it was. Vectors fix only relative positions; the anchor supplies
// the absolute place. A wrong count or anchor warns and changes nothing.
void Skeleton::set_edge_vectors(const VPoint2DVec& vectors, unsigned int anchor)
{
    // An anchor below the joint count also means there is at least one joint, so joint 0 exists
    // for the walk below.
    if (vectors.inq_no_points() != inq_no_edges() || anchor >= inq_no_vertices()) {
        VWarn("Skeleton::set_edge_vectors -- one vector per bone and an anchor joint are needed\n");
        return;
    }
    // Must be read before the walk, which overwrites the anchor's position as well.
    const VPoint2D anchor_before = inq_vertex(anchor)->position;
    reset_node_processed_flags();
    inq_vertex(0u)->position = VPoint2D(0.0, 0.0, true);
    std::deque<VGraphVertex*> queue{vertices[0]};
    while (!queue.empty()) {
        VGraphVertex* j = queue.front();
        queue.pop_front();
        j->processed_flag = true;
        const VPoint2D at = static_cast<SkeletonVertex*>(j)->position;
        for (VGraphEdge* e : j->edges) {
            VGraphVertex* k = e->vertex1 == j ? e->vertex2 : e->vertex1;
            // Keeps the walk from going back over the bone it came by.
            if (k->processed_flag)
                continue;
            queue.push_back(k);
            // The vector is added in walking direction, so it agrees with inq_edge_vectors where
            // vertex1 is the end nearer joint 0. From (10, 20) the vector (0, 5) puts the next
            // joint at (10, 25).
            static_cast<SkeletonVertex*>(k)->position = at + vectors.inq(inq_index(e));
        }
    }
    // If the anchor stood at (100, 50) and the walk put it at (30, 20), every joint moves by (70,
    // 30).
    const VPoint2D shift = anchor_before - inq_vertex(anchor)->position;
    for (SkeletonVertex* v : inq_vertices())
        v->position = v->position + shift;
}

// Scales about the origin, not about the body, so the skeleton also moves unless it is centred
// there. Like transform and translate, it leaves the stored scale estimate as it is.
void Skeleton::rescale(double s)
{
    for (SkeletonVertex* v : inq_vertices())
        v->position = v->position * s;
}

void Skeleton::transform(const VTransform2DSim& sim)
{
    for (SkeletonVertex* v : inq_vertices())
        v->position = sim.apply(v->position);
}

void Skeleton::translate(const VPoint2D& p)
{
    for (SkeletonVertex* v : inq_vertices())
        v->position = v->position + p;
}

// Mirrors the joints in an image of this width. A mirrored left limb looks like a right one, so
// the joints and bones also change slots and names; the three steps belong together, or an index
// and a name would disagree about the side.
void Skeleton::flip_x(double width)
{
    if (!is_standard(*this)) {
        VWarn("Skeleton::flip_x -- only the standard skeleton can be mirrored\n");
        return;
    }
    for (SkeletonVertex* v : inq_vertices())
        v->position.x = width - v->position.x;
    const VArrayInt joint_order = SkeletonInitialiser::inq_flipped_vertex_order();
    const VArrayInt bone_order = SkeletonInitialiser::inq_flipped_bone_order();
    // Copies are needed because the loops below overwrite slots that later steps still have to
    // read.
    const std::vector<VGraphVertex*> old_vertices = vertices;
    const std::vector<VGraphEdge*> old_edges = edges;
    for (unsigned int i = 0; i < old_vertices.size(); ++i) {
        vertices[i] = old_vertices[static_cast<size_t>(joint_order.inq(i))];
        // A joint's index must equal its slot, so it is renumbered with each move.
        vertices[i]->index = i;
    }
    for (unsigned int i = 0; i < old_edges.size(); ++i)
        edges[i] = old_edges[static_cast<size_t>(bone_order.inq(i))];
    // The else matters: two replacements in a row would turn "right" into "left" and straight
    // back.
    auto swap_side = [](VString& name) {
        if (name.inq_contains("right"))
            name.replace("right", "left");
        else
            name.replace("left", "right");
    };
    for (SkeletonVertex* v : inq_vertices())
        swap_side(v->name);
    for (SkeletonEdge* e : inq_edges())
        swap_side(e->name);
}

// The box of the joints in use. Forehead, chin, chest and pelvis count in all cases; a limb joint
// counts only if a bone ending at it is valid, or if all is set.
VRect Skeleton::inq_bounds(bool all) const
{
    if (!is_standard(*this)) {
        VWarn("Skeleton::inq_bounds -- needs the standard skeleton\n");
        return VRect();
    }
    auto valid = [this, all](unsigned int bone) { return all || inq_edge(bone)->valid; };
    std::vector<VPoint2D> points;
    for (unsigned int j : {0u, 1u, 9u, 2u})
        points.push_back(inq_vertex(j)->position);
    // Upper and lower bone of each limb, left before right, and the limb's
    // first joint.
    const unsigned int limbs[4][3] = {{4, 6, 3}, {5, 7, 6}, {11, 13, 10}, {12, 14, 13}};
    // A limb's joints are numbered in a row from its root. With only lower bone 6 valid, the left
    // arm adds joints 4 and 5 but not the shoulder, 3.
    for (const auto& limb : limbs) {
        const bool upper = valid(limb[0]), lower = valid(limb[1]);
        const unsigned int root = limb[2];
        if (upper)
            points.push_back(inq_vertex(root)->position);
        if (upper || lower)
            points.push_back(inq_vertex(root + 1)->position);
        if (lower)
            points.push_back(inq_vertex(root + 2)->position);
    }
    return VRect(points, true);
}

// Blends joint by joint: w = 0 gives this skeleton's positions, w = 1 the other's. Everything but
// the positions stays with the copy of this skeleton, and further joints of the other are ignored.
Skeleton Skeleton::inq_weighted_skeleton(const Skeleton& other, double w) const
{
    Skeleton out(*this);
    if (other.inq_no_vertices() < inq_no_vertices()) {
        VWarn("Skeleton::inq_weighted_skeleton -- the other skeleton has fewer joints\n");
        return out;
    }
    // With the arguments in this order a NaN weight becomes 0.
    w = std::min(1.0, std::max(0.0, w));
    for (unsigned int i = 0; i < inq_no_vertices(); ++i) {
        const VPoint2D& a = inq_vertex(i)->position;
        const VPoint2D& b = other.inq_vertex(i)->position;
        out.inq_vertex(i)->position = VPoint2D((1.0 - w) * a.x + w * b.x, (1.0 - w) * a.y + w * b.y, true);
    }
    return out;
}

VRect Skeleton::inq_face_rect() const
{
    if (inq_no_vertices() < 2) {
        VWarn("Skeleton::inq_face_rect -- the skeleton has no forehead and chin\n");
        return VRect();
    }
    // The similarity takes the middle of the unit square's top side to the forehead and that of
    // its bottom side to the chin, so the square tilts with the head and its side is the forehead
    // to chin distance.
    const VTransform2DSim sim(VPoint2D(0.5, 0.0), VPoint2D(0.5, 1.0), inq_vertex(0u)->position,
                              inq_vertex(1u)->position);
    return sim.apply(VRect::unit_square_rect());
}

// The reverse of inq_face_rect: forehead and chin go to the middles of the face rectangle's top
// and bottom sides. The other joints are not moved along.
void Skeleton::set_vertex_positions_from_face(const BodyModelFace& face)
{
    if (inq_no_vertices() < 2) {
        VWarn("Skeleton::set_vertex_positions_from_face -- the skeleton has no forehead and chin\n");
        return;
    }
    const VTransform2DSim sim(VRect::unit_square_rect(), face.inq_face_rect());
    set_vertex_position(0, sim.apply(VPoint2D(0.5, 0.0)));
    set_vertex_position(1, sim.apply(VPoint2D(0.5, 1.0)));
}

}  // namespace BodySculpting
