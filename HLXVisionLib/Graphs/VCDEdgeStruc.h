// VCDEdgeStruc: one undirected edge of the constrained Delaunay
// triangulation as a quad-edge record (Guibas and Stolfi): its two
// directions (0 and 2) and the two edges of the dual (1 and 3).
#pragma once

#include "HLXVisionLib/Graphs/VCDEdge.h"

#include <list>

namespace HLXVisionLib {

struct VCDEdgeStruc
{
    explicit VCDEdgeStruc(bool constrained);
    VCDEdgeStruc(const VCDEdgeStruc&) = delete;
    VCDEdgeStruc& operator=(const VCDEdgeStruc&) = delete;

    VCDEdge edges[4];
    std::list<VCDEdgeStruc*>::iterator list_position;
    bool constrained_flag = false;
};

}  // namespace HLXVisionLib
