// The Gaussians that VProbModelMVarGauss derives from itself: marginals over
// sets of dimensions and one-dimensional marginals.
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VProbModelGauss.h"

#include <cmath>
#include <vector>

namespace HLXVisionLib {

VProbModelMVarGauss VProbModelMVarGauss::inq_selected(const std::vector<unsigned int>& dims) const
{
    const unsigned int n = static_cast<unsigned int>(dims.size()), D = inq_no_dims();
    VProbModelMVarGauss out;
    out.mean = VArray(n, 1);
    for (unsigned int i = 0; i < n; ++i)
        out.mean.inq_data_ptr()[i] = mean.inq_data_ptr()[dims[i]];
    switch (type) {
    case V_GAUSS_FULL: {
        VArray c(n, n);
        for (unsigned int a = 0; a < n; ++a)
            for (unsigned int b = 0; b < n; ++b)
                *c.inq_data_ptr(a, b) = covariance.inq_data_ptr()[static_cast<size_t>(dims[a]) * D + dims[b]];
        out.store_covariance(c, V_GAUSS_FULL);
        break;
    }
    case V_GAUSS_DIAGONAL: {
        VArray c(n, 1);
        for (unsigned int i = 0; i < n; ++i)
            c.inq_data_ptr()[i] = covariance.inq_data_ptr()[dims[i]];
        out.store_covariance(c, V_GAUSS_DIAGONAL);
        break;
    }
    case V_GAUSS_SPHERICAL:
        out.store_covariance(covariance, V_GAUSS_SPHERICAL);
        break;
    }
    return out;
}

VProbModelMVarGauss VProbModelMVarGauss::inq_marginal_distribution(const VArray& mask) const
{
    const unsigned int D = inq_no_dims();
    if (mask.inq_length() != D || mask.inq_no_elements() < D || D == 0) {
        VWarn("VProbModelMVarGauss::inq_marginal_distribution -- input vector is not the right size\n");
        return VProbModelMVarGauss();
    }
    if (!inq_shapes_agree() || (type == V_GAUSS_FULL && covariance.inq_is_empty())) {
        VWarn("VProbModelMVarGauss::inq_marginal_distribution -- the Gaussian holds no covariance\n");
        return VProbModelMVarGauss();
    }
    std::vector<unsigned int> dims;
    for (unsigned int d = 0; d < D; ++d)
        if (mask.inq_data_ptr()[d] != 0.0)
            dims.push_back(d);
    if (dims.empty()) {
        VWarn("VProbModelMVarGauss::inq_marginal_distribution -- the mask selects no dimension\n");
        return VProbModelMVarGauss();
    }
    return inq_selected(dims);
}

VProbModelMVarGauss VProbModelMVarGauss::inq_marginal_distribution_first_n(unsigned int n) const
{
    const unsigned int D = inq_no_dims();
    if (n == 0 || n >= D) {
        VWarn("VProbModelMVarGauss::inq_marginal_distribution_first_n - index is out of range\n");
        return VProbModelMVarGauss();
    }
    VArray mask = VArray::zeros_array(D, 1);
    for (unsigned int d = 0; d < n; ++d)
        mask.inq_data_ptr()[d] = 1.0;
    return inq_marginal_distribution(mask);
}

VProbModelMVarGauss VProbModelMVarGauss::inq_marginal_distribution_last_n(unsigned int n) const
{
    const unsigned int D = inq_no_dims();
    if (n == 0 || n >= D) {
        VWarn("VProbModelMVarGauss::inq_marginal_distribution_last_n - index is out of range\n");
        return VProbModelMVarGauss();
    }
    VArray mask = VArray::zeros_array(D, 1);
    for (unsigned int d = D - n; d < D; ++d)
        mask.inq_data_ptr()[d] = 1.0;
    return inq_marginal_distribution(mask);
}

VProbModelGauss VProbModelMVarGauss::inq_marginal_distribution(unsigned int d) const
{
    if (d >= inq_no_dims()) {
        VWarn("VProbModelMVarGauss::inq_marginal_distribution -- index is out of range\n");
        return VProbModelGauss();
    }
    if (!inq_shapes_agree() || (type == V_GAUSS_FULL && covariance.inq_is_empty())) {
        VWarn("VProbModelMVarGauss::inq_marginal_distribution -- the Gaussian holds no covariance\n");
        return VProbModelGauss();
    }
    double v = 0.0;
    switch (type) {
    case V_GAUSS_FULL:
        v = *covariance.inq_data_ptr(d, d);
        break;
    case V_GAUSS_DIAGONAL:
        v = covariance.inq_data_ptr()[d];
        break;
    case V_GAUSS_SPHERICAL:
        v = covariance.inq_data_ptr()[0];
        break;
    }
    return VProbModelGauss(mean.inq_data_ptr()[d], v);
}

void VProbModelMVarGauss::marginal_distribution(const VArray& mask)
{
    *this = inq_marginal_distribution(mask);
}

void VProbModelMVarGauss::marginal_distribution_first_n(unsigned int n)
{
    *this = inq_marginal_distribution_first_n(n);
}

void VProbModelMVarGauss::marginal_distribution_last_n(unsigned int n)
{
    *this = inq_marginal_distribution_last_n(n);
}

}  // namespace HLXVisionLib
