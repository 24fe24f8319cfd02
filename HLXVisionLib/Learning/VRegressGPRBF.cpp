/*
 * Supplies the radial kernel, its derivative by length scale, a data-driven starting length scale
 * and the analytic gradient used when fitting. Kernel, derivative and starting value share one
 * squared distance over whitened columns. The fit handles two values, noise variance first and
 * length scale second, and the gradient code relies on that order.
 */
#include "HLXVisionLib/Learning/VRegressGPRBF.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace HLXVisionLib {

namespace {

double squared_distance(const VArray& a, const VArray& b)
{
    const unsigned int n = std::min(a.inq_no_elements(), b.inq_no_elements());
    double s = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const double d = a.inq_data_ptr()[i] - b.inq_data_ptr()[i];
        s += d * d;
    }
    return s;
}

}  // namespace

// No bias row is requested: a constant 1 in both columns would cancel in the difference and leave
// each distance as it was.
VRegressGPRBF::VRegressGPRBF() : VRegressGPBase(false) {}

VRegressGPRBF::~VRegressGPRBF() = default;

bool VRegressGPRBF::train_regressor(const VArray& data, const VArray& y)
{
    // The starting length scale is a nearest-neighbour distance, which needs a second sample;
    // checking before the base runs keeps an earlier fit intact.
    if (data.inq_no_cols() < 2) {
        VWarn("VRegressGPRBF::train_regressor -- at least two samples are needed\n");
        return false;
    }
    return VRegressGPBase::train_regressor(data, y);
}

double VRegressGPRBF::compute_kernel_element(const VArray& a, const VArray& b) const
{
    return std::exp(-0.5 * squared_distance(a, b) / (length_scale * length_scale));
}

double VRegressGPRBF::compute_kernel_element_length_deriv(const VArray& a, const VArray& b) const
{
    // With a squared distance of 4 and a length scale of 2 this is exp(-0.5) * 4 / 8, about 0.303.
    const double d2 = squared_distance(a, b);
    return std::exp(-0.5 * d2 / (length_scale * length_scale)) * d2 / (length_scale * length_scale * length_scale);
}

void VRegressGPRBF::initialise_kernel_parameters()
{
    const unsigned int n = inputs.inq_no_cols();
    if (n < 2)
        return;
    const unsigned int m = std::min(n, 500u);
    // Columns are extracted once, since the search below visits all n of them for each of up to
    // 500 draws.
    std::vector<VArray> cols(n);
    for (unsigned int j = 0; j < n; ++j)
        cols[j] = inputs.inq_col(j);
    double total = 0;
    for (unsigned int k = 0; k < m; ++k) {
        const int r = VRandInt(1, static_cast<int>(n) - 1);
        double best = std::numeric_limits<double>::max();
        // The drawn column is skipped because its distance of 0 to itself would always win.
        // Squares rank like distances, so one root after the search is enough.
        for (unsigned int j = 0; j < n; ++j)
            if (j != static_cast<unsigned int>(r))
                best = std::min(best, squared_distance(cols[r], cols[j]));
        total += std::sqrt(best);
    }
    length_scale = total / m;
}

void VRegressGPRBF::optimise_parameters()
{
    initialise(max_iterations, -1);
    set_show_progress_every_n_iter(1);
    fd_step = 1e-5;
    // Registration order fixes the indices: 0 is the noise variance and 1 the length scale, both
    // when reading results back and in compute_cost_function_gradient.
    add_parameter_positive(&sigma_squared);
    add_parameter(&length_scale, 0.0);
    optimise();
    inq_opt_param(0, &sigma_squared);
    inq_opt_param(1, &length_scale);
}

void VRegressGPRBF::compute_hyper_gradient(double* d_sigma_squared, double* d_length_scale)
{
    // The marginal must be rebuilt first, because both derivatives below are taken from it at the
    // current parameter values.
    compute_marginal_gaussian();
    const unsigned int n = inputs.inq_no_cols();
    // d(cov)/d(sigma_squared) is the identity: the optimiser's positive
    // parameter applies the chain rule of its own variable.
    const VArray D0 = VArray::eye_array(n, n);
    std::vector<VArray> cols(n);
    for (unsigned int j = 0; j < n; ++j)
        cols[j] = inputs.inq_col(j);
    // The covariance holds sigma_p_squared times the kernel, so its derivative by length scale
    // carries the same factor.
    VArray D1(n, n);
    for (unsigned int i = 0; i < n; ++i)
        for (unsigned int j = 0; j < n; ++j)
            *D1.inq_data_ptr(i, j) = sigma_p_squared * compute_kernel_element_length_deriv(cols[i], cols[j]);
    *d_sigma_squared = -marginal.inq_log_prob_cov_param_deriv(targets, D0);
    *d_length_scale = -marginal.inq_log_prob_cov_param_deriv(targets, D1);
}

void VRegressGPRBF::compute_cost_function_gradient()
{
    double g0 = 0, g1 = 0;
    compute_hyper_gradient(&g0, &g1);
    set_gradient(0, g0);
    set_gradient(1, g1);
}

void VRegressGPRBF::write_kernel_params(VXmlNode& node) const
{
    node.add_property("length_scale", length_scale);
}

void VRegressGPRBF::read_kernel_params(const VXmlNode& node)
{
    // A missing, non-finite or non-positive value leaves the current length scale, as the kernel
    // divides by its square.
    double l = length_scale;
    if (node.inq_prop_val("length_scale", &l) && std::isfinite(l) && l > 0)
        length_scale = l;
}

}  // namespace HLXVisionLib
