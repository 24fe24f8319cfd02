// VArray: transposes and inverses, least squares, linear mappings and
// Procrustes fits, the SVD and what rests on it, eigenvectors, QR, matrix
// logarithm and exponential, covariance and correlation matrices.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Arrays/VArray_internal.h"
#include "HLXVisionLib/Arrays/VSvd.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Optimisation/VSparseMatrix.h"
#include "ZLibrary/Geometry/ZMatrix.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <opencv2/core.hpp>
#include <unsupported/Eigen/MatrixFunctions>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace HLXVisionLib {

namespace {

using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The map shares the array's storage without copying, so assigning to it writes the array's
// elements. A map cannot resize, so the array must already have the right shape. Only rows and
// columns enter it, which is why callers turn away more than two dimensions first.
Eigen::Map<RowMajor> as_matrix(VArray& a)
{
    return Eigen::Map<RowMajor>(a.inq_data_ptr(), a.inq_no_rows(), a.inq_no_cols());
}

inline bool two_dimensional(const VArray& a)
{
    return a.inq_no_dims() <= 2;
}

// sum_k y^k / (2k + 1): atanh(x)/x for y = x^2 >= 0, atan(x)/x for y = -x^2.
double odd_ratio_series(double y)
{
    // The sum stops at y^5 / 11. The first term left out is y^6 / 13, below 1e-19 for |y| < 1e-3,
    // the range in which matrix_log_2x2 calls this, so the cut is lost in double rounding there.
    return 1.0 + y * (1.0 / 3.0 + y * (1.0 / 5.0 + y * (1.0 / 7.0 + y * (1.0 / 9.0 + y * (1.0 / 11.0)))));
}

}  // namespace

// --- Static solvers ----------------------------------------------------------------------

VArray VArray::quadratic_product_array(const VArray& X, const VArray& M, const VArray& Y)
{
    if (!two_dimensional(X) || !two_dimensional(M) || !two_dimensional(Y) || !X.inq_same_size(Y) ||
        M.inq_no_rows() != M.inq_no_cols() || M.inq_no_rows() != X.inq_no_rows() || X.inq_is_empty()) {
        VWarn("VArray::quadratic product array -- the dimensions of the arguments are incompatible\n");
        return VArray();
    }
    // Column k of M * Y is M y_k. Multiplying it element by element with x_k and summing gives
    // x_k^T M y_k, without forming the full product X^T M Y. With M the identity, x = (1, 2) and y
    // = (3, 4), the column (3, 4) becomes (3, 8) and sums to 11.
    VArray p = M * Y;
    p.pointwise_multiply(X);
    return p.inq_sum(0);
}

// Square systems are solved directly and taller ones through the normal equations. Unsuitable
// sizes give an empty array, which solve_linear_mapping relies on to notice a failure.
VArray VArray::solve_least_squares(const VArray& A, const VArray& b)
{
    if (A.inq_no_dims() > 2 || !b.inq_is_column_vector() || A.inq_no_rows() != b.inq_no_rows() ||
        A.inq_is_empty() || b.inq_is_empty()) {
        VWarn("VArray::solve_least squares -- matrices are not appropriate size\n");
        return VArray();
    }
    if (A.inq_is_landscape()) {
        VWarn("VArray::solve_least squares - not enough equations for unique solution\n");
        return VArray();
    }
    if (A.inq_no_rows() == A.inq_no_cols()) {
        // Gaussian elimination in single precision; a singular system gives
        // the zero vector.
        const cv::Mat a = A.to_cv_mat_float();
        const cv::Mat rhs = b.to_cv_mat_float();
        cv::Mat x;
        if (!cv::solve(a, rhs, x, cv::DECOMP_LU))
            return zeros_array(A.inq_no_cols(), 1);
        VArray out;
        out.from_cv_mat(x);
        return out;
    }
    // x = (A^T A)^-1 A^T b. Forming A^T A squares the condition number of A, so nearly dependent
    // columns cost about twice as many digits as in A itself.
    const VArray At = A.inq_transpose();
    VArray AtA = At * A;
    AtA.invert();
    // The brackets make A^T b a vector first, so the inverse is applied to one column instead of
    // to the whole of A^T.
    return AtA * (At * b);
}

// Takes the same shapes as solve_least_squares, but works on the stored entries of A and leaves
// both the square and the taller case to VSparseMatrix::solve_equations.
VArray VArray::solve_least_squares_sparse(const VArray& A, const VArray& b)
{
    if (A.inq_no_dims() > 2 || A.inq_is_empty() || !b.inq_is_column_vector() || A.inq_no_rows() != b.inq_no_rows()) {
        VWarn("VArray::solve_least_squares_sparse -- the right hand side does not match the number of equations\n");
        return VArray();
    }
    if (A.inq_is_landscape()) {
        VWarn("VArray::solve_least_squares_sparse -- not enough equations for a unique solution\n");
        return VArray();
    }
    const VSparseMatrix sparse(A);
    if (A.inq_no_rows() == A.inq_no_cols())
        return sparse.solve_equations(b, true);
    // More equations than unknowns: the normal equations, formed sparse.
    using Triplet = Eigen::Triplet<double, int>;
    std::vector<Triplet> triplets;
    triplets.reserve(sparse.inq_no_entries());
    for (unsigned int k = 0; k < sparse.inq_no_entries(); ++k)
        triplets.emplace_back(sparse.inq_row_index(k), sparse.inq_col_index(k), sparse.inq_val(k));
    // Eigen takes int sizes and indices, hence the casts. setFromTriplets adds up triplets that
    // share a position and accepts them in any order.
    Eigen::SparseMatrix<double> a(static_cast<int>(A.inq_no_rows()), static_cast<int>(A.inq_no_cols()));
    a.setFromTriplets(triplets.begin(), triplets.end());
    const Eigen::SparseMatrix<double> at = a.transpose();
    const Eigen::SparseMatrix<double> normal = at * a;
    // The map reads b in place. The product is evaluated into rhs at once, so nothing refers to b
    // afterwards.
    const Eigen::VectorXd rhs = at * Eigen::Map<const Eigen::VectorXd>(b.inq_data_ptr(), b.inq_no_rows());
    const unsigned int n = A.inq_no_cols();
    VSparseMatrix system(n);
    // Eigen's sparse matrices are column-major by default, so the outer index c runs over columns
    // and the iterator visits just the entries stored in each one.
    for (int c = 0; c < normal.outerSize(); ++c)
        for (Eigen::SparseMatrix<double>::InnerIterator it(normal, c); it; ++it)
            system.set(static_cast<int>(it.row()), static_cast<int>(it.col()), it.value());
    VArray right(n, 1);
    std::copy(rhs.data(), rhs.data() + n, right.inq_data_ptr());
    return system.solve_equations(right, true);
}

// Finds M with Y = M X in the least squares sense, where matching columns of X and Y are one
// sample before and after. X of 2 x 5 and Y of 3 x 5 give M of 3 x 2.
VArray VArray::solve_linear_mapping(const VArray& X, const VArray& Y)
{
    if (X.inq_no_cols() != Y.inq_no_cols()) {
        VWarn("VArray::solve_linear_mapping -- data must have same number of columns before and after");
        return VArray();
    }
    const unsigned int d = X.inq_no_rows(), e = Y.inq_no_rows();
    VArray M(e, d);
    const VArray Xt = X.inq_transpose();
    for (unsigned int i = 0; i < e; ++i) {
        // Transposing Y = M X turns row i of M into the unknown column of X^T m = y_i^T, so each
        // output row is a separate problem. There must be at least as many samples as rows in X,
        // or the solver returns an empty array.
        const VArray x = solve_least_squares(Xt, Y.inq_row(i).inq_transpose());
        // An empty answer has the wrong number of elements. Stopping here also keeps the copy
        // below from reading d values that are not there.
        if (x.inq_no_elements() != d)
            return VArray();
        std::copy(x.data, x.data + d, M.data + static_cast<size_t>(i) * d);
    }
    return M;
}

// The unit vector x that makes |A x| smallest, determined only up to sign. One row fewer than
// columns is accepted, since that still leaves a single null direction in general; with fewer rows
// still, the null space has two or more dimensions and no one direction stands out.
VArray VArray::solve_minimum_direction(const VArray& A)
{
    if (A.inq_no_cols() > A.inq_no_rows() + 1 || A.inq_no_dims() > 2 || A.inq_is_empty()) {
        VWarn("VArray::solve_minimum_direction -- incoming matrix does not have enough equations\n");
        return VArray();
    }
    VArray U, W, V;
    A.inq_svd(U, W, V);
    // inq_svd returns V already transposed and ordered by falling singular value, so the last row
    // belongs to the smallest one.
    return V.inq_row(V.inq_no_rows() - 1).inq_transpose();
}

// The counterpart of solve_minimum_direction: the first row of V belongs to the largest singular
// value, so this unit vector makes |A x| largest. No minimum number of rows is needed.
VArray VArray::solve_maximum_direction(const VArray& A)
{
    if (A.inq_no_dims() >= 3 || A.inq_is_empty()) {
        VWarn("VArray::solve_maximum_direction -- matrix must be two dimensional\n");
        return VArray();
    }
    VArray U, W, V;
    A.inq_svd(U, W, V);
    return V.inq_row(0).inq_transpose();
}

// The orthogonal matrix Q that brings Q A closest to B in the sum of squares, from the SVD of B
// A^T. The determinant is not constrained, so the result can be a reflection as well as a
// rotation.
VArray VArray::solve_orthogonal_procrustes(const VArray& A, const VArray& B)
{
    const VArray M = B * A.inq_transpose();
    if (M.inq_is_empty())
        return VArray();
    VArray U, W, V;
    M.inq_svd(U, W, V);
    // V already comes transposed from inq_svd; transposing it again here would give a different
    // matrix.
    return U * V;
}

// --- Transposes and inverses ------------------------------------------------------------------

VArray VArray::inq_transpose() const
{
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    VArray out;
    // The product of the first three sizes equals the element count only if no further dimension
    // adds elements. It is formed in 64 bits so that large sizes do not wrap and match by
    // accident.
    if (static_cast<unsigned long long>(R) * C * L != static_cast<unsigned long long>(count)) {
        VWarn("VArray::inq_transpose -- only for arrays of up to three dimensions\n");
        return out;
    }
    out.create(C, R, L);
    for (unsigned int l = 0; l < L; ++l) {
        const double* in = data + static_cast<size_t>(R) * C * l;
        double* o = out.data + static_cast<size_t>(R) * C * l;
        // A transposed layer has R columns, so element (r, c) lands at c * R + r. In a 2 x 3
        // layer, (0, 2) moves from index 2 to index 4. Each layer keeps its offset R * C * l
        // because its element count is unchanged.
        for (unsigned int r = 0; r < R; ++r)
            for (unsigned int c = 0; c < C; ++c)
                o[static_cast<size_t>(c) * R + r] = in[static_cast<size_t>(r) * C + c];
    }
    return out;
}

VArray VArray::inq_inverse() const
{
    VArray out(*this);
    out.invert();
    return out;
}

VArray VArray::inq_inverse_sym_def() const
{
    VArray out(*this);
    out.invert_sym_def();
    return out;
}

// Inverts through ZMatrix. Input that is not square, is empty or has three or more dimensions
// gives an empty array, and invert_z reads that as failure.
VArray VArray::inq_inverse_z() const
{
    if (inq_no_dims() >= 3) {
        VWarn("VArray::invert - can only invert matrices of two dimensions\n");
        return VArray();
    }
    if (inq_no_rows() != inq_no_cols() || count == 0) {
        VWarn("VArray::invert - matrix must be square\n");
        return VArray();
    }
    const int n = static_cast<int>(inq_no_rows());
    ZMatrix m(n, n, data);
    m.invert();
    VArray out;
    out.from_z_matrix(m);
    return out;
}

bool VArray::invert_z()
{
    *this = inq_inverse_z();
    // The result has already replaced this array, so when false is returned the original values
    // are gone and the array is empty.
    return !inq_is_empty();
}

// --- The singular value decomposition ----------------------------------------------------------------

void VArray::inq_svd(VArray& U, VArray& W, VArray& V) const
{
    // With too many dimensions the outputs stay as they were, while an empty matrix clears them.
    // Callers that pass fresh arrays can therefore test V for emptiness in both cases.
    if (inq_no_dims() > 2) {
        VWarn("VArray::inq_svd -- the matrix must be two dimensional\n");
        return;
    }
    const unsigned int m = inq_no_rows(), n = inq_no_cols();
    if (count == 0) {
        VWarn("VArray::inq_svd -- the matrix is empty\n");
        U = VArray();
        W = VArray();
        V = VArray();
        return;
    }
    // The closed form follows the same conventions as the path below: larger singular value first
    // and V already transposed.
    if (m == 2 && n == 2) {
        inq_svd2x2(U, W, V);
        return;
    }
    // The factors as core matrices; W has room for all n values even when
    // there are fewer rows than columns, and one-row or one-column inputs
    // are plain m x n matrices here.
    ZMatrix a(static_cast<int>(m), static_cast<int>(n), data);
    ZMatrix zu(static_cast<int>(m), static_cast<int>(n));
    ZMatrix zw(static_cast<int>(n), static_cast<int>(n));
    ZMatrix zv(static_cast<int>(n), static_cast<int>(n));
    // Any entry that compute_svd does not write then reads as zero.
    for (ZMatrix* z : {&zu, &zw, &zv})
        std::fill(z->inq_data(), z->inq_data() + z->inq_no_elements(), 0.0);
    compute_svd(&a, &zu, &zw, &zv);

    // Order every singular value, largest first (equal values in no fixed
    // order); column j of U and V and W(j, j) take the j-th largest. The
    // h = min(m, n) largest fill W's diagonal.
    const unsigned int h = std::min(m, n);
    std::vector<unsigned int> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // The arguments are swapped to turn the ascending order into a descending one, which also puts
    // not-a-numbers first. Singular values 1, 5, 3 give the order 1, 2, 0.
    std::sort(order.begin(), order.end(),
              [&zw](unsigned int p, unsigned int q) { return varray_detail::ascending(zw(q, q), zw(p, p)); });
    U = zeros_array(m, n);
    W = zeros_array(m, n);
    V = zeros_array(n, n);
    for (unsigned int j = 0; j < n; ++j) {
        const unsigned int src = order[j];
        for (unsigned int i = 0; i < m; ++i)
            U.data[static_cast<size_t>(i) * n + j] = zu(static_cast<int>(i), static_cast<int>(src));
        for (unsigned int i = 0; i < n; ++i)
            V.data[static_cast<size_t>(i) * n + j] = zv(static_cast<int>(i), static_cast<int>(src));
        // W has m rows, so for m < n the later values have no diagonal place. In a 2 x 4 matrix, j
        // = 2 would write index 10 of 8 elements.
        if (j < h)
            W.data[static_cast<size_t>(j) * n + j] = zw(static_cast<int>(src), static_cast<int>(src));
    }
    // The loop stored the right singular vectors as columns; from here on they are the rows of V,
    // as the direction solvers, the Procrustes fit and the polar decomposition expect.
    V.transpose();
}

void VArray::inq_svd2x2(VArray& U, VArray& W, VArray& V) const
{
    if (inq_no_rows() != 2 || inq_no_cols() != 2 || count != 4) {
        VWarn("VArray::inq_svd2x2 -- the matrix must be 2 x 2\n");
        return;
    }
    const double a = data[0], b = data[1], c = data[2], d = data[3];
    // Splits the matrix into a scaled rotation [p -q; q p] and a scaled reflection [r s; s -r],
    // with sizes s1 and s2 and angles theta and phi. The singular values are s1 + s2 and |s1 -
    // s2|. For diag(3, 1), p = 2 and r = 1, so s1 = 2, s2 = 1 and the values are 3 and 1.
    const double p = (a + d) / 2, q = (c - b) / 2, r = (a - d) / 2, s = (c + b) / 2;
    const double theta = std::atan2(q, p), phi = std::atan2(s, r);
    const double gamma = (theta + phi) / 2, beta = (theta - phi) / 2;
    const double s1 = std::sqrt(q * q + p * p), s2 = std::sqrt(s * s + r * r);
    W = zeros_array(2, 2);
    W.data[0] = s1 + s2;
    W.data[3] = std::fabs(s1 - s2);
    V = VArray(2, 2);
    V.data[0] = std::cos(beta);
    V.data[1] = -std::sin(beta);
    V.data[2] = std::sin(beta);
    V.data[3] = std::cos(beta);
    U = VArray(2, 2);
    U.data[0] = std::cos(gamma);
    U.data[2] = std::sin(gamma);
    // s1 - s2 has the sign of the determinant. When it is negative, W holds its absolute value and
    // the second column of U takes the minus sign, so U W V still gives the matrix. For diag(1,
    // -1), W is the identity and U is diag(1, -1). At zero either sign serves.
    if (s1 - s2 > 0) {
        U.data[1] = -std::sin(gamma);
        U.data[3] = std::cos(gamma);
    } else {
        U.data[1] = std::sin(gamma);
        U.data[3] = -std::cos(gamma);
    }
}

// Writes the matrix as Q P, with Q = U V having orthonormal columns and P = V^T W V symmetric with
// no negative eigenvalues. P is optional and stays untouched if the decomposition fails.
VArray VArray::inq_polar_decomposition(VArray* P) const
{
    VArray U, W, V;
    inq_svd(U, W, V);
    if (V.inq_is_empty())
        return VArray();
    if (P != nullptr) {
        const unsigned int n = V.inq_no_rows();
        // W has as many rows as the matrix, so for a tall matrix just its top n x n block fits
        // between the two V factors.
        const VArray W0 = W.inq_sub_array(0, n - 1, 0, n - 1);
        *P = V.inq_transpose() * W0 * V;
    }
    return U * V;
}

VArray VArray::inq_qr_decomposition(VArray* R) const
{
    if (inq_no_rows() != inq_no_cols() || inq_no_dims() > 2 || count == 0) {
        VWarn("VArray::inq_qr_decomposition -- the matrix must be square\n");
        return VArray();
    }
    const unsigned int n = inq_no_rows();
    // Sized before the assignment below, because a map cannot grow its array.
    VArray Q = zeros_array(n, n);
    // as_matrix needs a modifiable array, which a const method cannot offer of itself.
    VArray copy(*this);
    const Eigen::FullPivHouseholderQR<RowMajor> qr(as_matrix(copy));
    as_matrix(Q) = qr.matrixQ();
    if (R != nullptr) {
        *R = zeros_array(n, n);
        // matrixQR holds R in its upper triangle and the Householder vectors beneath it; the
        // triangular view keeps the vectors out of R.
        as_matrix(*R) = qr.matrixQR().triangularView<Eigen::Upper>();
    }
    return Q;
}

VArray VArray::inq_eigenvectors(unsigned int k) const
{
    return inq_eigenvectors(nullptr, k);
}

// Eigenvectors are the rows of the result, largest eigenvalue first, as cv::eigen delivers them.
// That routine is for symmetric matrices, so the caller must pass one. The work is done in single
// precision. k = 0 asks for all of them.
VArray VArray::inq_eigenvectors(VArray* values, unsigned int k) const
{
    if (inq_no_dims() > 2 || !inq_is_square() || count == 0) {
        VWarn("VArray::eigenvectors -- array must be two dimensional and square\n");
        return VArray();
    }
    if (k > inq_no_cols()) {
        VWarn("VArray::eigenvectors -- asking for more eigenvectors than rows/columns of matrix\n");
        return VArray();
    }
    if (!inq_is_finite()) {
        VWarn("VArray::eigenvectors -- the matrix holds values that are not finite\n");
        return VArray();
    }
    const cv::Mat m = to_cv_mat_float();
    cv::Mat eval, evec;
    cv::eigen(m, eval, evec);
    VArray vals, vecs;
    vals.from_cv_mat(eval);
    vecs.from_cv_mat(evec);
    vals.reshape_to_column_vector();
    // Handled apart because k - 1 below is unsigned and would wrap to a huge row number for k = 0.
    if (k == 0) {
        if (values != nullptr)
            *values = vals;
        return vecs;
    }
    if (values != nullptr)
        *values = vals.inq_rows(0, k - 1);
    return vecs.inq_rows(0, k - 1);
}

double VArray::inq_log_det() const
{
    if (count == 1)
        return std::log(data[0]);
    VArray U, W, V;
    inq_svd(U, W, V);
    // Keeps the singular values alone; the zeros off the diagonal would each add a logarithm of
    // minus infinity to the sum.
    if (W.inq_is_square())
        W.diag();
    W.log();
    return W.inq_sum_all();
}

double VArray::inq_log_det_sym_pos_def() const
{
    if (count == 1)
        return std::log(data[0]);
    const VArray L = inq_cholesky();
    if (L.inq_is_empty())
        return 0;
    // The determinant is the squared product of the diagonal of L, so its logarithm is twice the
    // sum of their logarithms. For diag(4, 9), L has 2 and 3 on its diagonal and 2 (ln 2 + ln 3) =
    // ln 36. Summing logarithms avoids the overflow a long product could run into.
    VArray d = L.inq_diag();
    d.log();
    return 2 * d.inq_sum_all();
}

double VArray::inq_det() const
{
    if (!inq_is_square() || count == 0) {
        VWarn("VArray::inq_det -- cannot compute determinant of non-square matrix\n");
        return 0;
    }
    if (inq_no_cols() == 2)
        return data[0] * data[3] - data[1] * data[2];
    return std::exp(inq_log_det());
}

VArray VArray::inq_premultiply_by_transpose_of(const VArrayMatrixBase& B) const
{
    const unsigned int p = B.inq_no_rows(), q = B.inq_no_cols(), n = inq_no_cols();
    // This array may have more rows than B, in which case just its first p take part. The element
    // count check keeps the reads of B within its data.
    if ((B.inq_type() != 'd' && B.inq_type() != 'f') || inq_no_rows() < p ||
        static_cast<unsigned long long>(p) * q > B.inq_no_elements()) {
        VWarn("VArray::inq_premultiply_by_transpose_of -- the matrices are not compatible\n");
        return VArray();
    }
    VArray out(q, n);
    // The generic lambda is compiled for each element type, so a float B is read in place, without
    // a converted copy, and still summed in double.
    array_detail::with_elements(B, [&](const auto* b) {
        for (unsigned int i = 0; i < q; ++i)
            for (unsigned int j = 0; j < n; ++j) {
                double s = 0;
                for (unsigned int r = 0; r < p; ++r)
                    s += static_cast<double>(b[static_cast<size_t>(r) * q + i]) * data[static_cast<size_t>(r) * n + j];
                out.data[static_cast<size_t>(i) * n + j] = s;
            }
    });
    return out;
}

// Rows are variables and columns are samples. No mean is subtracted, so the rows must already be
// centred for this to be a covariance, and the divisor is N. The row (1, -1) gives (1 + 1) / 2 =
// 1.
VArray VArray::inq_covariance() const
{
    const unsigned int R = inq_no_rows(), N = inq_no_cols();
    if (R == 0 || N == 0 || count == 0)
        return VArray();
    VArray S(R, R);
    for (unsigned int i = 0; i < R; ++i)
        for (unsigned int j = i; j < R; ++j) {
            double s = 0;
            for (unsigned int k = 0; k < N; ++k)
                s += data[static_cast<size_t>(i) * N + k] * data[static_cast<size_t>(j) * N + k];
            // Both halves receive the same value, so the result is exactly symmetric.
            S.data[static_cast<size_t>(i) * R + j] = S.data[static_cast<size_t>(j) * R + i] = s / N;
        }
    return S;
}

VArray VArray::inq_correlation_matrix(const VArray& mean, const VArray& std) const
{
    const unsigned int R = inq_no_rows(), N = inq_no_cols();
    if (count == 0 || inq_no_dims() > 2 || mean.inq_no_elements() < R || std.inq_no_elements() < R) {
        VWarn("VArray::inq_correlation_matrix -- the means and deviations must have one entry per row\n");
        return VArray();
    }
    VArray D;
    D.set_data_subtract_from_columns(*this, mean);
    VArray out(R, R);
    const double* d = D.data;
    const double* sd = std.data;
    double* o = out.data;
    // Each iteration writes its own row of the upper triangle, each entry
    // summed in one fixed order, so the result does not depend on the
    // number of threads.
    const int team = VParallelTeam(static_cast<long long>(R) * R * N / 2);
#pragma omp parallel for schedule(static, 1) num_threads(team) if (team > 1)
    // Row j has R - j entries to sum, so handing out rows one at a time in turn evens out the work
    // between threads.
    for (int j = 0; j < static_cast<int>(R); ++j)
        for (unsigned int k = static_cast<unsigned int>(j); k < R; ++k) {
            double s = 0;
            for (unsigned int i = 0; i < N; ++i)
                s += d[static_cast<size_t>(j) * N + i] * d[static_cast<size_t>(k) * N + i];
            // The divisor N - 1 matches deviations computed with N - 1, which makes the diagonal
            // 1. The row (1, 2, 3) with mean 2 and deviation 1 gives s = 2 and 2 / (1 * 1 * 2) =
            // 1.
            o[static_cast<size_t>(j) * R + k] = s / (sd[j] * sd[k] * (N - 1.0));
        }
    // Runs after the parallel loop has ended, so every upper entry it copies is finished.
    for (unsigned int j = 0; j < R; ++j)
        for (unsigned int k = 0; k < j; ++k)
            o[static_cast<size_t>(j) * R + k] = o[static_cast<size_t>(k) * R + j];
    return out;
}

// --- Matrix logarithm and exponential ------------------------------------------------------------------

void VArray::matrix_log()
{
    if (inq_no_rows() != inq_no_cols() || inq_no_dims() > 2 || count == 0) {
        VWarn("VArray::matrix_log -- the matrix must be square\n");
        return;
    }
    // A 2 x 2 matrix with a real logarithm in closed form (near the identity
    // too, where a truncated series would be some 1e-4 off).
    double log2[4];
    // A false return is not an error: the matrix goes on to the general routine below, with data
    // untouched because the result went to log2.
    if (inq_no_rows() == 2 && matrix_log_2x2(data, log2)) {
        std::copy(log2, log2 + 4, data);
        return;
    }
    if (!inq_is_finite()) {
        VWarn("VArray::matrix_log -- the matrix holds values that are not finite\n");
        return;
    }
    // A real copy, not a map, since the assignment below overwrites the storage the logarithm is
    // computed from.
    const RowMajor m = as_matrix(*this);
    as_matrix(*this) = m.log();
}

VArray VArray::inq_matrix_log() const
{
    VArray out(*this);
    out.matrix_log();
    return out;
}

bool VArray::matrix_log_2x2(const double in[4], double out[4])
{
    // A = s I + B with s = tr/2; B^2 = (s^2 - det) I. With the eigenvalues
    // s +- sqrt(s^2 - det) (real or complex), log A = ln(det)/2 I + f B.
    const double s = 0.5 * (in[0] + in[3]);
    const double det = in[0] * in[3] - in[1] * in[2];
    const double b0 = in[0] - s, b3 = in[3] - s;
    const double delta = b0 * b0 + in[1] * in[2];  // s^2 - det, computed without cancellation
    // Written as !(det > 0) so that not-a-number is refused too. A negative determinant means
    // eigenvalues of opposite sign, for which there is no real logarithm.
    if (!(det > 0.0) || !std::isfinite(det) || !std::isfinite(delta))
        return false;
    double f;
    if (delta >= 0.0) {
        // Real eigenvalues: both positive needs s > sqrt(delta).
        const double mu = std::sqrt(delta);
        if (!(s > mu))
            return false;
        // y is (mu / s)^2. For small y the logarithm formula tends to 0 / 0, so the series takes
        // over; with equal eigenvalues y = 0 and f = 1 / s. For [2 1; 1 2], s = 2, mu = 1, l1 = 3
        // and det = 3, so f = ln(3) / 2.
        const double y = delta / (s * s);
        // atanh(mu / s) / mu = ln(l1 / l2) / (2 mu) with the eigenvalues
        // l1 = s + mu and l2 = det / l1, free of the cancellation in s - mu.
        const double l1 = s + mu;
        f = y < 1e-3 ? odd_ratio_series(y) / s : std::log(l1 * (l1 / det)) / (2.0 * mu);
    } else {
        // The eigenvalues are s +- iq, and f is their angle divided by q. atan2 also covers s <=
        // 0, where the series, being atan(q / s) / q, would not give the angle. For [0 -1; 1 0], s
        // = 0 and q = 1, so f = pi / 2.
        const double q = std::sqrt(-delta);
        if (s > 0.0 && -delta < 1e-3 * s * s)
            f = odd_ratio_series(delta / (s * s)) / s;
        else
            f = std::atan2(q, s) / q;
    }
    const double l = 0.5 * std::log(det);
    const double r[4] = {l + f * b0, f * in[1], f * in[2], l + f * b3};
    // out is written only once all four values are known to be finite, so a false return leaves it
    // as it was.
    if (!(std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3])))
        return false;
    std::copy(r, r + 4, out);
    return true;
}

void VArray::matrix_exp()
{
    if (inq_no_rows() != inq_no_cols() || inq_no_dims() > 2 || count == 0) {
        VWarn("VArray::matrix_exp -- the matrix must be square\n");
        return;
    }
    if (!inq_is_finite()) {
        VWarn("VArray::matrix_exp -- the matrix holds values that are not finite\n");
        return;
    }
    // Copied for the same reason as in matrix_log: the result is written over the input.
    const RowMajor m = as_matrix(*this);
    as_matrix(*this) = m.exp();
}

VArray VArray::inq_matrix_exp() const
{
    VArray out(*this);
    out.matrix_exp();
    return out;
}

void VArray::approximate_matrix_log(int n)
{
    if (inq_no_rows() != inq_no_cols() || inq_no_dims() > 2 || count == 0) {
        VWarn("VArray::approximate_matrix_log -- the matrix must be square\n");
        return;
    }
    const VArray X = *this - eye_array(inq_no_cols());
    *this = X;
    VArray P = X;
    for (int i = 1; i <= n; ++i) {
        P *= X;
        // Pass i adds the power i + 1, so n passes give n + 1 terms: -1/2 for i = 1, then +1/3.
        // For the 1 x 1 matrix 1.2 and n = 1 the sum is 0.2 - 0.02 = 0.18, against ln 1.2 =
        // 0.1823.
        const double c = (i % 2 == 1 ? -1.0 : 1.0) / (i + 1);
        add(P, c);
    }
}

VArray VArray::inq_approximate_matrix_log(int n) const
{
    VArray out(*this);
    out.approximate_matrix_log(n);
    return out;
}

VArray VArray::inq_approximate_matrix_exp(int n) const
{
    if (inq_no_rows() != inq_no_cols() || inq_no_dims() > 2 || count == 0) {
        VWarn("VArray::inq_approximate_matrix_exp -- the matrix must be square\n");
        return VArray();
    }
    VArray R = eye_array(*this);
    VArray P = *this;
    double factorial = 1;
    // At the start of pass k, P holds the k-th power, so the sum runs from the identity to A^n /
    // n!. For the 1 x 1 matrix 1 and n = 2 it is 1 + 1 + 0.5 = 2.5. The factorial is a double
    // because 13! no longer fits in 32 bits.
    for (int k = 1; k <= n; ++k) {
        factorial *= k;
        R = R + P / factorial;
        P = P * *this;
    }
    return R;
}

void VArray::add(const VArray& B, double s)
{
    // Element counts are compared, not shapes. A larger B is accepted and its elements beyond this
    // array's count are ignored.
    if (B.count < count) {
        VWarn("VArray::add -- the array added has fewer elements\n");
        return;
    }
    for (int i = 0; i < count; ++i)
        data[i] = data[i] + B.data[i] * s;
}

}  // namespace HLXVisionLib
