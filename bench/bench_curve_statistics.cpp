// Curve statistics and the shape vector at the speed the application needs
// them.
//
// A person's five priors from 2000 synthetic training bodies
// (BodyCurveSetComputeStats::inq_stats per set: every body's skeleton posed
// and matched, each curve's validity renewed, the filters and the weighted
// fit), beside Eigen computing only the weighted mean and covariance of the
// same five blocks of the same 2000 bodies with the same weights.
//
// A shape-slider move: set_model_curves of a vector that widens the legs by
// a slider amount, alternating between two amounts (joints, priors, knot
// tables and the five sets' splines rebuilt); the target is under 5 ms.
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Training/SyntheticCurveTrainingGenerator.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Base/VStringVector.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <cmath>
#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

const unsigned int s_bodies = 2000;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

const VArray& training()
{
    static const VArray a = [] {
        qInstallMessageHandler(quiet);
        return SyntheticCurveTrainingGenerator(77).generate(s_bodies, false);
    }();
    return a;
}

// A synthetic person other than the training bodies, with its curve sets.
std::unique_ptr<BodyModel> person()
{
    SyntheticPoseGenerator poses(5);
    auto m = std::make_unique<BodyModel>(SkeletonInitialiser::make_skeleton_from_points(poses.next().points), nullptr);
    m->init_curve_sets();
    return m;
}

void BM_FiveSetsStatistics(benchmark::State& state)
{
    BodyCurveSetComputeStats stats(training());
    auto m = person();
    for (auto _ : state)
        for (unsigned int s = 0; s < 5; ++s)
            benchmark::DoNotOptimize(stats.inq_stats(*m->inq_skeleton(), m->inq_curve_set(s)));
    state.counters["bodies"] = s_bodies;
}
BENCHMARK(BM_FiveSetsStatistics)->Unit(benchmark::kMillisecond);

void BM_EigenWeightedCovarianceFiveSets(benchmark::State& state)
{
    const VArray& a = training();
    const int n = static_cast<int>(a.inq_no_cols());
    static const int first[5] = {32, 160, 288, 392, 520};
    static const int count[5] = {64, 64, 52, 64, 64};
    std::vector<Eigen::MatrixXd> blocks;
    for (int s = 0; s < 5; ++s) {
        Eigen::MatrixXd x(count[s], n);
        for (int i = 0; i < count[s]; ++i)
            for (int j = 0; j < n; ++j)
                x(i, j) = a.inq_data_ptr()[static_cast<size_t>(first[s] + i) * n + j];
        blocks.push_back(x);
    }
    Eigen::VectorXd w(n);
    for (int j = 0; j < n; ++j)
        w(j) = std::max(std::exp(-0.5 * (0.01 * j)), 0.01);
    for (auto _ : state)
        for (const Eigen::MatrixXd& x : blocks) {
            const double W = w.sum(), V = w.squaredNorm();
            const Eigen::VectorXd mean = x * w / W;
            const Eigen::MatrixXd c = x.colwise() - mean;
            const Eigen::MatrixXd cov = (c * w.asDiagonal() * c.transpose()) * (W / (W * W - V));
            benchmark::DoNotOptimize(cov.data());
        }
}
BENCHMARK(BM_EigenWeightedCovarianceFiveSets)->Unit(benchmark::kMillisecond);

void BM_SetModelCurvesPerSliderMove(benchmark::State& state)
{
    BodyCurveSetComputeStats stats(training());
    auto m = person();
    m->init_curve_stats(false, &stats, &stats);
    BodyModelVectoriser vz;
    const VArray v = vz.inq_body_model_vector(m.get());
    VStringVector legs;
    for (const char* name : {"left_upper_leg", "left_lower_leg", "right_upper_leg", "right_lower_leg"})
        legs.push_back(VString(name));
    const VArray mask = vz.inq_mask(m.get(), legs, false);
    const VArray wider = v + mask.inq_pointwise_multiply(v) * 0.1, narrower = v - mask.inq_pointwise_multiply(v) * 0.1;
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vz.set_model_curves(m.get(), flip ? wider : narrower));
        flip = !flip;
    }
}
BENCHMARK(BM_SetModelCurvesPerSliderMove)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
