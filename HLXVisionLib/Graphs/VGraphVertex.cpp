/*
 * Answers which edges and vertices adjoin a graph vertex by walking its edge list and comparing
 * the indices of the edges' ends with its own. Indices must therefore be unique within a graph and
 * kept up to date. The results hold borrowed pointers and repeat a vertex joined by several edges.
 * The parent and child lists sort undirected edges by their stored ends, while the plain parent
 * and child counts take directed edges alone.
 */
#include "HLXVisionLib/Graphs/VGraphVertex.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Graphs/VGraphEdge.h"

#include <algorithm>

namespace HLXVisionLib {

VGraphVertex::~VGraphVertex() = default;

VGraphVertex* VGraphVertex::clone() const
{
    VGraphVertex* v = new VGraphVertex();
    clone_data(v);
    return v;
}

void VGraphVertex::clone_data(VGraphVertex* target) const
{
    target->index = index;
    target->visited_flag = visited_flag;
    target->processed_flag = processed_flag;
    // The clone's slots keep the positions of the original's edges and must be filled before a
    // neighbour query, which dereferences the entries.
    target->edges.assign(edges.size(), nullptr);
}

VGraphEdge* VGraphVertex::inq_edge(unsigned int i) const
{
    if (i >= edges.size()) {
        VWarn("VGraphVertex::inq_edge -- index is out of range\n");
        return nullptr;
    }
    return edges[i];
}

int VGraphVertex::inq_edge_index(VGraphEdge* e) const
{
    const auto it = std::find(edges.begin(), edges.end(), e);
    return it == edges.end() ? -1 : static_cast<int>(it - edges.begin());
}

void VGraphVertex::erase_edge(VGraphEdge* e)
{
    const auto it = std::find(edges.begin(), edges.end(), e);
    if (it != edges.end())
        edges.erase(it);
}

void VGraphVertex::reserve_edges(int n)
{
    if (n > 0)
        edges.reserve(static_cast<size_t>(n));
}

VGraphVertex* VGraphVertex::inq_neighbour(VGraphEdge* e) const
{
    // An edge that does not touch this vertex yields its vertex1, so the caller must pass an
    // attached one; a loop yields this vertex.
    return e->vertex1->index == index ? e->vertex2 : e->vertex1;
}

std::vector<VGraphVertex*> VGraphVertex::inq_neighbours() const
{
    std::vector<VGraphVertex*> out;
    out.reserve(edges.size());
    for (VGraphEdge* e : edges)
        out.push_back(inq_neighbour(e));
    return out;
}

std::vector<VGraphVertex*> VGraphVertex::inq_parents() const
{
    std::vector<VGraphVertex*> out;
    for (VGraphEdge* e : edges)
        if (e->vertex2->index == index)
            out.push_back(e->vertex1);
    return out;
}

std::vector<VGraphVertex*> VGraphVertex::inq_children() const
{
    std::vector<VGraphVertex*> out;
    for (VGraphEdge* e : edges)
        if (e->vertex1->index == index)
            out.push_back(e->vertex2);
    return out;
}

std::vector<unsigned int> VGraphVertex::inq_parent_indices() const
{
    std::vector<unsigned int> out;
    for (VGraphVertex* v : inq_parents())
        out.push_back(v->index);
    return out;
}

unsigned int VGraphVertex::inq_no_parents() const
{
    unsigned int n = 0;
    // An undirected edge from 4 to 7 makes 4 a parent of 7 in inq_parents, yet adds nothing here.
    for (VGraphEdge* e : edges)
        if (e->directed_flag && e->vertex1->index != index)
            ++n;
    return n;
}

unsigned int VGraphVertex::inq_no_children() const
{
    unsigned int n = 0;
    for (VGraphEdge* e : edges)
        if (e->directed_flag && e->vertex2->index != index)
            ++n;
    return n;
}

namespace {

unsigned int count_unvisited(const std::vector<VGraphVertex*>& vs)
{
    unsigned int n = 0;
    // A vertex reached by two edges is counted twice, as the lists are not deduplicated.
    for (VGraphVertex* v : vs)
        if (!v->visited_flag)
            ++n;
    return n;
}

}  // namespace

unsigned int VGraphVertex::inq_no_unvisited_neighbours() const
{
    return count_unvisited(inq_neighbours());
}

unsigned int VGraphVertex::inq_no_unvisited_parents() const
{
    return count_unvisited(inq_parents());
}

unsigned int VGraphVertex::inq_no_unvisited_children() const
{
    return count_unvisited(inq_children());
}

std::vector<VGraphEdge*> VGraphVertex::inq_outgoing_edges() const
{
    std::vector<VGraphEdge*> out;
    // An undirected edge passes here and in inq_incoming_edges, so the two lists can overlap.
    for (VGraphEdge* e : edges)
        if (!e->directed_flag || e->vertex1->index == index)
            out.push_back(e);
    return out;
}

std::vector<VGraphEdge*> VGraphVertex::inq_incoming_edges() const
{
    std::vector<VGraphEdge*> out;
    for (VGraphEdge* e : edges)
        if (!e->directed_flag || e->vertex2->index == index)
            out.push_back(e);
    return out;
}

}  // namespace HLXVisionLib
