// BodyLimbHypothesis: a whole arm or leg in heat-map cells: the upper
// segment from the start joint (shoulder or hip) to the middle joint (elbow
// or knee) and the lower segment from the middle joint to the end joint
// (wrist or ankle).
#pragma once

#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

namespace BodySculpting {

class BodyLimbHypothesis
{
public:
    // The largest of the distances between the lower segments' starts,
    // between their ends and between the upper segments' ends; the start
    // joints are not compared.
    double inq_distance(const BodyLimbHypothesis& other) const;
    // weight * sum of exp(-d^2 / (2 sigma^2)) over the three pairs of
    // corresponding points (start, middle, end): large when two limbs claim
    // the same place.
    double inq_overlap_penalty(const BodyLimbHypothesis& other, double sigma, double weight) const;

    HLXVisionLib::VPoint2D inq_start() const { return upper_segment.point_1; }
    // The midpoint of the upper segment's end and the lower segment's start.
    HLXVisionLib::VPoint2D inq_middle() const;
    HLXVisionLib::VPoint2D inq_end() const { return lower_segment.point_2; }

    HLXVisionLib::VLineSegment2D upper_segment;
    HLXVisionLib::VLineSegment2D lower_segment;
    // The lower segment was extrapolated: the lower bone had no candidate.
    bool extrapolated = false;
    double cost = 0.0;
    int support = 0;
    double score = 0.0;
};

}  // namespace BodySculpting
