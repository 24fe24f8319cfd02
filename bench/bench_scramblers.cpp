// Byte scramblers and Base64: throughput over buffers of the sizes that
// packets and installed model files reach (linear in the byte count).
#include "ZLibrary/Core/ZBase64Encoder.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRandom.h"
#include "ZLibrary/Core/ZScramble2.h"
#include "ZLibrary/Core/ZScramble3.h"

#include <benchmark/benchmark.h>

namespace {

ZData make_buffer(int n)
{
    ZData d(n);
    ZRandom r(12345);
    for (int i = 0; i < n; ++i)
        d.inq_data()[i] = static_cast<unsigned char>(r.get_rand8());
    return d;
}

void BM_Scramble2(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ZData d = make_buffer(n);
    ZScramble2 s(777);
    for (auto _ : state) {
        s.scramble(&d);
        benchmark::DoNotOptimize(d.inq_data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_Scramble2)->Arg(1 << 12)->Arg(1 << 20)->Arg(1 << 24);

void BM_Scramble3Descramble(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ZData d = make_buffer(n);
    for (auto _ : state) {
        ZScramble3 s;
        s.descramble(&d);
        benchmark::DoNotOptimize(d.inq_data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_Scramble3Descramble)->Arg(1 << 12)->Arg(1 << 20)->Arg(1 << 24);

void BM_Base64Encode(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const ZData d = make_buffer(n);
    for (auto _ : state) {
        ZString s = ZBase64Encoder::encode(d, true);
        benchmark::DoNotOptimize(static_cast<const char*>(s));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_Base64Encode)->Arg(1 << 12)->Arg(1 << 20)->Arg(1 << 24);

void BM_RandomDraws(benchmark::State& state)
{
    ZRandom r(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.get_rand32());
}
BENCHMARK(BM_RandomDraws);

}  // namespace

BENCHMARK_MAIN();
