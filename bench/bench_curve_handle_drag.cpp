// One step of a curve-handle drag in the curve markup stage, as every mouse
// move costs it: the handle command (the stretch's constraints cleared, the
// curve constrained through the point and the set refitted, two curve-set
// copies), its redo merged into the open step on the undo stack, and the
// stage's redraw painted into a 2560 x 1440 picture of the view of a 24 MP
// photograph. Peers in the same run: the bare refit of the same set
// (BodyCurveSetPositioner::update_curve_set) and the bare redraw and paint.
// And the refit on releasing a joint: the set refitted to the bones, the
// 58 handles' regions recomputed and the spine refitted after the limb.
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Canvas/KYBodyDrawAdjustCurveBone.h"
#include "Source/Canvas/KYBodyDrawCurveHandle.h"
#include "Source/Canvas/KYBodyDrawCurveRegion.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/CommandAdjustCurveMoveHandle.h"
#include "Source/Modes/KYBodyModeMarkupAdjustCurve.h"
#include "Source/Session/KYBodySession.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QUndoStack>

#include <opencv2/core.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

constexpr int widget_w = 2560, widget_h = 1440;
constexpr int picture_w = 6000, picture_h = 4000;

struct Scene {
    std::unique_ptr<KYBodyMain> main;
    std::unique_ptr<KYBodyModeMarkupAdjustCurve> mode;
    std::unique_ptr<VQCanvas> canvas;
    QImage target{widget_w, widget_h, QImage::Format_ARGB32_Premultiplied};
    int handle = -1;
    VPoint2D start;
};

std::unique_ptr<Scene>& scene_holder()
{
    static std::unique_ptr<Scene> s;
    return s;
}

Scene& scene()
{
    std::unique_ptr<Scene>& held = scene_holder();
    if (held)
        return *held;
    held = std::make_unique<Scene>();
    Scene& sc = *held;
    sc.main = std::make_unique<KYBodyMain>(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false);
    cv::Mat picture(picture_h, picture_w, CV_8UC3);
    cv::randu(picture, cv::Scalar(40, 40, 40), cv::Scalar(200, 200, 200));
    sc.main->inq_session()->set_project(
        std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(picture, true)));
    // A standing person filling the photograph's height, its curves laid
    // out under the curve table's prior.
    const std::vector<VPoint2D> joints = {{200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370},
                                          {150, 205}, {135, 290}, {125, 370}, {200, 380}, {232, 390}, {238, 510},
                                          {242, 630}, {168, 390}, {162, 510}, {158, 630}};
    std::vector<VPoint2D> placed;
    for (const VPoint2D& p : joints)
        placed.emplace_back(1800 + 6.0 * p.x, 6.0 * p.y);
    BodySculpting::BodyModelProject* project = sc.main->inq_session()->inq_project();
    auto model = std::make_unique<BodySculpting::BodyModel>(
        BodySculpting::SkeletonInitialiser::make_skeleton_from_points(HLXVisionLib::VPoint2DVec(placed)), project);
    model->init_curve_sets();
    model->compute_curve_stats();
    model->update_curve_sets();
    project->inq_body_models()->push_back(model.release());
    sc.main->inq_session()->set_current_body_index(0);
    KYBodyModeMarkupAdjustCurve* mode = new KYBodyModeMarkupAdjustCurve(sc.main.get());
    sc.mode.reset(mode);
    mode->curve_handles.assign(KYBodyMarkupCurveHandle::no_handles, KYBodyMarkupCurveHandle());
    for (int i = 0; i < KYBodyMarkupCurveHandle::no_handles; ++i) {
        mode->curve_handles[i].initialise(sc.main->inq_session());
        mode->curve_handles[i].set_handle_index(i);
    }
    // The stage's drawables on a canvas of the benchmark's own.
    sc.canvas = std::make_unique<VQCanvas>();
    sc.canvas->resize(widget_w, widget_h);
    sc.canvas->set_view_bounds(QRectF(0, 0, picture_w, picture_h));
    sc.canvas->fit_bounds_to_view();
    for (int c = 0; c < 4; ++c) {
        auto* o = new KYBodyDrawCurveSpline(nullptr, nullptr);
        sc.canvas->add(o);
        mode->curve_overlays.push_back(o);
    }
    mode->region_overlay = new KYBodyDrawCurveRegion();
    sc.canvas->add(mode->region_overlay);
    mode->bone_overlay = new KYBodyDrawAdjustCurveBone();
    sc.canvas->add(mode->bone_overlay);
    for (int j = 0; j < 16; ++j) {
        mode->joint_handles.push_back(new KYBodyDrawCurveHandle());
        sc.canvas->add(mode->joint_handles.back());
    }
    for (int i = 0; i < KYBodyMarkupCurveHandle::no_handles; ++i) {
        mode->curve_handle_overlays.push_back(new KYBodyDrawCurveHandle());
        sc.canvas->add(mode->curve_handle_overlays.back());
    }
    mode->set_ready_to_draw_flag(true);
    mode->update_curve_set_after_bone_move(0);
    mode->draw();
    // The right arm's handle of along index 1 on the upper curve.
    sc.handle = 1;
    mode->curve_handles[sc.handle].update_position_from_curve();
    sc.start = mode->curve_handles[sc.handle].inq_canvas_position();
    return sc;
}

void paint(Scene& sc)
{
    sc.target.fill(Qt::transparent);
    QPainter painter(&sc.target);
    sc.canvas->paint(&painter);
}

// A point on a small circle about the handle's start inside its region.
VPoint2D step_point(const Scene& sc, int k)
{
    const double a = 0.07 * (k % 90);
    return sc.start + VPoint2D(15.0 * std::cos(a), 15.0 * std::sin(a));
}

void BM_CurveHandleDragStep(benchmark::State& state)
{
    Scene& sc = scene();
    QUndoStack* stack = sc.main->inq_undo_stack();
    stack->clear();
    sc.mode->curve_handle_overlays[sc.handle]->dragging = true;
    int k = 0;
    for (auto _ : state) {
        stack->push(new CommandAdjustCurveMoveHandle(sc.mode.get(), sc.handle, step_point(sc, k++), false));
        paint(sc);
        benchmark::DoNotOptimize(sc.target.constBits());
    }
    sc.mode->curve_handle_overlays[sc.handle]->dragging = false;
    state.counters["undo_steps"] = stack->count();
}
BENCHMARK(BM_CurveHandleDragStep)->Unit(benchmark::kMillisecond);

void BM_UpdateCurveSetPeer(benchmark::State& state)
{
    Scene& sc = scene();
    BodySculpting::BodyCurveSet* set = sc.mode->inq_current_set();
    for (auto _ : state) {
        set->inq_curve_positioner()->update_curve_set();
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_UpdateCurveSetPeer)->Unit(benchmark::kMillisecond);

void BM_RedrawAndPaintPeer(benchmark::State& state)
{
    Scene& sc = scene();
    for (auto _ : state) {
        sc.mode->draw();
        paint(sc);
        benchmark::DoNotOptimize(sc.target.constBits());
    }
}
BENCHMARK(BM_RedrawAndPaintPeer)->Unit(benchmark::kMillisecond);

void BM_ReleaseRefit(benchmark::State& state)
{
    Scene& sc = scene();
    // The refit prints its progress lines; they are not what is measured.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
        dup2(null, 1);
    for (auto _ : state) {
        sc.mode->update_curve_set_after_bone_move(0);
        benchmark::DoNotOptimize(sc.mode->curve_handles.data());
    }
    std::fflush(stdout);
    if (saved >= 0)
        dup2(saved, 1);
    if (null >= 0)
        close(null);
    if (saved >= 0)
        close(saved);
}
BENCHMARK(BM_ReleaseRefit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The canvas is a widget and the stage a Qt object: both go before the
    // application.
    scene_holder().reset();
    return 0;
}
