// The body curve estimator on the right arm of a standing figure (four curves
// of 15 segments, 200 x 100 curve images) drawn as a filled silhouette over a
// textured 1000 x 1000 picture, from the unit prior: one estimate_curve_set
// (four strips cut, a colour model, four chain inferences, the
// reconciliation) beside the plain work of the same size, OpenCV's Canny
// on each strip plus a plain C++ Viterbi over each 100-row, 200-column grid
// with the chain's pairwise costs and band; and the chain's marginals alone
// over those strips' costs (argument 0 the probabilities, 1 the log
// marginals, 2 the columns' means and variances the estimator reads); and
// the estimator's tracing of the four strips alone.
#include <benchmark/benchmark.h>

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveEstimator.h"
#include "BodySculpting/Curves/BodyCurveParams.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VInferChain.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

constexpr int kRows = 100;
constexpr int kCols = 200;

BodyCurveParams row(const char* bone, bool left, BodyCurveType type, double start, double end)
{
    BodyCurveParams p;
    p.bone_name = bone;
    p.left_of_bone = left;
    p.type = type;
    p.start_parameter = start;
    p.end_parameter = end;
    p.no_splines = 15;
    p.mean_dist = 0.3;
    p.max_dist = 2.0;
    return p;
}

struct Scene {
    Skeleton skeleton;
    BodyCurveSet set;
    ImageData data{nullptr};
    VProbModelMVarGauss prior;
    std::vector<VImage> strips;
    std::vector<VArray> priors;

    Scene()
    {
        const std::vector<VPoint2D> joints = {
            {200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370}, {150, 205}, {135, 290},
            {125, 370}, {200, 380}, {232, 390}, {238, 510}, {242, 630}, {168, 390}, {162, 510}, {158, 630},
        };
        std::vector<VPoint2D> big;
        for (const VPoint2D& p : joints)
            big.push_back(VPoint2D(1.5 * p.x + 200.0, 1.5 * p.y));
        skeleton = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(big));
        for (const BodyCurveParams& p : {row("right_lower_arm", true, end_only_perp, 0.1, 1.0),
                                         row("right_lower_arm", false, end_only_perp, 0.1, 1.0),
                                         row("right_upper_arm", true, start_only_perp, 0.1, 0.9),
                                         row("right_upper_arm", false, start_only_perp, 0.0, 0.9)})
            set.inq_curve_positioner()->add_curve(skeleton.inq_edge(p.bone_name), p);
        for (BodyCurve* c : set.inq_curves())
            c->set_unit_distance_from_bone_by_bone_length(c->inq_bone()->inq_length());
        const unsigned int n = static_cast<unsigned int>(set.inq_no_spline_positions());
        // The drawn outline at 0.5 of the unit distance, then the unit prior.
        VProbModelMVarGauss truth(VArray::ones_array(n, 1, 1) * 0.5, VArray::eye_array(n) * 0.01);
        set.inq_curve_positioner()->set_gaussian(truth);
        set.inq_curve_positioner()->update_curve_set();
        cv::Mat picture(1000, 1000, CV_8UC3);
        cv::randu(picture, cv::Scalar(60, 60, 60), cv::Scalar(110, 110, 110));
        cv::GaussianBlur(picture, picture, cv::Size(0, 0), 3.0);
        const VContourVec polygons = set.inq_bone_and_intervening_polygons();
        for (unsigned int i = 0; i < polygons.size(); ++i) {
            std::vector<cv::Point> poly;
            for (unsigned int k = 0; k < polygons[i].inq_no_points(); ++k)
                poly.emplace_back(static_cast<int>(polygons[i].inq_point(k).x),
                                  static_cast<int>(polygons[i].inq_point(k).y));
            if (poly.size() >= 3)
                cv::fillPoly(picture, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(120, 160, 215));
        }
        data.set_original_image(VImage(picture, true));
        prior = VProbModelMVarGauss(VArray::ones_array(n, 1, 1), VArray::eye_array(n));
        reset();
        BodyCurveEstimator estimator(&data, kRows, kCols, 0.8);
        for (BodyCurve* c : set.inq_curves())
            strips.push_back(estimator.inq_curve_image(c, nullptr));
        // The prior cost of each strip, as the estimator builds it.
        VProbModelMVarGauss g = prior;
        estimator.transform_gauss_to_image(&g);
        int l = 0;
        for (BodyCurve* c : set.inq_curves()) {
            VContour mean(false);
            VArray mask = VArray::zeros_array(n, 1);
            for (int j = 0; j <= c->inq_no_splines(); ++j) {
                mean.add_point(VPoint2D(kCols * j / 15.0, g.inq_mean().inq_data_ptr()[l + j]));
                mask.inq_data_ptr()[l + j] = 1.0;
            }
            priors.push_back(estimator.calculate_model_unary_cost(g.inq_marginal_distribution(mask), mean) * 18.0);
            l += c->inq_no_splines() + 1;
        }
    }

    void reset()
    {
        set.inq_curve_positioner()->set_gaussian(prior);
        set.inq_curve_positioner()->copy_gaussian_to_original();
        set.inq_curve_positioner()->update_curve_set();
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

double pair_cost(int d)
{
    d = std::abs(d);
    return d == 0 ? 0.0 : d == 1 ? 1.5 : d == 2 ? 3.0 : 20.0;
}

// Least-cost labelling of a kRows x kCols grid, changes of at most 2 rows.
std::vector<int> plain_viterbi(const std::vector<double>& u)
{
    std::vector<double> prev(kRows), cur(kRows);
    std::vector<int> back(static_cast<size_t>(kRows) * kCols);
    for (int s = 0; s < kRows; ++s)
        prev[s] = u[static_cast<size_t>(s) * kCols];
    for (int v = 1; v < kCols; ++v) {
        for (int s = 0; s < kRows; ++s) {
            double best = 1e300;
            int arg = s;
            for (int k = std::max(s - 2, 0); k <= std::min(s + 2, kRows - 1); ++k) {
                const double c = prev[k] + pair_cost(s - k);
                if (c < best) {
                    best = c;
                    arg = k;
                }
            }
            cur[s] = best + u[static_cast<size_t>(s) * kCols + v];
            back[static_cast<size_t>(v) * kRows + s] = arg;
        }
        prev.swap(cur);
    }
    std::vector<int> labels(kCols);
    labels[kCols - 1] = static_cast<int>(std::min_element(prev.begin(), prev.end()) - prev.begin());
    for (int v = kCols - 1; v > 0; --v)
        labels[v - 1] = back[static_cast<size_t>(v) * kRows + labels[v]];
    return labels;
}

void BM_EstimateCurveSet(benchmark::State& state)
{
    Scene& s = scene();
    BodyCurveEstimator estimator(&s.data, kRows, kCols, 0.8);
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(estimator.estimate_curve_set(&s.set));
    }
}
BENCHMARK(BM_EstimateCurveSet)->Unit(benchmark::kMillisecond);

// The estimator's own share of a fit: the four strips traced (edge pass,
// costs, chain marginals, the columns' means and variances) with the prior
// and no colour cost.
void BM_TraceStrips(benchmark::State& state)
{
    Scene& s = scene();
    BodyCurveEstimator estimator(&s.data, kRows, kCols, 0.8);
    VProbModelMVarGauss g = s.prior;
    estimator.transform_gauss_to_image(&g);
    std::vector<VContour> means;
    std::vector<VProbModelMVarGauss> marginals;
    const unsigned int n = g.inq_no_dims();
    int l = 0;
    for (BodyCurve* c : s.set.inq_curves()) {
        VContour mean(false);
        VArray mask = VArray::zeros_array(n, 1);
        for (int j = 0; j <= c->inq_no_splines(); ++j) {
            mean.add_point(VPoint2D(kCols * j / 15.0, g.inq_mean().inq_data_ptr()[l + j]));
            mask.inq_data_ptr()[l + j] = 1.0;
        }
        means.push_back(mean);
        marginals.push_back(g.inq_marginal_distribution(mask));
        l += c->inq_no_splines() + 1;
    }
    const VArray no_colour = VArray::zeros_array(kRows, kCols);
    for (auto _ : state)
        for (size_t i = 0; i < s.strips.size(); ++i)
            benchmark::DoNotOptimize(estimator.extract_contour(s.strips[i], means[i], marginals[i], no_colour));
}
BENCHMARK(BM_TraceStrips)->Unit(benchmark::kMillisecond);

// Per strip: cv::Canny of the grey strip, edge costs and the prior added, a
// plain Viterbi over the grid.
void BM_CannyAndPlainViterbi(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<cv::Mat> grey;
    for (const VImage& strip : s.strips) {
        cv::Mat g;
        cv::cvtColor(strip.to_cv_mat_uchar(true), g, cv::COLOR_BGR2GRAY);
        grey.push_back(g);
    }
    std::vector<double> u(static_cast<size_t>(kRows) * kCols);
    for (auto _ : state) {
        for (size_t i = 0; i < grey.size(); ++i) {
            cv::Mat edges;
            cv::Canny(grey[i], edges, 20, 60, 3);
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c)
                    u[static_cast<size_t>(r) * kCols + c] =
                        s.priors[i].inq_new(r, c) + 10.0 * (255 - edges.at<unsigned char>(r, c)) / 25.5;
            benchmark::DoNotOptimize(plain_viterbi(u));
        }
    }
}
BENCHMARK(BM_CannyAndPlainViterbi)->Unit(benchmark::kMillisecond);

// The chain's share alone: per strip the same unary costs as the plain
// Viterbi above, the marginals by the linear recursion (as the estimator
// asks for them) and by the log-domain one (as infer_marginals gives them).
std::vector<VArray> strip_unaries()
{
    Scene& s = scene();
    std::vector<VArray> out;
    for (size_t i = 0; i < s.strips.size(); ++i) {
        cv::Mat g, edges;
        cv::cvtColor(s.strips[i].to_cv_mat_uchar(true), g, cv::COLOR_BGR2GRAY);
        cv::Canny(g, edges, 20, 60, 3);
        VArray u(kRows, kCols);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                *u.inq_data_ptr(r, c) = s.priors[i].inq_new(r, c) + 10.0 * (255 - edges.at<unsigned char>(r, c)) / 25.5;
        out.push_back(u);
    }
    return out;
}

void BM_ChainMarginals(benchmark::State& state)
{
    const std::vector<VArray> unaries = strip_unaries();
    VInferChain chain(kCols, kRows);
    chain.set_pairwise_costs(0.0, 1.5, 3.0, 20.0);
    chain.max_state_change = 2;
    std::vector<double> means, variances;
    for (auto _ : state)
        for (const VArray& u : unaries) {
            chain.set_unary_costs(u);
            if (state.range(0) == 0) {
                benchmark::DoNotOptimize(chain.infer_marginal_probabilities());
            } else if (state.range(0) == 1) {
                benchmark::DoNotOptimize(chain.infer_marginals());
            } else {
                benchmark::DoNotOptimize(chain.infer_marginal_moments(&means, &variances));
            }
        }
}
BENCHMARK(BM_ChainMarginals)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
