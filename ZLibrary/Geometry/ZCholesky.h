// Cholesky factorisation A = L L^T of a symmetric positive definite matrix.
// Only the lower triangle and the diagonal of A are read; L's upper
// triangle is 0.0. After a failed factorisation the factor is 0 x 0.
#pragma once

#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"

class ZCholesky
{
public:
    ZCholesky() = default;

    // decompose(a, 0, rows - 1).
    bool init(ZMatrix const& a);
    // False when a is not square (factor unchanged) or meets a pivot that is
    // not positive (factor 0 x 0). Below-diagonal entries are computed for
    // the rows first .. last only.
    bool decompose(ZMatrix const& a, int first, int last);
    // Solves L L^T x = b; false (x unchanged) unless b and x both have n
    // elements and the factor is not empty.
    bool back_substitute(ZVector const& b, ZVector* x) const;
    // A^-1, the same as inq_LinvTLinv.
    ZMatrix inq_inverse() const;
    // A^-1 = L^-T L^-1, exactly symmetric.
    ZMatrix inq_LinvTLinv() const;
    // L^-T (upper triangular).
    ZMatrix inq_LinvT() const;

    ZMatrix const& inq_factor() const { return factor; }

private:
    ZMatrix factor;
};
