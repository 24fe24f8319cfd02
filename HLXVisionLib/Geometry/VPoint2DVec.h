// VPoint2DVec: the vision library's sequence of plane points, in order, in
// one contiguous growable array. Unset points are placeholders and keep
// their place.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <vector>

namespace HLXVisionLib {

class VPoint2DVec
{
public:
    VPoint2DVec() = default;
    explicit VPoint2DVec(const std::vector<VPoint2D>& p) : points(p) {}

    unsigned int inq_no_points() const { return static_cast<unsigned int>(points.size()); }
    void push_back(const VPoint2D& p) { points.push_back(p); }
    // Point i; i below inq_no_points().
    const VPoint2D& inq(unsigned int i) const { return points[i]; }
    VPoint2D& inq(unsigned int i) { return points[i]; }
    const VPoint2D& operator[](unsigned int i) const { return points[i]; }
    VPoint2D& operator[](unsigned int i) { return points[i]; }
    const std::vector<VPoint2D>* inq_p_points() const { return &points; }

private:
    std::vector<VPoint2D> points;
};

}  // namespace HLXVisionLib
