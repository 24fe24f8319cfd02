// The bulge buster's preview in the shape tools section over a 6000 x 4000
// photograph with one person, viewed at 2.5 widget pixels per picture pixel
// on a 1280 x 720 canvas, search radius 50: the magnified map is 600 x 600.
// A bulge of k points (k = 150 and 300: 302 and 602 control points of the
// warp) lies across the pointer.
//   BM_HoverStep      one pointer move that searches again: the bulge
//                     search through the warp meshes, the cut, the contour
//                     transformation and the render of the magnified square;
//   BM_WarpTick       one 20 ms step of the held warp: the output control
//                     points, the constrained warp's mesh points, the warp
//                     of the 600 x 600 map and its conversion for display;
//   BM_RemapPeer      cv::remap of a 600 x 600 map through a map made once.
// Each on 1 thread and on all cores.
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BulgeInfo.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/BulgesEstimator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "Source/Canvas/KYBodyDrawBulgeBusterPreview.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQViewTransform.h"
#include "Source/EditModes/KYBodyModeEditTools.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "bench/bench_edit_scene.h"
#include "bench/bench_qt_main.h"

#include <benchmark/benchmark.h>

#include <QMouseEvent>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <omp.h>

#include <cmath>
#include <memory>

using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;

namespace {

constexpr int widget_w = 1280, widget_h = 720;
constexpr double view_scale = 2.5;
constexpr double radius = 50.0;

struct Scene : benchedit::EditScene {
    Scene() : benchedit::EditScene(QSizeF(widget_w, widget_h)) {}
    KYBodyModeEditTools* mode = nullptr;
    std::unique_ptr<BodySculpting::BulgesEstimator> estimator;
    std::unique_ptr<KYBodyDrawBulgeBusterPreview> preview;
    VPoint2D pointer;
    unsigned int bulge = 0;
};

std::unique_ptr<Scene>& scene_holder()
{
    return benchqt::scene_holder<Scene>();
}

Scene& scene()
{
    std::unique_ptr<Scene>& held = scene_holder();
    if (held)
        return *held;
    held = std::make_unique<Scene>();
    Scene& sc = *held;
    sc.open_picture_with_person(benchedit::noise_picture(3.0), 300.0);
    sc.mode = sc.enter_right_mode<KYBodyModeEditTools>("EDIT_TOOLS");
    if (!sc.mode)
        return sc;
    BodySculpting::BodyModelProject* doc = sc.main->inq_session()->inq_project();
    // The pointer on the middle of the longest warp contour.
    const BodySculpting::BodyModel* original = doc->inq_body_model(0);
    const HLXVisionLib::VContourVec contours = original->inq_body_contours_for_warp(original->inq_skeleton());
    for (unsigned int j = 1; j < contours.inq_size(); ++j)
        if (contours[j].inq_no_points() > contours[sc.bulge].inq_no_points())
            sc.bulge = j;
    const VContour& c = contours[sc.bulge];
    const VPoint2D p = c.inq_point(c.inq_no_points() / 2);
    sc.pointer = VPoint2D(std::round(p.x), std::round(p.y));
    sc.estimator = std::make_unique<BodySculpting::BulgesEstimator>(doc);
    sc.estimator->trace_all_contours();
    sc.preview = std::make_unique<KYBodyDrawBulgeBusterPreview>(sc.mode);
    sc.preview->set_bulges_estimator(sc.estimator.get());
    sc.preview->set_search_radius_source([] { return radius; });
    sc.preview->add_display_objects();
    VQViewTransform t;
    t.set_scale(view_scale);
    t.set_center(QPointF(sc.pointer.x, sc.pointer.y));
    sc.mode->inq_drawing_canvas()->set_transform(t);
    return sc;
}

// The bulge across the pointer: k points along the contour's direction
// within 55 px of it, the target pulled in by a bump of up to 8 px.
bool set_bulge(Scene& sc, unsigned int k)
{
    BodySculpting::BodyModel* warped = sc.main->inq_session()->inq_project()->inq_warped_body_model(0);
    BodySculpting::BulgeInfo info = warped->inq_bulges()->inq_bulge_info(sc.bulge);
    if (!info.estimated_contour || !info.warp_target_contour || !info.warp_proportion)
        return false;
    VContour e(false), t(false);
    for (unsigned int i = 0; i < k; ++i) {
        const double s = -55.0 + 110.0 * i / (k - 1);
        const double bump = 8.0 * std::exp(-(s * s) / (2 * 20.0 * 20.0));
        e.add_point(sc.pointer + VPoint2D(0.2 * s, s));
        t.add_point(sc.pointer + VPoint2D(0.2 * s + bump, s));
    }
    *info.estimated_contour = e;
    *info.warp_target_contour = t;
    *info.warp_proportion = HLXVisionLib::VArray::zeros_array(k, 1, 1);
    return true;
}

void move_pointer(Scene& sc, int dx)
{
    VQCanvas* canvas = sc.mode->inq_drawing_canvas();
    QMouseEvent e(QEvent::MouseMove, QPointF(canvas->width() / 2 + dx, canvas->height() / 2), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    sc.preview->mouse_move(&e);
}

int threads(int code)
{
    return code > 0 ? code : omp_get_num_procs();
}

// Arguments: bulge points, threads (0: all).
void BM_HoverStep(benchmark::State& state)
{
    Scene& sc = scene();
    if (!sc.mode || !sc.preview || !set_bulge(sc, static_cast<unsigned int>(state.range(0)))) {
        state.SkipWithError("the tools section did not open");
        return;
    }
    const int previous = omp_get_max_threads();
    omp_set_num_threads(threads(static_cast<int>(state.range(1))));
    int step = 0;
    // Moves of 4 widget pixels, 1.6 picture pixels: every one searches.
    for (auto _ : state)
        move_pointer(sc, (step++ % 2) ? 4 : 0);
    omp_set_num_threads(previous);
    if (!sc.preview->inq_has_bulge()) {
        state.SkipWithError("no bulge found at the pointer");
        return;
    }
    state.counters["n"] = sc.preview->zoomed_pixmap ? sc.preview->zoomed_pixmap->inq_width() : 0;
    state.counters["kept"] = sc.preview->current_contour.inq_no_points();
}
BENCHMARK(BM_HoverStep)->ArgNames({"points", "threads"})->ArgsProduct({{150, 300}, {1, 0}})->Unit(benchmark::kMillisecond);

void BM_WarpTick(benchmark::State& state)
{
    Scene& sc = scene();
    if (!sc.mode || !sc.preview || !set_bulge(sc, static_cast<unsigned int>(state.range(0)))) {
        state.SkipWithError("the tools section did not open");
        return;
    }
    move_pointer(sc, 2);
    move_pointer(sc, 0);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    sc.preview->mouse_press(&press);
    if (!sc.preview->warping) {
        state.SkipWithError("no bulge to press on");
        return;
    }
    const int previous = omp_get_max_threads();
    omp_set_num_threads(threads(static_cast<int>(state.range(1))));
    int step = 0;
    for (auto _ : state)
        sc.preview->update_warped_preview(0.01 * (1 + step++ % 100));
    omp_set_num_threads(previous);
    state.counters["n"] = sc.preview->zoomed_pixmap->inq_width();
    state.counters["control_points"] = 2 * sc.preview->current_contour.inq_no_points() + 4;
    state.counters["mesh_points"] = sc.preview->warp_transform->inq_output_mesh_points().inq_no_points();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    sc.preview->mouse_release(&release);
}
BENCHMARK(BM_WarpTick)->ArgNames({"points", "threads"})->ArgsProduct({{150, 300}, {1, 0}})->Unit(benchmark::kMillisecond);

// The peer: cv::remap of the 600 x 600 map through a map made once.
void BM_RemapPeer(benchmark::State& state)
{
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threads(static_cast<int>(state.range(0))));
    constexpr int n = 600;
    cv::Mat map(n, n, CV_8UC4), out;
    cv::randu(map, cv::Scalar::all(30), cv::Scalar::all(220));
    cv::Mat map_x(n, n, CV_32FC1), map_y(n, n, CV_32FC1);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            map_x.at<float>(y, x) = static_cast<float>(x + 6.0 * std::exp(-((y - 300.0) * (y - 300.0)) / 8000.0));
            map_y.at<float>(y, x) = static_cast<float>(y);
        }
    for (auto _ : state) {
        cv::remap(map, out, map_x, map_y, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(previous);
}
BENCHMARK(BM_RemapPeer)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchqt::run(argc, argv, [] { scene_holder().reset(); });
}
