// LU factorisation with row pivoting and implicit row scaling (Crout's
// method). A zero pivot is replaced by 1e-20, so a singular matrix is never
// reported: its solutions and inverse come out with very large entries.
#pragma once

#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"

class LUDecomposition
{
public:
    // Factorises the square matrix a. A matrix that is not square is
    // reported and gives an empty factorisation.
    explicit LUDecomposition(ZMatrix const& a);
    ~LUDecomposition();

    LUDecomposition(LUDecomposition const&) = delete;
    LUDecomposition& operator=(LUDecomposition const&) = delete;

    // x with A x = b; b must have n elements (otherwise reported, and the
    // result is n zeros).
    ZVector backSubstitute(ZVector const& b) const;
    // A^-1, column i solving for the i-th unit vector.
    ZMatrix inverse() const;
    // Parity times the product of the factor's diagonal.
    double det() const;

    int inq_size() const { return factor.inq_rows(); }
    int inq_parity() const { return parity; }
    // Row exchanged with row j at step j.
    int inq_pivot(int j) const { return pivots[j]; }
    ZMatrix const& inq_factor() const { return factor; }

private:
    void solve_in_place(double* x) const;

    ZMatrix factor;
    int* pivots;
    int parity;
};
