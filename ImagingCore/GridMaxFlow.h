// GridMaxFlow: a minimum s-t cut over a 2-D grid of nodes, each joined to
// its eight neighbours and to the two terminals, solved with Boost.Graph's
// Boykov-Kolmogorov max-flow (through the shared HLXVisionLib::VBKFlowGraph).
//
// Arcs 0..7 of a node lead to the neighbours at the offsets (-1, -1),
// (0, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (0, 1), (1, 1); arc 7 - a is
// the reverse of arc a. Arcs that would leave the grid do not exist and
// their capacities are ignored. Node index = row * width + column.
//
// Use: init(w, h) lays the graph out once (a second init of the same size
// only zeroes the capacities), then set_arc_cap and set_terminal_arc_cap,
// find_max_flow(), and node_origin(node) for the side of the cut.
//
// A node's two terminal capacities enter the graph as their difference (a
// source arc when the source capacity is larger, a sink arc otherwise); the
// cut is the same and find_max_flow adds the sum of min(source, sink) back,
// so terminal capacities may be negative. All sums are 64-bit: capacities up
// to INT_MAX never overflow. Arc capacities below 0 are taken as 0 with a
// warning; bad node or arc indices are warned and ignored.
//
// The five calls are virtual so that a stand-in can watch what a caller
// hands the solver.
//
// node_origin answers 1 for the nodes on the source side of the minimum cut
// (those reached from the source in the residual graph) and 0 for the rest,
// free nodes included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class GridMaxFlow
{
public:
    static constexpr int no_arcs = 8;

    GridMaxFlow();
    virtual ~GridMaxFlow();
    GridMaxFlow(const GridMaxFlow&) = delete;
    GridMaxFlow& operator=(const GridMaxFlow&) = delete;

    // Lays out a w x h grid (w, h >= 0; w * h at most 2^24 nodes) and sets
    // every capacity to 0. A bad size makes an empty grid.
    virtual void init(int w, int h);
    // In the header, writing the flow graph's capacity table in place: a
    // caller that holds the solver itself gets them inlined.
    virtual void set_arc_cap(int node, int arc, int cap)
    {
        if (!node_ok(node, "set_arc_cap"))
            return;
        if (arc < 0 || arc >= no_arcs) {
            warn_bad_arc(arc);
            return;
        }
        const std::int32_t slot = arc_slot[static_cast<size_t>(node) * no_arcs + static_cast<size_t>(arc)];
        if (slot < 0)
            return;  // the arc leaves the grid
        caps[slot] = cap >= 0 ? cap : negative_cap(cap);
        solved = false;
    }
    virtual void set_terminal_arc_cap(int node, int source, int sink)
    {
        if (!node_ok(node, "set_terminal_arc_cap"))
            return;
        const std::int64_t s = source, t = sink, base = s < t ? s : t;
        std::int64_t* arcs = caps + terminal_slot[static_cast<size_t>(node)];
        arcs[0] = s - base;  // source -> node
        arcs[2] = t - base;  // node -> sink (after the source arc's reverse)
        terminal_base[static_cast<size_t>(node)] = base;
        solved = false;
    }
    // The value of the minimum cut (the maximum flow).
    virtual std::int64_t find_max_flow();
    // 1: source side of the last find_max_flow's cut; 0 otherwise (and for a
    // node index outside the grid, or before any flow was found).
    virtual int node_origin(int node) const;

    int inq_width() const { return width; }
    int inq_height() const { return height; }
    int no_nodes() const { return width * height; }

    // The neighbour of node across arc, or -1 when the arc leaves the grid.
    int inq_neighbour(int node, int arc) const;

private:
    struct Graph;

    // In the header: the setters call it once per arc.
    bool node_ok(int node, const char* method) const
    {
        if (node >= 0 && node < width * height)
            return true;
        warn_bad_node(node, method);
        return false;
    }
    void warn_bad_node(int node, const char* method) const;
    static void warn_bad_arc(int arc);
    static int negative_cap(int cap);  // warns; 0

    int width = 0, height = 0;
    std::unique_ptr<Graph> graph;
    std::int64_t* caps = nullptr;             // the flow graph's capacity table, per arc number
    std::vector<std::int32_t> arc_slot;       // node * 8 + arc -> its arc number; -1 where the arc leaves the grid
    std::vector<std::int32_t> terminal_slot;  // node -> number of its source arc
    std::vector<std::int64_t> terminal_base;  // min(source, sink) per node
    std::vector<unsigned char> origin;
    bool solved = false;
};
