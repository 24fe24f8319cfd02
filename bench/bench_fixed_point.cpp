// Fixed-point kernels: masked model evaluation (the inner loop of the face
// model), gathering through a mask, and the matrix-vector product.
#include <benchmark/benchmark.h>

#include "ZLibrary/Geometry/ZRunLengthMask.h"
#include "ZLibrary/Geometry/ZShortMatrixMN.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"

namespace {

// A disc inside a side x side image, row by row.
ZRunLengthMask disc_mask(int side)
{
    ZShortVectorN flags(side * side);
    double r = side * 0.45, c = side * 0.5;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double dx = x - c, dy = y - c;
            flags[y * side + x] = dx * dx + dy * dy <= r * r ? 1 : 0;
        }
    return ZRunLengthMask::get_value_mask(flags, 1);
}

short pseudo(unsigned& x)
{
    x = x * 1103515245u + 12345u;
    return short(int(x >> 16) % 8192 - 4096);
}

// A rows x cols matrix of pseudo-random entries, row by row from the seed.
ZShortMatrixMN pseudo_matrix(int rows, int cols, unsigned& seed)
{
    ZShortMatrixMN m(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m(r, c) = pseudo(seed);
    return m;
}

// A vector of n pseudo-random entries from the seed.
ZShortVectorN pseudo_vector(int n, unsigned& seed)
{
    ZShortVectorN v(n);
    for (int c = 0; c < n; ++c)
        v[c] = pseudo(seed);
    return v;
}

void BM_MaskedModel(benchmark::State& state)
{
    int side = 256, a = 3;
    int cols = int(state.range(0));
    ZRunLengthMask mask = disc_mask(side);
    int rows = mask.inq_inside_length() * a;
    unsigned seed = 1;
    ZShortMatrixMN m = pseudo_matrix(rows, cols, seed);
    ZShortVectorN v = pseudo_vector(cols, seed);
    ZShortVectorN full(side * side * a);
    full.set_zero();
    for (auto _ : state) {
        mask.fp_multiply_and_add_data(m, v, 12, a, &full);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_MaskedModel)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(24);

void BM_PackShorts(benchmark::State& state)
{
    int side = 1024, a = 3;
    ZRunLengthMask mask = disc_mask(side);
    ZShortVectorN full(side * side * a);
    full.fill(7);
    ZShortVectorN packed;
    for (auto _ : state) {
        mask.pack(full, packed, a);
        benchmark::DoNotOptimize(packed.inq_data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mask.inq_inside_length()) * a);
}
BENCHMARK(BM_PackShorts);

void BM_MatrixTimesVector(benchmark::State& state)
{
    int rows = 20000, cols = int(state.range(0));
    unsigned seed = 3;
    ZShortMatrixMN m = pseudo_matrix(rows, cols, seed);
    ZShortVectorN v = pseudo_vector(cols, seed);
    for (auto _ : state) {
        ZShortVectorN out = m.fp_multiply(v, 12);
        benchmark::DoNotOptimize(out.inq_data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_MatrixTimesVector)->Arg(8)->Arg(40);

}  // namespace

BENCHMARK_MAIN();
