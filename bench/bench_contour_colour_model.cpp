// Contour colour models beside a direct Eigen route over the same pixels:
// - the four-contour lip model of a 200 x 120 crop: building the regions,
//   installing three 3-component mixtures (skin, lip, mouth) and the
//   log-likelihoods over every region's band, beside per-component Eigen
//   LLT log densities and their log-sum-exp over the same bands;
// - the body tracer's row of 20 strips of 200 x 100 (Lab): building,
//   weighted Gaussian fits of both regions and their log-likelihoods over
//   the band, and the fits and log-likelihoods alone on a model built once,
//   beside Eigen weighted means, covariances and LLT log densities (the
//   model built once);
// - the body curve estimator's four arm strips of 200 x 100 side by side:
//   the whole colour step of one estimate (building, fits, log-likelihoods
//   and the cost of the contour between the two regions), the model built
//   and asked for that cost unfitted (as the estimator asks it), and the
//   fits and log-likelihoods alone on a model built once beside the same
//   Eigen route.
#include <benchmark/benchmark.h>

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include <cmath>
#include <random>
#include <vector>

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VColorModelGMM.h"
#include "HLXVisionLib/Features/VContourColorModelGlobal.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

using namespace HLXVisionLib;

namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

VContour wave(unsigned cols, double y0, double amplitude, double phase)
{
    std::vector<VPoint2D> p;
    for (unsigned c = 0; c < cols; c += 4)
        p.emplace_back(double(c), y0 + amplitude * std::sin(c * 0.05 + phase));
    p.emplace_back(double(cols), y0 + amplitude * std::sin(cols * 0.05 + phase));
    return VContour(p, false);
}

VImage banded(unsigned rows, unsigned cols, const std::vector<VContour>& contours, unsigned seed)
{
    static const double colours[5][3] = {{200, 150, 120}, {170, 60, 70}, {40, 20, 30}, {180, 80, 90}, {205, 155, 125}};
    std::vector<VArray> d;
    for (const VContour& c : contours)
        d.push_back(c.inq_signed_vertical_distance_image(cols, rows));
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 10.0);
    VImage im(rows, cols, 3);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) {
            unsigned region = 0;
            while (region < d.size() && d[region].inq_new(r, c) <= 0)
                ++region;
            for (unsigned k = 0; k < 3; ++k)
                *im.inq_data_ptr(r, c, k) =
                    static_cast<unsigned char>(std::max(0.0, std::min(255.0, colours[region][k] + noise(gen))));
        }
    return im;
}

struct Component {
    Eigen::MatrixXd L;
    Eigen::VectorXd mu;
    double constant;
};

Component component(const Eigen::MatrixXd& S, const Eigen::VectorXd& mu, double weight)
{
    Component c;
    c.L = Eigen::LLT<Eigen::MatrixXd>(S).matrixL();
    c.mu = mu;
    c.constant = std::log(weight) - 0.5 * (mu.size() * std::log(2.0 * M_PI) + 2.0 * c.L.diagonal().array().log().sum());
    return c;
}

// Log-sum-exp of the components' log densities at the banded pixels.
void eigen_log_likelihoods(const std::vector<Component>& comps, const VArray& features, const VArray& band,
                           double* out)
{
    const unsigned D = features.inq_no_layers();
    const long long N = static_cast<long long>(band.inq_no_elements());
    const Eigen::Map<const RowMatrix> X(features.inq_data_ptr(), D, N);
    const double* b = band.inq_data_ptr();
    Eigen::VectorXd x(D);
    for (long long p = 0; p < N; ++p) {
        if (!(b[p] > 0))
            continue;
        double m = -1e300, s = 0;
        double t[8];
        for (size_t k = 0; k < comps.size(); ++k) {
            const Eigen::VectorXd z = comps[k].L.triangularView<Eigen::Lower>().solve(X.col(p) - comps[k].mu);
            t[k] = comps[k].constant - 0.5 * z.squaredNorm();
            m = std::max(m, t[k]);
        }
        for (size_t k = 0; k < comps.size(); ++k)
            s += std::exp(t[k] - m);
        out[p] = m + std::log(s);
    }
}

struct Lips {
    VImage image;
    VContourVec contours;
    VColorModelGMM skin, lip, mouth;
    Lips() : image(banded(120, 200, lines(), 4))
    {
        const std::vector<VContour> c = lines();
        contours.resize(4);
        for (unsigned k = 0; k < 4; ++k)
            contours[k] = c[k];
        VContourColorModelGlobal fit(image, contours, 2.0, V_COLOR_CONVERT_RGB2LAB);
        VSRand(5);
        VColorModelGMM* models[3] = {&skin, &lip, &mouth};
        const int regions[3] = {0, 1, 2};
        for (int k = 0; k < 3; ++k) {
            VProbModelMixGauss mix;
            mix.fit_ml(fit.inq_pixels_in_region(regions[k]), 3, V_GAUSS_FULL);
            *models[k] = VColorModelGMM(mix);
        }
    }
    static std::vector<VContour> lines()
    {
        return {wave(200, 40, 3, 0), wave(200, 52, 4, 1), wave(200, 70, 4, 2), wave(200, 84, 3, 3)};
    }
};

const Lips& lips()
{
    static const Lips l;
    return l;
}

void BM_LipModel(benchmark::State& state)
{
    const Lips& l = lips();
    for (auto _ : state) {
        VContourColorModelGlobal model(l.image, l.contours, 2.0, V_COLOR_CONVERT_RGB2LAB);
        model.set_color_model(0, &l.skin);
        model.set_color_model(4, &l.skin);
        model.set_color_model(1, &l.lip);
        model.set_color_model(3, &l.lip);
        model.set_color_model(2, &l.mouth);
        model.calculate_log_likelihoods_for_contour_tracing();
        benchmark::DoNotOptimize(model.inq_log_likelihoods()[2].inq_data_ptr());
    }
}
BENCHMARK(BM_LipModel)->Unit(benchmark::kMillisecond);

std::vector<Component> components(const VProbModelMixGauss& mix)
{
    std::vector<Component> out;
    for (unsigned k = 0; k < mix.inq_no_gaussians(); ++k) {
        const VProbModelMVarGauss g = mix.inq_gaussian(k);
        const unsigned D = g.inq_no_dims();
        out.push_back(component(Eigen::Map<const RowMatrix>(g.inq_full_covariance().inq_data_ptr(), D, D),
                                Eigen::Map<const Eigen::VectorXd>(g.inq_mean().inq_data_ptr(), D),
                                mix.inq_weights().inq_prob(k)));
    }
    return out;
}

void BM_LipModelEigen(benchmark::State& state)
{
    const Lips& l = lips();
    const VContourColorModelGlobal model(l.image, l.contours, 2.0, V_COLOR_CONVERT_RGB2LAB);
    const std::vector<Component> skin = components(l.skin.inq_mixture()), lip = components(l.lip.inq_mixture()),
                                 mouth = components(l.mouth.inq_mixture());
    const std::vector<Component>* per_region[5] = {&skin, &lip, &mouth, &lip, &skin};
    std::vector<VArray> out(5, VArray(120, 200));
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        for (int i = 0; i < 5; ++i)
            eigen_log_likelihoods(*per_region[i], model.inq_color_features(), model.inq_classification_regions()[i],
                                  out[i].inq_data_ptr());
        benchmark::DoNotOptimize(out[2].inq_data_ptr());
    }
}
BENCHMARK(BM_LipModelEigen)->Unit(benchmark::kMillisecond);

// A row of 200 x 100 strips, each with its own wave.
struct Strips {
    std::vector<VImage> images;
    std::vector<VContour> contours;
    Strips(unsigned count, double phase_step, unsigned seed)
    {
        for (unsigned s = 0; s < count; ++s) {
            contours.push_back(wave(200, 50.0, 6.0, s * phase_step));
            images.push_back(banded(100, 200, {contours.back()}, seed + s));
        }
    }
};

const Strips& strips()
{
    static const Strips s(20, 0.3, 100);
    return s;
}

// The curve estimator's four arm strips.
const Strips& arm_strips()
{
    static const Strips s(4, 0.7, 300);
    return s;
}

// The fits and log-likelihoods alone on a model built once.
void fits_alone(benchmark::State& state, const Strips& s)
{
    VContourColorModelGlobal model(s.images, s.contours, 5.0, V_COLOR_CONVERT_RGB2LAB);
    for (auto _ : state) {
        model.estimate_color_models();
        model.calculate_log_likelihoods_for_contour_tracing();
        benchmark::DoNotOptimize(model.inq_log_likelihoods()[1].inq_data_ptr());
    }
}

// A model built, fitted and asked for its log-likelihoods, and, where the
// curve estimator does so, for the contour cost between its two regions.
void whole_model(benchmark::State& state, const Strips& s, bool with_cost)
{
    for (auto _ : state) {
        VContourColorModelGlobal model(s.images, s.contours, 5.0, V_COLOR_CONVERT_RGB2LAB);
        model.estimate_color_models();
        model.calculate_log_likelihoods_for_contour_tracing();
        benchmark::DoNotOptimize(model.inq_log_likelihoods()[1].inq_data_ptr());
        if (with_cost) {
            const VArray cost = model.inq_cost_function(0, 1, true);
            benchmark::DoNotOptimize(cost.inq_data_ptr());
        }
    }
}

void BM_TracerStrips(benchmark::State& state)
{
    whole_model(state, strips(), false);
}
BENCHMARK(BM_TracerStrips)->Unit(benchmark::kMillisecond);

// The fits and log-likelihoods alone on a model built once: the work the
// Eigen route below does.
void BM_TracerStripsFit(benchmark::State& state)
{
    fits_alone(state, strips());
}
BENCHMARK(BM_TracerStripsFit)->Unit(benchmark::kMillisecond);

// The same fits and log densities in Eigen over the model's features.
void eigen_fits(benchmark::State& state, const Strips& s)
{
    const VContourColorModelGlobal model(s.images, s.contours, 5.0, V_COLOR_CONVERT_RGB2LAB);
    const VArray& f = model.inq_color_features();
    const long long N = static_cast<long long>(f.inq_no_rows()) * f.inq_no_cols();
    const Eigen::Map<const RowMatrix> X(f.inq_data_ptr(), 3, N);
    std::vector<VArray> out(2, VArray(f.inq_no_rows(), f.inq_no_cols()));
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        for (int i = 0; i < 2; ++i) {
            const double* w = model.inq_region_probability_maps()[i].inq_data_ptr();
            Eigen::Vector3d mu = Eigen::Vector3d::Zero();
            double sw = 0, sw2 = 0;
            for (long long p = 0; p < N; ++p)
                if (w[p] > 0) {
                    mu += w[p] * X.col(p);
                    sw += w[p];
                    sw2 += w[p] * w[p];
                }
            mu /= sw;
            Eigen::Matrix3d S = Eigen::Matrix3d::Zero();
            for (long long p = 0; p < N; ++p)
                if (w[p] > 0) {
                    const Eigen::Vector3d d = X.col(p) - mu;
                    S += w[p] * d * d.transpose();
                }
            S = S / sw * (sw * sw / (sw * sw - sw2)) + 1e-4 * Eigen::Matrix3d::Identity();
            eigen_log_likelihoods({component(S, mu, 1.0)}, f, model.inq_classification_regions()[i],
                                  out[i].inq_data_ptr());
        }
        benchmark::DoNotOptimize(out[1].inq_data_ptr());
    }
}

void BM_TracerStripsEigen(benchmark::State& state)
{
    eigen_fits(state, strips());
}
BENCHMARK(BM_TracerStripsEigen)->Unit(benchmark::kMillisecond);

void BM_ArmStrips(benchmark::State& state)
{
    whole_model(state, arm_strips(), true);
}
BENCHMARK(BM_ArmStrips)->Unit(benchmark::kMillisecond);

// What the curve estimator asks of it: the model built and the cost of the
// contour between its two regions, no region model fitted.
void BM_ArmStripsBuilt(benchmark::State& state)
{
    const Strips& s = arm_strips();
    for (auto _ : state) {
        const VContourColorModelGlobal model(s.images, s.contours, 5.0, V_COLOR_CONVERT_RGB2LAB);
        const VArray cost = model.inq_cost_function(0, 1, true);
        benchmark::DoNotOptimize(cost.inq_data_ptr());
    }
}
BENCHMARK(BM_ArmStripsBuilt)->Unit(benchmark::kMillisecond);

void BM_ArmStripsFit(benchmark::State& state)
{
    fits_alone(state, arm_strips());
}
BENCHMARK(BM_ArmStripsFit)->Unit(benchmark::kMillisecond);

void BM_ArmStripsEigen(benchmark::State& state)
{
    eigen_fits(state, arm_strips());
}
BENCHMARK(BM_ArmStripsEigen)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
