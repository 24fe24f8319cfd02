/*
 * Applies the end-point handle's moves and gaps to the start of the line.
 */
#include "Source/ConstrainedWarping/ConstraintLinePatchStartHandleView.h"

ConstraintLinePatchStartHandleView::ConstraintLinePatchStartHandleView(ConstrainedWarpingInterface* i,
                                                                       ConstraintLinePatch* line)
    : ConstraintLinePatchEndPointBaseHandleView(i, line)
{
}

void ConstraintLinePatchStartHandleView::set_model_point(const HLXVisionLib::VPoint2D& point, bool keep_gap)
{
    patch->set_start(point, keep_gap);
}

void ConstraintLinePatchStartHandleView::add_gap(double from, double to)
{
    // Growth at the start puts the new stretch first, so lengths 100 and 108 become the gap 0 to
    // 8.
    patch->add_gap(0.0, to - from, false);
}
