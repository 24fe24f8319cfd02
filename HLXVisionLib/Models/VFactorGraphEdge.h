// VFactorGraphEdge: an undirected edge of a factor graph, joining a variable
// and a function. It carries the two messages of belief propagation, one
// per direction, as natural-log columns with one entry per state of the
// variable end; an empty array means the message has not been computed.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VGraphEdge.h"

namespace HLXVisionLib {

class VFactorGraphEdge : public VGraphEdge
{
public:
    VFactorGraphEdge() = default;
    // Undirected between v1 and v2; the edge is not attached to the vertices.
    VFactorGraphEdge(VGraphVertex* v1, VGraphVertex* v2) : VGraphEdge(v1, v2, false) {}
    ~VFactorGraphEdge() override;

    // From vertex1 to vertex2, and from vertex2 to vertex1.
    VArray message_to_vertex2;
    VArray message_to_vertex1;
    // Bookkeeping of the tree schedule: which message it has computed.
    bool sent_to_vertex2 = false;
    bool sent_to_vertex1 = false;
};

}  // namespace HLXVisionLib
