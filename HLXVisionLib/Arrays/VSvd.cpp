/*
 * Factors a matrix by reducing it to bidiagonal form with Householder reflections, then driving
 * the superdiagonal to zero with shifted QR sweeps. The reflections stay in a until two backward
 * passes expand them into the right and left factors, so the phases must run in this order.
 * Between phases w carries the diagonal and rv1 the superdiagonal. The ZMatrix entry point copies
 * into 1-based column arrays, runs the decomposition in place and copies the results back.
 */
#include "HLXVisionLib/Arrays/VSvd.h"

#include "ZLibrary/Geometry/ZMatrix.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace HLXVisionLib {

// The larger magnitude is factored out, so only a ratio of at most 1 is squared: 3e200 and 4e200
// give 4e200 * sqrt(1.5625) = 5e200, though their squares would overflow. Two zeros return early,
// before 0 / 0.
double svd_pythag(double a, double b)
{
    const double absa = std::fabs(a), absb = std::fabs(b);
    if (absa > absb)
        return absa * std::sqrt(1.0 + (absb / absa) * (absb / absa));
    if (absb == 0.0)
        return 0.0;
    return absb * std::sqrt(1.0 + (absa / absb) * (absa / absb));
}

namespace {

// The magnitude of a with the sign of b; a zero b counts as positive, so the result is not lost
// when b is 0.
inline double sign_of(double a, double b)
{
    return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

}  // namespace

void svdcmp(double** a_cols, int m, int n, double* w, double** v_cols)
{
    // Row-and-column views of the column storage.
    auto a = [a_cols](int i, int j) -> double& { return a_cols[j][i]; };
    auto v = [v_cols](int i, int j) -> double& { return v_cols[j][i]; };
    std::vector<double> rv1(static_cast<size_t>(n) + 1, 0.0);
    int l = 1;
    double g = 0.0, scale = 0.0, anorm = 0.0, s, f, h;

    // Householder reduction to bidiagonal form.
    for (int i = 1; i <= n; ++i) {
        l = i + 1;
        // Stores the superdiagonal element left by the previous pass's row step. For i = 1 both
        // factors are 0, so rv1[1] is 0, which the split search below relies on.
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m) {
            for (int k = i; k <= m; ++k)
                scale += std::fabs(a(k, i));
            if (scale != 0.0) {
                for (int k = i; k <= m; ++k) {
                    a(k, i) /= scale;
                    s += a(k, i) * a(k, i);
                }
                f = a(i, i);
                // g takes the sign opposite to f, so f - g adds magnitudes without cancellation
                // and h is strictly negative. A column (3, 4) has scale 7, g = -5/7 and h =
                // -40/49, and w becomes -5.
                g = -sign_of(std::sqrt(s), f);
                h = f * g - s;
                a(i, i) = f - g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = i; k <= m; ++k)
                        s += a(k, i) * a(k, j);
                    f = s / h;
                    for (int k = i; k <= m; ++k)
                        a(k, j) += f * a(k, i);
                }
                for (int k = i; k <= m; ++k)
                    a(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        // The last column has nothing to its right, so it needs no row reflection.
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k)
                scale += std::fabs(a(i, k));
            if (scale != 0.0) {
                for (int k = l; k <= n; ++k) {
                    a(i, k) /= scale;
                    s += a(i, k) * a(i, k);
                }
                f = a(i, l);
                g = -sign_of(std::sqrt(s), f);
                h = f * g - s;
                a(i, l) = f - g;
                // rv1[l..n] is scratch space here; each entry is overwritten with its real
                // superdiagonal value when i reaches it.
                for (int k = l; k <= n; ++k)
                    rv1[k] = a(i, k) / h;
                for (int j = l; j <= m; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k)
                        s += a(j, k) * a(i, k);
                    for (int k = l; k <= n; ++k)
                        a(j, k) += s * rv1[k];
                }
                for (int k = l; k <= n; ++k)
                    a(i, k) *= scale;
            }
        }
        // The largest column sum of the bidiagonal form sets the scale for the convergence tests:
        // a value counts as zero when adding it to anorm changes nothing.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Accumulation of the right-hand transformations.
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            // g and l still describe row i + 1 from the previous pass. A zero g means no
            // reflection was made, so column i stays a unit vector.
            if (g != 0.0) {
                // Dividing twice instead of by the product a(i, l) * g avoids an underflow in that
                // product.
                for (int j = l; j <= n; ++j)
                    v(j, i) = (a(i, j) / a(i, l)) / g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0;
                    for (int k = l; k <= n; ++k)
                        s += a(i, k) * v(k, j);
                    for (int k = l; k <= n; ++k)
                        v(k, j) += s * v(k, i);
                }
            }
            for (int j = l; j <= n; ++j)
                v(i, j) = v(j, i) = 0.0;
        }
        v(i, i) = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int i = std::min(m, n); i >= 1; --i) {
        l = i + 1;
        g = w[i];
        // These entries held the row reflection, which the right-hand pass has already used;
        // running the left-hand pass first would destroy it.
        for (int j = l; j <= n; ++j)
            a(i, j) = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= n; ++j) {
                s = 0.0;
                for (int k = l; k <= m; ++k)
                    s += a(k, i) * a(k, j);
                // a(i, i) * w[i] is the h of the reduction with the scaling undone, so h need not
                // have been stored.
                f = (s / a(i, i)) * g;
                for (int k = i; k <= m; ++k)
                    a(k, j) += f * a(k, i);
            }
            for (int j = i; j <= m; ++j)
                a(j, i) *= g;
        } else {
            for (int j = i; j <= m; ++j)
                a(j, i) = 0.0;
        }
        ++a(i, i);
    }

    // Diagonalisation of the bidiagonal form: at most 30 sweeps per value.
    for (int k = n; k >= 1; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool flag = true;
            int nm = 0;
            // Looks upward from k for a negligible superdiagonal element, where the block splits.
            // For finite data rv1[1] = 0 ends the search at l = 1, before w[0] is consulted.
            for (l = k; l >= 1; --l) {
                nm = l - 1;
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    flag = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm)
                    break;
            }
            double c, x, y, z;
            // w[l - 1] is negligible but rv1[l] is not: rotations of column nm with columns l to k
            // of a push rv1[l] out of the block. Starting with c = 0 clears it on the first pass.
            if (flag) {
                c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm)
                        break;
                    g = w[i];
                    h = svd_pythag(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 1; j <= m; ++j) {
                        y = a(j, nm);
                        z = a(j, i);
                        a(j, nm) = y * c + z * s;
                        a(j, i) = z * c - y * s;
                    }
                }
            }
            z = w[k];
            // The block has shrunk to one value, so w[k] has converged. Negating both it and its
            // right vector keeps the product unchanged while making the value non-negative.
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int j = 1; j <= n; ++j)
                        v(j, k) = -v(j, k);
                }
                break;
            }
            x = w[l];
            nm = k - 1;
            y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            // The shift comes from the trailing 2 x 2 part of the block. Below, sign_of gives g
            // the sign of f, and as g is at least 1 the inner divisor cannot vanish.
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = svd_pythag(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
            c = s = 1.0;
            // Chases the bulge down the block: each pass rotates two columns of v, then two of a,
            // so the factors follow every change to w and rv1.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = svd_pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 1; jj <= n; ++jj) {
                    x = v(jj, j);
                    z = v(jj, i);
                    v(jj, j) = x * c + z * s;
                    v(jj, i) = z * c - x * s;
                }
                z = svd_pythag(f, h);
                w[j] = z;
                // With z = 0 any rotation will do, so the previous c and s are kept instead of
                // dividing by zero.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 1; jj <= m; ++jj) {
                    y = a(jj, j);
                    z = a(jj, i);
                    a(jj, j) = y * c + z * s;
                    a(jj, i) = z * c - y * s;
                }
            }
            // The first pass of the chase wrote its starting length into rv1[l], which is no
            // matrix element; zero restores the split above the block.
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
}

void compute_svd(ZMatrix* A, ZMatrix* U, ZMatrix* W, ZMatrix* V)
{
    const int m = A->inq_rows(), n = A->inq_cols();
    // An empty matrix leaves U, W and V untouched.
    if (m <= 0 || n <= 0)
        return;
    std::vector<std::vector<double>> a_store(static_cast<size_t>(n) + 1, std::vector<double>(static_cast<size_t>(m) + 1, 0.0));
    std::vector<std::vector<double>> v_store(static_cast<size_t>(n) + 1, std::vector<double>(static_cast<size_t>(n) + 1, 0.0));
    std::vector<double*> a(static_cast<size_t>(n) + 1), v(static_cast<size_t>(n) + 1);
    for (int j = 0; j <= n; ++j) {
        a[j] = a_store[j].data();
        v[j] = v_store[j].data();
    }
    std::vector<double> w(static_cast<size_t>(n) + 1, 0.0);
    // A is copied completely before any output is written. Element (0, 0) lands in a[1][1], with
    // the column index first.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            a[j + 1][i + 1] = (*A)(i, j);
    svdcmp(a.data(), m, n, w.data(), v.data());
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            (*U)(i, j) = a[j + 1][i + 1];
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            (*V)(r, c) = v[c + 1][r + 1];
    // Off-diagonal entries keep what the caller put there, so W must arrive with zeros in them for
    // the product to give A.
    for (int j = 0; j < n && j < W->inq_rows() && j < W->inq_cols(); ++j)
        (*W)(j, j) = w[j + 1];
}

}  // namespace HLXVisionLib
