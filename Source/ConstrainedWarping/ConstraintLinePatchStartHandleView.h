// ConstraintLinePatchStartHandleView: the handle on a line patch's start.
#pragma once

#include "Source/ConstrainedWarping/ConstraintLinePatchEndPointBaseHandleView.h"

class ConstraintLinePatchStartHandleView : public ConstraintLinePatchEndPointBaseHandleView
{
    Q_OBJECT

public:
    ConstraintLinePatchStartHandleView(ConstrainedWarpingInterface* interface, ConstraintLinePatch* line);

    HLXVisionLib::VPoint2D inq_model_point() const override { return patch->inq_start(); }
    using ConstraintLinePatchEndPointBaseHandleView::set_model_point;
    void set_model_point(const HLXVisionLib::VPoint2D& point, bool keep_gap) override;
    // The gap measured from the start: [0, to - from].
    void add_gap(double from, double to) override;
};
