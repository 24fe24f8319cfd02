// VDirModelDiscrete: a discrete Bayesian network on the general graph. Each
// vertex is a variable with a table of natural-log probabilities (see
// VDirModelDiscreteVertex): a prior for a root, or a table conditional on
// up to three parents, which always exist before their child. A variable of
// one state is observed; its table row holds the observation's
// log-likelihood for each state of its parents.
//
// MAP and marginal queries are exact through a factor graph built for each
// query (VFactorGraph), listed in its elimination order for the variables
// of more than one state. The samplers draw from the calling thread's
// generator (VSRand seeds it): ancestral sampling while observations sit on
// roots only, Gibbs sweeps (burn-in 100, thinning 10) once an observed
// variable has a parent.
//
// Assignments are 1 x N arrays of whole state numbers, column i for
// variable i; observed variables (and variables left with 0 states by a
// refused table) hold 0 in samples.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VGraph.h"

#include <vector>

namespace HLXVisionLib {

class VDirModelDiscreteEdge;
class VDirModelDiscreteVertex;

class VDirModelDiscrete : public VGraph
{
public:
    VDirModelDiscrete();
    ~VDirModelDiscrete() override;

    // A root with n states and a zero table, observed when n < 2.
    bool add_variable(unsigned int no_states);
    // A child of the parents with the table; false, adding nothing, when a
    // parent does not exist. A table of the wrong shape warns, and the
    // variable is still added, with 0 states, and linked.
    bool add_variable(unsigned int parent, const VArray& table);
    bool add_variable(unsigned int parent1, unsigned int parent2, const VArray& table);
    bool add_variable(unsigned int parent1, unsigned int parent2, unsigned int parent3, const VArray& table);
    // 1 to 3 parents as above; none adds nothing (true); more than three
    // warn (false).
    bool add_variable(const std::vector<unsigned int>& parents, const VArray& table);

    VDirModelDiscreteVertex* inq_vertex(unsigned int i) const;
    VDirModelDiscreteEdge* inq_edge(unsigned int i) const;

    unsigned int inq_no_unobserved_vertices() const;
    // False when an observed variable has a parent.
    bool inq_is_discriminative() const;

    // n x 1 MAP states; marginal columns; a 1 x K row of their arg-maxima.
    VArray inq_map_soln() const;
    std::vector<VArray> inq_marginals_soln() const;
    VArray inq_max_marginals_soln() const;

    VArray inq_sample_ancestral() const;
    // One sweep in a random order from the assignment (a fresh uniform one
    // when it is empty).
    VArray inq_sample_gibbs(VArray assignment) const;
    // Histograms of n samples, one column per unobserved variable in index
    // order; n of 0 warns and gives none.
    std::vector<VArray> inq_empirical_marginals_soln(unsigned int no_samples) const;
    VArray inq_empirical_max_marginals_soln(unsigned int no_samples) const;

    // The unobserved variables, each after its parents, the lowest ready
    // index first.
    std::vector<unsigned int> compute_node_order() const;
    // The log-probability of the unobserved variables' states (given in
    // index order) with the observations' log-likelihoods; an observed
    // variable with several parents adds its one entry at all their states.
    // Another length than the unobserved count warns and gives -1e30.
    double inq_log_prob(const VArray& states) const;

private:
    bool add_child(const std::vector<unsigned int>& parents, const VArray& table);
    // The parents' states in an assignment, in parent-edge order.
    std::vector<unsigned int> parent_states(const VDirModelDiscreteVertex* v, const VArray& assignment) const;
};

}  // namespace HLXVisionLib
