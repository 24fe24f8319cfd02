// VOptNonLin: the mix-in through which a model is fitted by limited-memory
// BFGS minimisation (liblbfgs). The model registers pointers to its own
// members as parameters, implements compute_cost_function (and optionally
// compute_cost_function_gradient, handing derivatives over with
// set_gradient), then calls optimise. All parameters are packed, in
// registration order, into one vector of free variables; before every cost
// evaluation the candidate values are written into the members, and after
// the run the final ones. A parameter without a handed-over gradient is
// differentiated by forward differences of fd_step.
//
// One object runs one optimisation at a time; the callbacks run on the
// calling thread.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

#include <lbfgs.h>

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VIntrinsic;
class VPoint2DVec;
class VTransform2DSim;
class VTransform3DEuc;
class VTransform3DRot;

class VOptNonLin
{
public:
    VOptNonLin();
    virtual ~VOptNonLin();
    VOptNonLin(const VOptNonLin&) = delete;
    VOptNonLin& operator=(const VOptNonLin&) = delete;

    // The model's cost at its members' current values.
    virtual double compute_cost_function() = 0;
    // Does nothing: every parameter is then differentiated numerically.
    virtual void compute_cost_function_gradient() {}

    // liblbfgs's default settings; the iteration limit unless -1 (0 runs
    // until convergence); the progress interval. Discards every parameter.
    bool initialise(int max_iterations, int show_progress_every_n_iter);
    void set_show_progress_every_n_iter(int n) { show_progress_every_n_iter = n; }
    int inq_show_progress_every_n_iter() const { return show_progress_every_n_iter; }

    // Registration, by pointer: the member must outlive the optimisation.
    void add_parameter(double* p, double lambda);
    void add_parameter(VArray* a, double lambda);
    // n consecutive doubles; penalty lambda times the sum of squares.
    void add_parameters(double* p, int n, double lambda);
    // Kept positive (variable sqrt(p)).
    void add_parameter_positive(double* p);
    // Kept inside the open interval (lo, hi).
    void add_parameter_constrained(double* p, double lo, double hi);
    // The elements scaled by s as variables of the orthant-wise minimiser,
    // whose L1 penalty thus weighs them by s. Sparse arrays come before
    // every other parameter: after a parameter that is not sparse it warns
    // and registers nothing.
    void add_parameter_sparse(VArray* a, double s);
    // A K x 1 column of positive proportions summing to 1.
    void add_parameter_proportions(VArray* p);
    // A symmetric positive definite matrix through its Cholesky factor.
    void add_parameter_positive_definite(VArray* A);
    // Angle, scale, x offset, y offset.
    void add_parameter(VTransform2DSim* s);
    // The x coordinates, then the y coordinates.
    void add_parameter(VPoint2DVec* v);
    // fx, fy, cx, cy, s.
    void add_parameter(VIntrinsic* k);
    // A quaternion (scalar first) and the translation.
    void add_parameter(VTransform3DEuc* t);
    // A quaternion (scalar first).
    void add_parameter(VTransform3DRot* r);
    void clear_parameters();
    void clear_variables();

    // 2 when the iteration limit stopped the minimiser, else 0; the members
    // hold the last variables whatever the minimiser reported.
    int optimise();
    int minimise() { return optimise(); }
    // Runs optimise on the negated cost and gradient.
    int maximise();
    // liblbfgs's status of the last run (LBFGS_SUCCESS, an LBFGSERR_ code,
    // ...); LBFGSERR_INVALID_N when nothing was registered.
    int inq_last_status() const { return last_status; }
    // The line search of runs without sparse parameters (an lbfgs
    // LBFGS_LINESEARCH_ kind; More-Thuente unless set) and, when positive,
    // the most trial steps one search takes; a run that ends at that limit
    // keeps the status without a warning.
    // initialise restores liblbfgs's defaults.
    void set_line_search(int kind, int max_trials);
    // The L-BFGS settings the next run starts from.
    const lbfgs_parameter_t& inq_lbfgs_settings() const { return settings; }
    // The variable vector of the last run (empty before one).
    VArray inq_variable_values() const;
    // Prints, for every variable, the assembled gradient beside central
    // differences: "Parameter %d, Var %d, grad = %f, fd_grad = %f\n".
    void test_cost_function_gradient();

    double compute_cost_function_plus_reg();
    unsigned int inq_no_variables() const;
    // Need the variable array of a run (after optimise).
    void update_variables();
    void update_parameters();
    void update_parameter(int index);

    // The current value of parameter index copied into *out; an index
    // outside the parameters warns and copies nothing.
    void inq_opt_param(int index, double* out);
    void inq_opt_param(int index, VArray* out);
    void inq_opt_param(int index, VTransform2DSim* out);
    void inq_opt_param(int index, VPoint2DVec* out);
    // As above for the camera and space kinds; a parameter of another kind
    // warns and copies nothing.
    void inq_opt_param(int index, VIntrinsic* out);
    void inq_opt_param(int index, VTransform3DEuc* out);
    void inq_opt_param(int index, VTransform3DRot* out);
    // The derivative of the cost with respect to the member at index for
    // the current evaluation.
    void set_gradient(int index, double g);
    void set_gradient(int index, const VArray& g);
    // As many values as the parameter has variables.
    void set_gradient(int index, const double* g);
    // The derivatives with respect to angle, scale, x and y offset, held in
    // those four fields.
    void set_gradient(int index, const VTransform2DSim& g);
    // The derivatives with respect to the points' coordinates, in the point
    // kind's layout (x row, then y row).
    void set_gradient(int index, const VPoint2DVec& g);

protected:
    // The line-search and orthant-wise settings for the registered
    // parameters: the orthant-wise variant over the leading sparse ones.
    void set_sparsity();
    void update_variable_gradients(double total);
    double evaluate(const double* x, double* g, int n, double step);
    int progress();

    // The finite-difference step; deriving models may set their own.
    double fd_step = 1e-7;

private:
    static lbfgsfloatval_t _evaluate(void* instance, const lbfgsfloatval_t* x, lbfgsfloatval_t* g, int n,
                                     lbfgsfloatval_t step);
    static int _progress(void* instance, const lbfgsfloatval_t* x, const lbfgsfloatval_t* g,
                         lbfgsfloatval_t fx, lbfgsfloatval_t xnorm, lbfgsfloatval_t gnorm, lbfgsfloatval_t step,
                         int n, int k, int ls);
    bool valid_index(int index) const;
    // valid_index, and the parameter's kind is type.
    bool valid_kind(int index, int type) const;
    double penalties();
    // Writes p, whose variables start at offset, from the variable vector.
    void update_parameter_at(VOptNonLinParamBase& p, unsigned int offset);
    unsigned int offset_of(unsigned int index) const;

    int show_progress_every_n_iter = 1;
    lbfgs_parameter_t settings;
    int dense_line_search = LBFGS_LINESEARCH_MORETHUENTE;
    // A run that ends at a trial limit set with set_line_search does not
    // warn.
    bool trial_limit_chosen = false;
    lbfgsfloatval_t* variables = nullptr;
    lbfgsfloatval_t* gradients = nullptr;
    unsigned int no_variables = 0;
    bool minimise_flag = true;
    int last_status = LBFGS_SUCCESS;
    // Iterations the minimiser completed in the current or last run.
    int iterations_done = 0;
    std::vector<std::unique_ptr<VOptNonLinParamBase>> parameters;
};

}  // namespace HLXVisionLib
