// The work of the warp fixer's brush per mouse move: one dab on a
// 6000 x 4000 brush map (radius 10, 100 and 300, soft and hard, on 1 and 8
// threads), and the paint of a 3000 x 2000 painted rectangle into a
// 2560 x 1440 view of the whole picture. Peers in the same run: OpenCV's
// filled 8-bit circle, and a precomputed Gaussian stamp added with cv::add
// over its region. Also one tick of the before/after animation: the frame
// rendered for a 2560 x 1440 canvas and handed to the picture item, on one
// thread and on all cores, and the blend of its two frames beside the three
// pixel-map calls it replaces.
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Canvas/VQBrushDraw.h"

#include "BodySculpting/Manipulation/AnimationFrameBlend.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "bench/bench_qt_main.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <cmath>
#include <memory>

namespace {

constexpr int map_w = 6000, map_h = 4000;
constexpr int view_w = 2560, view_h = 1440;

// A stroke's positions: a slow diagonal walk that stays inside the map.
QPointF stroke_point(long long i)
{
    return QPointF(1000 + (i * 7) % 4000, 800 + (i * 5) % 2400);
}

// Arguments: radius, soft (1) or hard (0), threads.
void BM_BrushDab(benchmark::State& state)
{
    const double radius = static_cast<double>(state.range(0));
    const bool soft = state.range(1) != 0;
    const int previous = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(2)));
    VQBrushDraw brush(map_w, map_h, QColor(255, 0, 0), nullptr);
    brush.set_brush_radius(radius);
    brush.set_brush_softness(soft ? 0.5 : 1.0);
    long long i = 0;
    for (auto _ : state) {
        HLXVisionLib::VCharCompressedArray foot = brush.draw_at_point(stroke_point(i++));
        benchmark::DoNotOptimize(foot);
    }
    omp_set_num_threads(previous);
}
BENCHMARK(BM_BrushDab)
    ->ArgsProduct({{10, 100, 300}, {0, 1}, {1, 8}})
    ->ArgNames({"radius", "soft", "threads"})
    ->Unit(benchmark::kMicrosecond);

void BM_OpenCvCirclePeer(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    cv::Mat map = cv::Mat::zeros(map_h, map_w, CV_8UC1);
    long long i = 0;
    for (auto _ : state) {
        const QPointF p = stroke_point(i++);
        cv::circle(map, cv::Point(static_cast<int>(p.x()), static_cast<int>(p.y())), radius, cv::Scalar(255),
                   cv::FILLED, cv::LINE_8);
        benchmark::DoNotOptimize(map.data);
    }
}
BENCHMARK(BM_OpenCvCirclePeer)->Arg(10)->Arg(100)->Arg(300)->ArgName("radius")->Unit(benchmark::kMicrosecond);

// The soft dab's bump made once (softness 0.5: sigma = r / 2), then added
// with saturation over its box at every position.
void BM_GaussianStampPeer(benchmark::State& state)
{
    const int radius = static_cast<int>(state.range(0));
    const int side = 2 * radius + 1;
    const cv::Mat k = cv::getGaussianKernel(side, radius / std::sqrt(8.0 * 0.5), CV_64F);
    cv::Mat stamp64 = k * k.t();
    double peak = 0;
    cv::minMaxLoc(stamp64, nullptr, &peak);
    cv::Mat stamp;
    stamp64.convertTo(stamp, CV_8U, 255.0 / peak);
    cv::Mat map = cv::Mat::zeros(map_h, map_w, CV_8UC1);
    long long i = 0;
    for (auto _ : state) {
        const QPointF p = stroke_point(i++);
        cv::Mat region = map(cv::Rect(static_cast<int>(p.x()) - radius, static_cast<int>(p.y()) - radius, side, side));
        cv::add(region, stamp, region);
        benchmark::DoNotOptimize(map.data);
    }
}
BENCHMARK(BM_GaussianStampPeer)->Arg(10)->Arg(100)->Arg(300)->ArgName("radius")->Unit(benchmark::kMicrosecond);

// The painted rectangle, 3000 x 2000, shown through the fitted view.
void BM_BrushPaint(benchmark::State& state)
{
    VQBrushDraw brush(map_w, map_h, QColor(255, 0, 0), nullptr);
    brush.set_maximum_alpha_value(120);
    brush.set_brush_radius(100);
    for (int y = 1000; y <= 3000; y += 150)
        for (int x = 1500; x <= 4500; x += 150)
            brush.draw_at_point(QPointF(x, y));
    QImage target(view_w, view_h, QImage::Format_ARGB32_Premultiplied);
    const double scale = std::min(double(view_w) / map_w, double(view_h) / map_h);
    QTransform view;
    view.translate((view_w - scale * map_w) / 2, (view_h - scale * map_h) / 2);
    view.scale(scale, scale);
    state.counters["rect_w"] = brush.brushed_max_x - brush.brushed_min_x + 1;
    state.counters["rect_h"] = brush.brushed_max_y - brush.brushed_min_y + 1;
    for (auto _ : state) {
        QPainter painter(&target);
        brush.paint(painter, view);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_BrushPaint)->Unit(benchmark::kMillisecond);

// A radius-100 soft dab and the paint of the painted rectangle after it:
// one mouse move of the brush tool.
void BM_DabAndPaint(benchmark::State& state)
{
    const int previous = omp_get_max_threads();
    omp_set_num_threads(static_cast<int>(state.range(0)));
    VQBrushDraw brush(map_w, map_h, QColor(255, 0, 0), nullptr);
    brush.set_brush_radius(100);
    brush.set_brush_softness(0.5);
    brush.draw_at_point(QPointF(1500, 1000));
    brush.draw_at_point(QPointF(4499, 2999));
    QImage target(view_w, view_h, QImage::Format_ARGB32_Premultiplied);
    const double scale = std::min(double(view_w) / map_w, double(view_h) / map_h);
    QTransform view;
    view.scale(scale, scale);
    long long i = 0;
    for (auto _ : state) {
        brush.draw_at_point(QPointF(1600 + (i * 7) % 2800, 1100 + (i * 5) % 1800));
        ++i;
        QPainter painter(&target);
        brush.paint(painter, view);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    omp_set_num_threads(previous);
}
BENCHMARK(BM_DabAndPaint)->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond);

// One animation tick at 2560 x 1440: the manipulator's frame for the view of
// the whole photograph, then (unless render_only) the frame handed to the
// picture item; on the threads given (0: all cores). With three_calls the
// frame is made as it was before the one-pass blend: both pictures warped by
// the warper, then alpha 255 t, composite at 1 - t and alpha 255.
void animation_tick(benchmark::State& state, bool render_only, bool three_calls = false)
{
    const int previous = omp_get_max_threads();
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : omp_get_num_procs();
    omp_set_num_threads(threads);
    cv::Mat picture(map_h, map_w, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    BodySculpting::BodyModelProject project{HLXVisionLib::VImage(picture, false)};
    HLXFaceLib::VFaceResult face;
    face.rect = HLXVisionLib::VRect(HLXVisionLib::VPoint2D(3000, 900), 600, 700, 0);
    if (!project.add_new_body(face)) {
        state.SkipWithError("no person");
        omp_set_num_threads(previous);
        return;
    }
    project.initialise_warped_body_models(true);
    BodySculpting::ImageManipulator manipulator(&project);
    BodySculpting::ImageData* data = project.inq_image_data();
    const HLXVisionLib::VRect display(HLXVisionLib::VPoint2D(0, 0), HLXVisionLib::VPoint2D(view_w, view_h));
    const HLXVisionLib::VRect view = data->inq_original_image_rect();
    manipulator.render_warped_image_for_display(display, 1.0, view, true);
    KYBodyImageCanvas item;
    item.setSize(QSizeF(view_w, view_h));
    ZGeneralPixelMap frame(*data->inq_p_warped_image());
    if (!data->inq_p_retextured_mipmap())
        data->set_retextured_image(data->inq_p_original_image_z());
    double t = 0.0;
    for (auto _ : state) {
        if (three_calls) {
            ZGeneralPixelMap* warped = data->inq_p_warped_image();
            manipulator.inq_image_warper()->warp_image(data->inq_p_retextured_mipmap(), warped, view, t);
            manipulator.inq_image_warper()->warp_image(data->inq_p_original_mipmap(), &frame, view, t);
            warped->fill_alpha(static_cast<unsigned char>(255.0 * t));
            warped->composite(&frame, 1.0 - t);
            warped->fill_alpha(255);
        } else {
            manipulator.render_image_for_animation(display, 1.0, view, t);
        }
        if (!render_only)
            item.set_pixmap(data->inq_p_warped_image(), data->inq_device_pixel_ratio());
        t = std::fmod(t + 0.137, 1.0);
    }
    state.counters["threads"] = threads;
    omp_set_num_threads(previous);
}

void BM_AnimationTick(benchmark::State& state)
{
    animation_tick(state, false);
}
BENCHMARK(BM_AnimationTick)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnimationTickThreeMapCalls(benchmark::State& state)
{
    animation_tick(state, false, true);
}
BENCHMARK(BM_AnimationTickThreeMapCalls)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnimationFrameRenderOnly(benchmark::State& state)
{
    animation_tick(state, true);
}
BENCHMARK(BM_AnimationFrameRenderOnly)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

// The blend of the tick's two 2560 x 1440 frames alone: the one-pass blend
// beside the pixel map's three whole-map calls it replaces (alpha 255 t,
// composite at 1 - t, alpha 255), on the threads given (0: all cores).
void animation_blend(benchmark::State& state, bool three_calls)
{
    const int previous = omp_get_max_threads();
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : omp_get_num_procs();
    omp_set_num_threads(threads);
    ZGeneralPixelMap edited(view_w, view_h, zpf_bgra8), unedited(view_w, view_h, zpf_bgra8), frame(view_w, view_h, zpf_bgra8);
    cv::Mat e(view_h, view_w, CV_8UC4, edited.inq_data(), static_cast<size_t>(edited.inq_bytes_per_row()));
    cv::Mat u(view_h, view_w, CV_8UC4, unedited.inq_data(), static_cast<size_t>(unedited.inq_bytes_per_row()));
    cv::randu(e, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::randu(u, cv::Scalar::all(0), cv::Scalar::all(256));
    unedited.fill_alpha(255);
    double t = 0.0;
    for (auto _ : state) {
        frame.copy(&edited);
        if (three_calls) {
            frame.fill_alpha(static_cast<unsigned char>(255.0 * t));
            frame.composite(&unedited, 1.0 - t);
            frame.fill_alpha(255);
        } else {
            BodySculpting::AnimationFrameBlend::blend(&frame, &unedited, t);
        }
        benchmark::DoNotOptimize(frame.inq_data());
        t = std::fmod(t + 0.137, 1.0);
    }
    state.counters["threads"] = threads;
    omp_set_num_threads(previous);
}

void BM_AnimationBlend(benchmark::State& state)
{
    animation_blend(state, false);
}
BENCHMARK(BM_AnimationBlend)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnimationBlendThreeMapCalls(benchmark::State& state)
{
    animation_blend(state, true);
}
BENCHMARK(BM_AnimationBlendThreeMapCalls)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return benchqt::run(argc, argv);
}
