// Best-effort compression of large buffers (the project file's image
// planes): ZLibCompress, which deflates 128 KiB blocks on every core, beside
// one serial zlib compress2 at level 9 and pigz -9 -z (all cores) of the
// same bytes, and zlib's inflate of our stream.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZLibCompress.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A 16-bit colour picture of 3000 x 2000 pixels (48 MB): smooth gradients
// under Gaussian noise of a few levels, as a photograph's samples are.
const std::vector<unsigned char>& picture_bytes()
{
    static const std::vector<unsigned char> bytes = [] {
        const int w = 3000, h = 2000;
        cv::Mat m(h, w, CV_16UC4);
        for (int y = 0; y < h; ++y) {
            auto* row = m.ptr<cv::Vec<unsigned short, 4>>(y);
            for (int x = 0; x < w; ++x)
                row[x] = cv::Vec<unsigned short, 4>(static_cast<unsigned short>(x * 20), static_cast<unsigned short>(y * 30),
                                                    static_cast<unsigned short>((x + y) * 12), 65535);
        }
        cv::Mat noise(h, w, CV_16SC4);
        cv::RNG rng(3);
        rng.fill(noise, cv::RNG::NORMAL, 0, 300);
        cv::add(m, noise, m, cv::noArray(), CV_16UC4);
        return std::vector<unsigned char>(m.data, m.data + m.total() * m.elemSize());
    }();
    return bytes;
}

void BM_ZLibCompressBest(benchmark::State& state)
{
    const std::vector<unsigned char>& in = picture_bytes();
    const int n = static_cast<int>(in.size());
    std::vector<unsigned char> out(static_cast<size_t>(ZLibCompress::inq_safe_compressed_buffer_size(n)));
    int size = 0;
    for (auto _ : state) {
        size = ZLibCompress::compress(in.data(), n, out.data(), static_cast<int>(out.size()), ZLibCompress::zlc_best);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ratio"] = static_cast<double>(size) / n;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_Compress2LevelNine(benchmark::State& state)
{
    const std::vector<unsigned char>& in = picture_bytes();
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(in.size())));
    uLongf size = 0;
    for (auto _ : state) {
        size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(in.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// pigz reads the bytes from a file in the temporary folder (in the page
// cache after the first run) and writes its zlib stream to /dev/null.
void BM_PigzLevelNine(benchmark::State& state)
{
    const std::vector<unsigned char>& in = picture_bytes();
    char name[] = "/tmp/bench_zlib_compress_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, in.data(), in.size()) != static_cast<ssize_t>(in.size())) {
        state.SkipWithError("the input file could not be written");
        if (fd >= 0)
            close(fd);
        return;
    }
    close(fd);
    const std::string command = std::string("pigz -9 -z -c ") + name + " > /dev/null";
    if (std::system("pigz --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("pigz is not installed");
        unlink(name);
        return;
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("pigz failed");
            break;
        }
    }
    unlink(name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_InflateOfTheBlockStream(benchmark::State& state)
{
    const std::vector<unsigned char>& in = picture_bytes();
    const int n = static_cast<int>(in.size());
    std::vector<unsigned char> packed(static_cast<size_t>(ZLibCompress::inq_safe_compressed_buffer_size(n)));
    packed.resize(static_cast<size_t>(
        ZLibCompress::compress(in.data(), n, packed.data(), static_cast<int>(packed.size()), ZLibCompress::zlc_best)));
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        const int got = ZLibCompress::uncompress(packed.data(), static_cast<int>(packed.size()), out.data(), n);
        if (got != n)
            state.SkipWithError("the stream did not inflate");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

}  // namespace

BENCHMARK(BM_ZLibCompressBest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compress2LevelNine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PigzLevelNine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateOfTheBlockStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
