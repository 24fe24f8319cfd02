/*
 * Starts a record as an isolated edge: each direction alone in its origin ring, the two duals
 * sharing one.
 */
#include "HLXVisionLib/Graphs/VCDEdgeStruc.h"

namespace HLXVisionLib {

VCDEdgeStruc::VCDEdgeStruc(bool constrained) : constrained_flag(constrained)
{
    for (int k = 0; k < 4; ++k) {
        edges[k].num = k;
        edges[k].owner = this;
    }
    edges[0].next = &edges[0];
    edges[1].next = &edges[3];
    edges[2].next = &edges[2];
    edges[3].next = &edges[1];
}

}  // namespace HLXVisionLib
