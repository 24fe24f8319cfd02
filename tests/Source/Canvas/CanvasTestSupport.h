// Helpers of the canvas tests: a drawable that records what the canvas and
// its controller call and paints a square of its colour, mouse events at
// widget points, and pixel reads of painted pictures.
#pragma once

#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQCanvasController.h"
#include "Source/Canvas/VQDraw.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace canvastest {

// The calls of every probe, in order: "name:call".
using CallLog = std::vector<std::string>;

// A drawable at a canvas point: its distance is the Euclidean distance to
// that point; it paints a 6 x 6 widget-pixel square of its colour there.
class ProbeDraw : public VQDraw
{
public:
    ProbeDraw(std::string n, QPointF at, QColor c, CallLog* log, bool* deleted = nullptr)
        : name(std::move(n)), centre(at), colour(c), calls(log), deleted_flag(deleted)
    {
    }
    ~ProbeDraw() override
    {
        if (deleted_flag)
            *deleted_flag = true;
    }

    void paint(QPainter& painter, const QTransform& view) override
    {
        record("paint");
        const QPointF p = view.map(centre);
        painter.fillRect(QRectF(p.x() - 3, p.y() - 3, 6, 6), colour);
    }
    double inq_distance(const QPointF& point) override
    {
        if (use_fixed_distance)
            return fixed_distance;
        return std::hypot(point.x() - centre.x(), point.y() - centre.y());
    }
    bool inq_keep_hit() override { return keep_hit; }
    void update(const QTransform&) override {}
    void hit(const QTransform&) override { record("hit"); }
    void unhit(const QTransform&) override { record("unhit"); }
    void start_drag(const QTransform&) override { record("start_drag"); }
    void drag(const QTransform&, const QPointF& point, bool snap) override
    {
        last_drag = point;
        last_snap = snap;
        record("drag");
    }
    void end_drag(const QTransform&) override { record("end_drag"); }
    void abort_drag(const QTransform&) override { record("abort_drag"); }
    int inq_type() override { return 999; }

    std::string name;
    QPointF centre;
    QColor colour;
    // When set, fixed_distance is the answer instead of the Euclidean one.
    bool use_fixed_distance = false;
    double fixed_distance = 0.0;
    bool keep_hit = true;
    QPointF last_drag;
    bool last_snap = false;

private:
    void record(const char* what)
    {
        if (calls)
            calls->push_back(name + ":" + what);
    }
    CallLog* calls;
    bool* deleted_flag;
};

// A controller that forwards mouse and key events to the drag protocol and
// records the notifications it gets.
class RecordingController : public VQCanvasController
{
public:
    void mouseMoveEvent(QMouseEvent* e) override { on_mouse_move(e); }
    void mousePressEvent(QMouseEvent* e) override { on_mouse_press(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { on_mouse_release(e); }
    void keyPressEvent(QKeyEvent* e) override { on_key_press(e); }
    void viewBoundsChange() override { ++view_changes; }
    void animate_view_end() override { ++animation_ends; }
    void hit_draw_changed(VQDraw* d) override { hit_changes.push_back(d); }

    // Raw access for the tests: the pointer as stored, not validated.
    VQDraw* raw_hit_draw() const { return m_hit_draw; }

    int view_changes = 0;
    int animation_ends = 0;
    std::vector<VQDraw*> hit_changes;
};

inline QMouseEvent mouse(QEvent::Type type, QPointF widget_point, Qt::MouseButton button, Qt::MouseButtons buttons,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QMouseEvent(type, widget_point, widget_point, widget_point, button, buttons, modifiers);
}

inline QMouseEvent hover(QPointF p)
{
    return mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}

inline QMouseEvent press(QPointF p)
{
    return mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
}

inline QMouseEvent drag_move(QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, modifiers);
}

inline QMouseEvent release(QPointF p)
{
    return mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

// A W x H ARGB picture filled with one colour (not premultiplied: pixel
// reads give the colour and its coverage apart).
inline QImage blank(int w, int h, QColor fill = QColor(0, 0, 0, 0))
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

// Paints the canvas into a picture of its size.
inline QImage paint_canvas(VQCanvas& canvas, QColor fill = QColor(0, 0, 0, 0))
{
    QImage img = blank(canvas.width(), canvas.height(), fill);
    QPainter painter(&img);
    canvas.paint(&painter);
    painter.end();
    return img;
}

inline QColor pixel(const QImage& img, int x, int y)
{
    return QColor::fromRgba(img.pixel(x, y));
}

// Mostly covered (an antialiased curve's edge pixel is at least half) and
// of that colour within a few levels.
inline bool looks(QColor c, QColor want)
{
    return c.alpha() >= 128 && std::abs(c.red() - want.red()) <= 12 && std::abs(c.green() - want.green()) <= 12 &&
           std::abs(c.blue() - want.blue()) <= 12;
}

// A canvas of the given widget size at 100 logical dots per inch (s = 1),
// its view the identity-like default (scale 1, centre (0, 0)).
inline std::unique_ptr<VQCanvas> make_canvas(int w, int h, double dpi = 100.0)
{
    auto canvas = std::make_unique<VQCanvas>();
    canvas->resize(w, h);
    canvas->m_logical_dpi = dpi;
    return canvas;
}

// A view that maps canvas (x, y) to widget (x, y) for a W x H widget.
inline VQViewTransform identity_view(int w, int h)
{
    VQViewTransform t;
    t.centre = QPointF(w / 2.0, h / 2.0);
    return t;
}

}  // namespace canvastest
