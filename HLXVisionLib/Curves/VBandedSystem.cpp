/*
 * Splits a system into a band and a few border columns, and combines their solutions. factorise
 * stores the band factors, the solved border columns z and the dense factors; solve then uses all
 * three for each right-hand side. The factorised flag is cleared first and set last, so a failed
 * attempt leaves nothing that solve would use.
 */
#include "HLXVisionLib/Curves/VBandedSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace HLXVisionLib {

bool VBandedSystem::factorise(int size, int kl, int ku, std::vector<Entry> system, std::vector<int> rows)
{
    factorised = false;
    border_cols.clear();
    z.resize(0, 0);
    n = size;
    entries = std::move(system);
    band_rows = std::move(rows);
    if (n <= 0 || band_rows.size() != static_cast<size_t>(n))
        return false;
    std::vector<char> seen(static_cast<size_t>(n), 0);
    // Each place may occur only once; with a duplicate, two equations would be summed into one
    // band row.
    for (int r : band_rows) {
        if (r < 0 || r >= n || seen[static_cast<size_t>(r)])
            return false;
        seen[static_cast<size_t>(r)] = 1;
    }
    band = VBandMatrix(n, kl, ku);
    // Entries outside the band, by unknown.
    std::vector<int> border_of(static_cast<size_t>(n), -1);
    std::vector<std::vector<std::pair<int, double>>> border;
    for (const Entry& e : entries) {
        if (e.row < 0 || e.row >= n || e.col < 0 || e.col >= n)
            return false;
        const int r = band_rows[static_cast<size_t>(e.row)];
        // add refuses an entry outside the band, which sends it to the border column of its
        // unknown. Other entries of that unknown stay in the band.
        if (band.add(r, e.col, e.value))
            continue;
        int& q = border_of[static_cast<size_t>(e.col)];
        if (q < 0) {
            q = static_cast<int>(border.size());
            border_cols.push_back(e.col);
            border.emplace_back();
        }
        border[static_cast<size_t>(q)].emplace_back(r, e.value);
    }
    if (!band.factorise())
        return false;
    const int m = static_cast<int>(border_cols.size());
    if (m > 0) {
        z = Eigen::MatrixXd::Zero(n, m);
        for (int q = 0; q < m; ++q) {
            // The column starts as the entries left out of the band, summed by row, and the band
            // solve replaces it in place.
            for (const auto& rv : border[static_cast<size_t>(q)])
                z(rv.first, q) += rv.second;
            band.solve(z.col(q).data());
        }
        Eigen::MatrixXd s = Eigen::MatrixXd::Identity(m, m);
        for (int p = 0; p < m; ++p)
            s.row(p) += z.row(border_cols[static_cast<size_t>(p)]);
        if (!s.allFinite())
            return false;
        capacitance.compute(s);
        if (!capacitance.isInvertible())
            return false;
    }
    factorised = true;
    return true;
}

bool VBandedSystem::inq_same_system(const std::vector<Entry>& system, const std::vector<int>& rows) const
{
    // Entries are compared in order and exactly, so the same system listed differently counts as
    // new.
    return factorised && rows == band_rows && system == entries;
}

bool VBandedSystem::solve(const std::vector<double>& rhs, std::vector<double>* x) const
{
    if (!factorised || rhs.size() != static_cast<size_t>(n))
        return false;
    // x must not be the vector passed as rhs, which this would zero before it is read.
    x->assign(static_cast<size_t>(n), 0.0);
    std::vector<double>& y = *x;
    // With band_rows = {2, 0, 1}, rhs[0] goes to y[2]. Only equations are reordered, so the
    // unknowns come out in their own order.
    for (int i = 0; i < n; ++i)
        y[static_cast<size_t>(band_rows[static_cast<size_t>(i)])] = rhs[static_cast<size_t>(i)];
    band.solve(y.data());
    const int m = static_cast<int>(border_cols.size());
    if (m == 0)
        return true;
    Eigen::VectorXd py(m);
    for (int p = 0; p < m; ++p)
        py(p) = y[static_cast<size_t>(border_cols[static_cast<size_t>(p)])];
    const Eigen::VectorXd w = capacitance.solve(py);
    Eigen::Map<Eigen::VectorXd> ym(y.data(), n);
    // Takes the border's share out of the band solution; py was copied from y before this changes
    // it.
    ym.noalias() -= z * w;
    return true;
}

}  // namespace HLXVisionLib
