// Products, transforms, the divergence, the ellipse of a plane Gaussian and
// the products of arrays with the covariance of VProbModelMVarGauss.
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// Used with D x D, D x 1 and 1 x 1 to test for the array shapes of the full, diagonal and
// spherical kinds, and also for plain matrices and column vectors.
bool is_matrix_shape(const VArray& a, unsigned int rows, unsigned int cols)
{
    return a.inq_no_dims() <= 2 && a.inq_no_rows() == rows && a.inq_no_cols() == cols &&
           a.inq_no_elements() == rows * cols;
}

// The richer of two kinds: full before diagonal before spherical.
VGaussCovarType richer(VGaussCovarType a, VGaussCovarType b)
{
    if (a == V_GAUSS_FULL || b == V_GAUSS_FULL)
        return V_GAUSS_FULL;
    if (a == V_GAUSS_DIAGONAL || b == V_GAUSS_DIAGONAL)
        return V_GAUSS_DIAGONAL;
    return V_GAUSS_SPHERICAL;
}

// An enum variable can hold a value that is none of its enumerators. richer() would take two such
// values for spherical, so inq_multiply() asks here first.
bool known_kind(VGaussCovarType k)
{
    return k == V_GAUSS_FULL || k == V_GAUSS_DIAGONAL || k == V_GAUSS_SPHERICAL;
}

}  // namespace

// The product of two Gaussian densities is a scaled Gaussian whose information is the sum of both.
// Both operands are brought to the richer kind, since the kind-specific helpers need arrays of
// equal shape. When the operands are refused here, log_scale is not written.
VProbModelMVarGauss VProbModelMVarGauss::inq_multiply(const VProbModelMVarGauss& other, double* log_scale) const
{
    if (inq_no_dims() != other.inq_no_dims() || inq_no_dims() == 0) {
        VWarn("VProbModelMVarGauss::inq_multiply -- input Gaussian does not match in size\n");
        return VProbModelMVarGauss();
    }
    if (!inq_shapes_agree() || !other.inq_shapes_agree() || !known_kind(type) || !known_kind(other.type)) {
        VWarn("VProbModelMVarGauss::inq_multiply -- the Gaussians' arrays do not agree in shape\n");
        return VProbModelMVarGauss();
    }
    const VGaussCovarType kind = richer(type, other.type);
    // Converting changes the stored arrays, so it is done on copies and both operands keep their
    // kind.
    VProbModelMVarGauss a(*this), b(other);
    a.set_type(kind);
    b.set_type(kind);
    switch (kind) {
    case V_GAUSS_FULL:
        return a.inq_multiply_full(b, log_scale);
    case V_GAUSS_DIAGONAL:
        return a.inq_multiply_diagonal(b, log_scale);
    case V_GAUSS_SPHERICAL:
        return a.inq_multiply_spherical(b, log_scale);
    }
    return VProbModelMVarGauss();
}

// other may be this very object: the product is finished before the assignment overwrites
// anything.
void VProbModelMVarGauss::multiply(const VProbModelMVarGauss& other, double* log_scale)
{
    *this = inq_multiply(other, log_scale);
}

// Returns the normalised Gaussian and drops the scale factor; callers that need the product of the
// densities themselves have to use inq_multiply() with log_scale.
VProbModelMVarGauss VProbModelMVarGauss::operator*(const VProbModelMVarGauss& other) const
{
    return inq_multiply(other, nullptr);
}

namespace {

// log N(mu2; mu1, S1 + S2) with the sum held in the operands' common kind.
double product_log_scale(const VProbModelMVarGauss& a, const VProbModelMVarGauss& b)
{
    // The sum below needs arrays of equal shape, which the conversion to a common kind in
    // inq_multiply() provides.
    if (a.inq_covariance().inq_is_empty() || !a.inq_covariance().inq_same_size(b.inq_covariance())) {
        VWarn("VProbModelMVarGauss::inq_multiply -- the scale needs both covariances\n");
        return 0.0;
    }
    // The two means enter through their difference alone, so it doesn't matter which one is the
    // centre. In one dimension with both variances 1 and means 0 and 2, this is ln N(2; 0, 2),
    // about -1.27 - 1 = -2.27.
    VProbModelMVarGauss sum;
    sum.set_mean(a.inq_mean());
    sum.set_covariance(a.inq_covariance() + b.inq_covariance());
    const VArray lp = sum.inq_log_prob(b.inq_mean());
    return lp.inq_is_empty() ? 0.0 : lp.inq_data_ptr()[0];
}

}  // namespace

// Adds the two information matrices, inverts the sum for the covariance and weights each mean by
// its own information. The sum has to be positive definite for the inverse and the log
// determinant.
VProbModelMVarGauss VProbModelMVarGauss::inq_multiply_full(const VProbModelMVarGauss& other, double* log_scale) const
{
    const unsigned int D = inq_no_dims();
    if (other.inq_no_dims() != D || !is_matrix_shape(information, D, D) || !is_matrix_shape(other.information, D, D)) {
        VWarn("VProbModelMVarGauss::inq_multiply -- input Gaussian does not match in size\n");
        return VProbModelMVarGauss();
    }
    VProbModelMVarGauss out;
    const VArray lambda = information + other.information;
    out.covariance = lambda.inq_inverse_sym_def();
    out.information = lambda;
    out.mean = out.covariance * (information * mean + other.information * other.mean);
    // log_det belongs to the covariance, not to the information; the diagonal and spherical
    // products and the divergence keep the same sign.
    out.log_det = out.covariance.inq_log_det_sym_pos_def();
    out.type = V_GAUSS_FULL;
    if (log_scale != nullptr)
        *log_scale = product_log_scale(*this, other);
    return out;
}

// The full product taken one dimension at a time, with no matrix inverse. Precisions 1 and 3 with
// means 0 and 4 give precision 4, variance 0.25 and mean 0.25 * (0 + 12) = 3, pulled towards the
// more precise operand.
VProbModelMVarGauss VProbModelMVarGauss::inq_multiply_diagonal(const VProbModelMVarGauss& other,
                                                               double* log_scale) const
{
    const unsigned int D = inq_no_dims();
    if (other.inq_no_dims() != D || !is_matrix_shape(information, D, 1) || !is_matrix_shape(other.information, D, 1)) {
        VWarn("VProbModelMVarGauss::inq_multiply -- input Gaussian does not match in size\n");
        return VProbModelMVarGauss();
    }
    VProbModelMVarGauss out;
    out.mean = VArray(D, 1);
    out.covariance = VArray(D, 1);
    out.information = VArray(D, 1);
    double ld = 0.0;
    for (unsigned int d = 0; d < D; ++d) {
        const double l1 = information.inq_data_ptr()[d], l2 = other.information.inq_data_ptr()[d];
        const double l = l1 + l2, v = 1.0 / l;
        out.information.inq_data_ptr()[d] = l;
        out.covariance.inq_data_ptr()[d] = v;
        out.mean.inq_data_ptr()[d] = v * (l1 * mean.inq_data_ptr()[d] + l2 * other.mean.inq_data_ptr()[d]);
        // The determinant of a diagonal covariance is the product of its variances, so its
        // logarithm is gathered as a sum, which does not underflow for many small variances.
        ld += std::log(v);
    }
    out.log_det = ld;
    out.type = V_GAUSS_DIAGONAL;
    if (log_scale != nullptr)
        *log_scale = product_log_scale(*this, other);
    return out;
}

// One precision stands for all D dimensions, so the determinant is v to the power D: with D = 3
// and v = 0.25, log_det is 3 * ln 0.25, about -4.16.
VProbModelMVarGauss VProbModelMVarGauss::inq_multiply_spherical(const VProbModelMVarGauss& other,
                                                                double* log_scale) const
{
    const unsigned int D = inq_no_dims();
    if (other.inq_no_dims() != D || !is_matrix_shape(information, 1, 1) || !is_matrix_shape(other.information, 1, 1)) {
        VWarn("VProbModelMVarGauss::inq_multiply -- input Gaussian does not match in size\n");
        return VProbModelMVarGauss();
    }
    const double l1 = information.inq_data_ptr()[0], l2 = other.information.inq_data_ptr()[0];
    const double l = l1 + l2, v = 1.0 / l;
    VProbModelMVarGauss out;
    out.mean = (mean * l1 + other.mean * l2) * v;
    out.covariance = VArray::ones_array(1, 1) * v;
    out.information = VArray::ones_array(1, 1) * l;
    out.log_det = D * std::log(v);
    out.type = V_GAUSS_SPHERICAL;
    if (log_scale != nullptr)
        *log_scale = product_log_scale(*this, other);
    return out;
}

// If x has this distribution, A x + b has mean A mu + b and covariance A S A^T. In one dimension A
// = 2 and b = 1 turn mean 3 and variance 4 into mean 7 and variance 16. A has to be D x D and b a
// column.
VProbModelMVarGauss VProbModelMVarGauss::inq_linear_transform(const VArray& A, const VArray& b) const
{
    const unsigned int D = inq_no_dims();
    if (D == 0 || A.inq_no_dims() > 2 || !is_matrix_shape(A, D, D) || !is_matrix_shape(b, D, 1)) {
        VWarn("VProbModelMVarGauss::inq_linear_transform -- transformation is of incompatible size\n");
        return VProbModelMVarGauss();
    }
    // The full matrix is used for each kind, because A can mix the axes and A S A^T is then no
    // longer diagonal.
    const VArray cov = inq_full_covariance();
    if (!is_matrix_shape(cov, D, D)) {
        VWarn("VProbModelMVarGauss::inq_linear_transform -- the Gaussian holds no covariance\n");
        return VProbModelMVarGauss();
    }
    return VProbModelMVarGauss(A * mean + b, A * cov * A.inq_transpose());
}

VProbModelMVarGauss VProbModelMVarGauss::inq_linear_transform(const VTransform2DSim& t) const
{
    return inq_linear_transform(t.inq_a(), t.inq_b());
}

void VProbModelMVarGauss::linear_transform(const VArray& A, const VArray& b)
{
    *this = inq_linear_transform(A, b);
}

void VProbModelMVarGauss::linear_transform(const VTransform2DSim& t)
{
    *this = inq_linear_transform(t);
}

// Rewrites N(x; A y + b, S), a density in x, as a Gaussian in y with mean M x + m and covariance
// Sy. With A = 2, b = 1 and S = 4, Sy is 1 / (2 * 0.25 * 2) = 1, M is 0.5 and m is -0.5, which is
// y = (x - 1) / 2. Refused input leaves the three outputs untouched.
void VProbModelMVarGauss::change_of_variables(const VArray& A, const VArray& b, const VArray& S, VArray& M, VArray& m,
                                              VArray& Sy)
{
    const unsigned int n = A.inq_no_rows();
    // A diagonal or spherical covariance in x is used as its full matrix.
    VArray full;
    if (is_matrix_shape(S, n, n))
        full = S;
    else if (n > 1 && is_matrix_shape(S, n, 1))
        full = S.inq_diag();
    else if (n > 1 && is_matrix_shape(S, 1, 1))
        full = VArray::eye_array(n) * S.inq_data_ptr()[0];
    // full is still empty when S had none of the three shapes. More columns than rows in A would
    // make A^T S^-1 A singular, so y could not be determined.
    if (n == 0 || A.inq_no_dims() > 2 || A.inq_no_cols() == 0 || A.inq_no_cols() > n || full.inq_is_empty() ||
        !is_matrix_shape(b, n, 1)) {
        VWarn("VProbModelMVarGauss::change of variables - input parameters invalid\n");
        return;
    }
    VArray inv = full;
    inv.invert();
    const VArray At = A.inq_transpose();
    // Sy comes first because M is built from it, and m from M.
    Sy = (At * inv * A).inq_inverse_sym_def();
    M = Sy * At * inv;
    m = M * b * -1.0;
}

// The divergence of other from this model, 0.5 * (tr(So^-1 S) + dm^T So^-1 dm - D + ln|So| -
// ln|S|); exchanging the two generally changes it. For N(0, 1) against N(1, 2) it is 0.5 * (0.5 +
// 0.5 - 1 + 0.693), about 0.35. A divergence is not negative, so -1 can mark refused input.
double VProbModelMVarGauss::inq_kullback_liebler_distance(const VProbModelMVarGauss& other) const
{
    const unsigned int D = inq_no_dims();
    const VArray cov = inq_full_covariance(), cov_o = other.inq_full_covariance();
    if (D == 0 || other.inq_no_dims() != D || !is_matrix_shape(cov, D, D) || !is_matrix_shape(cov_o, D, D)) {
        VWarn("VProbModelMVarGauss::inq_kullback_liebler_distance -- the Gaussians must have covariances of one "
              "size\n");
        return -1.0;
    }
    const VArray inv_o = cov_o.inq_inverse_sym_def();
    const VArray dm = other.mean - mean;
    double trace = 0.0;
    // Sums just the diagonal of the matrix product, D * D multiplications instead of the D * D * D
    // of forming it.
    for (unsigned int a = 0; a < D; ++a)
        for (unsigned int c = 0; c < D; ++c)
            trace += *inv_o.inq_data_ptr(a, c) * *cov.inq_data_ptr(c, a);
    return 0.5 * (trace + inv_o.inq_quadratic_product(dm) - D - (log_det - other.log_det));
}

// Describes the contour one standard deviation from the mean: the half axes are the square roots
// of the covariance's eigenvalues and the angle is that of the first eigenvector. Covariance
// diag(4, 1) with the eigenvalues in that order gives half axes 2 and 1.
VEllipse VProbModelMVarGauss::inq_2d_gauss_as_ellipse() const
{
    const VArray cov = inq_full_covariance();
    if (inq_no_dims() != 2 || !is_matrix_shape(cov, 2, 2)) {
        VWarn("VProbModelMVarGauss::inq_2d_gauss_as_ellipse: gaussian does not have 2 dimensions\n");
        return VEllipse();
    }
    if (!cov.inq_is_finite() || !mean.inq_is_finite()) {
        VWarn("VProbModelMVarGauss::inq_2d_gauss_as_ellipse -- the mean or the covariance is not finite\n");
        return VEllipse();
    }
    VArray values;
    const VArray vectors = cov.inq_eigenvectors(&values, 0);
    if (vectors.inq_no_elements() != 4 || values.inq_no_elements() != 2) {
        VWarn("VProbModelMVarGauss::inq_2d_gauss_as_ellipse -- the covariance has no eigen-decomposition\n");
        return VEllipse();
    }
    const double l1 = values.inq_data_ptr()[0];
    double l2 = values.inq_data_ptr()[1];
    // The decomposition runs in single precision: a singular covariance may
    // give its zero eigenvalue as a tiny negative one.
    const double rounding = 1e-6 * std::max(std::fabs(l1), std::fabs(l2));
    // With l1 = 4 the tolerance is 4e-6: an l2 of -1e-7 becomes 0 and gives a flat ellipse, while
    // -0.001 is refused below.
    if (l2 < 0.0 && l2 >= -rounding)
        l2 = 0.0;
    // Written as a negated comparison so that a NaN eigenvalue is refused as well, before the
    // square roots.
    if (!(l1 >= 0.0) || !(l2 >= 0.0)) {
        VWarn("VProbModelMVarGauss::inq_2d_gauss_as_ellipse -- the covariance has a negative eigenvalue\n");
        return VEllipse();
    }
    // The eigenvectors are the rows of the array, so (0, 0) and (0, 1) are the x and y components
    // of the one that belongs to l1.
    const double angle = std::atan2(*vectors.inq_data_ptr(0, 1), *vectors.inq_data_ptr(0, 0));
    return VEllipse(VPoint2D(mean.inq_data_ptr()[0], mean.inq_data_ptr()[1]), std::sqrt(l1), std::sqrt(l2), angle);
}

// Gives P S with the covariance on the right. A diagonal covariance scales the columns of P: the
// row (1, 2) with variances (3, 5) becomes (3, 10). Cases whose shapes do not fit break out to the
// shared warning and give an empty array.
VArray VProbModelMVarGauss::premultiply_array_with_covariance(const VArray& P) const
{
    const unsigned int D = inq_no_dims();
    switch (type) {
    case V_GAUSS_FULL:
        if (!is_matrix_shape(covariance, D, D) || P.inq_no_cols() != D)
            break;
        return P * covariance;
    case V_GAUSS_DIAGONAL:
        if (!is_matrix_shape(covariance, D, 1) || P.inq_no_cols() != D)
            break;
        return P.inq_multiply_by_diagonal(covariance);
    case V_GAUSS_SPHERICAL:
        if (covariance.inq_no_elements() != 1)
            break;
        return P * covariance.inq_data_ptr()[0];
    }
    VWarn("VProbModelMVarGauss::premultiply_array_with_covariance -- the array does not fit the covariance\n");
    return VArray();
}

// Gives S P with the covariance on the left, so here the rows of P have to match D and a diagonal
// covariance scales rows.
VArray VProbModelMVarGauss::postmultiply_array_with_covariance(const VArray& P) const
{
    const unsigned int D = inq_no_dims();
    switch (type) {
    case V_GAUSS_FULL:
        if (!is_matrix_shape(covariance, D, D) || P.inq_no_rows() != D)
            break;
        return covariance * P;
    case V_GAUSS_DIAGONAL:
        if (!is_matrix_shape(covariance, D, 1) || P.inq_no_rows() != D)
            break;
        return P.inq_premultiply_by_diagonal(covariance);
    case V_GAUSS_SPHERICAL:
        if (covariance.inq_no_elements() != 1)
            break;
        return P * covariance.inq_data_ptr()[0];
    }
    VWarn("VProbModelMVarGauss::postmultiply_array_with_covariance -- the array does not fit the covariance\n");
    return VArray();
}

// Gives P + S. The diagonal and spherical arrays do not have the shape of P, so they are added
// along its diagonal: a 2 x 2 P of ones plus a spherical variance 0.5 has 1.5 on the diagonal and
// 1 elsewhere.
VArray VProbModelMVarGauss::add_array_with_covariance(const VArray& P) const
{
    const unsigned int D = inq_no_dims();
    if (D > 0 && is_matrix_shape(P, D, D)) {
        switch (type) {
        case V_GAUSS_FULL:
            if (is_matrix_shape(covariance, D, D))
                return P + covariance;
            break;
        case V_GAUSS_DIAGONAL:
            if (is_matrix_shape(covariance, D, 1)) {
                VArray out = P;
                for (unsigned int d = 0; d < D; ++d)
                    *out.inq_data_ptr(d, d) += covariance.inq_data_ptr()[d];
                return out;
            }
            break;
        case V_GAUSS_SPHERICAL:
            if (covariance.inq_no_elements() == 1) {
                VArray out = P;
                out.add_to_diagonal(covariance.inq_data_ptr()[0]);
                return out;
            }
            break;
        }
    }
    VWarn("VProbModelMVarGauss::add_array_with_covariance -- the array does not fit the covariance\n");
    return VArray();
}

}  // namespace HLXVisionLib
