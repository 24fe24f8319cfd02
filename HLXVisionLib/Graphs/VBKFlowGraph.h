// VBKFlowGraph: the directed graph both max-flow layers build on (the grid
// of ImagingCore/GridMaxFlow and the superpixel graph of
// SkinHairFinder/Learning/GraphMaxFlow), solved with Boost.Graph's
// Boykov-Kolmogorov max-flow.
//
// Arcs come in pairs (u -> v and its reverse v -> u), both starting at
// capacity 0, numbered in the order they were added: add_pair returns the
// number a of u -> v, and v -> a is a + 1. The capacities live in one flat
// table of the graph's own, in that order, which the solver reads through
// an edge index map; callers write them in place (set_capacity, or through
// inq_capacity_table between layout changes) and nothing is copied before a
// solve. After max_flow, inq_side tells which search tree a vertex ended in:
// 1 the source's (the source side of the minimum cut), 2 the sink's, 0 free.
#pragma once

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>
#include <boost/property_map/property_map.hpp>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace HLXVisionLib {

template <typename Capacity>
class VBKFlowGraph
{
public:
    using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
    using Edge = typename Traits::edge_descriptor;
    // The residual capacity and the reverse arc stay in Boost's per-edge
    // storage (the solver's inner loops read nothing else); the capacity is
    // read once per solve, through the arc's number.
    using Graph = boost::adjacency_list<
        boost::vecS, boost::vecS, boost::directedS,
        boost::property<boost::vertex_color_t, boost::default_color_type,
                        boost::property<boost::vertex_distance_t, long,
                                        boost::property<boost::vertex_predecessor_t, Edge>>>,
        boost::property<boost::edge_residual_capacity_t, Capacity,
                        boost::property<boost::edge_reverse_t, Edge, boost::property<boost::edge_index_t, std::size_t>>>>;

    explicit VBKFlowGraph(std::size_t no_vertices = 0) : g(no_vertices) {}

    std::size_t no_vertices() const { return boost::num_vertices(g); }
    std::size_t no_arcs() const { return caps.size(); }
    void add_vertices(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            boost::add_vertex(g);
    }

    // The arc from -> to and its reverse, both of capacity 0; the number of
    // the first (the reverse is the next).
    std::size_t add_pair(std::size_t from, std::size_t to)
    {
        const std::size_t a = caps.size();
        auto rev = boost::get(boost::edge_reverse, g);
        auto index = boost::get(boost::edge_index, g);
        const Edge e1 = boost::add_edge(from, to, g).first;
        const Edge e2 = boost::add_edge(to, from, g).first;
        rev[e1] = e2;
        rev[e2] = e1;
        index[e1] = a;
        index[e2] = a + 1;
        caps.push_back(Capacity(0));
        caps.push_back(Capacity(0));
        return a;
    }

    void set_capacity(std::size_t arc, Capacity c) { caps[arc] = c; }
    Capacity inq_capacity(std::size_t arc) const { return caps[arc]; }
    // The table itself (no_arcs() entries): valid until the next add_pair.
    Capacity* inq_capacity_table() { return caps.data(); }

    void zero_capacities() { std::fill(caps.begin(), caps.end(), Capacity(0)); }

    Capacity max_flow(std::size_t source, std::size_t sink)
    {
        return boost::boykov_kolmogorov_max_flow(
            g, boost::make_iterator_property_map(caps.data(), boost::get(boost::edge_index, g)),
            boost::get(boost::edge_residual_capacity, g), boost::get(boost::edge_reverse, g),
            boost::get(boost::vertex_predecessor, g), boost::get(boost::vertex_color, g),
            boost::get(boost::vertex_distance, g), boost::get(boost::vertex_index, g), source, sink);
    }

    int inq_side(std::size_t v) const
    {
        const boost::default_color_type c = boost::get(boost::vertex_color, g)[v];
        if (c == boost::black_color)
            return 1;
        if (c == boost::white_color)
            return 2;
        return 0;
    }

private:
    Graph g;
    std::vector<Capacity> caps;  // per arc, in the order added
};

}  // namespace HLXVisionLib
