/*
 * Derives the handle's place from the outline and, in the other direction, the line's width from
 * the pointer. Only the distance from the line counts, so after a drag the handle sits at the
 * middle of its side, not necessarily under the pointer.
 */
#include "Source/ConstrainedWarping/ConstraintLinePatchWidthHandleView.h"

#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceConfig.h"

#include "HLXVisionLib/Geometry/VLineSegment2D.h"

#include <algorithm>

using HLXVisionLib::VPoint2D;

ConstraintLinePatchWidthHandleView::ConstraintLinePatchWidthHandleView(ConstrainedWarpingInterface* i,
                                                                       ConstraintLinePatch* line, bool which_side)
    : ConstraintLinePatchHandleView(i, line), side(which_side)
{
}

VPoint2D ConstraintLinePatchWidthHandleView::inq_model_point() const
{
    const HLXVisionLib::VContour outline = patch->inq_overall_contour();
    if (outline.inq_no_points() < 4)
        return (patch->inq_start() + patch->inq_end()) * 0.5;
    // Corners: start side minus, start side plus, end side plus, end side
    // minus; edge 2 runs from corner 1 to 2, edge 4 from corner 3 to 0.
    const VPoint2D a = side ? outline.inq_point(1) : outline.inq_point(3);
    const VPoint2D b = side ? outline.inq_point(2) : outline.inq_point(0);
    return (a + b) * 0.5;
}

void ConstraintLinePatchWidthHandleView::set_model_point(const VPoint2D& p)
{
    const VPoint2D start = patch->inq_start();
    const VPoint2D end = patch->inq_end();
    const VPoint2D middle = (start + end) * 0.5;
    const VPoint2D towards = inq_model_point() - middle;
    // For a line from (0, 0) to (100, 0) with the handle at (50, 10), a pointer at (50, -3) gives
    // -30 and is ignored. With fewer than four outline points the handle is the midpoint itself,
    // the product is 0, and the drag goes through.
    if ((p - middle).inq_dot_product(towards) < 0.0)
        return;
    // The line runs along the middle of the patch, so a pointer 15 away means a width of 30.
    const double w = 2.0 * HLXVisionLib::VLineSegment2D(start, end).inq_dist(p, false, false);
    const ConstrainedWarpingInterfaceConfig* config = interface->inq_config();
    const double lo = config->inq_minimum_line_width();
    const double hi = config->inq_maximum_line_width();
    patch->set_width(w < lo ? lo : std::min(hi, w));
}
