// One step of a picture slider in the picture section, as every move of
// the slider costs it: the mode's canvas update, the render of the right
// canvas's 2560 x 1440 view of a 6000 x 4000 photograph plus the twelve
// whole-picture adjustments over the visible part, on 1 thread and on all
// cores. The floor in the same run: OpenCV's cv::transform with a 3 x 3
// colour matrix and a cv::LUT over a picture of the same size.
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Model/BodyModelProject.h"
#include "BodySculpting/Model/ImageData.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/EditModes/KYBodyModeEditPicture.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

constexpr int widget_w = 2560, widget_h = 1440;
constexpr int picture_w = 6000, picture_h = 4000;

struct Scene {
    QTemporaryDir settings_folder;
    std::unique_ptr<QQuickItem> root;
    std::unique_ptr<KYBodyMain> main;
    KYBodyModeEditPicture* mode = nullptr;
};

std::unique_ptr<Scene>& scene_holder()
{
    static std::unique_ptr<Scene> s;
    return s;
}

template <typename T>
T* item(QQuickItem* root, const char* name)
{
    T* made = new T(root);
    made->setObjectName(QLatin1String(name));
    made->setSize(QSizeF(widget_w, widget_h));
    return made;
}

Scene& scene()
{
    std::unique_ptr<Scene>& held = scene_holder();
    if (held)
        return *held;
    held = std::make_unique<Scene>();
    Scene& sc = *held;
    // Scratch settings, away from the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, sc.settings_folder.path());
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    sc.main = std::make_unique<KYBodyMain>(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false);
    sc.root = std::make_unique<QQuickItem>();
    for (const char* name : {"left_image_canvas", "right_image_canvas", "navigator_image_canvas"})
        item<KYBodyImageCanvas>(sc.root.get(), name);
    for (const char* name : {"left_canvas", "right_canvas", "navigator_canvas"})
        item<KYBodyCanvas>(sc.root.get(), name);
    sc.main->init_qml_connections(sc.root.get());
    cv::Mat picture(picture_h, picture_w, CV_8UC3);
    cv::randu(picture, cv::Scalar(30, 30, 30), cv::Scalar(220, 220, 220));
    sc.main->inq_session()->set_project(
        std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(picture, true)));
    sc.main->goto_right_mode(QStringLiteral("EDIT_PICTURE"), true);
    sc.main->new_canvas_image(sc.main->inq_right_canvas(), HLXVisionLib::VRect());
    sc.main->inq_view_manager()->set_to_picture();
    sc.mode = qobject_cast<KYBodyModeEditPicture*>(sc.main->inq_right_mode());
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
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The controller goes before the application.
    scene_holder().reset();
    return 0;
}
