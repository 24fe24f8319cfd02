// The work of every mouse move over a canvas: the hit search and the paint
// of a markup-sized set of drawables (18 contours of 150 points, 80 circles
// and cursors, 10 labels, 4 polygons) into a 2560 x 1440 picture of the view
// of a 6000 x 4000 photograph, at rest and during a view animation tick.
// Peer in the same run: the same primitives drawn straight by QPainter from
// polygons mapped beforehand.
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQCircleCursor.h"
#include "Source/Canvas/VQCircleDraw.h"
#include "Source/Canvas/VQContourDraw.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/Canvas/VQPolygonDraw.h"
#include "bench/bench_qt_main.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRgb;

namespace {

// Widget, target images and the peer's transform all take these two numbers, so one view maps
// alike on both sides. A different size in one place would make the two paint different areas.
constexpr int widget_w = 2560, widget_h = 1440;

// The canvas, and beside it the bare geometry of its shapes in picture coordinates. peer_paint
// builds its shapes from these vectors, so whatever is added to the canvas has to be recorded here
// as well.
struct Scene {
    std::unique_ptr<VQCanvas> canvas;
    std::vector<VContour> contours;
    std::vector<QPointF> circles;
    std::vector<QPointF> cursors;
    std::vector<QPointF> labels;
    std::vector<VContour> polygons;
};

std::unique_ptr<Scene>& scene_holder()
{
    return benchqt::scene_holder<Scene>();
}

// Built by the first benchmark that asks, not during static initialisation, because a widget can
// only be made once the application object exists. Later calls return the same scene, so a
// benchmark that changes the view must put it back.
Scene& scene()
{
    std::unique_ptr<Scene>& held = scene_holder();
    if (held)
        return *held;
    held = std::make_unique<Scene>();
    {
        Scene& sc = *held;
        sc.canvas = std::make_unique<VQCanvas>();
        // Size and bounds are set before the fit, which relates one to the other. Height is the
        // tighter side: 1440 / 4000 = 0.36 against 2560 / 6000 = 0.43.
        sc.canvas->resize(widget_w, widget_h);
        sc.canvas->m_logical_dpi = 100.0;
        sc.canvas->set_view_bounds(QRectF(0, 0, 6000, 4000));
        sc.canvas->fit_bounds_to_view();
        // The fixed seed repeats the layout from run to run. All shapes draw from this one stream,
        // so an extra draw anywhere moves each shape made after it.
        std::mt19937 rng(64);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int k = 0; k < 18; ++k) {
            std::vector<VPoint2D> p;
            // Centres stay 500 pixels off the border, but the shape reaches about 2 * r up and
            // down. With r = 450 and cy = 500 the top lies near y = -400, so some contours can run
            // off the picture.
            const double cx = 500 + 5000 * u(rng), cy = 500 + 3000 * u(rng), r = 150 + 300 * u(rng);
            for (int i = 0; i < 150; ++i) {
                const double a = 2 * M_PI * i / 150;
                // An ellipse twice as high as wide, with a ripple of 10 percent in x. The last
                // point, i = 149, stops one step short of the first instead of repeating it.
                p.push_back(VPoint2D(cx + r * std::cos(a) * (1 + 0.1 * std::sin(5 * a)), cy + 2 * r * std::sin(a)));
            }
            sc.contours.push_back(VContour(p, true));
            // Hue runs from 0 to 340 for k = 17, inside the 0 to 359 that QColor takes. The peer
            // repeats this formula.
            auto* d = new VQContourDraw(QColor::fromHsv(20 * k, 200, 230));
            d->set_contour(sc.contours.back());
            sc.canvas->add(d);
        }
        for (int k = 0; k < 40; ++k) {
            sc.circles.emplace_back(6000 * u(rng), 4000 * u(rng));
            auto* c = new VQCircleDraw();
            c->center = sc.circles.back();
            c->radius = 25;
            // Even circles are filled, odd ones are outlines. The peer decides by the same parity
            // of the index.
            c->filled = k % 2 == 0;
            sc.canvas->add(c);
            sc.cursors.emplace_back(6000 * u(rng), 4000 * u(rng));
            auto* q = new VQCircleCursor(VRgb(255, 128, 0), 60);
            q->position = VPoint2D(sc.cursors.back());
            sc.canvas->add(q);
        }
        for (int k = 0; k < 10; ++k) {
            sc.labels.emplace_back(6000 * u(rng), 4000 * u(rng));
            auto* l = new VQLabelHTMLDraw(false, 200, VRgb(45, 45, 45));
            l->set_text("<font color=\"white\">drag the handle<br/>to move the bone</font>");
            l->set_position(VPoint2D(sc.labels.back()));
            l->set_layer(1000);
            sc.canvas->add(l);
        }
        for (int k = 0; k < 4; ++k) {
            // The corners reach from x - 100 to x + 600 and from y to y + 700, so each polygon
            // lies within 900 to 5600 by 1000 to 3700, inside the picture.
            const double x = 1000 + 4000 * u(rng), y = 1000 + 2000 * u(rng);
            sc.polygons.push_back(VContour(VPoint2D(x, y), VPoint2D(x + 600, y + 50), VPoint2D(x + 500, y + 700),
                                           VPoint2D(x - 100, y + 400), true));
            auto* p = new VQPolygonDraw(QColor(100, 100, 100, 122));
            p->set_contour(sc.polygons.back());
            sc.canvas->add(p);
        }
    }
    return *held;
}

// The view of an animation tick halfway to a 1.3 times larger scale.
VQViewTransform tick_view(const VQViewTransform& start)
{
    VQViewTransform end = start;
    // The factor 1.3 and the fraction 0.5 repeat those in paint_canvas. Change them in both
    // places, or the peer draws at another scale than the canvas.
    end.scale *= 1.3;
    return start.interpolate_to(end, 0.5);
}

void paint_canvas(benchmark::State& state, bool animating)
{
    Scene& s = scene();
    QImage target(widget_w, widget_h, QImage::Format_ARGB32_Premultiplied);
    // Kept so that the shared canvas can get its resting view back after the loop.
    VQViewTransform start = s.canvas->inq_transform(), end = start;
    end.scale *= 1.3;
    if (animating)
        s.canvas->animate_transform(end);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (auto _ : state) {
        // The fraction is the same in each iteration, so the loop times one moment of the
        // animation over and over, not its progress.
        if (animating)
            s.canvas->animate_view_tick(0.5);
        // A new QImage holds undefined pixels, and translucent shapes and soft edges would build
        // up from one iteration to the next without this clearing.
        target.fill(Qt::transparent);
        QPainter painter(&target);
        // The point is random in picture coordinates, so the search meets hits and misses at
        // varying depth. The generator restarts with each call of this function.
        VQDraw* hit = s.canvas->find_hit(QPointF(6000 * u(rng), 4000 * u(rng)));
        benchmark::DoNotOptimize(hit);
        s.canvas->paint(&painter);
    }
    if (animating) {
        s.canvas->animate_transform_end();
        // Without this the next run would take the changed view as its start and enlarge it by 1.3
        // again, and the animating peer, which derives its view from the canvas, would follow it.
        s.canvas->set_transform(start);
    }
}

// Mapping, layout and the choice of view happen before the loop, so only clearing and drawing are
// timed. There is no hit search here.
void peer_paint(benchmark::State& state, bool animating)
{
    Scene& s = scene();
    const VQViewTransform t = animating ? tick_view(s.canvas->inq_transform()) : s.canvas->inq_transform();
    const QTransform view = t.inq_qtransform(widget_w, widget_h);
    // Everything mapped once.
    std::vector<QPolygonF> contours, polygons;
    for (const VContour& c : s.contours) {
        QPolygonF p;
        for (unsigned i = 0; i < c.inq_no_points(); ++i)
            p << view.map(c.inq_point(i).to_qpointf());
        // drawPolyline leaves its ends open, so the first point is repeated: 150 points become
        // 151. The polygons below need no such point, since drawPolygon closes them.
        p << p.first();
        contours.push_back(p);
    }
    for (const VContour& c : s.polygons) {
        QPolygonF p;
        for (unsigned i = 0; i < c.inq_no_points(); ++i)
            p << view.map(c.inq_point(i).to_qpointf());
        polygons.push_back(p);
    }
    const double scale = t.scale;
    std::vector<QRectF> circles, cursors;
    for (const QPointF& c : s.circles) {
        const QPointF m = view.map(c);
        // A square around the mapped centre. At a scale of 0.4 the radius 25 becomes 10, giving a
        // box 20 wide that starts 10 left of the centre.
        circles.emplace_back(m.x() - 25 * scale, m.y() - 25 * scale, 50 * scale, 50 * scale);
    }
    for (const QPointF& c : s.cursors) {
        const QPointF m = view.map(c);
        cursors.emplace_back(m.x() - 60 * scale, m.y() - 60 * scale, 120 * scale, 120 * scale);
    }
    QTextDocument doc;
    doc.setHtml("<font color=\"white\">drag the handle<br/>to move the bone</font>");
    // Narrows the layout to its widest line, so that doc.size() is a tight box for the background.
    doc.setTextWidth(doc.idealWidth());
    std::vector<QPointF> labels;
    // The offset is added after the mapping and so stays in target pixels, whatever the scale.
    for (const QPointF& l : s.labels)
        labels.push_back(view.map(l) + QPointF(10, -22));
    QImage target(widget_w, widget_h, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing, !animating);
        painter.setRenderHint(QPainter::TextAntialiasing, !animating);
        // The 2 pixel line over the 4 pixel one leaves a black rim of 1 pixel on either side.
        for (size_t k = 0; k < contours.size(); ++k) {
            painter.setPen(QPen(Qt::black, 4));
            painter.drawPolyline(contours[k]);
            painter.setPen(QPen(QColor::fromHsv(20 * int(k), 200, 230), 2));
            painter.drawPolyline(contours[k]);
        }
        // One index serves both lists, which the scene fills in pairs, 40 each.
        for (size_t k = 0; k < circles.size(); ++k) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::black, 4));
            painter.drawEllipse(circles[k]);
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(k % 2 == 0 ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
            painter.drawEllipse(circles[k]);
            // Without this reset the cursor after each even circle would be filled white.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(255, 128, 0), 1));
            painter.drawEllipse(cursors[k]);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawEllipse(cursors[k].adjusted(1, 1, -1, -1));
        }
        for (const QPolygonF& p : polygons) {
            painter.setPen(QPen(QColor(100, 100, 100, 122), 2));
            // The brush is still off here, so this draws the outline only and the pattern comes
            // from fillPath.
            painter.drawPolygon(p);
            QPainterPath path;
            path.addPolygon(p);
            painter.fillPath(path, QBrush(QColor(100, 100, 100, 122), Qt::Dense3Pattern));
        }
        for (const QPointF& l : labels) {
            painter.fillRect(QRectF(l, doc.size()), QColor(45, 45, 45, 200));
            // drawContents paints from the origin, so the painter is moved to the label. Without
            // save and restore the shifts would add up from label to label.
            painter.save();
            painter.translate(l);
            doc.drawContents(&painter);
            painter.restore();
        }
    }
}

void BM_CanvasHitAndPaint(benchmark::State& state)
{
    paint_canvas(state, false);
}
BENCHMARK(BM_CanvasHitAndPaint)->Unit(benchmark::kMillisecond);

void BM_QPainterPeer(benchmark::State& state)
{
    peer_paint(state, false);
}
BENCHMARK(BM_QPainterPeer)->Unit(benchmark::kMillisecond);

void BM_CanvasHitAndPaintAnimating(benchmark::State& state)
{
    paint_canvas(state, true);
}
BENCHMARK(BM_CanvasHitAndPaintAnimating)->Unit(benchmark::kMillisecond);

void BM_QPainterPeerAnimating(benchmark::State& state)
{
    peer_paint(state, true);
}
BENCHMARK(BM_QPainterPeerAnimating)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The canvas is a widget: it goes before the application.
    return benchqt::run(argc, argv, [] { scene_holder().reset(); });
}
