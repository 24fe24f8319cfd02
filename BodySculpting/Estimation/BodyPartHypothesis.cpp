#include "BodySculpting/Estimation/BodyPartHypothesis.h"

#include <algorithm>

namespace BodySculpting {

double BodyPartHypothesis::inq_distance(const BodyPartHypothesis& other) const
{
    return std::max(segment.point_1.inq_dist(other.segment.point_1),
                    segment.point_2.inq_dist(other.segment.point_2));
}

bool BodyPartHypothesis::is_same(const BodyPartHypothesis& other, double threshold) const
{
    return segment.point_1.inq_dist(other.segment.point_1) < threshold &&
           segment.point_2.inq_dist(other.segment.point_2) < threshold;
}

}  // namespace BodySculpting
