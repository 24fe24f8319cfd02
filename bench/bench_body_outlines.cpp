// The warp contours of four persons (BodyModel::inq_body_contours_for_warp,
// which every photo warp reads): each person's 18 curves cut into their
// visible pieces, the bridges over elbows and knees, the legs joined to the
// torso. Its peer, BM_EigenBridgeSplines, makes the same points with Eigen:
// every bridge's open spline system (the 11 unknowns of four natural
// segments, with the fits' diagonal regularisation) factorised once by
// Eigen's LU and solved for the bridge's x and y together, the bridge points
// evaluated from the solved segments, and the 18 splines of every person
// evaluated at their knots from their cubic coefficients. BM_EigenSplinesHorner
// is the knots alone: the arithmetic floor of the outline, without the
// bridges and the list building.
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <Eigen/Dense>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
// last knot) by Horner's rule, into one 2 x (n + 1) matrix per spline; the
// number of knots.
size_t horner_knots(const std::vector<EigenSpline>& splines, std::vector<Eigen::Matrix2Xd>* out)
{
    size_t points = 0;
    for (size_t i = 0; i < splines.size(); ++i) {
        const EigenSpline& e = splines[i];
        const Eigen::Index n = e.x.rows();
        Eigen::Matrix2Xd& o = (*out)[i];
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
    return points;
}

// The knots of every spline by Horner's rule (horner_knots).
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
        points += horner_knots(splines, &out);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_EigenSplinesHorner)->Unit(benchmark::kMicrosecond);

// The points each bridge is fitted through: the end of one visible piece,
// the middle point and the start of the next, as the outline chooses them
// (on each side of a limb, from the upper curve's last piece to the lower
// curve's first, when both ends are visible).
struct Bridge {
    Eigen::Matrix<double, 2, 5> p;
    // The outline's own bridge over the same ends, to check the peer by.
    VContour ours;
};

constexpr int bridge_count = 10;

std::vector<Bridge> bridges_of(const BodyModel& m)
{
    std::vector<Bridge> out;
    for (unsigned int s = 0; s < 5; ++s) {
        const BodyCurveSet* set = m.inq_curve_set(s);
        for (bool left : {true, false}) {
            std::vector<const BodyCurve*> side;
            for (const BodyCurve* c : set->inq_curves())
                if (c->params.left_of_bone == left)
                    side.push_back(c);
            if (side.size() != 2 || !side[0]->inq_start_visible() || !side[1]->inq_end_visible())
                continue;
            const VContourVec lower = side[0]->inq_visible_contours();
            const VContourVec upper = side[1]->inq_visible_contours();
            if (lower.inq_size() == 0 || upper.inq_size() == 0)
                continue;
            const VContour& a = upper.inq_vec().back();
            const VContour& b = lower[0];
            const unsigned int na = a.inq_no_points();
            const VPoint2D a1 = a.inq_point(na - 2), a2 = a.inq_point(na - 1);
            const VPoint2D b1 = b.inq_point(0), b2 = b.inq_point(1);
            const VPoint2D m1 = (a2 + b1) / 2.0, m2 = (a1 + b2) / 2.0;
            const VPoint2D middle = m1 + (m1 - m2) * 1.5;
            Bridge br;
            const VPoint2D q[5] = {a1, a2, middle, b1, b2};
            for (int k = 0; k < 5; ++k)
                br.p.col(k) << q[k].x, q[k].y;
            br.ours = set->inq_intervening_points(a, b, VPoint2D(), bridge_count);
            out.push_back(br);
        }
    }
    return out;
}

// The open fit of four segments a t^3 + b t^2 + c t + d, d the knot value:
// unknowns a0, c0 (the natural start leaves b0 = 0), then a, b, c of
// segments 1 to 3; rows: each segment reaches the next knot, slopes and
// curvatures agree at the inner knots, the natural end. The fits add
// 1e-10 to the diagonal.
constexpr int bridge_segments = 4;
constexpr int bridge_unknowns = 3 * bridge_segments - 1;
int ia(int k) { return k == 0 ? 0 : 3 * k - 1; }
int ib(int k) { return 3 * k; }
int ic(int k) { return k == 0 ? 1 : 3 * k + 1; }

Eigen::MatrixXd bridge_system()
{
    const int m = bridge_segments;
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(bridge_unknowns, bridge_unknowns);
    for (int k = 0; k < m; ++k) {
        a(k, ia(k)) += 1.0;
        if (k > 0)
            a(k, ib(k)) += 1.0;
        a(k, ic(k)) += 1.0;
    }
    for (int k = 0; k + 1 < m; ++k) {
        const int r1 = m + k, r2 = 2 * m - 1 + k;
        a(r1, ia(k)) += 3.0;
        if (k > 0)
            a(r1, ib(k)) += 2.0;
        a(r1, ic(k)) += 1.0;
        a(r1, ic(k + 1)) -= 1.0;
        a(r2, ia(k)) += 6.0;
        if (k > 0)
            a(r2, ib(k)) += 2.0;
        a(r2, ib(k + 1)) -= 2.0;
    }
    a(3 * m - 2, ia(m - 1)) += 6.0;
    a(3 * m - 2, ib(m - 1)) += 2.0;
    a.diagonal().array() += 1e-10;
    return a;
}

// The bridge's points at 1 + (2 k + 1) / count from its solved unknowns
// (one column per coordinate).
void bridge_points(const Bridge& br, const Eigen::Matrix<double, bridge_unknowns, 2>& x, Eigen::Matrix2Xd* out)
{
    out->resize(2, bridge_count);
    const double step = 2.0 / bridge_count;
    for (int k = 0; k < bridge_count; ++k) {
        const double u = 1.0 + step * (k + 0.5);
        const int seg = static_cast<int>(std::floor(u));
        const double t = u - seg;
        for (int d = 0; d < 2; ++d)
            (*out)(d, k) = ((x(ia(seg), d) * t + x(ib(seg), d)) * t + x(ic(seg), d)) * t + br.p(d, seg);
    }
}

void BM_EigenBridgeSplines(benchmark::State& state)
{
    const auto people = make_people();
    std::vector<EigenSpline> splines;
    std::vector<Bridge> bridges;
    for (const auto& m : people) {
        for (const BodyCurve* c : m->inq_curves())
            splines.push_back(to_eigen(c->spline));
        const std::vector<Bridge> b = bridges_of(*m);
        bridges.insert(bridges.end(), b.begin(), b.end());
    }
    const Eigen::Matrix<double, bridge_unknowns, bridge_unknowns> system = bridge_system();
    const Eigen::PartialPivLU<Eigen::Matrix<double, bridge_unknowns, bridge_unknowns>> lu(system);
    std::vector<Eigen::Matrix2Xd> knots(splines.size()), bridged(bridges.size());
    size_t points = 0;
    for (auto _ : state) {
        points = 0;
        points += horner_knots(splines, &knots);
        for (size_t i = 0; i < bridges.size(); ++i) {
            const Bridge& br = bridges[i];
            Eigen::Matrix<double, bridge_unknowns, 2> rhs = Eigen::Matrix<double, bridge_unknowns, 2>::Zero();
            rhs.topRows<bridge_segments>() =
                (br.p.rightCols<bridge_segments>() - br.p.leftCols<bridge_segments>()).transpose();
            const Eigen::Matrix<double, bridge_unknowns, 2> x = lu.solve(rhs);
            bridge_points(br, x, &bridged[i]);
            points += bridge_count;
            benchmark::DoNotOptimize(bridged[i].data());
        }
    }
    // The peer makes the outline's bridges.
    double largest_gap = 0.0;
    for (size_t i = 0; i < bridges.size(); ++i)
        for (int k = 0; k < bridge_count; ++k) {
            const VPoint2D q = bridges[i].ours.inq_point(static_cast<unsigned int>(k));
            largest_gap = std::max(largest_gap, std::hypot(q.x - bridged[i](0, k), q.y - bridged[i](1, k)));
        }
    if (!(largest_gap < 1e-6))
        state.SkipWithError("the Eigen bridges differ from the outline's");
    state.counters["points"] = static_cast<double>(points);
    state.counters["bridges"] = static_cast<double>(bridges.size());
}
BENCHMARK(BM_EigenBridgeSplines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
