/*
 * Links a parent and a child by entering one shared edge in both vertices' lists; neither pointer
 * may be null.
 */
#include "HLXVisionLib/Models/VDirModelDiscreteEdge.h"

#include "HLXVisionLib/Graphs/VGraphVertex.h"

namespace HLXVisionLib {

VDirModelDiscreteEdge::VDirModelDiscreteEdge(VGraphVertex* parent, VGraphVertex* child) : VGraphEdge(parent, child, true)
{
    parent->edges.push_back(this);
    child->edges.push_back(this);
}

VDirModelDiscreteEdge::~VDirModelDiscreteEdge() = default;

}  // namespace HLXVisionLib
