// VBKFlowGraph: the directed graph both max-flow layers build on (the grid
// of ImagingCore/GridMaxFlow and the superpixel graph of
// SkinHairFinder/Learning/GraphMaxFlow), solved with Boost.Graph's
// Boykov-Kolmogorov max-flow.
//
// Arcs come in pairs (u -> v and its reverse v -> u), both starting at
// capacity 0; callers keep the descriptors and write capacities between
// solves. After max_flow, inq_side tells which search tree a vertex ended in:
// 1 the source's (the source side of the minimum cut), 2 the sink's, 0 free.
#pragma once

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>

#include <cstddef>
#include <utility>

namespace HLXVisionLib {

template <typename Capacity>
class VBKFlowGraph
{
public:
    using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
    using Edge = typename Traits::edge_descriptor;
    using Graph = boost::adjacency_list<
        boost::vecS, boost::vecS, boost::directedS,
        boost::property<boost::vertex_color_t, boost::default_color_type,
                        boost::property<boost::vertex_distance_t, long,
                                        boost::property<boost::vertex_predecessor_t, Edge>>>,
        boost::property<boost::edge_capacity_t, Capacity,
                        boost::property<boost::edge_residual_capacity_t, Capacity,
                                        boost::property<boost::edge_reverse_t, Edge>>>>;

    explicit VBKFlowGraph(std::size_t no_vertices = 0) : g(no_vertices) {}

    std::size_t no_vertices() const { return boost::num_vertices(g); }
    void add_vertices(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            boost::add_vertex(g);
    }

    // The arc from -> to and its reverse, both of capacity 0.
    std::pair<Edge, Edge> add_pair(std::size_t from, std::size_t to)
    {
        auto rev = boost::get(boost::edge_reverse, g);
        auto cap = boost::get(boost::edge_capacity, g);
        const Edge e1 = boost::add_edge(from, to, g).first;
        const Edge e2 = boost::add_edge(to, from, g).first;
        rev[e1] = e2;
        rev[e2] = e1;
        cap[e1] = Capacity(0);
        cap[e2] = Capacity(0);
        return {e1, e2};
    }

    void set_capacity(const Edge& e, Capacity c) { boost::get(boost::edge_capacity, g)[e] = c; }
    Capacity inq_capacity(const Edge& e) const { return boost::get(boost::edge_capacity, g)[e]; }

    void zero_capacities()
    {
        auto cap = boost::get(boost::edge_capacity, g);
        const std::size_t n = boost::num_vertices(g);
        for (std::size_t v = 0; v < n; ++v) {
            auto range = boost::out_edges(v, g);
            for (auto it = range.first; it != range.second; ++it)
                cap[*it] = Capacity(0);
        }
    }

    Capacity max_flow(std::size_t source, std::size_t sink)
    {
        return boost::boykov_kolmogorov_max_flow(g, source, sink);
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

    Graph& inq_graph() { return g; }

private:
    Graph g;
};

}  // namespace HLXVisionLib
