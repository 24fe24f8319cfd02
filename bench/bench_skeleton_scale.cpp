// The skeleton scale fit (L-BFGS over the nine class logits with a
// forward-difference gradient and perturbed restarts) beside liblbfgs run
// directly on the same cost with its analytic gradient, from the prior mean,
// for an upright, an arms-forward and a leaning pose. The analytic gradient
// rests on ln f_j = ln len_j - ln len_k - z_j + z_k for the bone k that fixes
// the scale (z the bone logits), so the softmax normaliser drops out.
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <benchmark/benchmark.h>
#include <lbfgs.h>

#include <QtGlobal>

#include <cmath>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

const int bone_class[15] = {0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 8};

std::vector<VPoint2D> standing()
{
    return {{200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370}, {150, 205}, {135, 290},
            {125, 370}, {200, 380}, {232, 390}, {238, 510}, {242, 630}, {168, 390}, {162, 510}, {158, 630}};
}

Skeleton pose(int kind)
{
    std::vector<VPoint2D> p = standing();
    if (kind == 1) {
        p[4] = {255, 225}, p[5] = {258, 240}, p[7] = {146, 228}, p[8] = {143, 236};
    } else if (kind == 2) {
        p[9] = {200, 290}, p[10] = {232, 300}, p[13] = {168, 300};
        p[11] = {236, 335}, p[12] = {240, 450}, p[14] = {163, 420}, p[15] = {159, 540};
    }
    return SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
}

struct Problem {
    double lengths[15];
    double mean[9];
    double var[9];
};

// Minus the log probability of the logits and its gradient.
lbfgsfloatval_t evaluate(void* instance, const lbfgsfloatval_t* l, lbfgsfloatval_t* g, int, lbfgsfloatval_t)
{
    const Problem& pr = *static_cast<const Problem*>(instance);
    double z[15], top = -HUGE_VAL;
    for (int j = 0; j < 15; ++j)
        top = std::max(top, z[j] = l[bone_class[j]]);
    double sum = 0.0, p[15];
    for (int j = 0; j < 15; ++j)
        sum += p[j] = std::exp(z[j] - top);
    int k = -1;
    double s = -HUGE_VAL;
    for (int j = 0; j < 15; ++j) {
        p[j] /= sum;
        if (pr.lengths[j] > 0.0 && pr.lengths[j] / p[j] > s)
            s = pr.lengths[j] / p[j], k = j;
    }
    const double log_norm = std::lgamma(5.5) - std::lgamma(5.0) - std::lgamma(0.5);
    double cost = 0.0;
    for (int c = 0; c < 9; ++c) {
        const double d = l[c] - pr.mean[c];
        cost += 0.5 * d * d / pr.var[c] + 0.5 * std::log(2.0 * M_PI * pr.var[c]);
        g[c] = d / pr.var[c];
    }
    double gz[15] = {0}, total_w = 0.0;
    for (int j = 0; j < 15; ++j) {
        if (pr.lengths[j] <= 0.0)
            continue;
        double f = pr.lengths[j] / (p[j] * s);
        double w = 0.0;
        if (f > 0.999)
            f = 0.999;
        else
            w = 4.0 + 0.5 * f / (1.0 - f);
        cost -= 4.0 * std::log(f) - 0.5 * std::log(1.0 - f) + log_norm;
        gz[j] += w;
        total_w += w;
    }
    gz[k] -= total_w;
    for (int j = 0; j < 15; ++j)
        g[bone_class[j]] += gz[j];
    return cost;
}

// The estimator, counting its cost evaluations.
class CountingEstimator : public SkeletonScaleEstimator
{
public:
    double compute_cost_function() override
    {
        ++evaluations;
        return SkeletonScaleEstimator::compute_cost_function();
    }
    long evaluations = 0;
};

void BM_FitScale(benchmark::State& state)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const Skeleton s = pose(static_cast<int>(state.range(0)));
    double cost = 0.0;
    long evaluations = 0;
    for (auto _ : state) {
        CountingEstimator e;
        const SkeletonScaleEstimate est = e.fit_scale(s);
        benchmark::DoNotOptimize(est.scale);
        cost = -e.compute_log_probability(est, s.inq_bone_length_array());
        evaluations = e.evaluations;
    }
    state.counters["cost"] = cost;
    state.counters["evaluations"] = static_cast<double>(evaluations);
    // The path's length moves with the last bits of the differences; the
    // time per evaluation does not.
    state.counters["per_evaluation"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

// One evaluation of the fit's cost at the prior mean.
void BM_FitCost(benchmark::State& state)
{
    const Skeleton s = pose(0);
    const VArray lengths = s.inq_bone_length_array();
    SkeletonScaleEstimator e;
    SkeletonScaleEstimate at_mean;
    at_mean.length_logits = SkeletonScaleEstimator::inq_builtin_prior_mean();
    for (auto _ : state)
        benchmark::DoNotOptimize(e.compute_log_probability(at_mean, lengths));
}

void BM_LbfgsAnalytic(benchmark::State& state)
{
    const Skeleton s = pose(static_cast<int>(state.range(0)));
    Problem pr;
    const VArray lengths = s.inq_bone_length_array();
    const VArray mean = SkeletonScaleEstimator::inq_builtin_prior_mean();
    const VArray sd = SkeletonScaleEstimator::inq_builtin_prior_std();
    for (int j = 0; j < 15; ++j)
        pr.lengths[j] = lengths.inq_data_ptr()[j];
    for (int c = 0; c < 9; ++c)
        pr.mean[c] = mean.inq_data_ptr()[c], pr.var[c] = sd.inq_data_ptr()[c] * sd.inq_data_ptr()[c];
    lbfgs_parameter_t settings;
    lbfgs_parameter_init(&settings);
    double cost = 0.0;
    for (auto _ : state) {
        lbfgsfloatval_t x[9], fx = 0.0;
        for (int c = 0; c < 9; ++c)
            x[c] = pr.mean[c];
        lbfgs(9, x, &fx, evaluate, nullptr, &pr, &settings);
        benchmark::DoNotOptimize(fx);
        cost = fx;
    }
    state.counters["cost"] = cost;
}

}  // namespace

BENCHMARK(BM_FitScale)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitCost);
BENCHMARK(BM_LbfgsAnalytic)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
