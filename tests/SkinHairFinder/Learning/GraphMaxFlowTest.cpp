// The superpixel graph's max-flow: the terminal and pair rules, solve and
// its cut marks against networkx's minimum_cut on committed graphs with
// negative capacities (and every cut enumerated on the small ones), against
// Boost's push-relabel and Edmonds-Karp on random graphs, reuse of a reset
// graph, and refused input.
#include "SkinHairFinder/Learning/GraphMaxFlow.h"

#include "tests/SkinHairFinder/Learning/LearningTestSupport.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/edmonds_karp_max_flow.hpp>
#include <boost/graph/push_relabel_max_flow.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace SkinHair;
using learningtest::FlowGraphCase;

namespace {

// A plain Boost graph with its capacities in Boost's own edge properties,
// for the other algorithms.
struct PlainFlowGraph {
    using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
    using Edge = Traits::edge_descriptor;
    using Graph = boost::adjacency_list<
        boost::vecS, boost::vecS, boost::directedS,
        boost::property<boost::vertex_color_t, boost::default_color_type,
                        boost::property<boost::vertex_distance_t, long,
                                        boost::property<boost::vertex_predecessor_t, Edge>>>,
        boost::property<boost::edge_capacity_t, double,
                        boost::property<boost::edge_residual_capacity_t, double,
                                        boost::property<boost::edge_reverse_t, Edge>>>>;
    Graph g;

    explicit PlainFlowGraph(size_t no_vertices) : g(no_vertices) {}
    void add_pair(size_t u, size_t v, double c_uv, double c_vu)
    {
        const Edge e1 = boost::add_edge(u, v, g).first, e2 = boost::add_edge(v, u, g).first;
        boost::get(boost::edge_reverse, g)[e1] = e2;
        boost::get(boost::edge_reverse, g)[e2] = e1;
        boost::get(boost::edge_capacity, g)[e1] = c_uv;
        boost::get(boost::edge_capacity, g)[e2] = c_vu;
    }
};

// The cost of a labelling: a source-side node pays its sink capacity, a
// sink-side node its source capacity, an arc u -> v is paid from the source
// side of u to the sink side of v.
double cut_cost(const FlowGraphCase& c, const std::vector<bool>& source_side)
{
    double cost = 0.0;
    for (int u = 0; u < c.n; ++u)
        cost += source_side[size_t(u)] ? c.sink[size_t(u)] : c.source[size_t(u)];
    for (const FlowGraphCase::Pair& p : c.pairs) {
        if (source_side[size_t(p.u)] && !source_side[size_t(p.v)])
            cost += p.c_uv;
        if (source_side[size_t(p.v)] && !source_side[size_t(p.u)])
            cost += p.c_vu;
    }
    return cost;
}

void fill(GraphMaxFlow& g, const FlowGraphCase& c)
{
    for (int u = 0; u < c.n; ++u) {
        ASSERT_TRUE(g.add_source_capacity(u, c.source[size_t(u)]));
        ASSERT_TRUE(g.add_sink_capacity(u, c.sink[size_t(u)]));
    }
    for (const FlowGraphCase::Pair& p : c.pairs)
        ASSERT_TRUE(g.add_edge_pair(p.u, p.v, p.c_uv, p.c_vu));
}

std::vector<bool> source_side_of(const GraphMaxFlow& g)
{
    std::vector<bool> side(size_t(g.no_nodes()));
    for (int u = 0; u < g.no_nodes(); ++u)
        side[size_t(u)] = g.inq_source_side(u);
    return side;
}

double relative_gap(double a, double b)
{
    return std::fabs(a - b) / std::max(1.0, std::fabs(b));
}

}  // namespace

TEST(GraphMaxFlowRules, TerminalCapacitiesOfBothSigns)
{
    GraphMaxFlow g(3);
    EXPECT_EQ(g.no_nodes(), 3);
    EXPECT_TRUE(g.add_source_capacity(0, 4.0));
    EXPECT_TRUE(g.add_source_capacity(1, -3.0));  // sink side grows by 3, constant by -3
    EXPECT_TRUE(g.add_sink_capacity(2, -2.5));    // source side grows by 2.5, constant by -2.5
    EXPECT_TRUE(g.add_sink_capacity(0, 1.0));
    EXPECT_DOUBLE_EQ(g.inq_source_capacity(0), 4.0);
    EXPECT_DOUBLE_EQ(g.inq_sink_capacity(0), 1.0);
    EXPECT_DOUBLE_EQ(g.inq_source_capacity(1), 0.0);
    EXPECT_DOUBLE_EQ(g.inq_sink_capacity(1), 3.0);
    EXPECT_DOUBLE_EQ(g.inq_source_capacity(2), 2.5);
    EXPECT_DOUBLE_EQ(g.inq_flow_constant(), -5.5);
    // No edges: each node takes its cheaper side. Node 0 pays min(4, 1),
    // node 1 min(-3 on the source arc, 0) = -3, node 2 min(0, -2.5).
    EXPECT_NEAR(g.solve(), 1.0 - 3.0 - 2.5, 1e-12);
    EXPECT_TRUE(g.inq_source_side(0));   // pays the sink capacity 1
    EXPECT_FALSE(g.inq_source_side(1));  // its source capacity -3 is paid on the sink side
    EXPECT_TRUE(g.inq_source_side(2));   // its sink capacity -2.5 is paid on the source side
}

TEST(GraphMaxFlowRules, PairsAccumulateAndNegativeSidesMoveToTerminals)
{
    // Two nodes, each both ways: enumerate the four labellings by hand.
    const double s0 = 2.0, t0 = 1.0, s1 = 0.5, t1 = 3.0;
    struct Case {
        double a, b;  // added twice each: arcs 0->1 and 1->0 of 2a and 2b
    };
    const Case cases[] = {{1.0, 0.25}, {-0.5, 2.0}, {3.0, -1.0}, {0.0, 0.0}, {-1.0, 1.0}};
    for (const Case& c : cases) {
        GraphMaxFlow g(2);
        g.add_source_capacity(0, s0);
        g.add_sink_capacity(0, t0);
        g.add_source_capacity(1, s1);
        g.add_sink_capacity(1, t1);
        ASSERT_TRUE(g.add_edge_pair(0, 1, c.a, c.b));
        ASSERT_TRUE(g.add_edge_pair(1, 0, c.b, c.a));
        EXPECT_EQ(g.no_edge_pairs(), 1);
        const double a = 2 * c.a, b = 2 * c.b;
        const std::vector<GraphMaxFlow::EdgePair> pairs = g.inq_edge_pairs();
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].u, 0);
        EXPECT_EQ(pairs[0].v, 1);
        if (c.a >= 0 && c.b >= 0) {
            EXPECT_DOUBLE_EQ(pairs[0].c_uv, a);
            EXPECT_DOUBLE_EQ(pairs[0].c_vu, b);
        } else {  // the negative side went onto the terminals: the other holds the sum
            EXPECT_DOUBLE_EQ(std::min(pairs[0].c_uv, pairs[0].c_vu), 0.0);
            EXPECT_DOUBLE_EQ(pairs[0].c_uv + pairs[0].c_vu, a + b);
        }
        // (side of 0, side of 1): S = source side
        const double ss = t0 + t1, tt = s0 + s1, st = t0 + s1 + a, ts = s0 + t1 + b;
        const double best = std::min(std::min(ss, tt), std::min(st, ts));
        EXPECT_NEAR(g.solve(), best, 1e-12) << c.a << " " << c.b;
        const bool side0 = g.inq_source_side(0), side1 = g.inq_source_side(1);
        const double paid = side0 ? (side1 ? ss : st) : (side1 ? ts : tt);
        EXPECT_NEAR(paid, best, 1e-12) << c.a << " " << c.b;
    }
}

TEST(GraphMaxFlowReference, NetworkxMinimumCutAndEnumeratedCuts)
{
    const std::vector<FlowGraphCase> graphs = learningtest::read_flow_graphs();
    ASSERT_EQ(graphs.size(), 12u) << "tests/SkinHairFinder/Learning/data/maxflow_graphs.txt";
    for (const FlowGraphCase& c : graphs) {
        GraphMaxFlow g(c.n);
        fill(g, c);
        const double value = g.solve();
        EXPECT_LE(relative_gap(value, c.value), 1e-9) << c.n << " nodes: " << value << " vs " << c.value;
        EXPECT_LE(relative_gap(cut_cost(c, source_side_of(g)), c.value), 1e-9) << c.n << " nodes";
        if (c.n <= 12) {
            double best = std::numeric_limits<double>::infinity();
            for (unsigned mask = 0; mask < (1u << c.n); ++mask) {
                std::vector<bool> side(size_t(c.n));
                for (int u = 0; u < c.n; ++u)
                    side[size_t(u)] = (mask >> u) & 1u;
                best = std::min(best, cut_cost(c, side));
            }
            EXPECT_LE(relative_gap(value, best), 1e-9) << c.n << " nodes";
        }
    }
}

TEST(GraphMaxFlowReference, BoostPushRelabelAndEdmondsKarp)
{
    std::mt19937 rng(106);
    std::uniform_real_distribution<double> cap(0.0, 10.0);
    for (int n : {10, 37, 120, 300}) {
        std::uniform_int_distribution<int> node(0, n - 1);
        FlowGraphCase c;
        c.n = n;
        for (int u = 0; u < n; ++u) {
            c.source.push_back(cap(rng) < 5.0 ? cap(rng) : 0.0);
            c.sink.push_back(cap(rng) < 5.0 ? cap(rng) : 0.0);
        }
        for (int e = 0; e < 4 * n; ++e) {
            const int u = node(rng), v = node(rng);
            if (u != v)
                c.pairs.push_back({u, v, cap(rng), cap(rng) < 3.0 ? 0.0 : cap(rng)});
        }
        GraphMaxFlow g(n);
        fill(g, c);
        const double value = g.solve();

        // The same network for the two other algorithms: source n, sink n + 1.
        for (int algorithm = 0; algorithm < 2; ++algorithm) {
            PlainFlowGraph ref(size_t(n) + 2);
            for (int u = 0; u < n; ++u) {
                ref.add_pair(size_t(n), size_t(u), c.source[size_t(u)], 0.0);
                ref.add_pair(size_t(u), size_t(n) + 1, c.sink[size_t(u)], 0.0);
            }
            for (const FlowGraphCase::Pair& p : c.pairs)
                ref.add_pair(size_t(p.u), size_t(p.v), p.c_uv, p.c_vu);
            const double other = algorithm == 0 ? boost::push_relabel_max_flow(ref.g, size_t(n), size_t(n) + 1)
                                                : boost::edmonds_karp_max_flow(ref.g, size_t(n), size_t(n) + 1);
            EXPECT_LE(relative_gap(value, other), 1e-9) << n << " nodes, algorithm " << algorithm;
        }
        EXPECT_LE(relative_gap(cut_cost(c, source_side_of(g)), value), 1e-9) << n << " nodes";
    }
}

TEST(GraphMaxFlowReuse, ResetKeepsArcsAndSolvesLikeAFreshGraph)
{
    const std::vector<FlowGraphCase> graphs = learningtest::read_flow_graphs();
    ASSERT_GE(graphs.size(), 6u);
    const FlowGraphCase& first = graphs[5];
    FlowGraphCase second = first;
    for (double& s : second.source)
        s = 0.5 * s + 1.0;
    for (FlowGraphCase::Pair& p : second.pairs)
        std::swap(p.c_uv, p.c_vu);

    GraphMaxFlow reused(first.n);
    fill(reused, first);
    reused.solve();
    const int pairs = reused.no_edge_pairs();
    reused.reset();
    EXPECT_DOUBLE_EQ(reused.inq_flow_constant(), 0.0);
    EXPECT_EQ(reused.inq_cut_mark(0), GraphMaxFlow::FREE);
    fill(reused, second);
    EXPECT_EQ(reused.no_edge_pairs(), pairs);

    GraphMaxFlow fresh(second.n);
    fill(fresh, second);
    EXPECT_NEAR(reused.solve(), fresh.solve(), 1e-9 * std::max(1.0, std::fabs(fresh.solve())));
    EXPECT_LE(relative_gap(cut_cost(second, source_side_of(reused)), fresh.solve()), 1e-9);
}

TEST(GraphMaxFlowBadInput, RefusedWithAWarningAndNothingChanged)
{
    learningtest::Warnings warnings;
    GraphMaxFlow g(2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(g.add_edge_pair(1, 1, 1.0, 1.0));    // self edge
    EXPECT_FALSE(g.add_edge_pair(0, 1, -2.0, 1.0));   // negative sum
    EXPECT_FALSE(g.add_edge_pair(0, 2, 1.0, 1.0));    // no node 2
    EXPECT_FALSE(g.add_edge_pair(-1, 0, 1.0, 1.0));
    EXPECT_FALSE(g.add_edge_pair(0, 1, nan, 1.0));
    EXPECT_FALSE(g.add_source_capacity(5, 1.0));
    EXPECT_FALSE(g.add_sink_capacity(0, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(g.add_source_capacity(0, nan));
    EXPECT_EQ(warnings.count(), 8);
    EXPECT_EQ(g.no_edge_pairs(), 0);
    EXPECT_DOUBLE_EQ(g.inq_sink_capacity(0), 0.0);
    EXPECT_DOUBLE_EQ(g.inq_flow_constant(), 0.0);
    EXPECT_DOUBLE_EQ(g.solve(), 0.0);
    EXPECT_EQ(g.inq_cut_mark(7), GraphMaxFlow::FREE);

    GraphMaxFlow empty;
    EXPECT_EQ(empty.no_nodes(), 0);
    EXPECT_DOUBLE_EQ(empty.solve(), 0.0);
    EXPECT_EQ(empty.add_nodes(3), 0);
    EXPECT_EQ(empty.add_nodes(-1), 3);
    EXPECT_EQ(empty.no_nodes(), 3);
}

// add_edge_pair_handle answers the handle inq_pair_handle gives afterwards
// (even in the pair's own order, odd reversed), the same for a pair met
// again, with the capacities accumulated; -1 with the warning when refused.
TEST(GraphMaxFlowRules, PairHandlesAsLaidOut)
{
    learningtest::Warnings warnings;
    GraphMaxFlow g(4);
    const int h01 = g.add_edge_pair_handle(0, 1, 1.0, 2.0);
    const int h21 = g.add_edge_pair_handle(2, 1, 0.5, 0.0);
    EXPECT_EQ(h01, 0);
    EXPECT_EQ(h21, 2);
    EXPECT_EQ(g.inq_pair_handle(0, 1), h01);
    EXPECT_EQ(g.inq_pair_handle(1, 0), h01 + 1);
    EXPECT_EQ(g.add_edge_pair_handle(1, 0, 3.0, 4.0), h01 + 1);  // met again, reversed
    EXPECT_EQ(g.add_edge_pair_handle(2, 1, 0.25, 0.0), h21);
    EXPECT_EQ(g.no_edge_pairs(), 2);
    const std::vector<GraphMaxFlow::EdgePair> pairs = g.inq_edge_pairs();
    EXPECT_EQ(pairs[0].c_uv, 1.0 + 4.0);
    EXPECT_EQ(pairs[0].c_vu, 2.0 + 3.0);
    EXPECT_EQ(pairs[1].c_uv, 0.75);
    EXPECT_EQ(warnings.count(), 0);
    EXPECT_EQ(g.add_edge_pair_handle(3, 3, 1.0, 1.0), -1);
    EXPECT_EQ(g.add_edge_pair_handle(0, 4, 1.0, 1.0), -1);
    EXPECT_EQ(g.add_edge_pair_handle(0, 3, -2.0, 1.0), -1);
    EXPECT_EQ(warnings.count(), 3);
    EXPECT_EQ(g.no_edge_pairs(), 2);
}
