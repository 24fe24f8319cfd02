#include "ImagingCore/GridMaxFlow.h"

#include "HLXVisionLib/Base/VWarn.h"

#include "HLXVisionLib/Graphs/VBKFlowGraph.h"

#include <algorithm>

namespace {

constexpr int arc_dx[GridMaxFlow::no_arcs] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int arc_dy[GridMaxFlow::no_arcs] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr std::int64_t max_nodes = std::int64_t(1) << 24;

using FlowCore = HLXVisionLib::VBKFlowGraph<std::int64_t>;

}  // namespace

// The capacities are the flow graph's own table, in the order the arcs were
// laid out (a node's source pair, its sink pair, then its pairs towards the
// later neighbours): the setters write them in place and a solve copies
// nothing. The reverse arcs of the terminal pairs never carry capacity and
// stay at 0.
struct GridMaxFlow::Graph
{
    FlowCore core;
    int source = 0, sink = 0;

    explicit Graph(int n) : core(static_cast<size_t>(n) + 2), source(n), sink(n + 1) {}
};

GridMaxFlow::GridMaxFlow() = default;
GridMaxFlow::~GridMaxFlow() = default;

int GridMaxFlow::inq_neighbour(int node, int arc) const
{
    if (node < 0 || node >= no_nodes() || arc < 0 || arc >= no_arcs)
        return -1;
    const int x = node % width + arc_dx[arc], y = node / width + arc_dy[arc];
    if (x < 0 || x >= width || y < 0 || y >= height)
        return -1;
    return y * width + x;
}

void GridMaxFlow::init(int w, int h)
{
    solved = false;
    if (w < 0 || h < 0 || std::int64_t(w) * h > max_nodes) {
        VWarn("GridMaxFlow::init -- grid size %d x %d is negative or too large; the grid is empty\n", w, h);
        w = 0;
        h = 0;
    }
    const int n = w * h;
    if (graph && w == width && h == height) {
        graph->core.zero_capacities();
    } else {
        width = w;
        height = h;
        graph = std::make_unique<Graph>(n);
        arc_slot.assign(static_cast<size_t>(n) * no_arcs, -1);
        terminal_slot.resize(static_cast<size_t>(n));
        for (int node = 0; node < n; ++node) {
            const size_t v = static_cast<size_t>(node);
            const size_t to_node = graph->core.add_pair(static_cast<size_t>(graph->source), v);
            graph->core.add_pair(v, static_cast<size_t>(graph->sink));
            terminal_slot[static_cast<size_t>(node)] = static_cast<std::int32_t>(to_node);
            for (int arc = 0; arc < no_arcs; ++arc) {
                const int nb = inq_neighbour(node, arc);
                if (nb <= node)
                    continue;
                const auto forward = static_cast<std::int32_t>(graph->core.add_pair(v, static_cast<size_t>(nb)));
                arc_slot[static_cast<size_t>(node) * no_arcs + arc] = forward;
                arc_slot[static_cast<size_t>(nb) * no_arcs + (no_arcs - 1 - arc)] = forward + 1;
            }
        }
    }
    caps = graph->core.inq_capacity_table();
    terminal_base.assign(static_cast<size_t>(n), 0);
    origin.assign(static_cast<size_t>(n), 0);
}

void GridMaxFlow::warn_bad_node(int node, const char* method) const
{
    VWarn("GridMaxFlow::%s -- node %d is outside the grid of %d nodes\n", method, node, no_nodes());
}

void GridMaxFlow::warn_bad_arc(int arc)
{
    VWarn("GridMaxFlow::set_arc_cap -- arc %d is not one of 0..7\n", arc);
}

int GridMaxFlow::negative_cap(int cap)
{
    VWarn("GridMaxFlow::set_arc_cap -- negative capacity %d taken as 0\n", cap);
    return 0;
}

std::int64_t GridMaxFlow::find_max_flow()
{
    const int n = no_nodes();
    std::int64_t flow = 0;
    for (std::int64_t b : terminal_base)
        flow += b;
    if (n > 0)
        flow += graph->core.max_flow(static_cast<size_t>(graph->source), static_cast<size_t>(graph->sink));
    for (int node = 0; node < n; ++node)
        origin[static_cast<size_t>(node)] = graph->core.inq_side(static_cast<size_t>(node)) == 1 ? 1 : 0;
    solved = true;
    return flow;
}

int GridMaxFlow::node_origin(int node) const
{
    if (!solved || node < 0 || node >= no_nodes())
        return 0;
    return origin[static_cast<size_t>(node)];
}
