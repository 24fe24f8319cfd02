// VDirModelDiscreteEdge: the directed edge of a discrete Bayesian network,
// from a parent (vertex1) to its child (vertex2). Making one attaches it to
// both vertices' edge lists; the model's own list is the caller's task.
#pragma once

#include "HLXVisionLib/Graphs/VGraphEdge.h"

namespace HLXVisionLib {

class VGraphVertex;

class VDirModelDiscreteEdge : public VGraphEdge
{
public:
    VDirModelDiscreteEdge(VGraphVertex* parent, VGraphVertex* child);
    ~VDirModelDiscreteEdge() override;
};

}  // namespace HLXVisionLib
