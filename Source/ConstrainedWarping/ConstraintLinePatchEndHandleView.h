// ConstraintLinePatchEndHandleView: the handle on a line patch's end.
#pragma once

#include "Source/ConstrainedWarping/ConstraintLinePatchEndPointBaseHandleView.h"

class ConstraintLinePatchEndHandleView : public ConstraintLinePatchEndPointBaseHandleView
{
    Q_OBJECT

public:
    ConstraintLinePatchEndHandleView(ConstrainedWarpingInterface* interface, ConstraintLinePatch* line);

    // Read from the patch on each call, so the handle holds no copy that could go stale.
    HLXVisionLib::VPoint2D inq_model_point() const override { return patch->inq_end(); }
    using ConstraintLinePatchEndPointBaseHandleView::set_model_point;
    // Declaring this overload alone would hide the one-argument form by name; the using line above
    // keeps it callable.
    void set_model_point(const HLXVisionLib::VPoint2D& point, bool keep_gap) override;
    // Both values are line lengths, before and after one move, with from smaller than to.
    void add_gap(double from, double to) override;
};
