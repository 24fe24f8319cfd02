// Dimensionality reduction beside its peers on the same data.
// PCA: reduce_dim of 5,000 samples of 500 dimensions onto 50 components, in
// single and double precision, beside cv::PCA::project and the Eigen product
// C (X - m). K-means: the labels of 100,000 samples of 64 dimensions among
// 256 centres, accelerated (reduce_dim) and plain, beside cv::batchDistance
// with K = 1 (the nearest centre and its distance).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <opencv2/core.hpp>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VDimRedKMeans.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"

#include <QtGlobal>

#include <memory>

using namespace HLXVisionLib;

namespace {

// Swallows Qt's messages so that logging neither mixes with the results nor adds to the times.
// Once installed, it stays for the rest of the process.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Repeatable data from a linear congruential generator whose unsigned arithmetic wraps at 2^32.
// Dropping the low 8 bits, the least random ones, leaves 24 bits, scaled to -0.5 up to but not
// including 0.5.
VArray make_data(unsigned int rows, unsigned int cols, unsigned seed)
{
    VArray a(rows, cols);
    unsigned x = seed;
    for (unsigned int i = 0; i < rows * cols; ++i) {
        x = x * 1103515245u + 12345u;
        // The small ramp gives the data some structure. With 500 rows of 5000 values stored row
        // after row, i % rows equals the sample number modulo 500, so the ramp runs from 0 to
        // 0.499 across samples.
        a.inq_data_ptr()[i] = double(x >> 8) / double(1u << 24) - 0.5 + 0.001 * (i % rows);
    }
    return a;
}

// Arrays hold one dimension per row and one sample per column.
constexpr unsigned int D = 500, N = 5000, K = 50;

// Holds the input and the models the PCA benchmarks share. The OpenCV models take their mean and
// components from dbl, so they project onto the same basis.
struct PcaSetup {
    VArray X = make_data(D, N, 1);
    VDimRedPCA single, dbl;
    cv::PCA cv_single, cv_double;
    cv::Mat X32, X64;
    PcaSetup()
    {
        qInstallMessageHandler(quiet);
        // Components from the first 600 samples: the projection's cost does
        // not depend on where they came from.
        VArray head(D, 600);
        for (unsigned int d = 0; d < D; ++d)
            for (unsigned int n = 0; n < 600; ++n)
                *head.inq_data_ptr(d, n) = *X.inq_data_ptr(d, n);
        // Precision and output size are set before train(), for both models, and both train on the
        // same 600 columns.
        dbl.set_single_precision(false);
        dbl.set_output_dimensions(K);
        dbl.train(head);
        single.set_single_precision(true);
        single.set_output_dimensions(K);
        single.train(head);
        X64 = cv::Mat(D, N, CV_64F, X.inq_data_ptr()).clone();
        X64.convertTo(X32, CV_32F);
        const VArray m = dbl.inq_mean(), c = dbl.inq_components();
        // cv::Mat only wraps the pointer it is given. m and c are gone when the constructor ends,
        // so the clones are what keeps the OpenCV models valid; the const_cast is there because
        // the wrapper takes a non-const pointer.
        cv::Mat m64 = cv::Mat(D, 1, CV_64F, const_cast<double*>(m.inq_data_ptr())).clone();
        cv::Mat c64 = cv::Mat(K, D, CV_64F, const_cast<double*>(c.inq_data_ptr())).clone();
        // The mean is a D x 1 column, which tells cv::PCA::project that samples are columns. A row
        // vector would make it expect samples in rows.
        cv_double.mean = m64;
        cv_double.eigenvectors = c64;
        m64.convertTo(cv_single.mean, CV_32F);
        c64.convertTo(cv_single.eigenvectors, CV_32F);
    }
};

// Built on first use and then shared, so training is paid once and only if a PCA benchmark runs.
PcaSetup& pca_setup()
{
    static PcaSetup s;
    return s;
}

void BM_PcaReduceDim(benchmark::State& state)
{
    PcaSetup& s = pca_setup();
    const VDimRedPCA& pca = state.range(0) ? s.single : s.dbl;
    for (auto _ : state) {
        // Both precisions start from the same array of doubles, so any conversion to float is part
        // of the time. The OpenCV and Eigen peers get their float input prepared beforehand.
        VArray y = pca.reduce_dim(s.X);
        benchmark::DoNotOptimize(y.inq_data_ptr());
    }
}
BENCHMARK(BM_PcaReduceDim)->Arg(1)->Arg(0)->ArgName("single")->Unit(benchmark::kMillisecond);

void BM_CvPcaProject(benchmark::State& state)
{
    PcaSetup& s = pca_setup();
    const bool single = state.range(0) != 0;
    const cv::PCA& pca = single ? s.cv_single : s.cv_double;
    const cv::Mat& X = single ? s.X32 : s.X64;
    for (auto _ : state) {
        cv::Mat y = pca.project(X);
        benchmark::DoNotOptimize(y.data);
    }
}
BENCHMARK(BM_CvPcaProject)->Arg(1)->Arg(0)->ArgName("single")->Unit(benchmark::kMillisecond);

template <typename T>
void eigen_product(benchmark::State& state)
{
    using Mat = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    PcaSetup& s = pca_setup();
    const VArray c = s.dbl.inq_components(), m = s.dbl.inq_mean();
    const Mat C = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
                      c.inq_data_ptr(), K, D)
                      .cast<T>();
    const Eigen::Matrix<T, Eigen::Dynamic, 1> mu =
        Eigen::Map<const Eigen::VectorXd>(m.inq_data_ptr(), D).cast<T>();
    const Mat X = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
                      s.X.inq_data_ptr(), D, N)
                      .cast<T>();
    // Keeps the product on one thread. The setting is global to Eigen and is not put back.
    Eigen::setNbThreads(1);
    for (auto _ : state) {
        // Assigning to a Mat forces the evaluation; with auto, Eigen would only build an
        // unevaluated expression.
        Mat y = C * (X.colwise() - mu);
        benchmark::DoNotOptimize(y.data());
    }
}

void BM_EigenProjection(benchmark::State& state)
{
    if (state.range(0))
        eigen_product<float>(state);
    else
        eigen_product<double>(state);
}
BENCHMARK(BM_EigenProjection)->Arg(1)->Arg(0)->ArgName("single")->Unit(benchmark::kMillisecond);

constexpr unsigned int KM_N = 100000, KM_D = 64, KM_K = 256;

// Samples and centres for the K-means benchmarks, in doubles with one sample per column for km,
// and in floats with one per row for OpenCV.
struct KMeansSetup {
    VArray X = make_data(KM_D, KM_N, 3);
    VDimRedKMeans km;
    cv::Mat samples, centres;
    KMeansSetup()
    {
        qInstallMessageHandler(quiet);
        VArray C(KM_D, KM_K);
        for (unsigned int d = 0; d < KM_D; ++d)
            for (unsigned int k = 0; k < KM_K; ++k)
                *C.inq_data_ptr(d, k) = *X.inq_data_ptr(d, k * 37);
        km.set_cluster_centers(C);
        // cv::batchDistance compares rows, hence the transposes. They also give the matrices
        // memory of their own, so the local C may go.
        samples = cv::Mat(KM_D, KM_N, CV_64F, X.inq_data_ptr()).t();
        samples.convertTo(samples, CV_32F);
        cv::Mat c = cv::Mat(KM_D, KM_K, CV_64F, C.inq_data_ptr()).t();
        c.convertTo(centres, CV_32F);
    }
};

KMeansSetup& kmeans_setup()
{
    static KMeansSetup s;
    return s;
}

void BM_KMeansReduceDimAccelerated(benchmark::State& state)
{
    KMeansSetup& s = kmeans_setup();
    for (auto _ : state) {
        VArray labels = s.km.reduce_dim(s.X);
        benchmark::DoNotOptimize(labels.inq_data_ptr());
    }
}
BENCHMARK(BM_KMeansReduceDimAccelerated)->Unit(benchmark::kMillisecond);

void BM_KMeansPlainLabels(benchmark::State& state)
{
    KMeansSetup& s = kmeans_setup();
    for (auto _ : state) {
        VArray labels = s.km.inq_cluster_indices(s.X);
        benchmark::DoNotOptimize(labels.inq_data_ptr());
    }
}
BENCHMARK(BM_KMeansPlainLabels)->Unit(benchmark::kMillisecond);

void BM_CvBatchDistanceNearest(benchmark::State& state)
{
    KMeansSetup& s = kmeans_setup();
    for (auto _ : state) {
        cv::Mat dist, nidx;
        // Squared distances order the centres just as true distances do and save the square root.
        // nidx receives the nearest centre's index for each sample. The outputs are declared
        // inside the loop, so their allocation is timed, as is that of the labels above.
        cv::batchDistance(s.samples, s.centres, dist, CV_32F, nidx, cv::NORM_L2SQR, 1);
        benchmark::DoNotOptimize(nidx.data);
    }
}
BENCHMARK(BM_CvBatchDistanceNearest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
