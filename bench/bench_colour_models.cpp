// Pixel-colour models and the colour representation, each beside a direct
// Eigen or OpenCV route over the same data:
// - log likelihood of a 512 x 512 Lab crop under a 3-component mixture and
//   under one Gaussian, beside per-component Eigen LLT log densities (and
//   their log-sum-exp), both over the same column chunks on OpenMP threads
//   (the mixture at one thread, argument 1, and on all cores, 0);
// - a 24-megapixel layer-planar array to YCrCb and back, as the unsharp
//   mask does, beside convertTo, cv::cvtColor and convertTo on an
//   interleaved cv::Mat;
// - learning the representation on a 256 x 256 crop (stacking included)
//   beside Eigen scatters of ready stacked values and the generalised
//   symmetric solver.
#include <benchmark/benchmark.h>

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VColorModelGMM.h"
#include "HLXVisionLib/Features/VColorModelMVG.h"

#include "bench_thread_team.h"
#include "HLXVisionLib/Features/VColorRepresentation.h"
#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/Image/VImage.h"

using namespace HLXVisionLib;

namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// A smooth colour picture with noise: three populations of colour.
cv::Mat picture(int rows, int cols)
{
    cv::Mat rgb(rows, cols, CV_8UC3);
    // The generator is local and its seed fixed, so equal sizes give equal pictures. Benchmarks
    // that call this separately therefore work on the same data.
    std::mt19937 gen(3);
    std::normal_distribution<double> g(0.0, 12.0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Three bands by two columns make six blocks, and each population fills two of them.
            // With 512 x 512, pixel (400, 300) gives 2 + 1 = 3, so region 0.
            const int region = (r * 3 / rows + c * 2 / cols) % 3;
            const double base[3][3] = {{190, 140, 120}, {60, 110, 70}, {90, 90, 170}};
            for (int k = 0; k < 3; ++k)
                rgb.at<cv::Vec3b>(r, c)[k] = cv::saturate_cast<unsigned char>(base[region][k] + g(gen));
        }
    return rgb;
}

// Splits the interleaved bytes into one layer per channel. Values become doubles but keep their
// range of 0 to 255.
VArray planar(const cv::Mat& rgb)
{
    VArray a(rgb.rows, rgb.cols, 3);
    for (int r = 0; r < rgb.rows; ++r)
        for (int c = 0; c < rgb.cols; ++c)
            for (int k = 0; k < 3; ++k)
                *a.inq_data_ptr(r, c, k) = rgb.at<cv::Vec3b>(r, c)[k];
    return a;
}

struct LabCrop {
    VArray image;
    VColorModelGMM gmm;
    VColorModelMVG mvg;
    LabCrop()
    {
        image = VColourConvert().convert(planar(picture(512, 512)), V_COLOR_CONVERT_RGB2LAB);
        // Seeding has to come before the training to have any effect on random draws made there.
        VSRand(11);
        gmm.set_no_components(3);
        gmm.train_model(image, 20000, VArray(), false);
        mvg.train_model(image, VArray::ones_array(512, 512, 1), false);
    }
};

// Converted and trained once, on the first call. The benchmarks call this ahead of their loops,
// which keeps the training out of the times.
const LabCrop& crop()
{
    static const LabCrop c;
    return c;
}

// Per-component log densities through Eigen's LLT of the covariance, then
// the log-sum-exp of the weighted terms.
struct EigenComponent {
    // With S = L * L^T, the weighted log density of x is constant - 0.5 * |y|^2, where y solves L
    // * y = x - mu. Whatever does not depend on the pixel is gathered in constant.
    Eigen::MatrixXd L;
    Eigen::VectorXd mu;
    double constant;
};

// Expects one weight for each Gaussian, in the same order, and positive, since its logarithm is
// taken.
std::vector<EigenComponent> eigen_components(const std::vector<VProbModelMVarGauss>& gaussians,
                                             const std::vector<double>& weights)
{
    std::vector<EigenComponent> out;
    for (size_t k = 0; k < gaussians.size(); ++k) {
        const VProbModelMVarGauss& g = gaussians[k];
        const unsigned int D = g.inq_no_dims();
        const Eigen::MatrixXd S = Eigen::Map<const RowMatrix>(g.inq_covariance().inq_data_ptr(), D, D);
        const Eigen::LLT<Eigen::MatrixXd> llt(S);
        EigenComponent c;
        c.L = llt.matrixL();
        c.mu = Eigen::Map<const Eigen::VectorXd>(g.inq_mean().inq_data_ptr(), D);
        // The determinant of S is the squared product of the diagonal of L. A diagonal of 2 and 3
        // gives 36, and 2 * (log 2 + log 3) is log 36, found without forming a product that could
        // overflow.
        const double log_det = 2.0 * c.L.diagonal().array().log().sum();
        c.constant = std::log(weights[k]) - 0.5 * (D * std::log(2.0 * M_PI) + log_det);
        out.push_back(c);
    }
    return out;
}

// Writes one value per pixel, so out must have room for rows times columns doubles.
void eigen_log_density(const std::vector<EigenComponent>& comps, const VArray& image, double* out)
{
    const unsigned int D = image.inq_no_layers();
    const long long N = static_cast<long long>(image.inq_no_rows()) * image.inq_no_cols();
    // Views the array in place: each layer is a row and each pixel a column. This holds only while
    // the layers lie one after another in memory.
    const Eigen::Map<const RowMatrix> X(image.inq_data_ptr(), D, N);
    constexpr long long chunk = 4096;
    // Rounds up so that a short last chunk is not lost. 512 * 512 pixels give exactly 64 chunks;
    // 5000 pixels would give 2, the second of 904.
    const long long chunks = (N + chunk - 1) / chunk;
#pragma omp parallel for schedule(static)
    for (long long c = 0; c < chunks; ++c) {
        // Each chunk writes its own stretch of out and keeps its matrices local, so the threads
        // need no lock.
        const Eigen::Index first = c * chunk, len = std::min<long long>(chunk, N - first);
        Eigen::MatrixXd terms(comps.size(), len);
        for (size_t k = 0; k < comps.size(); ++k) {
            // One triangular solve for the whole chunk. The squared length of each column of Y is
            // the Mahalanobis distance of that pixel.
            const Eigen::MatrixXd Y =
                comps[k].L.triangularView<Eigen::Lower>().solve(X.middleCols(first, len).colwise() - comps[k].mu);
            terms.row(k) = (comps[k].constant - 0.5 * Y.colwise().squaredNorm().array()).matrix();
        }
        // The log-sum-exp of a single term is the term itself, so the exponentials and the
        // logarithm are skipped.
        if (comps.size() == 1) {
            Eigen::Map<Eigen::RowVectorXd>(out + first, len) = terms.row(0);
            continue;
        }
        // The largest term is taken out before exp. For -1000 and -1001 both exponentials would
        // underflow to 0 and the logarithm give minus infinity; this way the sum is 1 + 0.368 and
        // the result -1000 + 0.313.
        const Eigen::RowVectorXd top = terms.colwise().maxCoeff();
        const Eigen::RowVectorXd sum = (terms.rowwise() - top).array().exp().colwise().sum().matrix();
        Eigen::Map<Eigen::RowVectorXd>(out + first, len) = (top.array() + sum.array().log()).matrix();
    }
}

void BM_MixtureLogLikelihood(benchmark::State& state)
{
    // Named, so that it lives until the function returns. A temporary would be gone before the
    // loop starts.
    const benchteam::Team team(state);
    const LabCrop& c = crop();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.gmm.inq_log_probability(c.image));
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_MixtureLogLikelihood)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MixtureLogLikelihoodEigenLLT(benchmark::State& state)
{
    const benchteam::Team team(state);
    const LabCrop& c = crop();
    std::vector<VProbModelMVarGauss> g;
    std::vector<double> w;
    // Takes means, covariances and weights from the trained mixture, so both sides evaluate the
    // same density. The factorisations stay outside the loop.
    for (unsigned int k = 0; k < c.gmm.inq_mixture().inq_no_gaussians(); ++k) {
        g.push_back(c.gmm.inq_mixture().inq_gaussian(k));
        w.push_back(c.gmm.inq_mixture().inq_weights().inq_prob(k));
    }
    const std::vector<EigenComponent> comps = eigen_components(g, w);
    std::vector<double> out(512 * 512);
    for (auto _ : state) {
        eigen_log_density(comps, c.image, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_MixtureLogLikelihoodEigenLLT)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GaussianLogLikelihood(benchmark::State& state)
{
    const LabCrop& c = crop();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.mvg.inq_log_probability(c.image));
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_GaussianLogLikelihood)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GaussianLogLikelihoodEigenLLT(benchmark::State& state)
{
    const LabCrop& c = crop();
    // A weight of 1 adds log 1 = 0, which leaves the plain density of the Gaussian.
    const std::vector<EigenComponent> comps = eigen_components({c.mvg.inq_gaussian()}, {1.0});
    std::vector<double> out(512 * 512);
    for (auto _ : state) {
        eigen_log_density(comps, c.image, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_GaussianLogLikelihoodEigenLLT)->Unit(benchmark::kMillisecond)->UseRealTime();

// 24 megapixels (6000 x 4000).
const VArray& big_array()
{
    static const VArray a = [] {
        // Only this tile gets its own noise; 10 x 10 copies make 4000 rows by 6000 columns. As
        // doubles in three layers they take 576 MB, held until the program ends.
        const cv::Mat tile = picture(400, 600);
        cv::Mat big;
        cv::repeat(tile, 10, 10, big);
        return planar(big);
    }();
    return a;
}

void BM_ConvertYCrCbRoundTrip(benchmark::State& state)
{
    const VArray& a = big_array();
    const VColourConvert convert;
    for (auto _ : state) {
        // Each iteration starts again from the untouched input, so rounding losses do not pile up.
        const VArray y = convert.convert(a, V_COLOR_CONVERT_RGB2YCRCB);
        benchmark::DoNotOptimize(convert.convert(y, V_COLOR_CONVERT_YCRCB2RGB));
    }
    state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}
BENCHMARK(BM_ConvertYCrCbRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertYCrCbRoundTripCvMat(benchmark::State& state)
{
    cv::Mat tile = picture(400, 600), big, doubles;
    cv::repeat(tile, 10, 10, big);
    // The peer also begins and ends with doubles. This first widening is preparation and is not
    // timed.
    big.convertTo(doubles, CV_64FC3);
    for (auto _ : state) {
        cv::Mat bytes, ycrcb, back, out;
        // cvtColor does not take doubles, so each direction goes down to bytes, converts, and
        // widens again.
        doubles.convertTo(bytes, CV_8UC3);
        cv::cvtColor(bytes, ycrcb, cv::COLOR_RGB2YCrCb);
        ycrcb.convertTo(out, CV_64FC3);
        out.convertTo(bytes, CV_8UC3);
        cv::cvtColor(bytes, back, cv::COLOR_YCrCb2RGB);
        back.convertTo(out, CV_64FC3);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}
BENCHMARK(BM_ConvertYCrCbRoundTripCvMat)->Unit(benchmark::kMillisecond)->UseRealTime();

struct LearningCrop {
    VImage image;
    VArray mask;
    LearningCrop()
    {
        const cv::Mat rgb = picture(256, 256);
        image = VImage(rgb, false);
        mask = VArray(256, 256);
        // Repeats the region formula of picture, so the mask is 1 exactly on the blocks of
        // population 0. If the formula changes there, it has to change here.
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c)
                *mask.inq_data_ptr(r, c) = (r * 3 / 256 + c * 2 / 256) % 3 == 0 ? 1.0 : 0.0;
    }
};

void BM_LearnRepresentation(benchmark::State& state)
{
    const LearningCrop crop;
    for (auto _ : state) {
        // A new object each time, so that no iteration starts from what an earlier one learned.
        VColorRepresentation representation;
        benchmark::DoNotOptimize(representation.learn_segmentation_maximising_representation(crop.image, crop.mask));
    }
}
BENCHMARK(BM_LearnRepresentation)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LearnRepresentationEigenScatters(benchmark::State& state)
{
    const LearningCrop crop;
    const VArray stacked = VColorRepresentation().convert_rgb_to_color_representations(
        crop.image, VArray::ones_array(256, 256, 1));
    // Copied into Eigen's column order, so the 12 values of a pixel lie side by side when columns
    // are picked below.
    const Eigen::MatrixXd X = Eigen::Map<const RowMatrix>(stacked.inq_data_ptr(), 12, 256 * 256);
    std::vector<int> label(256 * 256);
    for (int h = 0; h < 256 * 256; ++h)
        label[h] = crop.mask.inq_data_ptr()[h] == 1.0;
    for (auto _ : state) {
        // Cleared in each iteration, because both classes add to it.
        Eigen::MatrixXd Sw = Eigen::MatrixXd::Zero(12, 12);
        Eigen::VectorXd means[2];
        for (int k = 0; k < 2; ++k) {
            std::vector<Eigen::Index> cols;
            for (int h = 0; h < 256 * 256; ++h)
                if (label[h] == k)
                    cols.push_back(h);
            const Eigen::MatrixXd G = X(Eigen::all, cols);
            means[k] = G.rowwise().mean();
            const Eigen::MatrixXd C = G.colwise() - means[k];
            // A sum over pixels, not divided by their number, so the larger class weighs more.
            Sw.noalias() += C * C.transpose();
        }
        // The midpoint of the two class means, not the mean over all pixels. With d the difference
        // of the means, Sb comes to 0.5 * d * d^T, a matrix of rank one.
        const Eigen::VectorXd m = 0.5 * (means[0] + means[1]);
        const Eigen::MatrixXd Sb = (means[0] - m) * (means[0] - m).transpose() + (means[1] - m) * (means[1] - m).transpose();
        // Solves Sb * v = lambda * Sw * v. The second matrix must be positive definite, so the two
        // cannot be swapped: Sb has rank one. Eigenvalues come in rising order, which puts the
        // best separating direction in the last column.
        const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(Sb, Sw);
        benchmark::DoNotOptimize(solver.eigenvectors().data());
    }
}
BENCHMARK(BM_LearnRepresentationEigenScatters)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
