/*
 * Stores the costs of one edge and keeps the matrix shape tied to the state counts of its two
 * vertices. Construction registers the edge with both ends, and that is how a vertex later finds
 * its unary costs.
 */
#include "HLXVisionLib/Models/VUndirModelDiscreteEdge.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VUndirModelDiscreteVertex.h"

namespace HLXVisionLib {

VUndirModelDiscreteEdge::VUndirModelDiscreteEdge(VUndirModelDiscreteVertex* v1, VUndirModelDiscreteVertex* v2)
    : VGraphEdge(v1, v2, false), costs(v1->no_states, v2->no_states)
{
    v1->edges.push_back(this);
    v2->edges.push_back(this);
}

// The delegated constructor has already attached the edge and made a matrix of the right shape, so
// a misfit leaves a usable edge.
VUndirModelDiscreteEdge::VUndirModelDiscreteEdge(VUndirModelDiscreteVertex* v1, VUndirModelDiscreteVertex* v2,
                                                 VArray c)
    : VUndirModelDiscreteEdge(v1, v2)
{
    if (c.inq_no_dims() <= 2 && c.inq_no_rows() == v1->no_states && c.inq_no_cols() == v2->no_states)
        costs = std::move(c);
    else
        VWarn("VUndirModelDiscreteEdge::VUndirModelDiscreteEdge -- the cost matrix is not the right size\n");
}

VUndirModelDiscreteEdge::~VUndirModelDiscreteEdge() = default;

bool VUndirModelDiscreteEdge::set_costs(const VArray& c)
{
    if (!c.inq_same_size(costs)) {
        VWarn("VUndirModelDiscreteEdge::set_costs(costs)-- the costs matrix is not the correct size\n");
        return false;
    }
    costs = c;
    return true;
}

// Entries lie row by row: with three columns, (1, 2) is element 1 * 3 + 2 = 5.
double VUndirModelDiscreteEdge::inq_cost(unsigned int i, unsigned int j) const
{
    if (i >= costs.inq_no_rows() || j >= costs.inq_no_cols()) {
        VWarn("VUndirModelDiscreteEdge::inq_cost - indices are out of range\n");
        return 0.0;
    }
    return costs.inq_data_ptr()[static_cast<size_t>(i) * costs.inq_no_cols() + j];
}

// The static casts hold because both constructors take ends of this vertex type.
bool VUndirModelDiscreteEdge::inq_between_unobserved() const
{
    return !static_cast<const VUndirModelDiscreteVertex*>(vertex1)->observed_flag
           && !static_cast<const VUndirModelDiscreteVertex*>(vertex2)->observed_flag;
}

}  // namespace HLXVisionLib
