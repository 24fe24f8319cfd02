// VProbModelMixGaussOptimise: climbs a mixture's density from a start point
// by L-BFGS minimisation of the negated density -p(x), with the gradient
// -dp/dx; the mixture's mode search runs it from every component's mean.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Optimisation/VOptNonLin.h"

namespace HLXVisionLib {

class VProbModelMixGauss;

class VProbModelMixGaussOptimise : public VOptNonLin
{
public:
    explicit VProbModelMixGaussOptimise(const VProbModelMixGauss* mixture);
    ~VProbModelMixGaussOptimise() override;

    // At most 100 iterations from start, no progress lines; the end point.
    VArray run_optimisation(VArray start);

    double compute_cost_function() override;
    void compute_cost_function_gradient() override;

private:
    // The current variables as a D x 1 column.
    VArray current_point();

    const VProbModelMixGauss* mixture;
    // The registered variables: the climb's current point.
    VArray point;
};

}  // namespace HLXVisionLib
