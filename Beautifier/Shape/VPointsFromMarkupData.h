// VPointsFromMarkupData: a face markup as the vision library's point list,
// one point per face-finder feature id (find_point_name, every feature
// set), y flipped to count downwards from the top row, and the face's
// bounding rectangle aligned with the line of the outer eye corners.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"

class MarkupData;
class ZVector2;

namespace HLXVisionLib {
class VRect;
}

class VPointsFromMarkupData
{
public:
    // 51 points, entry i for feature id i (unset where the markup lacks the
    // point): (scale x, height - scale y). With rect: the bounding box of
    // the points turned by minus the eye-line angle a, as a rectangle of
    // angle a whose centre is in the vision frame. The ZVector2 is not read.
    static HLXVisionLib::VPoint2DVec get_vpoints(const MarkupData& markup, int height, double scale, const ZVector2&,
                                                 HLXVisionLib::VRect* rect);
};
