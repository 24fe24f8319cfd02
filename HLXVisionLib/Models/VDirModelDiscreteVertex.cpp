/*
 * Checks and stores a variable's log-probability table and answers look-ups in it. The
 * constructors use the parent pointers only to check the table's dimensions, so a parent must have
 * its states before its child is built, and the edges have to be made separately. The probability
 * look-ups go through table_index, which turns a set of states into one storage position or
 * refuses it, so that none of them reads outside the table.
 */
#include "HLXVisionLib/Models/VDirModelDiscreteVertex.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Graphs/VGraphEdge.h"

namespace HLXVisionLib {

VDirModelDiscreteVertex::VDirModelDiscreteVertex() = default;

VDirModelDiscreteVertex::VDirModelDiscreteVertex(unsigned int n) : no_states(n), log_prob_table(n, 1) {}

VDirModelDiscreteVertex::VDirModelDiscreteVertex(VArray& prior) : log_prob_table(prior)
{
    if (!prior.inq_is_vector() || prior.inq_is_empty()) {
        VWarn("VDirModelDiscreteVertex::VDirModelDiscreteVertex(VArray) - prior probabilities must take vector input");
        return;
    }
    no_states = prior.inq_no_elements();
    // A row becomes a column so that a root's states lie along the rows, as table_index expects: a
    // 1 x 4 prior turns into 4 x 1, and state 3 is then found at 0 + 1 * 3 = 3.
    log_prob_table.reshape(no_states, 1, 1, 1, 1);
}

VDirModelDiscreteVertex::VDirModelDiscreteVertex(const VDirModelDiscreteVertex* parent, const VArray& table)
    : log_prob_table(table)
{
    // Taken from the row count before the check, so a one-row table sets the flag even when it is
    // then rejected.
    observed_flag = table.inq_no_rows() == 1;
    // The null test comes first because the last test reads the parent. A 2 x 3 table fits a
    // parent of 3 states and gives this variable 2 states.
    if (parent == nullptr || table.inq_no_dims() > 2 || table.inq_no_cols() != parent->no_states) {
        VWarn("VDirModelDiscreteVertex::VDirModelDiscreteVertex(parent, log_prob -- probability table is wrong size\n");
        return;
    }
    no_states = table.inq_no_rows();
}

VDirModelDiscreteVertex::VDirModelDiscreteVertex(const VDirModelDiscreteVertex* parent1,
                                                 const VDirModelDiscreteVertex* parent2, const VArray& table)
    : log_prob_table(table)
{
    observed_flag = table.inq_no_rows() == 1;
    // The order of the parents matters: a 2 x 3 x 4 table needs 3 states in parent1 and 4 in
    // parent2. Swapped parents are refused only if their state counts differ.
    if (parent1 == nullptr || parent2 == nullptr || table.inq_no_dims() > 3
        || table.inq_no_cols() != parent1->no_states || table.inq_no_layers() != parent2->no_states) {
        VWarn("VDirModelDiscreteVertex::VDirModelDiscreteVertex(parent, parent, log_prob -- probability table is wrong "
              "size\n");
        return;
    }
    no_states = table.inq_no_rows();
}

VDirModelDiscreteVertex::VDirModelDiscreteVertex(const VDirModelDiscreteVertex* parent1,
                                                 const VDirModelDiscreteVertex* parent2,
                                                 const VDirModelDiscreteVertex* parent3, const VArray& table)
    : log_prob_table(table)
{
    observed_flag = table.inq_no_rows() == 1;
    if (parent1 == nullptr || parent2 == nullptr || parent3 == nullptr || table.inq_no_dims() > 4
        || table.inq_no_cols() != parent1->no_states || table.inq_no_layers() != parent2->no_states
        || table.inq_dims_matrix_order(3) != parent3->no_states) {
        VWarn("VDirModelDiscreteVertex::VDirModelDiscreteVertex(parent, parent, parent, log_prob -- probability table "
              "is wrong size\n");
        return;
    }
    no_states = table.inq_no_rows();
}

VDirModelDiscreteVertex::~VDirModelDiscreteVertex() = default;

std::vector<VGraphEdge*> VDirModelDiscreteVertex::inq_edges_to_children() const
{
    std::vector<VGraphEdge*> out;
    for (VGraphEdge* e : edges)
        if (e->vertex1 == this)
            out.push_back(e);
    return out;
}

// The edges come out in the order in which they were attached, and VFactorGraph pairs them in that
// order with the table's columns, layers and fourth dimension. Parents must therefore be linked in
// the order in which they were given to the constructor.
std::vector<VGraphEdge*> VDirModelDiscreteVertex::inq_edges_from_parents() const
{
    std::vector<VGraphEdge*> out;
    for (VGraphEdge* e : edges)
        if (e->vertex2 == this)
            out.push_back(e);
    return out;
}

bool VDirModelDiscreteVertex::table_index(unsigned int state, const std::vector<unsigned int>& parent_states,
                                          unsigned int* index) const
{
    // The 64-bit operands keep the products below from wrapping at 32 bits before the index is
    // compared with the element count.
    const unsigned long long c = log_prob_table.inq_no_cols();
    const unsigned long long r = log_prob_table.inq_no_rows();
    const unsigned long long l = log_prob_table.inq_no_layers();
    const unsigned long long d3 = log_prob_table.inq_dims_matrix_order(3);
    const unsigned long long p1 = parent_states.size() > 0 ? parent_states[0] : 0;
    const unsigned long long p2 = parent_states.size() > 1 ? parent_states[1] : 0;
    const unsigned long long p3 = parent_states.size() > 2 ? parent_states[2] : 0;
    // Each state is tested against its own dimension because a state that is too large can still
    // give an index inside the table: with 3 columns, p1 = 3 and state 0 would land on 3, the
    // entry of state 1.
    if (state >= r || p1 >= c || p2 >= l || p3 >= d3)
        return false;
    // With 3 columns and 2 rows, state 1 under parent state 2 lies at 2 + 3 * 1 = 5, the last of 6
    // entries.
    const unsigned long long i = p1 + c * state + c * r * p2 + c * r * l * p3;
    if (i >= log_prob_table.inq_no_elements())
        return false;
    *index = static_cast<unsigned int>(i);
    return true;
}

VArray VDirModelDiscreteVertex::inq_conditional_log_probabilities(const std::vector<unsigned int>& parent_states) const
{
    VArray out(no_states, 1);
    bool warned = false;
    for (unsigned int s = 0; s < no_states; ++s) {
        unsigned int i = 0;
        if (table_index(s, parent_states, &i)) {
            out.inq_data_ptr()[s] = log_prob_table.inq_data_ptr()[i];
            continue;
        }
        // Wrong parent states fail for every own state alike, so one warning covers the whole
        // column.
        if (!warned)
            VWarn("VDirModelDiscreteVertex::inq_conditional_log_probabilities -- states are out of range\n");
        warned = true;
        // Its exp is 0, as for an impossible state, but being finite it cannot turn a later sum or
        // difference into NaN as -infinity could.
        out.inq_data_ptr()[s] = -1e30;
    }
    return out;
}

double VDirModelDiscreteVertex::inq_log_probability(unsigned int state, const std::vector<unsigned int>& parent_states) const
{
    unsigned int i = 0;
    if (!table_index(state, parent_states, &i)) {
        VWarn("VDirModelDiscreteVertex::inq_log_probability -- states are out of range\n");
        return -1e30;
    }
    return log_prob_table.inq_data_ptr()[i];
}

double VDirModelDiscreteVertex::inq_log_probability(unsigned int state, unsigned int p1) const
{
    return inq_log_probability(state, std::vector<unsigned int>{p1});
}

double VDirModelDiscreteVertex::inq_log_probability(unsigned int state, unsigned int p1, unsigned int p2) const
{
    return inq_log_probability(state, std::vector<unsigned int>{p1, p2});
}

double VDirModelDiscreteVertex::inq_log_probability(unsigned int state, unsigned int p1, unsigned int p2,
                                                    unsigned int p3) const
{
    return inq_log_probability(state, std::vector<unsigned int>{p1, p2, p3});
}

}  // namespace HLXVisionLib
