// BodyPartHypothesis: a candidate segment for one limb bone read off the
// part maps, in heat-map cells: the straight bone from its first joint
// (start) to its second (end) that would put two of the bone's five peaks
// (start joint, quarter point, midpoint, three-quarter point, end joint) at
// their places, with how well the other peaks agree.
#pragma once

#include "HLXVisionLib/Geometry/VLineSegment2D.h"

namespace BodySculpting {

class BodyPartHypothesis
{
public:
    // The larger of the distances between the two starts and between the
    // two ends.
    double inq_distance(const BodyPartHypothesis& other) const;
    // Both of those distances below the threshold.
    bool is_same(const BodyPartHypothesis& other, double threshold) const;

    HLXVisionLib::VLineSegment2D segment;
    // Sum over the five sample points of the distance to the nearest peak of
    // that point's channel, each term capped at the match radius.
    double cost = 0.0;
    // Sample points with a peak of their channel closer than the match radius.
    int support = 0;
    // Sum of the five heat values sampled along the segment.
    double score = 0.0;
    int first_channel = 0;
    int last_channel = 0;
};

}  // namespace BodySculpting
