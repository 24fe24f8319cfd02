// VArray: the double-precision array of the vision library, up to five
// dimensions, type code 'd'. Points are 2 x 1 columns, point lists 2 x n
// (row 0 x, row 1 y), colours 3 x 1 columns (red, green, blue).
//
// Sizes are given rows first; element (r, c, l) is at c + columns * (r +
// rows * l). Multiplying two arrays is the matrix product; the element-wise
// product is pointwise_multiply. A query named inq_... returns a new array.
#pragma once

#include "HLXVisionLib/Arrays/VArrayMatrixBase.h"

#include <QVector>

#include <set>
#include <vector>

class ZMatrix;
class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VPoint2D;
class VRect;
class VRgb;
class VString;

class VArray : public VArrayMatrixBase
{
public:
    // --- Construction -------------------------------------------------------
    VArray();
    // All elements 0.
    VArray(unsigned int rows, unsigned int cols);
    VArray(unsigned int rows, unsigned int cols, unsigned int layers);
    // rows x cols values in storage order (row by row).
    VArray(unsigned int rows, unsigned int cols, double* values);
    VArray(const double* values, unsigned int rows, unsigned int cols);
    VArray(const float* values, unsigned int rows, unsigned int cols);
    VArray(const float* values, unsigned int rows, unsigned int cols, unsigned int layers);
    VArray(const int* values, unsigned int rows, unsigned int cols);
    VArray(const unsigned int* values, unsigned int rows, unsigned int cols);
    VArray(const bool* values, unsigned int rows, unsigned int cols);
    // n x 1 columns.
    VArray(const double* values, unsigned int n);
    VArray(const float* values, unsigned int n);
    VArray(const int* values, unsigned int n);
    VArray(const unsigned int* values, unsigned int n);
    VArray(const bool* values, unsigned int n);
    VArray(const VArray& other);
    // Takes the buffer; other is left with no buffer and every dimension 0.
    VArray(VArray&& other) noexcept;
    // A converting copy of an array of any element type.
    VArray(const VArrayBase& other);
    // The arrays side by side; all must have the first one's rows and layers.
    explicit VArray(std::vector<VArray> arrays);
    // (x, y) as a 2 x 1 column.
    explicit VArray(const VPoint2D& p);
    // 2 x n: row 0 the x, row 1 the y values.
    explicit VArray(const std::vector<VPoint2D>& points);
    // The inner lists' point arrays side by side, each once.
    explicit VArray(const std::vector<std::vector<VPoint2D>>& lists);
    // height x width zeros (the sizes truncated).
    explicit VArray(const VRect& rect);
    // (red, green, blue) as a 3 x 1 column.
    explicit VArray(const VRgb& colour);
    // 3 x n: rows red, green, blue.
    explicit VArray(const std::vector<VRgb>& colours);
    // n x 1 columns of the values (a set in ascending order, bools as 1 / 0).
    explicit VArray(const std::vector<double>& values);
    explicit VArray(const std::vector<float>& values);
    explicit VArray(const std::vector<int>& values);
    explicit VArray(const std::vector<unsigned int>& values);
    explicit VArray(const std::vector<bool>& values);
    explicit VArray(const std::set<double>& values);
    explicit VArray(QVector<double> values);
    explicit VArray(cv::Mat& mat);
    explicit VArray(const ZMatrix& m);
    ~VArray() override;

    // --- Lifecycle slots ----------------------------------------------------
    char inq_type() const override { return 'd'; }
    void* inq_void_ptr() override { return data; }
    const void* inq_void_ptr() const override { return data; }
    unsigned int inq_max_no_dims() const override { return 5; }
    // Frees the buffer; n > 0 allocates n doubles (contents undefined).
    bool create_memory(int n) override;
    void delete_memory() override;
    // No buffer, count 0, every dimension 0.
    void clear() override;

    // --- Element access (no bounds checks) ----------------------------------
    double* inq_data_ptr() { return data; }
    const double* inq_data_ptr() const { return data; }
    double* inq_data_ptr(unsigned int i) const { return data + i; }
    double* inq_data_ptr(unsigned int row, unsigned int col) const
    {
        return data + static_cast<size_t>(row) * inq_no_cols() + col;
    }
    double* inq_data_ptr(unsigned int row, unsigned int col, unsigned int layer) const
    {
        return data + (static_cast<size_t>(row) + static_cast<size_t>(layer) * inq_no_rows()) * inq_no_cols() + col;
    }
    double inq_new(unsigned int row, unsigned int col) const
    {
        return data[static_cast<size_t>(row) * inq_no_cols() + col];
    }
    // The last element; an empty array warns and gives -1.
    double inq_last() const;
    // Element (0, col) / (row, 0) of a two-dimensional array, else null.
    double* inq_col_ptr(unsigned int col);
    double* inq_row_ptr(unsigned int row);
    bool set_data(double* values);
    bool set_data(double* values, int n);
    bool set_col_data(double* values, unsigned int col);
    bool set_row_data(double* values, unsigned int row);
    bool copy_data(double* destination) const;
    // A new byte buffer (delete[]): convert_to_byte_data(false).
    unsigned char* inq_data_ptr_uchar();

    // --- Assignment and operators --------------------------------------------
    VArray& operator=(const VArray& other);
    VArray& operator=(VArray&& other) noexcept;
    VArray& operator=(const VArrayBase& other);

    VArray operator*(double x) const;
    VArray& operator*=(double x);
    // Multiplies by the reciprocal of x.
    VArray operator/(double x) const;
    VArray& operator/=(double x);
    VArray operator+(double x) const;
    VArray& operator+=(double x);
    VArray operator-(double x) const;
    VArray& operator-=(double x);

    VArray operator+(const VArrayBase& other) const;
    VArray operator-(const VArrayBase& other) const;
    VArray& operator+=(const VArrayBase& other);
    VArray& operator-=(const VArrayBase& other);
    VArray operator/(const VArray& other) const;
    VArray& operator/=(const VArray& other);
    VArray operator+(const VPoint2D& p) const;

    // The matrix product: this (r x k) times other (k x c).
    VArray operator*(const VArrayMatrixBase& other) const;
    VArray& operator*=(const VArrayMatrixBase& other);

    VArray operator==(double x) const;
    VArray operator!=(double x) const;
    VArray operator>(double x) const;
    VArray operator>=(double x) const;
    VArray operator<(double x) const;
    VArray operator<=(double x) const;
    VArray operator>(const VArray& other) const;
    VArray operator>=(const VArray& other) const;
    VArray operator<(const VArray& other) const;
    VArray operator<=(const VArray& other) const;
    VArray operator&&(const VArray& other) const;
    VArray operator||(const VArray& other) const;
    bool operator==(const VArray& other) const;
    bool operator!=(const VArray& other) const;
    bool inq_is_equal(const VArray& other) const;
    bool inq_is_close(const VArray& other, double tolerance) const;

    // --- Factories and fillers ------------------------------------------------
    bool zeros(unsigned int rows, unsigned int cols, unsigned int layers) override;
    bool ones(unsigned int rows, unsigned int cols, unsigned int layers) override;
    bool eye(unsigned int rows, unsigned int cols) override;
    bool randn(unsigned int rows, unsigned int cols, unsigned int layers);
    bool rand(unsigned int rows, unsigned int cols, unsigned int layers);
    bool rand_test(unsigned int rows, unsigned int cols, double seed);

    static VArray create_array(unsigned int rows, unsigned int cols, unsigned int layers);
    static VArray create_array(unsigned int n);
    static VArray create_array(const VArray& model);
    static VArray zeros_array(unsigned int rows, unsigned int cols, unsigned int layers = 1);
    static VArray zeros_array(unsigned int n);
    static VArray zeros_array(const VArray& model);
    static VArray ones_array(unsigned int rows, unsigned int cols, unsigned int layers = 1);
    static VArray ones_array(unsigned int n);
    static VArray ones_array(const VArrayBase& model);
    static VArray eye_array(unsigned int rows, unsigned int cols);
    static VArray eye_array(unsigned int n);
    static VArray eye_array(const VArrayBase& model);
    static VArray randn_array(unsigned int rows, unsigned int cols, unsigned int layers = 1);
    static VArray randn_array(unsigned int n);
    static VArray randn_array(const VArrayBase& model);
    static VArray rand_array(unsigned int rows, unsigned int cols, unsigned int layers = 1);
    static VArray rand_array(unsigned int n);
    static VArray rand_array(const VArrayBase& model);
    static VArray rand_test_array(unsigned int rows, unsigned int cols, double seed);
    static std::vector<VArray> zeros_arrays(const std::vector<VArray>& models);
    static std::vector<std::vector<VArray>> zeros_arrays(const std::vector<std::vector<VArray>>& models);
    static VArray indexed_row_vector(unsigned int n);
    static VArray indexed_column_vector(unsigned int n);
    static VArray rgb_array(unsigned int rows, unsigned int cols, VRgb colour);
    // 2 x (nx * ny) grid points, x varying fastest; an axis of one sample
    // holds its minimum.
    static VArray grid_xy_array(double x_min, double x_max, double y_min, double y_max, unsigned int nx,
                                unsigned int ny);

    // --- Element-wise functions ---------------------------------------------
    void sqrt_pointwise() override;
    void fabs() override;
    void square_pointwise() override;

    // --- Reductions and shape -------------------------------------------------
    // Means along dim (0 rows, 1 columns, 2 layers); above 2: empty.
    VArray inq_mean(unsigned int dim) const;
    void mean(unsigned int dim);
    // Dimensions (r, c, l, d4, d5) when their product equals the count.
    void reshape(unsigned int r, unsigned int c, unsigned int l, unsigned int d4, unsigned int d5);
    VArray inq_concat_right(const VArray& b) const;
    void concat_right(const VArray& b);

    // --- Matrix wrappers ------------------------------------------------------
    VArray inq_whiten_rows() const;
    VArray inq_whiten_rows(const VArray& mean, const VArray& std) const;
    void remove_column_mean();
    VArray inq_remove_column_mean() const;
    VArray inq_subtract_from_columns(const VArray& v) const;
    VArray inq_add_to_columns(const VArray& v) const;
    VArray inq_pointwise_multiply_columns(const VArray& v);
    // The lower-triangular factor L with L * L^T = this; empty when the
    // matrix is not positive definite.
    VArray inq_cholesky() const;
    void cholesky();

    // --- Files and streams ----------------------------------------------------
    bool load(const VString& path);
    bool save(const VString& path, bool overwrite) const;
    bool write_as_float(VFile* file) const;
    bool read_as_float(VFile* file);
    // Big-endian: the number of dimensions, the dimensions, the elements as
    // floats.
    void write_to_stream(ZWStream& stream) const;
    // A failed get, or dimensions the stream cannot hold, leave the array
    // empty.
    void read_from_stream(ZRStream& stream);
    static VArray dlm_read(const VString& path, const VString& delimiter, bool flag);

    // --- Matrix-library conversions ---------------------------------------------
    cv::Mat to_cv_mat_uchar() const;
    cv::Mat to_cv_mat_16bit() const;
    void from_cv_mat(const cv::Mat& mat) override;
    ZMatrix to_z_mat() const;
    bool from_z_matrix(const ZMatrix& m);
    QVector<double> to_q_vector_double() const;
    void from_q_vector_double(QVector<double> values);

private:
    template <typename T>
    void fill_from(const T* values, unsigned int rows, unsigned int cols, unsigned int layers);
    template <typename Op>
    VArray compare(double x, Op op) const;
    template <typename Op>
    VArray compare(const VArray& other, Op op, const char* warning) const;
    template <typename Op>
    VArray combine(const VArrayBase& other, Op op) const;
    template <typename Op>
    void combine_in_place(const VArrayBase& other, Op op);

    double* data = nullptr;
};

namespace VArrayBinaryFunctions {

// a's rows followed by b's rows, layer by layer; an empty a gives a copy of
// b. More than three dimensions, or differing rows or layers, warn and
// leave result empty.
void concat_right(const VArray& a, const VArray& b, VArray* result);

}  // namespace VArrayBinaryFunctions

namespace VArrayIOFunctions {

// The converting read behind from_cv_mat: dest takes the matrix's rows,
// columns and channels; with swap set three channels are reversed.
template <typename T>
void convert_from_cv_mat(const cv::Mat& mat, VArrayBase* dest, bool swap);

}  // namespace VArrayIOFunctions

}  // namespace HLXVisionLib
