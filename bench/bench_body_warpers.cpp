// The curve warpers on a standing person whose curves are laid out by the
// unit prior and all visible.
//
// BM_BodyModelWarperDrag: one drag step of BodyModelWarper::warp_curves
// while the left arm's curves move (the preparation made once before): new
// output control points, the MLS evaluation of the mesh (the other four
// sets' joints and Bezier points and the face points), and the four sets
// written back and laid out again. Beside it BM_EigenAffineMLSDrag, a plain
// affine MLS of the same mesh and control points written with Eigen
// (weights, moments and the local fit per mesh point, nothing cached).
//
// BM_PriorityWarper: BodyModelWarperByPriority::warp_curves over the 15
// bones of the order towards a target in which every bone's curves are
// bent (the nine bones with curves are warped). Beside it
// BM_EigenAffineMLSPerBone, the nine plain Eigen affine MLS warps of the
// same control points and meshes.
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelWarper.h"
#include "BodySculpting/Model/BodyModelWarperByPriority.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"
#include "bench/bench_standing_person.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

const VRect frame(VPoint2D(200, 370), 700, 800, 0.0);

std::unique_ptr<BodyModel> make_person()
{
    return benchperson::standing_person();
}

// The set's Bezier points moved by a smooth drag of the given size.
VPoint2DVec dragged(const VPoint2DVec& b, double amount)
{
    VPoint2DVec out = b;
    for (unsigned int i = 0; i < out.inq_no_points(); ++i) {
        const VPoint2D p = out[i];
        out[i] = VPoint2D(p.x + amount * 6.0 * std::sin(p.y / 40.0), p.y + amount * 4.0 * std::cos(p.x / 30.0));
    }
    return out;
}

// The plain affine MLS: for each mesh point the weights min(1/d^2, 100),
// the weighted means, the 2 x 2 moments and the local affine fit.
void eigen_affine_mls(const Eigen::Matrix2Xd& mesh, const Eigen::Matrix2Xd& p, const Eigen::Matrix2Xd& q,
                      Eigen::Matrix2Xd* out)
{
    out->resize(2, mesh.cols());
    Eigen::ArrayXd w(p.cols());
    for (Eigen::Index i = 0; i < mesh.cols(); ++i) {
        const Eigen::Vector2d v = mesh.col(i);
        w = ((p.colwise() - v).colwise().squaredNorm().array().inverse()).min(100.0).transpose();
        const double sum = w.sum();
        const Eigen::Vector2d ps = p * w.matrix() / sum;
        const Eigen::Vector2d qs = q * w.matrix() / sum;
        const Eigen::Matrix2Xd ph = p.colwise() - ps;
        const Eigen::Matrix2Xd qh = q.colwise() - qs;
        const Eigen::Matrix2Xd wph = ph.array().rowwise() * w.transpose();
        const Eigen::Matrix2d M = wph * ph.transpose();
        const Eigen::Matrix2d B = qh * wph.transpose();
        out->col(i) = qs + B * M.inverse() * (v - ps);
    }
}

Eigen::Matrix2Xd to_eigen(const std::vector<VPoint2D>& v)
{
    Eigen::Matrix2Xd m(2, static_cast<Eigen::Index>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        m.col(static_cast<Eigen::Index>(i)) << v[i].x, v[i].y;
    return m;
}

void BM_BodyModelWarperDrag(benchmark::State& state)
{
    auto person = make_person();
    BodyCurveSet* arm = person->inq_curve_set(left_arm_curve_set);
    const VPoint2DVec rest = arm->inq_bezier_curve_points();
    const VPoint2DVec a = dragged(rest, 1.0), b = dragged(rest, -1.0);
    BodyModelWarper warper(1.0);
    warper.init_curve_warp(frame, person.get(), arm);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        arm->set_bezier_curve_points((flip = !flip) ? a : b);
        state.ResumeTiming();
        benchmark::DoNotOptimize(warper.warp_curves(frame, person.get(), arm));
    }
    state.counters["mesh"] = static_cast<double>(warper.inq_transform().inq_input_mesh_points().size());
    state.counters["control"] = static_cast<double>(warper.inq_transform().inq_input_control_points().size());
}
BENCHMARK(BM_BodyModelWarperDrag)->Unit(benchmark::kMillisecond);

void BM_EigenAffineMLSDrag(benchmark::State& state)
{
    auto person = make_person();
    BodyCurveSet* arm = person->inq_curve_set(left_arm_curve_set);
    BodyModelWarper warper(1.0);
    warper.init_curve_warp(frame, person.get(), arm);
    const Eigen::Matrix2Xd mesh = to_eigen(warper.inq_transform().inq_input_mesh_points());
    const Eigen::Matrix2Xd p = to_eigen(warper.inq_transform().inq_input_control_points());
    arm->set_bezier_curve_points(dragged(arm->inq_bezier_curve_points(), 1.0));
    warper.warp_curves(frame, person.get(), arm);
    const Eigen::Matrix2Xd q = to_eigen(warper.inq_transform().inq_output_control_points());
    Eigen::Matrix2Xd out;
    for (auto _ : state) {
        eigen_affine_mls(mesh, p, q, &out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["mesh"] = static_cast<double>(mesh.cols());
    state.counters["control"] = static_cast<double>(p.cols());
}
BENCHMARK(BM_EigenAffineMLSDrag)->Unit(benchmark::kMillisecond);

// The person and a target whose curves are all pushed outward.
struct PriorityScene {
    std::unique_ptr<BodyModel> source, target;
    VPriority order;
};

PriorityScene priority_scene()
{
    PriorityScene s;
    s.source = make_person();
    s.target = std::make_unique<BodyModel>(*s.source);
    for (BodyCurveSet* set : s.target->inq_curve_sets()) {
        BodyCurveSetPositioner* pos = set->inq_curve_positioner();
        VArray mean = pos->inq_gaussian().inq_mean();
        for (unsigned int i = 0; i < mean.inq_no_elements(); ++i)
            mean.inq_data_ptr()[i] += 0.2 + 0.1 * std::sin(0.4 * i);
        pos->set_mean(mean);
        pos->update_curve_set();
    }
    s.order.initialise(15);
    return s;
}

void BM_PriorityWarper(benchmark::State& state)
{
    PriorityScene s = priority_scene();
    BodyModelWarperByPriority warper(1.0);
    for (auto _ : state) {
        BodyModel result = warper.warp_curves(s.target.get(), s.source.get(), s.order, VStringVector());
        benchmark::DoNotOptimize(result.inq_skeleton());
    }
}
BENCHMARK(BM_PriorityWarper)->Unit(benchmark::kMillisecond);

void BM_EigenAffineMLSPerBone(benchmark::State& state)
{
    // The control points and meshes the warper uses, bone by bone, read off
    // one run of its steps.
    PriorityScene s = priority_scene();
    BodyModel result = s.source->clone_without_skin_map();
    std::vector<Eigen::Matrix2Xd> meshes, from, to;
    for (int i = 0; i < 15; ++i) {
        const unsigned int bone = static_cast<unsigned int>(s.order.inq_item(i));
        const std::vector<BodyCurve*> before = s.source->inq_curves(bone, true);
        if (before.empty())
            continue;
        const std::vector<BodyCurve*> after = s.target->inq_curves(bone, true);
        const std::vector<BodyCurve*> current = result.inq_curves(bone, true);
        VPoint2DVec in = BodyModelWarperByPriority::inq_points_before(before);
        VPoint2DVec out = BodyModelWarperByPriority::inq_points_after(current, before, after);
        const VPoint2DVec fixed = BodyModelWarperByPriority::inq_stationary_points(in);
        in += fixed;
        out += fixed;
        const VString name = current[0]->inq_bone()->inq_name();
        meshes.push_back(to_eigen(*BodyModelWarperByPriority::extract_mesh_points(&result, name).inq_p_points()));
        from.push_back(to_eigen(*in.inq_p_points()));
        to.push_back(to_eigen(*out.inq_p_points()));
    }
    Eigen::Matrix2Xd moved;
    for (auto _ : state)
        for (size_t k = 0; k < meshes.size(); ++k) {
            eigen_affine_mls(meshes[k], from[k], to[k], &moved);
            benchmark::DoNotOptimize(moved.data());
        }
    state.counters["bones"] = static_cast<double>(meshes.size());
}
BENCHMARK(BM_EigenAffineMLSPerBone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
