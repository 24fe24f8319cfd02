// ConstraintMode: the base of the warp fixer's pointer tools. A tool is
// active between mode_started() and mode_ended(); the pointer entry points
// turn the event's widget position into image coordinates of the
// interface's canvas and call the point operations. Common keys: Delete
// and Backspace delete the selected patches when the tool permits it,
// Escape resets the tool.
#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

class ConstrainedWarpingInterface;
class QEvent;
class QKeyEvent;
class QMouseEvent;

class ConstraintMode : public QObject
{
    Q_OBJECT

public:
    ConstraintMode(const QString& name, ConstrainedWarpingInterface* interface);
    ~ConstraintMode() override;

    virtual void mode_started();
    virtual void enter_event(QEvent* event);
    virtual void leave_event(QEvent* event);
    virtual void key_press(QKeyEvent* event);
    virtual bool delete_permitted() const = 0;
    virtual void reset() = 0;
    virtual void mode_ended();
    virtual void mouse_press(QPointF point, QMouseEvent* event);
    virtual void mouse_move(QPointF point, QMouseEvent* event);
    virtual void mouse_release(QPointF point, QMouseEvent* event);
    // The canvas has destroyed every drawable on it: the tool forgets the
    // ones it had put there.
    virtual void zero_draw_items() {}

    void mouse_press(QMouseEvent* event);
    void mouse_move(QMouseEvent* event);
    void mouse_release(QMouseEvent* event);

    const QString& inq_name() const { return name; }
    ConstrainedWarpingInterface* inq_constrained_warping_interface() const { return interface; }
    bool is_active() const { return active; }

protected:
    QPointF canvas_position(QMouseEvent* event) const;

    QString name;
    ConstrainedWarpingInterface* interface;
    bool active = false;
};
