// VSparseMatrix: a matrix of fixed size held as an unordered list of stored
// entries (row, column, value), built to assemble and solve the square
// systems of the spline fits.
//
// Duplicates are allowed: set appends without looking for an entry at the
// same position. The readers treat them differently on purpose: inq and add
// use the first entry at a position, to_full_matrix the last one,
// solve_equations the sum of all of them, and solve_equations_sor the last
// diagonal one and the sum of the off-diagonal ones. set never stores an
// exact zero; add erases an entry whose sum becomes exactly zero.
//
// A flat element index is row * columns + column.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"

#include <vector>

namespace HLXVisionLib {

class VSparseMatrix
{
public:
    VSparseMatrix() = default;
    VSparseMatrix(unsigned int rows, unsigned int cols);
    explicit VSparseMatrix(unsigned int n);
    // Every element of m that is not equal to zero (NaN included), in
    // row-major order. An array of more than one layer gives a warning and
    // an empty 0 x 0 matrix.
    explicit VSparseMatrix(const VArray& m);

    // Set the size and drop every entry; the storage is kept for reuse.
    void init(unsigned int rows, unsigned int cols);
    void init(unsigned int n);

    void set(int row, int col, double value);
    void set(unsigned int index, double value);
    void add(int row, int col, double value);

    int inq_no_rows() const { return no_rows; }
    int inq_no_cols() const { return no_cols; }
    unsigned int inq_no_entries() const { return static_cast<unsigned int>(values.size()); }

    // -1.0 with a warning when out of range; 0.0 when nothing is stored there.
    double inq(int row, int col) const;
    double inq(unsigned int index) const;
    // Stored entry k; -1.0 or -1, silently, past the end.
    double inq_val(unsigned int k) const;
    int inq_row_index(unsigned int k) const;
    int inq_col_index(unsigned int k) const;

    VArray to_full_matrix() const;

    void sort_row_major();
    void sort_column_major();

    // Sparse LU with COLAMD column ordering; the solution as a column
    // array, or an empty array when the system does not fit or the
    // factorisation or the solve fails. The flag has no effect.
    VArray solve_equations(const VArray& rhs, bool flag = true) const;
    // Successive over-relaxation from start (zeros when start is empty)
    // until a sweep's summed squared Gauss-Seidel change falls below 1.0.
    // Sorts the entries row-major.
    VArray solve_equations_sor(const VArray& rhs, const VArray& start, double omega);

private:
    bool in_range(int row, int col) const;
    void sort_by_keys(const VArray& keys);

    int no_rows = 0;
    int no_cols = 0;
    std::vector<int> row_indices;
    std::vector<int> col_indices;
    std::vector<double> values;
};

}  // namespace HLXVisionLib
