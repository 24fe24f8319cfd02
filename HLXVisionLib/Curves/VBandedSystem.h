// VBandedSystem: a square linear system given as entries (equation, unknown,
// value) that is banded once its equations are put in a chosen order, apart
// from a few entries outside the band (the couplings of a spline set's free
// knots to its constrained ones, the wrap of a closed curve). The band
// factorises by VBandMatrix; the entries outside it are taken in by the
// Sherman-Morrison-Woodbury identity, one band solve per unknown they fall
// on plus a dense factorisation of that many unknowns:
//   A = B + E P^T,  x = y - Z (I + P^T Z)^-1 P^T y,  y = B^-1 b, Z = B^-1 E.
// The factors serve any number of right-hand sides, so a system set up once
// per pattern solves each new set of values in a band solve.
//
// factorise fails (false) when the band or the dense part is singular; the
// system may still have a solution, which a general solver can find. The
// caller judges the solution by its residual.
//
// Used from one thread at a time; solve does not change the factors.
#pragma once

#include "HLXVisionLib/Curves/VBandMatrix.h"

#include <Eigen/Dense>

#include <vector>

namespace HLXVisionLib {

class VBandedSystem
{
public:
    struct Entry {
        int row;
        int col;
        double value;
        bool operator==(const Entry& o) const { return row == o.row && col == o.col && value == o.value; }
    };

    VBandedSystem() = default;

    // The system of n unknowns, its entries (at one place they sum) and the
    // place of every equation in the band order (a permutation of 0 .. n-1);
    // kl and ku are the band's widths in that order. False when the sizes do
    // not fit or either part is singular.
    bool factorise(int n, int kl, int ku, std::vector<Entry> entries, std::vector<int> band_rows);
    // Whether this system was factorised from exactly these entries and
    // equation order, so that its factors can be used again.
    bool inq_same_system(const std::vector<Entry>& entries, const std::vector<int>& band_rows) const;
    bool inq_factorised() const { return factorised; }
    int inq_no_unknowns() const { return n; }
    // The number of unknowns outside the band that the identity handles.
    int inq_no_border_columns() const { return static_cast<int>(border_cols.size()); }
    const std::vector<Entry>& inq_entries() const { return entries; }

    // Solves for one right-hand side in the equations' own order; false
    // before a successful factorise or when rhs has the wrong size.
    bool solve(const std::vector<double>& rhs, std::vector<double>* x) const;

private:
    int n = 0;
    bool factorised = false;
    std::vector<Entry> entries;
    std::vector<int> band_rows;
    VBandMatrix band;
    std::vector<int> border_cols;
    // B^-1 E, one column per border unknown, and the factors of I + P^T Z.
    Eigen::MatrixXd z;
    Eigen::FullPivLU<Eigen::MatrixXd> capacitance;
};

}  // namespace HLXVisionLib
