// One step of a brush stroke in the shape tools section, as every pointer
// move of a drag or every 20 ms tick of a held expand costs it: the step's
// command built (the brush applied to the image warper's curves, skeletons
// and mesh, the warped persons copied before and after), pushed and merged
// into the stroke, and its redo rendering the right canvas's 2560 x 1440
// view of a 6000 x 4000 photograph with one person. Drag and expand at
// radius 50, 150 and 300 pixels, on 1 thread and on all cores. The floor in
// the same run: cv::remap of a picture of the view's size through a
// precomputed map.
#include "BodySculpting/Model/BodyModelFace.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyDrawCircleCursor.h"
#include "Source/EditModes/CommandToolsWarp.h"
#include "Source/EditModes/KYBodyModeEditTools.h"
#include "bench/bench_edit_scene.h"
#include "bench/bench_qt_main.h"

#include <benchmark/benchmark.h>

#include <QUndoStack>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <omp.h>

#include <cmath>
#include <memory>

namespace {

constexpr int widget_w = 2560, widget_h = 1440;

struct Scene : benchedit::EditScene {
    Scene() : benchedit::EditScene(QSizeF(widget_w, widget_h)) {}
    KYBodyModeEditTools* mode = nullptr;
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
    // The standing figure six times its size in the middle of the picture.
    sc.open_picture_with_person(benchedit::noise_picture(3.0), 300.0);
    sc.mode = sc.enter_right_mode<KYBodyModeEditTools>("EDIT_TOOLS");
    sc.main->inq_view_manager()->set_to_picture();
    return sc;
}

int threads(int code)
{
    return code > 0 ? code : omp_get_num_procs();
}

// Arguments: tool (1 drag, 2 expand), radius in pixels, threads (0: all).
void BM_ToolsStrokeStep(benchmark::State& state)
{
    Scene& sc = scene();
    if (!sc.mode || !sc.mode->inq_circle_cursor()->cursor_draw) {
        state.SkipWithError("the tools section did not open");
        return;
    }
    const int previous = omp_get_max_threads();
    omp_set_num_threads(threads(static_cast<int>(state.range(2))));
    KYBodyModeEditTools* mode = sc.mode;
    if (state.range(0) == KYBodyModeEditTools::TOOL_DRAG)
        mode->set_drag_tool();
    else
        mode->set_expand_tool();
    const double face = sc.main->inq_session()->inq_project()->inq_body_model(0)->inq_face()->inq_face_rect().width;
    mode->inq_circle_cursor()->set_cursor_size(static_cast<double>(state.range(1)) / face, true);
    QUndoStack* stack = sc.main->inq_undo_stack();
    // On the left outline of the waist.
    const HLXVisionLib::VPoint2D start(2650.0, 2000.0);
    mode->inq_circle_cursor()->set_position(start);
    stack->push(new CommandToolsWarp(mode, true, start));
    HLXVisionLib::VPoint2D at = start;
    int step = 0;
    for (auto _ : state) {
        const HLXVisionLib::VPoint2D from = at;
        at = HLXVisionLib::VPoint2D(start.x + ((step++ % 2) ? 0.0 : -4.0), start.y);
        mode->inq_circle_cursor()->set_position(at);
        stack->push(new CommandToolsWarp(mode, false, from));
    }
    // The stroke off the picture again.
    stack->undo();
    omp_set_num_threads(previous);
    state.counters["radius_px"] = mode->inq_brush_radius_in_pixels();
}
BENCHMARK(BM_ToolsStrokeStep)
    ->ArgNames({"tool", "radius", "threads"})
    ->ArgsProduct({{1, 2}, {50, 150, 300}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The floor: cv::remap of a picture of the view's size through a map made
// once.
void BM_RemapFloor(benchmark::State& state)
{
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threads(static_cast<int>(state.range(0))));
    cv::Mat view(widget_h, widget_w, CV_8UC4), out;
    cv::randu(view, cv::Scalar::all(30), cv::Scalar::all(220));
    cv::Mat map_x(widget_h, widget_w, CV_32FC1), map_y(widget_h, widget_w, CV_32FC1);
    for (int y = 0; y < widget_h; ++y)
        for (int x = 0; x < widget_w; ++x) {
            map_x.at<float>(y, x) = static_cast<float>(x + 3.0 * std::sin(y * 0.01));
            map_y.at<float>(y, x) = static_cast<float>(y + 3.0 * std::cos(x * 0.01));
        }
    for (auto _ : state) {
        cv::remap(view, out, map_x, map_y, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(previous);
}
BENCHMARK(BM_RemapFloor)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchqt::run(argc, argv, [] { scene_holder().reset(); });
}
