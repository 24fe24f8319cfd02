/*
 * Fits a factor analyser by expectation maximisation and evaluates, samples and stores it. The
 * mean, phi and sigma_sq are the parameters; log_det, inner_inverse, reciprocal_noise and
 * scaled_loadings are derived from phi and sigma_sq by refresh, which has to run after either
 * changes and before a density or compute_e_step is used. train alternates compute_e_step with new
 * parameters and a refresh, and inq_hidden reuses the same step for its posterior means. The
 * queries test the shapes first, because the loops below them index by the mean's rows and phi's
 * columns without further checks.
 */
#include "HLXVisionLib/Models/VProbModelFactorAnalyser.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

// Used D / 2 times in a density. The divisor is written 2.0 there so that an odd D keeps its half:
// D = 3 gives 1.5.
constexpr double s_log_two_pi = 1.8378770664093453;

// Rows x columns and nothing beyond: no layers and no further extents.
bool plain_matrix(const VArray& X)
{
    // The product is taken in 64 bits because two large extents can wrap a 32-bit one: 65536 x
    // 65536 would come out as 0 and match an array without elements.
    return static_cast<unsigned long long>(X.inq_no_elements()) ==
           static_cast<unsigned long long>(X.inq_no_rows()) * X.inq_no_cols();
}

}  // namespace

VProbModelFactorAnalyser::VProbModelFactorAnalyser() = default;

VProbModelFactorAnalyser::VProbModelFactorAnalyser(const VArray& data, unsigned int K, unsigned int iterations)
{
    // The result is dropped, so a refused training shows only as the warning and a model that is
    // still empty.
    train(data, K, iterations);
}

VProbModelFactorAnalyser::VProbModelFactorAnalyser(VFile& file)
{
    read(file);
}

// Needs sigma_sq to have as many elements as phi has rows, since both are indexed by the same d;
// the setters test this before calling. Working through the K x K matrix M avoids factorising the
// D x D covariance.
void VProbModelFactorAnalyser::refresh()
{
    const unsigned int D = phi.inq_no_rows(), K = phi.inq_no_cols();
    reciprocal_noise = sigma_sq.inq_reciprocal();
    scaled_loadings = phi;
    for (unsigned int d = 0; d < D; ++d)
        for (unsigned int k = 0; k < K; ++k)
            *scaled_loadings.inq_data_ptr(d, k) *= reciprocal_noise.inq_data_ptr()[d];
    VArray M = scaled_loadings.inq_premultiply_by_transpose_of(phi);
    M.add_to_diagonal(1.0);
    double sum_log = 0.0;
    for (unsigned int d = 0; d < D; ++d)
        sum_log += std::log(sigma_sq.inq_data_ptr()[d]);
    // Determinant lemma: ln|Phi Phi^T + diag(sigma_sq)| = ln|M| + sum ln sigma_sq. With phi = (1,
    // 1) and unit variances M = 1 + 2 = 3, and the covariance with rows (2, 1) and (1, 2) has
    // determinant 3 as well.
    log_det = M.inq_log_det() + sum_log;
    inner_inverse = M.inq_inverse();
}

bool VProbModelFactorAnalyser::shapes_agree() const
{
    const unsigned int D = mean.inq_no_rows(), K = phi.inq_no_cols();
    const auto shaped = [](const VArray& a, unsigned int rows, unsigned int cols) {
        // The element count rules out further dimensions (a file can give an
        // array rows x cols whose fourth extent is 0 or more than 1).
        return a.inq_no_rows() == rows && a.inq_no_cols() == cols &&
               static_cast<unsigned long long>(a.inq_no_elements()) == static_cast<unsigned long long>(rows) * cols;
    };
    // D > 0 makes an empty model fail here, so the queries turn it away before they index
    // anything. It also fails while phi and sigma_sq have been set to different row counts.
    return D > 0 && shaped(mean, D, 1) && shaped(phi, D, K) && shaped(sigma_sq, D, 1) &&
           shaped(inner_inverse, K, K) && shaped(reciprocal_noise, D, 1) && shaped(scaled_loadings, D, K);
}

void VProbModelFactorAnalyser::clear()
{
    mean.clear();
    phi.clear();
    sigma_sq.clear();
    // The same value the member starts with, so a cleared model equals a newly constructed one.
    log_det = 1.0;
    inner_inverse.clear();
    reciprocal_noise.clear();
    scaled_loadings.clear();
}

bool VProbModelFactorAnalyser::dimension_ok(const VArray& X, const char* where) const
{
    if (!shapes_agree()) {
        VWarn("VProbModelFactorAnalyser::%s -- the model's parameters do not have matching shapes\n", where);
        return false;
    }
    // Zero columns pass this test; callers that need an observation add one_column.
    if (X.inq_no_rows() != mean.inq_no_rows() || !plain_matrix(X)) {
        VWarn("VProbModelFactorAnalyser::%s -- the data do not have the dimension of the model\n", where);
        return false;
    }
    return true;
}

bool VProbModelFactorAnalyser::one_column(const VArray& x, const char* where)
{
    if (x.inq_no_cols() == 0) {
        VWarn("VProbModelFactorAnalyser::%s -- no observation given\n", where);
        return false;
    }
    return true;
}

bool VProbModelFactorAnalyser::train(const VArray& X, unsigned int K, unsigned int iterations)
{
    const unsigned int D = X.inq_no_rows(), N = X.inq_no_cols();
    // D = 0 is refused here too, as no K is below it. Both refusals come before the first
    // assignment, so the previous model survives them.
    if (K >= D) {
        VWarn("VProbModelFactorAnalyser::train -- the number of factors exceeds the data dimensionality\n");
        return false;
    }
    if (N == 0 || !plain_matrix(X)) {
        VWarn("VProbModelFactorAnalyser::train -- no data to train on\n");
        return false;
    }
    // The sample mean is already the maximum-likelihood mean, so it is set once, the data are
    // centred once, and the iterations update only phi and sigma_sq.
    mean = X.inq_mean(1);
    const VArray Xc = X.inq_subtract_from_columns(mean);
    sigma_sq = VArray::ones_array(D, 1);
    // The loadings must not start at zero: E would be 0, then G and the new phi as well, and the
    // iteration could never leave that point.
    phi = VArray::randn_array(D, K);
    refresh();
    double L_old = inq_total_log_prob(X);
    for (unsigned int i = 0; i < iterations; ++i) {
        VArray E(K, N), S(K, K);
        // Uses the derived quantities of the current parameters, hence the refresh before the loop
        // and at the end of each pass.
        compute_e_step(&E, &S, Xc);
        const VArray G = Xc * E.inq_transpose();  // D x K
        phi = G * S.inq_inverse();
        // With the new phi = G S^-1, the noise variance of row d reduces to (sum of squared
        // centred values - phi_d . G_d) / N. This holds only for the updated phi, so phi must be
        // assigned before this loop.
        for (unsigned int d = 0; d < D; ++d) {
            double s = 0.0;
            for (unsigned int n = 0; n < N; ++n)
                s += *Xc.inq_data_ptr(d, n) * *Xc.inq_data_ptr(d, n);
            for (unsigned int k = 0; k < K; ++k)
                s -= *phi.inq_data_ptr(d, k) * *G.inq_data_ptr(d, k);
            sigma_sq.inq_data_ptr()[d] = s / N;
        }
        refresh();
        const double L = inq_total_log_prob(X);
        // The gain is first tested on the fourth pass, so a slow start from random loadings does
        // not end training early. After that, a gain under 1e-5 in total log-probability stops it.
        if (i >= 3 && L - L_old < 1e-5)
            break;
        L_old = L;
    }
    return true;
}

// On a shape mismatch E and S keep what the caller put in them. S is N M^-1 + E E^T, the posterior
// covariance of each column plus the products of the means. For phi = (1, 1), unit variances and
// the one centred column (1, 1), E = 2/3 and S = 1/3 + 4/9 = 7/9.
void VProbModelFactorAnalyser::compute_e_step(VArray* E, VArray* S, const VArray& Xc) const
{
    if (!dimension_ok(Xc, "compute_e_step"))
        return;
    const unsigned int N = Xc.inq_no_cols();
    *S = inner_inverse * static_cast<double>(N);
    // M^-1 (Sigma^-1 Phi)^T Xc, all columns at once.
    *E = inner_inverse * Xc.inq_premultiply_by_transpose_of(scaled_loadings);
    *S += *E * E->inq_transpose();
}

// Scores the first column of x; further columns are ignored.
double VProbModelFactorAnalyser::inq_one_log_prob(const VArray& x) const
{
    if (!dimension_ok(x, "inq_one_log_prob") || !one_column(x, "inq_one_log_prob"))
        return -1e30;
    const unsigned int D = mean.inq_no_rows();
    const VArray c = x.inq_col(0) - mean;
    double q1 = 0.0;
    for (unsigned int d = 0; d < D; ++d)
        q1 += c.inq_data_ptr()[d] * c.inq_data_ptr()[d] * reciprocal_noise.inq_data_ptr()[d];
    const VArray r = c.inq_premultiply_by_transpose_of(scaled_loadings);  // K x 1
    // Woodbury correction: q1 - q2 is the squared Mahalanobis distance. For phi = (1, 1), unit
    // variances and c = (1, 1), q1 = 2, r = 2 and q2 = 2 * 2 / 3 = 4/3, which leaves 2/3.
    const double q2 = r.inq_premultiply_by_transpose_of(inner_inverse * r).inq_data_ptr()[0];
    return -(D / 2.0) * s_log_two_pi - log_det / 2.0 - (q1 - q2) / 2.0;
}

VArray VProbModelFactorAnalyser::inq_log_prob(const VArray& X) const
{
    if (!dimension_ok(X, "inq_log_prob"))
        return VArray();
    const unsigned int D = mean.inq_no_rows(), N = X.inq_no_cols();
    const VArray C = X.inq_subtract_from_columns(mean);
    const VArray R = C.inq_premultiply_by_transpose_of(scaled_loadings);  // K x N
    // Formed once for all columns. Summing R times MR down each column then gives every q2 without
    // building the N x N product, whose diagonal is all that is needed.
    const VArray MR = inner_inverse * R;
    VArray out(1, N);
    for (unsigned int n = 0; n < N; ++n) {
        double q1 = 0.0;
        for (unsigned int d = 0; d < D; ++d) {
            const double c = *C.inq_data_ptr(d, n);
            q1 += c * c * reciprocal_noise.inq_data_ptr()[d];
        }
        double q2 = 0.0;
        for (unsigned int k = 0; k < R.inq_no_rows(); ++k)
            q2 += *R.inq_data_ptr(k, n) * *MR.inq_data_ptr(k, n);
        out.inq_data_ptr()[n] = -(D / 2.0) * s_log_two_pi - log_det / 2.0 - (q1 - q2) / 2.0;
    }
    return out;
}

double VProbModelFactorAnalyser::inq_total_log_prob(const VArray& X) const
{
    if (!dimension_ok(X, "inq_total_log_prob"))
        return -1e30;
    return inq_log_prob(X).inq_sum_all();
}

// Gradient with respect to x, -(covariance)^-1 (x - mu), as a D x 1 column.
VArray VProbModelFactorAnalyser::inq_log_prob_deriv(const VArray& x) const
{
    if (!dimension_ok(x, "inq_log_prob_deriv") || !one_column(x, "inq_log_prob_deriv"))
        return VArray();
    const VArray c = x.inq_col(0) - mean;
    const VArray a = c.inq_pointwise_multiply(reciprocal_noise);
    // The brackets keep the intermediate results K x 1, so no D x D matrix is formed.
    const VArray b = scaled_loadings * (inner_inverse * c.inq_premultiply_by_transpose_of(scaled_loadings));
    return (a - b) * -1.0;
}

VArray VProbModelFactorAnalyser::inq_sample_no_noise() const
{
    if (!shapes_agree()) {
        VWarn("VProbModelFactorAnalyser::inq_sample -- the model's parameters do not have matching shapes\n");
        return VArray();
    }
    return mean + phi * VArray::randn_array(phi.inq_no_cols(), 1);
}

VArray VProbModelFactorAnalyser::inq_sample() const
{
    if (!shapes_agree()) {
        VWarn("VProbModelFactorAnalyser::inq_sample -- the model's parameters do not have matching shapes\n");
        return VArray();
    }
    VArray z = VArray::randn_array(mean.inq_no_rows(), 1);
    // sigma_sq holds variances, so the standard normals are scaled by its square root: a variance
    // of 4 gives noise of standard deviation 2.
    return inq_sample_no_noise() + z.inq_pointwise_multiply(sigma_sq.inq_sqrt_pointwise());
}

// Centres X and returns the means from compute_e_step; the second moments S are computed along
// with them and discarded.
VArray VProbModelFactorAnalyser::inq_hidden(const VArray& X) const
{
    if (X.inq_no_rows() != mean.inq_no_rows() || !shapes_agree()) {
        VWarn("VProbModelFactorAnalyser::inq_hidden -- dimensionality of observed variables is wrong");
        return VArray();
    }
    const unsigned int K = phi.inq_no_cols(), N = X.inq_no_cols();
    VArray E(K, N), S(K, K);
    compute_e_step(&E, &S, X.inq_subtract_from_columns(mean));
    return E;
}

VArray VProbModelFactorAnalyser::inq_observed(const VArray& H) const
{
    if (H.inq_no_rows() != phi.inq_no_cols() || !shapes_agree()) {
        VWarn("VProbModelFactorAnalyser::inq_observed -- dimensionality of hidden variables is wrong");
        return VArray();
    }
    return (phi * H).inq_add_to_columns(mean);
}

// Maps the posterior means back to data space. They are shrunk toward zero, so this is not an
// orthogonal projection: with zero mean, phi = (1, 1) and unit variances, (1, 1) has h = 2/3 and
// returns as (2/3, 2/3).
VArray VProbModelFactorAnalyser::project_to_subspace(const VArray& X) const
{
    return inq_observed(inq_hidden(X));
}

VArray VProbModelFactorAnalyser::predict_missing_data(const VArray& x, const VArray& missing) const
{
    if (!x.inq_same_size(mean) || !missing.inq_same_size(mean) || !shapes_agree()) {
        VWarn("VProbModelFactorAnalyser::predict_missing_data -- the data and missing indices arrays must be vectors "
              "with same size as factor analyser mean\n");
        return VArray();
    }
    const unsigned int D = mean.inq_no_rows(), K = phi.inq_no_cols();
    // M is rebuilt from the observed rows alone, because inner_inverse includes every dimension.
    // With zero mean, phi = (1, 1), unit variances and only x_0 = 1 observed, M = 2, rhs = 1 and h
    // = 1/2, so the missing entry becomes 0.5. If everything is missing, h is 0 and the mean is
    // returned.
    VArray M = VArray::eye_array(K);
    VArray rhs(K, 1);
    for (unsigned int d = 0; d < D; ++d) {
        if (missing.inq_data_ptr()[d] != 0.0)
            continue;
        const double c = x.inq_data_ptr()[d] - mean.inq_data_ptr()[d];
        const double w = 1.0 / sigma_sq.inq_data_ptr()[d];
        for (unsigned int a = 0; a < K; ++a) {
            const double pa = *phi.inq_data_ptr(d, a);
            rhs.inq_data_ptr()[a] += pa * w * c;
            for (unsigned int b = 0; b < K; ++b)
                *M.inq_data_ptr(a, b) += pa * w * *phi.inq_data_ptr(d, b);
        }
    }
    const VArray h = M.inq_inverse() * rhs;
    const VArray reconstruction = mean + phi * h;
    // Observed entries are returned exactly as given, not as their reconstruction.
    VArray out(x);
    for (unsigned int d = 0; d < D; ++d)
        if (missing.inq_data_ptr()[d] != 0.0)
            out.inq_data_ptr()[d] = reconstruction.inq_data_ptr()[d];
    return out;
}

bool VProbModelFactorAnalyser::set(const VArray& m, const VArray& p, const VArray& s)
{
    if (m.inq_no_rows() != p.inq_no_rows() || m.inq_no_rows() != s.inq_no_rows()) {
        VWarn("VProbModelFactorAnalyser::set -- the parameter sizes are not compatible\n");
        return false;
    }
    if (!set_mean(m) || !set_phi(p) || !set_sigma_sq(s))
        return false;
    return true;
}

bool VProbModelFactorAnalyser::set_mean(const VArray& m)
{
    if (!m.inq_is_column_vector()) {
        VWarn("VProbModelFactorAnalyser::set_mean -- mean must be a column vector\n");
        return false;
    }
    mean = m;
    return true;
}

bool VProbModelFactorAnalyser::set_phi(const VArray& p)
{
    if (!p.inq_is_portrait()) {
        VWarn("VProbModelFactorAnalyser::set_phi -- phi must be a portrait matrix\n");
        return false;
    }
    phi = p;
    // When phi and sigma_sq both change to a new D, the first setter skips the refresh and the
    // second one runs it, in whichever order they are called.
    if (sigma_sq.inq_no_rows() == phi.inq_no_rows())
        refresh();
    return true;
}

bool VProbModelFactorAnalyser::set_sigma_sq(const VArray& s)
{
    if (!s.inq_is_column_vector()) {
        VWarn("VProbModelFactorAnalyser::set_sigma_sq -- sigma_sq must be a column vector\n");
        return false;
    }
    sigma_sq = s;
    if (sigma_sq.inq_no_rows() == phi.inq_no_rows())
        refresh();
    return true;
}

bool VProbModelFactorAnalyser::write(VFile& file) const
{
    // log_det is written in two places to keep the file layout; read goes through the same order,
    // and the second value is the one that stays. The derived arrays are stored and loaded as they
    // are, not recomputed.
    return mean.write(&file) && phi.write(&file) && file.write(log_det) && sigma_sq.write(&file) &&
           file.write(log_det) && inner_inverse.write(&file) && reciprocal_noise.write(&file) &&
           scaled_loadings.write(&file);
}

bool VProbModelFactorAnalyser::read(VFile& file)
{
    const bool ok = mean.read(&file) && phi.read(&file) && file.read(&log_det) && sigma_sq.read(&file) &&
                    file.read(&log_det) && inner_inverse.read(&file) && reciprocal_noise.read(&file) &&
                    scaled_loadings.read(&file);
    // The densities index every member by mu's and Phi's sizes: arrays
    // whose shapes disagree, from a damaged file or a read cut short, leave
    // an empty model instead.
    if (!shapes_agree()) {
        VWarn("VProbModelFactorAnalyser::read -- the arrays read do not have matching shapes\n");
        clear();
        return false;
    }
    return ok;
}

bool VProbModelFactorAnalyser::save(const VString& path) const
{
    try {
        VFile file(path, VFile::WRITE);
        // The flush is part of the result, so a failure to push out buffered data is also reported
        // as false.
        return write(file) && file.flush();
    } catch (const VException& e) {
        VWarn("VProbModelFactorAnalyser::save -- %s\n", e.what());
        return false;
    }
}

bool VProbModelFactorAnalyser::load(const VString& path)
{
    try {
        VFile file(path, VFile::READ);
        return read(file);
    } catch (const VException& e) {
        VWarn("VProbModelFactorAnalyser::load -- %s\n", e.what());
        return false;
    }
}

}  // namespace HLXVisionLib
