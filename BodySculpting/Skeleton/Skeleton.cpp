/*
 * Keeps a figure as a graph of named joints (vertices) and bones (edges) in the inherited lists.
 * Joints have to be added before the bones that connect them, since a bone is made from joints
 * looked up by name or by index. A joint's place in the list is also its place in the full
 * position arrays and vectors, so the bulk getters and setters fit together only while the joints
 * keep their order. Pointers handed out refer to the skeleton's own objects, not to copies.
 */
#include "BodySculpting/Skeleton/Skeleton.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <cstdio>
#include <utility>

using namespace HLXVisionLib;

namespace BodySculpting {

Skeleton::Skeleton() = default;

Skeleton::Skeleton(const Skeleton& other) : VGraph2D()
{
    // copy_from appends, so the base is built empty above instead of being copied.
    copy_from(other);
}

Skeleton::Skeleton(Skeleton&& other) noexcept : VGraph2D()
{
    swap_with(other);
}

Skeleton& Skeleton::operator=(const Skeleton& other)
{
    // Without this test clear() would empty the very skeleton about to be copied.
    if (this == &other)
        return *this;
    clear();
    copy_from(other);
    return *this;
}

Skeleton& Skeleton::operator=(Skeleton&& other) noexcept
{
    if (this == &other)
        return *this;
    clear();
    swap_with(other);
    return *this;
}

Skeleton::~Skeleton() = default;

// Appends, so the target must be empty: bones are rejoined by joint index. A bone between joints 2
// and 5 of other connects joints 2 and 5 here, which are its copies only if the numbering started
// at 0. For the same reason all joints go in before the first bone.
void Skeleton::copy_from(const Skeleton& other)
{
    reserve_vertices(static_cast<int>(other.vertices.size()));
    for (VGraphVertex* v : other.vertices)
        add_vertex(static_cast<const SkeletonVertex*>(v));
    reserve_edges(static_cast<int>(other.edges.size()));
    for (VGraphEdge* e : other.edges)
        add_edge(static_cast<const SkeletonEdge*>(e));
    scale_estimate = other.scale_estimate;
}

// Only the lists change hands, not the objects in them; joints and bones move together, so each
// bone still points at joints of its own skeleton.
void Skeleton::swap_with(Skeleton& other) noexcept
{
    std::swap(vertices, other.vertices);
    std::swap(edges, other.edges);
    std::swap(scale_estimate, other.scale_estimate);
}

// --- Building ---------------------------------------------------------------------

bool Skeleton::add_vertex(const SkeletonVertex* v)
{
    return VGraph::add_vertex(new SkeletonVertex(v));
}

bool Skeleton::add_vertex(const VString& name, const VPoint2D& position, bool moveable)
{
    auto* v = new SkeletonVertex(name, position);
    v->moveable_flag = moveable;
    return VGraph::add_vertex(v);
}

bool Skeleton::add_vertex(const VString& name, bool moveable)
{
    return add_vertex(name, VPoint2D(), moveable);
}

// Enters the bone in the graph and in the edge lists of both its joints. It uses both ends
// unchecked, so the callers test them for null first.
void Skeleton::attach_edge(SkeletonEdge* e)
{
    VGraph::add_edge(e);
    e->vertex1->edges.push_back(e);
    e->vertex2->edges.push_back(e);
}

// Index of the first joint with this name, -1 for none. With duplicate names the later joints are
// not found by name.
int Skeleton::vertex_index(const VString& name) const
{
    for (size_t i = 0; i < vertices.size(); ++i)
        if (static_cast<const SkeletonVertex*>(vertices[i])->name == name)
            return static_cast<int>(i);
    return -1;
}

bool Skeleton::add_edge(const VString& name, const VString& from, const VString& to)
{
    SkeletonVertex* a = inq_vertex(from);
    SkeletonVertex* b = inq_vertex(to);
    if (a == nullptr || b == nullptr) {
        VWarn("Skeleton::add_edge -- could not add this edge to the graph");
        return false;
    }
    if (a == b) {
        VWarn("Skeleton::add_edge -- vertex indices are the same \n");
        return false;
    }
    attach_edge(new SkeletonEdge(name, a, b));
    return true;
}

// Copies a bone that may belong to another skeleton: its ends are carried over by index, not by
// pointer, so the new bone connects this skeleton's joints. With 5 joints here, an end of index 4
// is accepted and 5 is refused.
bool Skeleton::add_edge(const SkeletonEdge* e)
{
    if (e == nullptr || e->vertex1 == nullptr || e->vertex2 == nullptr ||
        e->vertex1->index >= vertices.size() || e->vertex2->index >= vertices.size()) {
        VWarn("Skeleton::add_edge -- could not add this edge to the graph");
        return false;
    }
    auto* copy = new SkeletonEdge(e->name, static_cast<SkeletonVertex*>(vertices[e->vertex1->index]),
                                  static_cast<SkeletonVertex*>(vertices[e->vertex2->index]));
    copy->valid = e->valid;
    attach_edge(copy);
    return true;
}

// --- Lookup -----------------------------------------------------------------------

SkeletonVertex* Skeleton::inq_vertex(unsigned int i) const
{
    // The cast is right as long as only SkeletonVertex objects enter the list, as the add methods
    // here see to.
    return static_cast<SkeletonVertex*>(VGraph::inq_vertex(i));
}

SkeletonEdge* Skeleton::inq_edge(unsigned int i) const
{
    return static_cast<SkeletonEdge*>(VGraph::inq_edge(i));
}

SkeletonVertex* Skeleton::inq_vertex(const VString& name) const
{
    const int i = vertex_index(name);
    return i < 0 ? nullptr : static_cast<SkeletonVertex*>(vertices[static_cast<size_t>(i)]);
}

SkeletonEdge* Skeleton::inq_edge(const VString& name) const
{
    const int i = inq_edge_index(name);
    return i < 0 ? nullptr : static_cast<SkeletonEdge*>(edges[static_cast<size_t>(i)]);
}

int Skeleton::inq_edge_index(const VString& name) const
{
    for (size_t i = 0; i < edges.size(); ++i)
        if (static_cast<const SkeletonEdge*>(edges[i])->name == name)
            return static_cast<int>(i);
    return -1;
}

int Skeleton::inq_edge_index(const VString& name)
{
    // The cast to const picks the other overload; without it this method would call itself without
    // end.
    return static_cast<const Skeleton*>(this)->inq_edge_index(name);
}

// A new list of the same pointers: reordering it leaves the skeleton alone, but a change to a
// joint through it is a change to the skeleton, const or not.
std::vector<SkeletonVertex*> Skeleton::inq_vertices() const
{
    std::vector<SkeletonVertex*> out;
    out.reserve(vertices.size());
    for (VGraphVertex* v : vertices)
        out.push_back(static_cast<SkeletonVertex*>(v));
    return out;
}

std::vector<SkeletonEdge*> Skeleton::inq_edges() const
{
    std::vector<SkeletonEdge*> out;
    out.reserve(edges.size());
    for (VGraphEdge* e : edges)
        out.push_back(static_cast<SkeletonEdge*>(e));
    return out;
}

std::vector<VString> Skeleton::inq_edge_names(const VString& joint_name) const
{
    std::vector<VString> out;
    for (const SkeletonEdge* e : inq_edges())
        if (e->inq_skeleton_vertex1()->name == joint_name || e->inq_skeleton_vertex2()->name == joint_name)
            out.push_back(e->name);
    return out;
}

// --- Positions --------------------------------------------------------------------

VPoint2D Skeleton::inq_vertex_position(int i) const
{
    // A joint that is not found gives a default point, so a caller who must tell the two apart
    // looks up the joint itself.
    const SkeletonVertex* v = inq_vertex(static_cast<unsigned int>(i));
    return v != nullptr ? v->position : VPoint2D();
}

VPoint2D Skeleton::inq_vertex_position(const VString& name) const
{
    const SkeletonVertex* v = inq_vertex(name);
    return v != nullptr ? v->position : VPoint2D();
}

bool Skeleton::set_vertex_position(int i, const VPoint2D& p)
{
    SkeletonVertex* v = inq_vertex(static_cast<unsigned int>(i));
    if (v == nullptr)
        return false;
    v->position = p;
    return true;
}

bool Skeleton::set_vertex_position(const VString& name, const VPoint2D& p)
{
    SkeletonVertex* v = inq_vertex(name);
    if (v == nullptr)
        return false;
    v->position = p;
    return true;
}

bool Skeleton::set_vertex_position_pinned(int i, const VPoint2D& p)
{
    SkeletonVertex* v = inq_vertex(static_cast<unsigned int>(i));
    if (v == nullptr)
        return false;
    v->position = p;
    v->pinned_flag = true;
    return true;
}

bool Skeleton::set_vertex_position_pinned(const VString& name, const VPoint2D& p)
{
    SkeletonVertex* v = inq_vertex(name);
    if (v == nullptr)
        return false;
    v->position = p;
    v->pinned_flag = true;
    return true;
}

void Skeleton::set_vertex_pinned_flag(int i, bool flag)
{
    // Indexes the list directly, hence its own range test; an index outside it is ignored without
    // a warning.
    if (i >= 0 && static_cast<size_t>(i) < vertices.size())
        static_cast<SkeletonVertex*>(vertices[static_cast<size_t>(i)])->pinned_flag = flag;
}

void Skeleton::set_vertex_pinned_flag_all(bool flag)
{
    for (SkeletonVertex* v : inq_vertices())
        v->pinned_flag = flag;
}

VPoint2DVec Skeleton::inq_vertex_position_vector() const
{
    std::vector<VPoint2D> points;
    points.reserve(vertices.size());
    for (const SkeletonVertex* v : inq_vertices())
        points.push_back(v->position);
    return VPoint2DVec(std::move(points));
}

VPoint2DVec Skeleton::inq_vertex_position_vector_not_attached(const VStringVector& bone_names) const
{
    std::vector<VPoint2D> points;
    for (const SkeletonVertex* v : inq_vertices()) {
        // One listed bone is enough to leave a joint out. For joints a, b, c with bones ab and bc,
        // naming ab leaves only c; a joint without bones is kept. The result's indices are
        // therefore no longer joint indices.
        bool attached = false;
        for (const SkeletonEdge* e : v->inq_skeleton_edges())
            if (bone_names.inq_contains(e->name)) {
                attached = true;
                break;
            }
        if (!attached)
            points.push_back(v->position);
    }
    return VPoint2DVec(std::move(points));
}

VArray Skeleton::inq_vertex_position_array() const
{
    const unsigned int n = inq_no_vertices();
    if (n == 0)
        return VArray();
    // Joint i is column i, with x in row 0 and y in row 1.
    VArray a(2, n);
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D& p = static_cast<const SkeletonVertex*>(vertices[i])->position;
        *a.inq_data_ptr(0, i) = p.x;
        *a.inq_data_ptr(1, i) = p.y;
    }
    return a;
}

// x and y alternate in one column: joint 3 has elements 6 and 7. set_vertex_position_xy_vector
// reads the same layout back.
VArray Skeleton::inq_vertex_position_xy_vector() const
{
    const unsigned int n = inq_no_vertices();
    VArray a(2 * n, 1);
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D& p = static_cast<const SkeletonVertex*>(vertices[i])->position;
        a.inq_data_ptr()[2 * i] = p.x;
        a.inq_data_ptr()[2 * i + 1] = p.y;
    }
    return a;
}

void Skeleton::set_vertex_position_xy_vector(const VArray& a)
{
    const unsigned int n = inq_no_vertices();
    // All or nothing: 17 joints need exactly 34 elements, otherwise no joint moves.
    if (!a.inq_is_vector() || a.inq_no_elements() != 2 * n) {
        VWarn("Skeleton::set_vertex_position_xy_vector -- input vector is not the right size\n");
        return;
    }
    const double* d = a.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        static_cast<SkeletonVertex*>(vertices[i])->position = VPoint2D(d[2 * i], d[2 * i + 1], true);
}

void Skeleton::set_vertex_position_vector(const VPoint2DVec& points) const
{
    set_vertex_position_vector(*points.inq_p_points());
}

// const covers the list of pointers, not the joints behind them, so this can move the joints of a
// const skeleton.
void Skeleton::set_vertex_position_vector(const std::vector<VPoint2D>& points) const
{
    if (points.size() != vertices.size()) {
        VWarn("Skeleton::set_vertex_position_vector -- incoming vector is the wrong size\n");
        return;
    }
    for (size_t i = 0; i < points.size(); ++i)
        static_cast<SkeletonVertex*>(vertices[i])->position = points[i];
}

// Matches by name, so the two skeletons may list their joints in different order.
void Skeleton::copy_vertex_position(const Skeleton& other, const VString& name)
{
    SkeletonVertex* mine = inq_vertex(name);
    const SkeletonVertex* theirs = other.inq_vertex(name);
    if (mine == nullptr || theirs == nullptr) {
        VWarn(VString("Skeleton::copy_vertex_position -- no joint named ") + name + VString("\n"));
        return;
    }
    mine->position = theirs->position;
}

void Skeleton::copy_bone_positions(const Skeleton& other, const VStringVector& bone_names)
{
    for (unsigned int k = 0; k < bone_names.inq_no_strings(); ++k) {
        const VString& name = bone_names[k];
        SkeletonEdge* mine = inq_edge(name);
        const SkeletonEdge* theirs = other.inq_edge(name);
        // A bone missing on either side is skipped and the rest are still copied.
        if (mine == nullptr || theirs == nullptr) {
            VWarn(VString("Skeleton::copy_bone_positions -- no bone named ") + name + VString("\n"));
            continue;
        }
        mine->copy_vertex_positions(theirs);
    }
}

// One row, with 1 for a pinned joint; column i is the same joint as column i of
// inq_vertex_position_array.
VArray Skeleton::inq_pinned_array() const
{
    const unsigned int n = inq_no_vertices();
    VArray a(1, n);
    for (unsigned int i = 0; i < n; ++i)
        a.inq_data_ptr()[i] = static_cast<const SkeletonVertex*>(vertices[i])->pinned_flag ? 1.0 : 0.0;
    return a;
}

// --- Bone validity ----------------------------------------------------------------

void Skeleton::set_all_edges_valid()
{
    for (SkeletonEdge* e : inq_edges())
        e->valid = true;
}

void Skeleton::print_bone_validity() const
{
    const std::vector<SkeletonEdge*> bones = inq_edges();
    for (size_t i = 0; i < bones.size(); ++i)
        std::printf("Edge %d, valid %d\n", static_cast<int>(i), bones[i]->valid ? 1 : 0);
}

}  // namespace BodySculpting
