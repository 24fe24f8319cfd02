/*
 * Fits, evaluates, differentiates, conditions, samples and stores a Gaussian over D dimensions
 * whose covariance is a full matrix, a column of variances or one shared variance. Data arrays
 * hold one sample per column, row after row in memory. The fits set the mean, centre the data and
 * hand a covariance to store_covariance, which derives the information (the inverse) and the log
 * determinant. Densities and distances read the mean, the information and the log determinant;
 * sampling and conditioning need the covariance itself. sqrt_cov is a cached Cholesky factor that
 * inq_sample fills on demand, so code that changes the covariance has to clear it.
 */
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace HLXVisionLib {

namespace {

// ln(2 pi) as the array densities and the full single-vector density use
// it, and to full precision for the other single-vector densities.
constexpr double s_ln_2pi_short = 1.83787706641;
// The two constants differ by about 6.5e-13. For the diagonal and spherical kinds inq_log_prob and
// inq_one_log_prob therefore differ by some 3e-13 per dimension on the same sample, so compare
// them with a tolerance and not for equality.
constexpr double s_ln_2pi = 1.8378770664093453;
// The value of a single-vector density that cannot be evaluated.
constexpr double s_no_density = -1e30;
// d^T L d for a D x D matrix L (row-major), summed row by row.
inline double quadratic_form(const double* L, const double* d, unsigned int D)
{
    double m = 0.0;
    for (unsigned int a = 0; a < D; ++a) {
        double row = 0.0;
        for (unsigned int b = 0; b < D; ++b)
            row += L[static_cast<size_t>(a) * D + b] * d[b];
        m += d[a] * row;
    }
    return m;
}

// Dimension counts up to which the weighted fit and the masked densities
// keep their per-column work in registers.
constexpr unsigned int s_small_dims = VProbModelMVarGauss::s_max_plane_dims;

// S[a * s_small_dims + b], b <= a: the sum over the columns of
// (w_j (x_aj - m_a)) (x_bj - m_b), for D <= s_small_dims rows of N columns.
void weighted_scatter_small(const double* x, unsigned int N, unsigned int D, const double* m, const double* w,
                            double* S)
{
    // The three-row case assigns its results to S, while the general loop at the end adds to S, so
    // a caller must pass S zeroed. Both write the lower triangle alone; the caller mirrors it.
    if (D == 3) {
        // Even and odd columns summed apart, so that the additions of
        // neighbouring columns overlap, then added.
        const double* x0 = x;
        const double* x1 = x + N;
        const double* x2 = x1 + N;
        // s[0] collects the even and s[1] the odd columns. The six slots are the lower triangle
        // row by row: 00, 10, 11, 20, 21, 22.
        double s[2][6] = {};
        unsigned int j = 0;
        auto add = [&](double* t, unsigned int k) {
            const double c0 = x0[k] - m[0], c1 = x1[k] - m[1], c2 = x2[k] - m[2];
            const double w0 = w[k] * c0, w1 = w[k] * c1, w2 = w[k] * c2;
            t[0] += w0 * c0;
            t[1] += w1 * c0;
            t[2] += w1 * c1;
            t[3] += w2 * c0;
            t[4] += w2 * c1;
            t[5] += w2 * c2;
        };
#if defined(__SSE2__)
        // The two lanes of a register are the even and the odd columns: the
        // same sums as the scalar form below.
        {
            const __m128d m0 = _mm_set1_pd(m[0]), m1 = _mm_set1_pd(m[1]), m2 = _mm_set1_pd(m[2]);
            __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0;
            // Stops while a full pair is left, so an odd last column is not read past its row. The
            // loads are the unaligned kind, as x + N need not fall on a 16-byte boundary when N is
            // odd.
            for (; j + 1 < N; j += 2) {
                const __m128d wj = _mm_loadu_pd(w + j);
                const __m128d c0 = _mm_sub_pd(_mm_loadu_pd(x0 + j), m0);
                const __m128d c1 = _mm_sub_pd(_mm_loadu_pd(x1 + j), m1);
                const __m128d c2 = _mm_sub_pd(_mm_loadu_pd(x2 + j), m2);
                const __m128d w0 = _mm_mul_pd(wj, c0), w1 = _mm_mul_pd(wj, c1), w2 = _mm_mul_pd(wj, c2);
                a0 = _mm_add_pd(a0, _mm_mul_pd(w0, c0));
                a1 = _mm_add_pd(a1, _mm_mul_pd(w1, c0));
                a2 = _mm_add_pd(a2, _mm_mul_pd(w1, c1));
                a3 = _mm_add_pd(a3, _mm_mul_pd(w2, c0));
                a4 = _mm_add_pd(a4, _mm_mul_pd(w2, c1));
                a5 = _mm_add_pd(a5, _mm_mul_pd(w2, c2));
            }
            const __m128d acc[6] = {a0, a1, a2, a3, a4, a5};
            for (int q = 0; q < 6; ++q) {
                _mm_storel_pd(&s[0][q], acc[q]);
                _mm_storeh_pd(&s[1][q], acc[q]);
            }
        }
#endif
        // After the register loop above no pair remains and this loop does nothing; without SSE2
        // it does all the pairs, in the same order of additions.
        for (; j + 1 < N; j += 2) {
            add(s[0], j);
            add(s[1], j + 1);
        }
        // An odd last column has an even index (column 4 of 5), so it belongs to the even sums.
        if (j < N)
            add(s[0], j);
        S[0] = s[0][0] + s[1][0];
        S[s_small_dims] = s[0][1] + s[1][1];
        S[s_small_dims + 1] = s[0][2] + s[1][2];
        S[2 * s_small_dims] = s[0][3] + s[1][3];
        S[2 * s_small_dims + 1] = s[0][4] + s[1][4];
        S[2 * s_small_dims + 2] = s[0][5] + s[1][5];
        return;
    }
    for (unsigned int j = 0; j < N; ++j) {
        double c[s_small_dims];
        for (unsigned int a = 0; a < D; ++a)
            c[a] = x[static_cast<size_t>(a) * N + j] - m[a];
        for (unsigned int a = 0; a < D; ++a) {
            const double wa = w[j] * c[a];
            for (unsigned int b = 0; b <= a; ++b)
                S[a * s_small_dims + b] += wa * c[b];
        }
    }
}

bool is_column(const VArray& a)
{
    // A 1 x 1 array passes, which is how a one-dimensional Gaussian gets its mean.
    return !a.inq_is_empty() && a.inq_no_dims() <= 2 && a.inq_no_cols() == 1;
}

bool is_matrix(const VArray& a, unsigned int rows, unsigned int cols)
{
    return a.inq_no_dims() <= 2 && a.inq_no_rows() == rows && a.inq_no_cols() == cols &&
           a.inq_no_elements() == rows * cols;
}

// The element of row r, column c of a two-dimensional array.
inline double at(const VArray& a, unsigned int r, unsigned int c)
{
    return a.inq_data_ptr()[static_cast<size_t>(r) * a.inq_no_cols() + c];
}

// The kind a stored covariance implies: one element spherical, a vector
// diagonal, anything else full.
VGaussCovarType kind_of_shape(const VArray& cov)
{
    // The single-element test comes first, so a one-dimensional covariance counts as spherical
    // even if it was stored as full or diagonal. An empty covariance ends up as full, the one kind
    // that may go without a covariance.
    if (cov.inq_no_elements() == 1)
        return V_GAUSS_SPHERICAL;
    if (!cov.inq_is_empty() && (cov.inq_is_column_vector() || cov.inq_is_row_vector()))
        return V_GAUSS_DIAGONAL;
    return V_GAUSS_FULL;
}

}  // namespace

// --- Construction ----------------------------------------------------------------

VProbModelMVarGauss::VProbModelMVarGauss() = default;

// Builds a zero mean with unit covariance, whose log determinant is 0. The factor sqrt_cov is
// filled at once here, whereas store_covariance leaves it empty until the first sample is drawn.
VProbModelMVarGauss::VProbModelMVarGauss(unsigned int D, VGaussCovarType kind)
{
    mean = VArray::zeros_array(D, 1);
    type = kind;
    switch (kind) {
    case V_GAUSS_FULL:
        covariance = VArray::eye_array(D);
        information = covariance.inq_inverse_sym_def();
        sqrt_cov = covariance.inq_cholesky();
        log_det = covariance.inq_log_det_sym_pos_def();
        break;
    case V_GAUSS_DIAGONAL:
        covariance = VArray::ones_array(D, 1);
        information = covariance.inq_reciprocal();
        sqrt_cov = covariance.inq_sqrt_pointwise();
        log_det = 0.0;
        break;
    case V_GAUSS_SPHERICAL:
        covariance = VArray::ones_array(1, 1);
        information = VArray::ones_array(1, 1);
        sqrt_cov = covariance;
        log_det = 0.0;
        break;
    }
}

// A regulariser of 0 adds nothing to the diagonal, so for the full kind more than D samples are
// needed: with N samples the centred data span at most N - 1 directions, and the covariance is
// singular for N <= D.
VProbModelMVarGauss::VProbModelMVarGauss(const VArray& data, VGaussCovarType kind)
{
    fit_ml(data, kind, 0.0);
}

VProbModelMVarGauss::VProbModelMVarGauss(const std::vector<VPoint2D>& points, VGaussCovarType kind)
{
    fit_ml(VArray(points), kind, 0.0);
}

VProbModelMVarGauss::VProbModelMVarGauss(const VArray& m, const VArray& cov)
{
    set(m, cov);
}

// A constructor cannot hand on the result of read(). After a failed read the Gaussian is empty, so
// a caller can find out by testing for zero dimensions.
VProbModelMVarGauss::VProbModelMVarGauss(VFile& file)
{
    read(file);
}

// --- Setting and conversion ------------------------------------------------------------

bool VProbModelMVarGauss::set(const VArray& m, const VArray& cov)
{
    if (!is_column(m)) {
        VWarn("VProbModelMVarGauss::set -- new mean is not column vector");
        return true;
    }
    mean = m;
    // The mean goes first: set_covariance judges cov by the current dimension count, which has to
    // be that of m.
    set_covariance(cov);
    return true;
}

// The covariance, information and log determinant stay as they are. That suits a mean of the same
// length; after one of another length call set_covariance as well, since the stored arrays and,
// for the spherical kind, the log determinant D ln v belong to the old D.
bool VProbModelMVarGauss::set_mean(const VArray& m)
{
    if (!is_column(m)) {
        VWarn("VProbModelMVarGauss::set -- new mean is not column vector");
        return false;
    }
    mean = m;
    return true;
}

bool VProbModelMVarGauss::set_covariance(const VArray& cov)
{
    const unsigned int D = inq_no_dims();
    VGaussCovarType kind;
    // The order of the tests decides for D = 1, where a 1 x 1 array fits all three shapes and is
    // taken as spherical. A diagonal must be a D x 1 column; a row of variances is refused.
    if (cov.inq_no_elements() == 1 && cov.inq_no_dims() <= 2)
        kind = V_GAUSS_SPHERICAL;
    else if (D > 0 && is_matrix(cov, D, 1))
        kind = V_GAUSS_DIAGONAL;
    else if (D > 0 && is_matrix(cov, D, D))
        kind = V_GAUSS_FULL;
    else {
        VWarn("VProbModelMVarGauss::set - covariance does not match mean\n");
        return false;
    }
    store_covariance(cov, kind);
    return true;
}

// The one place that derives the information and the log determinant from a covariance; the
// setters and the fits end here so that the three agree. It checks no shapes: cov must already fit
// the kind, and the mean must already have its final length, because the spherical case uses D.
void VProbModelMVarGauss::store_covariance(const VArray& cov, VGaussCovarType kind)
{
    const unsigned int D = inq_no_dims();
    covariance = cov;
    type = kind;
    // inq_sample recomputes the factor when its shape is not D x D and does not compare it with
    // the covariance. A factor left here would go on producing samples of the old covariance.
    sqrt_cov.clear();
    switch (kind) {
    case V_GAUSS_FULL:
        information = covariance.inq_inverse_sym_def();
        log_det = covariance.inq_log_det_sym_pos_def();
        break;
    case V_GAUSS_DIAGONAL: {
        information = covariance.inq_reciprocal();
        double s = 0.0;
        // The determinant is the product of the variances; adding logs avoids overflow or
        // underflow of that product in many dimensions. Variances 4 and 9 give ln 4 + ln 9 = ln 36
        // = 3.58.
        for (unsigned int d = 0; d < covariance.inq_no_elements(); ++d)
            s += std::log(covariance.inq_data_ptr()[d]);
        log_det = s;
        break;
    }
    case V_GAUSS_SPHERICAL:
        information = covariance.inq_reciprocal();
        // D equal variances v have the determinant v^D: for D = 3 and v = 2 this is 3 ln 2 =
        // 2.079.
        log_det = D * std::log(covariance.inq_data_ptr()[0]);
        break;
    }
}

// Defines the Gaussian by its information alone. The densities work from that, but inq_sample and
// inq_conditional_gain refuse, as the covariance is left empty. ld is the log determinant of the
// covariance, the negative of that of info, since the densities add it inside the factor -0.5. The
// shape of info is not tested here; inq_shapes_agree does that when a density is asked for.
bool VProbModelMVarGauss::set_info_log_det(const VArray& info, double ld)
{
    covariance.clear();
    information = info;
    log_det = ld;
    type = V_GAUSS_FULL;
    sqrt_cov.clear();
    return true;
}

// The type changes only if the conversion could be done: when the arrays held do not have the
// shape the conversion starts from, the Gaussian keeps its kind and its numbers without a warning.
void VProbModelMVarGauss::set_type(VGaussCovarType kind)
{
    switch (kind) {
    case V_GAUSS_FULL:
        to_full();
        break;
    case V_GAUSS_DIAGONAL:
        to_diagonal();
        break;
    case V_GAUSS_SPHERICAL:
        to_spherical();
        break;
    }
}

void VProbModelMVarGauss::to_full()
{
    const unsigned int D = inq_no_dims();
    if (type == V_GAUSS_SPHERICAL && covariance.inq_no_elements() == 1 && information.inq_no_elements() == 1) {
        // v times the identity has the determinant v^D, so the log determinant D ln v stored for
        // the spherical kind stays right and is not recomputed. The same goes for the diagonal
        // case below, whose sum of logs is that of the matrix.
        covariance = VArray::eye_array(D) * covariance.inq_data_ptr()[0];
        information = VArray::eye_array(D) * information.inq_data_ptr()[0];
    } else if (type == V_GAUSS_DIAGONAL && covariance.inq_is_column_vector() && information.inq_is_column_vector()) {
        covariance = covariance.inq_diag();
        information = information.inq_diag();
    } else if (type != V_GAUSS_FULL) {
        return;
    }
    type = V_GAUSS_FULL;
    sqrt_cov.clear();
}

void VProbModelMVarGauss::to_diagonal()
{
    const unsigned int D = inq_no_dims();
    if (type == V_GAUSS_SPHERICAL && covariance.inq_no_elements() == 1) {
        const double v = covariance.inq_data_ptr()[0];
        // D copies of v describe the same distribution, so the log determinant carries over.
        covariance = VArray::ones_array(D, 1) * v;
        information = VArray::ones_array(D, 1) * (1.0 / v);
    } else if (type == V_GAUSS_FULL && covariance.inq_is_square() && !covariance.inq_is_empty()) {
        // The reciprocals of the variances, not the diagonal of the old
        // information.
        const VArray diag = covariance.inq_diag();
        // Dropping the covariances changes the distribution, so everything is derived again. For
        // rows (2, 1) and (1, 2) the new information is 1/2 and 1/2, where the old information has
        // 2/3 on its diagonal, and the log determinant goes from ln 3 to ln 4.
        store_covariance(diag, V_GAUSS_DIAGONAL);
        return;
    } else if (type != V_GAUSS_DIAGONAL) {
        return;
    }
    type = V_GAUSS_DIAGONAL;
    sqrt_cov.clear();
}

void VProbModelMVarGauss::to_spherical()
{
    if (type == V_GAUSS_SPHERICAL) {
        sqrt_cov.clear();
        return;
    }
    // A Gaussian that holds an information but no covariance finds no variances here and is
    // returned as it was.
    VArray variances;
    if (type == V_GAUSS_FULL && covariance.inq_is_square() && !covariance.inq_is_empty())
        variances = covariance.inq_diag();
    else if (type == V_GAUSS_DIAGONAL && !covariance.inq_is_empty())
        variances = covariance;
    else
        return;
    // The shared variance is the average of the D variances, which keeps their sum: 1, 2 and 6
    // become 3, and the log determinant becomes 3 ln 3.
    store_covariance(VArray::ones_array(1, 1) * variances.inq_mean_all(), V_GAUSS_SPHERICAL);
}

void VProbModelMVarGauss::add_mean_offset(const VArray& offset)
{
    if (!offset.inq_same_size(mean)) {
        VWarn("VProbModelMVarGauss::add_mean_offset -- the offset is not the size of the mean\n");
        return;
    }
    mean += offset;
}

VArray VProbModelMVarGauss::inq_full_covariance() const
{
    // Works on a copy, since to_full changes the arrays in place. For a Gaussian set by
    // set_info_log_det the result is empty.
    VProbModelMVarGauss copy(*this);
    copy.to_full();
    return copy.covariance;
}

// --- Fits ---------------------------------------------------------------------------

void VProbModelMVarGauss::fit_ml(const VArray& data, VGaussCovarType kind, double r)
{
    if (data.inq_no_dims() > 2) {
        VWarn("VProbModeMVarGauss::fit_ml -- data is more than two dimensional\n");
        return;
    }
    if (data.inq_is_empty()) {
        VWarn("VProbModelMVarGauss::fit_ml -- there is no data to fit\n");
        return;
    }
    // Nothing has been changed up to here, so refused data leave the earlier fit in place.
    type = kind;
    sqrt_cov.clear();
    // The mean has to be stored before the covariance step, which ends in store_covariance and
    // uses D there. Averaging runs over the samples and gives one value per row of the data.
    mean = data.inq_mean(1);
    const VArray centred = data.inq_subtract_from_columns(mean);
    switch (kind) {
    case V_GAUSS_FULL:
        compute_covariance_full(centred, r);
        break;
    case V_GAUSS_DIAGONAL:
        compute_covariance_diagonal(centred, r);
        break;
    case V_GAUSS_SPHERICAL:
        compute_covariance_spherical(centred, r);
        break;
    }
}

// Expects centred data and divides by N, the maximum likelihood estimate: a row -1, 1 gives 2 / 2
// = 1. Compare fit_ml_weighted, which with equal weights divides by N - 1 for this kind.
void VProbModelMVarGauss::compute_covariance_full(const VArray& xc, double r)
{
    const unsigned int D = xc.inq_no_rows(), N = xc.inq_no_cols();
    VArray cov(D, D);
    for (unsigned int a = 0; a < D; ++a) {
        const double* pa = xc.inq_data_ptr() + static_cast<size_t>(a) * N;
        for (unsigned int b = 0; b <= a; ++b) {
            const double* pb = xc.inq_data_ptr() + static_cast<size_t>(b) * N;
            double s = 0.0;
            for (unsigned int j = 0; j < N; ++j)
                s += pa[j] * pb[j];
            *cov.inq_data_ptr(a, b) = *cov.inq_data_ptr(b, a) = s / N;
        }
    }
    // r goes on the diagonal before the inverse is taken. A positive r makes a covariance from too
    // few or degenerate samples invertible, at the price of variances too large by r.
    cov.add_to_diagonal(r);
    store_covariance(cov, V_GAUSS_FULL);
}

void VProbModelMVarGauss::compute_covariance_diagonal(const VArray& xc, double r)
{
    const unsigned int D = xc.inq_no_rows(), N = xc.inq_no_cols();
    VArray var(D, 1);
    for (unsigned int d = 0; d < D; ++d) {
        const double* p = xc.inq_data_ptr() + static_cast<size_t>(d) * N;
        double s = 0.0;
        for (unsigned int j = 0; j < N; ++j)
            s += p[j] * p[j];
        var.inq_data_ptr()[d] = s / N + r;
    }
    store_covariance(var, V_GAUSS_DIAGONAL);
}

void VProbModelMVarGauss::compute_covariance_spherical(const VArray& xc, double r)
{
    const unsigned int D = xc.inq_no_rows(), N = xc.inq_no_cols();
    double s = 0.0;
    for (unsigned int i = 0; i < xc.inq_no_elements(); ++i)
        s += xc.inq_data_ptr()[i] * xc.inq_data_ptr()[i];
    // One variance is averaged over all D * N centred elements. The cast makes the product a
    // double, so it cannot wrap around in unsigned arithmetic for large data.
    store_covariance(VArray::ones_array(1, 1) * (s / (static_cast<double>(D) * N) + r), V_GAUSS_SPHERICAL);
}

void VProbModelMVarGauss::fit_ml_weighted(const VArray& data, const VArray& w, VGaussCovarType kind, double r)
{
    if (data.inq_no_dims() > 2) {
        VWarn("VProbModeMVarGauss::fit_ml_weighted -- data is more than two dimensional\n");
        return;
    }
    if (data.inq_is_empty()) {
        VWarn("VProbModelMVarGauss::fit_ml_weighted -- there is no data to fit\n");
        return;
    }
    const unsigned int D = data.inq_no_rows(), N = data.inq_no_cols();
    // The weights may lie in a row or a column. They are read straight through by sample index, so
    // the element count alone has to match N.
    if (w.inq_no_elements() != N || !(w.inq_is_row_vector() || w.inq_is_column_vector())) {
        VWarn("VProbModelMVarGauss::fit_ml_weighted -- there must be one weight per data column\n");
        return;
    }
    // One pass gives the weights' sum, the sum of their squares and the
    // weighted sum of every row.
    const double* pw = w.inq_data_ptr();
    const double* x = data.inq_data_ptr();
    // W and V settle whether an estimate exists at all, so they are summed together with the means
    // before any member is touched.
    double W = 0.0, V = 0.0;
    std::vector<double> sums(D, 0.0);
    if (D == 3) {
        // Even and odd columns summed apart, then added.
        const double* x0 = x;
        const double* x1 = x + N;
        const double* x2 = x1 + N;
        double t[2][5] = {};
        // Slots 0 and 1 hold the sum of the weights and of their squares, slots 2 to 4 the
        // weighted sums of the three rows.
        auto add = [&](double* a, unsigned int k) {
            a[0] += pw[k];
            a[1] += pw[k] * pw[k];
            a[2] += pw[k] * x0[k];
            a[3] += pw[k] * x1[k];
            a[4] += pw[k] * x2[k];
        };
        unsigned int j = 0;
#if defined(__SSE2__)
        // Even columns in the low lanes, odd ones in the high lanes.
        {
            __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0;
            for (; j + 1 < N; j += 2) {
                const __m128d wj = _mm_loadu_pd(pw + j);
                a0 = _mm_add_pd(a0, wj);
                a1 = _mm_add_pd(a1, _mm_mul_pd(wj, wj));
                a2 = _mm_add_pd(a2, _mm_mul_pd(wj, _mm_loadu_pd(x0 + j)));
                a3 = _mm_add_pd(a3, _mm_mul_pd(wj, _mm_loadu_pd(x1 + j)));
                a4 = _mm_add_pd(a4, _mm_mul_pd(wj, _mm_loadu_pd(x2 + j)));
            }
            const __m128d acc[5] = {a0, a1, a2, a3, a4};
            for (int q = 0; q < 5; ++q) {
                _mm_storel_pd(&t[0][q], acc[q]);
                _mm_storeh_pd(&t[1][q], acc[q]);
            }
        }
#endif
        for (; j + 1 < N; j += 2) {
            add(t[0], j);
            add(t[1], j + 1);
        }
        if (j < N)
            add(t[0], j);
        W = t[0][0] + t[1][0];
        V = t[0][1] + t[1][1];
        for (unsigned int d = 0; d < 3; ++d)
            sums[d] = t[0][2 + d] + t[1][2 + d];
    } else if (D <= s_small_dims) {
        // With few dimensions one walk over the columns updates all the sums, held in a small
        // local array; with many, the branch below goes row by row, so that each pass runs through
        // consecutive memory.
        double s[s_small_dims] = {};
        for (unsigned int j = 0; j < N; ++j) {
            W += pw[j];
            V += pw[j] * pw[j];
            for (unsigned int d = 0; d < D; ++d)
                s[d] += pw[j] * x[static_cast<size_t>(d) * N + j];
        }
        std::copy(s, s + D, sums.begin());
    } else {
        for (unsigned int j = 0; j < N; ++j) {
            W += pw[j];
            V += pw[j] * pw[j];
        }
        for (unsigned int d = 0; d < D; ++d) {
            const double* p = x + static_cast<size_t>(d) * N;
            double s = 0.0;
            for (unsigned int j = 0; j < N; ++j)
                s += pw[j] * p[j];
            sums[d] = s;
        }
    }
    // The estimates divide by W and by W^2 - V.
    if (W == 0.0 || W * W - V == 0.0 || !std::isfinite(W) || !std::isfinite(V)) {
        VWarn("VProbModelMVarGauss::fit_ml_weighted -- the weights sum to 0 or leave no degrees of freedom\n");
        return;
    }
    type = kind;
    sqrt_cov.clear();
    VArray m(D, 1);
    for (unsigned int d = 0; d < D; ++d)
        m.inq_data_ptr()[d] = sums[d] / W;
    mean = m;
    // The other kinds, and a full one of more dimensions, go on to make a centred copy of the
    // data; this branch does without that copy.
    if (kind == V_GAUSS_FULL && D <= s_small_dims) {
        // A few dimensions: every element of the scatter summed in one pass
        // over the columns, centred on the fly.
        double S[s_small_dims * s_small_dims] = {};
        weighted_scatter_small(x, N, D, m.inq_data_ptr(), pw, S);
        // The factor for unequal weights. If the N weights are all 1, W and V are both N and f = N
        // / (N^2 - N) = 1 / (N - 1): for the two samples 1, 3 the scatter 2 gives a variance of 2.
        // Scaling all weights by a constant leaves f times the scatter as it was.
        const double f = W / (W * W - V);
        VArray cov(D, D);
        for (unsigned int a = 0; a < D; ++a)
            for (unsigned int b = 0; b <= a; ++b)
                *cov.inq_data_ptr(a, b) = *cov.inq_data_ptr(b, a) = f * S[a * s_small_dims + b];
        cov.add_to_diagonal(r);
        store_covariance(cov, V_GAUSS_FULL);
        return;
    }
    const VArray centred = data.inq_subtract_from_columns(mean);
    switch (kind) {
    case V_GAUSS_FULL:
        compute_covariance_full_weighted(centred, w, r);
        break;
    case V_GAUSS_DIAGONAL:
        compute_covariance_diagonal_weighted(centred, w, r);
        break;
    case V_GAUSS_SPHERICAL:
        compute_covariance_spherical_weighted(centred, w, r);
        break;
    }
}

namespace {

// Sums the weights and their squares again for the covariance steps, which receive the weights but
// not the sums fit_ml_weighted has already formed.
void weight_sums(const VArray& w, double* W, double* V)
{
    *W = 0.0;
    *V = 0.0;
    for (unsigned int j = 0; j < w.inq_no_elements(); ++j) {
        *W += w.inq_data_ptr()[j];
        *V += w.inq_data_ptr()[j] * w.inq_data_ptr()[j];
    }
}

}  // namespace

// Relies on fit_ml_weighted having ruled out W^2 - V = 0 and on xc being centred on the weighted
// mean; neither is tested again here.
void VProbModelMVarGauss::compute_covariance_full_weighted(const VArray& xc, const VArray& w, double r)
{
    const unsigned int D = xc.inq_no_rows(), N = xc.inq_no_cols();
    double W, V;
    weight_sums(w, &W, &V);
    const double f = W / (W * W - V);
    VArray cov(D, D);
    const double* x = xc.inq_data_ptr();
    const double* pw = w.inq_data_ptr();
    // Each element sums w_j x_aj x_bj over j in order, as (w_j x_aj) x_bj;
    // four elements of a row are summed side by side so that their additions
    // overlap, each in its own order.
    std::vector<double> wa(N);
    for (unsigned int a = 0; a < D; ++a) {
        const double* pa = x + static_cast<size_t>(a) * N;
        for (unsigned int j = 0; j < N; ++j)
            wa[j] = pw[j] * pa[j];
        unsigned int b = 0;
        // Blocks of four as long as all four columns lie on or below the diagonal. For row a = 5
        // the block takes b = 0 to 3 and the loop after it takes 4 and 5; for a = 2 no block fits
        // and the second loop does the whole row.
        for (; b + 3 <= a; b += 4) {
            const double* p0 = x + static_cast<size_t>(b) * N;
            const double *p1 = p0 + N, *p2 = p1 + N, *p3 = p2 + N;
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (unsigned int j = 0; j < N; ++j) {
                s0 += wa[j] * p0[j];
                s1 += wa[j] * p1[j];
                s2 += wa[j] * p2[j];
                s3 += wa[j] * p3[j];
            }
            const double sums[4] = {s0, s1, s2, s3};
            for (unsigned int k = 0; k < 4; ++k)
                *cov.inq_data_ptr(a, b + k) = *cov.inq_data_ptr(b + k, a) = f * sums[k];
        }
        for (; b <= a; ++b) {
            const double* pb = x + static_cast<size_t>(b) * N;
            double s = 0.0;
            for (unsigned int j = 0; j < N; ++j)
                s += wa[j] * pb[j];
            *cov.inq_data_ptr(a, b) = *cov.inq_data_ptr(b, a) = f * s;
        }
    }
    cov.add_to_diagonal(r);
    store_covariance(cov, V_GAUSS_FULL);
}

void VProbModelMVarGauss::compute_covariance_diagonal_weighted(const VArray& xc, const VArray& w, double r)
{
    const unsigned int D = xc.inq_no_rows(), N = xc.inq_no_cols();
    double W, V;
    weight_sums(w, &W, &V);
    VArray var(D, 1);
    for (unsigned int d = 0; d < D; ++d) {
        const double* p = xc.inq_data_ptr() + static_cast<size_t>(d) * N;
        double s = 0.0;
        for (unsigned int j = 0; j < N; ++j)
            s += w.inq_data_ptr()[j] * p[j] * p[j];
        var.inq_data_ptr()[d] = s / (W * W - V) + r;
    }
    // var has one row per dimension, so store_covariance gets the D x 1 shape that the diagonal
    // kind requires.
    store_covariance(var, V_GAUSS_DIAGONAL);
}

void VProbModelMVarGauss::compute_covariance_spherical_weighted(const VArray& xc, const VArray& w, double r)
{
    const unsigned int D = xc.inq_no_rows(), N = xc.inq_no_cols();
    double W, V;
    weight_sums(w, &W, &V);
    double s = 0.0;
    for (unsigned int d = 0; d < D; ++d) {
        const double* p = xc.inq_data_ptr() + static_cast<size_t>(d) * N;
        for (unsigned int j = 0; j < N; ++j)
            s += w.inq_data_ptr()[j] * p[j] * p[j];
    }
    store_covariance(VArray::ones_array(1, 1) * (s / (D * (W * W - V)) + r), V_GAUSS_SPHERICAL);
}

void VProbModelMVarGauss::fit_ml_missing(const VArray& data, const VArray& missing, VGaussCovarType kind,
                                         double r)
{
    if (data.inq_no_dims() > 2) {
        VWarn("VProbModeMVarGauss::fit_ml_missing -- data is more than two dimensional\n");
        return;
    }
    // The marks are one per data element, 0 for a present value and anything else for a missing
    // one.
    if (!data.inq_same_size(missing)) {
        VWarn("VProbModelMVarGauss::fit_ml_missing -- data and missing matrix must be the same size\n");
        return;
    }
    // The empty array in place of the weights makes the common part average with a weight of 1 per
    // sample.
    fit_ml_missing_weighted_steps(data, missing, VArray(), kind, r,
                                  "VProbModelMVarGauss::fit_ml_missing -- too much data missing to estimate with "
                                  "maximum likelihood");
}

void VProbModelMVarGauss::fit_ml_missing_weighted(const VArray& data, const VArray& missing, const VArray& w,
                                                  VGaussCovarType kind, double r)
{
    if (data.inq_no_dims() > 2) {
        VWarn("VProbModeMVarGauss::fit_ml_missing_weighted -- data is more than two dimensional\n");
        return;
    }
    // The weights have to be a row of N values; a column, which fit_ml_weighted takes, is refused
    // here unless N is 1.
    if (!data.inq_same_size(missing) || w.inq_no_cols() != data.inq_no_cols() ||
        w.inq_no_elements() != data.inq_no_cols()) {
        VWarn("VProbModelMVarGauss::fit_ml_missing_weighted -- input dimensions wrong\n");
        return;
    }
    fit_ml_missing_weighted_steps(data, missing, w, kind, r,
                                  "VProbModelMVarGauss::fit_ml_missing_weighted -- too much data missing to estimate "
                                  "with maximum likelihood");
}

// The common part of the two fits with missing values: the pair counts, the
// means of the present values and the covariance of one kind, computed on a
// copy so that a refusal leaves this Gaussian as it was. An empty weight
// array averages without weights.
void VProbModelMVarGauss::fit_ml_missing_weighted_steps(const VArray& data, const VArray& missing, const VArray& w,
                                                         VGaussCovarType kind, double r, const char* too_much)
{
    if (data.inq_is_empty()) {
        VWarn("VProbModelMVarGauss::fit_ml_missing -- there is no data to fit\n");
        return;
    }
    const unsigned int D = data.inq_no_rows(), N = data.inq_no_cols();
    const double* x = data.inq_data_ptr();
    const double* mk = missing.inq_data_ptr();
    // The fewest samples in which a pair of dimensions is present together.
    double fewest = std::numeric_limits<double>::infinity();
    // Pairs with b = a are included, so the samples of a single dimension count too. If dimension
    // 0 is present in samples 0, 1, 2 and dimension 1 in samples 2, 3, the pair shares one sample
    // and fewest becomes 1. A pair that shares none has no covariance to estimate, and the test
    // runs for the diagonal and spherical kinds as well.
    for (unsigned int a = 0; a < D; ++a)
        for (unsigned int b = 0; b <= a; ++b) {
            unsigned int c = 0;
            for (unsigned int j = 0; j < N; ++j)
                c += mk[static_cast<size_t>(a) * N + j] == 0.0 && mk[static_cast<size_t>(b) * N + j] == 0.0;
            fewest = std::min(fewest, static_cast<double>(c));
        }
    if ((r > 0 && fewest <= 1) || fewest < 1) {
        VWarn(too_much);
        return;
    }
    const bool weighted = !w.inq_is_empty();
    VProbModelMVarGauss fit;
    fit.mean = VArray(D, 1);
    for (unsigned int d = 0; d < D; ++d) {
        double s = 0.0, W = 0.0;
        // Each dimension is averaged over its own present values: 2, 4 and a missing third value
        // give 3, whatever is stored in the missing place. For this reason the sum of weights is
        // formed anew for every row.
        for (unsigned int j = 0; j < N; ++j)
            if (mk[static_cast<size_t>(d) * N + j] == 0.0) {
                const double wj = weighted ? w.inq_data_ptr()[j] : 1.0;
                s += wj * x[static_cast<size_t>(d) * N + j];
                W += wj;
            }
        // Reached when the present values of a dimension all have weight 0, or when negative
        // weights cancel.
        if (W == 0.0) {
            VWarn("VProbModelMVarGauss::fit_ml_missing -- the weights of the present values of a dimension sum to "
                  "0\n");
            return;
        }
        fit.mean.inq_data_ptr()[d] = s / W;
    }
    // Missing places are shifted as well, but the covariance steps skip them by their marks, so
    // their contents do not enter the result unless they share storage with a present value.
    const VArray centred = data.inq_subtract_from_columns(fit.mean);
    bool ok = false;
    switch (kind) {
    case V_GAUSS_FULL:
        ok = fit.compute_covariance_full_missing(centred, missing, w, r);
        break;
    case V_GAUSS_DIAGONAL:
        ok = fit.compute_covariance_diagonal_missing(centred, missing, w, r);
        break;
    case V_GAUSS_SPHERICAL:
        ok = fit.compute_covariance_spherical_missing(centred, missing, w, r);
        break;
    default:
        // An unknown kind stores the mean only.
        mean = fit.mean;
        type = kind;
        sqrt_cov.clear();
        return;
    }
    if (!ok) {
        VWarn("VProbModelMVarGauss::fit_ml_missing -- the weights leave no degrees of freedom\n");
        return;
    }
    *this = fit;
}

namespace {

// One covariance element over the samples j where keep(j) holds: the
// product sum divided by the count, or with weights S W / (W^2 - V); false
// when that divides by 0.
template <typename Keep, typename Product>
bool missing_element(unsigned int N, const VArray& w, Keep keep, Product product, double* out)
{
    // Without weights this is S / n, with weights S W / (W^2 - V). Weights 1, 1, 2 give W = 4, V =
    // 6 and a factor of 4 / 10; equal weights give 1 / (n - 1). The sums cover the kept samples
    // alone, so the divisor differs from element to element.
    const bool weighted = !w.inq_is_empty();
    double S = 0.0, W = 0.0, V = 0.0;
    for (unsigned int j = 0; j < N; ++j) {
        if (!keep(j))
            continue;
        const double wj = weighted ? w.inq_data_ptr()[j] : 1.0;
        S += wj * product(j);
        W += wj;
        V += wj * wj;
    }
    const double den = weighted ? W * W - V : W;
    // Without weights this means that no sample was kept. With weights it also happens when a
    // single kept sample carries the weight. *out is left untouched.
    if (den == 0.0)
        return false;
    *out = weighted ? S * W / den : S / den;
    return true;
}

}  // namespace

// Every element is averaged over the samples in which both of its dimensions are present, so
// different elements rest on different samples. A matrix put together this way need not be
// positive definite, unlike one from complete samples in general position; a positive r on the
// diagonal pushes it in that direction.
bool VProbModelMVarGauss::compute_covariance_full_missing(const VArray& xc, const VArray& missing, const VArray& w,
                                                          double r)
{
    const unsigned int D = xc.inq_no_rows(), N = xc.inq_no_cols();
    const double* x = xc.inq_data_ptr();
    const double* mk = missing.inq_data_ptr();
    VArray cov(D, D);
    for (unsigned int a = 0; a < D; ++a)
        for (unsigned int b = 0; b <= a; ++b) {
            const size_t ra = static_cast<size_t>(a) * N, rb = static_cast<size_t>(b) * N;
            double v = 0.0;
            if (!missing_element(
                    N, w, [&](unsigned int j) { return mk[ra + j] == 0.0 && mk[rb + j] == 0.0; },
                    [&](unsigned int j) { return x[ra + j] * x[rb + j]; }, &v))
                return false;
            *cov.inq_data_ptr(a, b) = *cov.inq_data_ptr(b, a) = v;
        }
    cov.add_to_diagonal(r);
    store_covariance(cov, V_GAUSS_FULL);
    return true;
}

// Uses the same averaging as the diagonal of the full case, each dimension over its own present
// values, so a gap in one dimension costs the others nothing. On false nothing has been stored.
bool VProbModelMVarGauss::compute_covariance_diagonal_missing(const VArray& xc, const VArray& missing,
                                                              const VArray& w, double r)
{
    const unsigned int D = xc.inq_no_rows(), N = xc.inq_no_cols();
    const double* x = xc.inq_data_ptr();
    const double* mk = missing.inq_data_ptr();
    VArray var(D, 1);
    for (unsigned int d = 0; d < D; ++d) {
        const size_t rd = static_cast<size_t>(d) * N;
        double v = 0.0;
        if (!missing_element(
                N, w, [&](unsigned int j) { return mk[rd + j] == 0.0; },
                [&](unsigned int j) { return x[rd + j] * x[rd + j]; }, &v))
            return false;
        var.inq_data_ptr()[d] = v + r;
    }
    store_covariance(var, V_GAUSS_DIAGONAL);
    return true;
}

// Pools the dimensions into one variance. Three complete samples of two dimensions with weight 1
// give W = V = 6 and a factor of 6 / (36 - 6) = 1/5, so it is elements and not samples that are
// counted; without weights the factor is 1/6.
bool VProbModelMVarGauss::compute_covariance_spherical_missing(const VArray& xc, const VArray& missing,
                                                               const VArray& w, double r)
{
    const unsigned int D = xc.inq_no_rows(), N = xc.inq_no_cols();
    const double* x = xc.inq_data_ptr();
    const double* mk = missing.inq_data_ptr();
    // Every present element counts once, weighted by its sample's weight.
    const bool weighted = !w.inq_is_empty();
    double S = 0.0, W = 0.0, V = 0.0;
    for (unsigned int d = 0; d < D; ++d)
        for (unsigned int j = 0; j < N; ++j) {
            const size_t i = static_cast<size_t>(d) * N + j;
            if (mk[i] != 0.0)
                continue;
            const double wj = weighted ? w.inq_data_ptr()[j] : 1.0;
            S += wj * x[i] * x[i];
            W += wj;
            V += wj * wj;
        }
    const double den = weighted ? W * W - V : W;
    if (den == 0.0)
        return false;
    const double v = weighted ? S * W / den : S / den;
    store_covariance(VArray::ones_array(1, 1) * (v + r), V_GAUSS_SPHERICAL);
    return true;
}

// Fits by random consensus: each round fits a trial Gaussian to m columns drawn at random and
// counts the samples whose log density exceeds the threshold, and the final fit uses the samples
// of the round that counted most. Results depend on the random state, and more iterations raise
// the chance that one draw holds no outliers.
void VProbModelMVarGauss::fit_robust(const VArray& data, int m, int iterations, VGaussCovarType kind, double r,
                                     double threshold)
{
    if (data.inq_no_dims() > 2 || data.inq_is_empty()) {
        VWarn("VProbModelMVarGauss::fit_robust -- data must be a non-empty two dimensional array\n");
        return;
    }
    // Without rounds there is no inlier set to fit.
    if (iterations <= 0 || m <= 0) {
        VWarn("VProbModelMVarGauss::fit_robust -- needs at least one round of at least one sample\n");
        return;
    }
    const unsigned int D = data.inq_no_rows(), N = data.inq_no_cols();
    // -1 asks for a threshold from the data, so it cannot be used as a threshold itself. Two
    // dimensions with ranges 3 and 7 give a spread of 10 and a threshold of -ln 20 = -3.0.
    // Identical samples have spread 0, the threshold is then infinite and no sample passes.
    if (threshold == -1.0) {
        double spread = 0.0;
        for (unsigned int d = 0; d < D; ++d) {
            const double* p = data.inq_data_ptr() + static_cast<size_t>(d) * N;
            spread += *std::max_element(p, p + N) - *std::min_element(p, p + N);
        }
        threshold = -std::log(2.0 * spread);
    }
    // Below any possible count, so the first round is recorded even when it finds no inliers.
    int best = -1;
    VArray inliers;
    for (int it = 0; it < iterations; ++it) {
        VProbModelMVarGauss trial;
        trial.fit_ml(data.inq_rand_cols(m), kind, r);
        const VArray lp = trial.inq_log_prob(data);
        int count = 0;
        VArray keep = VArray::zeros_array(1, N);
        // A trial whose density was refused returns an empty array and scores 0. A NaN log density
        // fails the comparison and does not count either.
        for (unsigned int j = 0; j < lp.inq_no_elements(); ++j)
            if (lp.inq_data_ptr()[j] > threshold) {
                ++count;
                keep.inq_data_ptr()[j] = 1.0;
            }
        // Strictly greater, so among rounds with equal counts the earliest is kept.
        if (count > best) {
            std::printf("Best inliers = %d of %d\n", count, static_cast<int>(N));
            std::fflush(stdout);
            inliers = count > 0 ? data.inq_cols(keep) : VArray();
            best = count;
        }
    }
    // The trial itself is thrown away and the model is fitted to all its inliers. If no round
    // found any, the array is empty and fit_ml warns and leaves this Gaussian as it was.
    fit_ml(inliers, kind, r);
}

// --- Shapes --------------------------------------------------------------------------

bool VProbModelMVarGauss::inq_shapes_agree() const
{
    // The common gate before the arrays are indexed without bounds tests: densities, distances,
    // derivatives, sampling and both readers ask it. It compares shapes and not values, and it
    // leaves out sqrt_cov, which inq_sample checks for itself.
    const unsigned int D = inq_no_dims();
    if (D == 0)
        return mean.inq_is_empty() && covariance.inq_is_empty() && information.inq_is_empty();
    if (!is_matrix(mean, D, 1))
        return false;
    switch (type) {
    case V_GAUSS_FULL:
        // A full Gaussian may lack its covariance, the state set_info_log_det leaves behind. Code
        // that needs the covariance has to test for it separately, as inq_sample does.
        return is_matrix(information, D, D) && (covariance.inq_is_empty() || is_matrix(covariance, D, D));
    case V_GAUSS_DIAGONAL:
        return is_matrix(information, D, 1) && is_matrix(covariance, D, 1);
    case V_GAUSS_SPHERICAL:
        return is_matrix(information, 1, 1) && is_matrix(covariance, 1, 1);
    }
    return false;
}

// Gives the state of zero dimensions, which inq_shapes_agree accepts, so a failed read does not
// leave arrays of two different records behind.
void VProbModelMVarGauss::make_empty()
{
    mean.clear();
    covariance.clear();
    information.clear();
    sqrt_cov.clear();
    log_det = 0.0;
    type = V_GAUSS_FULL;
}

bool VProbModelMVarGauss::dims_ok_for_density(const VArray& x, const char* who) const
{
    if (!inq_shapes_agree() || inq_no_dims() == 0) {
        VWarn("VProbModelMVarGauss::%s -- the Gaussian's arrays do not agree in shape\n", who);
        return false;
    }
    // A longer vector is accepted and its further elements are ignored. Only the element count
    // matters, so a row serves as well as a column.
    if (x.inq_no_elements() < inq_no_dims()) {
        VWarn("VProbModelMVarGauss::%s -- the vector has fewer elements than the Gaussian has dimensions\n", who);
        return false;
    }
    return true;
}

// --- Densities and distances --------------------------------------------------------------

VArray VProbModelMVarGauss::inq_log_prob(const VArray& data) const
{
    if (data.inq_no_rows() != inq_no_dims() || data.inq_no_dims() > 2) {
        VWarn("VProbModelMVarGauss:: compute log prob -- data is not the correct dimension for the Gaussian");
        return VArray();
    }
    if (!inq_shapes_agree() || inq_no_dims() == 0) {
        VWarn("VProbModelMVarGauss::inq_log_prob -- the Gaussian's arrays do not agree in shape\n");
        return VArray();
    }
    switch (type) {
    case V_GAUSS_FULL:
        return compute_log_prob_full(data);
    case V_GAUSS_DIAGONAL:
        return compute_log_prob_diagonal(data);
    case V_GAUSS_SPHERICAL:
        return compute_log_prob_spherical(data);
    }
    return VArray();
}

VArray VProbModelMVarGauss::compute_log_prob_full(const VArray& data) const
{
    const unsigned int D = inq_no_dims(), N = data.inq_no_cols();
    const double* x = data.inq_data_ptr();
    const double* mu = mean.inq_data_ptr();
    const double* L = information.inq_data_ptr();
    // The part that is the same for all samples: for D = 2 and unit covariance it is 3.6758, and a
    // sample at the mean gets -0.5 * 3.6758 = -1.8379.
    const double base = D * s_ln_2pi_short + log_det;
    VArray out(1, N);
    double* o = out.inq_data_ptr();
    // The elements of one sample lie N apart in data, so they are gathered into a short run for
    // quadratic_form.
    std::vector<double> d(D);
    for (unsigned int j = 0; j < N; ++j) {
        for (unsigned int a = 0; a < D; ++a)
            d[a] = x[static_cast<size_t>(a) * N + j] - mu[a];
        o[j] = -0.5 * (base + quadratic_form(L, d.data(), D));
    }
    return out;
}

VArray VProbModelMVarGauss::compute_log_prob_diagonal(const VArray& data) const
{
    const unsigned int D = inq_no_dims(), N = data.inq_no_cols();
    const double* x = data.inq_data_ptr();
    const double* mu = mean.inq_data_ptr();
    const double* lambda = information.inq_data_ptr();
    // Starts at zero because the loop below adds to it. out first collects the squared distance of
    // each sample, row by row so that memory is read in order, and is then turned into log
    // densities in place.
    VArray out = VArray::zeros_array(1, N);
    double* o = out.inq_data_ptr();
    for (unsigned int a = 0; a < D; ++a) {
        const double* row = x + static_cast<size_t>(a) * N;
        for (unsigned int j = 0; j < N; ++j) {
            const double v = row[j] - mu[a];
            o[j] += v * v * lambda[a];
        }
    }
    const double base = D * s_ln_2pi_short + log_det;
    for (unsigned int j = 0; j < N; ++j)
        o[j] = -0.5 * (base + o[j]);
    return out;
}

VArray VProbModelMVarGauss::compute_log_prob_spherical(const VArray& data) const
{
    const unsigned int D = inq_no_dims(), N = data.inq_no_cols();
    const double* x = data.inq_data_ptr();
    const double* mu = mean.inq_data_ptr();
    // The shared information is a common factor of the distance, so it is applied once per sample
    // at the end and not to each element.
    const double lambda = information.inq_data_ptr()[0];
    VArray out = VArray::zeros_array(1, N);
    double* o = out.inq_data_ptr();
    for (unsigned int a = 0; a < D; ++a) {
        const double* row = x + static_cast<size_t>(a) * N;
        for (unsigned int j = 0; j < N; ++j) {
            const double v = row[j] - mu[a];
            o[j] += v * v;
        }
    }
    const double base = D * s_ln_2pi_short + log_det;
    for (unsigned int j = 0; j < N; ++j)
        o[j] = -0.5 * (base + lambda * o[j]);
    return out;
}

double VProbModelMVarGauss::inq_one_log_prob(const VArray& x) const
{
    return compute_one_log_prob(x);
}

double VProbModelMVarGauss::compute_one_log_prob(const VArray& x) const
{
    switch (type) {
    case V_GAUSS_FULL:
        return compute_one_log_prob_full(x);
    case V_GAUSS_DIAGONAL:
        return compute_one_log_prob_diagonal(x);
    case V_GAUSS_SPHERICAL:
        return compute_one_log_prob_spherical(x);
    }
    return 0.0;
}

double VProbModelMVarGauss::compute_one_log_prob_full(const VArray& x) const
{
    // compute_mahal_full makes the same test but returns 0 on failure, which would read as a
    // sample lying on the mean, the highest density there is. Testing here first gives
    // s_no_density instead; the diagonal and spherical forms do the same.
    if (!dims_ok_for_density(x, "compute_one_log_prob_full"))
        return s_no_density;
    return -0.5 * (inq_no_dims() * s_ln_2pi_short + log_det + compute_mahal_full(x));
}

double VProbModelMVarGauss::compute_one_log_prob_diagonal(const VArray& x) const
{
    if (!dims_ok_for_density(x, "compute_one_log_prob_diagonal"))
        return s_no_density;
    return -0.5 * (inq_no_dims() * s_ln_2pi + log_det + compute_mahal_diagonal(x));
}

double VProbModelMVarGauss::compute_one_log_prob_spherical(const VArray& x) const
{
    if (!dims_ok_for_density(x, "compute_one_log_prob_spherical"))
        return s_no_density;
    return -0.5 * (inq_no_dims() * s_ln_2pi + log_det + compute_mahal_spherical(x));
}

double VProbModelMVarGauss::inq_total_log_prob(const VArray& data) const
{
    const VArray lp = inq_log_prob(data);
    // 0 stands for refused data as well as for data with no samples, so a caller that must know
    // the difference has to check the shapes itself.
    return lp.inq_is_empty() ? 0.0 : lp.inq_sum_all();
}

// planes holds D runs of n values, one run per dimension. Places whose mask is not above 0 keep
// what out held before, so the caller has to fill them. A false result means that nothing was
// written and the caller has to use another route, as for a diagonal or spherical Gaussian or too
// many dimensions.
bool VProbModelMVarGauss::inq_log_prob_of_planes(const double* planes, size_t n, const double* mask,
                                                 double* out) const
{
    const unsigned int D = inq_no_dims();
    if (type != V_GAUSS_FULL || D == 0 || D > s_small_dims || !inq_shapes_agree())
        return false;
    const double* mu = mean.inq_data_ptr();
    const double* L = information.inq_data_ptr();
    // As compute_one_log_prob_full: -0.5 (D ln(2 pi) + ln|S| + d^T S^-1 d),
    // the quadratic form summed row by row.
    const double base = D * s_ln_2pi_short + log_det;
    if (D == 3) {
        const double* x0 = planes;
        const double* x1 = planes + n;
        const double* x2 = x1 + n;
        const double l00 = L[0], l01 = L[1], l02 = L[2], l10 = L[3], l11 = L[4], l12 = L[5], l20 = L[6],
                     l21 = L[7], l22 = L[8];
        size_t p = 0;
#if defined(__SSE2__)
        // Two pixels to a register, each lane as the scalar form below.
        {
            const __m128d m0 = _mm_set1_pd(mu[0]), m1 = _mm_set1_pd(mu[1]), m2 = _mm_set1_pd(mu[2]);
            const __m128d L00 = _mm_set1_pd(l00), L01 = _mm_set1_pd(l01), L02 = _mm_set1_pd(l02);
            const __m128d L10 = _mm_set1_pd(l10), L11 = _mm_set1_pd(l11), L12 = _mm_set1_pd(l12);
            const __m128d L20 = _mm_set1_pd(l20), L21 = _mm_set1_pd(l21), L22 = _mm_set1_pd(l22);
            const __m128d b = _mm_set1_pd(base), half = _mm_set1_pd(-0.5), zero = _mm_setzero_pd();
            for (; p + 1 < n; p += 2) {
                // Bit 0 stands for pixel p and bit 1 for pixel p + 1. Masks of 0 and 1 give take =
                // 2, and a pair with both masked out is skipped before any arithmetic.
                const int take = _mm_movemask_pd(_mm_cmpgt_pd(_mm_loadu_pd(mask + p), zero));
                if (take == 0)
                    continue;
                const __m128d d0 = _mm_sub_pd(_mm_loadu_pd(x0 + p), m0);
                const __m128d d1 = _mm_sub_pd(_mm_loadu_pd(x1 + p), m1);
                const __m128d d2 = _mm_sub_pd(_mm_loadu_pd(x2 + p), m2);
                const __m128d r0 =
                    _mm_add_pd(_mm_add_pd(_mm_mul_pd(L00, d0), _mm_mul_pd(L01, d1)), _mm_mul_pd(L02, d2));
                const __m128d r1 =
                    _mm_add_pd(_mm_add_pd(_mm_mul_pd(L10, d0), _mm_mul_pd(L11, d1)), _mm_mul_pd(L12, d2));
                const __m128d r2 =
                    _mm_add_pd(_mm_add_pd(_mm_mul_pd(L20, d0), _mm_mul_pd(L21, d1)), _mm_mul_pd(L22, d2));
                const __m128d q =
                    _mm_add_pd(_mm_add_pd(_mm_mul_pd(d0, r0), _mm_mul_pd(d1, r1)), _mm_mul_pd(d2, r2));
                const __m128d v = _mm_mul_pd(half, _mm_add_pd(b, q));
                // Storing both lanes for a half-masked pair would overwrite the output of the
                // masked-out pixel, so the single lane is written in those cases.
                if (take == 3) {
                    _mm_storeu_pd(out + p, v);
                } else if (take == 1) {
                    _mm_storel_pd(out + p, v);
                } else {
                    _mm_storeh_pd(out + p + 1, v);
                }
            }
        }
#endif
        // Takes the last pixel of an odd n after the register loop, or all of them without SSE2.
        for (; p < n; ++p) {
            // Written as a negation so that a NaN mask is skipped, just as the register comparison
            // gives no bit for it.
            if (!(mask[p] > 0.0))
                continue;
            const double d0 = x0[p] - mu[0], d1 = x1[p] - mu[1], d2 = x2[p] - mu[2];
            const double r0 = l00 * d0 + l01 * d1 + l02 * d2;
            const double r1 = l10 * d0 + l11 * d1 + l12 * d2;
            const double r2 = l20 * d0 + l21 * d1 + l22 * d2;
            const double m = d0 * r0 + d1 * r1 + d2 * r2;
            out[p] = -0.5 * (base + m);
        }
        return true;
    }
    for (size_t p = 0; p < n; ++p) {
        if (!(mask[p] > 0.0))
            continue;
        double d[s_small_dims];
        for (unsigned int a = 0; a < D; ++a)
            d[a] = planes[a * n + p] - mu[a];
        out[p] = -0.5 * (base + quadratic_form(L, d, D));
    }
    return true;
}

double VProbModelMVarGauss::inq_one_log_prob_missing(const VArray& x, const VArray& missing) const
{
    const unsigned int D = inq_no_dims();
    if (x.inq_no_elements() < D || missing.inq_no_elements() < D) {
        VWarn("VProbModelMVarGauss::inq_one_log_prob_missing -- the vector and its marks need one element per "
              "dimension\n");
        return s_no_density;
    }
    // The marks are turned round: missing has nonzero for absent values, while
    // inq_marginal_distribution is given nonzero for the dimensions to keep.
    VArray present(D, 1);
    unsigned int n_present = 0;
    for (unsigned int d = 0; d < D; ++d)
        if (missing.inq_data_ptr()[d] == 0.0) {
            present.inq_data_ptr()[d] = 1.0;
            ++n_present;
        }
    // With all values present the marginal is the Gaussian itself, so building one is avoided.
    if (n_present == D)
        return inq_one_log_prob(x);
    // Nothing observed: the density of no values is 1.
    if (n_present == 0)
        return 0.0;
    const VProbModelMVarGauss marginal = inq_marginal_distribution(present);
    // Packs the present values in order, to match the dimensions of the marginal. For D = 3 with
    // marks 0, 1, 0 present is 1, 0, 1 and xs holds elements 0 and 2 of x.
    VArray xs(n_present, 1);
    for (unsigned int d = 0, k = 0; d < D; ++d)
        if (present.inq_data_ptr()[d] != 0.0)
            xs.inq_data_ptr()[k++] = x.inq_data_ptr()[d];
    return marginal.inq_one_log_prob(xs);
}

// The result is the squared distance, with no root taken. A refused vector gives 0, the same value
// as a vector on the mean, with a warning as the only difference.
double VProbModelMVarGauss::inq_mahal(const VArray& x) const
{
    if (!dims_ok_for_density(x, "inq_mahal"))
        return 0.0;
    switch (type) {
    case V_GAUSS_FULL:
        return compute_mahal_full(x);
    case V_GAUSS_DIAGONAL:
        return compute_mahal_diagonal(x);
    case V_GAUSS_SPHERICAL:
        return compute_mahal_spherical(x);
    }
    return 0.0;
}

// The test is repeated because the density functions call this directly and not by way of
// inq_mahal.
double VProbModelMVarGauss::compute_mahal_full(const VArray& x) const
{
    if (!dims_ok_for_density(x, "compute_mahal_full"))
        return 0.0;
    const unsigned int D = inq_no_dims();
    const double* px = x.inq_data_ptr();
    const double* mu = mean.inq_data_ptr();
    const double* L = information.inq_data_ptr();
    double m = 0.0;
    for (unsigned int a = 0; a < D; ++a) {
        double row = 0.0;
        for (unsigned int b = 0; b < D; ++b)
            row += L[static_cast<size_t>(a) * D + b] * (px[b] - mu[b]);
        m += (px[a] - mu[a]) * row;
    }
    return m;
}

double VProbModelMVarGauss::compute_mahal_diagonal(const VArray& x) const
{
    if (!dims_ok_for_density(x, "compute_mahal_diagonal"))
        return 0.0;
    double m = 0.0;
    for (unsigned int d = 0; d < inq_no_dims(); ++d) {
        const double v = x.inq_data_ptr()[d] - mean.inq_data_ptr()[d];
        // Multiplies by the inverse variance: an offset of 2 with a variance of 4 adds 4 * 0.25 =
        // 1.
        m += v * v * information.inq_data_ptr()[d];
    }
    return m;
}

double VProbModelMVarGauss::compute_mahal_spherical(const VArray& x) const
{
    if (!dims_ok_for_density(x, "compute_mahal_spherical"))
        return 0.0;
    double m = 0.0;
    for (unsigned int d = 0; d < inq_no_dims(); ++d) {
        const double v = x.inq_data_ptr()[d] - mean.inq_data_ptr()[d];
        m += v * v;
    }
    return information.inq_data_ptr()[0] * m;
}

VArray VProbModelMVarGauss::inq_mahal_all(const VArray& data) const
{
    const unsigned int D = inq_no_dims(), N = data.inq_no_cols();
    // The dummy D x 1 vector has enough elements by construction, so this tests the Gaussian's own
    // shapes once before the loop.
    if (data.inq_no_rows() != D || data.inq_no_dims() > 2 || !dims_ok_for_density(VArray(D, 1), "inq_mahal_all")) {
        VWarn("VProbModelMVarGauss::inq_mahal_all -- data is not the correct dimension for the Gaussian\n");
        return VArray();
    }
    VArray out(1, N);
    // One column buffer serves all samples, because inq_mahal wants the elements of a sample side
    // by side while data holds them N apart.
    VArray col(D, 1);
    for (unsigned int j = 0; j < N; ++j) {
        for (unsigned int d = 0; d < D; ++d)
            col.inq_data_ptr()[d] = data.inq_data_ptr()[static_cast<size_t>(d) * N + j];
        out.inq_data_ptr()[j] = inq_mahal(col);
    }
    return out;
}

// --- Derivatives --------------------------------------------------------------------

namespace {

// Lambda v for the information of one kind.
VArray apply_information(const VArray& information, VGaussCovarType type, const std::vector<double>& v)
{
    const unsigned int D = static_cast<unsigned int>(v.size());
    VArray out(D, 1);
    for (unsigned int a = 0; a < D; ++a) {
        double s = 0.0;
        // A full information multiplies as a matrix. The other kinds scale v element by element,
        // by their own entry when diagonal and by the one shared entry when spherical.
        if (type == V_GAUSS_FULL)
            for (unsigned int b = 0; b < D; ++b)
                s += at(information, a, b) * v[b];
        else
            s = information.inq_data_ptr()[type == V_GAUSS_DIAGONAL ? a : 0] * v[a];
        out.inq_data_ptr()[a] = s;
    }
    return out;
}

}  // namespace

// The gradient with respect to x is p(x) times the information times (mean - x), so it points
// towards the mean. For D = 1, mean 0, variance 1 and x = 1 it is -1 * exp(-1.4189) = -0.242.
VArray VProbModelMVarGauss::inq_dprob_ddata(const VArray& x) const
{
    if (type != V_GAUSS_FULL && type != V_GAUSS_DIAGONAL && type != V_GAUSS_SPHERICAL)
        return VArray();
    if (!dims_ok_for_density(x, "inq_dprob_ddata"))
        return VArray();
    const unsigned int D = inq_no_dims();
    std::vector<double> v(D);
    for (unsigned int d = 0; d < D; ++d)
        v[d] = mean.inq_data_ptr()[d] - x.inq_data_ptr()[d];
    return apply_information(information, type, v) * std::exp(compute_one_log_prob(x));
}

// Moving the mean has the opposite effect of moving x, so this is inq_dprob_ddata with the sign of
// the difference turned: 0.242 for the same numbers.
VArray VProbModelMVarGauss::inq_dprob_dmean(const VArray& x) const
{
    if (type != V_GAUSS_FULL && type != V_GAUSS_DIAGONAL && type != V_GAUSS_SPHERICAL)
        return VArray();
    if (!dims_ok_for_density(x, "inq_dprob_dmean"))
        return VArray();
    const unsigned int D = inq_no_dims();
    std::vector<double> v(D);
    for (unsigned int d = 0; d < D; ++d)
        v[d] = x.inq_data_ptr()[d] - mean.inq_data_ptr()[d];
    return apply_information(information, type, v) * std::exp(compute_one_log_prob(x));
}

namespace {

// S = sum over the columns of (x - mu)(x - mu)^T.
VArray scatter(const VArray& data, const VArray& mean)
{
    const unsigned int D = data.inq_no_rows(), N = data.inq_no_cols();
    // Centred on the mean passed in, the model's own, which need not be the average of these data.
    // The sum is not divided by the number of samples; the derivatives bring in N themselves.
    const VArray xc = data.inq_subtract_from_columns(mean);
    VArray S(D, D);
    for (unsigned int a = 0; a < D; ++a)
        for (unsigned int b = 0; b <= a; ++b) {
            double s = 0.0;
            for (unsigned int j = 0; j < N; ++j)
                s += xc.inq_data_ptr()[static_cast<size_t>(a) * N + j] * xc.inq_data_ptr()[static_cast<size_t>(b) * N + j];
            *S.inq_data_ptr(a, b) = *S.inq_data_ptr(b, a) = s;
        }
    return S;
}

}  // namespace

VArray VProbModelMVarGauss::inq_dlogprob_dcov(const VArray& data) const
{
    if (type == V_GAUSS_SPHERICAL || (type != V_GAUSS_FULL && type != V_GAUSS_DIAGONAL)) {
        VWarn("VProbModelMVarGauss::inq_dprob_dcov -- only implemented for full and diagonal cases\n");
        return VArray();
    }
    const unsigned int D = inq_no_dims();
    if (data.inq_no_rows() != D || data.inq_no_dims() > 2 || !inq_shapes_agree() || D == 0) {
        VWarn("VProbModelMVarGauss::inq_dlogprob_dcov -- data is not the correct dimension for the Gaussian\n");
        return VArray();
    }
    // Held as a double so that it enters the products below as a floating value.
    const double N = data.inq_no_cols();
    const VArray S = scatter(data, mean);
    if (type == V_GAUSS_DIAGONAL) {
        VArray out(D, 1);
        for (unsigned int d = 0; d < D; ++d) {
            const double l = information.inq_data_ptr()[d];
            // The two terms cancel where the variance is the maximum likelihood one. Samples 1 and
            // 3 with mean 2 and variance 1 have S = 2, N = 2 and l = 1, which gives 1 - 1 = 0.
            out.inq_data_ptr()[d] = 0.5 * l * l * at(S, d, d) - 0.5 * N * l;
        }
        return out;
    }
    // The matrix form of the same expression, 0.5 (L S L - N L) with L the information. The D * D
    // elements count as independent variables; a change that keeps the covariance symmetric alters
    // two of them at once.
    VArray out = information * S * information * 0.5;
    out.add(information, -0.5 * N);
    return out;
}

VArray VProbModelMVarGauss::inq_dprob_dcov(const VArray& data) const
{
    VArray d = inq_dlogprob_dcov(data);
    if (d.inq_is_empty())
        return d;
    // The derivative of p is p times the derivative of ln p, with p the product of the densities
    // of all samples. For many samples the total log density can fall below about -745, where the
    // exponential and with it the whole result become 0; inq_dlogprob_dcov has no such limit.
    return d * std::exp(inq_total_log_prob(data));
}

// The derivative of the total log density along a parameter whose effect on the covariance is the
// matrix G. It equals the sum of the elementwise products of G and inq_dlogprob_dcov(data),
// computed here without forming that matrix. A refusal returns 1e30.
double VProbModelMVarGauss::inq_log_prob_cov_param_deriv(const VArray& data, const VArray& G) const
{
    const unsigned int D = inq_no_dims();
    if (type != V_GAUSS_FULL || !is_matrix(covariance, D, D) || !G.inq_same_size(covariance) || D == 0 ||
        data.inq_no_rows() != D || data.inq_no_dims() > 2 || !inq_shapes_agree()) {
        VWarn("VProbModelMVarGauss::compute log prob cov param deriv -- Gaussian must be full and input matrix must "
              "be same size as covariance\n");
        return 1e30;
    }
    const double N = data.inq_no_cols();
    const VArray S = scatter(data, mean);
    const VArray LGL = information * G * information;
    double first = 0.0, second = 0.0;
    // The trace of a product of two matrices is the sum of their elementwise products when one of
    // them is symmetric, as the information and S are. This avoids two further matrix products.
    for (unsigned int i = 0; i < D * D; ++i) {
        first += information.inq_data_ptr()[i] * G.inq_data_ptr()[i];
        second += LGL.inq_data_ptr()[i] * S.inq_data_ptr()[i];
    }
    return -0.5 * N * first + 0.5 * second;
}

// --- Conditioning operator -------------------------------------------------------------

bool VProbModelMVarGauss::inq_conditional_gain(const VArray& mask, VArray* gain, std::vector<unsigned int>* known,
                                               std::vector<unsigned int>* unknown) const
{
    // Finds the matrix that carries a deviation of the known dimensions over to the unknown ones:
    // the conditional mean of the unknown part is its own mean plus gain times (x - mean) of the
    // known part. Nonzero mask elements mark known dimensions.
    const unsigned int D = inq_no_dims();
    if (!(mask.inq_is_row_vector() || mask.inq_is_column_vector()) || mask.inq_no_elements() != D || D == 0) {
        VWarn("VProbModelMVarGauss::inq_conditional_product_matrix -- input should be vector of same "
              "dimensionality as Gaussian\n");
        return false;
    }
    known->clear();
    unknown->clear();
    for (unsigned int d = 0; d < D; ++d)
        (mask.inq_data_ptr()[d] != 0.0 ? *known : *unknown).push_back(d);
    *gain = VArray();
    // With nothing known or nothing unknown there is nothing to carry over. The result is true
    // with an empty gain, so callers have to allow for that.
    if (known->empty() || unknown->empty())
        return true;
    // A diagonal or spherical covariance gives zero blocks. A full one is
    // read in place: the spline sets condition a prior of several hundred
    // dimensions after every edit, and a copy of it would cost more than
    // the conditioning.
    const VArray widened = type == V_GAUSS_FULL ? VArray() : inq_full_covariance();
    const VArray& cov = type == V_GAUSS_FULL ? covariance : widened;
    // Stops a Gaussian that was set by its information alone; its covariance is empty and the
    // loops below would read from it.
    if (!is_matrix(cov, D, D)) {
        VWarn("VProbModelMVarGauss::inq_conditional_product_matrix -- the Gaussian holds no covariance\n");
        return false;
    }
    const unsigned int k = static_cast<unsigned int>(known->size()), u = static_cast<unsigned int>(unknown->size());
    // For D = 3 and the mask 1, 0, 1 known is {0, 2} and unknown is {1}, so s_kk is 2 x 2 and both
    // s_uk and the gain are 1 x 2. For the covariance rows (2, 1) and (1, 2) with dimension 0
    // known the gain is 1 * (1 / 2) = 0.5.
    VArray s_kk(k, k), s_uk(u, k);
    for (unsigned int a = 0; a < k; ++a)
        for (unsigned int b = 0; b < k; ++b)
            *s_kk.inq_data_ptr(a, b) = at(cov, (*known)[a], (*known)[b]);
    for (unsigned int a = 0; a < u; ++a)
        for (unsigned int b = 0; b < k; ++b)
            *s_uk.inq_data_ptr(a, b) = at(cov, (*unknown)[a], (*known)[b]);
    *gain = s_uk * s_kk.inq_inverse();
    return true;
}

VArray VProbModelMVarGauss::inq_conditional_product_matrix(const VArray& mask) const
{
    VArray G;
    std::vector<unsigned int> known, unknown;
    if (!inq_conditional_gain(mask, &G, &known, &unknown))
        return VArray();
    // Starts from the identity and writes the gain into the rows of the unknown and the columns of
    // the known dimensions. A gain of 0.5 from dimension 0 to 1 gives the rows (1, 0) and (0.5,
    // 1), which turn a deviation (d, 0) into (d, 0.5 d). An empty gain leaves the identity.
    VArray out = VArray::eye_array(inq_no_dims());
    for (unsigned int a = 0; a < G.inq_no_rows() && a < unknown.size(); ++a)
        for (unsigned int b = 0; b < G.inq_no_cols() && b < known.size(); ++b)
            *out.inq_data_ptr(unknown[a], known[b]) = at(G, a, b);
    return out;
}

// --- Sampling -------------------------------------------------------------------------

VArray VProbModelMVarGauss::inq_sample()
{
    const unsigned int D = inq_no_dims();
    if (!inq_shapes_agree() || D == 0 ||
        (type == V_GAUSS_FULL && !is_matrix(covariance, D, D))) {
        VWarn("VProbModelMVarGauss::inq_sample -- the Gaussian has no covariance to sample from\n");
        return VArray();
    }
    if (type != V_GAUSS_FULL && type != V_GAUSS_DIAGONAL && type != V_GAUSS_SPHERICAL)
        return VArray();
    // Drawn before the kind is looked at, so any kind uses up D random numbers per sample.
    std::vector<double> z(D);
    for (double& v : z)
        v = VRandNormal();
    VArray x(D, 1);
    const double* mu = mean.inq_data_ptr();
    double* px = x.inq_data_ptr();
    switch (type) {
    case V_GAUSS_FULL:
        // The factor is made at the first sample and kept, which is why this method is not const.
        // It is reused as long as its shape fits, so it depends on the clearing done wherever the
        // covariance changes.
        if (!is_matrix(sqrt_cov, D, D))
            sqrt_cov = covariance.inq_cholesky();
        // The factor still lacks its shape, so the factorisation did not succeed. The mean is
        // returned as a stand-by sample of the right size, after the D random numbers have been
        // used.
        if (!is_matrix(sqrt_cov, D, D)) {
            VWarn("VProbModelMVarGauss::inq_sample -- the covariance is not positive definite\n");
            return mean;
        }
        // x = mean + L z with L lower triangular, hence b up to a. As the elements of z are
        // independent with variance 1, L z has the covariance L L^T, the stored one.
        for (unsigned int a = 0; a < D; ++a) {
            double s = 0.0;
            for (unsigned int b = 0; b <= a; ++b)
                s += at(sqrt_cov, a, b) * z[b];
            px[a] = s + mu[a];
        }
        break;
    case V_GAUSS_DIAGONAL:
        for (unsigned int d = 0; d < D; ++d)
            px[d] = std::sqrt(covariance.inq_data_ptr()[d]) * z[d] + mu[d];
        break;
    case V_GAUSS_SPHERICAL: {
        const double s = std::sqrt(covariance.inq_data_ptr()[0]);
        for (unsigned int d = 0; d < D; ++d)
            px[d] = s * z[d] + mu[d];
        break;
    }
    }
    return x;
}

VArray VProbModelMVarGauss::inq_samples(const unsigned int& n)
{
    const unsigned int D = inq_no_dims();
    VArray out(D, n);
    for (unsigned int j = 0; j < n; ++j) {
        const VArray x = inq_sample();
        // inq_sample returns an empty array when it refuses; the whole batch is then given up, so
        // a caller gets all n columns or none.
        if (x.inq_no_elements() != D)
            return VArray();
        for (unsigned int d = 0; d < D; ++d)
            *out.inq_data_ptr(d, j) = x.inq_data_ptr()[d];
    }
    return out;
}

// --- Smoothness prior -------------------------------------------------------------------

VArray VProbModelMVarGauss::smooth_covariance(unsigned int n, double, double s, double l, double g)
{
    // s * g on the diagonal alone is noise independent from point to point. It keeps the matrix
    // invertible when l is large and neighbouring rows of the kernel become almost equal.
    VArray C = VArray::eye_array(n) * (s * g);
    const bool has_length = l > 0.0;
    for (unsigned int j = 0; j < n; ++j)
        for (unsigned int k = 0; k < n; ++k) {
            // Made signed before the subtraction; in unsigned arithmetic j - k would wrap around
            // for k > j.
            const long long dj = static_cast<long long>(j) - k;
            // With s = 2, l = 1 and g = 0.1 neighbours get 2 exp(-0.5) = 1.213 and the diagonal 2
            // + 0.2 = 2.2. A length that is 0, negative or NaN makes the kernel the identity, so
            // the points are independent.
            const double kern = has_length ? std::exp(-static_cast<double>(dj * dj) / (2.0 * l * l)) : (j == k);
            *C.inq_data_ptr(j, k) += s * kern;
        }
    return C;
}

VProbModelMVarGauss VProbModelMVarGauss::smooth_function(unsigned int n, double m, double s, double l, double g)
{
    // The n x n covariance makes the result full, except for n = 1, where set_covariance takes the
    // single element as spherical. The second argument of smooth_covariance is not used, so the
    // 0.0 has no effect.
    return VProbModelMVarGauss(VArray::ones_array(n, 1) * m, smooth_covariance(n, 0.0, s, l, g));
}

// --- Persistence ---------------------------------------------------------------------

bool VProbModelMVarGauss::write(VFile& file) const
{
    // read() expects exactly this order. The kind is not written, so read() infers it from the
    // shape of the covariance, and the first failure ends the writing with a partial record.
    return file.write(mean) && file.write(covariance) && file.write(information) && file.write(log_det);
}

bool VProbModelMVarGauss::read(VFile& file)
{
    // Read into locals so that the members are replaced together, once all four parts have
    // arrived.
    VArray m, c, info;
    double ld = 0.0;
    if (!file.read(&m) || !file.read(&c) || !file.read(&info) || !file.read(&ld)) {
        VWarn("VProbModelMVarGauss::read -- the record is incomplete\n");
        make_empty();
        return false;
    }
    mean = std::move(m);
    covariance = std::move(c);
    information = std::move(info);
    log_det = ld;
    sqrt_cov.clear();
    // A one-dimensional Gaussian comes back as spherical whatever it was written as, with the same
    // densities up to rounding. An empty covariance comes back as full, which fits a Gaussian set
    // by its information.
    type = kind_of_shape(covariance);
    // The densities index the arrays by D without further bounds tests, so a record whose arrays
    // do not fit together is dropped here.
    if (!inq_shapes_agree()) {
        VWarn("VProbModelMVarGauss::read -- the stored arrays do not agree in shape\n");
        make_empty();
        return false;
    }
    return true;
}

void VProbModelMVarGauss::write_to_stream(ZWStream& stream) const
{
    mean.write_to_stream(stream);
    covariance.write_to_stream(stream);
    information.write_to_stream(stream);
    // Narrowed to a float, unlike in write(). After a round trip the log determinant has about
    // seven digits, and log densities move by half its rounding error. read_from_stream must fetch
    // a float in turn, or the fields after it would be read out of step.
    stream.put(static_cast<float>(log_det));
}

void VProbModelMVarGauss::read_from_stream(ZRStream& stream)
{
    VArray m, c, info;
    float ld = 0.0f;
    m.read_from_stream(stream);
    c.read_from_stream(stream);
    info.read_from_stream(stream);
    // One test after all the reads is enough to catch a failure of an earlier array, provided the
    // stream still reports it by is_good().
    if (!stream.get(&ld) || !stream.is_good()) {
        VWarn("VProbModelMVarGauss::read_from_stream -- the record is incomplete\n");
        make_empty();
        // The method returns nothing, so the stream state is how a caller, or the reader of a
        // larger record, learns of the failure. Arrays that do not fit together get another code
        // below.
        stream.set_state(rstreamerr_eos);
        return;
    }
    mean = std::move(m);
    covariance = std::move(c);
    information = std::move(info);
    log_det = ld;
    sqrt_cov.clear();
    type = kind_of_shape(covariance);
    if (!inq_shapes_agree()) {
        VWarn("VProbModelMVarGauss::read_from_stream -- the stored arrays do not agree in shape\n");
        make_empty();
        stream.set_state(rstreamerr_bad_int);
    }
}

}  // namespace HLXVisionLib
