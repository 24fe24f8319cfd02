// VOptNonLinParamArray: every element of an array member is a free
// variable, in storage order; a weight w adds w times the sum of squared
// elements to the cost. The member keeps its shape.
#pragma once

#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

class VOptNonLinParamArray : public VOptNonLinParamBase
{
public:
    VOptNonLinParamArray(VArray* member, double lambda) : member(member), lambda(lambda) {}

    unsigned int inq_no_variables() const override { return member->inq_no_elements(); }
    VArray inq_variables() override;
    // Writes as many elements as both hold.
    void update(const VArray& variables) override;
    void update(const double* variables, unsigned int n) override;
    // The handed-over N x 1 gradient plus 2 w times the elements.
    VArray inq_gradients() override;
    bool copy_gradients(double* out) override;
    double inq_regularisation_cost() override;
    int inq_param_type() const override { return 4; }
    void inq_opt_param(void* out) override;

private:
    VArray* member;
    double lambda;
};

}  // namespace HLXVisionLib
