// VArrayBase: the root of the typed arrays of the vision library. It owns
// the shape (a fixed-length dimension vector, columns first, and the element
// count) and the operations that work on an array of any element type by
// switching on its type code ('d' double, 'f' float, 'i' int, 'c' byte).
// Each derived class owns one contiguous buffer of its element type, laid
// out layer-planar and row-major: element (row r, column c, layer l) sits at
// index c + columns * (r + rows * l).
//
// Sizes and indices are passed rows first: (rows, columns, layers).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace cv {
class Mat;
}

class QImage;
class ZGeneralPixelMap;
class ZPixelMap;

namespace HLXVisionLib {

class VFile;
class VImage;
class VPoint2D;
class VRect;
class VString;

class VArrayBase
{
public:
    explicit VArrayBase(int max_dims);
    virtual ~VArrayBase();

    // --- Element type and buffer (each class) ---------------------------
    virtual char inq_type() const = 0;
    virtual void* inq_void_ptr() = 0;
    virtual const void* inq_void_ptr() const = 0;
    virtual unsigned int inq_max_no_dims() const = 0;

    // --- Shape ------------------------------------------------------------
    unsigned int inq_no_cols() const { return static_cast<unsigned int>(dims[0]); }
    unsigned int inq_no_rows() const { return static_cast<unsigned int>(dims[1]); }
    unsigned int inq_no_layers() const { return static_cast<unsigned int>(dims[2]); }
    bool inq_is_square() const;
    bool inq_is_portrait() const;
    bool inq_is_landscape() const;
    bool inq_is_column_vector() const;
    bool inq_is_row_vector() const;
    bool inq_is_vector() const { return inq_is_column_vector() || inq_is_row_vector(); }
    // The largest of all dimensions.
    unsigned int inq_length() const;
    unsigned int inq_no_elements() const { return static_cast<unsigned int>(count); }
    unsigned int inq_no_pixels() const { return inq_no_cols() * inq_no_rows(); }
    unsigned int inq_size() const { return static_cast<unsigned int>(count); }
    unsigned int inq_no_values() const { return static_cast<unsigned int>(count); }
    unsigned int inq_width() const { return inq_no_cols(); }
    unsigned int inq_area() const { return inq_no_rows() * inq_no_cols(); }
    // width columns, height rows, centre (columns / 2, rows / 2).
    VRect inq_rect() const;
    // The rectangle from (0, 0) to (columns - 1, rows - 1).
    VRect inq_valid_indices_rect() const;
    // (columns / 2, rows / 2), both halved by integer division, set.
    VPoint2D inq_center() const;
    // 0 when empty, else 1 + the index of the last dimension above 1.
    unsigned int inq_no_dims() const;
    // dims[i]; 1 at or beyond the class's number of dimensions.
    unsigned int inq_dims(unsigned int i) const;
    // As inq_dims with 0 and 1 exchanged: 0 rows, 1 columns, 2 layers.
    unsigned int inq_dims_matrix_order(unsigned int i) const;
    unsigned int inq_dims_image_order(unsigned int i) const { return inq_dims_matrix_order(i); }
    unsigned int inq_max_dimension() const;
    unsigned int inq_min_dimension() const;
    unsigned int inq_no_zeros() const;
    unsigned int inq_no_non_zeros() const;
    bool inq_is_rgb() const;
    bool inq_is_grayscale() const;
    bool inq_is_empty() const { return count == 0; }
    // Linear index of the first smallest / largest element; 0 for fewer
    // than two elements.
    unsigned int inq_arg_min_index() const;
    unsigned int inq_arg_max_index() const;
    unsigned int inq_sub_to_ind(unsigned int row, unsigned int col) const
    {
        return row * inq_no_cols() + col;
    }

    // --- Allocation -------------------------------------------------------
    // Reallocates only when the element count changes (so it also reshapes
    // in place); new contents are undefined. A shape of more than
    // s_max_read_elements elements, or whose byte count leaves size_t, is
    // refused: a warning, the array cleared, false.
    bool create(unsigned int rows, unsigned int cols, unsigned int layers);
    bool create(unsigned int n) { return create(n, n, 1); }
    // other's shape and count in a new buffer (contents undefined).
    bool create(const VArrayBase& other);
    virtual bool zeros(unsigned int rows, unsigned int cols, unsigned int layers) = 0;
    virtual bool ones(unsigned int rows, unsigned int cols, unsigned int layers) = 0;
    virtual bool create_memory(int n) = 0;
    virtual void delete_memory() = 0;
    virtual void clear() = 0;
    void reset() { clear(); }
    // Count and dimensions from other; the buffer is not touched.
    void copy_dims(const VArrayBase& other);
    bool inq_same_size(const VArrayBase& other) const;
    bool inq_in_image(int row, int col, int layer) const;
    // Both bounds inclusive: (columns, rows) itself is accepted.
    bool inq_in_image(const VPoint2D& p) const;
    bool inq_in_image(const VRect& r) const;
    bool inq_pos_is_valid(int row, int col) const;
    // Keeps columns first to last (inclusive); first <= last < columns.
    void cols(unsigned int first, unsigned int last);

    // --- Conversions --------------------------------------------------------
    // CV_32FC1 for one layer, else CV_32FC3 (three layers reversed into
    // blue, green, red; other layer counts give an unfilled matrix).
    cv::Mat to_cv_mat_float() const;
    virtual void from_cv_mat(const cv::Mat& mat) = 0;

    // --- Pixel maps, Qt images and image files ---------------------------------
    // Pixel maps keep their rows bottom-up: with flip, array row r is map row
    // rows - 1 - r, so the picture keeps its orientation. Colour is three
    // layers red, green, blue; maps hold blue, green, red (and alpha).
    // 8 bits: colour when inq_is_rgb(), else grey from the first layer; the
    // values are convert_to_byte_data(scale).
    ZPixelMap to_z_pixel_map(bool scale, bool flip) const;
    ZGeneralPixelMap to_z_general_pixel_map(bool scale, bool flip) const;
    // The caller owns the map; never null.
    ZGeneralPixelMap* to_new_z_general_pixel_map(bool scale, bool flip) const;
    // zpf_y16 for one layer, zpf_bgra16 (alpha 65535) for three; other layer
    // counts warn (the map is then all 0, the pointer form null).
    ZGeneralPixelMap to_z_general_pixel_map_16bit(bool scale, bool flip) const;
    ZGeneralPixelMap* to_new_z_general_pixel_map_16bit(bool scale, bool flip) const;
    // This array becomes the map's picture (grey: one layer, colour: three).
    void from_z_pixel_map(const ZPixelMap& map, bool flip);
    // zpf_y8, zpf_y16, zpf_bgra8 and zpf_bgra16 (16-bit samples / 257
    // except into int arrays); other formats warn and give false.
    bool from_z_general_pixel_map(const ZGeneralPixelMap& map, bool flip);
    // Format_RGB32 for three layers, Format_Indexed8 with a grey table for
    // one; a null image, with a warning, for other layer counts.
    QImage to_q_image(bool scale) const;
    // RGB32, ARGB32 (premultiplied too), RGB888 and Indexed8 give three
    // layers, Grayscale8 one; other formats warn and give false.
    bool from_q_image(const QImage& image);
    // By the extension: JPEG (quality 75) and PNG through 8-bit maps, "tiff"
    // through a 16-bit map, anything else through QImage::save. One or three
    // layers only. Writer failures warn and give false.
    virtual bool save_image(const VString& path, bool scale) const;
    // JPEG, PNG and TIFF through the image readers; "dat", "DAT", "bin",
    // "BIN" through load_binary; anything else through QImage::load. A
    // missing file, an unreadable picture, a format the conversion refuses
    // and a reader's exception all warn and give false.
    virtual bool load_image(const VString& path);
    // The largest picture, in pixels, that load_image decodes through Qt
    // (process-wide; the core readers keep limits of their own). Larger
    // pictures are refused from their header before any pixel memory is
    // taken.
    static void s_set_max_image_pixels(long long n);
    static long long s_inq_max_image_pixels();
    // The byte image times factor at this array's own strides: in double,
    // in single precision (factor rounded to float), (int) factor times the
    // byte for ints and the low eight bits of that for bytes. An array
    // smaller than the image in rows, columns or layers is reshaped to it;
    // elements outside the image keep their values.
    virtual void from_vimage(const VImage& image, double factor);

    // --- Typed element operations ------------------------------------------
    // Column col (row row) of layer 0 from values' storage order, converted.
    // A column or row outside the array, and a source with too few
    // elements, warn: nothing outside either buffer is touched (a short
    // source fills what it holds).
    void set_col(int col, const VArrayBase& values);
    bool set_row(int row, const VArrayBase& values);
    // p.x at (0, col), p.y at (1, col); a byte array is left unchanged.
    void set_col(int col, const VPoint2D& p);
    void clip_below(double bound);
    void clip_above(double bound);
    void clip(double low, double high);
    void clip_to_byte_range();
    // Element i times other's element i in this array's arithmetic. An
    // operand with fewer elements warns and pairs only what it holds.
    void pointwise_multiply(const VArrayBase& other);
    // Bilinear sample (row, col) of one layer. Outside the array (or at a
    // NaN coordinate) it warns and gives 0.0.
    double inq_bilin(double row, double col, int layer) const;
    void flip_x();
    void flip_y();
    // New buffers (delete[]) of cols x rows x layers bytes / count samples.
    unsigned char* convert_to_byte_data(bool scale) const;
    unsigned short* convert_to_ushort_data(bool scale) const;

    // --- Files --------------------------------------------------------------
    virtual bool write(VFile* file) const;
    virtual bool read(VFile* file);
    bool save_binary(const VString& path, bool overwrite) const;
    bool load_binary(const VString& path);
    // 8 for 'd', 4 for 'f' and 'i', 1 otherwise.
    int inq_datatype_size() const;

    // --- Copying ------------------------------------------------------------
    // This array becomes other converted into its own element type.
    void copy(const VArrayBase& other);
    VArrayBase& operator=(const VArrayBase& other);
    // A deep copy of this array in its own class.
    std::unique_ptr<VArrayBase> clone() const;
    // A new empty array of the class named (lower-cased): "double",
    // "float", "int" or "unsigned_char"; any other name gives null.
    static std::unique_ptr<VArrayBase> new_instance(const VString& type_name);
    // The same, with source converted into it.
    static std::unique_ptr<VArrayBase> new_instance(const VString& type_name, const VArrayBase& source);

    // Largest element count a reader accepts from a file or stream, and
    // the largest array create makes.
    static constexpr long long s_max_read_elements = 0x7fffffffLL;
    // rows x cols x layers counted in 64 bits: false when the count is
    // above s_max_read_elements or count x element_size leaves size_t;
    // *n is 0 then.
    static bool s_element_count(unsigned int rows, unsigned int cols, unsigned int layers, size_t element_size,
                                size_t* n);

protected:
    VArrayBase(const VArrayBase&) = delete;

    // The number of used dimensions by the dims, for the shape predicates.
    unsigned int used_dims() const;
    // Checks dimensions read from a file or stream: none negative, their
    // product at most s_max_read_elements and, when bytes_left is not -1,
    // product x element size at most bytes_left. The product goes to *n.
    bool dims_acceptable(const std::vector<int>& new_dims, long long bytes_left,
                         int element_size, long long* n) const;
    // Sets the dims (and count) after they were accepted.
    void take_dims(const std::vector<int>& new_dims, int n);

    std::vector<int> dims;
    int count = 0;

    friend void copy_array_into_double(VArrayBase* dst, const VArrayBase& src);
    friend void copy_array_into_float(VArrayBase* dst, const VArrayBase& src);
    friend void copy_array_into_int(VArrayBase* dst, const VArrayBase& src);
    friend void copy_array_into_uchar(VArrayBase* dst, const VArrayBase& src);
    friend void convert_to_zgpm_16_internal(const VArrayBase& array, int rows, int cols, int layers,
                                            ZGeneralPixelMap* map, bool scale, bool flip);
};

// The converting copies behind VArrayBase::copy, one per destination type.
// Same type: the buffer is copied (reallocated only when the counts differ).
// Into int: VRound. Into bytes: VRound, then 0 below 0 and 255 above 254.
void copy_array_into_double(VArrayBase* dst, const VArrayBase& src);
void copy_array_into_float(VArrayBase* dst, const VArrayBase& src);
void copy_array_into_int(VArrayBase* dst, const VArrayBase& src);
void copy_array_into_uchar(VArrayBase* dst, const VArrayBase& src);

// Fills a 16-bit map the caller created (cols x rows; one grey sample a
// pixel for one layer, blue, green, red, alpha for three) from a double or
// float array; flip puts source row i into map row rows - 1 - i.
void convert_to_zgpm_16_internal(const VArrayBase& array, int rows, int cols, int layers,
                                 ZGeneralPixelMap* map, bool scale, bool flip);

}  // namespace HLXVisionLib
