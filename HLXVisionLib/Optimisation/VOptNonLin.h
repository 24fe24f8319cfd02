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
    void clear_parameters();
    void clear_variables();

    // 2 when the iteration limit stopped the minimiser, else 0; the members
    // hold the last variables whatever the minimiser reported.
    int optimise();
    int minimise() { return optimise(); }
    // Runs optimise on the negated cost and gradient.
    int maximise();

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
    // The derivative of the cost with respect to the member at index for
    // the current evaluation.
    void set_gradient(int index, double g);
    void set_gradient(int index, const VArray& g);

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
    double penalties();
    unsigned int offset_of(unsigned int index) const;

    int show_progress_every_n_iter = 1;
    lbfgs_parameter_t settings;
    lbfgsfloatval_t* variables = nullptr;
    lbfgsfloatval_t* gradients = nullptr;
    unsigned int no_variables = 0;
    bool minimise_flag = true;
    std::vector<std::unique_ptr<VOptNonLinParamBase>> parameters;
};

}  // namespace HLXVisionLib
