// VQCanvas: the drawing surface of a picture view. It keeps the drawables in
// insertion order (owned), the view transform from canvas coordinates to its
// widget pixels, the view bounds the view is fitted to, the animation of view
// changes and the hit search. Its input events go to the attached
// controller. The application never shows the widget: a canvas item sizes it
// and calls paint(QPainter*) from its own paint routine.
//
// A fit or zoom that would not give a finite scale above 0 (a widget not yet
// laid out, bounds without height, a zoom factor of 0 or less) changes
// nothing and tells the controller nothing.
#pragma once

#include "Source/Canvas/VQViewTransform.h"

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <QRectF>
#include <QSize>
#include <QTimeLine>
#include <QWidget>

#include <vector>

class VQCanvasController;
class VQDraw;

class VQCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit VQCanvas(QWidget* parent = nullptr);
    ~VQCanvas() override;

    // --- Drawables ------------------------------------------------------------
    // Null and drawables already held are ignored.
    void add(VQDraw* draw);
    void add(const std::vector<VQDraw*>& draws);
    // The drawable, handed back to the caller, or null when it was not here.
    VQDraw* remove(VQDraw* draw);
    std::vector<VQDraw*> remove(const std::vector<VQDraw*>& draws);
    // Deletes every drawable.
    void remove_all();
    bool inq_item_in_canvas(VQDraw* draw) const;
    const std::vector<VQDraw*>& inq_draws() const { return m_draws; }
    // The drawable nearest the canvas point within 8 widget pixels, the
    // higher layer first; null when none.
    VQDraw* find_hit(const QPointF& point);
    double inq_hit_distance() const;

    // --- Coordinates ------------------------------------------------------------
    QTransform inq_qtransform() const;
    QPointF inq_canvas_position(QMouseEvent* event) const;
    HLXVisionLib::VPoint2D inq_canvas_position(const HLXVisionLib::VPoint2D& widget_point) const;
    HLXVisionLib::VPoint2D inq_screen_position(const HLXVisionLib::VPoint2D& canvas_point) const;
    HLXVisionLib::VPoint2D inq_cursor_canvas_position() const;
    // The canvas rectangle the whole widget covers.
    HLXVisionLib::VRect inq_view_rect() const;

    // --- View ---------------------------------------------------------------------
    void set_view_bounds(const QRectF& bounds) { m_view_bounds = bounds; }
    const QRectF& inq_view_bounds() const { return m_view_bounds; }
    void fit_bounds_to_view();
    void animate_to_view_bounds(const QRectF& bounds);
    // factor > 1 zooms in.
    void zoom(double factor);
    QRectF find_visible_area_for_view_bounds(const QRectF& bounds) const;
    HLXVisionLib::VRect find_view_bounds(const HLXVisionLib::VRect& r);
    HLXVisionLib::VRect modify_view_bounds_for_canvas_size(const HLXVisionLib::VRect& r);
    HLXVisionLib::VRect modify_view_bounds_to_ensure_visible(const HLXVisionLib::VRect& r);
    void set_rotation(double degrees) { m_rotation = degrees; }
    double inq_rotation() const { return m_rotation; }
    VQViewTransform get_bounds_fit_to_view_transform() const;
    const VQViewTransform& inq_transform() const { return m_transform; }
    void set_transform(const VQViewTransform& t);
    void animate_transform(const VQViewTransform& target);
    // Ends the animations of the view now: the controller's shared one,
    // then the canvas's own, which leaves the transform at its target and
    // tells the controller as a finished animation does.
    void animate_transform_end();
    bool inq_animate_transform_in_progress() const;
    QTimeLine& inq_time_line() { return m_time_line; }
    void set_fast_repaint(bool fast);
    bool inq_fast_repaint() const { return m_fast_repaint; }
    QSize sizeHint() const override;

    // --- Painting and events ---------------------------------------------------
    void paint(QPainter* painter);
    // Emits changed().
    void redraw();
    void panEvent(HLXVisionLib::VPoint2D delta);
    void pinchZoomEvent(HLXVisionLib::VPoint2D centre, double factor);
    void process_key_press_event(QKeyEvent* event);
    void process_key_release_event(QKeyEvent* event);
    void attach_controller(VQCanvasController* controller);
    void detach_controller();
    VQCanvasController* inq_controller() const { return m_controller; }
    HLXVisionLib::VImage save_to_image();

    // Paint the controller's hit drawable after all others.
    bool m_draw_hit_last = true;
    // The logical dots per inch of the first screen when the canvas was made;
    // drawables size their pens as m_logical_dpi / 100 x a nominal width.
    double m_logical_dpi = 100.0;

signals:
    void changed();

public slots:
    void animate_view_tick(qreal value);
    void animate_view_end();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Stops the time line, takes t and tells the controller.
    void take_fitted(const VQViewTransform& t);
    void notify_view_change();
    // The widget rectangle mapped back through t; r itself when t cannot be
    // inverted.
    HLXVisionLib::VRect widget_rect_in_canvas(const VQViewTransform& t, const HLXVisionLib::VRect& r) const;

    VQCanvasController* m_controller = nullptr;
    QSize m_size_hint{100, 100};
    std::vector<VQDraw*> m_draws;
    VQViewTransform m_transform;
    QRectF m_view_bounds{0, 0, 0, 0};
    double m_rotation = 0.0;
    QTimeLine m_time_line{240};
    VQViewTransform m_animation_start;
    VQViewTransform m_animation_target;
    bool m_fast_repaint = false;
};
