// VGraphVertex: a vertex of the vision library's general graph: its position
// in the graph, the edges attached to it in the order of attachment (not
// owned) and two marks for graph walks. Whether the vertex is an end of an
// edge is decided by comparing indices, not pointers.
#pragma once

#include <vector>

namespace HLXVisionLib {

class VGraphEdge;

class VGraphVertex
{
public:
    VGraphVertex() = default;
    explicit VGraphVertex(unsigned int i) : index(i) {}
    VGraphVertex(const VGraphVertex&) = delete;
    VGraphVertex& operator=(const VGraphVertex&) = delete;

    // A new vertex with the same index and flags whose edge list holds one
    // null entry per edge of this vertex.
    virtual VGraphVertex* clone() const;
    // Frees the list only, never the edges.
    virtual ~VGraphVertex();

    void clone_data(VGraphVertex* target) const;

    // Edge i of the list; out of range warns and gives null.
    VGraphEdge* inq_edge(unsigned int i) const;
    unsigned int inq_no_edges() const { return static_cast<unsigned int>(edges.size()); }
    // Position of the edge in the list, -1 when absent.
    int inq_edge_index(VGraphEdge* e) const;
    // Removes the first occurrence; the edge is not destroyed.
    void erase_edge(VGraphEdge* e);
    void reserve_edges(int n);

    VGraphVertex* inq_neighbour(VGraphEdge* e) const;
    // The far end of every edge, once per edge, in list order.
    std::vector<VGraphVertex*> inq_neighbours() const;
    // Far ends of the edges whose vertex2 (vertex1) is this vertex,
    // undirected edges included.
    std::vector<VGraphVertex*> inq_parents() const;
    std::vector<VGraphVertex*> inq_children() const;
    std::vector<unsigned int> inq_parent_indices() const;
    // Directed edges coming in (going out); undirected ones not counted.
    unsigned int inq_no_parents() const;
    unsigned int inq_no_children() const;
    unsigned int inq_no_unvisited_neighbours() const;
    unsigned int inq_no_unvisited_parents() const;
    unsigned int inq_no_unvisited_children() const;
    // Undirected edges and the directed ones leaving (entering) the vertex.
    std::vector<VGraphEdge*> inq_outgoing_edges() const;
    std::vector<VGraphEdge*> inq_incoming_edges() const;

    unsigned int index = 0;
    std::vector<VGraphEdge*> edges;
    bool visited_flag = false;
    bool processed_flag = false;
};

}  // namespace HLXVisionLib
