/*
 * Collects terminal and pair capacities for a graph of numbered nodes and hands them to a shared
 * max-flow solver. Pair capacities go straight into the solver's table through the raw pointer
 * caps, while terminal capacities stay in source_cap and sink_cap until solve writes them to their
 * arcs. solve then copies the side of each node into marks, which the cut queries read. Nodes must
 * be added before capacities that name them, and the marks describe the last solve, not capacities
 * added since.
 */
#include "SkinHairFinder/Learning/GraphMaxFlow.h"

#include "HLXVisionLib/Graphs/VBKFlowGraph.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace SkinHair {

namespace {

using FlowCore = HLXVisionLib::VBKFlowGraph<double>;

// The terminals take the first two vertices of the flow graph, so node u is vertex u + 2.
constexpr size_t source_vertex = 0, sink_vertex = 1, first_node_vertex = 2;

void warn(const std::string& text)
{
    ZProgramErrorOutput::do_warn(ZUString(text.c_str()), "GraphMaxFlow", 0);
}

// An entry in a node's neighbour list. Each pair is listed under both of its nodes, with opposite
// forward flags, so it can be found from either end.
struct Arc {
    int other;
    int pair;      // index into the pair lists
    bool forward;  // this node is the pair's u
};

}  // namespace

// The pairs' capacities accumulate in the flow graph's own table, which the
// solver reads; only the terminal arcs are written in solve (each node's
// source and sink capacities less their common part).
struct GraphMaxFlow::Core
{
    FlowCore flow{first_node_vertex};
    std::vector<size_t> source_arcs, sink_arcs;  // arc numbers
    std::vector<std::vector<Arc>> arcs;  // per node
};

GraphMaxFlow::GraphMaxFlow(int no_nodes) : core(std::make_unique<Core>())
{
    add_nodes(no_nodes);
}

GraphMaxFlow::~GraphMaxFlow() = default;

int GraphMaxFlow::add_nodes(int n)
{
    const int first = no_nodes();
    // A count of 0 or less changes nothing and returns the present number of nodes.
    if (n <= 0)
        return first;
    core->flow.add_vertices(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const size_t v = first_node_vertex + static_cast<size_t>(first + i);
        // Both terminal arcs are laid out at once, even though their capacity may stay 0, so that
        // solve can overwrite them by number without changing the graph's shape.
        core->source_arcs.push_back(core->flow.add_pair(source_vertex, v));
        core->sink_arcs.push_back(core->flow.add_pair(v, sink_vertex));
    }
    // caps is a raw pointer into the flow graph's table, so it is fetched again after arcs are
    // added, in case the table moved as it grew.
    caps = core->flow.inq_capacity_table();
    const size_t total = static_cast<size_t>(first) + static_cast<size_t>(n);
    core->arcs.resize(total);
    for (size_t u = static_cast<size_t>(first); u < total; ++u)
        core->arcs[u].reserve(8);  // a superpixel's neighbours
    source_cap.resize(total, 0.0);
    sink_cap.resize(total, 0.0);
    marks.resize(total, FREE);
    return first;
}

void GraphMaxFlow::reset()
{
    // Pair handles remain valid after this, because pair_nodes, pair_arc and the neighbour lists
    // are not touched.
    core->flow.zero_capacities();
    std::fill(source_cap.begin(), source_cap.end(), 0.0);
    std::fill(sink_cap.begin(), sink_cap.end(), 0.0);
    std::fill(marks.begin(), marks.end(), static_cast<unsigned char>(FREE));
    constant = 0.0;
}

bool GraphMaxFlow::node_warning(int u, const char* method) const
{
    // Returns false, as the other warning helpers do, so that a check can be written as "condition
    // || warning".
    warn(std::string("GraphMaxFlow::") + method + " -- node " + std::to_string(u) + " is outside the graph of " +
         std::to_string(no_nodes()) + " nodes\n");
    return false;
}

bool GraphMaxFlow::finite_warning(const char* method)
{
    warn(std::string("GraphMaxFlow::") + method + " -- the capacity is not a finite number\n");
    return false;
}

bool GraphMaxFlow::pair_warning()
{
    warn("GraphMaxFlow::add_edge_pair -- the capacities are not finite or their sum is negative\n");
    return false;
}

bool GraphMaxFlow::handle_warning(int handle)
{
    warn("GraphMaxFlow::add_edge_pair -- no pair of handle " + std::to_string(handle) + "\n");
    return false;
}

bool GraphMaxFlow::add_edge_pair(int u, int v, double c_uv, double c_vu)
{
    return add_edge_pair_handle(u, v, c_uv, c_vu) >= 0;
}

int GraphMaxFlow::add_edge_pair_handle(int u, int v, double c_uv, double c_vu)
{
    if (!node_ok(u, "add_edge_pair") || !node_ok(v, "add_edge_pair"))
        return -1;
    if (u == v) {
        warn("GraphMaxFlow::add_edge_pair -- an edge from node " + std::to_string(u) + " to itself\n");
        return -1;
    }
    if (!pair_ok(c_uv, c_vu))
        return -1;
    // A pair laid out earlier in either direction is reused, so repeated calls add to the same two
    // arcs.
    int handle = inq_pair_handle(u, v);
    if (handle < 0) {
        const size_t index = pair_nodes.size();
        pair_arc.push_back(core->flow.add_pair(first_node_vertex + static_cast<size_t>(u),
                                               first_node_vertex + static_cast<size_t>(v)));
        caps = core->flow.inq_capacity_table();
        pair_nodes.emplace_back(u, v);
        core->arcs[static_cast<size_t>(u)].push_back({v, int(index), true});
        core->arcs[static_cast<size_t>(v)].push_back({u, int(index), false});
        // A handle is twice the pair's index, plus 1 when the caller's order is the reverse of the
        // stored one. The third pair, laid out as (u, v), has handle 4; asking for (v, u) gives 5.
        handle = 2 * int(index);
    }
    // A negative side is moved to the terminals here. For c_uv = -1 and c_vu = 4, u's source
    // capacity and v's sink capacity each grow by 1, the constant drops by 1, and the arcs receive
    // 0 and 3. With u on the source side and v on the sink side the cost is still -1.
    add_at(static_cast<size_t>(handle >> 1), (handle & 1) == 0, u, v, c_uv, c_vu);
    return handle;
}

int GraphMaxFlow::inq_pair_handle(int u, int v) const
{
    if (u < 0 || u >= no_nodes() || v < 0 || v >= no_nodes())
        return -1;
    // A linear search over the neighbours of u; callers that add to one pair often can keep the
    // handle to avoid it.
    for (const Arc& a : core->arcs[static_cast<size_t>(u)])
        if (a.other == v)
            return 2 * a.pair + (a.forward ? 0 : 1);
    return -1;
}

double GraphMaxFlow::solve()
{
    const int n = no_nodes();
    double value = constant;
    for (int u = 0; u < n; ++u) {
        const double s = source_cap[static_cast<size_t>(u)], t = sink_cap[static_cast<size_t>(u)];
        // Whichever side the node falls on, it pays at least the smaller capacity, so that part is
        // added to the value directly. With s = 5 and t = 3 the arcs get 2 and 0 and the value
        // grows by 3. source_cap and sink_cap keep their full amounts.
        const double base = std::min(s, t);
        caps[core->source_arcs[static_cast<size_t>(u)]] = s - base;
        caps[core->sink_arcs[static_cast<size_t>(u)]] = t - base;
        value += base;
    }
    value += core->flow.max_flow(source_vertex, sink_vertex);
    for (int u = 0; u < n; ++u) {
        const int side = core->flow.inq_side(first_node_vertex + static_cast<size_t>(u));
        marks[static_cast<size_t>(u)] = static_cast<unsigned char>(side == 1 ? SOURCE : side == 2 ? TARGET : FREE);
    }
    return value;
}

GraphMaxFlow::CutMark GraphMaxFlow::inq_cut_mark(int u) const
{
    // An index outside the graph answers FREE, the same as a node before the first solve.
    if (u < 0 || u >= no_nodes())
        return FREE;
    return static_cast<CutMark>(marks[static_cast<size_t>(u)]);
}

int GraphMaxFlow::no_edge_pairs() const
{
    return static_cast<int>(pair_nodes.size());
}

std::vector<GraphMaxFlow::EdgePair> GraphMaxFlow::inq_edge_pairs() const
{
    std::vector<EdgePair> out;
    out.reserve(pair_nodes.size());
    // pair_arc holds the number of the u -> v arc and the v -> u arc follows it directly, the same
    // layout that add_at writes.
    for (size_t p = 0; p < pair_nodes.size(); ++p)
        out.push_back({pair_nodes[p].first, pair_nodes[p].second, caps[pair_arc[p]], caps[pair_arc[p] + 1]});
    return out;
}

double GraphMaxFlow::inq_source_capacity(int u) const
{
    return u >= 0 && u < no_nodes() ? source_cap[static_cast<size_t>(u)] : 0.0;
}

double GraphMaxFlow::inq_sink_capacity(int u) const
{
    return u >= 0 && u < no_nodes() ? sink_cap[static_cast<size_t>(u)] : 0.0;
}

}  // namespace SkinHair
