/*
 * Keeps the label array and unary table of an inference engine in step with its two counts, and
 * supplies warning stubs for the operations a derived engine provides. Call initialise before
 * setting costs: until then both counts are 0 and set_unary_cost refuses every index.
 */
#include "HLXVisionLib/Models/VInferBase.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <cstdint>

namespace HLXVisionLib {

namespace {

// Largest unary table an engine allocates (elements).
constexpr uint64_t s_max_table_elements = uint64_t(1) << 31;

}  // namespace

VInferBase::VInferBase() = default;

VInferBase::~VInferBase() = default;

VInferBase::VInferBase(const VInferBase& other)
{
    take_sizes(other);
}

// other must be a different engine, because clear would zero the sizes about to be read.
void VInferBase::take_sizes(const VInferBase& other)
{
    clear();
    no_variables = other.no_variables;
    no_states = other.no_states;
    map_states.assign(other.map_states.size(), 0u);
    unary_costs.assign(other.unary_costs.size(), 0.0);
}

void VInferBase::initialise(unsigned int n, unsigned int s)
{
    clear();
    // Multiplied in 64 bits: 70000 x 70000 would wrap to 605032704 in 32 bits and pass the limit.
    const uint64_t elements = uint64_t(n) * uint64_t(s);
    if (elements > s_max_table_elements) {
        VWarn("VInferBase::initialise -- the number of variables and states is too large\n");
        return;
    }
    map_states.assign(n, 0u);
    unary_costs.assign(static_cast<size_t>(elements), 0.0);
    // The counts are set last, so a failed allocation leaves them at 0.
    no_variables = n;
    no_states = s;
}

void VInferBase::set_unary_cost(unsigned int variable, unsigned int state, double cost)
{
    if (variable >= no_variables) {
        VWarn("VInferBase::set_unary_cost -- variable exceeds possible range");
        return;
    }
    if (state >= no_states) {
        VWarn("VInferBase::set_unary_cost -- state exceeds possible range");
        return;
    }
    // With 3 states, variable 2 and state 1 land at entry 7.
    unary_costs[static_cast<size_t>(variable) * no_states + state] = cost;
}

void VInferBase::clear()
{
    map_states.clear();
    // clear alone would keep the capacity; this asks for the memory back.
    map_states.shrink_to_fit();
    unary_costs.clear();
    unary_costs.shrink_to_fit();
    no_variables = 0;
    no_states = 0;
}

void VInferBase::set_pairwise_cost(unsigned int, unsigned int, unsigned int, unsigned int, double*)
{
    VWarn("VInferBase::set_pairwise_cost -- this routine not implemented for the current class");
}

// Callers must expect null from an engine that does not override this.
unsigned int* VInferBase::infer_map()
{
    VWarn("VInferBase::infer_map -- this routine not implemented for the current class");
    return nullptr;
}

double* VInferBase::infer_max_marginals()
{
    VWarn("VInferBase::max_marginals -- this routine not implemented for the current class");
    return nullptr;
}

}  // namespace HLXVisionLib
