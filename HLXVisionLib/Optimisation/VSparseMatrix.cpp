/*
 * Holds the entries of a matrix as three parallel vectors (row, column, value) and solves square
 * systems from them in two ways. init fixes the size and has to run before set or add, which drop
 * positions outside it. The direct solve copies the entries into a compressed Eigen matrix, takes
 * an LU solver from a per-thread cache of analysed patterns, and factorises the new values with
 * it. The relaxation instead sorts the matrix's own entries row by row and sweeps over them in
 * place. Both solvers answer a failure with an empty array, so callers test for that before
 * reading a solution.
 */
#include "HLXVisionLib/Optimisation/VSparseMatrix.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace HLXVisionLib {

namespace {

// The relaxation stops when a sweep's summed squared Gauss-Seidel change
// falls below this absolute bound, or after this many sweeps.
const double sor_change_bound = 1.0;
// Reaching this limit ends the loop without a warning, and the last iterate is returned.
const long sor_max_sweeps = 1000000;

using SparseLU = Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>>;

// The sparse LU's analyses (COLAMD ordering, elimination tree) of the last
// few patterns a thread solved. The spline systems come back with the same
// pattern and new values on every edit of a curve set, and the analysis
// depends on the pattern alone, so the factorisation of a cached one is the
// factorisation of a fresh one.
class PatternCache
{
public:
    // A solver analysed for a's pattern, valid until the next call.
    SparseLU& analysed(const Eigen::SparseMatrix<double>& a);

private:
    // With four patterns held, a fifth replaces the one used longest ago.
    static const std::size_t slots = 4;
    // 1048576 non-zeros. A larger pattern is analysed on each call and its index arrays are not
    // copied, which bounds the memory a thread keeps.
    static const Eigen::Index largest_cached = Eigen::Index(1) << 20;  // non-zeros

    // One remembered pattern: copies of the compressed matrix's column starts (outer) and row
    // indices (inner) with the solver analysed for them. A size of -1 matches no matrix and marks
    // a slot that is new or being refilled.
    struct Slot {
        Eigen::Index size = -1;
        std::vector<int> outer, inner;
        std::size_t key = 0;
        // The clock at the slot's last use. A new slot starts at 0 and so counts as the oldest.
        unsigned long used = 0;
        std::unique_ptr<SparseLU> lu;
    };

    std::vector<Slot> cached;
    unsigned long clock = 0;
    // Owns the solver for a pattern too large to cache, so that the reference handed out stays
    // valid after the call returns.
    std::unique_ptr<SparseLU> uncached;
};

// Looks for a's pattern among the slots and analyses it only when none holds it. The matrix has to
// be compressed, because its raw index arrays are read as n + 1 column starts and nnz row indices
// without gaps. The caller still has to factorise: a cached solver carries the numbers of an
// earlier matrix.
SparseLU& PatternCache::analysed(const Eigen::SparseMatrix<double>& a)
{
    const Eigen::Index n = a.cols(), nnz = a.nonZeros();
    if (nnz > largest_cached) {
        uncached = std::make_unique<SparseLU>();
        uncached->analyzePattern(a);
        return *uncached;
    }
    const int* outer = a.outerIndexPtr();
    const int* inner = a.innerIndexPtr();
    // The key only rules slots out quickly. A match also needs equal arrays, so two patterns
    // sharing a key cost a comparison and not a wrong analysis.
    std::size_t key = static_cast<std::size_t>(n) * 0x9e3779b97f4a7c15ull;
    for (Eigen::Index j = 0; j <= n; ++j)
        key = (key ^ static_cast<std::size_t>(outer[j])) * 0x100000001b3ull;
    for (Eigen::Index k = 0; k < nnz; ++k)
        key = (key ^ static_cast<std::size_t>(inner[k])) * 0x100000001b3ull;
    // Advancing before the search gives each slot used from here on a stamp of at least 1, above
    // the 0 of a new slot.
    ++clock;
    // The size tests stand before the array comparisons, which read as many elements from a as the
    // slot holds and would otherwise run past its arrays.
    for (Slot& s : cached)
        if (s.key == key && s.size == n && static_cast<Eigen::Index>(s.inner.size()) == nnz &&
            std::equal(s.outer.begin(), s.outer.end(), outer) && std::equal(s.inner.begin(), s.inner.end(), inner)) {
            s.used = clock;
            return *s.lu;
        }
    if (cached.size() < slots)
        cached.emplace_back();
    // The pointer is taken after emplace_back, which may move the slots. The least stamp wins:
    // with 7, 5, 9 and 6 the second slot is replaced, and a slot just added wins with its 0.
    Slot* slot = &cached.front();
    for (Slot& s : cached)
        if (s.used < slot->used)
            slot = &s;
    // Forget the slot's pattern until the new analysis stands.
    slot->size = -1;
    slot->lu = std::make_unique<SparseLU>();
    slot->lu->analyzePattern(a);
    // The arrays are copied because a belongs to the caller and may be gone by the next lookup.
    slot->outer.assign(outer, outer + n + 1);
    slot->inner.assign(inner, inner + nnz);
    slot->key = key;
    slot->size = n;
    slot->used = clock;
    return *slot->lu;
}

SparseLU& analysed_pattern(const Eigen::SparseMatrix<double>& a)
{
    // Factorising writes into the solver, so each thread has a cache of its own and no lock is
    // needed.
    thread_local PatternCache cache;
    return cache.analysed(a);
}

}  // namespace

VSparseMatrix::VSparseMatrix(unsigned int rows, unsigned int cols)
{
    init(rows, cols);
}

VSparseMatrix::VSparseMatrix(unsigned int n)
{
    init(n);
}

VSparseMatrix::VSparseMatrix(const VArray& m)
{
    // Returning before init leaves the 0 x 0 size of the member defaults.
    if (m.inq_no_layers() > 1) {
        VWarn("VSparseMatrix::VSparseMatrix -- the array must have one layer\n");
        return;
    }
    const unsigned int rows = m.inq_no_rows(), cols = m.inq_no_cols();
    init(rows, cols);
    if (m.inq_is_empty())
        return;
    const double* v = m.inq_data_ptr();
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            const double x = v[static_cast<size_t>(r) * cols + c];
            if (x != 0.0)
                set(static_cast<int>(r), static_cast<int>(c), x);
        }
}

void VSparseMatrix::init(unsigned int rows, unsigned int cols)
{
    no_rows = static_cast<int>(rows);
    no_cols = static_cast<int>(cols);
    // A size above the int range turns negative in the cast. Both dimensions then become 0, so
    // that later calls of set find every position out of range.
    if (no_rows < 0 || no_cols < 0) {
        VWarn("VSparseMatrix::init -- size too large\n");
        no_rows = 0;
        no_cols = 0;
    }
    row_indices.clear();
    col_indices.clear();
    values.clear();
}

void VSparseMatrix::init(unsigned int n)
{
    init(n, n);
}

bool VSparseMatrix::in_range(int row, int col) const
{
    return row >= 0 && col >= 0 && row < no_rows && col < no_cols;
}

void VSparseMatrix::set(int row, int col, double value)
{
    if (!in_range(row, col)) {
        VWarn("VSparseMatrix::set -- index out of range\n");
        return;
    }
    // A zero is skipped without a search, so it does not clear an entry stored earlier at the same
    // position.
    if (value == 0.0)
        return;
    row_indices.push_back(row);
    col_indices.push_back(col);
    values.push_back(value);
}

// Dividing the index avoids the product rows * columns, which could overflow. In a 3 x 4 matrix
// index 7 is row 7 / 4 = 1, column 7 % 4 = 3, while 12 gives row 3 and is refused.
void VSparseMatrix::set(unsigned int index, double value)
{
    // Without columns no flat index addresses an element.
    if (no_cols == 0 || index / static_cast<unsigned int>(no_cols) >= static_cast<unsigned int>(no_rows)) {
        VWarn("VSparseMatrix::set -- index out of range\n");
        return;
    }
    const unsigned int cols = static_cast<unsigned int>(no_cols);
    set(static_cast<int>(index / cols), static_cast<int>(index % cols), value);
}

// Scans the entries from the front, so the cost grows with their number; set appends at constant
// cost. A position without an entry is passed on to set, which ignores a zero.
void VSparseMatrix::add(int row, int col, double value)
{
    if (!in_range(row, col)) {
        VWarn("VSparseMatrix::add -- index out of range\n");
        return;
    }
    for (size_t k = 0; k < values.size(); ++k) {
        if (row_indices[k] != row || col_indices[k] != col)
            continue;
        const double sum = values[k] + value;
        // The three vectors lose the same element, which keeps them parallel. If the position has
        // a duplicate, the next one becomes the entry that inq finds.
        if (sum == 0.0) {
            row_indices.erase(row_indices.begin() + static_cast<std::ptrdiff_t>(k));
            col_indices.erase(col_indices.begin() + static_cast<std::ptrdiff_t>(k));
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            values[k] = sum;
        }
        return;
    }
    set(row, col, value);
}

double VSparseMatrix::inq(int row, int col) const
{
    if (!in_range(row, col)) {
        VWarn("VSparseMatrix::inq -- index out of range\n");
        // A stored value can also be -1.0, so only the warning tells the two apart.
        return -1.0;
    }
    for (size_t k = 0; k < values.size(); ++k)
        if (row_indices[k] == row && col_indices[k] == col)
            return values[k];
    return 0.0;
}

double VSparseMatrix::inq(unsigned int index) const
{
    if (no_cols == 0 || index / static_cast<unsigned int>(no_cols) >= static_cast<unsigned int>(no_rows)) {
        VWarn("VSparseMatrix::inq -- index out of range\n");
        return -1.0;
    }
    const unsigned int cols = static_cast<unsigned int>(no_cols);
    return inq(static_cast<int>(index / cols), static_cast<int>(index % cols));
}

double VSparseMatrix::inq_val(unsigned int k) const
{
    return k < values.size() ? values[k] : -1.0;
}

int VSparseMatrix::inq_row_index(unsigned int k) const
{
    return k < row_indices.size() ? row_indices[k] : -1;
}

int VSparseMatrix::inq_col_index(unsigned int k) const
{
    return k < col_indices.size() ? col_indices[k] : -1;
}

VArray VSparseMatrix::to_full_matrix() const
{
    VArray full(static_cast<unsigned int>(no_rows), static_cast<unsigned int>(no_cols));
    if (full.inq_is_empty())
        return full;
    double* d = full.inq_data_ptr();
    // Entries are written in stored order, so a later duplicate overwrites an earlier one.
    for (size_t k = 0; k < values.size(); ++k)
        d[static_cast<size_t>(row_indices[k]) * static_cast<size_t>(no_cols) + static_cast<size_t>(col_indices[k])] =
            values[k];
    return full;
}

// Reorders the three vectors together; keys holds one key per entry. Element k of the sort index
// names the entry that moves to place k. Duplicates share a key, so their order afterwards is the
// one inq_sort_index gives them.
void VSparseMatrix::sort_by_keys(const VArray& keys)
{
    const VArray order = keys.inq_sort_index();
    const double* o = order.inq_data_ptr();
    const size_t n = values.size();
    std::vector<int> rows(n), cols(n);
    std::vector<double> vals(n);
    for (size_t k = 0; k < n; ++k) {
        const size_t from = static_cast<size_t>(o[k]);
        rows[k] = row_indices[from];
        cols[k] = col_indices[from];
        vals[k] = values[from];
    }
    row_indices.swap(rows);
    col_indices.swap(cols);
    values.swap(vals);
}

void VSparseMatrix::sort_row_major()
{
    if (values.size() < 2)
        return;
    VArray keys(static_cast<unsigned int>(values.size()), 1);
    double* k = keys.inq_data_ptr();
    // The row is converted first so that the product is formed in double and not in int. With 4
    // columns, (1, 3) gets key 7 and (2, 0) gets key 8.
    for (size_t i = 0; i < values.size(); ++i)
        k[i] = static_cast<double>(row_indices[i]) * no_cols + col_indices[i];
    sort_by_keys(keys);
}

void VSparseMatrix::sort_column_major()
{
    if (values.size() < 2)
        return;
    VArray keys(static_cast<unsigned int>(values.size()), 1);
    double* k = keys.inq_data_ptr();
    // With 3 rows, (1, 3) gets key 3 * 3 + 1 = 10 and (2, 0) gets key 2, so column 0 comes first.
    for (size_t i = 0; i < values.size(); ++i)
        k[i] = static_cast<double>(col_indices[i]) * no_rows + row_indices[i];
    sort_by_keys(keys);
}

VArray VSparseMatrix::solve_equations(const VArray& rhs, bool) const
{
    if (!rhs.inq_is_column_vector() || rhs.inq_no_rows() != static_cast<unsigned int>(no_rows)) {
        VWarn("VSparseMatrix::solve_equations -- the right hand side does not match the number of equations");
        return VArray();
    }
    // The LU factorisation needs a square matrix; a rectangular system has
    // no unique solution for it to find.
    if (no_rows != no_cols) {
        VWarn("VSparseMatrix::solve_equations -- matrix should be square\n");
        return VArray();
    }
    using Triplet = Eigen::Triplet<double, int>;
    std::vector<Triplet> triplets;
    triplets.reserve(values.size());
    for (size_t k = 0; k < values.size(); ++k)
        triplets.emplace_back(row_indices[k], col_indices[k], values[k]);
    Eigen::SparseMatrix<double> a(no_rows, no_cols);
    // Triplets at one position are summed, 2 and 3 becoming 5, and may come in any order, so the
    // entries need no sorting and the method can stay const.
    a.setFromTriplets(triplets.begin(), triplets.end());
    a.makeCompressed();

    const double* r = rhs.inq_data_ptr();
    Eigen::VectorXd b(no_rows);
    for (int i = 0; i < no_rows; ++i)
        b[i] = r[i];

    // The solver belongs to this thread's cache and is valid until the next lookup. factorize does
    // the numeric part for a's values on top of the analysis.
    SparseLU& lu = analysed_pattern(a);
    lu.factorize(a);
    if (lu.info() != Eigen::Success)
        return VArray();
    const Eigen::VectorXd x = lu.solve(b);
    if (lu.info() != Eigen::Success)
        return VArray();
    VArray out(static_cast<unsigned int>(no_cols), 1);
    double* o = out.inq_data_ptr();
    for (int i = 0; i < no_cols; ++i) {
        // A nearly singular matrix can pass the factorisation and still give infinities or NaN,
        // which are kept from the caller here.
        if (!std::isfinite(x[i])) {
            VWarn("VSparseMatrix::solve_equations -- the solution is not finite\n");
            return VArray();
        }
        o[i] = x[i];
    }
    return out;
}

VArray VSparseMatrix::solve_equations_sor(const VArray& rhs, const VArray& start, double omega)
{
    if (no_rows != no_cols) {
        VWarn("VSparseMatrix::solve_equations_GaussSeidel -- matrix should be square");
        return VArray();
    }
    const int n = no_rows;
    if (!rhs.inq_is_column_vector() || rhs.inq_no_rows() != static_cast<unsigned int>(n)) {
        VWarn("VSparseMatrix::solve_equations_GaussSeidel -- the right hand side does not match the number of "
              "equations");
        return VArray();
    }
    if (!start.inq_is_empty() && (!start.inq_is_vector() || start.inq_no_elements() != static_cast<unsigned int>(n))) {
        VWarn("VSparseMatrix::solve_equations_GaussSeidel -- the start vector does not match the number of "
              "equations\n");
        return VArray();
    }
    // The sweeps below take each row's entries as one consecutive group, which only this order
    // provides.
    sort_row_major();

    // Every row needs a non-zero diagonal (the last stored one counts):
    // without one the first sweep divides by zero and the relaxation never
    // recovers from the infinities.
    std::vector<double> diagonal(static_cast<size_t>(n), 0.0);
    for (size_t k = 0; k < values.size(); ++k)
        if (row_indices[k] == col_indices[k])
            diagonal[static_cast<size_t>(row_indices[k])] = values[k];
    for (int i = 0; i < n; ++i)
        if (diagonal[static_cast<size_t>(i)] == 0.0) {
            VWarn("VSparseMatrix::solve_equations_GaussSeidel -- row %d has no non-zero diagonal entry\n", i);
            return VArray();
        }

    // The iterate is a copy, so start stays unchanged. A row vector is accepted as well and turned
    // into a column below.
    VArray x = start.inq_is_empty() ? VArray(static_cast<unsigned int>(n), 1) : start;
    if (n == 0)
        return x;
    x.reshape_to_column_vector();
    double* xv = x.inq_data_ptr();
    const double* b = rhs.inq_data_ptr();
    const size_t entries = values.size();
    for (long sweep = 0; sweep < sor_max_sweeps; ++sweep) {
        double change = 0.0;
        // One pass of p over the sorted entries serves all rows of a sweep: each row takes up
        // where the one before stopped.
        size_t p = 0;
        for (int i = 0; i < n; ++i) {
            // Columns already visited contribute this sweep's values and later ones the values of
            // the sweep before, because xv is updated in place. A duplicate diagonal entry
            // overwrites d, in agreement with the check above, so d is not zero.
            double s = b[i];
            double d = 0.0;
            for (; p < entries && row_indices[p] == i; ++p) {
                if (col_indices[p] == i)
                    d = values[p];
                else
                    s -= values[p] * xv[col_indices[p]];
            }
            const double g = s / d;
            // The change is taken before omega is applied. With x = 1, g = 2 and omega = 1.5 it
            // grows by 1, and x becomes 1.5 * 2 - 0.5 * 1 = 2.5.
            change += (g - xv[i]) * (g - xv[i]);
            xv[i] = omega * g + (1.0 - omega) * xv[i];
        }
        // A NaN is never below the bound, so without this test a diverged system would run through
        // all the remaining sweeps.
        if (!std::isfinite(change)) {
            VWarn("VSparseMatrix::solve_equations_GaussSeidel -- the relaxation diverged\n");
            return VArray();
        }
        if (change < sor_change_bound)
            break;
    }
    return x;
}

}  // namespace HLXVisionLib
