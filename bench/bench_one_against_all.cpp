// One-against-all training of the logistic-regression ensemble on
// scikit-learn's wine set tiled to 20,000 samples, on one thread and on
// every core (one member per thread at most: three labels), beside
// OpenCV's multi-class logistic regression on the same standardised data.
#include "HLXVisionLib/Learning/VClassifyLogReg.h"
#include "HLXVisionLib/Learning/VClassifyLogRegOAA.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/ml.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

constexpr unsigned int kSamples = 20000;

// Samples are columns: entry (k, i) of X is feature k of sample i, and labels has one entry per
// column. Both stay empty when there is no data, which the benchmarks detect through X.
struct Wine {
    VArray X;  // 13 x kSamples
    VArray labels;
};

// The wine table (first line a header; 13 features and the class per row),
// its rows repeated to kSamples with a small deterministic jitter.
const Wine& wine()
{
    // The lambda runs once, at the first call, so reading and tiling the table stay out of the
    // timed loops.
    static const Wine w = [] {
        Wine out;
#ifdef KY_SKLEARN_DATA
        // This part is compiled only when the data folder is defined. Without it, or if the file
        // cannot be read, the result is empty and the benchmarks skip themselves.
        std::ifstream in(std::string(KY_SKLEARN_DATA) + "/wine_data.csv");
        std::string line;
        std::getline(in, line);
        std::vector<std::vector<double>> rows;
        while (std::getline(in, line)) {
            std::vector<double> row;
            std::stringstream s(line);
            std::string cell;
            while (std::getline(s, cell, ','))
                row.push_back(std::strtod(cell.c_str(), nullptr));
            // Drops blank or incomplete lines. A cell that holds no number does not fail here:
            // strtod turns it into 0.
            if (row.size() == 14)
                rows.push_back(row);
        }
        // Must come before the tiling, where the index modulo rows.size() would divide by zero.
        if (rows.empty())
            return out;
        out.X = VArray(13, kSamples);
        out.labels = VArray(1, kSamples);
        for (unsigned int i = 0; i < kSamples; ++i) {
            // With the set's 178 rows, sample 178 uses row 0 again; 20,000 samples make 112 full
            // passes and 64 more rows.
            const std::vector<double>& r = rows[i % rows.size()];
            // Scales a feature by at most 0.1 percent, depending only on i and k, so repeated rows
            // differ slightly while each run sees the same data.
            for (unsigned int k = 0; k < 13; ++k)
                *out.X.inq_data_ptr(k, i) = r[k] * (1.0 + 1e-3 * std::sin(0.37 * i + k));
            // Copied without jitter, because BM_OneMember compares labels with ==.
            out.labels.inq_data_ptr()[i] = r[13];
        }
#endif
        return out;
    }();
    return w;
}

void BM_OneAgainstAllTraining(benchmark::State& state)
{
    const Wine& w = wine();
    if (w.X.inq_is_empty()) {
        state.SkipWithError("no scikit-learn data");
        return;
    }
    // Argument 0 stands for all processors.
    const int threads = state.range(0) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(0));
    omp_set_num_threads(threads);
    for (auto _ : state) {
        VClassifyLogRegOAA oaa;
        // The cast is unchecked, so the canonical classifier really has to be a VClassifyLogReg.
        // The limit of 100 iterations is set before training, and the other two benchmarks use the
        // same number.
        auto canonical = std::static_pointer_cast<VClassifyLogReg>(oaa.inq_canonical());
        canonical->set_parameter(VClassifyLogRegParam_max_opt_iterations, 100);
        // Reseeding in each iteration gives any use of rand during training the same sequence.
        std::srand(1);
        const bool ok = oaa.train_classifier(w.X, w.labels, 3);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["threads"] = threads;
    // The thread count outlives this function, so without this a run on one thread would hold back
    // later benchmarks.
    omp_set_num_threads(omp_get_num_procs());
}
BENCHMARK(BM_OneAgainstAllTraining)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One member alone (label i against the rest): the parallel training
// cannot be faster than its slowest member.
void BM_OneMember(benchmark::State& state)
{
    const Wine& w = wine();
    if (w.X.inq_is_empty()) {
        state.SkipWithError("no scikit-learn data");
        return;
    }
    const double label = static_cast<double>(state.range(0));
    // Recodes the three classes as a two-class problem, 1 for the chosen label and 0 for the rest,
    // which is why training is told 2 classes.
    VArray t(1, kSamples);
    for (unsigned int i = 0; i < kSamples; ++i)
        t.inq_data_ptr()[i] = w.labels.inq_data_ptr()[i] == label ? 1.0 : 0.0;
    omp_set_num_threads(1);
    for (auto _ : state) {
        VClassifyLogReg lr;
        lr.set_parameter(VClassifyLogRegParam_max_opt_iterations, 100);
        std::srand(1);
        const bool ok = lr.train_classifier(w.X, t, 2);
        benchmark::DoNotOptimize(ok);
    }
    omp_set_num_threads(omp_get_num_procs());
}
BENCHMARK(BM_OneMember)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVLogisticRegression(benchmark::State& state)
{
    const Wine& w = wine();
    if (w.X.inq_is_empty()) {
        state.SkipWithError("no scikit-learn data");
        return;
    }
    // Transposed against Wine::X: OpenCV gets one sample per row. Its logistic regression wants
    // 32-bit floats for the responses too, even though they are class numbers.
    cv::Mat samples(kSamples, 13, CV_32F), responses(kSamples, 1, CV_32F);
    for (unsigned int k = 0; k < 13; ++k) {
        // Each feature is brought to mean 0 and deviation 1, dividing by the number of samples: 1,
        // 2, 3 would become about -1.22, 0, 1.22. This happens before the loop and is not timed.
        double m = 0, ss = 0;
        for (unsigned int i = 0; i < kSamples; ++i)
            m += w.X.inq_new(k, i);
        m /= kSamples;
        for (unsigned int i = 0; i < kSamples; ++i)
            ss += (w.X.inq_new(k, i) - m) * (w.X.inq_new(k, i) - m);
        const double s = std::sqrt(ss / kSamples);
        for (unsigned int i = 0; i < kSamples; ++i)
            samples.at<float>(static_cast<int>(i), static_cast<int>(k)) = static_cast<float>((w.X.inq_new(k, i) - m) / s);
    }
    for (unsigned int i = 0; i < kSamples; ++i)
        responses.at<float>(static_cast<int>(i), 0) = static_cast<float>(w.labels.inq_data_ptr()[i]);
    for (auto _ : state) {
        // A new model each time, so that no iteration starts from weights already trained.
        cv::Ptr<cv::ml::LogisticRegression> lr = cv::ml::LogisticRegression::create();
        lr->setIterations(100);
        lr->setLearningRate(0.5);
        lr->setRegularization(cv::ml::LogisticRegression::REG_L2);
        // Batch training uses all samples in each of the 100 steps. With three classes OpenCV fits
        // one model per class, so it does that work three times.
        lr->setTrainMethod(cv::ml::LogisticRegression::BATCH);
        const bool ok = lr->train(samples, cv::ml::ROW_SAMPLE, responses);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_OpenCVLogisticRegression)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
