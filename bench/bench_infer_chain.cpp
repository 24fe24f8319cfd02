// Chain inference beside dlib's Viterbi on the same chain: N = S = 200 with
// per-transition costs, MAP at window 2 and at the full window, and the
// forward-backward marginals at both windows. dlib's Viterbi always runs the
// full window.
#include <benchmark/benchmark.h>

#include <dlib/optimization/find_max_factor_graph_viterbi.h>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VInferChain.h"

#include <vector>

using namespace HLXVisionLib;

namespace {

constexpr unsigned int N = 200;
constexpr unsigned int S = 200;

VArray make_costs(unsigned int rows, unsigned int cols, unsigned seed)
{
    VArray a(rows, cols);
    unsigned x = seed;
    for (unsigned int i = 0; i < rows * cols; ++i) {
        x = x * 1103515245u + 12345u;
        a.inq_data_ptr()[i] = 10.0 * double(x >> 8) / double(1u << 24);
    }
    return a;
}

struct Problem {
    VArray unary = make_costs(S, N, 1);
    VArray pairwise = make_costs((N - 1) * S, S, 2);  // transition v: rows v*S + s2, column s1
    VInferChain chain{N, S};
    Problem()
    {
        chain.set_unary_costs(unary);
        for (unsigned int v = 0; v + 1 < N; ++v)
            for (unsigned int s2 = 0; s2 < S; ++s2)
                for (unsigned int s1 = 0; s1 < S; ++s1)
                    chain.set_pairwise_cost(v, v + 1, s1, s2, pairwise.inq_data_ptr()[(v * S + s2) * S + s1]);
    }
};

Problem& problem()
{
    static Problem p;
    return p;
}

// The same chain for dlib, which maximises the sum of the factors.
struct DlibChain {
    const Problem* p;
    unsigned long order() const { return 1; }
    unsigned long num_states() const { return S; }
    unsigned long number_of_nodes() const { return N; }
    template <typename EXP>
    double factor_value(unsigned long node, const dlib::matrix_exp<EXP>& states) const
    {
        double c = p->unary.inq_data_ptr()[states(0) * N + node];
        if (node > 0)
            c += p->pairwise.inq_data_ptr()[((node - 1) * S + states(0)) * S + states(1)];
        return -c;
    }
};

void BM_InferMap(benchmark::State& state)
{
    Problem& p = problem();
    p.chain.max_state_change = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.chain.infer_map());
}
BENCHMARK(BM_InferMap)->Arg(2)->Arg(S)->Unit(benchmark::kMillisecond);

void BM_InferMarginals(benchmark::State& state)
{
    Problem& p = problem();
    p.chain.max_state_change = int(state.range(0));
    for (auto _ : state) {
        VArray m = p.chain.infer_marginals();
        benchmark::DoNotOptimize(m.inq_data_ptr());
    }
}
BENCHMARK(BM_InferMarginals)->Arg(2)->Arg(S)->Unit(benchmark::kMillisecond);

void BM_DlibViterbi(benchmark::State& state)
{
    Problem& p = problem();
    std::vector<unsigned long> labels;
    for (auto _ : state) {
        dlib::find_max_factor_graph_viterbi(DlibChain{&p}, labels);
        benchmark::DoNotOptimize(labels.data());
    }
}
BENCHMARK(BM_DlibViterbi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
