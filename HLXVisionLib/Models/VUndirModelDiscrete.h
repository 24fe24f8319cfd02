// VUndirModelDiscrete: a discrete pairwise random field written as an
// energy. Every edge carries a cost matrix over the states of its two
// variables (VUndirModelDiscreteEdge); a unary cost is an edge between a
// free variable and an observed one, whose state is taken as 0. The cost of
// a labelling is the sum of the free variables' unary costs and of the
// entries the labelling selects on edges between free variables.
//
// Labellings hold the states of the free variables only, in vertex order.
// MAP and marginals go through a factor graph with log potential = -cost
// (VFactorGraph), listed in its elimination order for every variable of
// more than one state.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VGraph.h"

#include <vector>

namespace HLXVisionLib {

class VUndirModelDiscreteEdge;
class VUndirModelDiscreteVertex;

// The kind of graph a model was built for; it is kept, not consulted.
enum VUndirGraphType : int { V_UNDIR_GRAPH_TRIANGULATED = 2 };

class VUndirModelDiscrete : public VGraph
{
public:
    explicit VUndirModelDiscrete(VUndirGraphType type);
    ~VUndirModelDiscrete() override;

    bool add_unobserved_variable(unsigned int no_states);
    bool add_observed_variable(unsigned int no_states);
    // Take ownership and append (the edge is attached to its ends already).
    bool add_vertex(VUndirModelDiscreteVertex* v);
    bool add_edge(VUndirModelDiscreteEdge* e);
    // Between two free variables: a states(i) x states(j) matrix. With j
    // observed and i free: a column of i's unary costs, repeated for every
    // state of j. With i observed: a row of j's states, repeated for every
    // state of i. Other shapes, missing or equal indices warn (false).
    bool add_edge(unsigned int i, unsigned int j, VArray costs);
    // Two free binary variables, costs rows (a, b) and (c, d); refused when
    // an end is observed or a + d > b + c.
    bool add_binary_edge(unsigned int i, unsigned int j, double a, double b, double c, double d);
    // Unary costs c0, c1 of the free end's two states through its edge to
    // an observed variable; refused when both ends are observed.
    bool add_binary_edge(unsigned int i, unsigned int j, double c0, double c1);

    VUndirModelDiscreteVertex* inq_vertex(unsigned int i) const;
    VUndirModelDiscreteEdge* inq_edge(unsigned int i) const;
    unsigned int inq_no_unobserved_vertices() const;

    // n x 1 MAP states; marginal columns; K x 1 arg-maxima of the marginals.
    VArray inq_map_soln() const;
    std::vector<VArray> inq_marginals() const;
    VArray inq_max_marginals() const;

    // A labelling that is not a vector of the free count warns and costs
    // 1e30 (scores -1e30).
    double inq_cost(const VArray& labelling) const;
    double inq_cost(std::vector<unsigned int> labelling) const;
    double inq_score(const VArray& labelling) const { return -inq_cost(labelling); }
    double inq_score(std::vector<unsigned int> labelling) const { return -inq_cost(std::move(labelling)); }

    VUndirGraphType graph_type;

private:
    bool indices_valid(unsigned int i, unsigned int j, const char* who) const;
};

}  // namespace HLXVisionLib
