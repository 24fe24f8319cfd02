/*
 * Gathers the unary cost of a variable from its edges to observed neighbours. The costs stay in
 * those edges and are summed afresh on each call, so a changed edge matrix shows at once.
 */
#include "HLXVisionLib/Models/VUndirModelDiscreteVertex.h"

#include "HLXVisionLib/Models/VUndirModelDiscreteEdge.h"

namespace HLXVisionLib {

VUndirModelDiscreteVertex::VUndirModelDiscreteVertex() = default;

VUndirModelDiscreteVertex::VUndirModelDiscreteVertex(unsigned int i, unsigned int n, bool observed)
    : VGraphVertex(i), no_states(n), observed_flag(observed)
{
}

VUndirModelDiscreteVertex::~VUndirModelDiscreteVertex() = default;

std::vector<VGraphEdge*> VUndirModelDiscreteVertex::inq_edges_to_observed_neighbours() const
{
    std::vector<VGraphEdge*> out;
    for (VGraphEdge* e : edges) {
        // This vertex may be either end of the edge, so the neighbour is whichever end it is not.
        const VGraphVertex* n = e->vertex1 == this ? e->vertex2 : e->vertex1;
        const VUndirModelDiscreteVertex* u = dynamic_cast<const VUndirModelDiscreteVertex*>(n);
        // Testing the edge type here is what allows inq_unary_cost to use a static cast.
        if (u != nullptr && u->observed_flag && dynamic_cast<const VUndirModelDiscreteEdge*>(e) != nullptr)
            out.push_back(e);
    }
    return out;
}

// Without observed neighbours the sum is 0; several such edges add up, so 0.5 and 0.25 give 0.75.
double VUndirModelDiscreteVertex::inq_unary_cost(unsigned int state) const
{
    double total = 0.0;
    for (VGraphEdge* g : inq_edges_to_observed_neighbours()) {
        const VUndirModelDiscreteEdge* e = static_cast<const VUndirModelDiscreteEdge*>(g);
        // Column 0 when this vertex is the first end, row 0 when the second.
        total += e->vertex1 == this ? e->inq_cost(state, 0) : e->inq_cost(0, state);
    }
    return total;
}

VArray VUndirModelDiscreteVertex::inq_unary_costs() const
{
    VArray out(no_states, 1);
    for (unsigned int s = 0; s < no_states; ++s)
        out.inq_data_ptr()[s] = inq_unary_cost(s);
    return out;
}

}  // namespace HLXVisionLib
