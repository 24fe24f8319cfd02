// VBKFlowGraph: the directed graph both max-flow layers build on (the grid
// of ImagingCore/GridMaxFlow and the superpixel graph of
// SkinHairFinder/Learning/GraphMaxFlow), solved with Boost.Graph's
// Boykov-Kolmogorov max-flow.
//
// Arcs come in pairs (u -> v and its reverse v -> u), both starting at
// capacity 0, numbered in the order they were added: add_pair returns the
// number a of u -> v, and v -> a is a + 1. The capacities live in one flat
// table of the graph's own, in that order, which callers write in place
// (set_capacity, or through inq_capacity_table between layout changes) and
// the solver reads as it is. After max_flow, inq_side tells which search
// tree a vertex ended in: 1 the source's (the source side of the minimum
// cut), 2 the sink's, 0 free.
//
// The solver runs on a compressed sparse row copy of the arcs, made at the
// first max_flow after arcs were added: each vertex's arcs in the order they
// were added (the order an adjacency list holds them in), residual
// capacities, reverse arcs and the vertices' search state in flat arrays
// (an adjacency list keeps each arc's properties in an allocation of its
// own). The algorithm meets vertices and arcs in the same order as on an
// adjacency list of the same arcs, so flows and cuts are the same.
#pragma once

#include <boost/graph/boykov_kolmogorov_max_flow.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/property_map/property_map.hpp>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace HLXVisionLib {

template <typename Capacity>
class VBKFlowGraph
{
public:
    using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, boost::no_property,
                                                     boost::no_property, std::size_t, std::size_t>;
    using Edge = boost::graph_traits<Graph>::edge_descriptor;

    explicit VBKFlowGraph(std::size_t no_vertices = 0) : vertices(no_vertices) {}

    std::size_t no_vertices() const { return vertices; }
    std::size_t no_arcs() const { return caps.size(); }
    void add_vertices(std::size_t n)
    {
        vertices += n;
        laid_out = false;
    }

    // The arc from -> to and its reverse, both of capacity 0; the number of
    // the first (the reverse is the next).
    std::size_t add_pair(std::size_t from, std::size_t to)
    {
        const std::size_t a = caps.size();
        ends.emplace_back(from, to);
        ends.emplace_back(to, from);
        caps.push_back(Capacity(0));
        caps.push_back(Capacity(0));
        laid_out = false;
        return a;
    }

    void set_capacity(std::size_t arc, Capacity c) { caps[arc] = c; }
    Capacity inq_capacity(std::size_t arc) const { return caps[arc]; }
    // The table itself (no_arcs() entries): valid until the next add_pair.
    Capacity* inq_capacity_table() { return caps.data(); }

    void zero_capacities() { std::fill(caps.begin(), caps.end(), Capacity(0)); }

    Capacity max_flow(std::size_t source, std::size_t sink)
    {
        if (!laid_out)
            lay_out();
        const auto edge_index = boost::get(boost::edge_index, g);
        const auto vertex_index = boost::get(boost::vertex_index, g);
        return boost::boykov_kolmogorov_max_flow(
            g, ArcCapacities{caps.data(), arc_of_edge.data()},
            boost::make_iterator_property_map(residual.data(), edge_index),
            boost::make_iterator_property_map(reverse.data(), edge_index),
            boost::make_iterator_property_map(predecessor.data(), vertex_index),
            boost::make_iterator_property_map(colour.data(), vertex_index),
            boost::make_iterator_property_map(distance.data(), vertex_index), vertex_index, source, sink);
    }

    int inq_side(std::size_t v) const
    {
        if (v >= vertices)
            return 0;
        const boost::default_color_type c = v < colour.size() ? colour[v] : boost::white_color;
        if (c == boost::black_color)
            return 1;
        if (c == boost::white_color)
            return 2;
        return 0;
    }

private:
    // The capacity of a row arc, read from the table through its number.
    struct ArcCapacities {
        using key_type = Edge;
        using value_type = Capacity;
        using reference = Capacity;
        using category = boost::readable_property_map_tag;
        const Capacity* caps;
        const std::size_t* arc_of_edge;
        friend Capacity get(const ArcCapacities& m, const Edge& e) { return m.caps[m.arc_of_edge[e.idx]]; }
    };

    // The rows: arcs by their tail, each tail's arcs in the order added.
    void lay_out()
    {
        const std::size_t m = ends.size();
        std::vector<std::size_t> next(vertices + 1, 0);
        for (const auto& arc : ends)
            ++next[arc.first + 1];
        for (std::size_t v = 0; v < vertices; ++v)
            next[v + 1] += next[v];
        std::vector<std::size_t> edge_of_arc(m);
        arc_of_edge.assign(m, 0);
        for (std::size_t a = 0; a < m; ++a) {
            const std::size_t e = next[ends[a].first]++;
            edge_of_arc[a] = e;
            arc_of_edge[e] = a;
        }
        std::vector<std::pair<std::size_t, std::size_t>> rows(m);
        for (std::size_t e = 0; e < m; ++e)
            rows[e] = ends[arc_of_edge[e]];
        g = Graph(boost::edges_are_sorted, rows.begin(), rows.end(), vertices);
        reverse.assign(m, Edge());
        for (std::size_t e = 0; e < m; ++e) {
            const std::size_t a = arc_of_edge[e];
            reverse[e] = Edge(ends[a].second, edge_of_arc[a ^ 1]);
        }
        residual.assign(m, Capacity(0));
        predecessor.resize(vertices);
        colour.resize(vertices, boost::white_color);
        distance.resize(vertices, 0);
        laid_out = true;
    }

    std::size_t vertices = 0;
    std::vector<std::pair<std::size_t, std::size_t>> ends;  // per arc (tail, head), in the order added
    std::vector<Capacity> caps;                             // per arc, in the order added
    bool laid_out = false;
    Graph g;
    std::vector<std::size_t> arc_of_edge;  // per row arc
    std::vector<Capacity> residual;        // per row arc
    std::vector<Edge> reverse;             // per row arc
    std::vector<Edge> predecessor;         // per vertex
    std::vector<boost::default_color_type> colour;
    std::vector<long> distance;
};

}  // namespace HLXVisionLib
