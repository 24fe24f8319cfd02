// The repaint on every mouse move of the markup review and the edit modes:
// the 18 body-curve overlays (their Bezier pieces rebuilt at each paint)
// and the skeleton edit overlay over the view of a 6000 x 4000 (24 MP)
// photograph in a 2560 x 1440 picture, with the hit search of the move.
// Peer in the same run: the same curves as QPainterPath strokes of
// polylines flattened and mapped beforehand, and the joints as discs.
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/Canvas/VQCanvas.h"
#include "bench/bench_qt_main.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <random>
#include <vector>

using BodySculpting::BodyCurve;
using BodySculpting::BodyModel;
using BodySculpting::Skeleton;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

constexpr int widget_w = 2560, widget_h = 1440;
// The overlays' bones, in the model's curve order.
constexpr int overlay_bones[18] = {7, 7, 5, 5, 6, 6, 4, 4, 8, 8, 14, 14, 12, 12, 13, 13, 11, 11};

struct Scene {
    std::unique_ptr<VQCanvas> canvas;
    std::unique_ptr<BodyModel> model;
    std::vector<KYBodyDrawCurveSpline*> curves;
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
    // A standing person filling the photograph's height.
    const std::vector<VPoint2D> joints = {{200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370},
                                          {150, 205}, {135, 290}, {125, 370}, {200, 380}, {232, 390}, {238, 510},
                                          {242, 630}, {168, 390}, {162, 510}, {158, 630}};
    std::vector<VPoint2D> placed;
    for (const VPoint2D& p : joints)
        placed.emplace_back(1800 + 6.0 * p.x, 6.0 * p.y);
    sc.model = std::make_unique<BodyModel>(
        BodySculpting::SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(placed)), nullptr);
    sc.model->init_curve_sets();
    sc.model->compute_curve_stats();
    sc.model->update_curve_sets();

    sc.canvas = std::make_unique<VQCanvas>();
    sc.canvas->resize(widget_w, widget_h);
    sc.canvas->m_logical_dpi = 100.0;
    sc.canvas->set_view_bounds(QRectF(0, 0, 6000, 4000));
    sc.canvas->fit_bounds_to_view();
    const KYBodyColorDefs colours;
    const std::vector<BodyCurve*> curves = sc.model->inq_curves();
    for (size_t i = 0; i < curves.size() && i < 18; ++i) {
        auto* d = new KYBodyDrawCurveSpline(colours.inq_edge_color(overlay_bones[i]), nullptr, nullptr);
        d->set_line_width(6.0);
        d->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        // Every stretch in view, as over a person standing free.
        d->set_spline(curves[i]->spline, HLXVisionLib::VPartition(true), curves[i]->constrained_points);
        sc.canvas->add(d);
        sc.curves.push_back(d);
    }
    auto* skeleton = new KYBodyDrawSkeletonEdit();
    skeleton->set_skeleton(*sc.model->inq_skeleton());
    sc.canvas->add(skeleton);
    return sc;
}

// Pixels the last paint covered: both sides draw the same scene.
double painted_pixels(const QImage& image)
{
    double n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(row[x]) > 0;
    }
    return n;
}

void BM_ReviewPaint(benchmark::State& state)
{
    Scene& s = scene();
    QImage target(widget_w, widget_h, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        VQDraw* hit = s.canvas->find_hit(QPointF(1800 + 2400 * u(rng), 4000 * u(rng)));
        benchmark::DoNotOptimize(hit);
        s.canvas->paint(&painter);
    }
    state.counters["curves"] = static_cast<double>(s.curves.size());
    state.counters["painted_px"] = painted_pixels(target);
}
BENCHMARK(BM_ReviewPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerFlattenedStrokes(benchmark::State& state)
{
    Scene& s = scene();
    const QTransform view = s.canvas->inq_qtransform();
    const double offset = 6.0 * 0.5;
    std::vector<QPainterPath> paths, shadows;
    std::vector<QColor> colours;
    for (KYBodyDrawCurveSpline* d : s.curves) {
        d->update_beziers();
        for (const HLXVisionLib::VBezierCurve2D& b : d->visible_beziers) {
            QPolygonF line;
            const double n = b.inq_no_segments();
            for (int k = 0; k <= 40 * static_cast<int>(n); ++k) {
                const VPoint2D p = b.inq_position(n * k / (40.0 * n));
                line << view.map(QPointF(p.x, p.y));
            }
            QPainterPath path;
            path.addPolygon(line);
            paths.push_back(path);
            shadows.push_back(path.translated(offset, 0));
            colours.push_back(d->color);
        }
    }
    std::vector<QPointF> joints;
    for (int j = 0; j < 16; ++j) {
        const VPoint2D p = s.model->inq_skeleton()->inq_vertex_position(j);
        joints.push_back(view.map(QPointF(p.x, p.y)));
    }
    QImage target(widget_w, widget_h, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (size_t k = 0; k < paths.size(); ++k) {
            painter.strokePath(shadows[k], QPen(QColor(0, 0, 0, 100), 6));
            painter.strokePath(paths[k], QPen(colours[k], 6));
        }
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QColor(255, 255, 255, 200));
        for (const QPointF& j : joints)
            painter.drawEllipse(j, 6, 6);
    }
    state.counters["painted_px"] = painted_pixels(target);
}
BENCHMARK(BM_PeerFlattenedStrokes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The canvas is a widget: it goes before the application.
    return benchqt::run(argc, argv, [] { scene_holder().reset(); });
}
