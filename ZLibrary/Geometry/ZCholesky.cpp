/*
 * Factors a symmetric matrix into a lower triangle and derives solutions and the inverse from it.
 * decompose has to succeed first, since the other methods read only the stored factor; the inverse
 * is built by inq_LinvT and then multiplied out by inq_LinvTLinv.
 */
#include "ZLibrary/Geometry/ZCholesky.h"

#include <cmath>

bool ZCholesky::init(ZMatrix const& a)
{
    return decompose(a, 0, a.inq_rows() - 1);
}

bool ZCholesky::decompose(ZMatrix const& a, int first, int last)
{
    if (a.inq_rows() != a.inq_cols())
        return false;
    int n = a.inq_rows();
    factor.set_size(n, n);
    if (n == 0)
        return true;
    if (last > n - 1)
        last = n - 1;
    for (int j = 0; j < n; ++j) {
        double v = a(j, j);
        for (int k = 0; k < j; ++k)
            v -= factor(j, k) * factor(j, k);
        // Tested before the square root and the division by ljj, which both need a positive value.
        if (v <= 0.0) {
            factor.set_size(0, 0);
            return false;
        }
        double ljj = std::sqrt(v);
        factor(j, j) = ljj;
        int k0 = j + 1 > first ? j + 1 : first;
        for (int k = k0; k <= last; ++k) {
            double s = a(k, j);
            for (int mm = 0; mm < j; ++mm)
                s -= factor(k, mm) * factor(j, mm);
            factor(k, j) = s / ljj;
        }
    }
    return true;
}

bool ZCholesky::back_substitute(ZVector const& b, ZVector* x) const
{
    int n = factor.inq_rows();
    if (n == 0 || !x || b.inq_size() != n || x->inq_size() != n)
        return false;
    // All work is done in y, so x changes only on success and may be the same vector as b.
    ZVector y(n);
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k)
            s -= factor(i, k) * y[k];
        y[i] = s / factor(i, i);
    }
    // Runs in place: the elements of y after j already hold the solution, those up to j still the
    // forward result.
    for (int j = n - 1; j >= 0; --j) {
        double s = y[j];
        for (int k = j + 1; k < n; ++k)
            s -= factor(k, j) * y[k];
        y[j] = s / factor(j, j);
    }
    *x = y;
    return true;
}

ZMatrix ZCholesky::inq_inverse() const
{
    return inq_LinvTLinv();
}

// Inverts L row by row and stores each row as a column. Row i uses the columns before i, so i must
// ascend. For L with rows (2, 0) and (1, 3), mt(0, 1) is -(1 * 0.5) / 3, about -0.167.
ZMatrix ZCholesky::inq_LinvT() const
{
    int n = factor.inq_rows();
    ZMatrix mt(n, n);
    for (int i = 0; i < n; ++i) {
        double lii = factor(i, i);
        for (int j = 0; j < i; ++j) {
            double s = 0.0;
            for (int k = j; k < i; ++k)
                s += factor(i, k) * mt(j, k);
            mt(j, i) = -s / lii;
        }
        mt(i, i) = 1.0 / lii;
    }
    return mt;
}

ZMatrix ZCholesky::inq_LinvTLinv() const
{
    int n = factor.inq_rows();
    ZMatrix mt = inq_LinvT();
    ZMatrix r(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double s = 0.0;
            // mt is zero below its diagonal, so terms with k < j vanish.
            for (int k = j; k < n; ++k)
                s += mt(i, k) * mt(j, k);
            r(j, i) = s;
            r(i, j) = s;
        }
    return r;
}
