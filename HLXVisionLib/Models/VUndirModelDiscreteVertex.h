// VUndirModelDiscreteVertex: a variable of a discrete pairwise random
// field: a number of states and whether it is observed (an observed
// variable counts as state 0 wherever costs are evaluated).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VGraphVertex.h"

#include <vector>

namespace HLXVisionLib {

class VGraphEdge;

class VUndirModelDiscreteVertex : public VGraphVertex
{
public:
    // 0 states, free.
    VUndirModelDiscreteVertex();
    VUndirModelDiscreteVertex(unsigned int index, unsigned int no_states, bool observed);
    ~VUndirModelDiscreteVertex() override;

    // The incident edges whose other end is observed, in incident order.
    std::vector<VGraphEdge*> inq_edges_to_observed_neighbours() const;
    // Per state, the summed costs of the edges to observed neighbours with
    // the neighbour in state 0.
    VArray inq_unary_costs() const;
    double inq_unary_cost(unsigned int state) const;

    unsigned int no_states = 0;
    bool observed_flag = false;
};

}  // namespace HLXVisionLib
