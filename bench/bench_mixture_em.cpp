// Per photograph the colour and skeleton models fit mixtures: 20
// expectation-maximisation iterations of K = 8 components over N = 10^5
// samples of D = 3, full and diagonal, beside cv::ml::EM::trainE from the
// same start (the means, covariances and weights of our k-means start).
// Ours runs its fit with the iteration limits set to 20 through the file
// form, k-means start included (Fit), and the 20 iterations alone from the
// start (Steps); each on one thread and on all of them. OpenCV's EM runs
// serially; trainE with 20 iterations makes 20 E-steps and 19 M-steps.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using namespace HLXVisionLib;

namespace {

constexpr unsigned int D = 3, N = 100000, K = 8, iterations = 20;

VArray make_data()
{
    VSRand(17);
    VArray X(D, N);
    for (unsigned int j = 0; j < N; ++j) {
        const unsigned int k = j % K;
        for (unsigned int d = 0; d < D; ++d)
            *X.inq_data_ptr(d, j) = 4.0 * ((k >> d) & 1u) + 2.0 * (k % 3) * (d == 2) + (0.4 + 0.1 * d) * VRandNormal();
    }
    return X;
}

// A mixture with no components whose iteration limits are both 20 and
// whose tolerances are off, read from its file form.
VProbModelMixGauss twenty_iterations()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_mixture_em" +
                             std::to_string(getpid()) + ".bin";
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        const VProbModelMixGauss empty;
        f.write(0u);
        empty.inq_global_gaussian().write(f);
        f.write(0);
        empty.inq_weights().write(&f);
        f.write(0.01);
        f.write(iterations);
        f.write(iterations);
        f.write(0.0);
        f.write(0.0);
        f.write(true);
    }
    VProbModelMixGauss m;
    m.load(VString(path.c_str()));
    VFile::remove_file(VString(path.c_str()));
    return m;
}

struct Setup {
    VArray X = make_data();
    cv::Mat samples;
    VProbModelMixGauss start[2];
    Setup()
    {
        samples.create(static_cast<int>(N), static_cast<int>(D), CV_64F);
        for (unsigned int j = 0; j < N; ++j)
            for (unsigned int d = 0; d < D; ++d)
                samples.at<double>(static_cast<int>(j), static_cast<int>(d)) = *X.inq_data_ptr(d, j);
        for (int i = 0; i < 2; ++i) {
            start[i] = twenty_iterations();
            VSRand(5);
            start[i].initialise(X, K, i == 0 ? V_GAUSS_FULL : V_GAUSS_DIAGONAL, VArray());
        }
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

VGaussCovarType kind_of(const benchmark::State& state)
{
    return state.range(0) == 0 ? V_GAUSS_FULL : V_GAUSS_DIAGONAL;
}

void threads_of(const benchmark::State& state)
{
    static const int all = omp_get_max_threads();
    omp_set_num_threads(state.range(1) == 1 ? 1 : all);
}

void BM_MixtureEM_Ours_Fit(benchmark::State& state)
{
    Setup& s = setup();
    threads_of(state);
    const VProbModelMixGauss settings = twenty_iterations();
    for (auto _ : state) {
        VProbModelMixGauss m = settings;
        VSRand(5);
        m.fit_ml(s.X, K, kind_of(state));
        benchmark::DoNotOptimize(m.inq_mean(0).inq_data_ptr());
    }
    state.counters["iterations"] = static_cast<double>(settings.inq_max_iterations());
}

void BM_MixtureEM_Ours_Steps(benchmark::State& state)
{
    Setup& s = setup();
    threads_of(state);
    for (auto _ : state) {
        VProbModelMixGauss m = s.start[state.range(0)];
        for (unsigned int i = 0; i < iterations; ++i) {
            const VArray R = m.e_step(s.X);
            m.m_step(s.X, R);
            VProbModelCat w;
            w.set(R.inq_sum(1) / static_cast<double>(N));
            m.set_weights(w);
        }
        benchmark::DoNotOptimize(m.inq_mean(0).inq_data_ptr());
    }
}

void BM_MixtureEM_OpenCV_TrainE(benchmark::State& state)
{
    Setup& s = setup();
    const VProbModelMixGauss& start = s.start[state.range(0)];
    cv::Mat means0(static_cast<int>(K), static_cast<int>(D), CV_64F), weights0(1, static_cast<int>(K), CV_64F);
    std::vector<cv::Mat> covs0;
    for (unsigned int k = 0; k < K; ++k) {
        const VProbModelMVarGauss g = start.inq_gaussian(k);
        const VArray c = g.inq_full_covariance();
        cv::Mat cm(static_cast<int>(D), static_cast<int>(D), CV_64F);
        for (unsigned int a = 0; a < D; ++a) {
            means0.at<double>(static_cast<int>(k), static_cast<int>(a)) = g.inq_mean().inq_data_ptr()[a];
            for (unsigned int b = 0; b < D; ++b)
                cm.at<double>(static_cast<int>(a), static_cast<int>(b)) = *c.inq_data_ptr(a, b);
        }
        covs0.push_back(cm);
        weights0.at<double>(0, static_cast<int>(k)) = start.inq_weights().inq_prob(k);
    }
    for (auto _ : state) {
        cv::Ptr<cv::ml::EM> em = cv::ml::EM::create();
        em->setClustersNumber(static_cast<int>(K));
        em->setCovarianceMatrixType(state.range(0) == 0 ? cv::ml::EM::COV_MAT_GENERIC : cv::ml::EM::COV_MAT_DIAGONAL);
        em->setTermCriteria(cv::TermCriteria(cv::TermCriteria::COUNT, static_cast<int>(iterations), 0.0));
        em->trainE(s.samples, means0, covs0, weights0, cv::noArray(), cv::noArray(), cv::noArray());
        benchmark::DoNotOptimize(em->getMeans().data);
    }
}

// Arguments: kind (0 full, 1 diagonal), threads (1 one, 0 all).
BENCHMARK(BM_MixtureEM_Ours_Fit)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MixtureEM_Ours_Steps)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MixtureEM_OpenCV_TrainE)->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
