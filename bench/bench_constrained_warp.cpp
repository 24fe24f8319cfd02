// The constrained MLS warp's hot path: a re-warp (new output control points,
// then the output mesh) of a 100 x 150 mesh (15 000 vertices) over a
// 6000 x 4000 photograph with 300 control points on a body-like outline,
// without regions and with five (brushed Fixed, brushed Rigid, line-only
// Translation, Vector, border), on one thread and on all cores. Beside it
// in the same run:
//   a plain affine MLS written with Eigen over the same points and weights
//                                         (the no-region peer)
//   the preprocessing (weights, means, moment inverses)
//   the mesh-to-control-point weight table against cv::batchDistance of
//                                         the same points (NORM_L2)
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerSolver.h"

#include <Eigen/Dense>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_body_scene.h"

using namespace HLXVisionLib;

namespace {

using benchscene::body_outline;
using benchscene::kH;
using benchscene::kW;
using benchscene::mesh_points;

// The outline slimmed towards its centre line by a factor.
VPoint2DVec slimmed(const VPoint2DVec& p, double factor)
{
    VPoint2DVec q;
    // With factor 0.9 a point at x = 3300 moves to 3270 and drops by 2 in y; with 0.92 it moves to
    // 3276 and drops by 1.6.
    for (unsigned int k = 0; k < p.inq_no_points(); ++k)
        q.push_back(VPoint2D(3000.0 + (p.inq(k).x - 3000.0) * factor, p.inq(k).y + 20.0 * (1.0 - factor)));
    return q;
}

// Paints a filled shape into a crop the size of the box, then compresses it together with the
// box's place in the full kW x kH picture, so no picture-sized mask is needed.
VCharCompressedArray brushed(cv::Rect box, bool ellipse)
{
    cv::Mat crop = cv::Mat::zeros(box.height, box.width, CV_8UC1);
    // Both shapes stay clear of the crop's border. A 600 x 500 box gives an ellipse centred on
    // (300, 250) with half-axes 298 and 248; a 700 x 600 box gives a 696 x 596 rectangle starting
    // at (2, 2).
    if (ellipse)
        cv::ellipse(crop, cv::Point(box.width / 2, box.height / 2), cv::Size(box.width / 2 - 2, box.height / 2 - 2), 0,
                    0, 360, 255, cv::FILLED);
    else
        cv::rectangle(crop, cv::Rect(2, 2, box.width - 4, box.height - 4), 255, cv::FILLED);
    // cv::Mat::zeros allocates the rows without padding, so the bare data pointer with rows and
    // columns describes the whole crop.
    const VImage image(crop.data, static_cast<unsigned int>(crop.rows), static_cast<unsigned int>(crop.cols), 1);
    return VCharCompressedArray(image, VRect(VPoint2D(box.x, box.y), VPoint2D(box.x + box.width, box.y + box.height)),
                                VRect::image_rect(kW, kH));
}

// Without regions the manager comes back empty and the mesh goes unused; with them it carries five
// constraints, the border one being built from the mesh that the caller later warps.
std::shared_ptr<VWarpConstraintManager> manager(bool regions, const VPoint2DVec& mesh)
{
    auto m = std::make_shared<VWarpConstraintManager>();
    if (!regions)
        return m;
    m->add_new_constraint(VConstrainedWarpRegionBase::create_constraint(brushed(cv::Rect(500, 400, 600, 500), true),
                                                                        "Fixed"));
    m->add_new_constraint(VConstrainedWarpRegionBase::create_constraint(brushed(cv::Rect(4600, 500, 700, 600), false),
                                                                        "Rigid"));
    // This region starts from the whole picture rectangle instead of a brushed mask; its line is
    // attached before the region joins the manager.
    auto line = VConstrainedWarpRegionBase::create_constraint(VRect(kW, kH), "Translation");
    VLineSegment2DVec lines;
    lines.add(VLineSegment2D(VPoint2D(300, 3600), VPoint2D(5700, 3650)));
    line->set_constraint_lines(lines);
    m->add_new_constraint(line);
    auto vector = VConstrainedWarpRegionBase::create_constraint(brushed(cv::Rect(4700, 2200, 800, 900), true), "Vector");
    const double direction[2] = {0.0, 1.0};
    // The cast relies on the name "Vector" above producing a VConstrainedWarpRegionVector. The
    // direction (0, 1) points along y, down the picture.
    std::dynamic_pointer_cast<VConstrainedWarpRegionVector>(vector)->set_constrained_vector(VArray(direction, 2u));
    m->add_new_constraint(vector);
    m->add_border_constraint(kW, kH, mesh);
    return m;
}

struct Scene {
    VPoint2DVec mesh = mesh_points();
    VPoint2DVec cps = body_outline();
    // Built from cps, so it has to be declared after it: members are initialised in declaration
    // order. Two different outlines let a benchmark change the output points from pass to pass.
    VPoint2DVec moved[2] = {slimmed(cps, 0.9), slimmed(cps, 0.92)};
};

// Built on first use and then shared read-only by the benchmarks, which call it before their timed
// loops so that the building is not measured.
const Scene& scene()
{
    static const Scene s;
    return s;
}

// Reads the second benchmark argument, so each benchmark that calls this has to register two, even
// where the first one is not used.
void set_threads(benchmark::State& state)
{
    omp_set_num_threads(state.range(1) ? omp_get_num_procs() : 1);
}

void BM_Rewarp(benchmark::State& state)
{
    set_threads(state);
    const Scene& s = scene();
    VTransform2DConstrainedMLSAff mls(manager(state.range(0) != 0, s.mesh));
    mls.set_input_control_points(s.cps);
    mls.set_input_mesh_points(s.mesh);
    mls.preprocess();
    // One complete re-warp runs before the clock starts, so work done only on the first request
    // stays out of the figures.
    mls.set_output_control_points(s.moved[1]);
    benchmark::DoNotOptimize(mls.inq_output_mesh_points());
    int k = 0;
    for (auto _ : state) {
        // k runs 1, 0, 1, 0, so from the second pass on the output points differ from those of the
        // pass before. Reading the mesh afterwards belongs to the timed work.
        mls.set_output_control_points(s.moved[k ^= 1]);
        benchmark::DoNotOptimize(mls.inq_output_mesh_points().inq_no_points());
    }
}
// Wall-clock time is used because CPU time is by default taken from the main thread alone and
// would miss the work of the other OpenMP threads.
BENCHMARK(BM_Rewarp)
    ->ArgNames({"regions", "all_cores"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The plain affine MLS of every vertex from the same weights, with Eigen's
// 2 x 2 products and inverse.
void BM_EigenAffineMLS(benchmark::State& state)
{
    set_threads(state);
    const Scene& s = scene();
    auto m = manager(false, s.mesh);
    const VArray& W = m->inq_mesh_vertex_to_cp_weights(s.cps, s.mesh, false);
    const unsigned int V = s.mesh.inq_no_points(), K = s.cps.inq_no_points();
    Eigen::Matrix<double, Eigen::Dynamic, 2> P(K, 2), Q(K, 2);
    for (unsigned int j = 0; j < K; ++j) {
        P.row(j) << s.cps.inq(j).x, s.cps.inq(j).y;
        Q.row(j) << s.moved[0].inq(j).x, s.moved[0].inq(j).y;
    }
    std::vector<Eigen::Vector2d> out(V);
    // Wm is a view of W's data, not a copy, with one row per vertex and one column per control
    // point; W has to stay valid through the loop.
    const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> Wm(
        W.inq_data_ptr(), V, K);
    for (auto _ : state) {
#pragma omp parallel for schedule(static)
        // Each pass writes only out[i], so the threads need no locking; every vertex costs the
        // same, which suits a static schedule.
        for (long long i = 0; i < static_cast<long long>(V); ++i) {
            const auto w = Wm.row(i);
            const double g = w.sum();
            // The weighted centroids of the input and output control points. Measuring both sets
            // from them removes the translation, which is added back as qs at the end.
            const Eigen::RowVector2d ps = (w * P) / g, qs = (w * Q) / g;
            const Eigen::Matrix<double, Eigen::Dynamic, 2> ph = P.rowwise() - ps, qh = Q.rowwise() - qs;
            // M sums w * p^T p over the centred input points, and B sums w * p^T q. M can be
            // inverted only if the control points do not all lie on one line.
            const Eigen::Matrix2d M = ph.transpose() * w.transpose().asDiagonal() * ph;
            const Eigen::Matrix2d B = ph.transpose() * w.transpose().asDiagonal() * qh;
            const Eigen::RowVector2d v(s.mesh.inq(static_cast<unsigned int>(i)).x,
                                       s.mesh.inq(static_cast<unsigned int>(i)).y);
            // The least-squares affine map applied to the vertex. If Q equalled P, B would equal M
            // and qs would equal ps, so the vertex would come back unchanged.
            out[static_cast<size_t>(i)] = ((v - ps) * M.inverse() * B + qs).transpose();
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EigenAffineMLS)->ArgNames({"regions", "all_cores"})->Args({0, 0})->Args({0, 1})->Unit(
    benchmark::kMillisecond)->UseRealTime();

void BM_Preprocess(benchmark::State& state)
{
    set_threads(state);
    const Scene& s = scene();
    auto m = manager(false, s.mesh);
    VTransform2DConstrainedMLSAff mls(m);
    mls.set_input_control_points(s.cps);
    mls.set_input_mesh_points(s.mesh);
    for (auto _ : state) {
        // Both resets precede preprocess() so that a pass does not start from the weights left by
        // the one before. The solver is reached through m, the manager that mls was built with.
        mls.delete_null_output_cp_weights();
        m->inq_solver().reset_mesh_to_cp_weights();
        mls.preprocess();
    }
}
BENCHMARK(BM_Preprocess)->ArgNames({"regions", "all_cores"})->Args({0, 0})->Args({0, 1})->Unit(
    benchmark::kMillisecond)->UseRealTime();

void BM_WeightTable(benchmark::State& state)
{
    set_threads(state);
    const Scene& s = scene();
    auto m = manager(false, s.mesh);
    for (auto _ : state) {
        // The reset makes each pass build the table again; without it the loop could time no more
        // than a lookup.
        m->inq_solver().reset_mesh_to_cp_weights();
        benchmark::DoNotOptimize(m->inq_mesh_vertex_to_cp_weights(s.cps, s.mesh, false).inq_data_ptr());
    }
}
BENCHMARK(BM_WeightTable)->ArgNames({"regions", "all_cores"})->Args({0, 0})->Args({0, 1})->Unit(
    benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVBatchDistance(benchmark::State& state)
{
    set_threads(state);
    // OpenCV keeps its own thread setting, so it is set to match the OpenMP one.
    cv::setNumThreads(state.range(1) ? omp_get_num_procs() : 1);
    const Scene& s = scene();
    // The points are copied to float rows before the timing, because batchDistance does not take
    // doubles.
    cv::Mat a(static_cast<int>(s.mesh.inq_no_points()), 2, CV_32F), b(static_cast<int>(s.cps.inq_no_points()), 2, CV_32F);
    for (unsigned int i = 0; i < s.mesh.inq_no_points(); ++i) {
        a.at<float>(static_cast<int>(i), 0) = static_cast<float>(s.mesh.inq(i).x);
        a.at<float>(static_cast<int>(i), 1) = static_cast<float>(s.mesh.inq(i).y);
    }
    for (unsigned int j = 0; j < s.cps.inq_no_points(); ++j) {
        b.at<float>(static_cast<int>(j), 0) = static_cast<float>(s.cps.inq(j).x);
        b.at<float>(static_cast<int>(j), 1) = static_cast<float>(s.cps.inq(j).y);
    }
    cv::Mat d;
    for (auto _ : state) {
        // With no neighbour count given, the full table is computed: 15000 vertices by 300 control
        // points, or 4.5 million distances. d is allocated on the first pass and reused after it.
        cv::batchDistance(a, b, d, CV_32F, cv::noArray(), cv::NORM_L2);
        benchmark::DoNotOptimize(d.data);
    }
}
BENCHMARK(BM_OpenCVBatchDistance)->ArgNames({"regions", "all_cores"})->Args({0, 0})->Args({0, 1})->Unit(
    benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
