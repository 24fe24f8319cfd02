// VGraph2D: the general graph drawn in the plane: everything it builds by
// index is a planar vertex or edge.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Graphs/VGraph.h"

namespace HLXVisionLib {

class VGraph2D : public VGraph
{
public:
    VGraph2D() = default;
    ~VGraph2D() override;

    // At (0, 0), not set.
    bool add_vertex() override;
    bool add_vertex(const VPoint2D& p);
    using VGraph::add_vertex;
    // As the base, with planar edges and this class's warnings.
    bool add_edge(unsigned int i, unsigned int j, bool directed) override;
    bool add_undirected_edge(unsigned int i, unsigned int j) override;
    bool add_directed_edge(unsigned int i, unsigned int j) override;
    using VGraph::add_edge;
};

}  // namespace HLXVisionLib
