/*
 * Adds gap making to the plain drag by comparing the line's length before and after the base class
 * has moved the point. gap_mode tells whether the point moves with its gap, and gap_armed whether
 * the next lengthening move may create one.
 */
#include "Source/ConstrainedWarping/ConstraintLinePatchEndPointBaseHandleView.h"

#include <QDebug>
#include <QMouseEvent>

ConstraintLinePatchEndPointBaseHandleView::ConstraintLinePatchEndPointBaseHandleView(ConstrainedWarpingInterface* i,
                                                                                     ConstraintLinePatch* line)
    : ConstraintLinePatchHandleView(i, line)
{
}

void ConstraintLinePatchEndPointBaseHandleView::set_model_point(const HLXVisionLib::VPoint2D& point)
{
    // The base class's drag code calls this form, so gap_mode reaches each move without the base
    // knowing of gaps.
    set_model_point(point, gap_mode);
}

void ConstraintLinePatchEndPointBaseHandleView::mouse_press(QPointF point, QMouseEvent* event)
{
    ConstraintLinePatchHandleView::mouse_press(point, event);
    // Only the handle that took the press starts a gap: the others are
    // offered the same press before or after it.
    if (!is_dragging())
        return;
    gap_mode = event->modifiers() != Qt::NoModifier;
    if (gap_mode)
        emit gapStarted();
    gap_armed = true;
}

void ConstraintLinePatchEndPointBaseHandleView::mouse_move(QPointF point, QMouseEvent* event)
{
    if (!is_dragging())
        return;
    const bool held = event->modifiers() != Qt::NoModifier;
    // The mode is switched before the base move, because set_model_point() reads gap_mode during
    // it.
    if (held != gap_mode) {
        if (held) {
            gap_armed = true;
            emit gapStarted();
        }
        gap_mode = held;
    }
    const double before = patch->inq_length();
    ConstraintLinePatchHandleView::mouse_move(point, event);
    const double after = patch->inq_length();
    // A shortening move leaves the gap armed. With a modifier held, lengths 100, 95, 98 add the
    // gap 95 to 98, and later moves add no other.
    if (after > before && gap_armed) {
        if (held) {
            qDebug() << "Adding gap from " << before << " to " << after;
            add_gap(before, after);
        }
        gap_armed = false;
    }
}

void ConstraintLinePatchEndPointBaseHandleView::mouse_release(QPointF point, QMouseEvent* event)
{
    ConstraintLinePatchHandleView::mouse_release(point, event);
    gap_armed = false;
}
