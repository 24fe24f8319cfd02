// VCDPoint2D: a vertex of the constrained Delaunay triangulation: the point
// and its position in the triangulation's point list (-1 before one is
// assigned). All edges leaving the vertex share one record.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <cstdint>

namespace HLXVisionLib {

struct VCDPoint2D : public VPoint2D
{
    VCDPoint2D() = default;
    VCDPoint2D(const VPoint2D& p, int32_t i) : VPoint2D(p), index(i) {}

    int32_t index = -1;
};

}  // namespace HLXVisionLib
