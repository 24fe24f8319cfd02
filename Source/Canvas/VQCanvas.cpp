/*
 * Holds the drawables and the canvas-to-widget transform, and works out every change of view. A
 * view change ends in a write to m_transform followed by notify_view_change(), whether it comes
 * from a fit, a zoom, set_transform() or a tick of the time line. Fits are computed on a local
 * transform first and taken over only if they succeed. Painting goes through the current transform
 * in layer order, and input handlers hand their events straight to the attached controller, if
 * there is one.
 */
#include "Source/Canvas/VQCanvas.h"

#include "Source/Canvas/VQCanvasController.h"
#include "Source/Canvas/VQDraw.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

VQCanvas::VQCanvas(QWidget* parent) : QWidget(parent)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Without a screen, or with a resolution of 0, m_logical_dpi keeps its initial 100.
    if (!screens.isEmpty() && screens.first()->logicalDotsPerInch() > 0.0)
        m_logical_dpi = screens.first()->logicalDotsPerInch();
    m_time_line.setEasingCurve(QEasingCurve(QEasingCurve::InOutSine));
    m_time_line.setUpdateInterval(20);
    // valueChanged moves the view during an animation. finished arrives only when the time line
    // runs out by itself, so code that stops it early has to report the end itself where the
    // controller needs to know.
    connect(&m_time_line, &QTimeLine::valueChanged, this, &VQCanvas::animate_view_tick);
    connect(&m_time_line, &QTimeLine::finished, this, &VQCanvas::animate_view_end);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

VQCanvas::~VQCanvas()
{
    // No tick may reach the controller or the drawables while they are being taken apart below.
    m_time_line.stop();
    // The controller must not keep a canvas that is gone.
    if (m_controller && m_controller->inq_canvas() == this)
        m_controller->detach();
    remove_all();
}

// --- Drawables ------------------------------------------------------------------

void VQCanvas::add(VQDraw* draw)
{
    // The duplicate check protects ownership: a drawable held twice would be deleted twice by
    // remove_all().
    if (!draw || inq_item_in_canvas(draw))
        return;
    m_draws.push_back(draw);
    draw->set_canvas(this);
}

void VQCanvas::add(const std::vector<VQDraw*>& draws)
{
    for (VQDraw* d : draws)
        add(d);
}

VQDraw* VQCanvas::remove(VQDraw* draw)
{
    auto it = std::find(m_draws.begin(), m_draws.end(), draw);
    if (!draw || it == m_draws.end())
        return nullptr;
    // Ownership passes to the caller from here on; the canvas will no longer delete the drawable.
    draw->set_canvas(nullptr);
    m_draws.erase(it);
    return draw;
}

std::vector<VQDraw*> VQCanvas::remove(const std::vector<VQDraw*>& draws)
{
    std::vector<VQDraw*> out;
    out.reserve(draws.size());
    // The result has one entry per request in the same order, with null where the drawable was not
    // held.
    for (VQDraw* d : draws)
        out.push_back(remove(d));
    return out;
}

void VQCanvas::remove_all()
{
    // Emptied first: a drawable's destructor may look at the canvas.
    std::vector<VQDraw*> draws;
    draws.swap(m_draws);
    for (VQDraw* d : draws) {
        d->set_canvas(nullptr);
        delete d;
    }
}

bool VQCanvas::inq_item_in_canvas(VQDraw* draw) const
{
    return draw && std::find(m_draws.begin(), m_draws.end(), draw) != m_draws.end();
}

// Layer counts before distance among the drawables within reach. At scale 1 the reach is 8, so one
// on layer 2 at distance 7 wins over one on layer 1 at distance 1. Within a layer the nearer wins,
// and on an exact tie the one added first stays. A negative distance means no hit.
VQDraw* VQCanvas::find_hit(const QPointF& point)
{
    const double threshold = inq_hit_distance();
    VQDraw* best = nullptr;
    double best_distance = 0.0;
    int best_layer = 0;
    for (VQDraw* d : m_draws) {
        if (!d->m_visible || !d->m_hit_enabled)
            continue;
        const double distance = d->inq_distance(point);
        // Not (distance < threshold) catches NaN as well.
        if (distance < 0.0 || !(distance < threshold))
            continue;
        const int layer = d->inq_layer();
        if (!best || layer > best_layer || (layer == best_layer && distance < best_distance)) {
            best = d;
            best_distance = distance;
            best_layer = layer;
        }
    }
    return best;
}

double VQCanvas::inq_hit_distance() const
{
    // Turns widget pixels into canvas units: at scale 2 the reach is 4 units, at scale 0.5 it is
    // 16.
    return 8.0 / m_transform.scale;
}

// --- Coordinates --------------------------------------------------------------------

QTransform VQCanvas::inq_qtransform() const
{
    // The widget size enters here, so a resize changes the mapping even while m_transform stays
    // the same.
    return m_transform.inq_qtransform(width(), height());
}

QPointF VQCanvas::inq_canvas_position(QMouseEvent* event) const
{
    // QTransform::inverted() gives the identity for a matrix that cannot be inverted, so the
    // widget position then comes back unchanged.
    return inq_qtransform().inverted().map(QPointF(event->pos()));
}

VPoint2D VQCanvas::inq_canvas_position(const VPoint2D& widget_point) const
{
    return VPoint2D(inq_qtransform().inverted().map(widget_point.to_qpointf()));
}

VPoint2D VQCanvas::inq_screen_position(const VPoint2D& canvas_point) const
{
    const QPoint widget_point = inq_qtransform().map(canvas_point.to_qpoint());
    const QPoint global = mapToGlobal(widget_point);
    return VPoint2D(global.x(), global.y());
}

VPoint2D VQCanvas::inq_cursor_canvas_position() const
{
    return inq_canvas_position(VPoint2D(QPointF(mapFromGlobal(QCursor::pos()))));
}

VRect VQCanvas::inq_view_rect() const
{
    bool invertible = false;
    const QTransform inverse = inq_qtransform().inverted(&invertible);
    if (!invertible)
        return VRect();
    return VRect(inverse.mapRect(QRectF(0, 0, width(), height())));
}

// Under a rotation mapRect() gives the upright box around the turned widget rectangle, which is
// larger than what is really visible. The argument r serves only as the fallback.
VRect VQCanvas::widget_rect_in_canvas(const VQViewTransform& t, const VRect& r) const
{
    bool invertible = false;
    const QTransform inverse = t.inq_qtransform(width(), height()).inverted(&invertible);
    if (!invertible)
        return r;
    return VRect(inverse.mapRect(QRectF(0, 0, width(), height())));
}

// --- View -------------------------------------------------------------------------

void VQCanvas::notify_view_change()
{
    if (m_controller)
        m_controller->viewBoundsChange();
}

void VQCanvas::take_fitted(const VQViewTransform& t)
{
    // A running animation would overwrite t at its next tick. Stopping emits no finished(), so the
    // controller hears of the view change but not of an animation end.
    if (m_time_line.state() != QTimeLine::NotRunning)
        m_time_line.stop();
    m_transform = t;
    notify_view_change();
}

void VQCanvas::fit_bounds_to_view()
{
    // Bounds of zero width and height are the initial state, before anyone has set them.
    if (m_view_bounds.width() == 0.0 && m_view_bounds.height() == 0.0)
        return;
    VQViewTransform t = m_transform;
    if (!t.fit_to_bounds_height(m_view_bounds, m_rotation, height()))
        return;
    take_fitted(t);
}

// The view is fitted by height, so bounds wider than the widget's shape must grow in height to
// stay whole. For a 200 x 100 widget and bounds of 100 x 20, 100 * 100 exceeds 20 * 200, and the
// height becomes 100 * 100 / 200 = 50 about the same centre. Taller bounds pass unchanged.
// Comparing products avoids a division by a zero height.
QRectF VQCanvas::find_visible_area_for_view_bounds(const QRectF& b) const
{
    const double w = width(), h = height();
    if (w >= 1.0 && b.width() * h > b.height() * w) {
        const double new_height = b.width() * h / w;
        const QPointF c = b.center();
        return QRectF(b.x(), c.y() - 0.5 * new_height, b.width(), new_height);
    }
    return b;
}

void VQCanvas::zoom(double factor)
{
    if (!std::isfinite(factor) || factor <= 0.0)
        return;
    // The bounds shrink about their centre: factor 2 turns 200 x 100 into 100 x 50, which is then
    // grown to the widget's shape if needed.
    const QPointF c = m_view_bounds.center();
    const double w = m_view_bounds.width() / factor, h = m_view_bounds.height() / factor;
    const QRectF bounds = find_visible_area_for_view_bounds(QRectF(c.x() - 0.5 * w, c.y() - 0.5 * h, w, h));
    VQViewTransform t = m_transform;
    if (!t.fit_to_bounds_height(bounds, m_rotation, height()))
        return;
    // Stored only after the fit has succeeded, so bounds and transform stay in step.
    m_view_bounds = bounds;
    take_fitted(t);
}

// Answers what the widget would show if it were fitted to r, without touching the current view. r
// is grown to the widget's shape first, unlike in modify_view_bounds_for_canvas_size().
VRect VQCanvas::find_view_bounds(const VRect& r)
{
    const QRectF b = find_visible_area_for_view_bounds(r.to_q_rectf());
    VQViewTransform t;
    if (!t.fit_to_bounds_height(b, m_rotation, height()))
        return r;
    return widget_rect_in_canvas(t, r);
}

// Fits the height of r as it stands, so the sides of a wide r may lie outside the result.
VRect VQCanvas::modify_view_bounds_for_canvas_size(const VRect& r)
{
    VQViewTransform t;
    if (!t.fit_to_bounds_height(r.to_q_rectf(), m_rotation, height()))
        return r;
    return widget_rect_in_canvas(t, r);
}

VRect VQCanvas::modify_view_bounds_to_ensure_visible(const VRect& r)
{
    const QRectF b = r.to_q_rectf();
    VQViewTransform t;
    // The aspect of the turned box decides, so that R stays whole under a
    // turned view as well.
    QTransform turn;
    // Qt applies the last call first: the centre moves to the origin, the box turns, and the
    // centre moves back.
    turn.translate(b.center().x(), b.center().y());
    turn.rotate(m_rotation);
    turn.translate(-b.center().x(), -b.center().y());
    const QRectF turned = turn.mapRect(b);
    // The relatively longer side decides. In a 200 x 100 widget a 100 x 50 box has ratio 0.5, not
    // above 0.5, and is fitted by width; turned by 90 degrees it is 50 x 100 with ratio 2 and is
    // fitted by height. The fits themselves take the unturned box plus the rotation.
    const bool by_height =
        turned.height() / turned.width() > static_cast<double>(height()) / static_cast<double>(width());
    const bool fitted = by_height ? t.fit_to_bounds_height(b, m_rotation, height())
                                  : t.fit_to_bounds_width(b, m_rotation, width());
    if (!fitted)
        return r;
    return widget_rect_in_canvas(t, r);
}

void VQCanvas::animate_to_view_bounds(const QRectF& b)
{
    VQViewTransform target;
    if (!target.fit_to_bounds_height(b, m_rotation, height()))
        return;
    const QRectF& cur = m_view_bounds;
    // The tolerance is one percent of the current height, so 2 units for a height of 200. Top,
    // bottom and horizontal centre are compared; the width is left out because the fit goes by
    // height.
    const double e = 0.01 * cur.height();
    if (std::fabs(cur.y() - b.y()) <= e && std::fabs((cur.y() + cur.height()) - (b.y() + b.height())) <= e &&
        std::fabs((cur.x() + 0.5 * cur.width()) - (b.x() + 0.5 * b.width())) <= e) {
        // Too small a move to animate: the target is taken at once. take_fitted() does not
        // repaint, hence the update().
        m_view_bounds = b;
        take_fitted(target);
        update();
        return;
    }
    // Starts from the transform as it is now, so a new request during an animation carries on from
    // the place reached.
    m_animation_start = m_transform;
    m_animation_target = target;
    // QTimeLine::start() does nothing on a time line that is already running, so it has to be
    // stopped first.
    if (m_time_line.state() != QTimeLine::NotRunning)
        m_time_line.stop();
    // Set again each time because inq_time_line() lets callers change the time line's settings.
    m_time_line.setDuration(240);
    m_time_line.setEasingCurve(QEasingCurve(QEasingCurve::InOutSine));
    m_time_line.setUpdateInterval(20);
    m_time_line.start();
    // The bounds name the goal from now on, while m_transform is still on its way there.
    m_view_bounds = b;
}

// Changes nothing itself; when no fit is possible the caller gets the current transform.
VQViewTransform VQCanvas::get_bounds_fit_to_view_transform() const
{
    VQViewTransform t;
    if (!t.fit_to_bounds(m_view_bounds, m_rotation, width(), height()))
        return m_transform;
    return t;
}

void VQCanvas::set_transform(const VQViewTransform& t)
{
    // A running animation is not stopped and no repaint is requested; the next tick would replace
    // t.
    m_transform = t;
    notify_view_change();
}

void VQCanvas::animate_transform(const VQViewTransform& target)
{
    // Uses the time line's duration and curve as they are, and leaves m_view_bounds alone.
    m_animation_start = m_transform;
    m_animation_target = target;
    if (m_time_line.state() != QTimeLine::NotRunning)
        m_time_line.stop();
    m_time_line.start();
}

void VQCanvas::animate_transform_end()
{
    // The shared animation first: its last step may start one of the
    // canvas's own towards the shared view, which then ends too.
    if (m_controller)
        m_controller->end_shared_view_animation();
    if (m_time_line.state() == QTimeLine::NotRunning)
        return;
    // Stopping a time line does not emit finished().
    m_time_line.stop();
    // Goes to the exact target before the controller is told, so that it reads the final view.
    m_transform = m_animation_target;
    notify_view_change();
    update();
    animate_view_end();
}

bool VQCanvas::inq_animate_transform_in_progress() const
{
    // A paused time line counts as in progress too.
    return m_time_line.state() != QTimeLine::NotRunning;
}

void VQCanvas::set_fast_repaint(bool fast)
{
    setAttribute(Qt::WA_PaintOnScreen, fast);
    m_fast_repaint = fast;
}

QSize VQCanvas::sizeHint() const
{
    return m_size_hint;
}

void VQCanvas::animate_view_tick(qreal value)
{
    // value is already eased by the curve, from 0 at the start to 1 at the target.
    m_transform = m_animation_start.interpolate_to(m_animation_target, value);
    notify_view_change();
    update();
}

void VQCanvas::animate_view_end()
{
    if (m_controller)
        m_controller->animate_view_end();
}

// --- Painting and events ---------------------------------------------------------

void VQCanvas::paint(QPainter* painter)
{
    if (!painter)
        return;
    const QTransform view = inq_qtransform();
    // Smoothing is left out while an animation runs, which keeps its frames cheap.
    if (m_time_line.state() != QTimeLine::Running)
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing, true);
    // A copy is sorted, so m_draws keeps its insertion order. The stable sort paints drawables of
    // one layer in that order, later ones on top.
    std::vector<VQDraw*> order = m_draws;
    std::stable_sort(order.begin(), order.end(),
                     [](VQDraw* a, VQDraw* b) { return a->inq_layer() < b->inq_layer(); });
    // Null when there is no hit drawable, and then the loop skips none for it.
    VQDraw* last = (m_draw_hit_last && m_controller) ? m_controller->inq_hit_draw() : nullptr;
    for (VQDraw* d : order)
        if (d != last && d->m_visible)
            d->paint(*painter, view);
    if (last && last->m_visible)
        last->paint(*painter, view);
}

void VQCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(&painter);
}

void VQCanvas::redraw()
{
    // Schedules no repaint of the widget; whoever displays the canvas has to react to the signal.
    emit changed();
}

void VQCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // The QWidget handler is not called, so a mouse event stays accepted unless the controller
    // ignores it.
    if (m_controller)
        m_controller->mouseMoveEvent(event);
}

void VQCanvas::mousePressEvent(QMouseEvent* event)
{
    if (m_controller)
        m_controller->mousePressEvent(event);
}

void VQCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_controller)
        m_controller->mouseDoubleClickEvent(event);
}

void VQCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_controller)
        m_controller->mouseReleaseEvent(event);
}

void VQCanvas::wheelEvent(QWheelEvent* event)
{
    if (m_controller)
        m_controller->wheelEvent(event);
}

void VQCanvas::enterEvent(QEvent* event)
{
    if (m_controller)
        m_controller->enterEvent(event);
}

void VQCanvas::leaveEvent(QEvent* event)
{
    if (m_controller)
        m_controller->leaveEvent(event);
}

void VQCanvas::keyPressEvent(QKeyEvent* event)
{
    if (m_controller)
        m_controller->keyPressEvent(event);
}

void VQCanvas::keyReleaseEvent(QKeyEvent* event)
{
    if (m_controller)
        m_controller->keyReleaseEvent(event);
}

void VQCanvas::resizeEvent(QResizeEvent* event)
{
    if (m_controller)
        m_controller->resizeEvent(event);
}

void VQCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_controller)
        m_controller->dragEnterEvent(event);
}

void VQCanvas::dropEvent(QDropEvent* event)
{
    if (m_controller)
        m_controller->dropEvent(event);
}

void VQCanvas::panEvent(VPoint2D delta)
{
    if (m_controller)
        m_controller->panEvent(delta);
}

void VQCanvas::pinchZoomEvent(VPoint2D centre, double factor)
{
    if (m_controller)
        m_controller->pinchZoomEvent(centre, factor);
}

void VQCanvas::process_key_press_event(QKeyEvent* event)
{
    // Gives outside callers a way into the protected key handler.
    keyPressEvent(event);
}

void VQCanvas::process_key_release_event(QKeyEvent* event)
{
    keyReleaseEvent(event);
}

void VQCanvas::attach_controller(VQCanvasController* controller)
{
    // An attached controller is never replaced silently; it has to be detached before another can
    // be set.
    if (m_controller) {
        VWarn("VQCanvas::attach_controller -- the controller is already set\n");
        return;
    }
    m_controller = controller;
}

void VQCanvas::detach_controller()
{
    if (!m_controller) {
        VWarn("VQCanvas::detach_controller -- the controller is not set\n");
        return;
    }
    m_controller = nullptr;
}

HLXVisionLib::VImage VQCanvas::save_to_image()
{
    QPixmap pixmap(width(), height());
    // render() goes through paintEvent(), so the image shows the current view at widget size,
    // unsmoothed if an animation is running.
    render(&pixmap, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return HLXVisionLib::VImage(pixmap);
}
