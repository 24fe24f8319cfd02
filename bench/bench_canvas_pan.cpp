// One pan step of the right canvas, the work of every mouse move while the
// view is dragged: the view of a 6000 x 4000 photograph rendered into a
// 2560 x 1440 (and 5120 x 2880) display map, dimmed to grey, and handed to
// the picture item, which mirrors its rows and makes the pixmap. The view
// moves 8 picture pixels a step. Peer in the same run: the same region
// reduced by cv::resize (INTER_AREA), greyed by cv::cvtColor and
// cv::addWeighted, and mirrored by cv::flip, on one core. The step's parts
// are measured alone as well. Run with OMP_NUM_THREADS=1 for the one-core
// figures.
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include "bench/bench_photo.h"
#include "bench/bench_qt_main.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QGuiApplication>

#include <cmath>
#include <memory>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

constexpr int photo_w = 6000, photo_h = 4000;

struct Scene {
    cv::Mat photo = textured_photo(photo_h, photo_w);
    BodySculpting::BodyModelProject project{HLXVisionLib::VImage(photo, true)};
    BodySculpting::ImageManipulator manipulator{&project};
    KYBodyImageCanvas item;
};

std::unique_ptr<Scene>& scene_holder()
{
    return benchqt::scene_holder<Scene>();
}

Scene& scene()
{
    std::unique_ptr<Scene>& held = scene_holder();
    if (!held)
        held = std::make_unique<Scene>();
    return *held;
}

// The view: 3840 x 2160 pixels of the photograph (1.5 picture pixels a
// device pixel at 2560 x 1440, 0.75 at 5120 x 2880), moved by 8 picture
// pixels each step, back and forth.
VRect view_for_step(long step)
{
    const double vw = 3840.0, vh = 2160.0;
    const double travel = photo_w - vw;
    const double t = std::fmod(8.0 * double(step), 2.0 * travel);
    const double x = t < travel ? t : 2.0 * travel - t;
    return VRect(VPoint2D(x + vw / 2.0, photo_h / 2.0), vw, vh, 0.0);
}

void BM_CanvasPanStep(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Scene& s = scene();
    const VRect display(w, h);
    long step = 0;
    for (auto _ : state) {
        const VRect view = view_for_step(step++);
        s.manipulator.render_unwarped_image_for_display(display, 1.0, view, false);
        ZGeneralPixelMap* map = s.project.inq_image_data()->inq_p_unwarped_image();
        KYBodyModeBase::convert_to_grayscale(map, 0, map->inq_width(), 0, map->inq_height());
        s.item.set_pixmap(map, 1.0);
        benchmark::DoNotOptimize(s.item.inq_pixmap().cacheKey());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

// The step's three parts alone, at the same sizes: the render, the grey
// dimming, the hand-over to the picture item.
void BM_CanvasPanRender(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Scene& s = scene();
    long step = 0;
    for (auto _ : state) {
        s.manipulator.render_unwarped_image_for_display(VRect(w, h), 1.0, view_for_step(step++), false);
        benchmark::DoNotOptimize(s.project.inq_image_data()->inq_p_unwarped_image()->inq_data());
    }
}

void BM_CanvasPanGrey(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Scene& s = scene();
    s.manipulator.render_unwarped_image_for_display(VRect(w, h), 1.0, view_for_step(0), false);
    ZGeneralPixelMap* map = s.project.inq_image_data()->inq_p_unwarped_image();
    const ZGeneralPixelMap rendered(*map);
    for (auto _ : state) {
        state.PauseTiming();
        map->copy(&rendered);
        state.ResumeTiming();
        KYBodyModeBase::convert_to_grayscale(map, 0, map->inq_width(), 0, map->inq_height());
        benchmark::DoNotOptimize(map->inq_data());
    }
}

void BM_CanvasPanSetPixmap(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Scene& s = scene();
    s.manipulator.render_unwarped_image_for_display(VRect(w, h), 1.0, view_for_step(0), false);
    ZGeneralPixelMap* map = s.project.inq_image_data()->inq_p_unwarped_image();
    for (auto _ : state) {
        s.item.set_pixmap(map, 1.0);
        benchmark::DoNotOptimize(s.item.inq_pixmap().cacheKey());
    }
}

void BM_CanvasPanStepOpenCV(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    Scene& s = scene();
    cv::Mat bgra;
    cv::cvtColor(s.photo, bgra, cv::COLOR_BGR2BGRA);
    cv::Mat display(h, w, CV_8UC4), grey, grey4, mixed, flipped;
    // One core, as the step is measured (run with OMP_NUM_THREADS=1).
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    long step = 0;
    for (auto _ : state) {
        const VRect view = view_for_step(step++);
        const cv::Rect region(int(view.inq_min_x()), int(view.inq_min_y()), int(view.width), int(view.height));
        cv::resize(bgra(region), display, display.size(), 0, 0, cv::INTER_AREA);
        cv::cvtColor(display, grey, cv::COLOR_BGRA2GRAY);
        cv::cvtColor(grey, grey4, cv::COLOR_GRAY2BGRA);
        cv::addWeighted(display, 0.2, grey4, 0.8 * 200.0 / 255.0, 0.0, mixed);
        cv::flip(mixed, flipped, 0);
        benchmark::DoNotOptimize(flipped.data);
    }
    cv::setNumThreads(threads);
    state.SetItemsProcessed(state.iterations() * w * h);
}

}  // namespace

BENCHMARK(BM_CanvasPanStep)->Args({2560, 1440})->Args({5120, 2880})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasPanRender)->Args({2560, 1440})->Args({5120, 2880})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasPanGrey)->Args({2560, 1440})->Args({5120, 2880})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasPanSetPixmap)->Args({2560, 1440})->Args({5120, 2880})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasPanStepOpenCV)->Args({2560, 1440})->Args({5120, 2880})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The item is a Qt object: it goes before the application.
    return benchqt::run<QGuiApplication>(argc, argv, [] { scene_holder().reset(); });
}
