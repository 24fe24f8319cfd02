// Cost of text built through the write stream: streaming numbers into a
// ZString (every append reallocates), double formatting in both modes, and
// the wide/Qt/UTF-8 conversions.
#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

void BM_ZStringStreamInts(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ZString s;
        for (int i = 0; i < n; ++i)
            s << i << ",";
        benchmark::DoNotOptimize(s.strlen());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ZStringStreamInts)->Arg(16)->Arg(256)->Arg(2048);

void BM_FormatDouble(benchmark::State& state)
{
    const bool sci = state.range(0) != 0;
    double x = 0.000123456;
    for (auto _ : state) {
        ZString s;
        s << setprecision(6);
        if (sci)
            s << scientific;
        s << x;
        benchmark::DoNotOptimize(s.strlen());
        x = x * 1.7 + 0.3;
        if (x > 1e12)
            x = 0.000123456;
    }
}
BENCHMARK(BM_FormatDouble)->Arg(0)->Arg(1);

void BM_WideToQtAndUtf8(benchmark::State& state)
{
    const ZUString text(L"/Users/someone/Pictures/Holiday \u00E9t\u00E9 2025/IMG_0042.jpg");
    for (auto _ : state) {
        const QString q = ZStringQt(text);
        ZUString back;
        ZStringQt::convert(q, &back);
        const ZMBString mb(back);
        benchmark::DoNotOptimize(mb.strlen());
    }
}
BENCHMARK(BM_WideToQtAndUtf8);

void BM_SubstringReplace(benchmark::State& state)
{
    ZString base;
    for (int i = 0; i < 512; ++i)
        base << "line " << i << "\n";
    for (auto _ : state) {
        ZString s(base);
        s.expand_nl();
        benchmark::DoNotOptimize(s.strlen());
    }
}
BENCHMARK(BM_SubstringReplace);

}  // namespace

BENCHMARK_MAIN();
