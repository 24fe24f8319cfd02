// ConstraintLinePatchEndPointBaseHandleView: the start or end handle of a
// line patch, which also makes gaps. While a keyboard modifier is held the
// end point moves with its gap glued to it; the first move that lengthens
// the line after the modifier went down adds one gap from the old length
// to the new one, and later moves drag its far edge along. Releasing the
// modifier lets the line grow solid again; pressing it again arms a new
// gap.
#pragma once

#include "Source/ConstrainedWarping/ConstraintLinePatchHandleView.h"

class ConstraintLinePatchEndPointBaseHandleView : public ConstraintLinePatchHandleView
{
    Q_OBJECT

public:
    ConstraintLinePatchEndPointBaseHandleView(ConstrainedWarpingInterface* interface, ConstraintLinePatch* line);

    using ConstraintLinePatchHandleView::set_model_point;
    void set_model_point(const HLXVisionLib::VPoint2D& point) override;
    virtual void set_model_point(const HLXVisionLib::VPoint2D& point, bool keep_gap) = 0;
    virtual void add_gap(double from, double to) = 0;

    void mouse_press(QPointF point, QMouseEvent* event) override;
    void mouse_move(QPointF point, QMouseEvent* event) override;
    void mouse_release(QPointF point, QMouseEvent* event) override;

    bool inq_gap_mode() const { return gap_mode; }

signals:
    void gapStarted();

private:
    bool gap_mode = false;
    bool gap_armed = false;
};
