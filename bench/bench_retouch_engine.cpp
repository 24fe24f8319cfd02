// Constructing and destroying the face-retouch engine, as the face editor
// does once per session: on one thread without brushing, and on every
// core with brushing (render threads, band balancers, brush controller).
// The aim is under 50 ms.
#include <benchmark/benchmark.h>

#include "Beautifier/Beautifier3.h"

#include <memory>

namespace {

void BM_EngineConstruction(benchmark::State& state)
{
    const bool all_cores = state.range(0) != 0;
    for (auto _ : state) {
        auto engine = std::make_unique<Beautifier3>(all_cores, all_cores);
        benchmark::DoNotOptimize(engine.get());
    }
    state.SetLabel(all_cores ? "all cores, brushing" : "one thread");
}

}  // namespace

BENCHMARK(BM_EngineConstruction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
