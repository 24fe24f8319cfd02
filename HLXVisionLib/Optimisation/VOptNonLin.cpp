/*
 * Fits a list of parameter objects by L-BFGS, through one flat array that holds their variables
 * end to end in the order they were added. optimise fills the array from the parameters and starts
 * the library, which calls back through _evaluate; evaluate writes each trial point into the
 * parameters, then asks for the cost and its gradient. A parameter given a gradient by
 * set_gradient uses it, and the others are differenced numerically. The parameters, the array and
 * its gradients are shared by these steps, so the parameter list must not change during a run.
 */
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamArray.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParam2DSim.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParam3DEuc.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParam3DRot.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamArraySparse.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamDouble.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamDoubleConstrained.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamDoublePos.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamDoublePtr.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamIntrinsic.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamPointVec.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamPosDef.h"
#include "HLXVisionLib/Optimisation/VOptNonLinParamProportions.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <algorithm>
#include <cstdio>

namespace HLXVisionLib {

namespace {

const char* const param_out_of_bounds = "VOptNonLin::inq_opt_param -- parameter out of bounds\n";

}  // namespace

VOptNonLin::VOptNonLin()
{
    lbfgs_parameter_init(&settings);
}

VOptNonLin::~VOptNonLin()
{
    clear_variables();
}

// Call this before adding parameters, since it empties the list and puts the library defaults
// back, including any line search chosen earlier. A limit of -1 keeps the library's own default,
// while 0 tells L-BFGS to run without an iteration limit.
bool VOptNonLin::initialise(int max_iterations, int show_progress)
{
    lbfgs_parameter_init(&settings);
    dense_line_search = LBFGS_LINESEARCH_MORETHUENTE;
    trial_limit_chosen = false;
    if (max_iterations != -1)
        settings.max_iterations = max_iterations;
    show_progress_every_n_iter = show_progress;
    clear_parameters();
    return true;
}

// The order of the add calls fixes each parameter's index, which inq_opt_param, set_gradient and
// update_parameter use, and its place in the flat array.
void VOptNonLin::add_parameter(double* p, double lambda)
{
    parameters.push_back(std::make_unique<VOptNonLinParamDouble>(p, lambda));
}

void VOptNonLin::add_parameter(VArray* a, double lambda)
{
    parameters.push_back(std::make_unique<VOptNonLinParamArray>(a, lambda));
}

void VOptNonLin::add_parameters(double* p, int n, double lambda)
{
    parameters.push_back(std::make_unique<VOptNonLinParamDoublePtr>(p, n, lambda));
}

void VOptNonLin::add_parameter_positive(double* p)
{
    parameters.push_back(std::make_unique<VOptNonLinParamDoublePos>(p));
}

void VOptNonLin::add_parameter_constrained(double* p, double lo, double hi)
{
    parameters.push_back(std::make_unique<VOptNonLinParamDoubleConstrained>(p, lo, hi));
}

void VOptNonLin::add_parameter_sparse(VArray* a, double s)
{
    // The library takes the sparse variables as one contiguous range, which set_sparsity starts at
    // 0. Looking at the last parameter is enough: once a dense one is in, no sparse one gets past
    // this test. A refused parameter takes no index.
    if (!parameters.empty() && !parameters.back()->inq_is_sparse()) {
        VWarn("VOptNonLin::add_parameter_sprase -- must add all sparse parameters before non-sparse ones\n");
        return;
    }
    parameters.push_back(std::make_unique<VOptNonLinParamArraySparse>(a, s));
}

void VOptNonLin::add_parameter_proportions(VArray* p)
{
    parameters.push_back(std::make_unique<VOptNonLinParamProportions>(p));
}

void VOptNonLin::add_parameter_positive_definite(VArray* A)
{
    parameters.push_back(std::make_unique<VOptNonLinParamPosDef>(A));
}

void VOptNonLin::add_parameter(VTransform2DSim* s)
{
    parameters.push_back(std::make_unique<VOptNonLinParam2DSim>(s));
}

void VOptNonLin::add_parameter(VPoint2DVec* v)
{
    parameters.push_back(std::make_unique<VOptNonLinParamPointVec>(v));
}

// The variables remain after a run, until the next run or clear_variables frees them; before the
// first run the result is an empty array.
VArray VOptNonLin::inq_variable_values() const
{
    if (!variables || no_variables == 0)
        return VArray();
    return VArray(variables, no_variables);
}

void VOptNonLin::add_parameter(VIntrinsic* k)
{
    parameters.push_back(std::make_unique<VOptNonLinParamIntrinsic>(k));
}

void VOptNonLin::add_parameter(VTransform3DEuc* t)
{
    parameters.push_back(std::make_unique<VOptNonLinParam3DEuc>(t));
}

void VOptNonLin::add_parameter(VTransform3DRot* r)
{
    parameters.push_back(std::make_unique<VOptNonLinParam3DRot>(r));
}

void VOptNonLin::clear_parameters()
{
    parameters.clear();
}

// Nulling the pointers and the count makes a repeated call harmless and turns update_variables and
// update_parameters into no-ops until the next allocation.
void VOptNonLin::clear_variables()
{
    if (variables)
        lbfgs_free(variables);
    if (gradients)
        lbfgs_free(gradients);
    variables = nullptr;
    gradients = nullptr;
    no_variables = 0;
}

unsigned int VOptNonLin::inq_no_variables() const
{
    unsigned int n = 0;
    for (const auto& p : parameters)
        n += p->inq_no_variables();
    return n;
}

// Parameters of 3, 1 and 4 variables start at offsets 0, 3 and 4. The sum is taken afresh on each
// call, so it follows the counts the parameters report.
unsigned int VOptNonLin::offset_of(unsigned int index) const
{
    unsigned int offset = 0;
    for (unsigned int i = 0; i < index && i < parameters.size(); ++i)
        offset += parameters[i]->inq_no_variables();
    return offset;
}

bool VOptNonLin::valid_index(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < parameters.size();
}

double VOptNonLin::penalties()
{
    double reg = 0.0;
    for (const auto& p : parameters)
        reg += p->inq_regularisation_cost();
    return reg;
}

double VOptNonLin::compute_cost_function_plus_reg()
{
    return compute_cost_function() + penalties();
}

// Copies from the parameters into the flat array; update_parameters goes the other way.
void VOptNonLin::update_variables()
{
    if (!variables)
        return;
    unsigned int offset = 0;
    for (const auto& p : parameters) {
        const VArray v = p->inq_variables();
        // If a parameter hands back fewer values than it counts, the rest of its slots keep what
        // they held, which is zero after the fill in optimise. The offset still moves by the full
        // count, so later parameters stay in their places.
        const unsigned int n = std::min(p->inq_no_variables(), v.inq_no_elements());
        if (offset + n > no_variables)
            break;
        std::copy(v.inq_data_ptr(), v.inq_data_ptr() + n, variables + offset);
        offset += p->inq_no_variables();
    }
}

void VOptNonLin::update_parameters()
{
    if (!variables)
        return;
    unsigned int offset = 0;
    for (const auto& p : parameters) {
        const unsigned int n = p->inq_no_variables();
        if (n > 0 && offset + n <= no_variables)
            p->update(variables + offset, n);
        offset += n;
    }
}

void VOptNonLin::update_parameter(int index)
{
    if (!variables || !valid_index(index))
        return;
    update_parameter_at(*parameters[static_cast<size_t>(index)], offset_of(static_cast<unsigned int>(index)));
}

// Takes the offset from the caller, so the differencing loop need not add up the counts for each
// variable.
void VOptNonLin::update_parameter_at(VOptNonLinParamBase& p, unsigned int offset)
{
    const unsigned int n = p.inq_no_variables();
    if (n == 0 || offset + n > no_variables)
        return;
    p.update(variables + offset, n);
}

// The kind is kept twice because a run with sparse parameters overwrites the one in settings, and
// set_sparsity restores it from dense_line_search for the next dense run. A max_trials of 0 or
// less leaves the trial limit as it is and counts as no choice, so optimise warns when that limit
// is hit.
void VOptNonLin::set_line_search(int kind, int max_trials)
{
    dense_line_search = kind;
    settings.linesearch = kind;
    if (max_trials > 0)
        settings.max_linesearch = max_trials;
    trial_limit_chosen = max_trials > 0;
}

void VOptNonLin::set_sparsity()
{
    unsigned int n_sparse = 0;
    for (const auto& p : parameters)
        if (p->inq_is_sparse())
            n_sparse += p->inq_no_variables();
    // An L1 term on part of the variables makes L-BFGS work orthant-wise, and the library accepts
    // that with a backtracking line search but rejects the Moré-Thuente one. The end is exclusive:
    // sparse parameters of 6 and 4 variables give the range 0 ... 10, covering variables 0 to 9.
    if (n_sparse > 0) {
        settings.linesearch = LBFGS_LINESEARCH_BACKTRACKING;
        settings.orthantwise_c = 1.0;
        settings.orthantwise_start = 0;
        settings.orthantwise_end = static_cast<int>(n_sparse);
    } else {
        // These are written back explicitly, as an earlier run with sparse parameters leaves its
        // own values in settings.
        settings.linesearch = dense_line_search;
        settings.orthantwise_c = 0.0;
        settings.orthantwise_start = 0;
        settings.orthantwise_end = 0;
    }
}

// Returns 2 when the iteration limit ended the run and 0 otherwise, failures of the minimiser
// included; last_status tells those apart.
int VOptNonLin::optimise()
{
    clear_variables();
    const unsigned int n = inq_no_variables();
    if (n == 0) {
        last_status = LBFGSERR_INVALID_N;
        return 0;
    }
    // The library's own allocator gives the alignment its vectorised builds need, and
    // clear_variables pairs it with lbfgs_free.
    variables = lbfgs_malloc(static_cast<int>(n));
    gradients = lbfgs_malloc(static_cast<int>(n));
    if (!variables || !gradients) {
        clear_variables();
        return 0;
    }
    // Set only once both arrays exist, since the copying loops use this count as their bound.
    no_variables = n;
    std::fill(variables, variables + n, 0.0);
    std::fill(gradients, gradients + n, 0.0);
    // The parameters' present values are the starting point of the search.
    update_variables();
    set_sparsity();
    lbfgsfloatval_t final_cost = 0.0;
    // Reset so that the check after the run can tell a line search that failed at the start from
    // one that ended after some progress.
    iterations_done = 0;
    const int result = lbfgs(static_cast<int>(n), variables, &final_cost, &VOptNonLin::_evaluate,
                             &VOptNonLin::_progress, this, &settings);
    // The last evaluation may have been a trial the line search rejected. The library then puts
    // the earlier point back in variables without evaluating it, so the parameters have to be
    // brought into line here.
    update_parameters();
    last_status = result;
    // The members keep the last variables either way; a failure of the
    // minimiser is told rather than passed off as a result. A line search
    // that can make no further step (rounding, or a step below the minimum)
    // after at least one step is how runs on differenced gradients or kinked
    // costs end at their minimum: that stays in the status without a warning.
    // So does a search reaching the trial limit its caller chose, even in the
    // first iteration: the caller expects searches to give up there (a
    // gradient pointing uphill still fails before any trial and warns).
    const bool line_search_end = result == LBFGSERR_ROUNDING_ERROR || result == LBFGSERR_MINIMUMSTEP;
    const bool chosen_limit = result == LBFGSERR_MAXIMUMLINESEARCH && trial_limit_chosen;
    if (result < 0 && result != LBFGSERR_MAXIMUMITERATION && !(line_search_end && iterations_done > 0) &&
        !chosen_limit)
        VWarn("VOptNonLin::optimise -- the minimiser stopped with status %d\n", result);
    return result == LBFGSERR_MAXIMUMITERATION ? 2 : 0;
}

// The library only minimises, so evaluate negates the total and its gradient while the flag is
// down. The flag goes up again afterwards, so that a later optimise minimises.
int VOptNonLin::maximise()
{
    minimise_flag = false;
    const int result = optimise();
    minimise_flag = true;
    return result;
}

// The order matters: the parameters must hold the trial point before the cost, the penalties or
// the gradient are computed from them.
double VOptNonLin::evaluate(const double* x, double* g, int, double)
{
    // x is normally the array optimise passed in, and copying that onto itself is both needless
    // and outside what std::copy allows.
    if (x != variables)
        std::copy(x, x + no_variables, variables);
    update_parameters();
    const double reg = penalties();
    const double total = compute_cost_function() + reg;
    // Gradients belong to one point. Without this, a parameter that compute_cost_function_gradient
    // leaves out this time could reuse the gradient of an earlier point instead of being
    // differenced.
    for (const auto& p : parameters)
        p->clear_gradient_set();
    const double sign = minimise_flag ? 1.0 : -1.0;
    compute_cost_function_gradient();
    // Differencing works on the plain total, and the sign is applied once to the finished
    // gradients below, so set_gradient takes derivatives of the cost itself even when maximising.
    update_variable_gradients(total);
    for (unsigned int j = 0; j < no_variables; ++j)
        g[j] = sign * gradients[j];
    return sign * total;
}

// Fills gradients from what each parameter was given, or else by forward differences, which cost
// one more compute_cost_function call per variable. For a cost of x squared at 3 and a step of
// 0.001 that gives (9.006001 - 9) / 0.001 = 6.001, where the true slope is 6. total must be the
// cost plus penalties at the present point.
void VOptNonLin::update_variable_gradients(double total)
{
    unsigned int offset = 0;
    for (unsigned int i = 0; i < parameters.size(); ++i) {
        VOptNonLinParamBase& p = *parameters[i];
        const unsigned int n = p.inq_no_variables();
        if (offset + n <= no_variables && p.copy_gradients(gradients + offset)) {
            offset += n;
            continue;
        }
        for (unsigned int d = offset; d < offset + n && d < no_variables; ++d) {
            // The variable is put back exactly, so differencing leaves the
            // minimiser's point as it was.
            const double kept = variables[d];
            variables[d] = kept + fd_step;
            update_parameter_at(p, offset);
            const double stepped = penalties() + compute_cost_function();
            variables[d] = kept;
            // The parameter has to follow the variable back, or the next difference would be taken
            // from a shifted point.
            update_parameter_at(p, offset);
            gradients[d] = (stepped - total) / fd_step;
        }
        offset += n;
    }
}

// Prints, for each variable, the gradient the minimiser would use beside a central difference, to
// check a hand-written compute_cost_function_gradient at the parameters' present values. A
// parameter without a gradient of its own shows its forward difference there, so the two columns
// then differ by the differencing error alone.
void VOptNonLin::test_cost_function_gradient()
{
    clear_variables();
    const unsigned int n = inq_no_variables();
    if (n == 0)
        return;
    variables = lbfgs_malloc(static_cast<int>(n));
    gradients = lbfgs_malloc(static_cast<int>(n));
    if (!variables || !gradients) {
        clear_variables();
        return;
    }
    no_variables = n;
    std::fill(variables, variables + n, 0.0);
    std::fill(gradients, gradients + n, 0.0);
    update_variables();
    compute_cost_function_gradient();
    const double total = compute_cost_function() + penalties();
    update_variable_gradients(total);
    for (unsigned int p = 0; p < parameters.size(); ++p) {
        const unsigned int offset = offset_of(p);
        for (unsigned int v = 0; v < parameters[p]->inq_no_variables(); ++v) {
            const unsigned int d = offset + v;
            const double kept = variables[d];
            variables[d] = kept + fd_step;
            update_parameter(static_cast<int>(p));
            const double c1 = penalties() + compute_cost_function();
            // Stepping to both sides cancels the error of the forward difference: x squared at 3
            // with a step of 0.001 gives (9.006001 - 8.994001) / 0.002 = 6.
            variables[d] = kept - fd_step;
            update_parameter(static_cast<int>(p));
            const double c2 = penalties() + compute_cost_function();
            variables[d] = kept;
            // Leaves the parameter at its starting value before the next variable is tested.
            update_parameter(static_cast<int>(p));
            std::printf("Parameter %d, Var %d, grad = %f, fd_grad = %f\n", static_cast<int>(p), static_cast<int>(v),
                        gradients[d], (c1 - c2) / (2.0 * fd_step));
        }
    }
    std::fflush(stdout);
}

// The result goes back to the library through _progress: 0 lets the run continue, and another
// value cancels it.
int VOptNonLin::progress()
{
    return 0;
}

// The C library calls a plain function, so optimise passes this as the instance and the call is
// turned back into a member call here.
lbfgsfloatval_t VOptNonLin::_evaluate(void* instance, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, int n,
                                      lbfgsfloatval_t step)
{
    return static_cast<VOptNonLin*>(instance)->evaluate(x, g, n, step);
}

int VOptNonLin::_progress(void* instance, const lbfgsfloatval_t*, const lbfgsfloatval_t*, lbfgsfloatval_t,
                          lbfgsfloatval_t, lbfgsfloatval_t, lbfgsfloatval_t, int, int k, int)
{
    VOptNonLin* self = static_cast<VOptNonLin*>(instance);
    // The library reports after each completed iteration, counting from 1, so a value above 0
    // tells optimise that at least one step succeeded.
    self->iterations_done = k;
    return self->progress();
}

// index is the position in the order of adding. If it is out of range, this and the other
// overloads warn and leave out untouched.
void VOptNonLin::inq_opt_param(int index, double* out)
{
    if (!valid_index(index)) {
        VWarn(param_out_of_bounds);
        return;
    }
    parameters[static_cast<size_t>(index)]->inq_opt_param(out);
}

void VOptNonLin::inq_opt_param(int index, VArray* out)
{
    if (!valid_index(index)) {
        VWarn(param_out_of_bounds);
        return;
    }
    parameters[static_cast<size_t>(index)]->inq_opt_param(out);
}

void VOptNonLin::inq_opt_param(int index, VTransform2DSim* out)
{
    if (!valid_index(index)) {
        VWarn(param_out_of_bounds);
        return;
    }
    parameters[static_cast<size_t>(index)]->inq_opt_param(out);
}

void VOptNonLin::inq_opt_param(int index, VPoint2DVec* out)
{
    if (!valid_index(index)) {
        VWarn(param_out_of_bounds);
        return;
    }
    parameters[static_cast<size_t>(index)]->inq_opt_param(out);
}

// Each caller passes the type number its output belongs to; a parameter reporting a different
// number is refused with a warning, so out keeps its old contents.
bool VOptNonLin::valid_kind(int index, int type) const
{
    if (!valid_index(index)) {
        VWarn(param_out_of_bounds);
        return false;
    }
    if (parameters[static_cast<size_t>(index)]->inq_param_type() != type) {
        VWarn("VOptNonLin::inq_opt_param -- parameter is of another kind\n");
        return false;
    }
    return true;
}

void VOptNonLin::inq_opt_param(int index, VIntrinsic* out)
{
    if (valid_kind(index, 7))
        parameters[static_cast<size_t>(index)]->inq_opt_param(out);
}

void VOptNonLin::inq_opt_param(int index, VTransform3DEuc* out)
{
    if (valid_kind(index, 8))
        parameters[static_cast<size_t>(index)]->inq_opt_param(out);
}

void VOptNonLin::inq_opt_param(int index, VTransform3DRot* out)
{
    if (valid_kind(index, 11))
        parameters[static_cast<size_t>(index)]->inq_opt_param(out);
}

// Belongs inside compute_cost_function_gradient, because evaluate clears the gradient marks just
// before calling it and collects the gradients right after. The length comes from the parameter,
// so g must point to at least as many values as it has variables.
void VOptNonLin::set_gradient(int index, const double* g)
{
    if (!valid_index(index)) {
        VWarn(param_out_of_bounds);
        return;
    }
    const unsigned int n = parameters[static_cast<size_t>(index)]->inq_no_variables();
    parameters[static_cast<size_t>(index)]->update_gradients(g, n);
}

// The transform serves as a holder for four derivatives, one in the field of each quantity, and
// they are passed on in the order angle, scale, x, y.
void VOptNonLin::set_gradient(int index, const VTransform2DSim& g)
{
    if (!valid_index(index)) {
        VWarn(param_out_of_bounds);
        return;
    }
    const double v[4] = {g.angle, g.scale, g.x_offset, g.y_offset};
    parameters[static_cast<size_t>(index)]->update_gradients(VArray(v, 4u));
}

void VOptNonLin::set_gradient(int index, const VPoint2DVec& g)
{
    if (!valid_index(index)) {
        VWarn(param_out_of_bounds);
        return;
    }
    const unsigned int N = g.inq_no_points();
    // One column per point, with the x derivatives in row 0 and the y derivatives in row 1.
    VArray a(2, N);
    for (unsigned int i = 0; i < N; ++i) {
        *a.inq_data_ptr(0, i) = g.inq(i).x;
        *a.inq_data_ptr(1, i) = g.inq(i).y;
    }
    parameters[static_cast<size_t>(index)]->update_gradients(a);
}

void VOptNonLin::set_gradient(int index, double g)
{
    if (!valid_index(index)) {
        VWarn(param_out_of_bounds);
        return;
    }
    // Passed as an array of length one, so this overload suits a parameter with a single variable.
    parameters[static_cast<size_t>(index)]->update_gradients(&g, 1u);
}

void VOptNonLin::set_gradient(int index, const VArray& g)
{
    if (!valid_index(index)) {
        VWarn(param_out_of_bounds);
        return;
    }
    parameters[static_cast<size_t>(index)]->update_gradients(g);
}

}  // namespace HLXVisionLib
