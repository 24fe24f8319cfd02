/*
 * Applies the end-point handle's moves and gaps to the end of the line.
 */
#include "Source/ConstrainedWarping/ConstraintLinePatchEndHandleView.h"

ConstraintLinePatchEndHandleView::ConstraintLinePatchEndHandleView(ConstrainedWarpingInterface* i,
                                                                   ConstraintLinePatch* line)
    : ConstraintLinePatchEndPointBaseHandleView(i, line)
{
}

void ConstraintLinePatchEndHandleView::set_model_point(const HLXVisionLib::VPoint2D& point, bool keep_gap)
{
    patch->set_end(point, keep_gap);
}

void ConstraintLinePatchEndHandleView::add_gap(double from, double to)
{
    // Lengths count from the start, so growth from 100 to 108 at the end is exactly the stretch
    // 100 to 108.
    patch->add_gap(from, to, true);
}
