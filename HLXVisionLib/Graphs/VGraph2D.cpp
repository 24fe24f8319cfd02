/*
 * Makes a VGraph build planar vertices and edges, whether by index or from a point; storage,
 * removal and the queries stay with the base class, which also owns and destroys what is added
 * here.
 */
#include "HLXVisionLib/Graphs/VGraph2D.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Graphs/VGraph2DEdge.h"
#include "HLXVisionLib/Graphs/VGraph2DVertex.h"

namespace HLXVisionLib {

VGraph2D::~VGraph2D() = default;

bool VGraph2D::add_vertex()
{
    return VGraph::add_vertex(new VGraph2DVertex());
}

bool VGraph2D::add_vertex(const VPoint2D& p)
{
    return VGraph::add_vertex(new VGraph2DVertex(p));
}

bool VGraph2D::add_edge(unsigned int i, unsigned int j, bool directed)
{
    if (i >= vertices.size() || j >= vertices.size()) {
        VWarn("VGraph2D::add_edge -- vertex indices are out of range\n");
        return false;
    }
    if (i == j) {
        VWarn("VGraph2D::add_edge -- vertex indices are the same \n");
        return false;
    }
    // The edge has to enter the graph's list and those of both ends, as in the base, because the
    // inherited erase_edge searches and unlinks all three.
    VGraph2DEdge* e = new VGraph2DEdge(vertices[i], vertices[j], directed);
    edges.push_back(e);
    vertices[i]->edges.push_back(e);
    vertices[j]->edges.push_back(e);
    return true;
}

bool VGraph2D::add_undirected_edge(unsigned int i, unsigned int j)
{
    return add_edge(i, j, false);
}

bool VGraph2D::add_directed_edge(unsigned int i, unsigned int j)
{
    return add_edge(i, j, true);
}

}  // namespace HLXVisionLib
