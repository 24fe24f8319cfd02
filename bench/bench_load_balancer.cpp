// Overhead of one balanced run on threads that do nothing: thread start,
// finish signalling, the wait and the re-balancing of the bands.
#include "ZLibrary/Core/ZLoadBalancer.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <memory>
#include <vector>

namespace {

class EmptyThread : public QThread
{
protected:
    void run() override {}
};

void BM_LoadBalancerEmptyTask(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ZLoadBalancer lb(n, 64);
    lb.reset(1000);
    std::vector<std::unique_ptr<EmptyThread>> threads;
    // raw is the plain pointer array run_threads takes; threads keeps the ownership, so it must
    // outlive the loop.
    std::vector<QThread*> raw;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back(new EmptyThread);
        raw.push_back(threads.back().get());
    }
    // The same QThread objects are started again in each iteration, which Qt allows once a thread
    // has finished.
    for (auto _ : state)
        lb.run_threads(raw.data());
    benchmark::DoNotOptimize(lb.inq_part(1));
}

void BM_LoadBalancerUpdateOnly(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ZLoadBalancer lb(n, 64);
    lb.reset(4000);
    std::vector<int> times(static_cast<size_t>(n));
    // The made-up times are slightly uneven: for n = 8 they are 10, 11, 12, 10, 11, 12, 10, 11.
    for (int i = 0; i < n; ++i)
        times[static_cast<size_t>(i)] = 10 + (i % 3);
    for (auto _ : state) {
        lb.update_from_times(times.data());
        benchmark::DoNotOptimize(lb.inq_part(1));
    }
}

}  // namespace

// Wall-clock time is used because the main thread mostly waits here, and waiting does not show up
// in its CPU time.
BENCHMARK(BM_LoadBalancerEmptyTask)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK(BM_LoadBalancerUpdateOnly)->Arg(2)->Arg(8)->Arg(32);

BENCHMARK_MAIN();
