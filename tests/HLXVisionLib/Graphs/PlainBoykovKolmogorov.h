// Boost's Boykov-Kolmogorov max-flow on a plain adjacency list of given arc
// pairs (arc 2 p: tails[p] -> heads[p], arc 2 p + 1 its reverse), every
// property in Boost's own per-arc and per-vertex storage: the reference the
// flow layers' results are held to, flows and sides to the bit.
#pragma once

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>

#include <cstddef>
#include <vector>

namespace graphtest {

template <typename Capacity>
struct PlainFlow {
    Capacity flow = 0;
    std::vector<int> sides;  // per vertex: 1 source tree, 2 sink tree, 0 free
};

// pairs[p] = (tail, head) of arc 2 p; caps per arc.
template <typename Capacity>
PlainFlow<Capacity> plain_boykov_kolmogorov(std::size_t no_vertices,
                                            const std::vector<std::pair<std::size_t, std::size_t>>& pairs,
                                            const std::vector<Capacity>& caps, std::size_t source, std::size_t sink)
{
    using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
    using Edge = Traits::edge_descriptor;
    using Plain = boost::adjacency_list<
        boost::vecS, boost::vecS, boost::directedS,
        boost::property<boost::vertex_color_t, boost::default_color_type,
                        boost::property<boost::vertex_distance_t, long, boost::property<boost::vertex_predecessor_t, Edge>>>,
        boost::property<boost::edge_capacity_t, Capacity,
                        boost::property<boost::edge_residual_capacity_t, Capacity, boost::property<boost::edge_reverse_t, Edge>>>>;
    Plain g(no_vertices);
    auto cap = boost::get(boost::edge_capacity, g);
    auto rev = boost::get(boost::edge_reverse, g);
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const Edge e1 = boost::add_edge(pairs[p].first, pairs[p].second, g).first;
        const Edge e2 = boost::add_edge(pairs[p].second, pairs[p].first, g).first;
        rev[e1] = e2;
        rev[e2] = e1;
        cap[e1] = caps[2 * p];
        cap[e2] = caps[2 * p + 1];
    }
    PlainFlow<Capacity> out;
    out.flow = boost::boykov_kolmogorov_max_flow(g, source, sink);
    const auto colour = boost::get(boost::vertex_color, g);
    for (std::size_t v = 0; v < no_vertices; ++v)
        out.sides.push_back(colour[v] == boost::black_color ? 1 : colour[v] == boost::white_color ? 2 : 0);
    return out;
}

}  // namespace graphtest
