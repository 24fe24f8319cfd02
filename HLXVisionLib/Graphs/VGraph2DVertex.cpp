/*
 * Tests whether the vertex lies in a rectangle by asking its stored position.
 */
#include "HLXVisionLib/Graphs/VGraph2DVertex.h"

#include "HLXVisionLib/Geometry/VRect.h"

namespace HLXVisionLib {

VGraph2DVertex::~VGraph2DVertex() = default;

bool VGraph2DVertex::inq_in_rect(const VRect& r) const
{
    return position.inq_in_rect(r);
}

}  // namespace HLXVisionLib
