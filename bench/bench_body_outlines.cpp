// The warp contours of four persons (BodyModel::inq_body_contours_for_warp,
// which every photo warp reads): each person's 18 curves cut into their
// visible pieces, the bridges over elbows and knees, the legs joined to the
// torso. Beside it, the same 18 splines of every person evaluated at the
// same parameters (their knots) with Eigen, from the cubic coefficients of
// each segment held in Eigen matrices: the arithmetic floor of the outline,
// without the bridges and the list building.
#include "BodySculpting/Model/BodyCurve.h"
#include "BodySculpting/Model/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/Skeleton.h"
#include "BodySculpting/Model/SkeletonInitialiser.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <Eigen/Dense>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

constexpr int persons = 4;

// Four standing persons side by side, their curves laid out by the unit
// prior and all visible.
std::vector<std::unique_ptr<BodyModel>> make_people()
{
    const std::vector<VPoint2D> standing = {
        {200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370}, {150, 205}, {135, 290},
        {125, 370}, {200, 380}, {232, 390}, {238, 510}, {242, 630}, {168, 390}, {162, 510}, {158, 630},
    };
    std::vector<std::unique_ptr<BodyModel>> people;
    for (int k = 0; k < persons; ++k) {
        std::vector<VPoint2D> p = standing;
        for (VPoint2D& q : p)
            q = VPoint2D(q.x + 400.0 * k, q.y + 15.0 * k);
        auto m = std::make_unique<BodyModel>(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)), nullptr);
        m->init_curve_sets();
        m->compute_curve_stats();
        m->update_curve_sets();
        for (BodyCurve* c : m->inq_curves())
            c->reset_visibility_partition();
        people.push_back(std::move(m));
    }
    return people;
}

// One spline's segments as rows of cubic coefficients in the local
// parameter s in [0, 1]: value = c0 + c1 s + c2 s^2 + c3 s^3, from the
// values and slopes the spline has at its knots.
struct EigenSpline {
    Eigen::MatrixX4d x, y;
};

EigenSpline to_eigen(const VCubicSplineCurve2D& s)
{
    const int n = static_cast<int>(s.inq_no_segments());
    EigenSpline e{Eigen::MatrixX4d(n, 4), Eigen::MatrixX4d(n, 4)};
    for (int i = 0; i < n; ++i) {
        // Four samples per segment fix its cubic exactly.
        Eigen::Matrix4d v;
        Eigen::Vector4d px, py;
        for (int k = 0; k < 4; ++k) {
            const double t = k / 3.0;
            v.row(k) << 1.0, t, t * t, t * t * t;
            const VPoint2D p = s.inq_position(i + t);
            px(k) = p.x;
            py(k) = p.y;
        }
        const Eigen::Matrix4d inv = v.inverse();
        e.x.row(i) = (inv * px).transpose();
        e.y.row(i) = (inv * py).transpose();
    }
    return e;
}

void BM_BodyContoursForWarp(benchmark::State& state)
{
    const auto people = make_people();
    size_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (const auto& m : people) {
            const VContourVec w = m->inq_body_contours_for_warp(nullptr);
            for (const VContour& c : w)
                points += c.inq_no_points();
            benchmark::DoNotOptimize(w);
        }
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_BodyContoursForWarp)->Unit(benchmark::kMicrosecond);

// Every knot evaluated through its segment's cubic (s = 0, and s = 1 for the
// last knot) by Horner's rule, into one 2 x (n + 1) matrix per spline.
void BM_EigenSplinesHorner(benchmark::State& state)
{
    const auto people = make_people();
    std::vector<EigenSpline> splines;
    for (const auto& m : people)
        for (const BodyCurve* c : m->inq_curves())
            splines.push_back(to_eigen(c->spline));
    std::vector<Eigen::Matrix2Xd> out(splines.size());
    size_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (size_t i = 0; i < splines.size(); ++i) {
            const EigenSpline& e = splines[i];
            const Eigen::Index n = e.x.rows();
            Eigen::Matrix2Xd& o = out[i];
            o.resize(2, n + 1);
            for (Eigen::Index k = 0; k <= n; ++k) {
                const Eigen::Index seg = k < n ? k : n - 1;
                const double s = k < n ? 0.0 : 1.0;
                const Eigen::RowVector4d cx = e.x.row(seg), cy = e.y.row(seg);
                o(0, k) = ((cx(3) * s + cx(2)) * s + cx(1)) * s + cx(0);
                o(1, k) = ((cy(3) * s + cy(2)) * s + cy(1)) * s + cy(0);
            }
            points += static_cast<size_t>(n + 1);
            benchmark::DoNotOptimize(o.data());
        }
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_EigenSplinesHorner)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
