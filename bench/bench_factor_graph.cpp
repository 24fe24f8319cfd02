// Factor-graph inference beside its peers: max-product on a 60 x 15 chain
// built as an undirected model (the whole query, and the schedule alone on
// a built factor graph) beside dlib's Viterbi on the same chain, and one
// loopy max-product sweep over a 64 x 64 binary Ising grid beside Boost's
// Boykov-Kolmogorov max-flow, which solves that grid exactly.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>
#include <dlib/optimization/find_max_factor_graph_viterbi.h>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VFactorGraph.h"
#include "HLXVisionLib/Models/VUndirModelDiscrete.h"

#include <QtGlobal>

#include <memory>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Sets up two problems from fixed seeds and times different solvers on each. The three chain
// benchmarks share the cost tables held by chain(): two go through VUndirModelDiscrete or a
// VFactorGraph made from it, and dlib reads the tables directly through DlibChain. The two grid
// benchmarks rebuild the same picture with noisy_disc() and express its costs once as model edges
// and once as arc capacities. A change to the costs or neighbours in one of them must be repeated
// in the other, or they time different problems.
constexpr unsigned int N = 60;
constexpr unsigned int S = 15;

// Steps a linear congruential generator that wraps modulo 2^32 and drops the low 8 bits, the least
// random ones; the 24 bits left are scaled to [0, 3). From the seed 7 the first step leaves
// 13397077, which gives about 2.396.
double next_cost(unsigned* x)
{
    *x = *x * 1103515245u + 12345u;
    return 3.0 * double(*x >> 8) / double(1u << 24);
}

struct Chain {
    std::vector<double> unary;  // v * S + s
    std::vector<double> pair;   // (v * S + s1) * S + s2, from v to v + 1
    VUndirModelDiscrete model{V_UNDIR_GRAPH_TRIANGULATED};
    Chain()
    {
        unsigned x = 7;
        unary.resize(N * S);
        pair.resize((N - 1) * S * S);
        for (double& c : unary)
            c = next_cost(&x);
        for (double& c : pair)
            c = next_cost(&x);
        // All unobserved variables go in before the first observed one, so that v keeps the index
        // v and its observed partner is N + v, as the edges below assume.
        for (unsigned int v = 0; v < N; ++v)
            model.add_unobserved_variable(S);
        for (unsigned int v = 0; v < N; ++v) {
            model.add_observed_variable(1);
            // Each table is a slice of the flat vectors: for v = 2 the unary costs start at 30 and
            // the 15 x 15 pair costs at 450.
            model.add_edge(v, N + v, VArray(&unary[v * S], S));
            if (v + 1 < N)
                model.add_edge(v, v + 1, VArray(&pair[v * S * S], S, S));
        }
    }
};

// Built on the first call and then shared; the benchmarks call it ahead of their loops, so
// construction is not timed.
Chain& chain()
{
    static Chain c;
    return c;
}

// Presents the chain to dlib as a first-order model. It only borrows the Chain, which must outlive
// it.
struct DlibChain {
    const Chain* c;
    unsigned long order() const { return 1; }
    unsigned long num_states() const { return S; }
    unsigned long number_of_nodes() const { return N; }
    template <typename EXP>
    double factor_value(unsigned long node, const dlib::matrix_exp<EXP>& states) const
    {
        double cost = c->unary[node * S + states(0)];
        // The first node has no predecessor, so states(1) exists only from node 1 on. With node 1,
        // previous state 2 and own state 3 the index is (0 * 15 + 2) * 15 + 3 = 33.
        if (node > 0)
            cost += c->pair[((node - 1) * S + states(1)) * S + states(0)];
        // dlib looks for the largest sum of factor values, so costs are negated to make the
        // cheapest path win.
        return -cost;
    }
};

void BM_ChainMapQuery(benchmark::State& state)
{
    const Chain& c = chain();
    for (auto _ : state) {
        VArray map = c.model.inq_map_soln();
        benchmark::DoNotOptimize(map.inq_data_ptr());
    }
}
BENCHMARK(BM_ChainMapQuery)->Unit(benchmark::kMicrosecond);

void BM_ChainMaxProductSchedule(benchmark::State& state)
{
    // Made once outside the loop, so that only max_product() is timed.
    VFactorGraph g(chain().model);
    for (auto _ : state) {
        VArray map = g.max_product();
        benchmark::DoNotOptimize(map.inq_data_ptr());
    }
}
BENCHMARK(BM_ChainMaxProductSchedule)->Unit(benchmark::kMicrosecond);

void BM_ChainDlibViterbi(benchmark::State& state)
{
    const DlibChain d{&chain()};
    std::vector<unsigned long> best;
    for (auto _ : state) {
        dlib::find_max_factor_graph_viterbi(d, best);
        benchmark::DoNotOptimize(best.data());
    }
}
BENCHMARK(BM_ChainDlibViterbi)->Unit(benchmark::kMicrosecond);

constexpr int W = 64;
constexpr int P = W * W;
constexpr double kData = 1.0;
constexpr double kSmooth = 0.6;

// A disc with 10% of its pixels flipped.
std::vector<unsigned int> noisy_disc()
{
    std::vector<unsigned int> img(P);
    unsigned x = 3;
    for (int p = 0; p < P; ++p) {
        const int dx = p % W - W / 2, dy = p / W - W / 2;
        // W / 3 is 21 in integers, so pixels less than 21 from (32, 32) are set.
        img[p] = dx * dx + dy * dy < (W / 3) * (W / 3) ? 1u : 0u;
        // next_cost() is uniform over [0, 3), so a threshold of 0.3 flips about one pixel in ten.
        if (next_cost(&x) < 0.3)
            img[p] ^= 1u;
    }
    return img;
}

// Drops messages of every type; a Qt message handler applies to the whole process.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// One sweep does not settle the grid: its warning is silenced.
void BM_GridLoopySweep(benchmark::State& state)
{
    qInstallMessageHandler(quiet);
    const std::vector<unsigned int> img = noisy_disc();
    VUndirModelDiscrete model(V_UNDIR_GRAPH_TRIANGULATED);
    for (int p = 0; p < P; ++p)
        model.add_unobserved_variable(2);
    for (int p = 0; p < P; ++p) {
        model.add_observed_variable(1);
        // Taking the state that differs from the pixel costs kData: a set pixel gives {1, 0}, a
        // clear one {0, 1}.
        const double c[2] = {img[p] ? kData : 0.0, img[p] ? 0.0 : kData};
        model.add_edge(p, P + p, VArray(c, 2));
    }
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < W; ++x) {
            // Linking only to the right and downward neighbours enters each pair once; unequal
            // states cost kSmooth.
            if (x + 1 < W)
                model.add_binary_edge(y * W + x, y * W + x + 1, 0, kSmooth, kSmooth, 0);
            if (y + 1 < W)
                model.add_binary_edge(y * W + x, (y + 1) * W + x, 0, kSmooth, kSmooth, 0);
        }
    VFactorGraph g(model);
    g.max_iterations = 1;
    for (auto _ : state) {
        VArray map = g.max_product_loopy();
        benchmark::DoNotOptimize(map.inq_data_ptr());
    }
}
BENCHMARK(BM_GridLoopySweep)->Unit(benchmark::kMillisecond);

using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
using FlowGraph = boost::adjacency_list<
    boost::vecS, boost::vecS, boost::directedS,
    boost::property<boost::vertex_index_t, long,
                    boost::property<boost::vertex_color_t, boost::default_color_type,
                                    boost::property<boost::vertex_distance_t, long,
                                                    boost::property<boost::vertex_predecessor_t,
                                                                    Traits::edge_descriptor>>>>,
    boost::property<boost::edge_capacity_t, double,
                    boost::property<boost::edge_residual_capacity_t, double,
                                    boost::property<boost::edge_reverse_t, Traits::edge_descriptor>>>>;

void BM_GridBoykovKolmogorov(benchmark::State& state)
{
    const std::vector<unsigned int> img = noisy_disc();
    for (auto _ : state) {
        // Building the graph is part of the timed work here, unlike in the sweep benchmark.
        FlowGraph g(P + 2);
        auto capacity = boost::get(boost::edge_capacity, g);
        auto reverse = boost::get(boost::edge_reverse, g);
        // The algorithm needs every arc paired with its reverse through edge_reverse, so both are
        // added and linked together, even where the way back has no capacity.
        auto add = [&](int a, int b, double c, double back) {
            const auto e = boost::add_edge(a, b, g).first;
            const auto r = boost::add_edge(b, a, g).first;
            capacity[e] = c;
            capacity[r] = back;
            reverse[e] = r;
            reverse[r] = e;
        };
        for (int p = 0; p < P; ++p) {
            // P is the source and P + 1 the sink. A pixel left on the source side stands for state
            // 0: if it is set, its arc to the sink is cut and costs kData, just as in the model.
            add(P, p, img[p] ? 0.0 : kData, 0.0);
            add(p, P + 1, img[p] ? kData : 0.0, 0.0);
        }
        for (int y = 0; y < W; ++y)
            for (int x = 0; x < W; ++x) {
                // One call covers both directions, so separating two neighbours costs kSmooth
                // whichever of them is on the source side.
                if (x + 1 < W)
                    add(y * W + x, y * W + x + 1, kSmooth, kSmooth);
                if (y + 1 < W)
                    add(y * W + x, (y + 1) * W + x, kSmooth, kSmooth);
            }
        benchmark::DoNotOptimize(boost::boykov_kolmogorov_max_flow(g, P, P + 1));
    }
}
BENCHMARK(BM_GridBoykovKolmogorov)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
