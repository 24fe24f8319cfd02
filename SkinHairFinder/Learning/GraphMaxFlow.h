// GraphMaxFlow: a minimum s-t cut over a graph of numbered nodes with
// real capacities, solved with Boykov-Kolmogorov max-flow (the shared
// HLXVisionLib::VBKFlowGraph).
//
// Every node has one capacity from the source and one to the sink, both
// starting at 0. A negative terminal capacity is moved onto the other
// terminal: add_source_capacity(u, c < 0) adds -c to u's sink capacity and
// c to the flow constant (and alike for the sink), so both stay
// non-negative and the cut costs the same. add_edge_pair accumulates onto
// one arc per direction; a negative side of a pair whose sum is not
// negative is moved onto the terminals:
//   c_uv [u source, v sink] = (c_uv + c_vu) [v source, u sink]
//                             + c_uv [u source] - c_uv [v source]   (c_uv < 0)
// solve returns the maximum flow plus the constant: the cost of a minimum
// cut, in which a node on the source side pays its sink capacity and one
// on the sink side its source capacity.
//
// A graph keeps its nodes and arcs across reset(), which only sets every
// capacity and the constant back to 0: a caller that solves many cuts of one
// shape builds the arcs once. Not thread-safe; one caller at a time.
#pragma once

#include <memory>
#include <vector>

namespace SkinHair {

class GraphMaxFlow
{
public:
    enum CutMark { FREE = 0, SOURCE = 1, TARGET = 2 };

    explicit GraphMaxFlow(int no_nodes = 0);
    ~GraphMaxFlow();
    GraphMaxFlow(const GraphMaxFlow&) = delete;
    GraphMaxFlow& operator=(const GraphMaxFlow&) = delete;

    // Adds n nodes (n >= 0) with zero capacities; returns the first new index.
    int add_nodes(int n);
    int no_nodes() const { return static_cast<int>(source_cap.size()); }

    // Zero capacities and constant, no cut marks; nodes and arcs stay.
    void reset();

    // False (with a warning, nothing changed) for a node outside the graph
    // or a capacity that is not a finite number.
    bool add_source_capacity(int u, double c);
    bool add_sink_capacity(int u, double c);
    // False (warning, nothing changed) for u == v, a node outside the
    // graph, a capacity that is not finite, or c_uv + c_vu < 0.
    bool add_edge_pair(int u, int v, double c_uv, double c_vu);

    // Maximum flow plus the flow constant; sets the cut marks.
    double solve();
    CutMark inq_cut_mark(int u) const;
    bool inq_source_side(int u) const { return inq_cut_mark(u) == SOURCE; }

    double inq_flow_constant() const { return constant; }
    int no_edge_pairs() const;
    // The accumulated capacities (tests and benchmarks).
    double inq_source_capacity(int u) const;
    double inq_sink_capacity(int u) const;

private:
    struct Core;

    bool node_ok(int u, const char* method) const;

    std::unique_ptr<Core> core;
    std::vector<double> source_cap, sink_cap;
    std::vector<unsigned char> marks;
    double constant = 0.0;
};

}  // namespace SkinHair
