/*
 * Stores a dense matrix of doubles row by row, element (i, j) at m[i * nc + j], and builds its
 * arithmetic, products, inverses and persistence on that layout. Operations that need a larger
 * array fill or allocate the new one before releasing the old, and change nr and nc last. Operands
 * of unfit shape are reported through warn, after which the operation does nothing, clips, or
 * returns zeros. Products pick a plain loop, a blocked kernel or a threaded single-precision path
 * by size. Inverses rest on LU or Cholesky factors, and the eigen-decomposition on a tridiagonal
 * solver whose output is reordered here.
 */
#include "ZLibrary/Geometry/ZMatrix.h"

#include <omp.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ZLibrary/Core/ZClassDescriptor.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZKV.h"
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZStatusPanel.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/LUDecomposition.h"
#include "ZLibrary/Geometry/ZCholesky.h"
#include "ZLibrary/Geometry/ZMatrixKernels.h"
#include "ZLibrary/Geometry/ZSymTriDiagMat.h"
#include "ZLibrary/Geometry/ZVectorSortElems.h"

namespace {

// Ties the class name to s_new_object, the factory that builds a matrix from a ZKVD; inq_classname
// returns the same name.
ZClassDescriptor s_zmatrix_descriptor("ZMatrix", "ZObject", &ZMatrix::s_new_object);

void warn(const char* text, int line)
{
    ZProgramErrorOutput::do_warn(ZUString(text), "ZMatrix", line);
}

// Element count of an nr x nc matrix; a negative side or a count beyond the
// int range fails as an allocation would.
int element_count(int rows, int cols)
{
    if (rows < 0 || cols < 0)
        throw std::bad_array_new_length();
    // The product is formed in 64 bits so that the range test sees the true value: 50000 x 50000
    // is 2500000000, above INT_MAX, and would already have overflowed as an int.
    long long count = static_cast<long long>(rows) * cols;
    if (count > INT_MAX)
        throw std::bad_alloc();
    return static_cast<int>(count);
}

double* new_array(int count)
{
    // An empty matrix has a null array, which is why the copies elsewhere in this class test the
    // count before calling memcpy.
    if (count == 0)
        return nullptr;
    return new double[static_cast<size_t>(count)];
}

double* new_zero_array(int count)
{
    if (count == 0)
        return nullptr;
    // The trailing parentheses set the elements to 0.0; without them they would be unspecified, as
    // in new_array.
    return new double[static_cast<size_t>(count)]();
}

// Rows i0 and i0 + 1 (only i0 when two_rows is false) of the product of a
// (row by row, inner columns) with the transposed right operand bt (one row
// of inner elements per output column): p_ij = sum over k ascending of
// a_ik * bt_jk, accumulated from zero in T. Several outputs are summed side
// by side; each keeps its own sequential sum, so the values are those of
// the plain loop.
template <class T>
void product_row_pair(T const* a, T const* bt, double* p, int i0, bool two_rows, int inner,
                      int cols)
{
    T const* a0 = a + size_t(i0) * inner;
    // For a single row the second pointer repeats the first, so the loops need no branch; the
    // second set of sums is then computed but not written, because p1 is null.
    T const* a1 = two_rows ? a0 + inner : a0;
    double* p0 = p + size_t(i0) * cols;
    double* p1 = two_rows ? p0 + cols : nullptr;
    int j = 0;
    // Four output columns are taken per pass, and the loop after this one finishes the rest. With
    // cols = 10, this loop covers columns 0 to 7 and the other covers 8 and 9.
    for (; j + 4 <= cols; j += 4) {
        T const* b0 = bt + size_t(j) * inner;
        T const* b1 = b0 + inner;
        T const* b2 = b1 + inner;
        T const* b3 = b2 + inner;
        T s00 = 0, s01 = 0, s02 = 0, s03 = 0;
        T s10 = 0, s11 = 0, s12 = 0, s13 = 0;
        for (int k = 0; k < inner; ++k) {
            T x0 = a0[k];
            T x1 = a1[k];
            s00 += x0 * b0[k];
            s01 += x0 * b1[k];
            s02 += x0 * b2[k];
            s03 += x0 * b3[k];
            s10 += x1 * b0[k];
            s11 += x1 * b1[k];
            s12 += x1 * b2[k];
            s13 += x1 * b3[k];
        }
        // The sums are widened only here, so with T = float the rounding of the whole accumulation
        // is that of float.
        p0[j] = double(s00);
        p0[j + 1] = double(s01);
        p0[j + 2] = double(s02);
        p0[j + 3] = double(s03);
        if (p1) {
            p1[j] = double(s10);
            p1[j + 1] = double(s11);
            p1[j + 2] = double(s12);
            p1[j + 3] = double(s13);
        }
    }
    for (; j < cols; ++j) {
        T const* b0 = bt + size_t(j) * inner;
        T s0 = 0, s1 = 0;
        for (int k = 0; k < inner; ++k) {
            s0 += a0[k] * b0[k];
            s1 += a1[k] * b0[k];
        }
        p0[j] = double(s0);
        if (p1)
            p1[j] = double(s1);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, assignment, persistence

ZMatrix::ZMatrix(int rows, int cols) : nr(rows), nc(cols), m(nullptr)
{
    m = new_zero_array(element_count(rows, cols));
}

ZMatrix::ZMatrix(int rows, int cols, double const* values) : nr(rows), nc(cols), m(nullptr)
{
    int count = element_count(rows, cols);
    m = new_array(count);
    if (count > 0)
        std::memcpy(m, values, sizeof(double) * size_t(count));
}

ZMatrix::ZMatrix(ZVector const& v) : nr(v.inq_size()), nc(1), m(nullptr)
{
    m = new_array(nr);
    if (nr > 0)
        std::memcpy(m, v.inq_data(), sizeof(double) * size_t(nr));
}

ZMatrix::ZMatrix(ZMatrix const& o) : ZObject(), nr(o.nr), nc(o.nc), m(nullptr)
{
    // No range check is needed here, since o passed element_count when its array was allocated.
    int count = nr * nc;
    m = new_array(count);
    if (count > 0)
        std::memcpy(m, o.m, sizeof(double) * size_t(count));
}

ZMatrix::ZMatrix(ZMatrix&& o) noexcept : ZObject(), nr(o.nr), nc(o.nc), m(o.m)
{
    // The source becomes a valid 0 x 0 matrix; its null array is harmless to delete[] and can be
    // assigned to later.
    o.nr = 0;
    o.nc = 0;
    o.m = nullptr;
}

ZMatrix::ZMatrix(int n, ZMatrix_init k) : nr(n), nc(n), m(nullptr)
{
    int count = element_count(n, n);
    if (k == ZMatrix_identity) {
        m = new_zero_array(count);
        for (int i = 0; i < n; ++i)
            m[i * n + i] = 1.0;
    } else if (k == ZMatrix_zero) {
        m = new_zero_array(count);
    } else {
        // Any other init kind leaves the elements unspecified, so the caller has to write them
        // before reading.
        m = new_array(count);
    }
}

ZMatrix::ZMatrix(ZKVD const& d, ZObjectReader*, int) : ZObject(), nr(0), nc(0), m(nullptr)
{
    int rows = d.find_int(ZString("nr"));
    int cols = d.find_int(ZString("nc"));
    if (rows < 0 || cols < 0)
        throw ZKVDException(ZString(rows < 0 ? "nr" : "nc"),
                            ZUString("Negative matrix size."));
    long long count = static_cast<long long>(rows) * cols;
    // The entry's own count bounds the allocation. A matrix without
    // elements takes a "data" entry of any length and copies nothing.
    ZKV const* kv = d.find_checked_kv(ZString("data"), ZKV_FLOAT);
    if (count > 0) {
        if (static_cast<long long>(kv->inq_no_elems()) != count) {
            std::string msg = "Wrong number of elements, expected " + std::to_string(count) +
                              " got " + std::to_string(kv->inq_no_elems()) + ".";
            throw ZKVDException(ZString("data"), ZUString(msg.c_str()));
        }
        m = new_array(int(count));
        d.find_floats(ZString("data"), m, int(count));
    }
    // The sizes are set last, so they stay 0 x 0 until the elements have been read.
    nr = rows;
    nc = cols;
}

ZMatrix::~ZMatrix()
{
    release();
}

void ZMatrix::release()
{
    delete[] m;
    m = nullptr;
}

ZMatrix& ZMatrix::operator=(ZMatrix const& o)
{
    if (this == &o)
        return *this;
    // Only the element count decides whether the array can be reused: a 2 x 6 matrix takes a 3 x 4
    // one without allocating.
    int count = o.nr * o.nc;
    if (count != nr * nc) {
        // The new array is obtained before the old one goes, so a failed allocation leaves this
        // matrix as it was.
        double* nm = new_array(count);
        release();
        m = nm;
    }
    nr = o.nr;
    nc = o.nc;
    if (count > 0)
        std::memcpy(m, o.m, sizeof(double) * size_t(count));
    return *this;
}

ZMatrix& ZMatrix::operator=(ZMatrix&& o) noexcept
{
    if (this == &o)
        return *this;
    // The self test above matters here, because release would otherwise destroy the array about to
    // be taken over.
    release();
    nr = o.nr;
    nc = o.nc;
    m = o.m;
    o.nr = 0;
    o.nc = 0;
    o.m = nullptr;
    return *this;
}

ZObject* ZMatrix::s_new_object(ZKVD const& d, ZObjectReader* reader, int id)
{
    return new ZMatrix(d, reader, id);
}

ZMatrix* ZMatrix::s_restore_ref(ZKV const* kv, ZObjectReader* reader)
{
    // An entry that refers to an object of another class gives null.
    return dynamic_cast<ZMatrix*>(ZObject::s_restore_ref_zo(kv, reader));
}

ZString ZMatrix::inq_classname() const
{
    return ZString("ZMatrix");
}

ZKVD* ZMatrix::store_in_kvd(ZObjectWriter* writer)
{
    // The three keys added here are the ones the ZKVD constructor looks up, and the data goes out
    // row by row. A renamed key or another element order has to be changed in both places.
    ZKVD* d = ZObject::store_in_kvd(writer);
    d->add_int(ZString("nr"), nr);
    d->add_int(ZString("nc"), nc);
    d->add_kv(new ZKVFloat(ZString("data"), m, nr * nc, FLOATF_AUTO, 6));
    return d;
}

// ---------------------------------------------------------------------------
// Size and contents

void ZMatrix::reshape_keep(int rows, int cols)
{
    int count = element_count(rows, cols);
    // An array that is large enough is kept. Its values keep their flat positions, not their (i,
    // j) places: going from 2 x 3 to 3 x 2 moves the old element (1, 0) at index 3 to (1, 1). A
    // newly allocated array holds unspecified values, so callers must fill it.
    if (count > nr * nc) {
        double* nm = new_array(count);
        release();
        m = nm;
    }
    nr = rows;
    nc = cols;
}

void ZMatrix::set_size(int rows, int cols)
{
    reshape_keep(rows, cols);
    set_zero();
}

void ZMatrix::set_zero()
{
    fill(0.0);
}

void ZMatrix::fill(double x)
{
    int count = nr * nc;
    for (int i = 0; i < count; ++i)
        m[i] = x;
}

void ZMatrix::set_identity()
{
    set_zero();
    // Ones go on the diagonal as far as the shorter side reaches. Fewer rows than columns draws a
    // warning but the ones are still set; a 5 x 3 matrix gets three ones and no warning.
    int n = nr < nc ? nr : nc;
    if (nr < nc)
        warn("Identity of a matrix with fewer rows than columns.", 233);
    for (int i = 0; i < n; ++i)
        m[i * nc + i] = 1.0;
}

double ZMatrix::get_sum_of_elements() const
{
    double s = 0.0;
    int count = nr * nc;
    for (int i = 0; i < count; ++i)
        s += m[i];
    return s;
}

bool ZMatrix::check_same_shape(ZMatrix const& o, int line) const
{
    if (o.nr == nr && o.nc == nc)
        return true;
    warn("Matrices of different shapes.", line);
    return false;
}

// ---------------------------------------------------------------------------
// Rows, columns and blocks

void ZMatrix::copy_row(int from, int to)
{
    if (from == to || nc == 0)
        return;
    std::memmove(m + to * nc, m + from * nc, sizeof(double) * size_t(nc));
}

void ZMatrix::set_row(int i, ZVector const& v)
{
    // A longer vector is accepted and its extra elements are ignored; a shorter one leaves the row
    // unchanged.
    if (v.inq_size() < nc) {
        warn("Vector too short for a matrix row.", 291);
        return;
    }
    for (int j = 0; j < nc; ++j)
        m[i * nc + j] = v[j];
}

void ZMatrix::set_col(int j, ZVector const& v)
{
    if (v.inq_size() < nr) {
        warn("Vector too short for a matrix column.", 302);
        return;
    }
    for (int i = 0; i < nr; ++i)
        m[i * nc + j] = v[i];
}

ZVector ZMatrix::inq_row(int i) const
{
    ZVector r(nc);
    for (int j = 0; j < nc; ++j)
        r[j] = m[i * nc + j];
    return r;
}

ZVector ZMatrix::inq_col(int j) const
{
    ZVector c(nr);
    for (int i = 0; i < nr; ++i)
        c[i] = m[i * nc + j];
    return c;
}

void ZMatrix::set_sub_matrix(ZMatrix const& sub, int row, int col)
{
    // Blocks taken from this matrix itself are copied first, since source and target could overlap
    // and later reads would see elements already overwritten.
    if (&sub == this) {
        ZMatrix copy(sub);
        set_sub_matrix(copy, row, col);
        return;
    }
    int rows = sub.nr;
    int cols = sub.nc;
    if (row < 0 || col < 0 || row + rows > nr || col + cols > nc) {
        warn("Sub-matrix does not fit.", 333);
        // A negative origin copies nothing, while an overhang on the far side is clipped. A 3 x 3
        // block placed at (2, 2) in a 4 x 4 matrix writes its upper left 2 x 2 part.
        if (row < 0 || col < 0)
            return;
        rows = nr - row < rows ? nr - row : rows;
        cols = nc - col < cols ? nc - col : cols;
        if (rows <= 0 || cols <= 0)
            return;
    }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            m[(row + i) * nc + col + j] = sub.m[i * sub.nc + j];
}

ZMatrix ZMatrix::inq_transpose() const
{
    ZMatrix t(nc, nr);
    for (int i = 0; i < nr; ++i)
        for (int j = 0; j < nc; ++j)
            t.m[j * nr + i] = m[i * nc + j];
    return t;
}

void ZMatrix::transpose()
{
    // A square matrix swaps each pair above and below the diagonal in place. Starting j at i + 1
    // visits a pair once; visiting it twice would undo the swap.
    if (nr == nc) {
        for (int i = 0; i < nr; ++i)
            for (int j = i + 1; j < nc; ++j) {
                double t = m[i * nc + j];
                m[i * nc + j] = m[j * nc + i];
                m[j * nc + i] = t;
            }
        return;
    }
    *this = inq_transpose();
}

void ZMatrix::make_block_diagonal(ZMatrix const** blocks, int count)
{
    int rows = 0;
    int cols = 0;
    // The first pass adds up the sizes and the second places the blocks, both skipping null
    // entries. A 2 x 2 block followed by a 3 x 1 block gives a 5 x 3 matrix with the second block
    // at (2, 2).
    for (int b = 0; b < count; ++b) {
        if (blocks[b]) {
            rows += blocks[b]->nr;
            cols += blocks[b]->nc;
        }
    }
    // This clears the elements outside the blocks. It also clears this matrix before any block is
    // read, so this matrix must not be among the blocks.
    set_size(rows, cols);
    int r0 = 0;
    int c0 = 0;
    for (int b = 0; b < count; ++b) {
        ZMatrix const* blk = blocks[b];
        if (!blk)
            continue;
        set_sub_matrix(*blk, r0, c0);
        r0 += blk->nr;
        c0 += blk->nc;
    }
}

// ---------------------------------------------------------------------------
// Structural changes

void ZMatrix::append_matrix_columns(ZMatrix const& o)
{
    // A matrix without columns simply becomes a copy of o, whatever its own row count was.
    if (nc == 0) {
        *this = ZMatrix(o);
        return;
    }
    if (o.nr != nr) {
        warn("Appended columns have another row count.", 375);
        return;
    }
    int cols = nc + o.nc;
    double* nm = new_array(element_count(nr, cols));
    for (int i = 0; i < nr; ++i) {
        for (int j = 0; j < nc; ++j)
            nm[i * cols + j] = m[i * nc + j];
        for (int j = 0; j < o.nc; ++j)
            nm[i * cols + nc + j] = o.m[i * o.nc + j];
    }
    // The old array is released only after both copies, so appending a matrix to itself works.
    release();
    m = nm;
    nc = cols;
}

void ZMatrix::append_matrix_rows(ZMatrix const& o)
{
    if (nr == 0) {
        *this = ZMatrix(o);
        return;
    }
    if (o.nc != nc) {
        warn("Appended rows have another column count.", 398);
        return;
    }
    int rows = nr + o.nr;
    int count = element_count(rows, nc);
    double* nm = new_array(count);
    // Rows are stored one after another, so appending is two block copies, with the new rows
    // starting at index nr * nc.
    int old = nr * nc;
    if (old > 0)
        std::memcpy(nm, m, sizeof(double) * size_t(old));
    if (count > old)
        std::memcpy(nm + old, o.m, sizeof(double) * size_t(count - old));
    release();
    m = nm;
    nr = rows;
}

void ZMatrix::insert_row(int i, ZVector const& v)
{
    // i == nr is allowed and appends the row at the end.
    if (i < 0 || i > nr) {
        warn("Row insertion outside the matrix.", 418);
        return;
    }
    if (v.inq_size() < nc) {
        warn("Vector too short for a matrix row.", 422);
        return;
    }
    double* nm = new_array(element_count(nr + 1, nc));
    for (int r = 0; r < i; ++r)
        for (int j = 0; j < nc; ++j)
            nm[r * nc + j] = m[r * nc + j];
    for (int j = 0; j < nc; ++j)
        nm[i * nc + j] = v[j];
    for (int r = i; r < nr; ++r)
        for (int j = 0; j < nc; ++j)
            nm[(r + 1) * nc + j] = m[r * nc + j];
    release();
    m = nm;
    ++nr;
}

void ZMatrix::insert_col(int j, ZVector const& v)
{
    if (j < 0 || j > nc) {
        warn("Column insertion outside the matrix.", 441);
        return;
    }
    if (v.inq_size() < nr) {
        warn("Vector too short for a matrix column.", 445);
        return;
    }
    int cols = nc + 1;
    double* nm = new_array(element_count(nr, cols));
    // A new column shifts every later element, so each row is rebuilt in three parts: the columns
    // before j, the new value, and the columns from j on, moved one place right.
    for (int r = 0; r < nr; ++r) {
        for (int c = 0; c < j; ++c)
            nm[r * cols + c] = m[r * nc + c];
        nm[r * cols + j] = v[r];
        for (int c = j; c < nc; ++c)
            nm[r * cols + c + 1] = m[r * nc + c];
    }
    release();
    m = nm;
    nc = cols;
}

void ZMatrix::remove_rows(int first, int n)
{
    if (n == 0)
        return;
    // The comparison is with nr - n rather than first + n against nr, because that sum could
    // overflow for large arguments.
    if (first < 0 || n < 0 || first > nr - n) {
        warn("Row removal outside the matrix.", 466);
        return;
    }
    // The rows below the gap move up. Removing 2 rows from row 1 of 5 leaves (5 - 1 - 2) = 2 rows,
    // moved from row 3 to row 1. Source and target may overlap, hence memmove.
    int tail = (nr - first - n) * nc;
    if (tail > 0)
        std::memmove(m + first * nc, m + (first + n) * nc, sizeof(double) * size_t(tail));
    // The array itself is not shortened; compact_matrix replaces it with one of the exact size.
    nr -= n;
}

void ZMatrix::remove_cols(int first, int n)
{
    if (n == 0)
        return;
    if (first < 0 || n < 0 || first > nc - n) {
        warn("Column removal outside the matrix.", 479);
        return;
    }
    int cols = nc - n;
    // The kept elements are packed towards the front in the same array. The write index never
    // passes the read index, so no element is overwritten before it is read. With 4 columns and
    // column 1 removed, row 0 fills indices 0 to 2 and row 1 starts at 3.
    int out = 0;
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c)
            if (c < first || c >= first + n)
                m[out++] = m[r * nc + c];
    nc = cols;
}

void ZMatrix::compact_matrix()
{
    int count = nr * nc;
    double* nm = new_array(count);
    if (count > 0)
        std::memcpy(nm, m, sizeof(double) * size_t(count));
    release();
    m = nm;
}

// ---------------------------------------------------------------------------
// Element-wise and scalar arithmetic

ZMatrix ZMatrix::operator+(ZMatrix const& o) const
{
    // On a shape mismatch += changes nothing, so the result is then a plain copy of the left
    // operand.
    ZMatrix r(*this);
    r += o;
    return r;
}

ZMatrix ZMatrix::operator-(ZMatrix const& o) const
{
    ZMatrix r(*this);
    r -= o;
    return r;
}

ZMatrix ZMatrix::operator-() const
{
    ZMatrix r(*this);
    int count = nr * nc;
    for (int i = 0; i < count; ++i)
        r.m[i] = -m[i];
    return r;
}

ZMatrix& ZMatrix::operator+=(ZMatrix const& o)
{
    if (!check_same_shape(o, 527))
        return *this;
    int count = nr * nc;
    for (int i = 0; i < count; ++i)
        m[i] += o.m[i];
    return *this;
}

ZMatrix& ZMatrix::operator-=(ZMatrix const& o)
{
    if (!check_same_shape(o, 537))
        return *this;
    int count = nr * nc;
    for (int i = 0; i < count; ++i)
        m[i] -= o.m[i];
    return *this;
}

void ZMatrix::multiply_elements_by(ZMatrix const& o)
{
    if (!check_same_shape(o, 547))
        return;
    int count = nr * nc;
    for (int i = 0; i < count; ++i)
        m[i] *= o.m[i];
}

void ZMatrix::divide_elements_by(ZMatrix const& o)
{
    if (!check_same_shape(o, 556))
        return;
    int count = nr * nc;
    for (int i = 0; i < count; ++i)
        m[i] /= o.m[i];
}

ZMatrix ZMatrix::operator*(double k) const
{
    ZMatrix r(*this);
    r *= k;
    return r;
}

ZMatrix& ZMatrix::operator*=(double k)
{
    int count = nr * nc;
    for (int i = 0; i < count; ++i)
        m[i] *= k;
    return *this;
}

ZMatrix operator*(double k, ZMatrix const& a)
{
    return a * k;
}

// ---------------------------------------------------------------------------
// Matrix-vector products

ZVector ZMatrix::operator*(ZVector const& x) const
{
    ZVector y;
    inq_multiply_vector_by(x, y);
    return y;
}

void ZMatrix::inq_multiply_vector_by(ZVector const& x, ZVector& y) const
{
    // y is resized before x is read, so one vector used for both roles needs a copy of the input.
    if (&x == &y) {
        ZVector copy(x);
        inq_multiply_vector_by(copy, y);
        return;
    }
    y.set_size(nr, true);
    // Only a vector that is too short is refused, and y is then nr zeros; elements of x beyond nc
    // are ignored.
    if (x.inq_size() < nc) {
        warn("Vector too short for the matrix product.", 596);
        y.set_zero();
        return;
    }
    double const* xv = x.inq_data();
    for (int i = 0; i < nr; ++i) {
        double s = 0.0;
        double const* row = m + i * nc;
        for (int j = 0; j < nc; ++j)
            s += row[j] * xv[j];
        y[i] = s;
    }
}

ZVector ZMatrix::fast_mult(ZVector const& x) const
{
    ZVector y(nr);
    if (x.inq_size() < nc) {
        warn("Vector too short for the matrix product.", 613);
        return y;
    }
    int procs = omp_get_num_procs();
    if (procs < 1)
        procs = 1;
    double* yv = y.inq_data();
    double const* xv = x.inq_data();
    double const* a = m;
    int rows = nr;
    int cols = nc;
    // The product is accumulated column by column, y += x[j] * column j, with one parallel loop
    // per column. A column whose factor is zero is skipped entirely, so infinities or NaNs in it
    // do not reach the result, unlike in inq_multiply_vector_by.
    for (int j = 0; j < cols; ++j) {
        double xj = xv[j];
        if (xj == 0.0)
            continue;
#pragma omp parallel for schedule(static)
        for (int b = 0; b < procs; ++b) {
            // Each block of rows is written by one thread only, and the blocks meet without gaps.
            // For 10 rows and 4 processors they are 0-2, 2-5, 5-7 and 7-10, with the upper end
            // excluded. The 64-bit product keeps b * rows from overflowing.
            int r0 = int(static_cast<long long>(b) * rows / procs);
            int r1 = int(static_cast<long long>(b + 1) * rows / procs);
            for (int r = r0; r < r1; ++r)
                yv[r] += a[r * cols + j] * xj;
        }
    }
    return y;
}

ZVector2 ZMatrix::operator*(ZVector2 const& p) const
{
    if (nr < 2 || nc < 2) {
        warn("Point product needs a matrix of at least 2 x 2.", 641);
        return ZVector2(0.0, 0.0);
    }
    // Only the upper left 2 x 2 part takes part; m[nc] is the first element of row 1, so the
    // stride is right for wider matrices too.
    return ZVector2(m[0] * p.x + m[1] * p.y, m[nc] * p.x + m[nc + 1] * p.y);
}

void ZMatrix::print() const
{
    ZString scratch;
    for (int i = 0; i < nr; ++i) {
        for (int j = 0; j < nc; ++j)
            scratch << setprecision(2) << setw(8) << m[i * nc + j];
        scratch << "\n";
    }
}

// ---------------------------------------------------------------------------
// Matrix-matrix products

ZMatrix ZMatrix::operator*(ZMatrix const& b) const
{
    // A mismatch yields a zero matrix of the shape the caller expects, since this constructor
    // clears its elements.
    if (b.nr != nc) {
        warn("Matrix product of mismatched shapes.", 663);
        return ZMatrix(nr, b.nc);
    }
    ZMatrix p(nr, b.nc);
    int rows = nr;
    int inner = nc;
    int cols = b.nc;
    double const* a = m;
    double const* bm = b.m;
    double* pm = p.m;
    // Small products: the plain loop. Larger ones: the blocked kernel, with
    // the same sums element by element; on the thread team once there are
    // more than 32 rows and enough work to outweigh waking the team.
    const long long work = (long long)rows * inner * cols;
    // The bounds count multiplications: 16 x 16 x 16 is 4096 and already goes to the kernel, and
    // 128 x 128 x 128 is exactly 2^21 and may use the thread team.
    if (work < 4096) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                double s = 0.0;
                for (int k = 0; k < inner; ++k)
                    s += a[i * inner + k] * bm[k * cols + j];
                pm[i * cols + j] = s;
            }
        return p;
    }
    zmatrix::product(a, bm, pm, rows, inner, cols, rows > 32 && work >= (1LL << 21));
    return p;
}

ZMatrix& ZMatrix::operator*=(ZMatrix const& b)
{
    // The product is complete before this matrix is replaced, so b may be this matrix.
    ZMatrix p = *this * b;
    *this = std::move(p);
    return *this;
}

ZMatrix ZMatrix::fast_mult(ZMatrix const& b) const
{
    // Small matrices go to the double-precision product: 32 x 44 gives 256 + 44 = 300 and stays
    // there, while 32 x 45 gives 301 and continues below. From there on the operands are rounded
    // to float, so the results are less accurate than those of operator*.
    if (8LL * nr + nc < 301)
        return *this * b;
    if (b.nr != nc) {
        warn("Matrix product of mismatched shapes.", 716);
        return ZMatrix(nr, b.nc);
    }
    ZMatrix p(nr, b.nc);
    int rows = nr;
    int inner = nc;
    int cols = b.nc;
    // bf holds b transposed, so that the inner sums of product_row_pair read both operands in
    // consecutive memory. This has to match the row layout that the function expects for bt.
    std::vector<float> bf(size_t(cols) * size_t(inner));
    std::vector<float> af(size_t(rows) * size_t(inner));
    float* bfp = bf.data();
    float* afp = af.data();
    double const* a = m;
    double const* bm = b.m;
    double* pm = p.m;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < inner; ++i)
        for (int j = 0; j < cols; ++j)
            bfp[size_t(j) * inner + i] = static_cast<float>(bm[i * cols + j]);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < inner; ++k)
            afp[size_t(i) * inner + k] = static_cast<float>(a[size_t(i) * inner + k]);
    // Rounding up gives an odd last row its own step: 5 rows make 3 pairs, and the third has
    // two_rows false. Pairs write separate rows of p, so the threads do not share output elements.
    int pairs = (rows + 1) / 2;
#pragma omp parallel for schedule(static)
    for (int ip = 0; ip < pairs; ++ip)
        product_row_pair(afp, bfp, pm, 2 * ip, 2 * ip + 1 < rows, inner, cols);
    return p;
}

ZMatrix ZMatrix::inq_symmetric_product_AtA() const
{
    ZMatrix p(nc, nc);
    double* pm = p.m;
    // The lower triangle is accumulated tile by tile so that a tile stays in
    // cache while all rows of A pass; every element still receives its
    // terms row by row in ascending order.
    const int tile = 64;
    // kb and lb are the first row and column of a tile. With nc = 100 the row tiles are 0-63 and
    // 64-99, and the second one is paired with column tiles 0 and 64.
    for (int kb = 0; kb < nc; kb += tile) {
        int kend = kb + tile < nc ? kb + tile : nc;
        for (int lb = 0; lb <= kb; lb += tile) {
            for (int r = 0; r < nr; ++r) {
                double const* row = m + size_t(r) * nc;
                for (int k = kb; k < kend; ++k) {
                    double ak = row[k];
                    double* prow = pm + size_t(k) * nc;
                    // In a diagonal tile the row stops at its diagonal element: for k = 70 and lb
                    // = 64, lend is 71. Elements right of the diagonal must stay untouched here,
                    // because the mirror loop at the end fills them.
                    int lend = lb + tile < k + 1 ? lb + tile : k + 1;
                    for (int l = lb; l < lend; ++l)
                        prow[l] += ak * row[l];
                }
            }
        }
    }
    for (int k = 0; k < nc; ++k)
        for (int l = 0; l < k; ++l)
            pm[l * nc + k] = pm[k * nc + l];
    return p;
}

ZMatrix ZMatrix::inq_symmetric_product_AAt() const
{
    ZMatrix p(nr, nr);
    for (int i = 0; i < nr; ++i) {
        double const* ri = m + i * nc;
        // The product is symmetric, so j stops at i and each sum is stored on both sides of the
        // diagonal.
        for (int j = 0; j <= i; ++j) {
            double const* rj = m + j * nc;
            double s = 0.0;
            for (int k = 0; k < nc; ++k)
                s += ri[k] * rj[k];
            p.m[i * nr + j] = s;
            p.m[j * nr + i] = s;
        }
    }
    return p;
}

ZMatrix ZMatrix::inq_right_multiply_transpose_of(ZMatrix const& b) const
{
    if (b.nc != nc) {
        warn("Product with a transpose of mismatched shapes.", 790);
        return ZMatrix(nr, b.nr);
    }
    ZMatrix p(nr, b.nr);
    for (int i = 0; i < nr; ++i) {
        double const* ri = m + i * nc;
        // Element (i, j) is row i of this matrix times row j of b, so the transpose is never
        // formed and both rows are read consecutively.
        for (int j = 0; j < b.nr; ++j) {
            double const* rj = b.m + j * nc;
            double s = 0.0;
            for (int k = 0; k < nc; ++k)
                s += ri[k] * rj[k];
            p.m[i * b.nr + j] = s;
        }
    }
    return p;
}

ZMatrix ZMatrix::inq_left_multiply_transpose_of(ZMatrix const& b) const
{
    if (b.nr != nr) {
        warn("Product with a transpose of mismatched shapes.", 810);
        return ZMatrix(b.nc, nc);
    }
    ZMatrix p(b.nc, nc);
    int out_rows = b.nc;
    int rows = nr;
    int cols = nc;
    double const* a = m;
    double const* bm = b.m;
    double* pm = p.m;
    // Threads are started only when there is enough work, with each of them owning whole output
    // rows.
    bool team = out_rows >= 17 && rows >= 5;
#pragma omp parallel for schedule(static) if (team)
    for (int i = 0; i < out_rows; ++i) {
        double* prow = pm + size_t(i) * cols;
        for (int j = 0; j < rows; ++j) {
            // f is element (j, i) of b, which is element (i, j) of its transpose. Adding multiples
            // of whole rows of this matrix keeps the access consecutive and relies on p starting
            // at zero.
            double f = bm[size_t(j) * out_rows + i];
            double const* arow = a + size_t(j) * cols;
            for (int c = 0; c < cols; ++c)
                prow[c] += f * arow[c];
        }
    }
    return p;
}

// ---------------------------------------------------------------------------
// Inverses and eigen-decomposition

bool ZMatrix::inq_inverse(ZMatrix* out) const
{
    // Squareness is the only condition tested here; for another shape out is left untouched.
    if (nr != nc)
        return false;
    LUDecomposition lu(*this);
    *out = lu.inverse();
    return true;
}

bool ZMatrix::invert()
{
    // Using this matrix as the output works because the inverse is computed completely before it
    // is assigned.
    return inq_inverse(this);
}

bool ZMatrix::inq_pseudo_inverse(ZMatrix* out, ZStatusPanel* panel) const
{
    if (nr == nc)
        return inq_inverse(out);
    // The smaller of the two symmetric products is factored: a 100 x 3 matrix needs only a 3 x 3
    // one. It has an inverse only if the matrix has full rank.
    ZMatrix s = nr > nc ? inq_symmetric_product_AtA() : inq_symmetric_product_AAt();
    ZCholesky chol;
    if (!chol.init(s))
        return false;
    if (panel && panel->inq_abort())
        return true;
    ZMatrix sinv = chol.inq_inverse();
    if (panel && panel->inq_abort())
        return true;
    // With A for this matrix, a tall one gives inverse(AtA) * At and a wide one gives At *
    // inverse(AAt). Either way out is nc x nr.
    if (nr > nc)
        *out = sinv.inq_right_multiply_transpose_of(*this);
    else
        *out = sinv.inq_left_multiply_transpose_of(*this);
    return true;
}

bool ZMatrix::pseudo_invert()
{
    // The result goes to a separate matrix first, so a failure leaves this one unchanged.
    ZMatrix p;
    if (!inq_pseudo_inverse(&p, nullptr))
        return false;
    *this = std::move(p);
    return true;
}

void ZMatrix::inq_pseudo_inverse_orthogonal(ZMatrix* out, int n) const
{
    // set_size below clears out before the columns are read, so working in place needs a copy of
    // the input.
    if (out == this) {
        ZMatrix copy(*this);
        copy.inq_pseudo_inverse_orthogonal(out, n);
        return;
    }
    // -1 stands for all columns; other values outside 0..nc are reported and clamped.
    if (n == -1)
        n = nc;
    if (n < 0 || n > nc) {
        warn("Pseudo-inverse of more columns than the matrix has.", 884);
        n = n < 0 ? 0 : nc;
    }
    out->set_size(n, nr);
    if (n == 0)
        return;
    // The first column's squared length is the scale against which the other columns are judged
    // negligible.
    double q0 = 0.0;
    for (int r = 0; r < nr; ++r)
        q0 += m[r * nc] * m[r * nc];
    for (int i = 0; i < n; ++i) {
        double q = 0.0;
        for (int r = 0; r < nr; ++r)
            q += m[r * nc + i] * m[r * nc + i];
        // For mutually orthogonal columns AtA is diagonal, so the inverse needs only a division by
        // each squared length. Column (3, 4) has q = 25 and gives the row (0.12, 0.16), whose
        // product with the column is 1. A negligible column keeps its zero row; the strict
        // comparison also keeps q = 0 from being a divisor when q0 is 0.
        if (q > 1e-10 * q0) {
            for (int r = 0; r < nr; ++r)
                out->m[i * nr + r] = m[r * nc + i] / q;
        }
    }
}

void ZMatrix::inq_eigenvectors_of_symmetric(ZMatrix* vectors, ZVector* values,
                                            ZStatusPanel* panel) const
{
    if (nr == 0 || nc == 0)
        return;
    if (nr != nc) {
        warn("Eigen-decomposition of a matrix that is not square.", 911);
        return;
    }
    ZSymTriDiagMat tri(*this);
    if (panel && panel->inq_abort())
        return;
    // Results are collected in local objects, so an abort at either check leaves the caller's
    // vectors and values as they were.
    ZMatrix v;
    ZVector lambda;
    tri.calcEigenVectors(&v, &lambda);
    if (panel) {
        panel->show_progress(0.5);
        if (panel->inq_abort())
            return;
    }
    int n = lambda.inq_size();
    vectors->set_size(v.nr, v.nc);
    values->set_size(n, true);
    ZVectorSortElems order(lambda);
    for (int k = 0; k < n; ++k) {
        // Column k of the output is taken from column r of v and value k from lambda[r], so each
        // vector stays paired with its eigenvalue after sorting. Both copies have to use the same
        // r.
        int r = order.inq_rank(k);
        for (int i = 0; i < v.nr; ++i)
            vectors->m[i * v.nc + k] = v.m[i * v.nc + r];
        (*values)[k] = lambda[r];
    }
}
