// Householder reduction of a symmetric matrix to tridiagonal form and the
// QL iteration with implicit shifts for its eigenvalues and eigenvectors.
#pragma once

#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"

class ZSymTriDiagMat
{
public:
    ZSymTriDiagMat() = default;
    // Reduces a, accumulating the orthogonal transform.
    explicit ZSymTriDiagMat(ZMatrix const& a);

    void create(ZMatrix const& a);
    // Reduces a without the transform: only eigenvalues can follow.
    void createDiagOnly(ZMatrix const& a);
    // The reduction itself; with_transform says whether Q is accumulated.
    // A matrix that is not square is reported and reduced to nothing.
    void local_create(ZMatrix const& a, bool with_transform);

    // QL iteration on copies of the diagonal and off-diagonal: values gets
    // the eigenvalues unsorted; with want_vectors, vectors gets the
    // eigenvectors as columns (needs the accumulated transform). Throws
    // ZException("ZMATH", 3) after 50 iterations on one eigenvalue.
    void calcEigens(ZMatrix* vectors, ZVector* values, bool want_vectors) const;
    void calcEigenValues(ZVector* values) const;
    void calcEigenVectors(ZMatrix* vectors, ZVector* values) const;

    bool inq_has_transform() const { return has_transform; }
    // Q with Q^T A Q tridiagonal when the transform was accumulated;
    // otherwise the reduction's working matrix.
    ZMatrix const& inq_transform() const { return transform; }
    ZVector const& inq_diagonal() const { return d; }
    // e[i] couples rows i - 1 and i; e[0] is 0.0.
    ZVector const& inq_off_diagonal() const { return e; }

private:
    bool has_transform = false;
    ZMatrix transform;
    ZVector d;
    ZVector e;
};
