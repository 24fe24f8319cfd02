/*
 * Evaluates a normal density over D dimensions whose covariance is S = diag(1/a) + W^T diag(1/d)
 * W, inverting only a K x K matrix by the Woodbury identity. The parameters a, W and d determine
 * inner_inverse, B and log_det, which recompute derives and the density queries read. A change of
 * a, W or d therefore has to be followed by recompute, as set and set_covariance do; the mean
 * enters none of them. Queries check the shapes first and answer a mismatch with a warning and an
 * empty or fallback value.
 */
#include "HLXVisionLib/Models/VProbModelMVarGaussSMW.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

constexpr double s_log_two_pi = 1.8378770664093453;

// The product is formed in 64 bits so that large extents cannot wrap round to a matching count.
bool shaped(const VArray& x, unsigned int rows, unsigned int cols)
{
    // The element count rules out further dimensions (a file can give an
    // array rows x cols whose fourth extent is 0 or more than 1).
    return x.inq_no_rows() == rows && x.inq_no_cols() == cols &&
           static_cast<unsigned long long>(x.inq_no_elements()) == static_cast<unsigned long long>(rows) * cols;
}

}  // namespace

VProbModelMVarGaussSMW::VProbModelMVarGaussSMW() = default;

VProbModelMVarGaussSMW::VProbModelMVarGaussSMW(const VArray& m, const VArray& a_, const VArray& W_, const VArray& d_)
{
    set(m, a_, W_, d_);
}

// W fixes both sizes, D from its columns and K from its rows, and a and d are held against it. An
// empty W is refused, so a cleared model never passes.
bool VProbModelMVarGaussSMW::covariance_shapes_agree(const VArray& a_, const VArray& W_, const VArray& d_)
{
    const unsigned int D = W_.inq_no_cols(), K = W_.inq_no_rows();
    return D > 0 && K > 0 && shaped(a_, D, 1) && shaped(W_, K, D) && shaped(d_, K, 1);
}

// Covers the derived arrays too, so it fails until recompute has run and the mean has the
// dimension of W.
bool VProbModelMVarGaussSMW::shapes_agree() const
{
    const unsigned int D = W.inq_no_cols(), K = W.inq_no_rows();
    return covariance_shapes_agree(a, W, d) && shaped(mean, D, 1) && shaped(inner_inverse, K, K) &&
           shaped(B, D, K);
}

void VProbModelMVarGaussSMW::clear()
{
    mean.clear();
    a.clear();
    W.clear();
    d.clear();
    inner_inverse.clear();
    log_det = 0.0;
    B.clear();
}

bool VProbModelMVarGaussSMW::set(const VArray& m, const VArray& a_, const VArray& W_, const VArray& d_)
{
    if (!covariance_shapes_agree(a_, W_, d_) || !shaped(m, W_.inq_no_cols(), 1)) {
        VWarn("VProbModelMVarGaussSMW::set -- the mean and a must be D x 1, W K x D and d K x 1\n");
        return false;
    }
    // Nothing is assigned before the checks pass, so a refused call leaves the previous model
    // whole.
    mean = m;
    a = a_;
    W = W_;
    d = d_;
    recompute();
    return true;
}

// The length is not compared with W, which lets the mean be set before the covariance. A mean of
// another length is caught by shapes_agree at the next density query.
bool VProbModelMVarGaussSMW::set_mean(const VArray& m)
{
    if (m.inq_is_empty() || !shaped(m, m.inq_no_rows(), 1)) {
        VWarn("VProbModelMVarGaussSMW::set_mean -- the mean must be a column vector\n");
        return false;
    }
    mean = m;
    return true;
}

bool VProbModelMVarGaussSMW::set_covariance(const VArray& a_, const VArray& W_, const VArray& d_)
{
    if (!covariance_shapes_agree(a_, W_, d_)) {
        VWarn("VProbModelMVarGaussSMW::set_covariance -- a must be D x 1, W K x D and d K x 1\n");
        return false;
    }
    a = a_;
    W = W_;
    d = d_;
    recompute();
    return true;
}

// Every element of a and d must be above 0, since their logs are summed below. On a shape mismatch
// the derived members keep their old values.
void VProbModelMVarGaussSMW::recompute()
{
    if (!covariance_shapes_agree(a, W, d)) {
        VWarn("VProbModelMVarGaussSMW::recompute -- a must be D x 1, W K x D and d K x 1\n");
        return;
    }
    const VArray Bt = W.inq_weight_columns(a.inq_transpose());  // W diag(a), K x D
    VArray M = Bt * W.inq_transpose();
    // M becomes diag(d) + W diag(a) W^T, the K x K matrix that stands in for S in the inverse and
    // the determinant.
    for (unsigned int k = 0; k < d.inq_no_rows(); ++k)
        *M.inq_data_ptr(k, k) += d.inq_data_ptr()[k];
    inner_inverse = M.inq_inverse();
    B = Bt.inq_transpose();
    double sum_log = 0.0;
    for (unsigned int i = 0; i < a.inq_no_rows(); ++i)
        sum_log += std::log(a.inq_data_ptr()[i]);
    for (unsigned int k = 0; k < d.inq_no_rows(); ++k)
        sum_log += std::log(d.inq_data_ptr()[k]);
    // ln|S| = ln|M| - sum ln a - sum ln d. With D = K = 1, a = 2, W = 3, d = 4: M = 4 + 3 * 2 * 3
    // = 22 and |S| = 22 / (2 * 4) = 2.75, which equals 1/2 + 9/4.
    log_det = M.inq_log_det() - sum_log;
}

VArray VProbModelMVarGaussSMW::inq_covariance() const
{
    if (!covariance_shapes_agree(a, W, d)) {
        VWarn("VProbModelMVarGaussSMW::inq_covariance -- the model has no covariance of matching shapes\n");
        return VArray();
    }
    // Gives W^T diag(1/d) W; the loop then adds 1/a to the diagonal, as a holds precisions and not
    // variances.
    VArray C = W.inq_premultiply_by_diagonal(d.inq_reciprocal()).inq_premultiply_by_transpose_of(W);
    for (unsigned int i = 0; i < a.inq_no_rows(); ++i)
        *C.inq_data_ptr(i, i) += 1.0 / a.inq_data_ptr()[i];
    return C;
}

// Builds the whole D x D matrix for one element, so code that reads many should take the matrix
// once. Without a valid covariance the matrix is empty and every index ends in the 0 below.
double VProbModelMVarGaussSMW::inq_covariance(unsigned int row, unsigned int col) const
{
    const VArray C = inq_covariance();
    if (row >= C.inq_no_rows() || col >= C.inq_no_cols()) {
        VWarn("VProbModelMVarGaussSMW::inq_covariance -- element (%u, %u) is outside the covariance\n", row, col);
        return 0.0;
    }
    return *C.inq_data_ptr(row, col);
}

VArray VProbModelMVarGaussSMW::inq_information() const
{
    if (!shapes_agree()) {
        VWarn("VProbModelMVarGaussSMW::inq_information -- the model's parameters do not have matching shapes\n");
        return VArray();
    }
    // S^-1 = diag(a) - B M^-1 B^T, with the diagonal added in the loop. For a = 2, W = 3, d = 4, B
    // is 6 and the result 2 - 36 / 22 = 0.3636, which is 1 / 2.75.
    VArray I = (B * inner_inverse) * B.inq_transpose() * -1.0;
    for (unsigned int i = 0; i < a.inq_no_rows(); ++i)
        *I.inq_data_ptr(i, i) += a.inq_data_ptr()[i];
    return I;
}

// The argument where is the caller's name for the warning. Data with D rows and no columns can
// pass, so a caller that needs a sample checks for one itself.
bool VProbModelMVarGaussSMW::usable(const VArray& data, const char* where) const
{
    if (!shapes_agree()) {
        VWarn("VProbModelMVarGaussSMW::%s -- the model's parameters do not have matching shapes\n", where);
        return false;
    }
    if (data.inq_no_rows() != mean.inq_no_rows() || !shaped(data, data.inq_no_rows(), data.inq_no_cols())) {
        VWarn("VProbModelMVarGaussSMW::%s -- the data do not have the dimension of the model\n", where);
        return false;
    }
    return true;
}

VArray VProbModelMVarGaussSMW::inq_log_prob(const VArray& data) const
{
    if (!usable(data, "inq_log_prob"))
        return VArray();
    const unsigned int D = mean.inq_no_rows(), K = W.inq_no_rows(), N = data.inq_no_cols();
    const VArray Y = data.inq_subtract_from_columns(mean);
    const VArray R = Y.inq_premultiply_by_transpose_of(B);  // B^T Y, K x N
    const VArray MR = inner_inverse * R;
    VArray out(1, N);
    for (unsigned int n = 0; n < N; ++n) {
        // q = y^T S^-1 y is split into the sum of a y^2 less r^T M^-1 r with r = B^T y, so the D x
        // D information matrix is never formed.
        double q = 0.0;
        for (unsigned int i = 0; i < D; ++i) {
            const double y = *Y.inq_data_ptr(i, n);
            q += a.inq_data_ptr()[i] * y * y;
        }
        for (unsigned int k = 0; k < K; ++k)
            q -= *R.inq_data_ptr(k, n) * *MR.inq_data_ptr(k, n);
        out.inq_data_ptr()[n] = -0.5 * D * s_log_two_pi - 0.5 * q - 0.5 * log_det;
    }
    return out;
}

double VProbModelMVarGaussSMW::inq_one_log_prob(const VArray& x) const
{
    if (!usable(x, "inq_one_log_prob"))
        return -1e30;
    if (x.inq_no_cols() == 0) {
        VWarn("VProbModelMVarGaussSMW::inq_one_log_prob -- no observation given\n");
        return -1e30;
    }
    // Only the first column is evaluated; further ones are ignored.
    return inq_log_prob(x.inq_col(0)).inq_data_ptr()[0];
}

double VProbModelMVarGaussSMW::inq_total_log_prob(const VArray& data) const
{
    if (!usable(data, "inq_total_log_prob"))
        return -1e30;
    return inq_log_prob(data).inq_sum_all();
}

// The order is the file format and must stay the same as in read, with log_det between
// inner_inverse and B.
bool VProbModelMVarGaussSMW::write(VFile& file) const
{
    return mean.write(&file) && a.write(&file) && W.write(&file) && d.write(&file) &&
           inner_inverse.write(&file) && file.write(log_det) && B.write(&file);
}

// The derived members are taken from the file as stored and not recomputed from a, W and d.
bool VProbModelMVarGaussSMW::read(VFile& file)
{
    // Items after one that fails are not read, and the failure is the
    // result: a cut file is not a model.
    const bool ok = mean.read(&file) && a.read(&file) && W.read(&file) && d.read(&file) &&
                    inner_inverse.read(&file) && file.read(&log_det) && B.read(&file);
    if (!shapes_agree()) {
        VWarn("VProbModelMVarGaussSMW::read -- the arrays read do not have matching shapes\n");
        // Emptying the model makes later queries refuse it instead of using arrays that do not fit
        // together.
        clear();
        return false;
    }
    return ok;
}

}  // namespace HLXVisionLib
