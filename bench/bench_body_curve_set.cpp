// A curve drag on the right arm: one click turned into a constraint of the
// arm's four curves of 15 segments under one 64-dimensional prior, and the
// four plane splines rebuilt (set_image_point), beside the same arithmetic in
// Eigen: an LDLT factorisation of the prior covariance, the conditional mean
// of all 64 knots given the clicked one, and the natural-spline fits of the
// four curves' x and y through their knots. Two more measure the pieces of
// a drag: the joint refit and one curve's plane spline (both fitted through
// the sparse LU of their full coefficient systems).
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveParams.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Curves/VCubicSplineMultCurve1DGauss.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <Eigen/Dense>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

constexpr int knots = 16;
constexpr int dims = 4 * knots;

double prior_mean(int a)
{
    return 1.0 + 0.1 * std::sin(0.3 * a);
}

double prior_cov(int a, int b)
{
    const double d = a % knots - b % knots;
    return (a / knots == b / knots ? 1.0 : 0.5) * (0.04 * std::exp(-d * d / 18.0) + (d == 0 ? 0.004 : 0.0));
}

BodyCurveParams row(const char* bone, bool left, BodyCurveType type, double start, double end)
{
    BodyCurveParams p;
    p.bone_name = bone;
    p.left_of_bone = left;
    p.type = type;
    p.start_parameter = start;
    p.end_parameter = end;
    return p;
}

struct Arm {
    Skeleton skeleton;
    std::unique_ptr<BodyCurveSet> set;
};

std::unique_ptr<Arm> make_arm()
{
    auto arm = std::make_unique<Arm>();
    const std::vector<VPoint2D> points = {
        {200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370}, {150, 205}, {135, 290},
        {125, 370}, {200, 380}, {232, 390}, {238, 510}, {242, 630}, {168, 390}, {162, 510}, {158, 630},
    };
    arm->skeleton = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(points));
    arm->set = std::make_unique<BodyCurveSet>();
    for (const BodyCurveParams& r : {row("right_lower_arm", true, end_only_perp, 0.1, 1.0),
                                     row("right_lower_arm", false, end_only_perp, 0.1, 1.0),
                                     row("right_upper_arm", true, start_only_perp, 0.1, 0.9),
                                     row("right_upper_arm", false, start_only_perp, 0.0, 0.9)})
        arm->set->inq_curve_positioner()->add_curve(arm->skeleton.inq_edge(r.bone_name), r);
    for (BodyCurve* c : arm->set->inq_curves())
        c->set_unit_distance_from_bone_by_bone_length(c->inq_bone()->inq_length());
    VArray mean(dims, 1), cov(dims, dims);
    for (int a = 0; a < dims; ++a) {
        mean.inq_data_ptr()[a] = prior_mean(a);
        for (int b = 0; b < dims; ++b)
            cov.inq_data_ptr()[a * dims + b] = prior_cov(a, b);
    }
    BodyCurveSetPositioner* p = arm->set->inq_curve_positioner();
    p->set_gaussian(VProbModelMVarGauss(mean, cov));
    p->copy_gaussian_to_original();
    p->update_curve_set();
    return arm;
}

void BM_SetImagePointArm(benchmark::State& state)
{
    const std::unique_ptr<Arm> arm = make_arm();
    BodyCurveSetPositioner* p = arm->set->inq_curve_positioner();
    BodyCurve* curve = arm->set->inq_curve(1);
    const VPoint2D click = curve->inq_image_coords(VPoint2D(6.5, 1.4));
    for (auto _ : state) {
        p->clear_constraints();
        arm->set->clear_constraints();
        benchmark::DoNotOptimize(p->set_image_point(click, 1, 1, 2, nullptr));
    }
}
BENCHMARK(BM_SetImagePointArm)->Unit(benchmark::kMicrosecond);

// The natural cubic spline's second derivatives through n values at unit
// spacing: the tridiagonal system with 4 on the diagonal, 1 beside it.
Eigen::MatrixXd natural_spline_system(int n)
{
    Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n - 2, n - 2);
    for (int i = 0; i < n - 2; ++i) {
        m(i, i) = 4.0;
        if (i > 0)
            m(i, i - 1) = 1.0;
        if (i + 1 < n - 2)
            m(i, i + 1) = 1.0;
    }
    return m;
}

void BM_EigenConditionalMeanAndSplines(benchmark::State& state)
{
    Eigen::MatrixXd cov(dims, dims);
    Eigen::VectorXd mean(dims);
    for (int a = 0; a < dims; ++a) {
        mean[a] = prior_mean(a);
        for (int b = 0; b < dims; ++b)
            cov(a, b) = prior_cov(a, b);
    }
    // Each knot's image point, as a fixed map of its distance from the bone.
    Eigen::MatrixXd base(dims, 2), across(dims, 2);
    for (int a = 0; a < dims; ++a) {
        base(a, 0) = 130 + a % knots;
        base(a, 1) = 290 + 5 * (a % knots);
        across(a, 0) = (a / knots % 2 == 0 ? -1 : 1) * 24.0;
        across(a, 1) = 2.0;
    }
    const Eigen::MatrixXd system = natural_spline_system(knots);
    const int clicked = knots + 6;
    const double value = 1.4;
    for (auto _ : state) {
        const Eigen::LDLT<Eigen::MatrixXd> ldlt(cov);
        // Sigma e_c through the factorisation's inverse of Sigma^-1.
        const Eigen::VectorXd gain = cov * ldlt.solve(cov.col(clicked));
        const Eigen::VectorXd conditional = mean + gain / gain[clicked] * (value - mean[clicked]);
        for (int c = 0; c < 4; ++c) {
            Eigen::MatrixXd xy(knots, 2);
            for (int k = 0; k < knots; ++k)
                xy.row(k) = base.row(c * knots + k) + conditional[c * knots + k] * across.row(c * knots + k);
            Eigen::MatrixXd rhs(knots - 2, 2);
            for (int k = 1; k < knots - 1; ++k)
                rhs.row(k - 1) = 6.0 * (xy.row(k + 1) - 2.0 * xy.row(k) + xy.row(k - 1));
            benchmark::DoNotOptimize(system.llt().solve(rhs).eval());
        }
        benchmark::DoNotOptimize(conditional.data());
    }
}
BENCHMARK(BM_EigenConditionalMeanAndSplines)->Unit(benchmark::kMicrosecond);

// Where a drag spends its time: the refit of the joint Gaussian's four 1-D
// curves after the click, and the plane spline of one curve through its 16
// image points (four of them per drag).
void BM_ArmJointFit(benchmark::State& state)
{
    const std::unique_ptr<Arm> arm = make_arm();
    BodyCurveSetPositioner* p = arm->set->inq_curve_positioner();
    p->set_image_point(arm->set->inq_curve(1)->inq_image_coords(VPoint2D(6.5, 1.4)), 1, 1, 2, nullptr);
    VCubicSplineMultCurve1DGauss g = p->inq_mult_curve_gauss();
    const VArray mean = g.inq_gaussian().inq_mean();
    for (auto _ : state) {
        g.set_mean(mean);
        benchmark::DoNotOptimize(g.calculate_splines());
    }
}
BENCHMARK(BM_ArmJointFit)->Unit(benchmark::kMicrosecond);

void BM_ArmCurvePlaneSpline(benchmark::State& state)
{
    const std::unique_ptr<Arm> arm = make_arm();
    BodyCurve* c = arm->set->inq_curve(1);
    std::vector<VPoint2D> points;
    for (unsigned int k = 0; k < knots; ++k)
        points.push_back(c->spline.inq_position(k));
    VArray offsets = VArray::zeros_array(1, knots);
    offsets.inq_data_ptr()[6] = 0.5;
    for (auto _ : state)
        benchmark::DoNotOptimize(VCubicSplineCurve2D(points, offsets, false));
}
BENCHMARK(BM_ArmCurvePlaneSpline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
