// The reconstruction of a 32 x 32 patch from its stored Laplacian: our
// sparse normal equations beside the dense (N + 1) x N least-squares solve
// of the same system, the route that builds the matrix in full. The patch
// is a drawn gradient with noise.
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Processing/VLaplacianFilter.h"

#include <algorithm>
#include <random>

using namespace HLXVisionLib;

namespace {

const VArray& patch_laplacian()
{
    static const VArray lap = [] {
        VArray patch(32, 32);
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> noise(-8.0, 8.0);
        for (unsigned int r = 0; r < 32; ++r)
            for (unsigned int c = 0; c < 32; ++c)
                *patch.inq_data_ptr(r, c) = 3.0 * r + 2.0 * c + noise(gen);
        return VLaplacianFilter::apply2(patch);
    }();
    return lap;
}

void BM_reconstruct_sparse(benchmark::State& state)
{
    const VArray& lap = patch_laplacian();
    for (auto _ : state) {
        VArray out = VLaplacianFilter::reconstruct(lap, 100.0);
        benchmark::DoNotOptimize(out.inq_data_ptr());
    }
}
BENCHMARK(BM_reconstruct_sparse)->Unit(benchmark::kMillisecond);

void BM_reconstruct_dense(benchmark::State& state)
{
    const VArray& lap = patch_laplacian();
    const unsigned int H = 32, W = 32, N = H * W;
    for (auto _ : state) {
        VArray A(N + 1, N);
        for (unsigned int r = 0; r < H; ++r)
            for (unsigned int c = 0; c < W; ++c) {
                const unsigned int k = r * W + c;
                *A.inq_data_ptr(k, k) = -4.0;
                if (r > 0)
                    *A.inq_data_ptr(k, k - W) = 1.0;
                if (r + 1 < H)
                    *A.inq_data_ptr(k, k + W) = 1.0;
                if (c > 0)
                    *A.inq_data_ptr(k, k - 1) = 1.0;
                if (c + 1 < W)
                    *A.inq_data_ptr(k, k + 1) = 1.0;
            }
        for (unsigned int c = 0; c < N; ++c)
            *A.inq_data_ptr(N, c) = 1.0;
        VArray b(N + 1, 1);
        std::copy(lap.inq_data_ptr(), lap.inq_data_ptr() + N, b.inq_data_ptr());
        VArray x = VArray::solve_least_squares(A, b);
        benchmark::DoNotOptimize(x.inq_data_ptr());
    }
}
BENCHMARK(BM_reconstruct_dense)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
