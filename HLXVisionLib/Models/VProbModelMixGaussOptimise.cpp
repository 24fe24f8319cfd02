/*
 * Supplies the optimiser base with a cost and gradient that both read the registered variables, so
 * the start must be registered before the run. The result is read from that same storage
 * afterwards.
 */
#include "HLXVisionLib/Models/VProbModelMixGaussOptimise.h"

#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include <cmath>
#include <utility>

namespace HLXVisionLib {

// The mixture is borrowed, not owned, so it must outlive this object.
VProbModelMixGaussOptimise::VProbModelMixGaussOptimise(const VProbModelMixGauss* m) : mixture(m) {}

VProbModelMixGaussOptimise::~VProbModelMixGaussOptimise() = default;

VArray VProbModelMixGaussOptimise::run_optimisation(VArray start)
{
    VOptNonLin::initialise(100, -1);
    set_show_progress_every_n_iter(-1);
    point = std::move(start);
    add_parameter(&point, 0.0);
    optimise();
    return point;
}

VArray VProbModelMixGaussOptimise::current_point()
{
    VArray x;
    inq_opt_param(0, &x);
    // The mixture's density refuses anything but a D x 1 column, hence the reshape.
    if (!x.inq_is_empty() && !x.inq_is_column_vector())
        x.reshape_to_column_vector();
    return x;
}

double VProbModelMixGaussOptimise::compute_cost_function()
{
    return -std::exp(mixture->inq_one_log_prob(current_point(), 1e-10));
}

void VProbModelMixGaussOptimise::compute_cost_function_gradient()
{
    const VArray g = mixture->inq_dprob_ddata(current_point());
    if (!g.inq_is_empty())
        set_gradient(0, g * -1.0);
}

}  // namespace HLXVisionLib
