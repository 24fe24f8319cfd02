// Joint drags in the skeleton markup: after a joint moves, the positioner
// completes the unpinned joints from the installed eight-component mixture
// over "rotated_x_y" columns (update_skeleton_points: the column, the
// mixture conditioned on the pinned joints and its mode, the way back and
// the bone clamps). Beside it, Eigen on the same numbers: per component an
// LLT of the pinned block's covariance and the marginal density of the
// pinned values, then the conditional mean of the most likely component.
// The drag states: the head pinned alone, the head and four limb ends, and
// all but one arm.
//
// The mixture is the build's data file ("skeleton_positioner.bin" in the
// data folder beside the folder of this program).
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMoG.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Base/VString.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

enum : unsigned int {
    forehead, chin, chest, left_shoulder, left_elbow, left_wrist, right_shoulder, right_elbow, right_wrist, pelvis,
    left_hip, left_knee, left_ankle, right_hip, right_knee, right_ankle
};

std::string data_folder()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return "data";
    std::string exe(buffer, static_cast<size_t>(n));
    exe = exe.substr(0, exe.rfind('/'));
    return exe.substr(0, exe.rfind('/')) + "/data";
}

// The installed positioner, loaded once; null when the file is missing.
const SkeletonPositionerMoG* positioner()
{
    static std::unique_ptr<SkeletonPositionerMoG> p = [] {
        auto q = std::make_unique<SkeletonPositionerMoG>();
        const std::string path = data_folder() + "/skeleton_positioner.bin";
        if (access(path.c_str(), R_OK) != 0 || !q->load(VString(path.c_str())))
            q.reset();
        return q;
    }();
    return p.get();
}

// A person of the held-out generator, the listed joints pinned, the others
// where a first completion put them (as during a drag).
struct Drag {
    Skeleton skeleton;
    VPoint2D from, to;
    unsigned int width = 0, height = 0;
};

Drag drag_state(int kind)
{
    SyntheticPoseGenerator g(515);
    const SyntheticPose pose = g.next();
    std::vector<unsigned int> pinned = {forehead, chin};
    if (kind == 1)
        pinned = {forehead, chin, left_wrist, right_wrist, left_ankle, right_ankle};
    if (kind == 2)
        pinned = {forehead, chin, left_shoulder, left_elbow, left_wrist, left_hip, left_knee, left_ankle, right_hip,
                  right_knee, right_ankle};
    Drag d;
    d.skeleton = SkeletonInitialiser::create_skeleton(pose.points[forehead], pose.points[chin]);
    for (unsigned int j : pinned)
        d.skeleton.set_vertex_position_pinned(static_cast<int>(j), pose.points[j]);
    d.width = pose.width;
    d.height = pose.height;
    positioner()->update_skeleton_points(d.skeleton, VRect(pose.width, pose.height));
    // The dragged joint: the left wrist, pinned by the drag.
    d.from = pose.points[left_wrist];
    const double face = pose.points[forehead].inq_dist(pose.points[chin]);
    d.to = VPoint2D(d.from.x + 0.8 * face, d.from.y - 0.5 * face);
    return d;
}

void BM_UpdateSkeletonPointsAfterJointMove(benchmark::State& state)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const SkeletonPositionerMoG* p = positioner();
    if (p == nullptr) {
        state.SkipWithError("no skeleton_positioner.bin in the data folder");
        return;
    }
    const Drag d = drag_state(static_cast<int>(state.range(0)));
    const VRect image(d.width, d.height);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        Skeleton s = d.skeleton;
        s.set_vertex_position_pinned(left_wrist, flip ? d.from : d.to);
        s.scale_estimate.clear();
        flip = !flip;
        state.ResumeTiming();
        benchmark::DoNotOptimize(p->update_skeleton_points(s, image));
    }
    state.counters["components"] = p->inq_no_components();
}

// The same step by Eigen: the most likely component given the pinned values
// and its conditional mean.
void BM_EigenLltConditionalMeanOfMostLikelyComponent(benchmark::State& state)
{
    const SkeletonPositionerMoG* p = positioner();
    if (p == nullptr) {
        state.SkipWithError("no skeleton_positioner.bin in the data folder");
        return;
    }
    Drag d = drag_state(static_cast<int>(state.range(0)));
    d.skeleton.set_vertex_position_pinned(left_wrist, d.to);
    const VArray column =
        p->inq_representation().convert_skeleton_to_representation(d.skeleton, d.width, d.height);
    const VArray missing = p->inq_missing_mask(d.skeleton);
    const unsigned int D = p->inq_modelled_length();
    std::vector<int> known, unknown;
    for (unsigned int r = 0; r < D; ++r)
        (missing.inq_data_ptr()[r] == 0.0 ? known : unknown).push_back(static_cast<int>(r));
    const int k = static_cast<int>(known.size()), u = static_cast<int>(unknown.size());
    const VProbModelMixGauss& m = p->inq_mixture();
    const unsigned int K = m.inq_no_gaussians();
    std::vector<Eigen::VectorXd> means(K);
    std::vector<Eigen::MatrixXd> covs(K);
    std::vector<double> log_w(K);
    for (unsigned int c = 0; c < K; ++c) {
        const VProbModelMVarGauss g = m.inq_gaussian(c);
        const VArray cov = g.inq_full_covariance();
        means[c] = Eigen::Map<const Eigen::VectorXd>(g.inq_mean().inq_data_ptr(), D);
        covs[c] = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
            cov.inq_data_ptr(), D, D);
        log_w[c] = std::log(m.inq_weights().inq_prob(c));
    }
    Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(column.inq_data_ptr(), D);
    Eigen::VectorXd result(u);
    for (auto _ : state) {
        double best = -std::numeric_limits<double>::infinity();
        for (unsigned int c = 0; c < K; ++c) {
            const Eigen::MatrixXd s_kk = covs[c](known, known);
            const Eigen::LLT<Eigen::MatrixXd> llt(s_kk);
            const Eigen::VectorXd dk = x(known) - means[c](known);
            const Eigen::VectorXd z = llt.matrixL().solve(dk);
            const double log_det = 2.0 * llt.matrixL().toDenseMatrix().diagonal().array().log().sum();
            const double lp = log_w[c] - 0.5 * (z.squaredNorm() + log_det + k * std::log(2.0 * M_PI));
            if (lp > best) {
                best = lp;
                result = means[c](unknown) + covs[c](unknown, known) * llt.solve(dk);
            }
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["known"] = k;
    state.counters["unknown"] = u;
}

}  // namespace

BENCHMARK(BM_UpdateSkeletonPointsAfterJointMove)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EigenLltConditionalMeanOfMostLikelyComponent)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
