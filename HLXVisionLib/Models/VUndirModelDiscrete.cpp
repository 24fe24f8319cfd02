/*
 * Holds a graph of discrete variables with cost matrices on its edges, and evaluates or solves it.
 * Variables have to be added before the edges that name them, since an edge finds its ends by
 * vertex index. Labellings list just the free variables, and inq_cost spreads them over all
 * vertices before it sums. MAP states and marginals are left to a VFactorGraph built from the
 * model on each call.
 */
#include "HLXVisionLib/Models/VUndirModelDiscrete.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VFactorGraph.h"
#include "HLXVisionLib/Models/VUndirModelDiscreteEdge.h"
#include "HLXVisionLib/Models/VUndirModelDiscreteVertex.h"

namespace HLXVisionLib {

VUndirModelDiscrete::VUndirModelDiscrete(VUndirGraphType type) : graph_type(type) {}

VUndirModelDiscrete::~VUndirModelDiscrete()
{
    clear();
}

// The index handed to the vertex is the vertex count before it is added, so it equals the position
// in the vertices list. inq_cost relies on that when it looks up an edge's ends by their index.
bool VUndirModelDiscrete::add_unobserved_variable(unsigned int n)
{
    return add_vertex(new VUndirModelDiscreteVertex(inq_no_vertices(), n, false));
}

bool VUndirModelDiscrete::add_observed_variable(unsigned int n)
{
    return add_vertex(new VUndirModelDiscreteVertex(inq_no_vertices(), n, true));
}

bool VUndirModelDiscrete::add_vertex(VUndirModelDiscreteVertex* v)
{
    return VGraph::add_vertex(v);
}

bool VUndirModelDiscrete::add_edge(VUndirModelDiscreteEdge* e)
{
    return VGraph::add_edge(e);
}

// Checks that both positions exist and hold vertices of the discrete type. After it succeeds,
// callers use the result of inq_vertex without a null test. The name passed in who goes into the
// warning.
bool VUndirModelDiscrete::indices_valid(unsigned int i, unsigned int j, const char* who) const
{
    if (i >= vertices.size() || j >= vertices.size() || dynamic_cast<VUndirModelDiscreteVertex*>(vertices[i]) == nullptr
        || dynamic_cast<VUndirModelDiscreteVertex*>(vertices[j]) == nullptr) {
        VWarn(VString("VUndirModelDiscrete::") + VString(who) + VString(" -- vertex indices are out of range\n"));
        return false;
    }
    if (i == j) {
        VWarn(VString("VUndirModelDiscrete::") + VString(who) + VString(" -- vertex indices are the same \n"));
        return false;
    }
    return true;
}

// The shape that costs must have depends on which ends are observed. Each accepted shape is turned
// into a full ni x nj matrix, and matrix stays empty when the shape does not fit.
bool VUndirModelDiscrete::add_edge(unsigned int i, unsigned int j, VArray costs)
{
    if (!indices_valid(i, j, "add_edge"))
        return false;
    VUndirModelDiscreteVertex* vi = inq_vertex(i);
    VUndirModelDiscreteVertex* vj = inq_vertex(j);
    const unsigned int ni = vi->no_states;
    const unsigned int nj = vj->no_states;
    const bool flat = costs.inq_no_dims() <= 2;
    VArray matrix;
    if (!vi->observed_flag && !vj->observed_flag) {
        if (flat && costs.inq_no_rows() == ni && costs.inq_no_cols() == nj)
            matrix = std::move(costs);
    } else if (!vi->observed_flag) {
        if (flat && costs.inq_no_cols() == 1 && costs.inq_no_rows() == ni) {
            // The column is copied across every state of j, so the choice of observed state makes
            // no difference: costs (0.7, 1.2) with nj = 2 become rows (0.7, 0.7) and (1.2, 1.2).
            matrix = VArray(ni, nj);
            for (unsigned int r = 0; r < ni; ++r)
                for (unsigned int c = 0; c < nj; ++c)
                    matrix.inq_data_ptr()[static_cast<size_t>(r) * nj + c] = costs.inq_data_ptr()[r];
        }
    } else {
        // This branch also takes the case of two observed ends, where a row of nj costs is
        // expected as well. inq_cost does not count such an edge.
        if (flat && costs.inq_no_rows() == 1 && costs.inq_no_cols() == nj) {
            matrix = VArray(ni, nj);
            for (unsigned int r = 0; r < ni; ++r)
                for (unsigned int c = 0; c < nj; ++c)
                    matrix.inq_data_ptr()[static_cast<size_t>(r) * nj + c] = costs.inq_data_ptr()[c];
        }
    }
    // An empty matrix here means that no shape matched, unless one of the variables has no states,
    // in which case there are no entries to supply.
    if (matrix.inq_is_empty() && !(ni == 0 || nj == 0)) {
        VWarn("VUndirModelDiscrete::add_edge - edge cost are not the right dimension\n");
        return false;
    }
    // The edge constructor attaches the edge to both vertices, so here it only has to join the
    // graph's own list.
    VGraph::add_edge(new VUndirModelDiscreteEdge(vi, vj, matrix));
    return true;
}

// Entry a is the cost of states (0, 0) and d that of (1, 1). Both ends need exactly two states,
// since the edge constructor keeps zero costs when a 2 x 2 matrix does not fit.
bool VUndirModelDiscrete::add_binary_edge(unsigned int i, unsigned int j, double a, double b, double c, double d)
{
    if (!indices_valid(i, j, "add_binary_edge"))
        return false;
    VUndirModelDiscreteVertex* vi = inq_vertex(i);
    VUndirModelDiscreteVertex* vj = inq_vertex(j);
    if (vi->observed_flag || vj->observed_flag) {
        VWarn("VUndirModelDiscrete::add_binary_edge -- too many costs if one of the variables is observed\n");
        return false;
    }
    // Agreeing states may not cost more in total than differing ones. Costs 0, 1, 1, 0 pass
    // because 0 <= 2, while 1, 0, 0, 1 are refused because 2 > 0; equality passes.
    if (a + d > b + c) {
        VWarn("VUndirModelDiscrete::add_binary_edge -- the costs are not submodular\n");
        return false;
    }
    const double m[4] = {a, b, c, d};
    VGraph::add_edge(new VUndirModelDiscreteEdge(vi, vj, VArray(m, 2, 2)));
    return true;
}

// The two costs are doubled into a 2 x 2 matrix, so the observed end needs two states as well for
// it to fit.
bool VUndirModelDiscrete::add_binary_edge(unsigned int i, unsigned int j, double c0, double c1)
{
    if (!indices_valid(i, j, "add_binary_edge"))
        return false;
    VUndirModelDiscreteVertex* vi = inq_vertex(i);
    VUndirModelDiscreteVertex* vj = inq_vertex(j);
    if (vi->observed_flag && vj->observed_flag) {
        VWarn("VUndirModelDiscrete::add_binary_edge -- only one of the variables should be observed\n");
        return false;
    }
    // The costs fall on the free end's state: rows when it is the first end.
    const double on_rows[4] = {c0, c0, c1, c1};
    // With the first end observed, the free state picks the column: costs 0.2 and 0.9 give two
    // rows (0.2, 0.9), and state 1 reads 0.9 from row 0.
    const double on_cols[4] = {c0, c1, c0, c1};
    VGraph::add_edge(new VUndirModelDiscreteEdge(vi, vj, VArray(vi->observed_flag ? on_cols : on_rows, 2, 2)));
    return true;
}

// A vertex of another type gives null through the dynamic cast.
VUndirModelDiscreteVertex* VUndirModelDiscrete::inq_vertex(unsigned int i) const
{
    return dynamic_cast<VUndirModelDiscreteVertex*>(VGraph::inq_vertex(i));
}

VUndirModelDiscreteEdge* VUndirModelDiscrete::inq_edge(unsigned int i) const
{
    return dynamic_cast<VUndirModelDiscreteEdge*>(VGraph::inq_edge(i));
}

unsigned int VUndirModelDiscrete::inq_no_unobserved_vertices() const
{
    unsigned int n = 0;
    for (VGraphVertex* g : vertices) {
        const VUndirModelDiscreteVertex* v = dynamic_cast<const VUndirModelDiscreteVertex*>(g);
        if (v != nullptr && !v->observed_flag)
            ++n;
    }
    return n;
}

VArray VUndirModelDiscrete::inq_map_soln() const
{
    return VFactorGraph(*this).max_product();
}

std::vector<VArray> VUndirModelDiscrete::inq_marginals() const
{
    return VFactorGraph(*this).sum_product();
}

// Each entry is the best state of one variable by its own marginal, so together the entries need
// not form the MAP labelling. An empty marginal gives state 0.
VArray VUndirModelDiscrete::inq_max_marginals() const
{
    const std::vector<VArray> marginals = inq_marginals();
    VArray out(static_cast<unsigned int>(marginals.size()), 1);
    for (size_t k = 0; k < marginals.size(); ++k)
        out.inq_data_ptr()[k] = marginals[k].inq_is_empty() ? 0.0 : marginals[k].inq_arg_max_index();
    return out;
}

// A wrong length gives the large value 1e30 instead of an error, so callers that compare costs see
// it as a very poor labelling.
double VUndirModelDiscrete::inq_cost(std::vector<unsigned int> labelling) const
{
    const unsigned int n = inq_no_unobserved_vertices();
    if (labelling.size() != n) {
        VWarn("VUndirModelDiscrete::solution size does not match graph size\n");
        return 1e30;
    }
    // Observed vertices keep state 0 and free ones take the next label: for free, observed, free
    // and labels (2, 1) the full list is (2, 0, 1).
    std::vector<unsigned int> full(vertices.size(), 0);
    size_t next = 0;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const VUndirModelDiscreteVertex* v = dynamic_cast<const VUndirModelDiscreteVertex*>(vertices[i]);
        if (v != nullptr && !v->observed_flag)
            full[i] = labelling[next++];
    }
    // Unary costs are summed through the vertices and pair costs through the edges. The second
    // loop skips edges with an observed end, which would otherwise be counted twice.
    double total = 0.0;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const VUndirModelDiscreteVertex* v = dynamic_cast<const VUndirModelDiscreteVertex*>(vertices[i]);
        if (v != nullptr && !v->observed_flag)
            total += v->inq_unary_cost(full[i]);
    }
    for (VGraphEdge* g : edges) {
        const VUndirModelDiscreteEdge* e = dynamic_cast<const VUndirModelDiscreteEdge*>(g);
        if (e != nullptr && e->inq_between_unobserved())
            total += e->inq_cost(full[e->vertex1->index], full[e->vertex2->index]);
    }
    return total;
}

double VUndirModelDiscrete::inq_cost(const VArray& labelling) const
{
    const unsigned int n = inq_no_unobserved_vertices();
    // A model without free variables accepts an array with no elements, whatever its shape.
    if ((n > 0 && !labelling.inq_is_vector()) || labelling.inq_no_elements() != n) {
        VWarn("VUndirModelDiscrete::solution size does not match graph size\n");
        return 1e30;
    }
    std::vector<unsigned int> states(n);
    for (unsigned int k = 0; k < n; ++k) {
        const double x = labelling.inq_data_ptr()[k];
        // Values that are no state number fall outside every cost matrix.
        states[k] = x >= 0.0 && x < 4294967295.0 ? static_cast<unsigned int>(x) : 4294967295u;
    }
    return inq_cost(states);
}

}  // namespace HLXVisionLib
