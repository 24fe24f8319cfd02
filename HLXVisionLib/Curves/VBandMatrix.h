// VBandMatrix: a square matrix whose entries lie within kl diagonals below
// and ku above the main one, factorised by Gaussian elimination with partial
// pivoting in band storage (the scheme of LAPACK's gbtrf / gbtrs), so that a
// spline system of n unknowns factorises in O(n kl (kl + ku)) and each
// further right-hand side solves in O(n (2 kl + ku)).
//
// Entries are accumulated with add (entries at one place sum) until
// factorise; the factors then serve any number of solves. A pivot that is
// exactly zero, or not finite, fails the factorisation (the matrix is then
// singular in exact arithmetic or not a system at all); how close to singular
// a solved system was is for the caller to judge from its residual.
//
// Used from one thread at a time; the factors are read-only in solve.
#pragma once

#include <cstddef>
#include <vector>

namespace HLXVisionLib {

class VBandMatrix
{
public:
    VBandMatrix() = default;
    // An n x n zero matrix of the given bandwidths (negative values count
    // as zero).
    VBandMatrix(int n, int kl, int ku);

    int inq_size() const { return n; }
    int inq_lower_bandwidth() const { return kl; }
    int inq_upper_bandwidth() const { return ku; }
    // Whether (row, col) is inside the matrix and its band.
    bool inq_in_band(int row, int col) const;
    // Adds v to entry (row, col); false (and nothing changed) outside the
    // band or after factorise.
    bool add(int row, int col, double v);
    // The entry at (row, col) before factorisation; 0 outside the band.
    double inq(int row, int col) const;

    bool factorise();
    bool inq_factorised() const { return factorised; }
    // Solves A x = b in place (b has inq_size() values); false when the
    // matrix has not been factorised.
    bool solve(double* b) const;

private:
    double& at(int row, int col) { return ab[static_cast<size_t>(col) * ld + (kl + ku + row - col)]; }
    double at(int row, int col) const { return ab[static_cast<size_t>(col) * ld + (kl + ku + row - col)]; }

    int n = 0;
    int kl = 0;
    int ku = 0;
    // Column-major band with kl extra rows on top for the fill of the
    // row exchanges: entry (i, j) at j * ld + kl + ku + i - j.
    int ld = 1;
    std::vector<double> ab;
    std::vector<int> pivots;
    bool factorised = false;
};

}  // namespace HLXVisionLib
