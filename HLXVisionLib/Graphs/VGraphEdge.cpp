/*
 * Holds the two ends and the flags of a graph edge, copies the flags to clones and finds
 * neighbouring edges through the vertices' edge lists.
 */
#include "HLXVisionLib/Graphs/VGraphEdge.h"

#include "HLXVisionLib/Graphs/VGraphVertex.h"

namespace HLXVisionLib {

VGraphEdge::VGraphEdge(VGraphVertex* v1, VGraphVertex* v2, bool directed)
    : directed_flag(directed), vertex1(v1), vertex2(v2)
{
}

VGraphEdge::~VGraphEdge() = default;

VGraphEdge* VGraphEdge::clone() const
{
    VGraphEdge* e = new VGraphEdge();
    clone_data(e);
    return e;
}

void VGraphEdge::set(VGraphVertex* v1, VGraphVertex* v2, bool directed)
{
    vertex1 = v1;
    vertex2 = v2;
    directed_flag = directed;
    processed_flag = false;
}

void VGraphEdge::clone_data(VGraphEdge* target) const
{
    target->directed_flag = directed_flag;
    target->processed_flag = processed_flag;
    // Clones start detached; the index queries dereference the ends, so these must be set first.
    target->vertex1 = nullptr;
    target->vertex2 = nullptr;
}

unsigned int VGraphEdge::inq_vertex1_index() const
{
    return vertex1->index;
}

unsigned int VGraphEdge::inq_vertex2_index() const
{
    return vertex2->index;
}

namespace {

VGraphEdge* first_other(const VGraphVertex* v, const VGraphEdge* self)
{
    if (v == nullptr)
        return nullptr;
    // List order decides which edge is returned, whatever its direction; an edge with a null end
    // simply has no neighbour there.
    for (VGraphEdge* e : v->edges)
        if (e != self)
            return e;
    return nullptr;
}

}  // namespace

VGraphEdge* VGraphEdge::inq_first_edge_before() const
{
    return first_other(vertex1, this);
}

VGraphEdge* VGraphEdge::inq_first_edge_after() const
{
    return first_other(vertex2, this);
}

}  // namespace HLXVisionLib
