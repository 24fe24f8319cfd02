#include "ZLibrary/Geometry/ZSymTriDiagMat.h"

#include <cmath>
#include <vector>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZMatrixKernels.h"

namespace {

// sqrt(x^2 + y^2) without overflow or destructive underflow.
double pythag(double x, double y)
{
    double ax = std::fabs(x);
    double ay = std::fabs(y);
    if (ax > ay) {
        double r = ay / ax;
        return ax * std::sqrt(1.0 + r * r);
    }
    if (ay == 0.0)
        return 0.0;
    double r = ax / ay;
    return ay * std::sqrt(1.0 + r * r);
}

}  // namespace

ZSymTriDiagMat::ZSymTriDiagMat(ZMatrix const& a)
{
    create(a);
}

void ZSymTriDiagMat::create(ZMatrix const& a)
{
    local_create(a, true);
    has_transform = true;
}

void ZSymTriDiagMat::createDiagOnly(ZMatrix const& a)
{
    local_create(a, false);
    has_transform = false;
}

void ZSymTriDiagMat::local_create(ZMatrix const& a, bool with_transform)
{
    if (a.inq_rows() != a.inq_cols()) {
        ZProgramErrorOutput::do_warn(
            ZUString("Tridiagonal reduction of a matrix that is not square."), "ZSymTriDiagMat", 52);
        transform.set_size(0, 0);
        d.set_size(0, true);
        e.set_size(0, true);
        return;
    }
    int n = a.inq_rows();
    transform = a;
    ZMatrix& z = transform;
    const long ldz = n;
    d = ZVector(n);
    e = ZVector(n);
    // The classic reduction reads the lower triangle and walks its columns.
    // Here the part still to be reduced is kept symmetric, so that every
    // inner loop runs along a row; each element receives exactly the
    // operations of the column-wise formulation, in the same order, and so
    // the same values. Only the lower triangle of a is read.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            z(j, i) = z(i, j);
    if (n >= 2) {
        for (int i = n - 1; i >= 1; --i) {
            int l = i - 1;
            double* zi = z.inq_row_ptr(i);
            double h = 0.0;
            double scale = 0.0;
            for (int k = 0; k <= l; ++k)
                scale += std::fabs(zi[k]);
            if (scale == 0.0) {
                e[i] = zi[l];
            } else {
                for (int k = 0; k <= l; ++k) {
                    zi[k] /= scale;
                    h += zi[k] * zi[k];
                }
                double f = zi[l];
                double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                zi[l] = f - g;
                f = 0.0;
                // g_j = sum over k ascending of z_jk z_ik, for all j at once:
                // the block is symmetric, so row k holds z_jk for every j.
                double* ev = e.inq_data();
                for (int j = 0; j <= l; ++j)
                    ev[j] = 0.0;
                zmatrix::accumulate_rows(ev, z.inq_row_ptr(0), ldz, zi, l + 1, l + 1);
                for (int j = 0; j <= l; ++j) {
                    ev[j] = ev[j] / h;
                    f += ev[j] * zi[j];
                }
                // Kept for the accumulation of the transform.
                for (int j = 0; j <= l; ++j)
                    z(j, i) = zi[j] / h;
                double hh = f / (h + h);
                zmatrix::axmy(ev, zi, hh, l + 1);
                // Row j less f_j e + g_j z_i; past the diagonal this is the
                // mirror of element (k, j), which receives the same two
                // products and their sum (both commute exactly).
                for (int j = 0; j <= l; ++j)
                    zmatrix::rank2_row(z.inq_row_ptr(j), ev, zi, zi[j], ev[j], l + 1);
            }
            d[i] = h;
        }
    }
    if (n > 0) {
        d[0] = 0.0;
        e[0] = 0.0;
    }
    std::vector<double> gv(size_t(n > 0 ? n : 1));
    for (int i = 0; i < n; ++i) {
        if (with_transform) {
            if (d[i] != 0.0 && i > 0) {
                // g_j = sum over k of z_ik z_kj for every column j at once,
                // then column j less g_j times column i, row by row.
                double const* zi = z.inq_row_ptr(i);
                for (int j = 0; j < i; ++j)
                    gv[size_t(j)] = 0.0;
                zmatrix::accumulate_rows(gv.data(), z.inq_row_ptr(0), ldz, zi, i, i);
                for (int k = 0; k < i; ++k) {
                    double* zk = z.inq_row_ptr(k);
                    zmatrix::axmy(zk, gv.data(), zk[i], i);
                }
            }
            d[i] = z(i, i);
            z(i, i) = 1.0;
            for (int j = 0; j < i; ++j) {
                z(j, i) = 0.0;
                z(i, j) = 0.0;
            }
        } else {
            d[i] = z(i, i);
        }
    }
}

void ZSymTriDiagMat::calcEigens(ZMatrix* vectors, ZVector* values, bool want_vectors) const
{
    int n = d.inq_size();
    if (want_vectors && !has_transform) {
        ZProgramErrorOutput::do_warn(
            ZUString("Eigenvectors asked of a reduction without transform."), "ZSymTriDiagMat", 130);
        want_vectors = false;
    }
    if (want_vectors && !vectors)
        want_vectors = false;
    ZVector local_values;
    ZVector& dd = values ? *values : local_values;
    dd = d;
    ZVector ee(n);
    for (int i = 1; i < n; ++i)
        ee[i - 1] = e[i];
    if (want_vectors)
        *vectors = transform;
    if (n <= 1)
        return;
    // The rotations work on the transposed transform, where they combine two
    // contiguous rows instead of two strided columns; the arithmetic is the
    // same element by element.
    ZMatrix zt;
    if (want_vectors)
        zt = transform.inq_transpose();
    double* zm = want_vectors ? zt.inq_data() : nullptr;
    int zcols = zt.inq_cols();
    for (int l = 0; l < n; ++l) {
        int iter = 0;
        for (;;) {
            int m = l;
            for (; m < n - 1; ++m) {
                if (std::fabs(ee[m]) < 1e-30) {
                    ee[m] = 0.0;
                    break;
                }
            }
            if (m == l)
                break;
            if (iter == 50) {
                if (want_vectors)
                    *vectors = zt.inq_transpose();
                throw ZException("ZMATH", 3);
            }
            ++iter;
            double g = (dd[l + 1] - dd[l]) / (2.0 * ee[l]);
            double r = pythag(g, 1.0);
            g = dd[m] - dd[l] + ee[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
            double s = 1.0;
            double c = 1.0;
            double p = 0.0;
            bool restarted = false;
            for (int i = m - 1; i >= l; --i) {
                double f = s * ee[i];
                double b = c * ee[i];
                r = pythag(f, g);
                ee[i + 1] = r;
                if (std::fabs(r) < 1e-30) {
                    dd[i + 1] -= p;
                    ee[m] = 0.0;
                    restarted = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = dd[i + 1] - p;
                r = (dd[i] - g) * s + 2.0 * c * b;
                p = s * r;
                dd[i + 1] = g + p;
                g = c * r - b;
                if (zm) {
                    double* zi = zm + size_t(i) * zcols;
                    zmatrix::rotate(zi, zi + zcols, s, c, zcols);
                }
            }
            if (restarted)
                continue;
            dd[l] -= p;
            ee[l] = g;
            ee[m] = 0.0;
        }
    }
    if (want_vectors)
        *vectors = zt.inq_transpose();
}

void ZSymTriDiagMat::calcEigenValues(ZVector* values) const
{
    calcEigens(nullptr, values, false);
}

void ZSymTriDiagMat::calcEigenVectors(ZMatrix* vectors, ZVector* values) const
{
    calcEigens(vectors, values, true);
}
