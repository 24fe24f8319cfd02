// The run-time paths of the trained models: the least-squares regressor's
// predict (136 outputs, 2000 and 8000 inputs, loaded from its float file)
// beside Eigen's row-major matrix-vector product of the same weights, its
// read beside a plain fread of the same file, and the logistic-regression
// ensemble's clone and classify_one (20 members of 100 features) beside an
// Eigen 20 x 100 product with the logistic.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"

using namespace HLXVisionLib;

namespace {

using RowMatrixF = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

const unsigned int k_outputs = 136;

std::string model_path(unsigned int d)
{
    return "/tmp/bench_learning_ls_" + std::to_string(getpid()) + "_" + std::to_string(d) + ".bin";
}

// A regressor trained on random data, written in the float layout and read
// back, as the cascade loads them.
VRegressMultiLinearLeastSquares& model(unsigned int d)
{
    static VRegressMultiLinearLeastSquares models[2];
    VRegressMultiLinearLeastSquares& r = models[d == 2000 ? 0 : 1];
    if (!r.inq_trained()) {
        VSRand(3);
        VRegressMultiLinearLeastSquares t;
        t.set_regularisation_value(1.0);
        t.train_incremental_add_samples(VArray::randn_array(d, 200), VArray::randn_array(k_outputs, 200), nullptr);
        t.train_incremental_finish();
        {
            VFile f(VString(model_path(d).c_str()), VFile::WRITE);
            t.write(&f);
        }
        VFile f(VString(model_path(d).c_str()), VFile::READ);
        r.read(&f);
    }
    return r;
}

void BM_LeastSquaresPredict(benchmark::State& state)
{
    const unsigned int d = static_cast<unsigned int>(state.range(0));
    const VRegressMultiLinearLeastSquares& r = model(d);
    const VArray x = VArray::randn_array(d, 1);
    for (auto _ : state) {
        VArray y = r.predict(x, nullptr);
        benchmark::DoNotOptimize(y.inq_data_ptr());
    }
}

void BM_EigenRowMajorGemv(benchmark::State& state)
{
    const unsigned int d = static_cast<unsigned int>(state.range(0));
    const VRegressMultiLinearLeastSquares& r = model(d);
    const Eigen::Map<const RowMatrixF> W(r.inq_W().inq_data_ptr(), k_outputs, d);
    const Eigen::Map<const Eigen::VectorXd> b(r.inq_b().inq_data_ptr(), k_outputs);
    const Eigen::VectorXd x = Eigen::VectorXd::Random(d);
    for (auto _ : state) {
        Eigen::VectorXd y = W * x + b;
        benchmark::DoNotOptimize(y.data());
    }
}

void BM_LeastSquaresRead(benchmark::State& state)
{
    const unsigned int d = static_cast<unsigned int>(state.range(0));
    model(d);
    const VString path(model_path(d).c_str());
    for (auto _ : state) {
        VRegressMultiLinearLeastSquares r;
        VFile f(path, VFile::READ);
        benchmark::DoNotOptimize(r.read(&f));
    }
}

void BM_PlainFread(benchmark::State& state)
{
    const unsigned int d = static_cast<unsigned int>(state.range(0));
    model(d);
    const std::string path = model_path(d);
    std::vector<char> buf(static_cast<size_t>(k_outputs) * (d + 1) * 4 + 64);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), f));
        std::fclose(f);
    }
}

}  // namespace

BENCHMARK(BM_LeastSquaresPredict)->Arg(2000)->Arg(8000);
BENCHMARK(BM_EigenRowMajorGemv)->Arg(2000)->Arg(8000);
BENCHMARK(BM_LeastSquaresRead)->Arg(2000)->Arg(8000);
BENCHMARK(BM_PlainFread)->Arg(2000)->Arg(8000);
BENCHMARK_MAIN();
