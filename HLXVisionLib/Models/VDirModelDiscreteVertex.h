// VDirModelDiscreteVertex: a variable of a discrete Bayesian network with a
// table of natural-log probabilities. A root holds its prior as a column of
// no_states entries. With parents, the rows are this variable's states and
// the columns, layers and fourth dimension the states of parents 1, 2 and
// 3: entry (s, p1, p2, p3) = log P(s | p1, p2, p3), stored at
// p1 + c*s + c*r*p2 + c*r*l*p3 (c columns, r rows, l layers).
//
// A table that does not fit the parents warns and leaves the variable with
// 0 states (the table is kept). A table of one row makes the variable
// observed: its row holds the likelihood of the observation for each
// parent state.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VGraphVertex.h"

#include <vector>

namespace HLXVisionLib {

class VGraphEdge;

class VDirModelDiscreteVertex : public VGraphVertex
{
public:
    VDirModelDiscreteVertex();
    // n states, a zero n x 1 table.
    explicit VDirModelDiscreteVertex(unsigned int no_states);
    // A prior given as a row or a column, kept as a column.
    explicit VDirModelDiscreteVertex(VArray& prior);
    VDirModelDiscreteVertex(const VDirModelDiscreteVertex* parent, const VArray& table);
    VDirModelDiscreteVertex(const VDirModelDiscreteVertex* parent1, const VDirModelDiscreteVertex* parent2,
                            const VArray& table);
    VDirModelDiscreteVertex(const VDirModelDiscreteVertex* parent1, const VDirModelDiscreteVertex* parent2,
                            const VDirModelDiscreteVertex* parent3, const VArray& table);
    ~VDirModelDiscreteVertex() override;

    std::vector<VGraphEdge*> inq_edges_to_children() const;
    std::vector<VGraphEdge*> inq_edges_from_parents() const;

    // The column of log P(s | parent states) for every own state; entries
    // whose parent states lie outside the table warn and read -1e30.
    VArray inq_conditional_log_probabilities(const std::vector<unsigned int>& parent_states) const;
    double inq_log_probability(unsigned int state, unsigned int p1) const;
    double inq_log_probability(unsigned int state, unsigned int p1, unsigned int p2) const;
    double inq_log_probability(unsigned int state, unsigned int p1, unsigned int p2, unsigned int p3) const;
    // The entry for state and up to three parent states (missing ones 0);
    // outside the table: a warning and -1e30.
    double inq_log_probability(unsigned int state, const std::vector<unsigned int>& parent_states) const;

    unsigned int no_states = 0;
    VArray log_prob_table;
    bool observed_flag = false;

private:
    // The storage index of the entry, false when it lies outside the table.
    bool table_index(unsigned int state, const std::vector<unsigned int>& parent_states, unsigned int* index) const;
};

}  // namespace HLXVisionLib
