/*
 * Gathers entries in band storage, factorises them in place and solves with the factors. The
 * factorised flag separates the two phases: add and inq work on entries before it is set, solve on
 * factors after it. at does no range check, so each loop keeps to the band itself.
 */
#include "HLXVisionLib/Curves/VBandMatrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace HLXVisionLib {

// ld and ab are computed from members declared before them, so the declaration order matters. With
// kl = ku = 1, ld is 4 and entry (2, 1) lies at 1 * 4 + 2 + 1 = 7.
VBandMatrix::VBandMatrix(int size, int lower, int upper)
    : n(std::max(size, 0)), kl(std::max(lower, 0)), ku(std::max(upper, 0)), ld(2 * kl + ku + 1),
      ab(static_cast<size_t>(n) * static_cast<size_t>(ld), 0.0)
{
}

bool VBandMatrix::inq_in_band(int row, int col) const
{
    return row >= 0 && col >= 0 && row < n && col < n && row - col <= kl && col - row <= ku;
}

bool VBandMatrix::add(int row, int col, double v)
{
    if (factorised || !inq_in_band(row, col))
        return false;
    at(row, col) += v;
    return true;
}

double VBandMatrix::inq(int row, int col) const
{
    return !factorised && inq_in_band(row, col) ? at(row, col) : 0.0;
}

bool VBandMatrix::factorise()
{
    if (factorised)
        return true;
    pivots.assign(static_cast<size_t>(n), 0);
    // The last column that the row exchanges so far have filled.
    int ju = 0;
    for (int j = 0; j < n; ++j) {
        const int km = std::min(kl, n - 1 - j);
        int p = 0;
        double best = std::fabs(at(j, j));
        for (int r = 1; r <= km; ++r) {
            const double v = std::fabs(at(j + r, j));
            if (v > best) {
                best = v;
                p = r;
            }
        }
        pivots[static_cast<size_t>(j)] = j + p;
        // Written as a negated test so that a NaN on the diagonal fails too. The entries are by
        // then partly eliminated, so another attempt needs a newly filled matrix.
        if (!(best > 0.0) || !std::isfinite(best))
            return false;
        // Row j + p reaches up to column j + p + ku: with j = 0, ku = 1 and p = 1 the exchange
        // fills column 2.
        ju = std::max(ju, std::min(j + ku + p, n - 1));
        if (p != 0)
            for (int c = j; c <= ju; ++c)
                std::swap(at(j, c), at(j + p, c));
        const double inv = 1.0 / at(j, j);
        for (int r = 1; r <= km; ++r)
            at(j + r, j) *= inv;
        for (int c = j + 1; c <= ju; ++c) {
            const double u = at(j, c);
            if (u == 0.0)
                continue;
            for (int r = 1; r <= km; ++r)
                at(j + r, c) -= at(j + r, j) * u;
        }
    }
    factorised = true;
    return true;
}

bool VBandMatrix::solve(double* b) const
{
    if (!factorised)
        return false;
    for (int j = 0; j < n; ++j) {
        // Exchanges and eliminations alternate as in factorise, because the multipliers of earlier
        // columns were not exchanged with later rows.
        const int l = pivots[static_cast<size_t>(j)];
        if (l != j)
            std::swap(b[l], b[j]);
        const double v = b[j];
        if (v == 0.0)
            continue;
        const int km = std::min(kl, n - 1 - j);
        for (int r = 1; r <= km; ++r)
            b[j + r] -= at(j + r, j) * v;
    }
    // Row exchanges can widen the upper factor from ku to kl + ku diagonals.
    const int upper = kl + ku;
    for (int j = n - 1; j >= 0; --j) {
        b[j] /= at(j, j);
        const double v = b[j];
        if (v == 0.0)
            continue;
        for (int i = std::max(0, j - upper); i < j; ++i)
            b[i] -= at(i, j) * v;
    }
    return true;
}

}  // namespace HLXVisionLib
