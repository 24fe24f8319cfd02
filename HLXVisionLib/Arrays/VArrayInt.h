// VArrayInt: the array of 32-bit signed integers of the vision library (label
// maps, histograms, index sets, sums), type code 'i', at most three
// dimensions (columns, rows, layers). Element (r, c, l) is at
// c + columns * (r + rows * l). The empty state has every dimension 0.
#pragma once

#include "HLXVisionLib/Arrays/VArrayBase.h"

#include <cstddef>
#include <set>
#include <vector>

class ZIntVector;
class ZShortVectorN;

namespace HLXVisionLib {

class VPoint2D;
class VRect;

class VArrayInt : public VArrayBase
{
public:
    VArrayInt();
    VArrayInt(const VArrayInt& other);
    // Each element converted into int as the base's copy does.
    VArrayInt(const VArrayBase& other);
    // All 0.
    VArrayInt(unsigned int rows, unsigned int cols);
    VArrayInt(unsigned int rows, unsigned int cols, unsigned int layers);
    // n x 1 columns of the values, a set in ascending order.
    explicit VArrayInt(const std::vector<int>& values);
    explicit VArrayInt(const std::set<int>& values);
    // height rows x width columns, both truncated toward zero; all 0.
    explicit VArrayInt(const VRect& rect);
    // rows x cols filled from the first rows * cols ints at values in
    // storage order. A null pointer warns and leaves the array all 0.
    VArrayInt(const int* values, unsigned int rows, unsigned int cols);
    // The map's picture, rows flipped into top-down order.
    explicit VArrayInt(const ZGeneralPixelMap& map);
    // 1 x n rows of the vector's values (16-bit values sign-extended). A
    // vector without storage gives n zeros.
    explicit VArrayInt(const ZIntVector& values);
    explicit VArrayInt(const ZShortVectorN& values);
    ~VArrayInt() override;

    VArrayInt& operator=(const VArrayInt& other);
    VArrayInt& operator=(const VArrayBase& other);

    char inq_type() const override { return 'i'; }
    void* inq_void_ptr() override { return data; }
    const void* inq_void_ptr() const override { return data; }
    unsigned int inq_max_no_dims() const override { return 3; }
    // Frees the buffer; n > 0 allocates n ints (contents undefined). True
    // when a buffer exists afterwards.
    bool create_memory(int n) override;
    void delete_memory() override;
    void clear() override;
    bool zeros(unsigned int rows, unsigned int cols, unsigned int layers) override;
    bool ones(unsigned int rows, unsigned int cols, unsigned int layers) override;
    // The matrix's channels become layers (three channels reversed from
    // blue, green, red), each value converted into int.
    void from_cv_mat(const cv::Mat& mat) override;
    // Every element, in storage order, the next value in [lo, hi] of a
    // generator started afresh: equal arguments give equal contents.
    bool rand(unsigned int rows, unsigned int cols, unsigned int layers, int lo, int hi);
    static VArrayInt zeros_array(unsigned int rows, unsigned int cols, unsigned int layers);
    static VArrayInt zeros_array(const VArrayInt& shape);
    static VArrayInt ones_array(unsigned int rows, unsigned int cols, unsigned int layers);
    static VArrayInt ones_array(const VArrayInt& shape);

    // Element access. inq(r, c) is not checked; the others warn and give 0
    // or false outside the array.
    int inq(unsigned int i) const;
    int inq(unsigned int row, unsigned int col) const
    {
        return data[static_cast<size_t>(row) * inq_no_cols() + col];
    }
    int inq(unsigned int row, unsigned int col, unsigned int layer) const;
    bool set(unsigned int i, int value);
    bool set(unsigned int row, unsigned int col, int value);
    bool set(unsigned int row, unsigned int col, unsigned int layer, int value);
    // The element increased by value (wrapping); false outside the array.
    bool add(unsigned int i, int value);
    bool add(unsigned int row, unsigned int col, int value);
    bool add(unsigned int row, unsigned int col, unsigned int layer, int value);
    int* inq_data_ptr() const { return data; }
    // Addresses of storage index i, of element (row, col) of layer 0 and of
    // element (row, col, layer); not checked.
    int* inq_data_ptr(unsigned int i) const { return data + i; }
    int* inq_data_ptr(unsigned int row, unsigned int col) const
    {
        return data + static_cast<size_t>(row) * inq_no_cols() + col;
    }
    int* inq_data_ptr(unsigned int row, unsigned int col, unsigned int layer) const
    {
        return data + (static_cast<size_t>(row) + static_cast<size_t>(layer) * inq_no_rows()) * inq_no_cols() + col;
    }

    // --- Bulk copies ------------------------------------------------------
    // All elements to dst; false for a null dst or an array without buffer.
    bool copy_data(int* dst) const;
    // Element-count ints from src; false for a null src.
    bool set_data(const int* src);
    // The first n ints of src into the first n elements (nothing for
    // n <= 0); false, copying nothing, for a null src or n above the count.
    bool set_data(const int* src, int n);

    // --- Index conversion -------------------------------------------------
    using VArrayBase::inq_sub_to_ind;
    unsigned int inq_sub_to_ind(unsigned int row, unsigned int col, unsigned int layer) const
    {
        return (row + layer * inq_no_rows()) * inq_no_cols() + col;
    }
    // Indices in dimension order (column, row, layer); more than three warn
    // and give 0.
    unsigned int inq_sub_to_ind(const std::vector<unsigned int>& sub) const;
    // inq_no_dims() indices in dimension order; empty for an empty array.
    std::vector<unsigned int> inq_ind_to_sub(unsigned int n) const;
    // The set point (n mod columns, n div columns); an array without
    // columns warns and gives an unset (0, 0).
    VPoint2D index_to_point2D(unsigned int n) const;
    using VArrayBase::inq_in_image;
    bool inq_in_image(unsigned int row, unsigned int col, unsigned int layer) const
    {
        return row < inq_no_rows() && col < inq_no_cols() && layer < inq_no_layers();
    }

    // --- Sub-arrays, rows, columns and layers -----------------------------
    // Rows r0..r1, columns c0..c1 of layer 0 (bounds inclusive).
    VArrayInt inq_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1) const;
    // The region in every layer becomes value.
    bool set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, int value);
    // The region takes a block of its size and this array's layers, or a
    // row or column vector of one value per layer.
    bool set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, const VArrayInt& s);
    bool set_rows(unsigned int r0, unsigned int r1, const VArrayInt& s);
    bool set_columns(unsigned int c0, unsigned int c1, const VArrayInt& s);
    // Layer l becomes s, which must be rows x cols x 1.
    bool set_layer(unsigned int l, VArrayInt s);
    // Rows, columns and layers of the array; an index outside the array (or
    // first above last) warns and gives an empty array.
    VArrayInt inq_row(int r) const;
    VArrayInt inq_col(int c) const;
    VArrayInt inq_rows(int first, int last) const;
    VArrayInt inq_cols(int first, int last) const;
    VArrayInt inq_layer(int l) const;
    // The rows (columns) of layer 0 whose mask element is not 0 (NaN
    // selects); the mask's length must equal the rows (columns).
    VArrayInt inq_rows(const VArrayBase& mask) const;
    VArrayInt inq_cols(const VArrayBase& mask) const;

    // --- Concatenation ------------------------------------------------------
    // The in-place forms take the result, so after a refusal this array is
    // empty.
    VArrayInt inq_concat_below(const VArrayInt& b) const;
    void concat_below(const VArrayInt& b);
    void concat_above(const VArrayInt& b);
    VArrayInt inq_concat_right(const VArrayInt& b) const;
    void concat_right(const VArrayInt& b);
    void concat_left(const VArrayInt& b);
    VArrayInt inq_concat_right(int value) const;
    void concat_right(int value);

    // --- Reshaping and mirroring -------------------------------------------
    // Same storage, new dims; the element count must stay.
    VArrayInt inq_reshape(unsigned int rows, unsigned int cols, unsigned int layers) const;
    bool reshape(unsigned int rows, unsigned int cols, unsigned int layers);
    VArrayInt inq_reshape_to_column_vector() const;
    void reshape_to_column_vector();
    VArrayInt inq_reshape_to_row_vector() const;
    void reshape_to_row_vector();
    VArrayInt inq_flip_x() const;
    VArrayInt inq_flip_y() const;

    // The size line, then each layer's rows of values to standard output.
    void print() const;

    // --- Arithmetic -----------------------------------------------------------
    // Wrapping 32-bit arithmetic, never saturating.
    VArrayInt operator+(int v) const;
    VArrayInt operator-(int v) const;
    VArrayInt operator*(int v) const;
    VArrayInt& operator+=(int v);
    VArrayInt& operator-=(int v);
    VArrayInt& operator*=(int v);
    // Elements paired by storage index, b's converted to int (reals
    // truncated toward zero, bytes zero-extended); this array's shape. A
    // shorter b warns and pairs what it holds; a b of unknown element type
    // gives an empty result (the compound forms leave this array as it is).
    VArrayInt operator+(const VArrayBase& b) const;
    VArrayInt operator-(const VArrayBase& b) const;
    VArrayInt& operator+=(const VArrayBase& b);
    VArrayInt& operator-=(const VArrayBase& b);
    VArrayInt inq_pointwise_multiply(const VArrayBase& b) const;

    // --- Comparisons: 0/1 masks of this array's shape ------------------------------
    VArrayInt operator==(int v) const;
    VArrayInt operator!=(int v) const;
    VArrayInt operator>(int v) const;
    VArrayInt operator>=(int v) const;
    VArrayInt operator<(int v) const;
    VArrayInt operator<=(int v) const;
    // The element as a double against x: a NaN x fails every test but !=.
    VArrayInt operator==(double x) const;
    VArrayInt operator!=(double x) const;
    VArrayInt operator>(double x) const;
    VArrayInt operator>=(double x) const;
    VArrayInt operator<(double x) const;
    VArrayInt operator<=(double x) const;
    // Equal counts, columns, rows, layers and elements.
    bool operator==(const VArrayInt& b) const;
    bool inq_is_equal(const VArrayInt& b) const;
    bool operator!=(const VArrayInt& b);

    // --- Element functions and predicates ------------------------------------------
    // The most negative int stays itself.
    VArrayInt inq_abs() const;
    void abs();
    VArrayInt inq_clip_above(int v) const;
    VArrayInt inq_clip_below(int v) const;
    // Below lo first, then above hi: lo > hi makes every element hi.
    VArrayInt inq_clip(int lo, int hi) const;
    // Both true for an empty array.
    bool inq_is_binary() const;
    bool inq_in_range(int lo, int hi) const;

    // --- Statistics ---------------------------------------------------------------
    // Sums are accumulated in double and truncated toward zero, saturated at
    // the int range.
    int inq_sum_all() const;
    // Along dim 0 (rows: 1 x cols x layers), 1 (columns: rows x 1 x layers)
    // or 2 (layers: rows x cols x 1); any other dim gives an empty array.
    VArrayInt inq_sum(unsigned int dim) const;
    // 0 for an empty array.
    int inq_max_val() const;
    int inq_min_val() const;
    // Shapes as inq_sum; a line of no elements gives 0.
    VArrayInt inq_max(unsigned int dim) const;
    VArrayInt inq_min(unsigned int dim) const;
    // The first extreme element as (index mod cols, index div cols); an
    // empty array warns and gives an unset (0, 0).
    VPoint2D inq_max_position() const;
    VPoint2D inq_min_position() const;
    // One bin per value from min(a, b) to max(a, b), values outside counted
    // in the end bins. More than 2^27 bins warn and give an empty array.
    VArrayInt inq_histogram_int(int a, int b) const;
    // The range from the smallest to the largest element.
    VArrayInt inq_histogram_int() const;

    // --- Connected components ---------------------------------------------
    // The label image of the non-zero elements of this one-layer array:
    // four-connected for connectivity 4, eight-connected otherwise; labels
    // 1 .. count in the raster order of each component's first element.
    // count (when not null) receives the number of components.
    VArrayInt inq_connected_components(int connectivity, int* count) const;

private:
    template <typename Op>
    bool combine_in_place(const VArrayBase& b, Op op, const char* warning);
    template <typename Test>
    VArrayInt mask(Test test) const;
    template <typename Reduce>
    VArrayInt reduce(unsigned int dim, Reduce step, bool sum) const;

    int* data = nullptr;
};

namespace VArrayBinaryFunctions {

// a above b (a's layer, then b's, layer by layer), or a left of b (row by
// row); an empty a gives a copy of b. Differing columns (rows) or layers
// warn and leave result empty.
void concat_below(const VArrayInt& a, const VArrayInt& b, VArrayInt* result);
void concat_right(const VArrayInt& a, const VArrayInt& b, VArrayInt* result);

}  // namespace VArrayBinaryFunctions

namespace VArrayShapeFunctions {

void inq_rows(const VArrayInt& src, const VArrayBase& mask, VArrayInt* result);
void inq_cols(const VArrayInt& src, const VArrayBase& mask, VArrayInt* result);

}  // namespace VArrayShapeFunctions

}  // namespace HLXVisionLib
