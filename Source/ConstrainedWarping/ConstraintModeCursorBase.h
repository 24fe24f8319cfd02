// ConstraintModeCursorBase: a tool with a round brush cursor (the brush and
// the eraser). The cursor follows the pointer at the tool's radius; when
// the radius changes with the pointer outside the canvas, the cursor is
// shown at the view's centre for one second. "[" and "{" make the radius
// one hundredth of the configured range smaller, "]" and "}" larger.
#pragma once

#include "Source/ConstrainedWarping/ConstraintMode.h"

#include <QTimer>

class VQCircleCursor;

class ConstraintModeCursorBase : public ConstraintMode
{
    Q_OBJECT

public:
    ConstraintModeCursorBase(const QString& name, ConstrainedWarpingInterface* interface);
    ~ConstraintModeCursorBase() override;

    virtual double inq_brush_radius() const = 0;
    virtual void set_brush_radius(double radius) = 0;
    virtual void handle_brush_radius_changed() = 0;

    void mode_started() override;
    void mode_ended() override;
    void enter_event(QEvent* event) override;
    void leave_event(QEvent* event) override;
    void key_press(QKeyEvent* event) override;
    void mouse_move(QPointF point, QMouseEvent* event) override;
    using ConstraintMode::mouse_move;
    void zero_draw_items() override;

    VQCircleCursor* inq_cursor() const { return cursor; }
    bool inq_pointer_inside() const { return pointer_inside; }
    const QTimer& inq_preview_timer() const { return timer; }

public slots:
    void cursor_changed();
    void handle_timeout();

private:
    void preview_cursor();

    VQCircleCursor* cursor;
    // The canvas owns the cursor while it is on it.
    bool cursor_on_canvas = false;
    bool pointer_inside = false;
    QTimer timer;
};
