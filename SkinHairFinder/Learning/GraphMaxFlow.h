// GraphMaxFlow: a minimum s-t cut over a graph of numbered nodes with
// real capacities, solved with Boykov-Kolmogorov max-flow (the shared
// HLXVisionLib::VBKFlowGraph).
//
// Every node has one capacity from the source and one to the sink, both
// starting at 0. A negative terminal capacity is moved onto the other
// terminal: add_source_capacity(u, c < 0) adds -c to u's sink capacity and
// c to the flow constant (and alike for the sink), so both stay
// non-negative and the cut costs the same. add_edge_pair accumulates onto
// one arc per direction, in place in the flow graph's own capacity table
// (which the solver reads as it is); a negative side of a pair whose sum is
// not negative is moved onto the terminals:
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

#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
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
    bool add_source_capacity(int u, double c)
    {
        if (!node_ok(u, "add_source_capacity") || !finite_ok(c, "add_source_capacity"))
            return false;
        add_terminal(source_cap, sink_cap, u, c);
        return true;
    }
    bool add_sink_capacity(int u, double c)
    {
        if (!node_ok(u, "add_sink_capacity") || !finite_ok(c, "add_sink_capacity"))
            return false;
        add_terminal(sink_cap, source_cap, u, c);
        return true;
    }
    // False (warning, nothing changed) for u == v, a node outside the
    // graph, a capacity that is not finite, or c_uv + c_vu < 0.
    bool add_edge_pair(int u, int v, double c_uv, double c_vu);
    // The same, answering the pair's handle (below) or -1 when refused.
    int add_edge_pair_handle(int u, int v, double c_uv, double c_vu);

    // A handle of the pair (u, v) laid out before (-1 when there is none),
    // for callers that add to the same pairs many times: add_edge_pair(
    // handle, c_uv, c_vu) equals add_edge_pair(u, v, c_uv, c_vu) without the
    // search.
    int inq_pair_handle(int u, int v) const;
    bool add_edge_pair(int handle, double c_uv, double c_vu)
    {
        const size_t pair = static_cast<size_t>(handle >> 1);
        if (handle < 0 || pair >= pair_nodes.size())
            return handle_warning(handle);
        if (!pair_ok(c_uv, c_vu))
            return false;
        const bool forward = (handle & 1) == 0;
        const std::pair<int, int>& p = pair_nodes[pair];
        add_at(pair, forward, forward ? p.first : p.second, forward ? p.second : p.first, c_uv, c_vu);
        return true;
    }

    // The same as the calls above for a caller that has checked its input
    // itself: u a node of the graph, c finite; a handle of this graph, both
    // capacities finite and not negative.
    void add_source_capacity_checked(int u, double c) { add_terminal(source_cap, sink_cap, u, c); }
    void add_sink_capacity_checked(int u, double c) { add_terminal(sink_cap, source_cap, u, c); }
    void add_edge_pair_checked(int handle, double c_uv, double c_vu)
    {
        double* arcs = caps + pair_arc[static_cast<size_t>(handle >> 1)];
        const bool forward = (handle & 1) == 0;
        arcs[0] += forward ? c_uv : c_vu;
        arcs[1] += forward ? c_vu : c_uv;
    }

    // Maximum flow plus the flow constant; sets the cut marks.
    double solve();
    CutMark inq_cut_mark(int u) const;
    bool inq_source_side(int u) const { return inq_cut_mark(u) == SOURCE; }

    double inq_flow_constant() const { return constant; }
    int no_edge_pairs() const;
    struct EdgePair {
        int u, v;
        double c_uv, c_vu;  // as accumulated (after the moves onto the terminals)
    };
    // Every pair of arcs between nodes, each once, in the order laid out.
    std::vector<EdgePair> inq_edge_pairs() const;
    // The accumulated capacities (tests and benchmarks).
    double inq_source_capacity(int u) const;
    double inq_sink_capacity(int u) const;

private:
    struct Core;

    bool node_ok(int u, const char* method) const
    {
        return (u >= 0 && u < no_nodes()) || node_warning(u, method);
    }
    static bool finite_ok(double c, const char* method) { return std::isfinite(c) || finite_warning(method); }
    static bool pair_ok(double c_uv, double c_vu)
    {
        return (std::isfinite(c_uv) && std::isfinite(c_vu) && c_uv + c_vu >= 0.0) || pair_warning();
    }
    bool node_warning(int u, const char* method) const;
    static bool finite_warning(const char* method);
    static bool pair_warning();
    static bool handle_warning(int handle);

    // c >= 0 onto `to`; c < 0: -c onto `other` and c into the constant.
    void add_terminal(std::vector<double>& to, std::vector<double>& other, int u, double c)
    {
        if (c >= 0.0) {
            to[static_cast<size_t>(u)] += c;
        } else {
            other[static_cast<size_t>(u)] -= c;
            constant += c;
        }
    }
    // u, v: the caller's order; forward: whether u is the pair's first node.
    void add_at(size_t pair, bool forward, int u, int v, double c_uv, double c_vu)
    {
        if (c_uv < 0.0) {
            add_terminal(sink_cap, source_cap, u, c_uv);
            add_terminal(sink_cap, source_cap, v, -c_uv);
            c_vu += c_uv;
            c_uv = 0.0;
        } else if (c_vu < 0.0) {
            add_terminal(sink_cap, source_cap, v, c_vu);
            add_terminal(sink_cap, source_cap, u, -c_vu);
            c_uv += c_vu;
            c_vu = 0.0;
        }
        double* arcs = caps + pair_arc[pair];  // u -> v of the pair, then v -> u
        arcs[0] += forward ? c_uv : c_vu;
        arcs[1] += forward ? c_vu : c_uv;
    }

    std::unique_ptr<Core> core;
    std::vector<double> source_cap, sink_cap;
    std::vector<std::pair<int, int>> pair_nodes;  // (u, v) in the order laid out
    std::vector<std::size_t> pair_arc;            // number of the pair's first arc in the flow graph
    double* caps = nullptr;                       // the flow graph's capacity table (pairs accumulate in place)
    std::vector<unsigned char> marks;
    double constant = 0.0;
};

}  // namespace SkinHair
