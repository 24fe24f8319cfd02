// The body warp on a 6000 x 4000 photograph with one standing person and
// five constraint regions (the face region and four boxes); the mesh has
// 40 points on the shorter side plus the body contours (about 3,000
// vertices).
//
// BM_SliderToPixels: one slider step: the warped arm moves, then
// ImageWarper::transform_and_warp_image renders a 1920 x 1080 view of the
// whole picture (new output control points, one constrained solve with the
// cached weights, the final mesh and the view render).
// BM_ViewRender: the view render alone (ImageWarper::warp_image through the
// current mesh). Beside it BM_OpenCVRemapView: cv::remap (bilinear) of the
// same view from the picture with a dense map precomputed from the same
// mesh (every view pixel's source point through its triangle).
// BM_Preprocess and BM_MeshRebuild: the curves flag (input control points
// and the per-vertex weights, computed anew) and the mesh flag (the
// triangulation rebuilt, then the same), each with one solve.
// Each runs on all cores (threads 0) and on one.
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "bench/bench_warp_scene.h"
#include "bench/bench_standing_person.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

constexpr int kW = 6000, kH = 4000, kViewW = 1920, kViewH = 1080;

struct Scene {
    std::unique_ptr<BodyModelProject> project;
    std::unique_ptr<ImageWarper> warper;
    VPoint2DVec arm;
    cv::Mat source;  // BGRA, the picture
    cv::Mat map_x, map_y;
};

std::unique_ptr<BodyModel> make_person()
{
    return benchperson::standing_person(5.5, 1900.0);
}

void set_arm(Scene& s, double factor)
{
    BodyCurveSet* set = s.project->inq_warped_body_model(0)->inq_curve_set(1);
    VPoint2DVec p = s.arm;
    VPoint2D mean(0, 0);
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        mean += p[i];
    mean /= p.inq_no_points();
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        p[i] = VPoint2D(mean.x + factor * (p[i].x - mean.x), p[i].y);
    set->set_bezier_curve_points(p);
    set->update_curves_from_splines();
}

void dense_map(Scene& s, const VRect& view_rect)
{
    dense_mesh_map(s.warper->inq_image_meshes(), view_rect, kViewW, kViewH, &s.map_x, &s.map_y);
}

Scene& scene()
{
    static Scene s = [] {
        Scene out;
        const cv::Mat picture = warp_bench_picture(kW, kH);
        cv::cvtColor(picture, out.source, cv::COLOR_BGR2BGRA);
        out.project = std::make_unique<BodyModelProject>(VImage(picture, true));
        auto person = make_person();
        out.project->add_new_body(person.get());
        out.project->initialise_warped_body_models(false);
        out.warper = std::make_unique<ImageWarper>(out.project.get());
        out.warper->initialise(false);
        ImageWarpConstraintManagerInterface* c = out.warper->inq_warp_constraint_manager_interface();
        for (int k = 0; k < 4; ++k) {
            VContour box(true);
            const double x = k < 2 ? 200 + 900 * k : 4300 + 700 * (k - 2);
            box.add_point(VPoint2D(x, 500));
            box.add_point(VPoint2D(x + 600, 500));
            box.add_point(VPoint2D(x + 600, 3400));
            box.add_point(VPoint2D(x, 3400));
            c->add_constraint(box);
        }
        out.arm = out.project->inq_warped_body_model(0)->inq_curve_set(1)->inq_bezier_curve_points();
        set_arm(out, 1.3);
        out.warper->apply_curve_transformation();
        std::printf("scene: %u mesh vertices, %d constraint regions\n",
                    out.warper->inq_image_meshes().inq_mesh_points_before().inq_no_points(),
                    c->inq_no_constraints());
        dense_map(out, VRect::image_rect(kViewW, kViewH));
        return out;
    }();
    return s;
}

void use_threads(int threads)
{
    const int n = threads > 0 ? threads : omp_get_num_procs();
    omp_set_num_threads(n);
    cv::setNumThreads(n);
}

void BM_SliderToPixels(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(0)));
    ZGeneralPixelMap view(kViewW, kViewH, zpf_bgra8);
    const VRect whole = VRect::image_rect(kW, kH);
    int step = 0;
    for (auto _ : state) {
        set_arm(s, 1.2 + 0.05 * (step++ % 4));
        s.warper->transform_and_warp_image(s.project->inq_image_data()->inq_p_original_mipmap(), &view, whole, 1.0);
        benchmark::DoNotOptimize(view.inq_row(0));
    }
    state.counters["preprocessings"] = s.warper->inq_no_preprocessings();
}
BENCHMARK(BM_SliderToPixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewRender(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(0)));
    ZGeneralPixelMap view(kViewW, kViewH, zpf_bgra8);
    const VRect whole = VRect::image_rect(kW, kH);
    for (auto _ : state) {
        s.warper->warp_image(s.project->inq_image_data()->inq_p_original_mipmap(), &view, whole);
        benchmark::DoNotOptimize(view.inq_row(0));
    }
}
BENCHMARK(BM_ViewRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVRemapView(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(0)));
    cv::Mat view(kViewH, kViewW, CV_8UC4);
    for (auto _ : state) {
        cv::remap(s.source, view, s.map_x, s.map_y, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(45, 45, 45, 255));
        benchmark::DoNotOptimize(view.data);
    }
}
BENCHMARK(BM_OpenCVRemapView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Preprocess(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The cached weights go too, as after a constraint change.
        s.warper->clear_warp_preprocessing();
        s.warper->set_curves_dirty();
        s.warper->apply_curve_transformation();
    }
}
BENCHMARK(BM_Preprocess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeshRebuild(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.warper->clear_warp_preprocessing();
        s.warper->set_mesh_dirty();
        s.warper->apply_curve_transformation();
    }
}
BENCHMARK(BM_MeshRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
