// The Gaussians that VProbModelMVarGauss derives from itself: marginals over
// sets of dimensions, one-dimensional marginals, conditionals given known
// values and the prediction of missing values.
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Models/VProbModelGauss.h"

#include <cmath>
#include <vector>

namespace HLXVisionLib {

// Integrating dimensions out of a Gaussian amounts to dropping their rows and columns, so the
// marginal is copied element by element with no arithmetic. dims holds indices below D, and the
// result follows their order. Nothing is checked here: the callers first make sure that the
// covariance is present and has the shape its kind calls for.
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
        // The full matrix is addressed as a flat row-major array. With D = 3 and dims {0, 2}, c(0,
        // 1) comes from index 0 * 3 + 2 = 2 and c(1, 0) from 2 * 3 + 0 = 6.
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
    // One variance serves whatever number of dimensions is kept, so the array is passed on
    // unchanged.
    case V_GAUSS_SPHERICAL:
        out.store_covariance(covariance, V_GAUSS_SPHERICAL);
        break;
    }
    return out;
}

// A non-zero mask element keeps its dimension. Refused input gives a default-constructed Gaussian,
// so callers have to look at the dimension of the result to notice a failure.
VProbModelMVarGauss VProbModelMVarGauss::inq_marginal_distribution(const VArray& mask) const
{
    const unsigned int D = inq_no_dims();
    if (mask.inq_length() != D || mask.inq_no_elements() < D || D == 0) {
        VWarn("VProbModelMVarGauss::inq_marginal_distribution -- input vector is not the right size\n");
        return VProbModelMVarGauss();
    }
    // An empty full covariance is tested for by itself, because inq_selected() indexes the array
    // directly.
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

// n has to lie in 1 to D - 1, so keeping all D dimensions is refused too. With D = 5 and n = 2 the
// mask is 1 1 0 0 0.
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

// The range check also keeps D - n from wrapping around in unsigned arithmetic. With D = 5 and n =
// 2 the loop marks dimensions 3 and 4.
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

// The variance of dimension d is element (d, d) of a full covariance, element d of a diagonal one
// and the single element of a spherical one. It is handed on as a variance, without a square root.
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

// The marginal is complete before the assignment, so reading from and writing to the same object
// do not mix. A refused mask replaces this model with the default-constructed Gaussian; the old
// parameters are not kept.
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


namespace {

// Counts elements rather than rows, so row and column vectors both pass; the callers' flat
// indexing reads either in the same way.
bool has_known_and_values(const VArray& mask, const VArray& values, unsigned int D)
{
    return D > 0 && mask.inq_no_elements() == D && values.inq_no_elements() == D && mask.inq_no_dims() <= 2 &&
           values.inq_no_dims() <= 2;
}

}  // namespace

// A non-zero mask element marks a known dimension, and values is read at those positions alone.
// For the full kind the rest has mean mu_u + G (x_k - mu_k) and covariance S_uu - G S_ku, with G =
// S_uk S_kk^-1. With mean 0, covariance 2 1 / 1 2 and the first value known as 1, G is 0.5, the
// mean 0.5 and the variance 2 - 0.5 = 1.5.
VProbModelMVarGauss VProbModelMVarGauss::inq_conditional_distribution(const VArray& mask, const VArray& values,
                                                                      bool full_size) const
{
    const unsigned int D = inq_no_dims();
    if (!has_known_and_values(mask, values, D)) {
        VWarn("VProbModelMVarGauss::inq_conditional_distribution -- input vector is not the right size\n");
        return VProbModelMVarGauss();
    }
    if (!inq_shapes_agree() || (type == V_GAUSS_FULL && covariance.inq_is_empty())) {
        VWarn("VProbModelMVarGauss::inq_conditional_distribution -- the Gaussian holds no covariance\n");
        return VProbModelMVarGauss();
    }
    if (type != V_GAUSS_FULL && type != V_GAUSS_DIAGONAL && type != V_GAUSS_SPHERICAL)
        return VProbModelMVarGauss();
    std::vector<unsigned int> known, unknown;
    for (unsigned int d = 0; d < D; ++d)
        (mask.inq_data_ptr()[d] != 0.0 ? known : unknown).push_back(d);
    // Nothing known: the Gaussian itself.
    if (known.empty())
        return *this;
    // These kinds hold no covariance between dimensions, so known values neither shift nor narrow
    // the others and the conditional is the marginal over the unknown dimensions.
    if (type != V_GAUSS_FULL)
        return unknown.empty() ? VProbModelMVarGauss() : inq_selected(unknown);

    const unsigned int k = static_cast<unsigned int>(known.size()), u = static_cast<unsigned int>(unknown.size());
    VArray mu_c(u, 1), cov_c(u, u);
    // With every dimension known there is nothing to solve for; mu_c and cov_c then stay without
    // elements and the loops over u below do not run.
    if (u > 0) {
        VArray s_kk(k, k), s_uk(u, k), s_ku(k, u), s_uu(u, u), dv(k, 1);
        for (unsigned int a = 0; a < k; ++a) {
            dv.inq_data_ptr()[a] = values.inq_data_ptr()[known[a]] - mean.inq_data_ptr()[known[a]];
            for (unsigned int b = 0; b < k; ++b)
                *s_kk.inq_data_ptr(a, b) = *covariance.inq_data_ptr(known[a], known[b]);
            for (unsigned int b = 0; b < u; ++b)
                *s_ku.inq_data_ptr(a, b) = *covariance.inq_data_ptr(known[a], unknown[b]);
        }
        for (unsigned int a = 0; a < u; ++a) {
            for (unsigned int b = 0; b < k; ++b)
                *s_uk.inq_data_ptr(a, b) = *covariance.inq_data_ptr(unknown[a], known[b]);
            for (unsigned int b = 0; b < u; ++b)
                *s_uu.inq_data_ptr(a, b) = *covariance.inq_data_ptr(unknown[a], unknown[b]);
        }
        // G serves both the mean shift and the covariance reduction, so S_kk is inverted once.
        // S_kk has to be invertible.
        const VArray G = s_uk * s_kk.inq_inverse();
        const VArray shift = G * dv;
        for (unsigned int a = 0; a < u; ++a)
            mu_c.inq_data_ptr()[a] = mean.inq_data_ptr()[unknown[a]] + shift.inq_data_ptr()[a];
        cov_c = s_uu - G * s_ku;
    }
    if (!full_size) {
        if (u == 0)
            return VProbModelMVarGauss();
        VProbModelMVarGauss out;
        out.mean = mu_c;
        out.store_covariance(cov_c, V_GAUSS_FULL);
        return out;
    }
    // Widened to D dimensions: the known values with the variance 1e-7.
    VArray m(D, 1), c(D, D);
    // A zero variance would make the widened matrix singular, hence the small positive one.
    // Elements that pair a known with an unknown dimension are not written, so they keep the value
    // c was created with.
    for (unsigned int a = 0; a < k; ++a) {
        m.inq_data_ptr()[known[a]] = values.inq_data_ptr()[known[a]];
        *c.inq_data_ptr(known[a], known[a]) = 1e-7;
    }
    for (unsigned int a = 0; a < u; ++a) {
        m.inq_data_ptr()[unknown[a]] = mu_c.inq_data_ptr()[a];
        for (unsigned int b = 0; b < u; ++b)
            *c.inq_data_ptr(unknown[a], unknown[b]) = *cov_c.inq_data_ptr(a, b);
    }
    // to_full() settles the kind of the result, whatever the constructor makes of c, which is 1 x
    // 1 when D is 1.
    VProbModelMVarGauss out(m, c);
    out.to_full();
    return out;
}

// first_n names the dimensions that remain: the m values belong to the last m dimensions and the
// result covers the first D - m. With D = 5 and two values, dimensions 3 and 4 are known and 0 to
// 2 remain. Comparing m + 1 with D leaves at least one dimension unknown and avoids a subtraction
// that could wrap for D = 0.
VProbModelMVarGauss VProbModelMVarGauss::inq_conditional_distribution_first_n(const VArray& values) const
{
    const unsigned int D = inq_no_dims(), m = values.inq_no_elements();
    if (!(values.inq_is_row_vector() || values.inq_is_column_vector()) || m == 0 || m + 1 > D) {
        VWarn("VProbModelMVarGauss:: inq_conditional_distribution_first_n -- input values invalid\n");
        return VProbModelMVarGauss();
    }
    VArray mask = VArray::zeros_array(D, 1), full = VArray::zeros_array(D, 1);
    for (unsigned int i = 0; i < m; ++i) {
        mask.inq_data_ptr()[D - m + i] = 1.0;
        full.inq_data_ptr()[D - m + i] = values.inq_data_ptr()[i];
    }
    return inq_conditional_distribution(mask, full, false);
}

// The mirror of the first_n form: the values fill dimensions 0 to m - 1 and the result covers the
// last D - m.
VProbModelMVarGauss VProbModelMVarGauss::inq_conditional_distribution_last_n(const VArray& values) const
{
    const unsigned int D = inq_no_dims(), m = values.inq_no_elements();
    if (!(values.inq_is_row_vector() || values.inq_is_column_vector()) || m == 0 || m + 1 > D) {
        VWarn("VProbModelMVarGauss:: inq_conditional_distribution_last_n -- input values invalid\n");
        return VProbModelMVarGauss();
    }
    VArray mask = VArray::zeros_array(D, 1), full = VArray::zeros_array(D, 1);
    for (unsigned int i = 0; i < m; ++i) {
        mask.inq_data_ptr()[i] = 1.0;
        full.inq_data_ptr()[i] = values.inq_data_ptr()[i];
    }
    return inq_conditional_distribution(mask, full, false);
}

// As with the marginals, a refused call leaves the default-constructed Gaussian in place of this
// model.
void VProbModelMVarGauss::conditional_distribution(const VArray& mask, const VArray& values)
{
    *this = inq_conditional_distribution(mask, values, false);
}

void VProbModelMVarGauss::conditional_distribution_first_n(const VArray& values)
{
    *this = inq_conditional_distribution_first_n(values);
}

void VProbModelMVarGauss::conditional_distribution_last_n(const VArray& values)
{
    *this = inq_conditional_distribution_last_n(values);
}

// Fills the marked elements of x with their conditional mean given the others. With mean 0,
// covariance 2 1 / 1 2, x = (1, 9) and missing = (0, 1) the result is (1, 0.5); the 9 has no
// influence.
VArray VProbModelMVarGauss::predict_missing(const VArray& x, const VArray& missing) const
{
    const unsigned int D = inq_no_dims();
    if (!(x.inq_is_row_vector() || x.inq_is_column_vector()) || x.inq_no_elements() != D || D == 0 ||
        !missing.inq_same_size(x) || !missing.inq_is_binary()) {
        VWarn("VProbModelMVarGauss::predict_missing -- expects a data vector of same size as Gaussian and binary "
              "vector indicating missing values");
        return VArray();
    }
    // The conditional's mask marks known dimensions, the opposite sense of missing, so the marks
    // are turned round here.
    VArray present(D, 1);
    unsigned int n_present = 0;
    for (unsigned int d = 0; d < D; ++d)
        if (missing.inq_data_ptr()[d] == 0.0) {
            present.inq_data_ptr()[d] = 1.0;
            ++n_present;
        }
    // With nothing observed the best guess is the mean itself, returned in the shape it is stored
    // in rather than that of x.
    if (n_present == 0)
        return mean;
    VArray out = x;
    if (n_present == D)
        return out;
    const VProbModelMVarGauss c = inq_conditional_distribution(present, x, false);
    // A refused conditional reports no error code; its wrong dimension is what gives it away.
    if (c.inq_no_dims() != D - n_present)
        return VArray();
    // The conditional holds the unknown dimensions in ascending order, so k steps through its mean
    // as d passes the missing ones.
    for (unsigned int d = 0, k = 0; d < D; ++d)
        if (missing.inq_data_ptr()[d] != 0.0)
            out.inq_data_ptr()[d] = c.inq_mean().inq_data_ptr()[k++];
    return out;
}

}  // namespace HLXVisionLib
