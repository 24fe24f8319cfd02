// The overlap stage's repaint per mouse move: the overlap overlay painted
// with two 400-point body outlines into a 2560 x 1440 view of a 24 MP
// (6000 x 4000) photograph, its back-minus-front difference recomputed on
// every paint. Peer in the same run: Boost.Geometry's difference of the same
// outlines and a QPainter fill of its result and of the front outline.
#include "HLXVisionLib/Geometry/VContour.h"
#include "Source/Canvas/KYBodyDrawOcclusionPolygon.h"

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QTransform>

#include <cmath>
#include <vector>

using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;

namespace {

constexpr int widget_w = 2560, widget_h = 1440;

// A wobbly closed outline of n points round an ellipse, picture coordinates.
VContour body_outline(double cx, double cy, double rx, double ry, double angle, int n)
{
    std::vector<VPoint2D> points;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * M_PI * i / n;
        const double wobble = 1.0 + 0.04 * std::sin(7.0 * t);
        const double x = rx * wobble * std::cos(t), y = ry * wobble * std::sin(t);
        points.emplace_back(cx + x * std::cos(angle) - y * std::sin(angle), cy + x * std::sin(angle) + y * std::cos(angle));
    }
    return VContour(points, true);
}

struct Scene {
    // A torso and an arm lying across it.
    VContour back = body_outline(3000, 2000, 700, 1500, 0.0, 400);
    VContour front = body_outline(3000, 1900, 1600, 260, 0.3, 400);
    // The 24 MP picture fitted into the view.
    QTransform view = QTransform::fromTranslate(widget_w / 2.0, widget_h / 2.0).scale(0.36, 0.36).translate(-3000, -2000);
    QImage target{widget_w, widget_h, QImage::Format_ARGB32_Premultiplied};
};

QPolygon mapped(const VContour& c, const QTransform& t)
{
    QPolygon p;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i) {
        const QPointF q = t.map(c.inq_point(i).to_qpointf());
        p << QPoint(static_cast<int>(q.x()), static_cast<int>(q.y()));
    }
    return p;
}

void BM_OverlapOverlayPaint(benchmark::State& state)
{
    Scene scene;
    KYBodyDrawOcclusionPolygon overlay(QColor(0, 255, 255), QColor(255, 205, 15));
    overlay.set_contours(scene.front, scene.back);
    for (auto _ : state) {
        scene.target.fill(Qt::transparent);
        QPainter painter(&scene.target);
        painter.setRenderHint(QPainter::Antialiasing);
        overlay.paint(painter, scene.view);
        painter.end();
        benchmark::DoNotOptimize(scene.target.constBits());
    }
}
BENCHMARK(BM_OverlapOverlayPaint)->Unit(benchmark::kMillisecond);

void BM_BoostDifferenceAndFill(benchmark::State& state)
{
    Scene scene;
    const VContour::boost_polygon back = scene.back.to_boost_polygon(), front = scene.front.to_boost_polygon();
    for (auto _ : state) {
        std::vector<VContour::boost_polygon> out;
        boost::geometry::difference(back, front, out);
        scene.target.fill(Qt::transparent);
        QPainter painter(&scene.target);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const VContour::boost_polygon& p : out) {
            QPolygon q;
            for (const auto& pt : p.outer()) {
                const QPointF m = scene.view.map(QPointF(pt.x(), pt.y()));
                q << QPoint(static_cast<int>(m.x()), static_cast<int>(m.y()));
            }
            painter.setPen(QPen(QColor(255, 205, 15), 5));
            painter.setBrush(QColor(255, 205, 15, 80));
            painter.drawPolygon(q, Qt::OddEvenFill);
        }
        painter.setPen(QPen(QColor(0, 255, 255), 5));
        painter.setBrush(QColor(0, 255, 255, 80));
        painter.drawPolygon(mapped(scene.front, scene.view), Qt::OddEvenFill);
        painter.end();
        benchmark::DoNotOptimize(scene.target.constBits());
    }
}
BENCHMARK(BM_BoostDifferenceAndFill)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
