// VUndirModelDiscreteEdge: an edge of a discrete pairwise random field with
// its cost matrix: a row per state of vertex1, a column per state of
// vertex2. Making one attaches it to both vertices' edge lists.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VGraphEdge.h"

namespace HLXVisionLib {

class VUndirModelDiscreteVertex;

class VUndirModelDiscreteEdge : public VGraphEdge
{
public:
    // Zero costs.
    VUndirModelDiscreteEdge(VUndirModelDiscreteVertex* v1, VUndirModelDiscreteVertex* v2);
    // The costs when their shape fits the two vertices, else a warning and
    // zero costs of that shape.
    VUndirModelDiscreteEdge(VUndirModelDiscreteVertex* v1, VUndirModelDiscreteVertex* v2, VArray costs);
    ~VUndirModelDiscreteEdge() override;

    // Replaces the matrix by one of the same size; else a warning and false.
    bool set_costs(const VArray& costs);
    // Entry (i, j); out of range warns and gives 0.
    double inq_cost(unsigned int i, unsigned int j) const;
    bool inq_between_unobserved() const;

    VArray costs;
};

}  // namespace HLXVisionLib
