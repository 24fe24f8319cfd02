/*
 * Builds an unfilled result, tells whether a detection succeeded and carries the four ellipses
 * into another frame by shifting or scaling them.
 */
#include "HLXFaceLib/Eyes/VEyeResults.h"

namespace HLXVisionApps {

using HLXVisionLib::VEllipse;
using HLXVisionLib::VPoint2D;

VEyeResults::VEyeResults() : points(no_points, VPoint2D(0, 0, false)) {}

bool VEyeResults::inq_status() const
{
    return points[left_eye_inner].inq_is_set() && points[right_eye_outer].inq_is_set() && left_iris.inq_area() > 0;
}

void VEyeResults::translate(const VPoint2D& offset)
{
    // Each centre is built afresh from x and y, so the old centre's set flag is not carried over.
    for (VEllipse* e : {&left_iris, &right_iris, &left_pupil, &right_pupil})
        e->centre = VPoint2D(e->centre.x + offset.x, e->centre.y + offset.y);
}

void VEyeResults::scale(double factor)
{
    for (VEllipse* e : {&left_iris, &right_iris, &left_pupil, &right_pupil}) {
        e->centre = VPoint2D(e->centre.x * factor, e->centre.y * factor);
        e->rescale(factor);
    }
}

}  // namespace HLXVisionApps
