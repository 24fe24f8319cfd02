// Dense matrix of doubles, stored row by row: element (i, j) is entry
// i * columns + j of one owned heap array. A persistent object registered as
// "ZMatrix" and stored as a key-value document with the keys "nr", "nc" and
// "data".
//
// Indices are the caller's contract and are not checked. Operations that
// combine two operands check their shapes: a mismatch is reported to the
// internal-error sink and gives a neutral result (see each operation).
#pragma once

#include "ZLibrary/Core/ZObject.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"

class ZKV;
class ZKVD;
class ZObjectReader;
class ZObjectWriter;
class ZShortMatrixMN;
class ZStatusPanel;

class ZMatrix : public ZObject
{
public:
    enum ZMatrix_init : int
    {
        ZMatrix_identity = 0,
        ZMatrix_zero = 1,
        // Any other value leaves the elements unset.
        ZMatrix_unset = 2
    };

    // --- Construction, assignment, persistence -------------------------
    ZMatrix() : nr(0), nc(0), m(nullptr) {}
    // nr x nc zeros. A negative side or an element count beyond the int
    // range fails with the standard allocation exception.
    ZMatrix(int nr, int nc);
    // nr x nc with the first nr * nc values of `values`, row by row.
    ZMatrix(int nr, int nc, double const* values);
    // A column: count(v) x 1.
    explicit ZMatrix(ZVector const& v);
    ZMatrix(ZMatrix const& o);
    ZMatrix(ZMatrix&& o) noexcept;
    // n x n: the identity, zeros, or unset elements.
    ZMatrix(int n, ZMatrix_init k);
    // Restoring constructor: "nr", "nc" and "data" from the document.
    // Missing keys, wrong kinds, negative sides or a "data" entry of another
    // element count throw ZKVDException. The object is not recorded with the
    // reader under id.
    ZMatrix(ZKVD const& d, ZObjectReader* reader, int id);
    ~ZMatrix() override;

    ZMatrix& operator=(ZMatrix const& o);
    ZMatrix& operator=(ZMatrix&& o) noexcept;

    // The registered factory: a new matrix from its document.
    static ZObject* s_new_object(ZKVD const& d, ZObjectReader* reader, int id);
    // The matrix an object-reference entry refers to (null when it refers
    // to nothing or to an object of another class).
    static ZMatrix* s_restore_ref(ZKV const* kv, ZObjectReader* reader);

    ZString inq_classname() const override;
    // A new document (owned by the caller): "nr", "nc", "data".
    ZKVD* store_in_kvd(ZObjectWriter* writer) override;

    // --- Element access (no index checks) ------------------------------
    int inq_rows() const { return nr; }
    int inq_cols() const { return nc; }
    int inq_no_elements() const { return nr * nc; }
    bool is_empty() const { return nr == 0 || nc == 0; }
    double* inq_data() { return m; }
    double const* inq_data() const { return m; }
    double* inq_row_ptr(int i) { return m + i * nc; }
    double const* inq_row_ptr(int i) const { return m + i * nc; }
    double& operator()(int i, int j) { return m[i * nc + j]; }
    double const& operator()(int i, int j) const { return m[i * nc + j]; }
    double inq(int i, int j) const { return m[i * nc + j]; }
    void set(int i, int j, double x) { m[i * nc + j] = x; }

    // --- Size and contents ---------------------------------------------
    // Shape nr x nc, every element 0.0; a new array only when nr * nc
    // exceeds the current element count.
    void set_size(int nr, int nc);
    void set_zero();
    void fill(double x);
    // Zeros with 1.0 at (i, i) for every i below min(rows, columns).
    void set_identity();
    // Sum of all elements in storage order (0.0 when empty).
    double get_sum_of_elements() const;

    // --- Rows, columns and blocks --------------------------------------
    void copy_row(int from, int to);
    // Row i := the first column-count elements of v.
    void set_row(int i, ZVector const& v);
    // Column j := the first row-count elements of v.
    void set_col(int j, ZVector const& v);
    ZVector inq_row(int i) const;
    ZVector inq_col(int j) const;
    // Writes sub with its (0, 0) at (row, col); the parts that would fall
    // outside this matrix are reported and left out.
    void set_sub_matrix(ZMatrix const& sub, int row, int col);
    ZMatrix inq_transpose() const;
    void transpose();
    // Blocks along the diagonal, zeros elsewhere; null blocks count as 0 x 0.
    void make_block_diagonal(ZMatrix const** blocks, int count);

    // --- Structural changes --------------------------------------------
    // Row k becomes the old row k followed by o's row k. A matrix without
    // columns becomes a copy of o.
    void append_matrix_columns(ZMatrix const& o);
    // The old rows followed by o's rows. A matrix without rows becomes a
    // copy of o.
    void append_matrix_rows(ZMatrix const& o);
    // v (first column-count elements) inserted as row i; i = rows appends.
    void insert_row(int i, ZVector const& v);
    // v (first row-count elements) inserted as column j; j = cols appends.
    void insert_col(int j, ZVector const& v);
    // Rows first .. first + n - 1 removed; the array is kept.
    void remove_rows(int first, int n);
    // Columns first .. first + n - 1 removed; the array is kept.
    void remove_cols(int first, int n);
    // An array of exactly rows * columns elements.
    void compact_matrix();

    // --- Element-wise and scalar arithmetic ----------------------------
    ZMatrix operator+(ZMatrix const& o) const;
    ZMatrix operator-(ZMatrix const& o) const;
    ZMatrix operator-() const;
    ZMatrix& operator+=(ZMatrix const& o);
    ZMatrix& operator-=(ZMatrix const& o);
    void multiply_elements_by(ZMatrix const& o);
    // A zero divisor gives an infinity or NaN by floating-point rules.
    void divide_elements_by(ZMatrix const& o);
    ZMatrix operator*(double k) const;
    ZMatrix& operator*=(double k);

    // --- Matrix-vector products (x needs at least column-count elements) -
    ZVector operator*(ZVector const& x) const;
    void inq_multiply_vector_by(ZVector const& x, ZVector& y) const;
    // The same product column by column on the OpenMP thread team; columns
    // whose x element is 0.0 contribute nothing.
    ZVector fast_mult(ZVector const& x) const;
    // The upper-left 2 x 2 block applied to p (further columns ignored).
    ZVector2 operator*(ZVector2 const& p) const;
    // Formats the elements into a scratch text and discards it.
    void print() const;

    // --- Matrix-matrix products ----------------------------------------
    // A * B; large products run on the thread team with the same values
    // bit for bit as the serial loop.
    ZMatrix operator*(ZMatrix const& b) const;
    ZMatrix& operator*=(ZMatrix const& b);
    // A * B in single precision once 8 * rows + columns reaches 301.
    ZMatrix fast_mult(ZMatrix const& b) const;
    // A^T A (columns x columns), exactly symmetric.
    ZMatrix inq_symmetric_product_AtA() const;
    // A A^T (rows x rows), exactly symmetric.
    ZMatrix inq_symmetric_product_AAt() const;
    // A * B^T (rows x b's rows).
    ZMatrix inq_right_multiply_transpose_of(ZMatrix const& b) const;
    // B^T * A (b's columns x columns).
    ZMatrix inq_left_multiply_transpose_of(ZMatrix const& b) const;

    // --- Inverses and eigen-decomposition ------------------------------
    // out := A^-1 through an LU factorisation; false (out unchanged) only
    // when A is not square. A singular A is not detected: its inverse has
    // entries of the order 1e20 or larger.
    bool inq_inverse(ZMatrix* out) const;
    bool invert();
    // Moore-Penrose pseudo-inverse through the normal equations; false when
    // they are not positive definite. An abort through the panel returns
    // true with out unchanged.
    bool inq_pseudo_inverse(ZMatrix* out, ZStatusPanel* panel = nullptr) const;
    bool pseudo_invert();
    // Pseudo-inverse of the first n mutually orthogonal columns (n = -1:
    // all), n x rows; too short columns give zero rows.
    void inq_pseudo_inverse_orthogonal(ZMatrix* out, int n = -1) const;
    // Eigenvectors (columns) and eigenvalues of the symmetric A, by
    // descending eigenvalue. Throws ZException("ZMATH", 3) when the
    // iteration does not converge.
    void inq_eigenvectors_of_symmetric(ZMatrix* vectors, ZVector* values,
                                       ZStatusPanel* panel = nullptr) const;

    // Fixed point to real; defined with ZShortMatrixMN.
    void init_from(ZShortMatrixMN const& sm, int shift);

private:
    void release();
    // Shape nr x nc with an array of at least that many elements (contents
    // unspecified); a new array only when the count grows.
    void reshape_keep(int rows, int cols);
    bool check_same_shape(ZMatrix const& o, int line) const;

    int nr;
    int nc;
    double* m;
};

ZMatrix operator*(double k, ZMatrix const& a);
