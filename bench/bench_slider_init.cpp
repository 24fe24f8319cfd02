// The whole slider initialisation of one person on a 6000 x 4000 project:
// the targets, the three parallel loops of slider configurations and the
// check of the top-level sliders against the image warper's folding, on one
// thread and on all cores. Beside it, as a floor, one dense affine
// moving-least-squares solve in Eigen per slider configuration: the
// person's warp contour points as control points, evaluated at every
// vertex of a 150 x 100 mesh over the picture.
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Sliders/KYBodySliderControlBase.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace {

using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using HLXVisionLib::VPoint2D;

// The number of curve-slider configurations of one initialisation: the
// whole-body slider, the 31 of the first loop, the seven skeleton changes,
// the six group builders and "slim".
constexpr int configurations = 46;

struct Scene {
    Scene()
    {
        cv::Mat picture(4000, 6000, CV_8UC3, cv::Scalar(200, 180, 160));
        project = std::make_unique<BodyModelProject>(HLXVisionLib::VImage(picture, true));
        std::vector<VPoint2D> p = bodytest::standing_points();
        for (VPoint2D& q : p)
            q = VPoint2D(3000 + 6.0 * (q.x - 200), 300 + 5.5 * q.y);
        auto person = bodytest::table_model(
            BodySculpting::SkeletonInitialiser::make_skeleton_from_points(HLXVisionLib::VPoint2DVec(p)));
        for (BodySculpting::BodyCurve* c : person->inq_curves())
            c->reset_visibility_partition();
        project->add_new_body(person.get());
        project->initialise_warped_body_models(false);
        warper = std::make_unique<BodySculpting::ImageWarper>(project.get());
        warper->initialise(false);
    }
    std::unique_ptr<BodyModelProject> project;
    std::unique_ptr<BodySculpting::ImageWarper> warper;
    const HLXVisionLib::VRect rect{VPoint2D(3000, 2000), 6000, 4000, 0};
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_SliderInit(benchmark::State& state)
{
    HLXVisionLib::VQuietWarnings quiet;
    Scene& s = scene();
    const int before = omp_get_max_threads();
    omp_set_num_threads(state.range(0) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(0)));
    for (auto _ : state) {
        KYBodySliderControlBase control;
        control.init(s.project->inq_body_model(0), s.project->inq_warped_body_model(0), s.rect, s.warper.get());
        benchmark::DoNotOptimize(control.inq_root());
    }
    omp_set_num_threads(before);
    state.counters["threads"] = state.range(0) == 0 ? omp_get_num_procs() : state.range(0);
}
BENCHMARK(BM_SliderInit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EigenAffineMLSFloor(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<VPoint2D> control;
    for (const HLXVisionLib::VContour& c : s.project->inq_body_model(0)->inq_body_contours_for_warp())
        for (unsigned int i = 0; i < c.inq_no_points(); ++i)
            control.push_back(c.inq_point(i));
    const Eigen::Index n = static_cast<Eigen::Index>(control.size());
    Eigen::ArrayXd px(n), py(n), qx(n), qy(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        px[i] = control[i].x;
        py[i] = control[i].y;
        qx[i] = control[i].x * 1.01 + 3.0;
        qy[i] = control[i].y * 0.99 - 2.0;
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (int k = 0; k < configurations; ++k) {
            for (int gy = 0; gy < 100; ++gy) {
                for (int gx = 0; gx < 150; ++gx) {
                    const double vx = 40.0 * gx, vy = 40.0 * gy;
                    const Eigen::ArrayXd w = 1.0 / ((px - vx).square() + (py - vy).square() + 1e-2);
                    const double ws = w.sum();
                    const double pcx = (w * px).sum() / ws, pcy = (w * py).sum() / ws;
                    const double qcx = (w * qx).sum() / ws, qcy = (w * qy).sum() / ws;
                    const Eigen::ArrayXd ax = px - pcx, ay = py - pcy, bx = qx - qcx, by = qy - qcy;
                    Eigen::Matrix2d m;
                    m << (w * ax * ax).sum(), (w * ax * ay).sum(), (w * ax * ay).sum(), (w * ay * ay).sum();
                    Eigen::Matrix2d r;
                    r << (w * ax * bx).sum(), (w * ax * by).sum(), (w * ay * bx).sum(), (w * ay * by).sum();
                    const Eigen::Matrix2d a = m.ldlt().solve(r);
                    sum += (vx - pcx) * a(0, 0) + (vy - pcy) * a(1, 0) + qcx;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["control_points"] = static_cast<double>(n);
}
BENCHMARK(BM_EigenAffineMLSFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
