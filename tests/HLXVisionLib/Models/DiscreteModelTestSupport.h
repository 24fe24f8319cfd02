// Helpers of the discrete graphical-model tests: brute-force enumeration of
// every joint state of a small factor graph, the reference that exact
// inference must reproduce.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VFactorGraph.h"
#include "HLXVisionLib/Models/VFactorGraphVertex.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace discretetest {

using HLXVisionLib::VArray;
using HLXVisionLib::VFactorGraph;
using HLXVisionLib::VFactorGraphVertex;

// Every assignment of the given state counts, first variable fastest.
inline void for_each_assignment(const std::vector<unsigned int>& states,
                                const std::function<void(const std::vector<unsigned int>&)>& f)
{
    std::vector<unsigned int> a(states.size(), 0);
    for (;;) {
        f(a);
        size_t i = 0;
        while (i < a.size() && ++a[i] == states[i])
            a[i++] = 0;
        if (i == a.size())
            return;
    }
}

// The table entry of a function vertex for an assignment of the graph's
// vertices (functions ignored): subscript i is the state of neighbour i,
// laid out rows, columns, layers, fourth and fifth dimension.
inline double table_entry(const VFactorGraphVertex& f, const std::vector<unsigned int>& vertex_states)
{
    const std::vector<VFactorGraphVertex*> n = f.inq_neighbours();
    const VArray& t = f.factor_table;
    std::vector<unsigned int> size(5, 1), sub(5, 0);
    for (size_t i = 0; i < n.size() && i < 5; ++i) {
        size[i] = t.inq_dims_matrix_order(static_cast<unsigned int>(i));
        sub[i] = vertex_states[n[i]->index];
    }
    // element (r, c, l, d3, d4) at c + C (r + R (l + L (d3 + D3 d4)))
    const size_t index = sub[1] + size[1] * (sub[0] + size[0] * (sub[2] + size[2] * (sub[3] + size[3] * sub[4])));
    return t.inq_data_ptr()[index];
}

// Exact marginals (one column per variable vertex, indexed by vertex; empty
// for functions), the log-potential of the best assignment and that
// assignment, by enumerating all joint states.
struct BruteForce {
    std::vector<VArray> marginals;
    std::vector<unsigned int> map;
    double best = -std::numeric_limits<double>::infinity();
    double second = -std::numeric_limits<double>::infinity();
};

inline BruteForce brute_force(const VFactorGraph& g)
{
    const unsigned int V = g.inq_no_vertices();
    std::vector<unsigned int> states(V, 1);
    std::vector<const VFactorGraphVertex*> functions;
    for (unsigned int v = 0; v < V; ++v) {
        const VFactorGraphVertex* x = g.inq_vertex(v);
        if (x->variable_flag)
            states[v] = x->no_states;
        else
            functions.push_back(x);
    }
    BruteForce r;
    r.marginals.resize(V);
    for (unsigned int v = 0; v < V; ++v)
        if (g.inq_vertex(v)->variable_flag)
            r.marginals[v] = VArray(states[v], 1);
    std::vector<double> logs;
    std::vector<std::vector<unsigned int>> all;
    for_each_assignment(states, [&](const std::vector<unsigned int>& a) {
        double lp = 0.0;
        for (const VFactorGraphVertex* f : functions)
            if (f->inq_no_edges() > 0)
                lp += table_entry(*f, a);
        logs.push_back(lp);
        all.push_back(a);
    });
    double top = -std::numeric_limits<double>::infinity();
    size_t arg = 0;
    for (size_t k = 0; k < logs.size(); ++k)
        if (logs[k] > top) {
            top = logs[k];
            arg = k;
        }
    for (size_t k = 0; k < logs.size(); ++k)
        if (k != arg && logs[k] > r.second)
            r.second = logs[k];
    r.best = top;
    r.map = all[arg];
    double z = 0.0;
    for (size_t k = 0; k < logs.size(); ++k) {
        const double w = std::exp(logs[k] - top);
        z += w;
        for (unsigned int v = 0; v < V; ++v)
            if (!r.marginals[v].inq_is_empty())
                r.marginals[v].inq_data_ptr()[all[k][v]] += w;
    }
    for (unsigned int v = 0; v < V; ++v)
        if (!r.marginals[v].inq_is_empty())
            r.marginals[v] = r.marginals[v] / z;
    return r;
}

// The variables of more than one state in the given vertex order.
inline std::vector<unsigned int> reported_variables(const VFactorGraph& g, const std::vector<unsigned int>& order)
{
    std::vector<unsigned int> out;
    for (unsigned int v : order)
        if (g.inq_vertex(v)->variable_flag && g.inq_vertex(v)->no_states > 1)
            out.push_back(v);
    return out;
}

}  // namespace discretetest
