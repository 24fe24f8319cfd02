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

// The capacities are kept in a flat table, in the order the arcs were laid
// out, and written into Boost's graph (whose edge properties live on the
// heap in that order) in one pass before each solve: setting and zeroing
// them stays within contiguous memory. The reverse arcs of the terminal
// pairs never carry capacity and are left at 0.
struct GridMaxFlow::Graph
{
    FlowCore core;
    std::vector<std::int64_t*> slots;   // capacity of each settable arc, in layout order
    std::vector<std::int64_t> values;   // the capacities to write, same order
    std::vector<std::int32_t> arc_slot; // node * 8 + arc -> index in slots; -1 where the arc leaves the grid
    std::vector<std::int32_t> terminal_slot;  // node -> index of its source arc; its sink arc follows
    int source = 0, sink = 0;

    explicit Graph(int n) : core(static_cast<size_t>(n) + 2), source(n), sink(n + 1) {}

    std::int32_t add_slot(const Edge& e)
    {
        slots.push_back(&boost::get(boost::edge_capacity, core.inq_graph())[e]);
        return static_cast<std::int32_t>(slots.size() - 1);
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
        std::fill(graph->values.begin(), graph->values.end(), 0);
    } else {
        width = w;
        height = h;
        graph = std::make_unique<Graph>(n);
        graph->arc_slot.assign(static_cast<size_t>(n) * no_arcs, -1);
        graph->terminal_slot.resize(static_cast<size_t>(n));
        graph->slots.reserve(static_cast<size_t>(n) * 2 + static_cast<size_t>(n) * no_arcs);
        for (int node = 0; node < n; ++node) {
            const size_t v = static_cast<size_t>(node);
            const Edge to_node = graph->core.add_pair(static_cast<size_t>(graph->source), v).first;
            const Edge to_sink = graph->core.add_pair(v, static_cast<size_t>(graph->sink)).first;
            graph->terminal_slot[static_cast<size_t>(node)] = graph->add_slot(to_node);
            graph->add_slot(to_sink);
            for (int arc = 0; arc < no_arcs; ++arc) {
                const int nb = inq_neighbour(node, arc);
                if (nb <= node)
                    continue;
                const std::pair<Edge, Edge> pair = graph->core.add_pair(v, static_cast<size_t>(nb));
                graph->arc_slot[static_cast<size_t>(node) * no_arcs + arc] = graph->add_slot(pair.first);
                graph->arc_slot[static_cast<size_t>(nb) * no_arcs + (no_arcs - 1 - arc)] = graph->add_slot(pair.second);
            }
        }
        graph->values.assign(graph->slots.size(), 0);
    }
    terminal_base.assign(static_cast<size_t>(n), 0);
    origin.assign(static_cast<size_t>(n), 0);
}

void GridMaxFlow::warn_bad_node(int node, const char* method) const
{
    VWarn("GridMaxFlow::%s -- node %d is outside the grid of %d nodes\n", method, node, no_nodes());
}

void GridMaxFlow::set_arc_cap(int node, int arc, int cap)
{
    if (!node_ok(node, "set_arc_cap"))
        return;
    if (arc < 0 || arc >= no_arcs) {
        VWarn("GridMaxFlow::set_arc_cap -- arc %d is not one of 0..7\n", arc);
        return;
    }
    const std::int32_t slot = graph->arc_slot[static_cast<size_t>(node) * no_arcs + arc];
    if (slot < 0)
        return;  // the arc leaves the grid
    if (cap < 0) {
        VWarn("GridMaxFlow::set_arc_cap -- negative capacity %d taken as 0\n", cap);
        cap = 0;
    }
    graph->values[static_cast<size_t>(slot)] = cap;
    solved = false;
}

void GridMaxFlow::set_terminal_arc_cap(int node, int source, int sink)
{
    if (!node_ok(node, "set_terminal_arc_cap"))
        return;
    const std::int64_t s = source, t = sink, base = std::min(s, t);
    const size_t slot = static_cast<size_t>(graph->terminal_slot[static_cast<size_t>(node)]);
    graph->values[slot] = s - base;
    graph->values[slot + 1] = t - base;
    terminal_base[static_cast<size_t>(node)] = base;
    solved = false;
}

std::int64_t GridMaxFlow::find_max_flow()
{
    const int n = no_nodes();
    std::int64_t flow = 0;
    for (std::int64_t b : terminal_base)
        flow += b;
    if (n > 0) {
        const size_t no_slots = graph->slots.size();
        for (size_t i = 0; i < no_slots; ++i)
            *graph->slots[i] = graph->values[i];
        flow += graph->core.max_flow(static_cast<size_t>(graph->source), static_cast<size_t>(graph->sink));
    }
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
