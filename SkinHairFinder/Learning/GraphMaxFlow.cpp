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
using Edge = FlowCore::Edge;

constexpr size_t source_vertex = 0, sink_vertex = 1, first_node_vertex = 2;

void warn(const std::string& text)
{
    ZProgramErrorOutput::do_warn(ZUString(text.c_str()), "GraphMaxFlow", 0);
}

struct Arc {
    int other;
    Edge out, in;  // this -> other, other -> this
};

}  // namespace

struct GraphMaxFlow::Core
{
    FlowCore flow{first_node_vertex};
    std::vector<Edge> source_arcs, sink_arcs;
    std::vector<std::vector<Arc>> arcs;  // per node
    int no_pairs = 0;

    Arc& arc(int u, int v)
    {
        for (Arc& a : arcs[static_cast<size_t>(u)])
            if (a.other == v)
                return a;
        const std::pair<Edge, Edge> e = flow.add_pair(first_node_vertex + static_cast<size_t>(u),
                                                      first_node_vertex + static_cast<size_t>(v));
        arcs[static_cast<size_t>(v)].push_back({u, e.second, e.first});
        arcs[static_cast<size_t>(u)].push_back({v, e.first, e.second});
        ++no_pairs;
        return arcs[static_cast<size_t>(u)].back();
    }
};

GraphMaxFlow::GraphMaxFlow(int no_nodes) : core(std::make_unique<Core>())
{
    add_nodes(no_nodes);
}

GraphMaxFlow::~GraphMaxFlow() = default;

int GraphMaxFlow::add_nodes(int n)
{
    const int first = no_nodes();
    if (n <= 0)
        return first;
    core->flow.add_vertices(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const size_t v = first_node_vertex + static_cast<size_t>(first + i);
        core->source_arcs.push_back(core->flow.add_pair(source_vertex, v).first);
        core->sink_arcs.push_back(core->flow.add_pair(v, sink_vertex).first);
    }
    const size_t total = static_cast<size_t>(first) + static_cast<size_t>(n);
    core->arcs.resize(total);
    source_cap.resize(total, 0.0);
    sink_cap.resize(total, 0.0);
    marks.resize(total, FREE);
    return first;
}

void GraphMaxFlow::reset()
{
    core->flow.zero_capacities();
    std::fill(source_cap.begin(), source_cap.end(), 0.0);
    std::fill(sink_cap.begin(), sink_cap.end(), 0.0);
    std::fill(marks.begin(), marks.end(), static_cast<unsigned char>(FREE));
    constant = 0.0;
}

bool GraphMaxFlow::node_ok(int u, const char* method) const
{
    if (u >= 0 && u < no_nodes())
        return true;
    warn(std::string("GraphMaxFlow::") + method + " -- node " + std::to_string(u) + " is outside the graph of " +
         std::to_string(no_nodes()) + " nodes\n");
    return false;
}

bool GraphMaxFlow::add_source_capacity(int u, double c)
{
    if (!node_ok(u, "add_source_capacity"))
        return false;
    if (!std::isfinite(c)) {
        warn("GraphMaxFlow::add_source_capacity -- the capacity is not a finite number\n");
        return false;
    }
    if (c >= 0.0) {
        source_cap[static_cast<size_t>(u)] += c;
    } else {
        sink_cap[static_cast<size_t>(u)] -= c;
        constant += c;
    }
    return true;
}

bool GraphMaxFlow::add_sink_capacity(int u, double c)
{
    if (!node_ok(u, "add_sink_capacity"))
        return false;
    if (!std::isfinite(c)) {
        warn("GraphMaxFlow::add_sink_capacity -- the capacity is not a finite number\n");
        return false;
    }
    if (c >= 0.0) {
        sink_cap[static_cast<size_t>(u)] += c;
    } else {
        source_cap[static_cast<size_t>(u)] -= c;
        constant += c;
    }
    return true;
}

bool GraphMaxFlow::add_edge_pair(int u, int v, double c_uv, double c_vu)
{
    if (!node_ok(u, "add_edge_pair") || !node_ok(v, "add_edge_pair"))
        return false;
    if (u == v) {
        warn("GraphMaxFlow::add_edge_pair -- an edge from node " + std::to_string(u) + " to itself\n");
        return false;
    }
    if (!std::isfinite(c_uv) || !std::isfinite(c_vu) || c_uv + c_vu < 0.0) {
        warn("GraphMaxFlow::add_edge_pair -- the capacities are not finite or their sum is negative\n");
        return false;
    }
    if (c_uv < 0.0) {
        add_sink_capacity(u, c_uv);
        add_sink_capacity(v, -c_uv);
        c_vu += c_uv;
        c_uv = 0.0;
    } else if (c_vu < 0.0) {
        add_sink_capacity(v, c_vu);
        add_sink_capacity(u, -c_vu);
        c_uv += c_vu;
        c_vu = 0.0;
    }
    Arc& a = core->arc(u, v);
    core->flow.set_capacity(a.out, core->flow.inq_capacity(a.out) + c_uv);
    core->flow.set_capacity(a.in, core->flow.inq_capacity(a.in) + c_vu);
    return true;
}

double GraphMaxFlow::solve()
{
    const int n = no_nodes();
    double value = constant;
    for (int u = 0; u < n; ++u) {
        const double s = source_cap[static_cast<size_t>(u)], t = sink_cap[static_cast<size_t>(u)];
        const double base = std::min(s, t);
        core->flow.set_capacity(core->source_arcs[static_cast<size_t>(u)], s - base);
        core->flow.set_capacity(core->sink_arcs[static_cast<size_t>(u)], t - base);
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
    if (u < 0 || u >= no_nodes())
        return FREE;
    return static_cast<CutMark>(marks[static_cast<size_t>(u)]);
}

int GraphMaxFlow::no_edge_pairs() const
{
    return core->no_pairs;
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
