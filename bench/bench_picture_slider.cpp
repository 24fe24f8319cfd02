// One step of a picture slider in the picture section, as every move of
// the slider costs it: the mode's canvas update, the render of the right
// canvas's 2560 x 1440 view of a 6000 x 4000 photograph plus the twelve
// whole-picture adjustments over the visible part, on 1 thread and on all
// cores. The floor in the same run: OpenCV's cv::transform with a 3 x 3
// colour matrix and a cv::LUT over a picture of the same size.
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/EditModes/KYBodyModeEditPicture.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "bench/bench_edit_scene.h"
#include "bench/bench_qt_main.h"

#include <benchmark/benchmark.h>


#include <opencv2/core.hpp>
#include <omp.h>

#include <cmath>
#include <memory>

namespace {

constexpr int widget_w = 2560, widget_h = 1440;

struct Scene : benchedit::EditScene {
    Scene() : benchedit::EditScene(QSizeF(widget_w, widget_h)) {}
    KYBodyModeEditPicture* mode = nullptr;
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
    sc.open_picture(benchedit::noise_picture(0.0));
    sc.mode = sc.enter_right_mode<KYBodyModeEditPicture>("EDIT_PICTURE");
    sc.main->inq_view_manager()->set_to_picture();
    // Every adjustment away from its default, so none is skipped.
    BodySculpting::ImageGlobalEffects* effects = sc.main->inq_image_manipulator()->inq_image_global_effects();
    for (int code = 0; code < BodySculpting::s_no_adjustment_types; ++code)
        effects->set_parameter_slider(static_cast<BodySculpting::AdjustmentType>(code), 0.6);
    return sc;
}

// The benchmark's thread count; 0 stands for every core.
int threads(const benchmark::State& state)
{
    return state.range(0) > 0 ? static_cast<int>(state.range(0)) : omp_get_num_procs();
}

// One slider step: the canvas picture rendered and adjusted for the view.
void BM_PictureSliderStep(benchmark::State& state)
{
    Scene& sc = scene();
    if (!sc.mode) {
        state.SkipWithError("the picture section did not open");
        return;
    }
    const int previous = omp_get_max_threads();
    omp_set_num_threads(threads(state));
    BodySculpting::ImageGlobalEffects* effects = sc.main->inq_image_manipulator()->inq_image_global_effects();
    double exposure = 0.6;
    for (auto _ : state) {
        exposure = exposure > 0.7 ? 0.55 : exposure + 0.01;
        effects->set_parameter_slider(BodySculpting::adjustment_exposure, exposure);
        sc.mode->update_canvas_image();
    }
    omp_set_num_threads(previous);
    // The size of the picture the step rendered and adjusted.
    const ZGeneralPixelMap* shown = sc.main->inq_session()->inq_project()->inq_image_data()->inq_p_unwarped_image();
    state.counters["shown_pixels"] = shown ? double(shown->inq_width()) * shown->inq_height() : 0.0;
}
BENCHMARK(BM_PictureSliderStep)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The floor: a colour matrix and a table over a picture of the view's size.
void BM_ColourMatrixAndLutFloor(benchmark::State& state)
{
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threads(state));
    cv::Mat view(widget_h, widget_w, CV_8UC3), mixed, out;
    cv::randu(view, cv::Scalar(30, 30, 30), cv::Scalar(220, 220, 220));
    const cv::Matx33f matrix(0.9f, 0.08f, 0.02f, 0.05f, 0.9f, 0.05f, 0.02f, 0.08f, 0.9f);
    cv::Mat table(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i)
        table.at<unsigned char>(i) = cv::saturate_cast<unsigned char>(255.0 * std::pow(i / 255.0, 0.8));
    for (auto _ : state) {
        cv::transform(view, mixed, matrix);
        cv::LUT(mixed, table, out);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(previous);
}
BENCHMARK(BM_ColourMatrixAndLutFloor)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The controller goes before the application.
    return benchqt::run(argc, argv, [] { scene_holder().reset(); });
}
