// VOptNonLinParamBase: one registered member of a model fitted by
// VOptNonLin. A kind knows how many free variables its member contributes,
// reads them from the member, writes the member back from them, carries a
// gradient given with respect to the member through to its variables and
// may add a regularisation penalty to the cost. A kind never owns the
// member; the optimiser owns the kind.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

namespace HLXVisionLib {

class VOptNonLinParamBase
{
public:
    VOptNonLinParamBase() = default;
    virtual ~VOptNonLinParamBase();
    VOptNonLinParamBase(const VOptNonLinParamBase&) = delete;
    VOptNonLinParamBase& operator=(const VOptNonLinParamBase&) = delete;

    virtual unsigned int inq_no_variables() const = 0;
    // The free variables for the member's current value, as a column.
    virtual VArray inq_variables() = 0;
    // Writes the member from a column of free variables.
    virtual void update(const VArray& variables) = 0;
    // The same from n variables in place; kinds on the optimiser's
    // per-evaluation path write them without a temporary array.
    virtual void update(const double* variables, unsigned int n);
    // With a gradient handed over since the last clear: the derivative of
    // cost plus penalty with respect to the variables, as a column; else an
    // empty array (the optimiser then differentiates numerically).
    virtual VArray inq_gradients() = 0;
    // Writes inq_gradients' values into out (inq_no_variables of them) and
    // returns true, or returns false, writing nothing, when inq_gradients
    // would be empty.
    virtual bool copy_gradients(double* out);
    virtual double inq_regularisation_cost() { return 0.0; }
    virtual int inq_param_type() const = 0;
    // Copies the member's value into *out, which has the member's type.
    virtual void inq_opt_param(void* out) = 0;

    // Stores the derivative of the cost with respect to the member.
    void update_gradients(const VArray& g);
    // The same for n values, as an n x 1 column (the stored column is
    // reused when it has that size).
    void update_gradients(const double* g, unsigned int n);
    void clear_gradient_set() { gradient_set = false; }
    bool inq_gradient_set() const { return gradient_set; }
    bool inq_is_sparse() const { return sparse; }

protected:
    bool sparse = false;
    bool gradient_set = false;
    VArray gradient;
};

}  // namespace HLXVisionLib
