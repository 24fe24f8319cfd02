// VGraph: the vision library's general graph. It owns heap-allocated
// vertices, addressed by their position, and edges, directed and undirected
// side by side, kept in the order of addition. The walks of the callers
// keep their marks in the vertices' visited flags, so a graph being changed
// or walked so is for one thread at a time; the const queries inq_is_tree
// and inq_distance_array keep marks of their own and write nothing, so any
// number of threads may run them on one graph that nobody changes.
//
// Derived graphs override the edge and vertex factories to build their own
// vertex and edge types by index.
#pragma once

#include <vector>

namespace HLXVisionLib {

class VArray;
class VGraphEdge;
class VGraphVertex;

class VGraph
{
public:
    VGraph() = default;
    VGraph(const VGraph&) = delete;
    VGraph& operator=(const VGraph&) = delete;

    // A new plain VGraph filled by clone_data.
    virtual VGraph* clone() const;
    // Destroys every edge, then every vertex.
    virtual ~VGraph();
    virtual void reset_edge_processed_flags();
    // An edge from vertex i to vertex j (parent to child when directed).
    // Indices out of range or equal warn and add nothing (false).
    virtual bool add_edge(unsigned int i, unsigned int j, bool directed);
    virtual bool add_undirected_edge(unsigned int i, unsigned int j);
    virtual bool add_directed_edge(unsigned int i, unsigned int j);
    virtual bool add_vertex();

    // Takes ownership; the vertex's index becomes the current count.
    bool add_vertex(VGraphVertex* v);
    bool add_vertices(unsigned int n);
    // Takes ownership and appends to the graph's list only: attaching the
    // edge to its ends is the caller's task.
    bool add_edge(VGraphEdge* e);
    // Removes and destroys the first edge of vertex i's list that joins i
    // and j (either way round). Equal or out-of-range indices warn and
    // change nothing.
    void erase_edge(unsigned int i, unsigned int j);

    unsigned int inq_no_vertices() const { return static_cast<unsigned int>(vertices.size()); }
    unsigned int inq_no_edges() const { return static_cast<unsigned int>(edges.size()); }
    // Out of range warns and gives null.
    VGraphVertex* inq_vertex(unsigned int i) const;
    VGraphEdge* inq_edge(unsigned int i) const;
    // Position of e in the graph's edges, 0 when it is not there.
    unsigned int inq_index(VGraphEdge* e) const;
    // The far end of every edge of the graph at v, in graph order.
    std::vector<VGraphVertex*> inq_neighbours(VGraphVertex* v) const;
    std::vector<VGraphVertex*> inq_neighbours(unsigned int i) const;

    void reset_node_processed_flags();
    void reset_node_visited_flags();
    void reserve_vertices(int n);
    void reserve_edges(int n);
    void clear();

    // Deep copy into target, keeping the order of every vertex's edges.
    void clone_data(VGraph* target) const;
    // True when a breadth-first walk along outgoing edges meets no vertex
    // twice; several components still give true.
    bool inq_is_tree() const;
    // 1 x V: edge counts from start, direction ignored; -1 where unreached.
    // A start out of range warns and gives an empty array.
    VArray inq_distance_array(unsigned int start) const;
    // Position p receives the old vertex at order[p]. An order that is not
    // a vector of the vertex count, or not a permutation of 0 to V - 1,
    // warns and gives false with the graph unchanged.
    bool permute(const VArray& order);
    bool permute_inverse(const VArray& order);

    std::vector<VGraphVertex*> vertices;
    std::vector<VGraphEdge*> edges;

private:
    // The order's elements truncated to integers when they form a
    // permutation of 0 to V - 1; else empty.
    bool read_permutation(const VArray& order, std::vector<unsigned int>* out) const;
};

}  // namespace HLXVisionLib
