// Baselines for the dense-vector kernels: reductions, element-wise updates,
// weighted smoothing and element ordering.
#include <benchmark/benchmark.h>

#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVectorSortElems.h"

namespace {

// Times ZVector operations on repeatable input. A fixed seed drives a linear congruential sequence
// whose upper 24 bits become values in [-0.5, 0.5), so a given size and seed always give the same
// vector. Each benchmark builds its inputs before the timed loop and reports iterations times n as
// items, which makes rates comparable between sizes.
ZVector make_vector(int n, unsigned seed)
{
    ZVector v(n);
    unsigned x = seed;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // With seed 1 the first x is 1103527590; shifted right by 8 it is 4310654, which gives
        // about 0.2569 - 0.5 = -0.2431.
        v[i] = double(x >> 8) / double(1u << 24) - 0.5;
    }
    return v;
}

void BM_DotProduct(benchmark::State& state)
{
    int n = int(state.range(0));
    ZVector a = make_vector(n, 1), b = make_vector(n, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.inq_dot_product(b));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DotProduct)->Arg(1000)->Arg(100000);

void BM_AddScaled(benchmark::State& state)
{
    int n = int(state.range(0));
    ZVector a = make_vector(n, 1), b = make_vector(n, 2);
    for (auto _ : state) {
        // The vector a carries over between iterations, so the tiny factor keeps its values from
        // drifting far during a long run.
        a.add_scaled(1e-9, b);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddScaled)->Arg(1000)->Arg(100000);

void BM_MeanAndSd(benchmark::State& state)
{
    int n = int(state.range(0));
    ZVector a = make_vector(n, 3);
    double mean = 0, sd = 0;
    for (auto _ : state) {
        a.calc_mean_and_sd(mean, sd);
        benchmark::DoNotOptimize(sd);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MeanAndSd)->Arg(100000);

void BM_Blur(benchmark::State& state)
{
    int n = int(state.range(0));
    ZVector a = make_vector(n, 4);
    ZVector w(n);
    w.fill(1.0);
    for (auto _ : state) {
        // A fresh copy keeps one blur from feeding the next; its cost is part of the measured
        // time.
        ZVector b(a);
        b.blur(4.0, w);
        benchmark::DoNotOptimize(b.inq_data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Blur)->Arg(256)->Arg(4096);

void BM_SortElems(benchmark::State& state)
{
    int n = int(state.range(0));
    ZVector a = make_vector(n, 5);
    for (auto _ : state) {
        ZVectorSortElems s(a);
        benchmark::DoNotOptimize(s.inq_rank(0));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortElems)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
