// Helpers shared by the matrix tests: literal matrices, seeded random
// matrices, comparisons, and conversion to Eigen for reference results.
#pragma once

#include <Eigen/Dense>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>

#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"

namespace mattest {

// Fills the matrix row by row from a flat list, so mat(2, 2, {2, 4, 3, 1}) has the rows 2 4 and 3
// 1. Surplus values are dropped; with too few, the remaining elements stay as the constructor left
// them.
inline ZMatrix mat(int rows, int cols, std::initializer_list<double> values)
{
    ZMatrix m(rows, cols);
    int k = 0;
    for (double v : values) {
        if (k >= rows * cols)
            break;
        m.inq_data()[k++] = v;
    }
    return m;
}

// The same seed, shape and range repeat the same matrix on one standard library. The
// distribution's algorithm is not fixed by the C++ standard, so tests should not rely on
// particular values.
inline ZMatrix random_matrix(int rows, int cols, unsigned seed, double lo = -1.0, double hi = 1.0)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    ZMatrix m(rows, cols);
    for (int i = 0; i < rows * cols; ++i)
        m.inq_data()[i] = dist(gen);
    return m;
}

inline ZVector random_vector(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    ZVector v(n);
    for (int i = 0; i < n; ++i)
        v[i] = dist(gen);
    return v;
}

// A random symmetric matrix.
inline ZMatrix random_symmetric(int n, unsigned seed)
{
    ZMatrix a = random_matrix(n, n, seed);
    // A second matrix is needed, since averaging in place would read elements already overwritten.
    ZMatrix s(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            s(i, j) = 0.5 * (a(i, j) + a(j, i));
    return s;
}

// A random symmetric positive definite matrix, well conditioned.
inline ZMatrix random_spd(int n, unsigned seed)
{
    ZMatrix a = random_matrix(n, n, seed);
    ZMatrix s = a.inq_symmetric_product_AtA();
    // The product has no negative eigenvalues, and adding n to the diagonal raises each one by n,
    // so the smallest is about n or more.
    for (int i = 0; i < n; ++i)
        s(i, i) += n;
    return s;
}

// Eigen stores by column unless told otherwise; this type stores by row.
typedef Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> EMat;

inline EMat to_eigen(ZMatrix const& m)
{
    // Copies element by element through the accessors, so the result does not depend on how either
    // side lays out its storage.
    EMat e(m.inq_rows(), m.inq_cols());
    for (int i = 0; i < m.inq_rows(); ++i)
        for (int j = 0; j < m.inq_cols(); ++j)
            e(i, j) = m(i, j);
    return e;
}

inline Eigen::VectorXd to_eigen(ZVector const& v)
{
    Eigen::VectorXd e(v.inq_size());
    for (int i = 0; i < v.inq_size(); ++i)
        e(i) = v[i];
    return e;
}

// Largest element-wise difference; infinity when the shapes differ.
inline double max_diff(ZMatrix const& a, EMat const& b)
{
    if (a.inq_rows() != b.rows() || a.inq_cols() != b.cols())
        return INFINITY;
    double d = 0.0;
    for (int i = 0; i < a.inq_rows(); ++i)
        for (int j = 0; j < a.inq_cols(); ++j)
            d = std::fmax(d, std::fabs(a(i, j) - b(i, j)));
    return d;
}

inline double max_diff(ZMatrix const& a, ZMatrix const& b)
{
    // Converts the second operand so that the shape check and the comparison exist only once.
    return max_diff(a, to_eigen(b));
}

inline double max_diff(ZVector const& a, Eigen::VectorXd const& b)
{
    // Infinity makes any upper-bound check in a test fail, so a wrong size cannot pass as a small
    // difference.
    if (a.inq_size() != b.size())
        return INFINITY;
    double d = 0.0;
    for (int i = 0; i < a.inq_size(); ++i)
        d = std::fmax(d, std::fabs(a[i] - b(i)));
    return d;
}

// True when both have the same shape and the same bits in every element.
inline bool same_bits(ZMatrix const& a, ZMatrix const& b)
{
    if (a.inq_rows() != b.inq_rows() || a.inq_cols() != b.inq_cols())
        return false;
    int n = a.inq_rows() * a.inq_cols();
    // Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while NaNs with equal bits match.
    // Empty matrices skip memcmp, whose pointers must be valid even for length 0.
    return n == 0 || std::memcmp(a.inq_data(), b.inq_data(), sizeof(double) * size_t(n)) == 0;
}

inline bool same_bits(ZVector const& a, ZVector const& b)
{
    if (a.inq_size() != b.inq_size())
        return false;
    int n = a.inq_size();
    return n == 0 || std::memcmp(a.inq_data(), b.inq_data(), sizeof(double) * size_t(n)) == 0;
}

// The plain triple loop, inner index ascending from 0.0.
inline ZMatrix naive_product(ZMatrix const& a, ZMatrix const& b)
{
    // The columns of a must match the rows of b; this is not checked here.
    ZMatrix p(a.inq_rows(), b.inq_cols());
    for (int i = 0; i < a.inq_rows(); ++i)
        for (int j = 0; j < b.inq_cols(); ++j) {
            // Floating-point sums depend on the order of the additions, so this order must stay
            // fixed for bitwise comparisons to mean anything.
            double s = 0.0;
            for (int k = 0; k < a.inq_cols(); ++k)
                s += a(i, k) * b(k, j);
            p(i, j) = s;
        }
    return p;
}

}  // namespace mattest
