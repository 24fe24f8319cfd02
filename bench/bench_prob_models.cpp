// Per photograph the colour models score every pixel: inq_log_prob of
// 10^6 columns of D = 3, for a full and a diagonal Gaussian, beside the same
// formula in Eigen (the centred columns, their quadratic form with the
// information, the constant) on the same data.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <cmath>

using namespace HLXVisionLib;

namespace {

constexpr unsigned int D = 3, N = 1000000;

// The unsigned product wraps modulo 2^32, and the top 24 bits scale to [0, 255). From x = 7 the
// first step gives 3429651764, shifted 13397077, so the first value is about 203.6; every run gets
// the same data.
VArray make_data()
{
    VArray a(D, N);
    unsigned x = 7;
    for (unsigned int i = 0; i < D * N; ++i) {
        x = x * 1103515245u + 12345u;
        a.inq_data_ptr()[i] = double(x >> 8) / double(1u << 24) * 255.0;
    }
    return a;
}

struct Setup {
    // X must stay declared before x: members are initialised in declaration order, and x only
    // points into X's storage.
    VArray X = make_data();
    VProbModelMVarGauss full, diagonal;
    Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> x{X.inq_data_ptr(), D, N};
    Setup()
    {
        // Every 199th column is taken, the last being 4999 * 199 = 994801, below N. Adding 0.3 of
        // the next row (row 2 takes row 0) correlates the dimensions, so the full model has
        // off-diagonal terms to fit.
        VArray sub(D, 5000);
        for (unsigned int d = 0; d < D; ++d)
            for (unsigned int j = 0; j < 5000; ++j)
                *sub.inq_data_ptr(d, j) = *X.inq_data_ptr(d, j * 199) + 0.3 * *X.inq_data_ptr((d + 1) % D, j * 199);
        full.fit_ml(sub, V_GAUSS_FULL, 1.0);
        diagonal.fit_ml(sub, V_GAUSS_DIAGONAL, 1.0);
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void BM_LogProbFull(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.full.inq_log_prob(s.X));
    state.SetItemsProcessed(state.iterations() * N);
}

void BM_LogProbFullEigen(benchmark::State& state)
{
    Setup& s = setup();
    const Eigen::Vector3d mu(s.full.inq_mean().inq_data_ptr());
    const Eigen::Matrix3d L = Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(
        s.full.inq_information().inq_data_ptr());
    const double base = D * 1.83787706641 + s.full.inq_log_det();
    for (auto _ : state) {
        // Stored as a matrix because the next line uses it twice; this 24 MB copy is part of the
        // timed work.
        const Eigen::MatrixXd xc = s.x.colwise() - mu;
        // Summing the elementwise product down each column gives its quadratic form without an N x
        // N matrix: with L the identity, a centred column (1, 2, 2) gives 9, hence -0.5 * (9 +
        // base).
        const Eigen::RowVectorXd lp = -0.5 * ((L * xc).cwiseProduct(xc).colwise().sum().array() + base);
        benchmark::DoNotOptimize(lp.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}

void BM_LogProbDiagonal(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.diagonal.inq_log_prob(s.X));
    state.SetItemsProcessed(state.iterations() * N);
}

void BM_LogProbDiagonalEigen(benchmark::State& state)
{
    Setup& s = setup();
    const Eigen::Vector3d mu(s.diagonal.inq_mean().inq_data_ptr());
    // Reads the first three stored values as the diagonal, so it relies on the diagonal model
    // keeping D values, not a D x D matrix.
    const Eigen::Vector3d lambda(s.diagonal.inq_information().inq_data_ptr());
    const double base = D * 1.83787706641 + s.diagonal.inq_log_det();
    for (auto _ : state) {
        const Eigen::MatrixXd xc = s.x.colwise() - mu;
        const Eigen::RowVectorXd lp =
            -0.5 * ((xc.array().square().colwise() * lambda.array()).colwise().sum() + base);
        benchmark::DoNotOptimize(lp.data());
    }
    state.SetItemsProcessed(state.iterations() * N);
}

}  // namespace

BENCHMARK(BM_LogProbFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogProbFullEigen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogProbDiagonal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogProbDiagonalEigen)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
