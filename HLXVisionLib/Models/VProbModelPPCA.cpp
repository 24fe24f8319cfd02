/*
 * Takes an SVD of the smaller product of the centred data, splits its eigenvalues at k into
 * loadings and noise, and has a temporary factor analyser derive the remaining terms. The members
 * are assigned only after the checks have passed, and conversion hands out those stored terms.
 */
#include "HLXVisionLib/Models/VProbModelPPCA.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

namespace HLXVisionLib {

VProbModelPPCA::VProbModelPPCA() = default;

bool VProbModelPPCA::train(const VArray& X, unsigned int k)
{
    const unsigned int D = X.inq_no_rows(), N = X.inq_no_cols();
    if (k >= D || N == 0 || X.inq_no_dims() > 2) {
        VWarn("VProbModelFactorAnalyser::train -- the number of factors exceeds the data dimensionality\n");
        return false;
    }
    const VArray m = X.inq_mean(1);
    const VArray Xc = X.inq_subtract_from_columns(m);
    VArray U;
    std::vector<double> eigenvalues;
    if (D > N) {
        // The N x N inner matrix Xc^T Xc shares the non-zero eigenvalues.
        const VArray inner = Xc.inq_premultiply_by_transpose_of(Xc);
        VArray Ui, L, Vi;
        inner.inq_svd(Ui, L, Vi);
        const VArray XU = Xc * Ui;  // D x N
        U = VArray(D, N);
        for (unsigned int j = 0; j < N; ++j) {
            const double l = *L.inq_data_ptr(j, j);
            eigenvalues.push_back(l);
            // A column of Xc * Ui has length sqrt(l), so this scales it to unit length. A zero
            // eigenvalue gives a zero column and avoids a division by zero.
            const double s = l > 0.0 ? 1.0 / std::sqrt(l) : 0.0;
            for (unsigned int d = 0; d < D; ++d)
                *U.inq_data_ptr(d, j) = *XU.inq_data_ptr(d, j) * s;
        }
    } else {
        const VArray scatter = Xc * Xc.inq_transpose();
        VArray L, V;
        scatter.inq_svd(U, L, V);
        for (unsigned int j = 0; j < D; ++j)
            eigenvalues.push_back(*L.inq_data_ptr(j, j));
    }
    // If k reaches the number of eigenvalues, nothing is summed and the check below refuses the
    // fit before the loadings loop could read past the end.
    double rest = 0.0;
    for (size_t j = k; j < eigenvalues.size(); ++j)
        rest += eigenvalues[j];
    // The discarded variance is averaged over all D - k dimensions, including those with no listed
    // eigenvalue. For eigenvalues (10, 3, 2, 1) and k = 1, s2 = 6 / 3 = 2 and the loading scale is
    // sqrt(10 - 2), about 2.83.
    const double s2 = rest / (D - k);
    // With no variance left for the noise the density and its inverses are
    // undefined.
    if (!(s2 > 1e-12 * (eigenvalues.empty() ? 1.0 : std::fabs(eigenvalues[0]))) || !std::isfinite(s2)) {
        VWarn("VProbModelFactorAnalyser::train -- the number of factors exceeds the data dimensionality\n");
        return false;
    }
    VArray p(D, k);
    for (unsigned int i = 0; i < k; ++i) {
        const double scale = std::sqrt(std::max(eigenvalues[i] - s2, 0.0));
        for (unsigned int d = 0; d < D; ++d)
            *p.inq_data_ptr(d, i) = *U.inq_data_ptr(d, i) * scale;
    }
    VProbModelFactorAnalyser fa;
    fa.mean = m;
    fa.phi = p;
    fa.sigma_sq = VArray::ones_array(D, 1) * s2;
    // The derived terms must be refreshed from the new parameters before they are copied below.
    fa.refresh();
    mean = fa.mean;
    phi = fa.phi;
    sigma_sq = fa.sigma_sq;
    log_det = fa.log_det;
    inner_inverse = fa.inner_inverse;
    reciprocal_noise = fa.reciprocal_noise;
    scaled_loadings = fa.scaled_loadings;
    VPrint("PPCA Model: L = %f\n", fa.inq_total_log_prob(X));
    return true;
}

VProbModelFactorAnalyser VProbModelPPCA::to_factor_analyser() const
{
    VProbModelFactorAnalyser fa;
    fa.set(mean, phi, sigma_sq);
    // These follow set so that the trained terms are the ones that remain.
    fa.inner_inverse = inner_inverse;
    fa.log_det = log_det;
    fa.reciprocal_noise = reciprocal_noise;
    fa.scaled_loadings = scaled_loadings;
    return fa;
}

}  // namespace HLXVisionLib
