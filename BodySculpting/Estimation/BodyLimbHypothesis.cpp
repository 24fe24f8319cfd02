#include "BodySculpting/Estimation/BodyLimbHypothesis.h"

#include <algorithm>
#include <cmath>

using HLXVisionLib::VPoint2D;

namespace BodySculpting {

double BodyLimbHypothesis::inq_distance(const BodyLimbHypothesis& other) const
{
    return std::max({lower_segment.point_1.inq_dist(other.lower_segment.point_1),
                     lower_segment.point_2.inq_dist(other.lower_segment.point_2),
                     upper_segment.point_2.inq_dist(other.upper_segment.point_2)});
}

VPoint2D BodyLimbHypothesis::inq_middle() const
{
    return (upper_segment.point_2 + lower_segment.point_1) * 0.5;
}

double BodyLimbHypothesis::inq_overlap_penalty(const BodyLimbHypothesis& other, double sigma, double weight) const
{
    const double two_s2 = 2 * sigma * sigma;
    const double d0 = inq_start().inq_square_dist(other.inq_start());
    const double d1 = inq_middle().inq_square_dist(other.inq_middle());
    const double d2 = inq_end().inq_square_dist(other.inq_end());
    return weight * (std::exp(-d0 / two_s2) + std::exp(-d1 / two_s2) + std::exp(-d2 / two_s2));
}

}  // namespace BodySculpting
