// ConstraintLinePatchWidthHandleView: the handle in the middle of one long
// side of a line patch's outline (side true: the outline's second edge,
// false: its fourth). Dragging it sets the width to twice the distance from
// the pointer to the line, clamped to the configured line widths; a pointer
// behind the line's midpoint, seen from the handle, changes nothing.
#pragma once

#include "Source/ConstrainedWarping/ConstraintLinePatchHandleView.h"

class ConstraintLinePatchWidthHandleView : public ConstraintLinePatchHandleView
{
    Q_OBJECT

public:
    ConstraintLinePatchWidthHandleView(ConstrainedWarpingInterface* interface, ConstraintLinePatch* line, bool side);

    HLXVisionLib::VPoint2D inq_model_point() const override;
    void set_model_point(const HLXVisionLib::VPoint2D& point) override;
    bool inq_side() const { return side; }

private:
    bool side;
};
