// Matrix kernels side by side with Eigen on the same matrices: the ordinary
// product, the single-precision fast product, A^T A and the symmetric
// eigen-decomposition at 64, 256 and 1024.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"

namespace {

// Times dense matrix kernels of ZMatrix and of Eigen on equal inputs. Each benchmark builds its
// operands from fixed seeds before the timed loop, and the Eigen ones copy theirs from the same
// ZMatrix, so both sides of a pair see the same numbers. Results are constructed inside the loop,
// so their allocation is part of the time. The product benchmarks report a flops rate, while the
// eigen-decompositions report time alone.
typedef Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> EMat;

ZMatrix make_matrix(int rows, int cols, unsigned seed)
{
    ZMatrix m(rows, cols);
    unsigned x = seed;
    for (int i = 0; i < rows * cols; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined; a signed x would overflow.
        x = x * 1103515245u + 12345u;
        // The shift keeps the upper 24 bits, so the quotient lies in [0, 1) and the entry in
        // [-0.5, 0.5). With seed 1 the first x is 1103527590, x >> 8 is 4310654, and the entry is
        // about -0.243.
        m.inq_data()[i] = double(x >> 8) / double(1u << 24) - 0.5;
    }
    return m;
}

ZMatrix make_symmetric(int n, unsigned seed)
{
    ZMatrix a = make_matrix(n, n, seed);
    ZMatrix s(n, n);
    // (i, j) and (j, i) average the same two entries, so the result is exactly symmetric: 0.2 and
    // 0.4 give 0.3 in both places.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            s(i, j) = 0.5 * (a(i, j) + a(j, i));
    return s;
}

EMat to_eigen(ZMatrix const& m)
{
    EMat e(m.inq_rows(), m.inq_cols());
    // Copying by (row, column) keeps the result independent of how either type stores its
    // elements.
    for (int i = 0; i < m.inq_rows(); ++i)
        for (int j = 0; j < m.inq_cols(); ++j)
            e(i, j) = m(i, j);
    return e;
}

void set_flops(benchmark::State& state, double per_iteration)
{
    // kIsRate divides this total by the measured time, which is wall time under UseRealTime.
    state.counters["flops"] =
        benchmark::Counter(per_iteration * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Product(benchmark::State& state)
{
    int n = int(state.range(0));
    ZMatrix a = make_matrix(n, n, 1), b = make_matrix(n, n, 2);
    for (auto _ : state) {
        ZMatrix p = a * b;
        benchmark::DoNotOptimize(p.inq_data());
    }
    // Each of the n * n entries takes about n multiplications and n additions. The leading 2.0
    // keeps the arithmetic in double: at n = 1024 the value is 2^31, one more than a 32-bit int
    // holds.
    set_flops(state, 2.0 * n * n * n);
}

void BM_FastProduct(benchmark::State& state)
{
    int n = int(state.range(0));
    ZMatrix a = make_matrix(n, n, 1), b = make_matrix(n, n, 2);
    for (auto _ : state) {
        ZMatrix p = a.fast_mult(b);
        benchmark::DoNotOptimize(p.inq_data());
    }
    set_flops(state, 2.0 * n * n * n);
}

void BM_EigenProduct(benchmark::State& state)
{
    int n = int(state.range(0));
    EMat a = to_eigen(make_matrix(n, n, 1)), b = to_eigen(make_matrix(n, n, 2));
    for (auto _ : state) {
        // Naming the matrix type forces the evaluation; with auto, p would be an unevaluated
        // expression.
        EMat p = a * b;
        benchmark::DoNotOptimize(p.data());
    }
    set_flops(state, 2.0 * n * n * n);
}

void BM_EigenFloatProduct(benchmark::State& state)
{
    int n = int(state.range(0));
    // The cast to float is done here, outside the timed loop.
    Eigen::MatrixXf a = to_eigen(make_matrix(n, n, 1)).cast<float>();
    Eigen::MatrixXf b = to_eigen(make_matrix(n, n, 2)).cast<float>();
    for (auto _ : state) {
        Eigen::MatrixXf p = a * b;
        benchmark::DoNotOptimize(p.data());
    }
    set_flops(state, 2.0 * n * n * n);
}

void BM_AtA(benchmark::State& state)
{
    int n = int(state.range(0));
    ZMatrix a = make_matrix(n, n, 3);
    for (auto _ : state) {
        ZMatrix p = a.inq_symmetric_product_AtA();
        benchmark::DoNotOptimize(p.inq_data());
    }
    // Half the count of a general product, as a symmetric result needs only one triangle computed.
    set_flops(state, 1.0 * n * n * n);
}

void BM_EigenAtA(benchmark::State& state)
{
    int n = int(state.range(0));
    EMat a = to_eigen(make_matrix(n, n, 3));
    for (auto _ : state) {
        Eigen::MatrixXd p(n, n);
        // rankUpdate adds to what p holds, and a newly sized Eigen matrix is uninitialised.
        p.setZero();
        // rankUpdate(u) adds u * u^T, so passing the transpose gives A^T A. Only the lower
        // triangle is written; the upper one stays zero.
        p.selfadjointView<Eigen::Lower>().rankUpdate(a.transpose());
        benchmark::DoNotOptimize(p.data());
    }
    set_flops(state, 1.0 * n * n * n);
}

void BM_SymmetricEigen(benchmark::State& state)
{
    int n = int(state.range(0));
    ZMatrix a = make_symmetric(n, 4);
    for (auto _ : state) {
        ZMatrix v;
        ZVector values;
        a.inq_eigenvectors_of_symmetric(&v, &values);
        benchmark::DoNotOptimize(v.inq_data());
    }
}

void BM_EigenSelfAdjoint(benchmark::State& state)
{
    int n = int(state.range(0));
    Eigen::MatrixXd a = to_eigen(make_symmetric(n, 4));
    for (auto _ : state) {
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(a);
        benchmark::DoNotOptimize(es.eigenvectors().data());
    }
}

}  // namespace

// Real time, so that the thread team's work counts in full.
#define KY_MATRIX_SIZES(b)                                                        \
    BENCHMARK(b)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()

KY_MATRIX_SIZES(BM_Product);
KY_MATRIX_SIZES(BM_FastProduct);
KY_MATRIX_SIZES(BM_EigenProduct);
KY_MATRIX_SIZES(BM_EigenFloatProduct);
KY_MATRIX_SIZES(BM_AtA);
KY_MATRIX_SIZES(BM_EigenAtA);
// The 1,024 eigen-decompositions take seconds: two iterations only.
BENCHMARK(BM_SymmetricEigen)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
// Registered separately because Iterations applies to every size of a registration.
BENCHMARK(BM_SymmetricEigen)
    ->Arg(1024)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EigenSelfAdjoint)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EigenSelfAdjoint)
    ->Arg(1024)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
