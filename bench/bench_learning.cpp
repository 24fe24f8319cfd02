// The run-time paths of the trained models: the least-squares regressor's
// predict (136 outputs, 2000 and 8000 inputs, loaded from its float file)
// beside Eigen's row-major matrix-vector product of the same weights, its
// read beside a plain fread of the same file, and the boosted
// RBF-projection classifier's clone and classify_one (625 features, 30
// stages of 9 centres, loaded from its model file) beside an Eigen form of
// the same activation, and the logistic-regression ensemble's clone and
// classify_one (20 members of 100 features, loaded from their folder)
// beside an Eigen 20 x 100 product with the logistic.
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
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"
#include "HLXVisionLib/Learning/VClassifyLogRegBagging.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"

using namespace HLXVisionLib;

namespace {

using RowMatrixF = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

const unsigned int k_outputs = 136;

// model() writes this file and both read benchmarks open it again, so all three must form the name
// here. The size d in the name keeps the two models apart.
std::string model_path(unsigned int d)
{
    return "/tmp/bench_learning_ls_" + std::to_string(getpid()) + "_" + std::to_string(d) + ".bin";
}

// A regressor trained on random data, written in the float layout and read
// back, as the cascade loads them.
VRegressMultiLinearLeastSquares& model(unsigned int d)
{
    // Slot 0 is for d = 2000 and slot 1 for any other size. That suits the two sizes registered
    // below; a third would get back whichever model filled slot 1 first.
    static VRegressMultiLinearLeastSquares models[2];
    VRegressMultiLinearLeastSquares& r = models[d == 2000 ? 0 : 1];
    // The trained flag doubles as the "already built" mark, so training and the file round trip
    // happen on the first call for a size.
    if (!r.inq_trained()) {
        VSRand(3);
        VRegressMultiLinearLeastSquares t;
        t.set_regularisation_value(1.0);
        // Samples are columns: 200 of them, with d inputs and 136 outputs each.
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
    // Fetched before the loop, so that training on the first call stays out of the timing.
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
    // The maps view the regressor's own weights without copying them; this holds because the model
    // is static and outlives them. W is read as 136 rows of d values.
    const Eigen::Map<const RowMatrixF> W(r.inq_W().inq_data_ptr(), k_outputs, d);
    const Eigen::Map<const Eigen::VectorXd> b(r.inq_b().inq_data_ptr(), k_outputs);
    const Eigen::VectorXd x = Eigen::VectorXd::Random(d);
    for (auto _ : state) {
        // A fresh result vector is allocated in each iteration, to compare with predict(), which
        // also returns a new array.
        Eigen::VectorXd y = W * x + b;
        benchmark::DoNotOptimize(y.data());
    }
}

void BM_LeastSquaresRead(benchmark::State& state)
{
    const unsigned int d = static_cast<unsigned int>(state.range(0));
    // Called only for its side effect: the model file must exist before the loop opens it.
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
    // Room for 136 * (d + 1) four-byte values and 64 bytes to spare: 1,088,608 bytes at d = 2000.
    // One buffer serves all iterations, so its allocation is not timed.
    std::vector<char> buf(static_cast<size_t>(k_outputs) * (d + 1) * 4 + 64);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), f));
        std::fclose(f);
    }
}

// Inputs, stages and centres per stage, in the order the file header takes them.
const int k_D = 625, k_K = 30, k_R = 9;

// A model file of random values, as the face-attribute classifiers hold.
struct RbfModel {
    // W holds 30 rows of 9 values and P 30 rows of 626, an offset followed by 625 weights. They
    // are kept here so that the Eigen benchmark computes with the numbers the classifier loaded.
    std::vector<double> W, P, s, m;
    double bias = 0.1;
    VClassifyLogBoostRBFProj classifier;
    RbfModel()
    {
        VSRand(5);
        for (int i = 0; i < k_K * k_R; ++i)
            W.push_back(0.25 * VRandNormal());
        for (int i = 0; i < k_K * (k_D + 1); ++i)
            P.push_back(0.05 * VRandNormal());
        for (int i = 0; i < k_D; ++i) {
            // The Eigen form divides by s, and the added 0.5 keeps it away from zero.
            s.push_back(0.5 + VRandUniform());
            m.push_back(VRandNormal());
        }
        const std::string path = "/tmp/bench_learning_rbf_" + std::to_string(getpid()) + ".bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        // The layout has no padding or tags: three 4-byte integers, then bias, W, P, s and m as
        // 8-byte doubles, 162,420 bytes in all. The write order has to match what load() reads.
        const int head[] = {k_D, k_K, k_R};
        std::fwrite(head, 4, 3, f);
        std::fwrite(&bias, 8, 1, f);
        std::fwrite(W.data(), 8, W.size(), f);
        std::fwrite(P.data(), 8, P.size(), f);
        std::fwrite(s.data(), 8, s.size(), f);
        std::fwrite(m.data(), 8, m.size(), f);
        // Closing flushes the buffered tail, so it must come before load().
        std::fclose(f);
        classifier.load(VString(path.c_str()));
        std::remove(path.c_str());
    }
};

RbfModel& rbf_model()
{
    static RbfModel model;
    return model;
}

// Copy and classification together; the next two benchmarks time each part alone, so the three can
// be set against one another.
void BM_RbfProjCloneAndClassify(benchmark::State& state)
{
    RbfModel& model = rbf_model();
    const VArray x = VArray::randn_array(k_D, 1);
    for (auto _ : state) {
        const auto copy = model.classifier.clone();
        VArray p = copy->classify_one(x);
        benchmark::DoNotOptimize(p.inq_data_ptr());
    }
}

void BM_RbfProjClassify(benchmark::State& state)
{
    RbfModel& model = rbf_model();
    const VArray x = VArray::randn_array(k_D, 1);
    for (auto _ : state) {
        VArray p = model.classifier.classify_one(x);
        benchmark::DoNotOptimize(p.inq_data_ptr());
    }
}

void BM_RbfProjClone(benchmark::State& state)
{
    RbfModel& model = rbf_model();
    for (auto _ : state) {
        const auto copy = model.classifier.clone();
        benchmark::DoNotOptimize(copy.get());
    }
}

void BM_EigenRbfProjActivation(benchmark::State& state)
{
    RbfModel& model = rbf_model();
    const Eigen::Map<const RowMatrixF> P(model.P.data(), k_K, k_D + 1);
    const Eigen::Map<const RowMatrixF> W(model.W.data(), k_K, k_R);
    const Eigen::Map<const Eigen::VectorXd> s(model.s.data(), k_D), m(model.m.data(), k_D);
    Eigen::VectorXd mu(k_R);
    // Nine evenly spaced centres from -3.0 to 3.0 in steps of 0.75.
    for (int k = 0; k < k_R; ++k)
        mu[k] = k * 0.75 - 3.0;
    const Eigen::VectorXd x = Eigen::VectorXd::Random(k_D);
    for (auto _ : state) {
        // Stored as a vector, so the normalisation is done once and not again for each of the 30
        // rows of P.
        const Eigen::VectorXd z = (x - m).cwiseQuotient(s);
        const Eigen::VectorXd p = P.col(0) + P.rightCols(k_D) * z;
        // Entry (k, r) is the distance of stage k's projection from centre r, a 30 x 9 matrix.
        const Eigen::MatrixXd d = p.replicate(1, k_R).rowwise() - mu.transpose();
        // Dividing by 0.5 gives exp(-2 d * d), a Gaussian of width 0.5: a projection of 0 seen
        // from the centre 0.75 gives exp(-1.125), about 0.32, which W then weights.
        const double a = model.bias + (W.array() * (-d.array().square() / 0.5).exp()).sum();
        benchmark::DoNotOptimize(1.0 / (1.0 + std::exp(-a)));
    }
}

const int k_members = 20, k_features = 100;

// Writes each member to its own file, loads them as an ensemble, and keeps the weights and biases
// for the Eigen benchmark.
struct BagModel {
    RowMatrixF w = RowMatrixF::Zero(k_members, k_features);
    Eigen::VectorXd bias = Eigen::VectorXd::Zero(k_members);
    VClassifyLogRegBagging bag;
    BagModel()
    {
        VSRand(9);
        // Despite its name this is a path prefix ending in an underscore, not a directory, so the
        // files lie straight in /tmp, such as /tmp/bench_learning_bag_4242_mcc_trained_0.bin.
        const std::string folder = "/tmp/bench_learning_bag_" + std::to_string(getpid()) + "_";
        for (int i = 0; i < k_members; ++i) {
            const std::string path = folder + "mcc_trained_" + std::to_string(i) + ".bin";
            FILE* f = std::fopen(path.c_str(), "wb");
            const unsigned int d = k_features;
            bias[i] = 0.1 * VRandNormal();
            // Scales of one leave the features unchanged, which is why the Eigen form can do
            // without them.
            std::vector<double> scales(k_features, 1.0);
            for (int j = 0; j < k_features; ++j)
                w(i, j) = 0.1 * VRandNormal();
            std::fwrite(&d, 4, 1, f);
            std::fwrite(&bias[i], 8, 1, f);
            // Writing a row in one go works only because RowMatrixF is row-major; in a
            // column-major matrix its values would not be adjacent.
            std::fwrite(w.row(i).data(), 8, k_features, f);
            std::fwrite(scales.data(), 8, k_features, f);
            std::fclose(f);
        }
        bag.load(VString(folder.c_str()), VString("mcc_trained"), k_members);
        // The files are needed only for the load, so they go at once, under the same names as they
        // were written.
        for (int i = 0; i < k_members; ++i)
            std::remove((folder + "mcc_trained_" + std::to_string(i) + ".bin").c_str());
    }
};

BagModel& bag_model()
{
    static BagModel model;
    return model;
}

void BM_BaggingCloneAndClassify(benchmark::State& state)
{
    BagModel& model = bag_model();
    const VArray x = VArray::randn_array(k_features, 1);
    for (auto _ : state) {
        const auto copy = model.bag.clone();
        VArray p = copy->classify_one(x);
        benchmark::DoNotOptimize(p.inq_data_ptr());
    }
}

void BM_EigenBaggingLogistic(benchmark::State& state)
{
    BagModel& model = bag_model();
    const Eigen::VectorXd x = Eigen::VectorXd::Random(k_features);
    for (auto _ : state) {
        const Eigen::VectorXd a = model.w * x + model.bias;
        // The logistic is applied to each of the 20 members first and the probabilities are
        // averaged afterwards; averaging the activations first would give another result.
        const double p = (1.0 / (1.0 + (-a.array()).exp())).mean();
        benchmark::DoNotOptimize(p);
    }
}

}  // namespace

BENCHMARK(BM_BaggingCloneAndClassify);
BENCHMARK(BM_EigenBaggingLogistic);
BENCHMARK(BM_RbfProjCloneAndClassify);
BENCHMARK(BM_RbfProjClassify);
BENCHMARK(BM_RbfProjClone);
BENCHMARK(BM_EigenRbfProjActivation);
// The arguments are the input sizes, and they also choose the slot in model().
BENCHMARK(BM_LeastSquaresPredict)->Arg(2000)->Arg(8000);
BENCHMARK(BM_EigenRowMajorGemv)->Arg(2000)->Arg(8000);
BENCHMARK(BM_LeastSquaresRead)->Arg(2000)->Arg(8000);
BENCHMARK(BM_PlainFread)->Arg(2000)->Arg(8000);
BENCHMARK_MAIN();
