// One shape-slider move to warped view pixels on a 6000 x 4000 photograph
// with one standing person, the image warper prepared with its body
// constraints and five user regions (boxes beside and behind the person).
//
// BM_SliderMove/<slider>: the slider's new shape vector, the whole tree (47
// sliders) updated from it and the warped person's curves set from it
// (set_model_curves), for "slim" and "built".
// BM_ViewRender/<view>: the right canvas's render after the move: new
// output control points, the constrained MLS re-solve, the final mesh and
// the warp into the view's 2560 x 1440 pixel map (view 0: the whole
// picture; view 1: 1:1 around the body).
// BM_ViewWarp/<view>: the warp alone of that render (the mesh already
// solved), and BM_ViewSolve the re-solve alone.
// BM_SliderMoveToPixels/<slider>/<view>: the two together, one slider
// step as the user sees it.
// BM_OpenCVRemapFloor/<view>: the floor, cv::remap (bilinear) of the same
// view through a dense map of the same final mesh's source point per view
// pixel, precomputed.
// Each runs on one thread and on all cores (threads 0).
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderControlBase.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "bench/bench_warp_scene.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

constexpr int kW = 6000, kH = 4000, kViewW = 2560, kViewH = 1440;
const char* const kSliders[] = {"slim", "built"};

struct Scene {
    std::unique_ptr<BodyModelProject> project;
    std::unique_ptr<ImageWarper> warper;
    std::unique_ptr<KYBodySliderControlBase> control;
    VArray shape;
    cv::Mat source;  // BGRA, the picture
    std::array<VRect, 2> views;
    std::array<cv::Mat, 2> map_x, map_y;
};

// The view rectangle: the whole picture, or 1:1 around the body's middle.
VRect view_rect(int view)
{
    if (view == 0)
        return VRect::image_rect(kW, kH);
    return VRect(VPoint2D(3000, 2000), kViewW, kViewH, 0.0);
}

Scene& scene()
{
    static Scene s = [] {
        VQuietWarnings quiet;
        Scene out;
        const cv::Mat picture = warp_bench_picture(kW, kH);
        cv::cvtColor(picture, out.source, cv::COLOR_BGR2BGRA);
        out.project = std::make_unique<BodyModelProject>(VImage(picture, true));
        std::vector<VPoint2D> p = bodytest::standing_points();
        for (VPoint2D& q : p)
            q = VPoint2D(3000 + 6.0 * (q.x - 200), 300 + 5.5 * q.y);
        auto person = bodytest::table_model(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)));
        for (BodyCurve* c : person->inq_curves())
            c->reset_visibility_partition();
        out.project->add_new_body(person.get());
        out.project->initialise_warped_body_models(false);
        out.warper = std::make_unique<ImageWarper>(out.project.get());
        out.warper->initialise(false);
        ImageWarpConstraintManagerInterface* c = out.warper->inq_warp_constraint_manager_interface();
        for (int k = 0; k < 5; ++k) {
            VContour box(true);
            const double x = k < 2 ? 200 + 900 * k : 4300 + 550 * (k - 2);
            const double y = k == 4 ? 2600 : 500;
            box.add_point(VPoint2D(x, y));
            box.add_point(VPoint2D(x + 450, y));
            box.add_point(VPoint2D(x + 450, y + 900 + (k == 4 ? 0 : 1900)));
            box.add_point(VPoint2D(x, y + 900 + (k == 4 ? 0 : 1900)));
            c->add_constraint(box);
        }
        out.control = std::make_unique<KYBodySliderControlBase>();
        out.control->init(out.project->inq_body_model(0), out.project->inq_warped_body_model(0),
                          VRect::image_rect(kW, kH), out.warper.get());
        out.shape = out.control->update_sliders_from_model(out.project->inq_warped_body_model(0));
        out.warper->apply_curve_transformation();
        int sliders = 0;
        std::vector<const KYBodySliderBase*> todo = {out.control->inq_root()};
        while (!todo.empty()) {
            const KYBodySliderBase* n = todo.back();
            todo.pop_back();
            sliders += n != out.control->inq_root();
            for (const KYBodySliderBase* child : n->inq_children())
                todo.push_back(child);
        }
        std::printf("scene: %u mesh vertices, %d constraint regions, %d sliders\n",
                    out.warper->inq_image_meshes().inq_mesh_points_before().inq_no_points(),
                    c->inq_no_constraints(), sliders);
        for (int v = 0; v < 2; ++v) {
            out.views[v] = view_rect(v);
            dense_mesh_map(out.warper->inq_image_meshes(), out.views[v], kViewW, kViewH, &out.map_x[v], &out.map_y[v]);
        }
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

// One step of the named slider (alternating between two values): the new
// vector, every slider from it and the warped person's curves.
void slider_step(Scene& s, const char* name, int step)
{
    KYBodySliderBase* slider = s.control->inq_slider(VString(name));
    if (!slider)
        return;
    const double value = step % 2 ? 0.8 : 0.7;
    s.shape = slider->update_shape_vector_from_slider(s.shape, value);
    s.control->update_sliders_from_shape_vector(s.shape, slider->element_mask);
    s.control->set_model_curves(s.project->inq_warped_body_model(0), s.shape);
}

// The right canvas's render of the view after a move.
void render(Scene& s, int view_index, ZGeneralPixelMap* view)
{
    s.warper->transform_and_warp_image(s.project->inq_image_data()->inq_p_original_mipmap(), view,
                                       s.views[view_index], 1.0);
    benchmark::DoNotOptimize(view->inq_row(0));
}

void BM_SliderMove(benchmark::State& state)
{
    VQuietWarnings quiet;
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(1)));
    int step = 0;
    for (auto _ : state)
        slider_step(s, kSliders[state.range(0)], step++);
    state.SetLabel(kSliders[state.range(0)]);
}
BENCHMARK(BM_SliderMove)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewRender(benchmark::State& state)
{
    VQuietWarnings quiet;
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(1)));
    ZGeneralPixelMap view(kViewW, kViewH, zpf_bgra8);
    int step = 0;
    for (auto _ : state) {
        // The move itself is outside the timing: only the render of it.
        state.PauseTiming();
        slider_step(s, "slim", step++);
        state.ResumeTiming();
        render(s, static_cast<int>(state.range(0)), &view);
    }
    state.SetLabel(state.range(0) == 0 ? "whole picture" : "1:1");
}
BENCHMARK(BM_ViewRender)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewWarp(benchmark::State& state)
{
    VQuietWarnings quiet;
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(1)));
    ZGeneralPixelMap view(kViewW, kViewH, zpf_bgra8);
    s.warper->apply_curve_transformation();
    for (auto _ : state) {
        s.warper->warp_image(s.project->inq_image_data()->inq_p_original_mipmap(), &view,
                             s.views[static_cast<size_t>(state.range(0))], 1.0);
        benchmark::DoNotOptimize(view.inq_row(0));
    }
    state.SetLabel(state.range(0) == 0 ? "whole picture" : "1:1");
}
BENCHMARK(BM_ViewWarp)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewSolve(benchmark::State& state)
{
    VQuietWarnings quiet;
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        slider_step(s, "slim", step++);
        state.ResumeTiming();
        s.warper->apply_curve_transformation();
    }
}
BENCHMARK(BM_ViewSolve)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SliderMoveToPixels(benchmark::State& state)
{
    VQuietWarnings quiet;
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(2)));
    ZGeneralPixelMap view(kViewW, kViewH, zpf_bgra8);
    int step = 0;
    for (auto _ : state) {
        slider_step(s, kSliders[state.range(0)], step++);
        render(s, static_cast<int>(state.range(1)), &view);
    }
    state.SetLabel(std::string(kSliders[state.range(0)]) + (state.range(1) == 0 ? ", whole picture" : ", 1:1"));
}
BENCHMARK(BM_SliderMoveToPixels)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OpenCVRemapFloor(benchmark::State& state)
{
    Scene& s = scene();
    use_threads(static_cast<int>(state.range(1)));
    cv::Mat view(kViewH, kViewW, CV_8UC4);
    const int v = static_cast<int>(state.range(0));
    for (auto _ : state) {
        cv::remap(s.source, view, s.map_x[v], s.map_y[v], cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                  cv::Scalar(45, 45, 45, 255));
        benchmark::DoNotOptimize(view.data);
    }
    state.SetLabel(v == 0 ? "whole picture" : "1:1");
}
BENCHMARK(BM_OpenCVRemapFloor)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
