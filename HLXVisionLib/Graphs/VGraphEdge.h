// VGraphEdge: an edge of the vision library's general graph. It joins two
// vertices it does not own; a directed edge runs from vertex1 (the parent)
// to vertex2 (the child). The processed flag is a mark for graph walks.
#pragma once

namespace HLXVisionLib {

class VGraphVertex;

class VGraphEdge
{
public:
    VGraphEdge() = default;
    VGraphEdge(VGraphVertex* v1, VGraphVertex* v2, bool directed);
    VGraphEdge(const VGraphEdge&) = delete;
    VGraphEdge& operator=(const VGraphEdge&) = delete;

    // A new edge with the same flags and null ends.
    virtual VGraphEdge* clone() const;
    virtual ~VGraphEdge();
    virtual void set_processed_flag(bool f) { processed_flag = f; }
    virtual bool inq_processed_flag() const { return processed_flag; }

    // Sets the ends and the direction; clears the processed flag.
    void set(VGraphVertex* v1, VGraphVertex* v2, bool directed);
    // Both flags onto the target, whose ends become null.
    void clone_data(VGraphEdge* target) const;

    VGraphVertex* inq_vertex1() const { return vertex1; }
    VGraphVertex* inq_parent() const { return vertex1; }
    VGraphVertex* inq_vertex2() const { return vertex2; }
    VGraphVertex* inq_child() const { return vertex2; }
    unsigned int inq_vertex1_index() const;
    unsigned int inq_parent_index() const { return inq_vertex1_index(); }
    unsigned int inq_vertex2_index() const;
    unsigned int inq_child_index() const { return inq_vertex2_index(); }
    bool inq_is_directed() const { return directed_flag; }
    // The first other edge in vertex1's (vertex2's) list; null when none.
    VGraphEdge* inq_first_edge_before() const;
    VGraphEdge* inq_first_edge_after() const;

    bool directed_flag = false;
    VGraphVertex* vertex1 = nullptr;
    VGraphVertex* vertex2 = nullptr;
    bool processed_flag = false;
};

}  // namespace HLXVisionLib
