// Byte buffers and memory read streams: appending byte by byte and in
// pieces (amortised constant per byte through the doubling rule), and
// decoding big-endian numbers, packed integers and strings from memory.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The buffer starts empty in each pass, so its growth up to n bytes is timed together with the
// appends.
void BM_DataAppendByte(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ZData d;
        for (int i = 0; i < n; ++i)
            d.append(static_cast<unsigned char>(i));
        benchmark::DoNotOptimize(d.inq_data());
    }
    // The product is formed in 64 bits: with n = 4194304, 512 passes already reach 2^31, past the
    // range of a 32-bit int.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_DataAppendByte)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 22);

void BM_DataAppendPieces(benchmark::State& state)
{
    const int piece = static_cast<int>(state.range(0));
    const int total = 1 << 22;
    std::vector<unsigned char> bytes(static_cast<size_t>(piece), 0x5A);
    for (auto _ : state) {
        ZData d;
        // The last piece goes in whole: pieces of 3 take 1398102 appends and end at 4194306 bytes,
        // while 4096 divides the total exactly in 1024.
        for (int done = 0; done < total; done += piece)
            d.append(bytes.data(), piece);
        benchmark::DoNotOptimize(d.inq_data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}
BENCHMARK(BM_DataAppendPieces)->Arg(3)->Arg(100)->Arg(4096);

// Each record is a packed integer, an int, a float and a string, in the order
// BM_RMemoryDecodeRecords reads them back; change both together.
ZData encoded_record_stream(int records)
{
    ZData out;
    ZWMemory w(&out);
    for (int i = 0; i < records; ++i) {
        // Spreads the packed values over 0 to 19999 so that their sizes vary: record 540 gives
        // 19980, record 541 wraps to 17.
        w.put_packedint(static_cast<unsigned int>(i * 37 % 20000));
        w.put(i);
        w.put(static_cast<float>(i) * 0.5f);
        w.put(ZString("joint_name"));
    }
    return out;
}

void BM_RMemoryDecodeRecords(benchmark::State& state)
{
    const int records = 100000;
    const ZData data = encoded_record_stream(records);
    for (auto _ : state) {
        // A new reader per pass starts again at the first record; the encoding above stays outside
        // the timing.
        ZRMemory r(data);
        unsigned int p;
        int i;
        float f;
        ZString s;
        for (int k = 0; k < records; ++k) {
            r.get_packedint(&p);
            r.get(&i);
            r.get(&f);
            r.get(&s);
        }
        benchmark::DoNotOptimize(p + static_cast<unsigned int>(i));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.inq_nbytes());
}
BENCHMARK(BM_RMemoryDecodeRecords)->Unit(benchmark::kMillisecond);

void BM_RMemoryTextNumbers(benchmark::State& state)
{
    ZData data;
    {
        ZWMemory w(&data);
        for (int i = 0; i < 100000; ++i)
            w << i << " " << (i * 0.25) << "\n";
    }
    for (auto _ : state) {
        ZRMemory r(data);
        // The integers 0 to 99999 add up to 4999950000, too large for 32 bits.
        long long sum = 0;
        double fsum = 0;
        while (!r.inq_at_eos()) {
            sum += r.read_int();
            fsum += r.read_float();
            // Takes the newline after each pair, so that after the last line the loop test meets
            // the end of the stream and not a leftover newline.
            r.skip_whitespace();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(fsum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.inq_nbytes());
}
BENCHMARK(BM_RMemoryTextNumbers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
