// HandsFeetEstimator: the default hand and foot outlines of a person: for
// each limb end a band that closes off the lower arm or lower leg, 15 units
// long beyond the wrist or ankle (units of the curves, vision-image pixels
// where the body models collection runs it). Stateless.
//
// The curve set of a limb end, in the body model's order of sets (right
// arm, left arm, spine, right leg, left leg): left hand 1, right hand 0,
// left foot 4, right foot 3.
#pragma once

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <vector>

namespace HLXVisionLib {
class VImage;
class VPriority;
}

namespace BodySculpting {

class BodyCurveSet;
class BodyModel;

class HandsFeetEstimator
{
public:
    // The set index of a limb end (see above).
    static unsigned int inq_curve_set_index(bool left, bool hand);

    // The line across the end of the set's last bone whose name holds
    // "_lower_", from the end of curve 0 to the end of curve 1; with one of
    // the two curves valid, from its end to that point mirrored across the
    // bone (curve 0's end first, or last when only curve 1 is valid), moved
    // by *direction. direction receives the unit vector from the bone's
    // second joint back to its first. Without such a bone (direction left as
    // it was), with neither curve valid, or on a bone of no length (with a
    // warning), the empty segment.
    static HLXVisionLib::VLineSegment2D estimate_limb_end(const BodyCurveSet& set, HLXVisionLib::VPoint2D* direction);

    // The closed band S.start, S.start - 15 d, S.end - 15 d, S.end of the
    // set's limb end S and its direction d (d starting at 0). An empty end
    // gives a band of no width across the limb, on the empty segment's
    // point.
    static HLXVisionLib::VContour estimate_default_contour(const BodyCurveSet& set);

    // The four default outlines in slot order (left hand, right hand, left
    // foot, right foot) from a model's five curve sets, each replaced by its
    // convex hull when it has more than 15 points. A set the list lacks
    // warns and gives an empty contour for its limb.
    static HLXVisionLib::VContourVec estimate_hands_and_feet(const std::vector<BodyCurveSet*>& curve_sets);

    // The same from a person: the outline of one limb end, and the four in
    // slot order. The default outlines follow the curves alone: the picture
    // and the bone order take no part. A person without the limb's curve set
    // warns and gives an empty contour for it.
    static HLXVisionLib::VContour estimate_default_contour(const BodyModel& model, bool left, bool hand);
    static HLXVisionLib::VContourVec estimate_hands_and_feet(const BodyModel& model, const HLXVisionLib::VImage& image,
                                                             const HLXVisionLib::VPriority& priorities);
};

}  // namespace BodySculpting
