// VGraph2DVertex: a vertex of the planar graph, with its position.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Graphs/VGraphVertex.h"

namespace HLXVisionLib {

class VRect;

class VGraph2DVertex : public VGraphVertex
{
public:
    VGraph2DVertex() = default;
    explicit VGraph2DVertex(const VPoint2D& p) : position(p) {}
    ~VGraph2DVertex() override;

    // The position lies in the rotated rectangle.
    bool inq_in_rect(const VRect& r) const;

    VPoint2D position;
};

}  // namespace HLXVisionLib
