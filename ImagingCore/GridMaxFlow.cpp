#include "ImagingCore/GridMaxFlow.h"

#include "HLXVisionLib/Base/VWarn.h"

#include "HLXVisionLib/Graphs/VBKFlowGraph.h"

#include <algorithm>

namespace {

constexpr int arc_dx[GridMaxFlow::no_arcs] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int arc_dy[GridMaxFlow::no_arcs] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr std::int64_t max_nodes = std::int64_t(1) << 24;

using FlowCore = HLXVisionLib::VBKFlowGraph<std::int64_t>;
using Edge = FlowCore::Edge;

}  // namespace

struct GridMaxFlow::Graph
{
    FlowCore core;
    std::vector<Edge> arc_edges;     // node * 8 + arc; only where the neighbour exists
    std::vector<unsigned char> arc_exists;  // node * 8 + arc
    std::vector<Edge> source_edges;  // source -> node
    std::vector<Edge> sink_edges;    // node -> sink
    int source = 0, sink = 0;

    explicit Graph(int n) : core(static_cast<size_t>(n) + 2), source(n), sink(n + 1) {}

    void add_pair(int from, int to, Edge* forward, Edge* backward)
    {
        const std::pair<Edge, Edge> arcs = core.add_pair(static_cast<size_t>(from), static_cast<size_t>(to));
        if (forward)
            *forward = arcs.first;
        if (backward)
            *backward = arcs.second;
    }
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
        graph->arc_edges.assign(static_cast<size_t>(n) * no_arcs, Edge());
        graph->arc_exists.assign(static_cast<size_t>(n) * no_arcs, 0);
        graph->source_edges.resize(static_cast<size_t>(n));
        graph->sink_edges.resize(static_cast<size_t>(n));
        for (int node = 0; node < n; ++node) {
            graph->add_pair(graph->source, node, &graph->source_edges[static_cast<size_t>(node)], nullptr);
            graph->add_pair(node, graph->sink, &graph->sink_edges[static_cast<size_t>(node)], nullptr);
            for (int arc = 0; arc < no_arcs; ++arc) {
                const int nb = inq_neighbour(node, arc);
                graph->arc_exists[static_cast<size_t>(node) * no_arcs + arc] = nb >= 0;
                if (nb > node)
                    graph->add_pair(node, nb, &graph->arc_edges[static_cast<size_t>(node) * no_arcs + arc],
                                    &graph->arc_edges[static_cast<size_t>(nb) * no_arcs + (no_arcs - 1 - arc)]);
            }
        }
    }
    terminal_base.assign(static_cast<size_t>(n), 0);
    origin.assign(static_cast<size_t>(n), 0);
}

bool GridMaxFlow::node_ok(int node, const char* method) const
{
    if (node >= 0 && node < no_nodes())
        return true;
    VWarn("GridMaxFlow::%s -- node %d is outside the grid of %d nodes\n", method, node, no_nodes());
    return false;
}

void GridMaxFlow::set_arc_cap(int node, int arc, int cap)
{
    if (!node_ok(node, "set_arc_cap"))
        return;
    if (arc < 0 || arc >= no_arcs) {
        VWarn("GridMaxFlow::set_arc_cap -- arc %d is not one of 0..7\n", arc);
        return;
    }
    const size_t slot = static_cast<size_t>(node) * no_arcs + arc;
    if (!graph->arc_exists[slot])
        return;  // the arc leaves the grid
    if (cap < 0) {
        VWarn("GridMaxFlow::set_arc_cap -- negative capacity %d taken as 0\n", cap);
        cap = 0;
    }
    graph->core.set_capacity(graph->arc_edges[slot], cap);
    solved = false;
}

void GridMaxFlow::set_terminal_arc_cap(int node, int source, int sink)
{
    if (!node_ok(node, "set_terminal_arc_cap"))
        return;
    const std::int64_t s = source, t = sink, base = std::min(s, t);
    graph->core.set_capacity(graph->source_edges[static_cast<size_t>(node)], s - base);
    graph->core.set_capacity(graph->sink_edges[static_cast<size_t>(node)], t - base);
    terminal_base[static_cast<size_t>(node)] = base;
    solved = false;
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
