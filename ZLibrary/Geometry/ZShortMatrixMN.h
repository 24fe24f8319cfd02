// Matrix of 16-bit signed integers standing for reals in fixed point, the
// compact form of model bases and colour tables. Rows are stored with a
// stride of cols rounded up to a multiple of 4; the spare columns are 0.
// Persists as a key-value document ("nr", "nc", "data").
#pragma once

#include "ZLibrary/Core/ZObject.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"

class ZMatrix;
class ZKV;
class ZKVD;
class ZObjectReader;
class ZObjectWriter;
class ZWStream;
class ZRStream;

class ZShortMatrixMN : public ZObject
{
public:
    // Largest side and element count accepted from a stream or a document.
    static constexpr int max_stream_count = 99999999;

    ZShortMatrixMN() : rows(0), cols(0), stride(0), v(nullptr) {}
    // r by c, all elements 0.
    ZShortMatrixMN(int r, int c);
    // m's shape, each element converted with scale 2^s (s from 0 to 30).
    ZShortMatrixMN(ZMatrix const& m, int s);
    ZShortMatrixMN(ZShortMatrixMN const& o);
    ZShortMatrixMN(ZShortMatrixMN&& o) noexcept;
    // Restoring constructor; lookup failures throw ZKVDException.
    ZShortMatrixMN(ZKVD const& kvd, ZObjectReader* reader, int id);
    ~ZShortMatrixMN() override;

    ZShortMatrixMN& operator=(ZShortMatrixMN const& o);
    ZShortMatrixMN& operator=(ZShortMatrixMN&& o) noexcept;

    ZString inq_classname() const override;
    ZKVD* store_in_kvd(ZObjectWriter* writer) override;
    // Builds the matrix from the document alone (not recorded with reader).
    static ZObject* s_new_object(ZKVD const& kvd, ZObjectReader* reader, int id);
    // The matrix a reference entry stands for (null when it is another class).
    static ZShortMatrixMN* s_restore_ref(ZKV const* kv, ZObjectReader* reader);

    int no_rows() const { return rows; }
    int no_cols() const { return cols; }
    int inq_stride() const { return stride; }
    short* inq_data() { return v; }
    short const* inq_data() const { return v; }
    short* inq_row_data(int i) { return v + (long long)i * stride; }
    short const* inq_row_data(int i) const { return v + (long long)i * stride; }
    short& operator()(int i, int j) { return v[(long long)i * stride + j]; }
    short operator()(int i, int j) const { return v[(long long)i * stride + j]; }

    // New storage, all 0; returns true.
    bool set_size(int r, int c);
    // r by c with unspecified elements; no storage when r * c is 0.
    void set_size_no_init(int r, int c);
    void set_matrix(ZMatrix const& m, int s);
    // m's rows by c columns: the first c columns of m.
    void set_matrix(ZMatrix const& m, int c, int s);
    void set_zero();

    // Nothing for an index outside the matrix or a vector of the wrong count.
    void set_row(int i, ZShortVectorN const& r);
    void set_col(int j, ZShortVectorN const& c);
    // out is resized when its count differs; nothing is copied for an
    // index outside the matrix.
    void get_row(int i, ZShortVectorN* out) const;
    void get_col(int j, ZShortVectorN* out) const;

    // Each row followed by the matching row of o (same row count, unless
    // this matrix has no columns).
    ZShortMatrixMN& append_matrix_columns(ZShortMatrixMN const& o);
    // o's rows below these (same column count, unless this matrix has no
    // rows).
    ZShortMatrixMN& append_matrix_rows(ZShortMatrixMN const& o);
    void remove_rows(int start, int n);
    void remove_cols(int start, int n);

    // Rows elements: (sum over j of e(i, j) * x_j in a wrapping 32-bit
    // accumulator) >> s, kept as its low 16 bits. x needs cols elements.
    ZShortVectorN fp_multiply(ZShortVectorN const& x, int s) const;
    // This matrix becomes (a * b) >> s with 64-bit sums, low 16 bits kept.
    void set_to_product(ZShortMatrixMN const& a, ZShortMatrixMN const& b, int s);
    // Element i: the mean of row i, truncated toward zero.
    void find_column_mean(ZShortVectorN* out) const;
    void debug_print() {}

    // Rows and cols as 32-bit integers, then the elements row by row
    // without the spare columns.
    void store(ZWStream& s) const;
    // False, with the matrix unchanged, for a negative side, a side or an
    // element count above max_stream_count, or more elements than the
    // stream has bytes left; false after the first element that fails.
    bool load(ZRStream& s);
    int inq_store_size() const { return 2 * rows * cols + 8; }

private:
    // Replaces the storage by a zeroed r by c matrix; false (and an empty
    // matrix) when the shape cannot be held.
    bool allocate(int r, int c, int line);
    void release();

    int rows;
    int cols;
    int stride;
    short* v;
};
