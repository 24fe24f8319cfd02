// The shared max-flow graph against Boost's Boykov-Kolmogorov on a plain
// adjacency list of the same arcs: flows and search-tree sides to the bit on
// random networks (real and integer capacities, terminal arcs of every node,
// sparse arcs between nodes), solved again after new arcs and after the
// capacities were rewritten.
#include "HLXVisionLib/Graphs/VBKFlowGraph.h"

#include "tests/HLXVisionLib/Graphs/PlainBoykovKolmogorov.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace HLXVisionLib;

namespace {

// A network of n nodes (vertices 2 .. n + 1; source 0, sink 1): every node
// tied to both terminals, then `links` random pairs between nodes; every
// capacity drawn (a quarter of the terminal ones 0).
template <typename Capacity>
struct Network {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<Capacity> caps;
};

template <typename Capacity>
Capacity draw(std::mt19937& rng)
{
    if constexpr (std::is_floating_point<Capacity>::value)
        return Capacity(std::uniform_real_distribution<double>(0.0, 3.0)(rng));
    else
        return Capacity(std::uniform_int_distribution<int>(0, 1000)(rng));
}

template <typename Capacity>
Network<Capacity> random_network(unsigned seed, std::size_t n, std::size_t links)
{
    std::mt19937 rng(seed);
    Network<Capacity> net;
    std::uniform_int_distribution<std::size_t> node(2, n + 1);
    std::uniform_int_distribution<int> quarter(0, 3);
    for (std::size_t v = 2; v < n + 2; ++v) {
        net.pairs.emplace_back(0, v);
        net.caps.push_back(quarter(rng) == 0 ? Capacity(0) : draw<Capacity>(rng));
        net.caps.push_back(Capacity(0));
        net.pairs.emplace_back(v, 1);
        net.caps.push_back(quarter(rng) == 0 ? Capacity(0) : draw<Capacity>(rng));
        net.caps.push_back(Capacity(0));
    }
    for (std::size_t l = 0; l < links; ++l) {
        const std::size_t u = node(rng), v = node(rng);
        if (u == v)
            continue;
        net.pairs.emplace_back(u, v);
        net.caps.push_back(draw<Capacity>(rng));
        net.caps.push_back(quarter(rng) == 0 ? Capacity(0) : draw<Capacity>(rng));
    }
    return net;
}

template <typename Capacity>
void expect_plain(VBKFlowGraph<Capacity>& g, const Network<Capacity>& net, const char* what)
{
    const graphtest::PlainFlow<Capacity> plain =
        graphtest::plain_boykov_kolmogorov(g.no_vertices(), net.pairs, net.caps, 0, 1);
    EXPECT_EQ(g.max_flow(0, 1), plain.flow) << what;
    int differing = 0;
    for (std::size_t v = 0; v < g.no_vertices(); ++v)
        differing += g.inq_side(v) != plain.sides[v];
    EXPECT_EQ(differing, 0) << what;
}

template <typename Capacity>
void check_random_networks()
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const std::size_t n = 10 + 29 * seed;
        Network<Capacity> net = random_network<Capacity>(seed, n, 3 * n);
        VBKFlowGraph<Capacity> g(2);
        g.add_vertices(n);
        for (std::size_t p = 0; p < net.pairs.size(); ++p) {
            ASSERT_EQ(g.add_pair(net.pairs[p].first, net.pairs[p].second), 2 * p);
            g.set_capacity(2 * p, net.caps[2 * p]);
            g.set_capacity(2 * p + 1, net.caps[2 * p + 1]);
        }
        expect_plain(g, net, "first solve");
        // Capacities rewritten in place, the arcs kept.
        std::mt19937 rng(seed + 100);
        Capacity* table = g.inq_capacity_table();
        for (std::size_t a = 0; a < net.caps.size(); ++a)
            table[a] = net.caps[a] = draw<Capacity>(rng);
        expect_plain(g, net, "rewritten");
        // More nodes and arcs after a solve.
        g.add_vertices(3);
        for (std::size_t v = n + 2; v < n + 5; ++v) {
            net.pairs.emplace_back(0, v);
            net.pairs.emplace_back(v, 2);
            for (int k = 0; k < 4; ++k)
                net.caps.push_back(draw<Capacity>(rng));
            const std::size_t a = g.add_pair(0, v), b = g.add_pair(v, 2);
            ASSERT_EQ(b, a + 2);
            for (std::size_t k = 0; k < 4; ++k)
                g.set_capacity(a + k, net.caps[a + k]);
        }
        expect_plain(g, net, "grown");
        g.zero_capacities();
        std::fill(net.caps.begin(), net.caps.end(), Capacity(0));
        expect_plain(g, net, "zero");
        EXPECT_EQ(g.max_flow(0, 1), Capacity(0));
    }
}

}  // namespace

TEST(VBKFlowGraph, RealCapacitiesAsThePlainAdjacencyList)
{
    check_random_networks<double>();
}

TEST(VBKFlowGraph, IntegerCapacitiesAsThePlainAdjacencyList)
{
    check_random_networks<std::int64_t>();
}

TEST(VBKFlowGraph, SidesBeforeASolveAndOutside)
{
    VBKFlowGraph<double> g(3);
    EXPECT_EQ(g.inq_side(2), 2);  // untouched: the sink's colour
    EXPECT_EQ(g.inq_side(3), 0);  // not a vertex
    const std::size_t a = g.add_pair(0, 2), b = g.add_pair(2, 1);
    g.set_capacity(a, 2.0);
    g.set_capacity(b, 1.5);
    EXPECT_EQ(g.max_flow(0, 1), 1.5);
    EXPECT_EQ(g.inq_side(2), 1);  // reached from the source through the rest of 2.0
    EXPECT_EQ(g.no_arcs(), 4u);
    EXPECT_EQ(g.inq_capacity(a + 1), 0.0);
}
