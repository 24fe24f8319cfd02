// VEdgeMapBase: an image's edge map as the curve code queries it: the
// strength of an edge at a point, seen along a direction. An edge map built
// on the image's two gradient arrays answers 0 outside the map and otherwise
// the gradient magnitude at the point (bilinear in the two arrays) times the
// absolute cosine of the angle between the gradient and the given direction,
// the difference folded into [0, pi/2].
//
// The interface only: implementations own their gradient arrays; callers hold
// a pointer to a const map, or none.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

namespace HLXVisionLib {

class VEdgeMapBase
{
public:
    VEdgeMapBase() = default;
    VEdgeMapBase(const VEdgeMapBase&) = default;
    VEdgeMapBase& operator=(const VEdgeMapBase&) = default;
    virtual ~VEdgeMapBase() = default;

    // The edge strength at point along direction (whose length does not
    // matter); 0 outside the map.
    virtual double inq_edge_strength(const VPoint2D& point, const VPoint2D& direction) const = 0;
};

}  // namespace HLXVisionLib
