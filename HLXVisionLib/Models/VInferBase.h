// VInferBase: the base of the discrete inference engines. N variables take
// one of S states each; the unary cost of state s for variable v is entry
// v * S + s of the unary table, and the most probable labelling of the last
// inference lands in the label array. Costs are energies: lower is better.
#pragma once

#include <cstddef>
#include <vector>

namespace HLXVisionLib {

class VInferBase
{
public:
    VInferBase();
    virtual ~VInferBase();

    // Frees both tables, then allocates N labels and N * S unary costs, all
    // zero. Tables too large to address warn and leave the engine empty.
    void initialise(unsigned int no_variables, unsigned int no_states);
    // A variable >= N or a state >= S warns and stores nothing.
    void set_unary_cost(unsigned int variable, unsigned int state, double cost);
    // Not range-checked.
    double inq_unary_cost(unsigned int variable, unsigned int state) const
    {
        return unary_costs[static_cast<size_t>(variable) * no_states + state];
    }
    // Frees both tables; N = S = 0.
    void clear();

    unsigned int inq_no_variables() const { return no_variables; }
    unsigned int inq_no_states() const { return no_states; }

    // In this class each of these warns that the engine does not offer it;
    // the two inferences then give a null pointer.
    virtual void set_pairwise_cost(unsigned int i, unsigned int j, unsigned int s1, unsigned int s2, double* cost);
    // The labels of the least-cost labelling, owned by the engine.
    virtual unsigned int* infer_map();
    virtual double* infer_max_marginals();

protected:
    // Same N and S as other, tables zero-filled (contents are not copied).
    VInferBase(const VInferBase& other);
    // Frees this engine's tables and takes other's sizes with zero-filled
    // tables.
    void take_sizes(const VInferBase& other);
    bool inq_has_unary_table() const { return !unary_costs.empty(); }

    std::vector<unsigned int> map_states;
    std::vector<double> unary_costs;
    unsigned int no_variables = 0;
    unsigned int no_states = 0;
};

}  // namespace HLXVisionLib
