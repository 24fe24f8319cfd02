// VArrayF: the single-precision array of the vision library, type code 'f',
// up to five dimensions: the float sister of VArray, used where memory and
// speed matter more than precision (network tensors, heat maps, distance
// transforms, principal-component reduction).
//
// Sizes are given rows first; element (r, c, l) is at c + columns * (r +
// rows * l). Arithmetic with other arrays runs over this array's element
// count and takes the other's elements, converted to float, at the same
// linear indices; an operand of another size is the caller's to avoid.
// Sums, means and variances accumulate in double and are stored as float.
#pragma once

#include "HLXVisionLib/Arrays/VArrayMatrixBase.h"

namespace HLXVisionLib {

class VPoint2D;

class VArrayF : public VArrayMatrixBase
{
public:
    // --- Construction -------------------------------------------------------
    VArrayF();
    // All elements 0.
    VArrayF(unsigned int rows, unsigned int cols, unsigned int layers);
    VArrayF(const VArrayF& other);
    // Converted to the nearest float.
    VArrayF(const VArrayBase& other);
    VArrayF(VArrayF&& other) noexcept;
    ~VArrayF() override;
    static VArrayF eye_array(unsigned int rows, unsigned int cols);

    // --- Lifecycle slots ----------------------------------------------------
    char inq_type() const override { return 'f'; }
    void* inq_void_ptr() override { return data; }
    const void* inq_void_ptr() const override { return data; }
    unsigned int inq_max_no_dims() const override { return 5; }
    bool zeros(unsigned int rows, unsigned int cols, unsigned int layers) override;
    bool ones(unsigned int rows, unsigned int cols, unsigned int layers) override;
    // Frees the buffer; n > 0 allocates n floats (contents undefined).
    bool create_memory(int n) override;
    void delete_memory() override;
    // No buffer, count 0, every dimension 0.
    void clear() override;
    void from_cv_mat(const cv::Mat& mat) override;
    void sqrt_pointwise() override;
    // Clears every sign bit (-0.0 becomes +0.0).
    void fabs() override;
    bool eye(unsigned int rows, unsigned int cols) override;
    void square_pointwise() override;

    // --- Element access (no bounds checks) ----------------------------------
    float* inq_data_ptr() const { return data; }
    float* inq_data_ptr(unsigned int i) const { return data + i; }
    float* inq_data_ptr(unsigned int row, unsigned int col) const
    {
        return data + static_cast<size_t>(row) * inq_no_cols() + col;
    }
    float* inq_data_ptr(unsigned int row, unsigned int col, unsigned int layer) const
    {
        return data + (static_cast<size_t>(row) + static_cast<size_t>(layer) * inq_no_rows()) * inq_no_cols() + col;
    }

    // --- Assignment and comparison ------------------------------------------
    VArrayF& operator=(const VArrayF& other);
    VArrayF& operator=(const VArrayBase& other);
    // Other is left empty (null buffer, every dimension 0).
    VArrayF& operator=(VArrayF&& other) noexcept;
    // Same size and every element equal as a float (a NaN equals nothing).
    bool operator==(const VArrayF& other) const;
    // False for other sizes or a difference above tol; NaN differences pass.
    bool inq_is_close(const VArrayF& other, double tol) const;

    // --- Scalar arithmetic ----------------------------------------------------
    VArrayF& operator+=(float x);
    VArrayF& operator-=(float x);
    VArrayF& operator*=(float x);
    VArrayF& operator/=(float x);
    VArrayF operator+(float x) const;
    VArrayF operator-(float x) const;
    // Rows, columns and layers of this array.
    VArrayF operator*(float x) const;
    VArrayF operator/(float x) const;

    // --- Arithmetic with arrays of any element type ----------------------------
    // Another element type than 'c', 'd', 'f' or 'i' gives an empty array
    // (and changes nothing in place).
    VArrayF operator+(const VArrayBase& other) const;
    VArrayF operator-(const VArrayBase& other) const;
    VArrayF& operator+=(const VArrayBase& other);
    VArrayF& operator-=(const VArrayBase& other);
    // p.x and p.y added to elements 0 and 1 (a two-element array).
    VArrayF operator+(const VPoint2D& p) const;
    VArrayF inq_pointwise_multiply(const VArrayBase& other) const;
    VArrayF inq_pointwise_divide(const VArrayMatrixBase& other) const;
    VArrayF inq_clip_below(float x) const;
    VArrayF inq_clip_to_byte_range() const;

    // --- Selection ----------------------------------------------------------------
    // Indices outside the array warn and give an empty array.
    VArrayF inq_row(unsigned int r) const;
    VArrayF inq_col(int c) const;
    VArrayF inq_layer(unsigned int l) const;
    VArrayF inq_rows(unsigned int first, unsigned int last) const;
    VArrayF inq_cols(unsigned int first, unsigned int last) const;
    // Rows (columns) of layer 0 whose mask element is non-zero, in order; a
    // NaN mask element selects. The mask's length must equal the number of
    // rows (columns): otherwise a warning and an empty array.
    VArrayF inq_rows(const VArrayBase& mask) const;
    VArrayF inq_cols(const VArrayBase& mask) const;
    // This array becomes inq_rows(mask).
    void rows(const VArrayBase& mask);

    // --- Reductions along dim (0 over the rows, 1 over the columns, 2 over
    // the layers; any other dim gives an empty array) -----------------------------
    VArrayF inq_sum(unsigned int dim) const;
    void sum(unsigned int dim);
    VArrayF inq_mean(unsigned int dim) const;
    VArrayF inq_max(unsigned int dim) const;
    VArrayF inq_min(unsigned int dim) const;
    // Population variance (divisor n) against mean, which has the result's
    // shape.
    VArrayF inq_var(unsigned int dim, const VArrayF& mean) const;
    VArrayF inq_var(unsigned int dim) const;
    VArrayF inq_std(unsigned int dim, const VArrayF& mean) const;
    VArrayF inq_std(unsigned int dim) const;
    // The sums of dim 0, 1 and 2 accumulated in single precision; arrays of
    // four or more dimensions warn and give an empty array.
    VArrayF sum0() const;
    VArrayF sum1() const;
    VArrayF sum2() const;
    float inq_sum_all() const;
    // The first largest (smallest) element; an empty array warns and gives 0.
    float inq_max_all() const;
    float inq_min_all() const;

    // --- Linear algebra -------------------------------------------------------------
    // This (r x q) times b (q x s), layer 0. A float b goes through the
    // single-precision product; with a double b each product is formed in
    // double and added in float. Other element types, and inner dimensions
    // that do not agree (with a warning), give an empty array.
    VArrayF operator*(const VArrayMatrixBase& b) const;
    // p^T times this array (p m x a, this m x s), float running sums.
    VArrayF inq_premultiply_by_transpose_of(const VArrayMatrixBase& p) const;
    VArrayF inq_inverse() const;
    VArrayF inq_inverse_sym_def() const;
    // The eigenvalues of this square symmetric matrix, descending, as a
    // column vector (cv::eigen). A matrix that is not square, or that
    // cv::eigen refuses, warns and gives an empty array. The argument is
    // not used.
    VArrayF inq_eigenvalues(int unused = 0) const;

    // --- Statistics across variables --------------------------------------------------
    // One variable per row, one observation per column; mean and std hold
    // one value per row. R(j, k) = sum_i (x_ji - m_j)(x_ki - m_k) /
    // (std_j std_k (columns - 1)), symmetric. Fewer than two observations,
    // or a mean or std with fewer entries than rows, warn and give an empty
    // array. The rows are shared among threads; every entry is computed by
    // one thread in a fixed order, so the bits do not depend on the thread
    // count.
    VArrayF inq_correlation_matrix(const VArrayF& mean, const VArrayF& std) const;

    // --- Files ------------------------------------------------------------------------
    // The array file (as VArray::write_as_float writes it).
    bool load(const VString& path);
    bool save(const VString& path, bool overwrite) const;

private:
    template <typename Op>
    bool combine_into(const VArrayBase& other, float* out, Op op) const;
    VArrayF sum_in_float(unsigned int dim, const char* warning) const;
    template <typename Reduce>
    VArrayF reduce(unsigned int dim, Reduce reduce_run) const;

    float* data = nullptr;
};

}  // namespace HLXVisionLib
