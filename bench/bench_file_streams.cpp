// Throughput of the file streams: buffered writes of small and large
// pieces through ZWFile, and reading back through ZRFile.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZFileSystem.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZWFile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>

#include <vector>

namespace {

// Times whole-file passes over 32 MiB files in the temporary folder: writing in pieces of a given
// size, reading back into a ZData, and comparing two equal files. The read and compare benchmarks
// write their input before the timed loop, and each benchmark removes its files after the loop,
// since every iteration uses the same paths.
constexpr int kFileBytes = 32 * 1024 * 1024;

ZFileLocation bench_file(const char* name)
{
    return ZFileLocation(QDir::tempPath() + QStringLiteral("/") + QString::fromLatin1(name), false);
}

void BM_WFileWrite(benchmark::State& state)
{
    const int piece = static_cast<int>(state.range(0));
    std::vector<unsigned char> bytes(static_cast<size_t>(piece), 0x5A);
    const ZFileLocation where = bench_file("ky-bench-wfile.bin");
    for (auto _ : state) {
        // A new stream for each iteration, so opening and closing count towards the time.
        ZWFile f;
        f.create_open(where);
        // Whole pieces are written until the size is reached: 4, 65536 and 1 << 20 divide it
        // exactly, while 1000 takes 33,555 pieces.
        for (int done = 0; done < kFileBytes; done += piece)
            f.write_data(bytes.data(), piece);
        f.close(true);
    }
    // The product is formed in 64 bits, as 64 iterations of 32 MiB already reach 2^31.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
    ZFileSystem::remove_file(where);
}
BENCHMARK(BM_WFileWrite)->Arg(4)->Arg(1000)->Arg(65536)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_RFileRead(benchmark::State& state)
{
    const ZFileLocation where = bench_file("ky-bench-rfile.bin");
    {
        // The inner scope destroys the block and the writer before the timed reads begin.
        ZData block(1 << 20);
        for (int i = 0; i < block.inq_nbytes(); ++i)
            block.inq_data()[i] = static_cast<unsigned char>(i);
        ZWFile f;
        f.create_open(where);
        for (int done = 0; done < kFileBytes; done += block.inq_nbytes())
            f.write_data(block.inq_data(), block.inq_nbytes());
        f.close(true);
    }
    for (auto _ : state) {
        // Declared inside the loop so that each read starts from an empty ZData rather than the
        // last result.
        ZData all;
        ZRFile::read_file(where, &all);
        benchmark::DoNotOptimize(all.inq_data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
    ZFileSystem::remove_file(where);
}
BENCHMARK(BM_RFileRead)->Unit(benchmark::kMillisecond);

void BM_FileSystemCompare(benchmark::State& state)
{
    const ZFileLocation a = bench_file("ky-bench-cmp-a.bin");
    const ZFileLocation b = bench_file("ky-bench-cmp-b.bin");
    ZData block(1 << 20);
    for (int i = 0; i < block.inq_nbytes(); ++i)
        block.inq_data()[i] = static_cast<unsigned char>(i * 7);
    // Both files get the same bytes, so no early difference can settle the comparison.
    for (const ZFileLocation* l : {&a, &b}) {
        ZWFile f;
        f.create_open(*l);
        for (int done = 0; done < kFileBytes; done += block.inq_nbytes())
            f.write_data(block.inq_data(), block.inq_nbytes());
        f.close(true);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ZFileSystem::compare(a, b));
    // Doubled because each comparison covers two files.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes * 2);
    ZFileSystem::remove_file(a);
    ZFileSystem::remove_file(b);
}
BENCHMARK(BM_FileSystemCompare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
