// VFactorGraph: the inference engine of the discrete graphical models. A
// bipartite graph of variables (a number of states each) and functions (a
// table of natural-log potentials over their neighbours, see
// VFactorGraphVertex), with belief-propagation messages on the edges.
//
// On a tree, or a forest, sum_product and max_product run a two-pass
// schedule (leaves inward along the elimination order, then outward) and
// give exact marginals and MAP states, listed in elimination order. On a
// graph with a cycle they warn and give the loopy results instead (listed
// in vertex order): sweeps over the vertices in index order with
// normalised messages and no damping, until a sweep changes no message by
// more than 1e-4 in summed absolute difference, or max_iterations sweeps
// (warned). Variables of one state take part but are left out of results.
//
// Before any schedule runs, every function table is checked against its
// neighbours (dimension i of the table, in matrix order, must equal the
// state count of neighbour i, with dimensions beyond the neighbours 1) and
// every edge must join a variable and a function; otherwise the schedule
// warns and gives empty results.
//
// A factor graph is a temporary of one query on one thread: the schedules
// write the vertices' flags and the edges' messages.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VGraph.h"

#include <vector>

namespace HLXVisionLib {

class VDirModelDiscrete;
class VFactorGraphEdge;
class VFactorGraphVertex;
class VUndirModelDiscrete;

class VFactorGraph : public VGraph
{
public:
    VFactorGraph();
    // One variable per model variable (same index and states), then one
    // function per model edge, in edge order, with table -costs, joined to
    // the edge's first and then its second variable.
    explicit VFactorGraph(const VUndirModelDiscrete& model);
    // One variable per model variable, then for every variable (index
    // order) with a table one function holding it, joined to the variable
    // and then to its parents in the order of its parent edges.
    explicit VFactorGraph(const VDirModelDiscrete& model);

    // The index of the new vertex.
    unsigned int add_variable_vertex(unsigned int no_states);
    unsigned int add_function_vertex(const VArray& table);
    // An undirected edge from vertex i to vertex j; out-of-range or equal
    // indices warn and add nothing (false).
    bool add_edge(unsigned int i, unsigned int j);

    VFactorGraphVertex* inq_vertex(unsigned int i) const;
    VFactorGraphEdge* inq_edge(unsigned int i) const;

    void initialise_messages_to_empty();
    // log(1/n) on both messages, n the states of the edge's variable end.
    void initialise_messages_to_uniform();
    // Leaves inward: repeatedly the lowest-indexed pending vertex with at
    // most one unvisited neighbour, starting from the vertices with fewer
    // than two neighbours.
    std::vector<unsigned int> compute_node_order();

    // Marginal columns, or an n x 1 array of MAP states (n the variables of
    // more than one state).
    std::vector<VArray> sum_product();
    VArray max_product();
    std::vector<VArray> sum_product_loopy();
    VArray max_product_loopy();
    // max_product's states by vertex: one entry per vertex in vertex order,
    // the MAP state of every variable of more than one state and 0 for the
    // others and for the functions; empty where max_product is.
    std::vector<unsigned int> max_product_states();

    unsigned int inq_no_variables() const;
    unsigned int inq_no_factors() const;
    unsigned int inq_no_unobserved_variables() const;
    // Empty.
    VArray inq_posterior_distribution(unsigned int i);

    // The limit on the sweeps of the loopy schedules.
    int max_iterations = 100;

private:
    // The check described above; warns with the schedule's name.
    bool inq_tables_match(const char* schedule) const;
    // The tree schedule, leaving every message in place; false when the
    // graph has no vertex.
    bool run_tree(bool max_product, std::vector<unsigned int>* order);
    // The loopy sweeps; warns when they do not settle.
    void run_loopy(bool max_product, const char* warning);
};

}  // namespace HLXVisionLib
