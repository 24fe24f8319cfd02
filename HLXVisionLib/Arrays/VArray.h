// VArray: the double-precision array of the vision library, up to five
// dimensions, type code 'd'. Points are 2 x 1 columns, point lists 2 x n
// (row 0 x, row 1 y), colours 3 x 1 columns (red, green, blue).
//
// Sizes are given rows first; element (r, c, l) is at c + columns * (r +
// rows * l). Multiplying two arrays is the matrix product; the element-wise
// product is pointwise_multiply. A query named inq_... returns a new array.
#pragma once

#include "HLXVisionLib/Arrays/VArrayMatrixBase.h"
#include "HLXVisionLib/Geometry/VImageClipType.h"

#include <QVector>

#include <set>
#include <vector>

class QImage;
class QPixmap;
class ZGeneralPixelMap;
class ZMatrix;
class ZPixelMap;
class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArrayInt;
class VImage;
class VPoint2D;
class VPoint2DVec;
class VPoint3D;
class VIntrinsic;
class VQuad;
class VRect;
class VRgb;
class VRotation3DQuat;
class VString;
class VTransform2DProj;
class VTransform3DEuc;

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
    // (x, y, z) as a 3 x 1 column; 3 x n, one point per column; the lists'
    // arrays side by side.
    explicit VArray(const VPoint3D& p);
    explicit VArray(const std::vector<VPoint3D>& points);
    explicit VArray(const std::vector<std::vector<VPoint3D>>& lists);
    // The 3 x 3 camera matrix (fx, s, cx; 0, fy, cy; 0, 0, 1).
    explicit VArray(const VIntrinsic& k);
    // The 3 x 3 homography.
    explicit VArray(const VTransform2DProj& t);
    // The 4 x 1 column (w, x, y, z).
    explicit VArray(const VRotation3DQuat& q);
    // The 3 x 4 matrix [R | t].
    explicit VArray(const VTransform3DEuc& t);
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
    // The map's picture, rows flipped into top-down order.
    explicit VArray(const ZPixelMap& map);
    explicit VArray(const ZGeneralPixelMap& map);
    // The image's picture; a format the conversion refuses warns and gives
    // an empty array (every dimension 0).
    explicit VArray(const QImage& image);
    explicit VArray(const QPixmap& pixmap);
    // load_image(path) into an array with every dimension 0.
    explicit VArray(const VString& path);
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

    // --- Images ------------------------------------------------------------------
    // QPixmap::fromImage(to_q_image(scale)); on the GUI thread only.
    QPixmap to_q_pixmap(bool scale) const;
    bool from_q_pixmap(const QPixmap& pixmap);
    // Bytes of each value clamped to 0..255 and truncated: three layers
    // each from itself, any other count from the first layer.
    VImage to_viewable_image() const;
    // A ".jpg" or ".jpeg" file through the core JPEG reader; other
    // extensions, missing or unreadable files warn and give false.
    bool load_jpg_image_z(const VString& path);
    // The formats QImage can write, one a line on standard output.
    static void print_qt_image_formats();

    // --- Image operations ------------------------------------------------------------
    // A one-layer array is x along the columns, y along the rows; three
    // layers are red, green and blue. The in-place forms take the query's
    // result, so after a refusal this array is empty.
    // floor(0.2989 R + 0.587 G + 0.114 B) (the _z forms 0.3, 0.6, 0.1); a
    // one-layer array is copied, other layer counts warn and give an empty
    // array. The in-place forms return whether the result is grey.
    VArray inq_rgb_to_gray() const;
    bool rgb_to_gray();
    VArray inq_rgb_to_gray_z() const;
    bool rgb_to_gray_z();
    // Three copies of a grey image's layer; the in-place form returns
    // whether the result is empty (the conversion failed).
    VArray inq_gray_to_rgb() const;
    bool gray_to_rgb();
    VArray inq_flip_x() const;
    VArray inq_flip_y() const;
    // The affine warp (bilinear, 0 outside) from the image's rectangle onto
    // VRect(columns * f, rows * f), or VRect(width, height): VCeil of each
    // side in pixels. A factor of exactly 1 copies.
    VArray inq_resize(double factor) const;
    void resize(double factor);
    VArray inq_resize(double width, double height) const;
    void resize(double width, double height);
    // Exactly rows x cols: the image scaled to fit, centred on the
    // background colour (grey images on its red component).
    VArray inq_resize(unsigned int cols, unsigned int rows, VRgb background) const;
    void resize(unsigned int cols, unsigned int rows, VRgb background);
    // The turn by angle radians about the image centre, framed by clip: 0
    // the image's own rectangle, 1 the box around the turned picture, 2 the
    // largest upright box inside it.
    VArray inq_rotate(double angle, VImageClipType clip) const;
    void rotate(double angle, VImageClipType clip);
    // Exact turns (through single precision) for degrees truncating to 0,
    // 90, +-180, 270 or -90; other angles through inq_rotate(.., clip 1).
    VArray inq_rotate_fast(double degrees) const;
    void rotate_fast(double degrees);
    // The image over the external (1) or internal (2) upright box of rect;
    // clip 0 warns and gives an empty array.
    VArray inq_clip_to_rect(const VRect& rect, VImageClipType clip) const;
    // An upright rect copied (bounds truncated, 0 outside the image); a
    // turned one resampled upright.
    VArray inq_cut_out_rect(const VRect& rect) const;
    // The quad's points 1 to 4 mapped onto the top-left, top-right,
    // bottom-right and bottom-left corners of a width x height image.
    VArray inq_cut_out_quad(const VQuad& quad, int width, int height) const;
    // log(1 / (S / (columns * rows) + 1)) with S the sum of the squared
    // central differences over the interior of layer 0: 0 when flat, more
    // negative the sharper. Fewer than three rows or columns give 0.
    double inq_blur_measure() const;
    // One matrix per distinct label of ids, holding this matrix's columns of
    // that label in order; ids must have one entry per column.
    std::vector<VArray> inq_ids_to_vector(const VArray& ids) const;
    // The box spanned by the first and last rows and columns holding a
    // non-zero element in any layer; VRect(0, 0) when there is none.
    VRect inq_nonzero_rect() const;
    // 1 x n: the storage indices of the non-zero elements, increasing.
    VArray inq_non_zero_indices_1d() const;

    // --- Matrix-library conversions ---------------------------------------------
    cv::Mat to_cv_mat_uchar() const;
    cv::Mat to_cv_mat_16bit() const;
    void from_cv_mat(const cv::Mat& mat) override;
    ZMatrix to_z_mat() const;
    bool from_z_matrix(const ZMatrix& m);
    QVector<double> to_q_vector_double() const;
    void from_q_vector_double(QVector<double> values);

    // === Toolkit ===============================================================
    // Not interleaved: 2 x n, row 0 the x, row 1 the y values; interleaved:
    // 2n x 1 (x0, y0, x1, ...). No points: every dimension 0.
    VArray(const VPoint2DVec& points, bool interleaved);
    // Queries named inq_... return a new array; the mutator of the same name
    // without the prefix replaces this array by the query's result (so a
    // refused call leaves it empty) unless its comment says otherwise.

    // --- Predicates and index conversion --------------------------------------
    using VArrayBase::inq_sub_to_ind;
    bool inq_is_image() const;
    // Every element exactly 0.0 or 1.0.
    bool inq_is_binary() const;
    // No element below low or above high (a NaN passes).
    bool inq_in_range(double low, double high) const;
    // The full dimension vector, storage order (columns first), as a column.
    VArray inq_dims_all() const;
    bool inq_is_finite() const;
    bool inq_is_identity() const;
    // Every element of the first layer is 0.0.
    bool inq_is_zeros() const;
    double inq_sparseness_percent() const;
    // Subscripts in matrix order (row, column, layer, ...); not range-checked.
    unsigned int inq_sub_to_ind(unsigned int row, unsigned int col, unsigned int layer) const;
    unsigned int inq_sub_to_ind(unsigned int row, unsigned int col, unsigned int layer, unsigned int d3) const;
    unsigned int inq_sub_to_ind(unsigned int row, unsigned int col, unsigned int layer, unsigned int d3,
                                unsigned int d4) const;
    // Subscripts in storage order (column, row, layer, ...).
    unsigned int inq_sub_to_ind(const std::vector<unsigned int>& subs) const;
    // Subscripts in matrix order; fewer than two warn and give 0.
    unsigned int inq_sub_to_ind_matrix(std::vector<unsigned int> subs) const;
    // Storage order, inq_no_dims() entries (none for an empty array).
    std::vector<int> inq_ind_to_sub(unsigned int index) const;
    // Matrix order, at least two entries.
    std::vector<int> inq_ind_to_sub_matrix(unsigned int index) const;
    VPoint2D index_to_point2D(unsigned int index) const;
    // The first index holding value, else 4294967295.
    unsigned int find_index(double value) const;
    VArray inq_ceil() const;
    VArray inq_floor() const;
    // Column c scaled by d[c] (row r by d[r]); a count of d that does not
    // match warns and gives an empty array.
    VArray inq_multiply_by_diagonal(const VArray& d) const;
    VArray inq_premultiply_by_diagonal(const VArray& d) const;

    // --- Element-wise functions -----------------------------------------------
    VArray inq_sqrt_pointwise() const;
    VArray inq_square_pointwise() const;
    void power_pointwise(double p);
    VArray inq_power_pointwise(double p) const;
    VArray inq_fabs() const;
    void atan();
    VArray inq_atan() const;
    void exp();
    VArray inq_exp() const;
    void log();
    VArray inq_log() const;
    // floor where x <= 0, else log(x).
    void log_safe(double floor);
    VArray inq_log_safe(double floor) const;
    void reciprocal();
    VArray inq_reciprocal() const;
    // sign(x) |x|^p for 0 < p <= 1.
    VArray inq_power_normalization_pointwise(double p) const;
    VArray inq_round() const;
    VArray inq_clip_above(double hi) const;
    VArray inq_clip_below(double lo) const;
    VArray inq_clip(double lo, double hi) const;
    VArray inq_clip_to_byte_range() const;
    VArray inq_force_to_uchar() const;
    // The smallest element to lo, the largest to hi (a constant array gives
    // NaN).
    void rescale(double lo, double hi);
    VArray inq_rescale(double lo, double hi) const;
    // a to 0, b to 255, clipped; without arguments a and b are the extremes.
    void rescale_to_byte_range(double a, double b);
    VArray inq_rescale_to_byte_range(double a, double b) const;
    void rescale_to_byte_range();
    VArray inq_rescale_to_byte_range() const;
    VArray inq_pointwise_multiply(const VArrayBase& o) const;
    VArray inq_pointwise_divide(const VArrayMatrixBase& o) const;
    void pointwise_compare(const VArray& o);
    VArray inq_pointwise_compare(const VArray& o) const;
    void pointwise_diff(const VArray& o);
    VArray inq_pointwise_diff(const VArray& o) const;
    // Mismatched sizes warn and leave this array unchanged.
    void pointwise_maximum(const VArray& o);
    VArray inq_pointwise_maximum(const VArray& o) const;
    void pointwise_minimum(const VArray& o);
    VArray inq_pointwise_minimum(const VArray& o) const;
    void pointwise_maximum(double v);
    VArray inq_pointwise_maximum(double v) const;
    void pointwise_minimum(double v);
    VArray inq_pointwise_minimum(double v) const;
    VArray inq_logical_and(const VArray& o) const;
    VArray inq_logical_or(const VArray& o) const;
    VArray inq_logical_not() const;
    // o needs at least this array's count; a shorter o warns and gives an
    // empty array.
    VArray inq_logical_diff(const VArray& o);
    VArray inq_logical_same(const VArray& o);
    VArray inq_weight_rows(const VArray& w) const;
    void weight_rows(const VArray& w);
    VArray inq_weight_columns(const VArray& w) const;
    void weight_columns(const VArray& w);
    void add_to_diagonal(double v);

    // --- Reductions and statistics ---------------------------------------------
    double inq_sum_all() const;
    double inq_mean_all() const;
    double inq_prod_all() const;
    double inq_var_all() const;
    double inq_std_all() const;
    // Medians and trimmed mean of an empty array are 0.
    double inq_median_all() const;
    double inq_median_all_exact() const;
    double inq_mean_trimmed_all(double fraction) const;
    // Population covariance of the paired elements; arrays of different
    // sizes warn and give 0.
    double inq_covariance(const VArray& other) const;
    VArray inq_sum(unsigned int dim) const;
    void sum(unsigned int dim);
    VArray inq_max(unsigned int dim) const;
    void max(unsigned int dim);
    VArray inq_min(unsigned int dim) const;
    void min(unsigned int dim);
    // In place, refusing arrays of more than three dimensions.
    void sum0();
    void sum1();
    void sum2();
    void max0();
    void max1();
    void max2();
    void min0();
    void min1();
    void min2();
    VArray inq_arg_max(unsigned int dim) const;
    VArray inq_var(unsigned int dim) const;
    VArray inq_var(unsigned int dim, const VArray& mean) const;
    VArray inq_std(unsigned int dim) const;
    VArray inq_std(unsigned int dim, const VArray& mean) const;
    VArray inq_cumulative_sum(unsigned int dim) const;
    void cumulative_sum(unsigned int dim);
    void cumulative_sum();
    VArray inq_cumulative_sum() const;
    void cumulative_product();
    VArray inq_cumulative_product() const;
    // Inclusive summed-area table of the first layer, same size.
    void integral_image();
    VArray inq_integral_image() const;
    VArray inq_percentiles(double step) const;
    VString inq_stats_message(const VString& title) const;
    void print() const;
    void print(const VString& title) const;
    void print_size() const;
    void print_stats() const;

    // --- Sub-arrays and selection ----------------------------------------------
    // Indices outside the array warn and give an empty array.
    using VArrayBase::cols;
    VArray inq_row(unsigned int r) const;
    VArray inq_col(unsigned int c) const;
    VArray inq_layer(unsigned int l) const;
    VArray inq_layers(int first, int last) const;
    VArray inq_stack(unsigned int r, unsigned int c) const;
    VArray inq_rows(unsigned int first, unsigned int last) const;
    void rows(unsigned int first, unsigned int last);
    VArray inq_cols(unsigned int first, unsigned int last) const;
    VArray inq_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1) const;
    VArray inq_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, unsigned int l0,
                         unsigned int l1) const;
    // Selection by a mask of any element type (non-zero selects).
    VArray inq_rows(const VArrayBase& mask) const;
    void rows(const VArrayBase& mask);
    VArray inq_cols(const VArrayBase& mask) const;
    void cols(const VArray& mask);
    VArray inq_rows_cols(const VArray& row_mask, const VArray& col_mask) const;
    void rows_cols(const VArray& row_mask, const VArray& col_mask);
    VArray inq_stacks(const VArray& mask) const;
    VArray inq_cols_by_index(const VArray& idx) const;
    VArray inq_cols_by_index(const VArrayInt& idx) const;
    VArray inq_rows_by_index(const VArray& idx) const;
    VArray inq_cols_random(unsigned int n) const;
    VArray inq_closest_columns(const VArray& v, unsigned int k) const;
    VArray inq_closest_column_indices(const VArray& v, unsigned int k) const;
    VArray inq_decimate(double f) const;
    void decimate(double f);
    bool set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, double v);
    bool set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, double a, double b,
                       double c);
    bool set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, VRgb rgb);
    bool set_sub_array(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, const VArray& src);
    bool set_sub_array(const VRect& rect, const VArray& src);
    bool insert_sub_array(unsigned int r, unsigned int c, const VArray& src);
    VArray inq_insert_sub_array(unsigned int r, unsigned int c, const VArray& src) const;
    bool set_rows(unsigned int r0, unsigned int r1, const VArray& src);
    bool set_columns(unsigned int c0, unsigned int c1, const VArray& src);
    void set_rows_cols(const VArray& row_mask, const VArray& col_mask, const VArray& src);
    bool set_layer(unsigned int l, VArray src);
    // Outside the array, or a short src, warns and writes nothing.
    void set_stack(unsigned int r, unsigned int c, const VArray& src);
    void set_border_pixels(double v);

    // --- Reshaping, joining and ordering ----------------------------------------
    VArray inq_reshape(unsigned int r, unsigned int c, unsigned int l, unsigned int d4, unsigned int d5) const;
    void reshape_to_column_vector();
    VArray inq_reshape_to_column_vector() const;
    void reshape_to_row_vector();
    VArray inq_reshape_to_row_vector() const;
    VArray inq_reshape_lower_triangular_to_column() const;
    VArray inq_reshape_to_lower_triangular() const;
    VArray inq_upper_triangle() const;
    void concat_below(const VArray& b);
    VArray inq_concat_below(const VArray& b) const;
    void concat_above(VArray b);
    void concat_left(VArray b);
    void concat_below(double v);
    void concat_above(double v);
    void concat_right(double v);
    void concat_left(double v);
    VArray inq_concat_below(double v) const;
    VArray inq_concat_above(double v) const;
    VArray inq_concat_right(double v) const;
    VArray inq_concat_left(double v) const;
    void concat_block_diagonal(const VArray& b);
    VArray inq_concat_block_diagonal(const VArray& b) const;
    // Rows and columns of b beyond this array's are not read; missing ones
    // are 0.
    void concat_layer_below(const VArray& b);
    VArray inq_concat_layer_below(const VArray& b) const;
    void repmat(unsigned int m, unsigned int n);
    VArray inq_repmat(unsigned int m, unsigned int n) const;
    void block_diagonal(unsigned int n);
    VArray inq_block_diagonal(unsigned int n) const;
    VArray inq_diag() const;
    void diag();
    VArray inq_diag(unsigned int r, unsigned int c) const;
    void diag(unsigned int r, unsigned int c);
    // Ascending quicksorts (not stable) of one column or row of layer 0.
    bool sort_col(unsigned int c);
    bool sort_row(unsigned int r);
    bool sort_cols();
    bool sort_cols(unsigned int b, unsigned int e);
    bool sort_rows();
    bool sort_rows(unsigned int b, unsigned int e);
    // The n x 1 indices of the elements in ascending order of value.
    VArray inq_sort_index() const;
    VArray inq_rand_permute_rows() const;
    void rand_permute_rows();
    VArray inq_rand_permute_cols() const;
    void rand_permute_cols();
    // n distinct random columns; n above the column count gives them all.
    VArray inq_rand_cols(int n) const;
    // Scatter: element trunc(p[i]) of the result is element i. Indices
    // outside the vector warn and give an empty array.
    VArray inq_permute(const VArray& p) const;
    void permute(const VArray& p);
    // Gather: element i of the result is element trunc(p[i]).
    VArray inq_permute_inverse(const VArray& p) const;
    void permute_inverse(const VArray& p);
    VArray inq_extend_cols(unsigned int n, double v) const;
    void extend_cols(unsigned int n, double v);
    VArray inq_extend_rows(unsigned int n, double v) const;
    void extend_rows(unsigned int n, double v);
    // The plane covered by rect, the array mirrored at its edges.
    VArray inq_pad_reflect(const VRect& rect) const;
    void pad_reflect(const VRect& rect);
    void add_to_col(unsigned int c, const VArray& v);
    // Out of range indices warn and change nothing.
    void add_to_col(unsigned int c, double v);
    void add_to_row(unsigned int r, double v);
    void add_to_row(unsigned int r, const VArray& v);
    void add_to_layer(unsigned int l, const VArray& src);

    // --- Norms, products and distances -------------------------------------------
    double inq_frobenius_norm() const;
    double inq_norm_squared() const;
    double inq_dist_squared(const VArray& other) const;
    double inq_dist(const VArray& other) const;
    double inq_cross_corr_coeff(const VArray& other) const;
    VArray inq_normalise_columns() const;
    void normalise_columns();
    VArray inq_normalise_rows() const;
    void normalise_rows();
    VArray inq_normalise_columns_euclidean() const;
    void normalise_columns_euclidean();
    VArray inq_normalise_rows_euclidean() const;
    void normalise_rows_euclidean();
    double inq_dot_product(const VArray& other) const;
    double inq_dot_product_normalised(const VArray& other) const;
    VArray inq_cross_product(const VArray& other) const;
    // x (and y) need max(rows, columns) elements; fewer warn and give 0.
    double inq_quadratic_product(const VArray& x) const;
    double inq_quadratic_product(const VArray& x, const VArray& y) const;
    VArray inq_outer_product() const;

    // --- Linear algebra -----------------------------------------------------------
    static VArray quadratic_product_array(const VArray& X, const VArray& M, const VArray& Y);
    static VArray solve_least_squares(const VArray& A, const VArray& b);
    // x minimising |A x - b| through the sparse solver (VSparseMatrix) over
    // the nonzero elements of A: the LU solution of A x = b when A is
    // square, of the normal equations A^T A x = A^T b when it has more rows
    // than columns. An empty array, with a warning, when b does not match,
    // there are fewer equations than unknowns, or the solver fails.
    static VArray solve_least_squares_sparse(const VArray& A, const VArray& b);
    static VArray solve_linear_mapping(const VArray& X, const VArray& Y);
    static VArray solve_minimum_direction(const VArray& A);
    static VArray solve_maximum_direction(const VArray& A);
    static VArray solve_orthogonal_procrustes(const VArray& A, const VArray& B);
    VArray inq_transpose() const;
    VArray inq_inverse() const;
    VArray inq_inverse_sym_def() const;
    VArray inq_inverse_z() const;
    bool invert_z();
    // A = U * W0 * V with W descending, W0 its top square block and the rows
    // of V the right singular vectors.
    void inq_svd(VArray& U, VArray& W, VArray& V) const;
    void inq_svd2x2(VArray& U, VArray& W, VArray& V) const;
    VArray inq_polar_decomposition(VArray* P) const;
    VArray inq_qr_decomposition(VArray* R) const;
    VArray inq_eigenvectors(unsigned int k) const;
    VArray inq_eigenvectors(VArray* values, unsigned int k) const;
    double inq_log_det() const;
    double inq_log_det_sym_pos_def() const;
    double inq_det() const;
    VArray inq_premultiply_by_transpose_of(const VArrayMatrixBase& B) const;
    VArray inq_covariance() const;
    // Symmetric: the entries below the diagonal mirror those above.
    VArray inq_correlation_matrix(const VArray& mean, const VArray& std) const;
    // The principal logarithm of a square matrix; a 2 x 2 one in closed
    // form (matrix_log_2x2) when it has a real logarithm, any other through
    // Eigen's matrix functions.
    void matrix_log();
    VArray inq_matrix_log() const;
    // The principal logarithm of the 2 x 2 matrix in (row by row) in closed
    // form, within rounding of the exact one from the identity out to
    // rotations of nearly pi; false, out unchanged, when it is not real (an
    // eigenvalue on the negative real axis or 0, or values not finite).
    static bool matrix_log_2x2(const double in[4], double out[4]);
    void matrix_exp();
    VArray inq_matrix_exp() const;
    void approximate_matrix_log(int n);
    VArray inq_approximate_matrix_log(int n) const;
    VArray inq_approximate_matrix_exp(int n) const;
    // this += s * B.
    void add(const VArray& B, double s);

    // --- Interpolation and extrema --------------------------------------------------
    using VArrayBase::inq_bilin;
    double inq_bilin(const VPoint2D& p, int layer) const;
    double inq_bilin_clip(double y, double x, int layer) const;
    double inq_bilin_clip(const VPoint2D& p, int layer) const;
    double inq_lin(double position) const;
    double inq_lin_clip(double position) const;
    // 0 for an empty array.
    double inq_max_val() const;
    double inq_min_val() const;
    VPoint2D inq_max_position() const;
    VPoint2D inq_min_position() const;
    VPoint2D inq_max_position_subpixel() const;
    VPoint2D inq_min_position_subpixel() const;
    double inq_arg_max_index_sub_pixel() const;
    double inq_arg_min_index_sub_pixel() const;
    double inq_local_max_subpixel(int index) const;
    VPoint2D inq_local_max_subpixel(int row, int col) const;
    VPoint2DVec inq_maxima(double threshold) const;

    // --- Log-sum-exp, histograms and distinct values -----------------------------------
    double inq_exp_sum_log_sum() const;
    VArray inq_exp_sum_log(unsigned int dim) const;
    void exp_sum_log(unsigned int dim);
    VArray inq_exp_sum_log_col() const;
    void exp_sum_log_col();
    VArray inq_exp_sum_norm_col() const;
    void exp_sum_norm_col();
    VArray inq_histogram_int(int a, int b) const;
    VArray inq_histogram(const VArray& centres) const;
    VArray inq_unique() const;
    VArray inq_unique_to_integers() const;
    void unique_to_integers();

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

namespace VArrayBinaryFunctions {

// a's rows followed by b's rows, layer by layer; an empty a gives a copy of
// b. More than three dimensions, or differing columns or layers, warn and
// leave result empty.
void concat_below(const VArray& a, const VArray& b, VArray* result);

}  // namespace VArrayBinaryFunctions

namespace VArrayShapeFunctions {

// The rows (columns) of src's first layer whose mask entry is not 0; the
// mask's largest dimension must equal src's rows (columns), else a warning
// and an empty result. One form per mask element type.
void inq_rows(const VArray& src, const VArrayBase& mask, VArray* result);
void inq_cols(const VArray& src, const VArrayBase& mask, VArray* result);

}  // namespace VArrayShapeFunctions

namespace VArrayIOFunctions {

// The converting read behind from_cv_mat: dest takes the matrix's rows,
// columns and channels; with swap set three channels are reversed.
template <typename T>
void convert_from_cv_mat(const cv::Mat& mat, VArrayBase* dest, bool swap);

}  // namespace VArrayIOFunctions

}  // namespace HLXVisionLib
