/*
 * Turns a square matrix into one packed factor, with the multipliers of a unit lower triangle
 * below the diagonal and the upper triangle on and above it. The constructor does all the
 * factorising and records the row exchanges in pivots and their sign in parity. backSubstitute and
 * inverse run solve_in_place on a vector of their own, while det needs only the diagonal and
 * parity. The factor's rows stand in exchanged order, so factor and pivots are usable only
 * together.
 */
#include "ZLibrary/Geometry/LUDecomposition.h"

#include <cmath>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

// Each column is finished before the next: first its entries above the diagonal, then the rest,
// from which the pivot is chosen. For rows (0, 2) and (4, 6) the scales are 1/2 and 1/6; column 0
// offers 0 and 4/6, so the rows are exchanged, parity becomes -1 and the diagonal ends as 4 and 2.
LUDecomposition::LUDecomposition(ZMatrix const& a) : factor(), pivots(nullptr), parity(1)
{
    if (a.inq_rows() != a.inq_cols()) {
        ZProgramErrorOutput::do_warn(ZUString("LU factorisation of a matrix that is not square."),
                                     "LUDecomposition", 21);
        return;
    }
    factor = a;
    int n = a.inq_rows();
    if (n == 0)
        return;
    pivots = new int[size_t(n)]();
    double* z = factor.inq_data();
    ZVector scale(n);
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j) {
            double t = std::fabs(z[i * n + j]);
            if (t > big)
                big = t;
        }
        // A row of zeros gets scale 0.0, which avoids a division by zero.
        scale[i] = big == 0.0 ? 0.0 : 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double s = z[i * n + j];
            for (int k = 0; k < i; ++k)
                s -= z[i * n + k] * z[k * n + j];
            z[i * n + j] = s;
        }
        double big = 0.0;
        int p = j;
        for (int i = j; i < n; ++i) {
            double s = z[i * n + j];
            for (int k = 0; k < j; ++k)
                s -= z[i * n + k] * z[k * n + j];
            z[i * n + j] = s;
            double cand = scale[i] * std::fabs(s);
            if (cand >= big) {
                big = cand;
                p = i;
            }
        }
        if (p != j) {
            for (int k = 0; k < n; ++k) {
                double t = z[p * n + k];
                z[p * n + k] = z[j * n + k];
                z[j * n + k] = t;
            }
            parity = -parity;
            // Row j is settled now and its scale is not read again, so one copy is enough instead
            // of a swap.
            scale[p] = scale[j];
        }
        pivots[j] = p;
        if (z[j * n + j] == 0.0)
            z[j * n + j] = 1e-20;
        if (j < n - 1) {
            double f = 1.0 / z[j * n + j];
            for (int i = j + 1; i < n; ++i)
                z[i * n + j] *= f;
        }
    }
}

LUDecomposition::~LUDecomposition()
{
    delete[] pivots;
}

// Replays the exchanges on x while substituting forward, then substitutes backward through the
// upper triangle. The lower diagonal is an implied 1, hence no division in the first loop.
void LUDecomposition::solve_in_place(double* x) const
{
    int n = factor.inq_rows();
    double const* z = factor.inq_data();
    int first = -1;
    for (int i = 0; i < n; ++i) {
        int p = pivots[i];
        double s = x[p];
        x[p] = x[i];
        // first is the index of the first nonzero value. Zeros before it add nothing to the sums,
        // which saves work for the unit vectors of inverse.
        if (first != -1) {
            for (int j = first; j < i; ++j)
                s -= z[i * n + j] * x[j];
        } else if (s != 0.0) {
            first = i;
        }
        x[i] = s;
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = x[i];
        for (int j = i + 1; j < n; ++j)
            s -= z[i * n + j] * x[j];
        x[i] = s / z[i * n + i];
    }
}

ZVector LUDecomposition::backSubstitute(ZVector const& b) const
{
    int n = factor.inq_rows();
    if (b.inq_size() != n) {
        ZProgramErrorOutput::do_warn(ZUString("Right-hand side of another size than the factor."),
                                     "LUDecomposition", 104);
        return ZVector(n);
    }
    ZVector x(b);
    if (n > 0)
        solve_in_place(x.inq_data());
    return x;
}

ZMatrix LUDecomposition::inverse() const
{
    int n = factor.inq_rows();
    ZMatrix inv(n, n);
    ZVector unit(n);
    ZVector col(n);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            unit[i - 1] = 0.0;
        unit[i] = 1.0;
        col = unit;
        solve_in_place(col.inq_data());
        for (int r = 0; r < n; ++r)
            inv(r, i) = col[r];
    }
    return inv;
}

double LUDecomposition::det() const
{
    int n = factor.inq_rows();
    // Each exchange flips the sign: the factor with diagonal 4, 2 and parity -1 gives -8. An empty
    // factor gives 1.
    double d = parity;
    for (int i = 0; i < n; ++i)
        d *= factor(i, i);
    return d;
}
