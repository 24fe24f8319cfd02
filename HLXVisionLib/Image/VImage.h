// VImage: the 8-bit image of the vision library (photographs, masks of 0/1
// or 0..255, label maps), a byte array of rows x columns x layers. The
// layers are whole planes one after the other, each row by row from the top
// row of the picture: element (r, c, l) is at (l * rows + r) * columns + c.
// A colour image has three layers, red, green, blue; a grey image one.
//
// The colour type is a tag, 0 not set, 1 grey, 2 RGB, stored and copied
// with the image; no operation chooses its behaviour by it (the colour
// tests look at the number of layers).
//
//   VImage photo("face.jpg");                 // three layers, top row first
//   cv::Mat bgr = photo.to_cv_mat_uchar(true);
//   VImage mask = (photo.inq_layer(0) > 128.0) * 255.0;
//
// Element accessors do not check their arguments; setters, regions and
// conversions check, warn through VWarn and return false or an empty image.
// Sizes are passed rows first.
#pragma once

#include "HLXVisionLib/Arrays/VArrayBase.h"
#include "HLXVisionLib/Geometry/VImageClipType.h"
#include "HLXVisionLib/Image/VRgb.h"

#include <opencv2/core/mat.hpp>

#include <cstddef>

#include <vector>

class QImage;
class QPixmap;
class ZGeneralPixelMap;
class ZPixelMap;
class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VArrayInt;
class VCircle;
class VFile;
class VPoint2D;
class VQuad;
class VRect;
class VString;

class VImage : public VArrayBase
{
public:
    enum color_type_t : unsigned int { COLOR_NOT_SET = 0, COLOR_GRAY = 1, COLOR_RGB = 2 };

    // --- Construction (colour type 0 unless said) --------------------------
    VImage();
    // load(path); a failed load leaves the image as far as it got.
    explicit VImage(const VString& path);
    VImage(const VImage& other);
    // The other is left empty.
    VImage(VImage&& other) noexcept;
    // All 0, colour type 1.
    VImage(unsigned int rows, unsigned int cols);
    // All 0, colour type by layers (1 for one layer, 2 for three, else 0).
    VImage(unsigned int rows, unsigned int cols, unsigned int layers);
    // A copy of rows x cols x layers bytes already in this image's memory
    // order; the caller keeps data.
    VImage(const unsigned char* data, unsigned int rows, unsigned int cols, unsigned int layers);
    // Bytes copied; double, float and int values rounded (halves away from
    // zero) and clamped to 0..255. Colour type by layers.
    explicit VImage(const VArrayBase& array);
    // from_cv_mat(mat, swap).
    VImage(const cv::Mat& mat, bool swap);
    // Three layers from RGB32, ARGB32, RGB888 and Indexed8, one from
    // Grayscale8; other formats warn and leave the image empty.
    explicit VImage(const QImage& image);
    explicit VImage(const QPixmap& pixmap);
    // The map's picture, top row first.
    explicit VImage(const ZPixelMap& map);
    explicit VImage(const ZGeneralPixelMap& map);
    // The rectangle's height (rows) and width (columns), truncated; one
    // layer of 0, colour type 1.
    explicit VImage(const VRect& rect);
    ~VImage() override;

    VImage& operator=(const VImage& other);
    VImage& operator=(VImage&& other) noexcept;
    // Converted as the constructor; colour type by layers.
    VImage& operator=(const VArrayBase& array);

    // --- The array slots ----------------------------------------------------
    char inq_type() const override { return 'c'; }
    void* inq_void_ptr() override { return data; }
    const void* inq_void_ptr() const override { return data; }
    unsigned int inq_max_no_dims() const override { return 3; }
    // Reallocate (through clear) only when the element count changes; the
    // colour type becomes 1 for one layer, 2 for three, else stays.
    bool zeros(unsigned int rows, unsigned int cols, unsigned int layers) override;
    // Every byte 1 (not 255).
    bool ones(unsigned int rows, unsigned int cols, unsigned int layers) override;
    // Replaces the buffer by n bytes of undefined contents; the shape is
    // left to the caller. True when memory was obtained.
    bool create_memory(int n) override;
    void delete_memory() override;
    // create(rows, cols, layers) for a caller that then writes every
    // element: the buffer may be one a photograph-sized image let go of
    // (VImageBufferCache), holding that picture's bytes. Keeps the colour
    // type as create does; a size an image cannot hold warns and empties it.
    bool create_for_overwrite(unsigned int rows, unsigned int cols, unsigned int layers);
    // The empty state: no buffer, dimensions 0, 0, 0, colour type 0.
    void clear() override;
    // from_cv_mat(mat, true).
    void from_cv_mat(const cv::Mat& mat) override;
    // Little-endian, no header: columns, rows, layers (32 bits each), the
    // bytes, the colour type (32 bits).
    bool write(VFile* file) const override;
    // A record whose dimensions are not all there, or ask for more bytes
    // than the file holds, gives false and an empty image, having allocated
    // nothing.
    bool read(VFile* file) override;

    unsigned int inq_color_type() const { return color_type; }
    void set_color_type(unsigned int type) { color_type = type; }

    // --- Conversions ----------------------------------------------------------
    bool load(const VString& path);
    // One or three layers: JPEG (quality 75), PNG, "tiff" (16 bits), or
    // whatever QImage writes for the extension.
    bool save(const VString& path) const;
    // The matrix's rows, columns and channels; CV_8U values as they are,
    // CV_16U times 255/65535 truncated (with a warning), CV_16S the same
    // then the low 8 bits, CV_32F truncated then the low 8 bits (300.0 gives
    // 44). swap reverses three channels (OpenCV's blue, green, red becomes
    // red, green, blue). Other types warn and leave the shape zero-filled.
    void from_cv_mat(const cv::Mat& mat, bool swap);
    // Without a warning of its own.
    bool from_q_pixmap(const QPixmap& pixmap);
    // A new CV_8UC1 (one layer) or CV_8UC3 matrix; swap gives blue, green,
    // red from a red, green, blue image. Other layer counts warn and give
    // an empty matrix.
    cv::Mat to_cv_mat_uchar(bool swap) const;
    // As to_cv_mat_uchar with every value times 257 in CV_16U; three layers
    // are always reversed (blue, green, red).
    cv::Mat to_cv_mat_16bit() const;
    // One CV_8UC1 header per layer over this image's own buffer: nothing is
    // copied and NOTHING IS REFERENCE-COUNTED. The matrices are valid only
    // while the image keeps this buffer (no clear, reallocation, move or
    // destruction), and writing through them changes the image.
    std::vector<cv::Mat> to_cv_mat_uchar_vec() const;
    // zpf_y8 gives CV_8UC1, zpf_bgra8 and zpf_bgrx8 CV_8UC3 (blue, green,
    // red), top row first; other formats warn and give an empty matrix.
    static cv::Mat z_general_pixel_map_to_cv_mat_uchar(const ZGeneralPixelMap* map);
    QPixmap to_q_pixmap() const;
    static void print_qt_image_formats();

    // --- Core-stream record and JPEG data -----------------------------------
    // Big-endian: colour type, columns, rows, layers (32 bits each), then
    // the bytes in memory order.
    void write_to_stream(ZWStream& stream) const;
    // Clears the image first. A header cut short, a negative dimension or
    // more bytes than the stream can hold (or than 2^31 - 1) give false and
    // an empty image, with nothing allocated; so does a cut-short body.
    bool read_from_stream(ZRStream& stream);
    // The JPEG stream of the picture as an image of one column, one layer
    // and a row per byte, colour type 1. An empty image gives an empty one.
    VImage to_jpg_data(int quality) const;
    // Replaces this image by the picture decoded from all bytes of jpg;
    // bytes that do not decode warn and leave the image unchanged.
    bool from_jpg_data(const VImage& jpg);

    // --- Element access (unchecked) -------------------------------------------
    unsigned char inq(unsigned int i) const { return data[i]; }
    unsigned char inq(unsigned int r, unsigned int c) const { return data[static_cast<size_t>(r) * inq_no_cols() + c]; }
    unsigned char inq(unsigned int r, unsigned int c, unsigned int l) const { return data[index(r, c, l)]; }
    unsigned char inq_r(int i) const { return data[i]; }
    unsigned char inq_g(int i) const { return data[static_cast<size_t>(i) + inq_plane()]; }
    unsigned char inq_b(int i) const { return data[static_cast<size_t>(i) + 2 * inq_plane()]; }
    VRgb inq_rgb(unsigned int r, unsigned int c) const { return inq_rgb(r * inq_no_cols() + c); }
    VRgb inq_rgb(unsigned int i) const { return VRgb(inq_r(i), inq_g(i), inq_b(i)); }
    unsigned char* inq_data_ptr() const { return data; }
    unsigned char* inq_data_ptr(unsigned int i) const { return data + i; }
    unsigned char* inq_data_ptr(unsigned int r, unsigned int c) const { return data + index(r, c, 0); }
    unsigned char* inq_data_ptr(unsigned int r, unsigned int c, unsigned int l) const { return data + index(r, c, l); }
    void set(unsigned int i, unsigned char v) { data[i] = v; }
    void set(unsigned int r, unsigned int c, unsigned char v) { data[index(r, c, 0)] = v; }
    void set(unsigned int r, unsigned int c, unsigned int l, unsigned char v) { data[index(r, c, l)] = v; }
    void set_rgb(unsigned int r, unsigned int c, VRgb v) { set_rgb(r * inq_no_cols() + c, v); }
    void set_rgb(unsigned int i, VRgb v);
    // Layer 0 red, layer 1 green, layer 2 blue (a three-layer image).
    void set_rgb(const VRgb& v);

    // --- Colour lists, in raster order -----------------------------------------
    std::vector<VRgb> inq_rgb() const;
    // Pixels whose mask value (at column + row x the mask's columns) is > 0.
    std::vector<VRgb> inq_rgb(const VArray& mask) const;
    // The pixels of the rectangle's extent, clipped to the image.
    std::vector<VRgb> inq_rgb(const VRect& rect) const;
    std::vector<VRgb> inq_rgb(const VRect& rect, const VImage& mask, unsigned char value) const;
    // The pixels VCircleIterator visits, in its order.
    std::vector<VRgb> inq_rgb(const VCircle& circle) const;
    // 3 x n: red, green, blue of the pixels whose mask byte is not 0.
    VArray inq_rgb_array(const VImage& mask) const;

    // --- Sampling of layer 0 -------------------------------------------------------
    // Bilinear at (p.y, p.x); a neighbour is read only when its weight is not
    // 0. The coordinates must lie in the image.
    double inq_bilin(const VPoint2D& p) const;
    double inq_bilin_clip(const VPoint2D& p) const;
    double inq_bilin_clip(double r, double c) const;

    // --- Copies, regions, rows, columns, layers ------------------------------------
    bool copy_data(unsigned char* dst) const;
    // The extent of the non-zero elements over all layers; a 0 x 0
    // rectangle at the origin when there are none.
    VRect inq_nonzero_rect() const;
    // Rows r0..r1 and columns c0..c1 inclusive of every layer.
    VImage inq_sub_image(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1) const;
    VImage inq_crop(int b) const;
    // w columns x h rows at a random place (VRandInt: column first).
    VImage inq_sub_image_random(int w, int h) const;
    // Unchecked: the caller keeps the rows, columns and layers inside.
    VImage inq_row(int r) const;
    VImage inq_rows(int r0, int r1) const;
    VImage inq_cols(int c0, int c1) const;
    VImage inq_layer(int l) const;
    VImage inq_layers(int l0, int l1) const;
    // The rows (columns) of layer 0 whose mask element is not 0; the mask's
    // length must be the number of rows (columns).
    VImage inq_rows(const VArrayBase& mask) const;
    VImage inq_cols(const VArrayBase& mask) const;

    // --- Filling ------------------------------------------------------------------
    // Shifts each of three layers so that its mean becomes the colour's.
    void set_mean(const VRgb& mean);
    bool set_data(const unsigned char* p);
    bool set_data(const unsigned char* p, int n);
    bool set_sub_image(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, unsigned char v);
    bool set_sub_image(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, unsigned char red,
                       unsigned char green, unsigned char blue);
    bool set_sub_image(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, VRgb v);
    bool set_sub_image(unsigned int r0, unsigned int r1, unsigned int c0, unsigned int c1, const VImage& src);
    bool set_sub_image(const VRect& rect, const VImage& src);
    // Every layer of the pixels inside the (possibly rotated) rectangle.
    bool set_sub_image(const VRect& rect, unsigned char v);
    bool set_layer(unsigned int n, const VImage& src);
    bool set_layer(unsigned int n, unsigned char v);
    bool set_boundary(int w, VRgb c);
    bool set_left_boundary(int w, VRgb c);
    bool set_right_boundary(int w, VRgb c);
    bool set_top_boundary(int w, VRgb c);
    bool set_bottom_boundary(int w, VRgb c);

    // The element plus x in double, clamped to 0..255 and truncated.
    bool add(unsigned int i, double x);
    bool add(unsigned int r, unsigned int c, double x);
    bool add(unsigned int r, unsigned int c, unsigned int l, double x);

    // --- Index arithmetic --------------------------------------------------------------
    unsigned int inq_sub_to_ind(unsigned int r, unsigned int c, unsigned int l) const
    {
        return (r + l * inq_no_rows()) * inq_no_cols() + c;
    }
    // Subscripts in the order column, row, layer.
    unsigned int inq_sub_to_ind(const std::vector<unsigned int>& sub) const;
    std::vector<unsigned int> inq_ind_to_sub(unsigned int i) const;
    VPoint2D index_to_point2D(unsigned int i) const;

    // --- Creators -------------------------------------------------------------------------
    static VImage zeros_image(unsigned int rows, unsigned int cols, unsigned int layers);
    static VImage zeros_image(const VImage& like);
    static VImage ones_image(unsigned int rows, unsigned int cols, unsigned int layers);
    static VImage ones_image(const VImage& like);
    static VImage red_image(unsigned int rows, unsigned int cols);
    static VImage red_image(const VImage& like);
    static VImage green_image(unsigned int rows, unsigned int cols);
    static VImage green_image(const VImage& like);
    static VImage blue_image(unsigned int rows, unsigned int cols);
    static VImage blue_image(const VImage& like);
    static VImage color_image(unsigned int rows, unsigned int cols, unsigned char red, unsigned char green,
                              unsigned char blue);
    static VImage color_image(const VImage& like, unsigned char red, unsigned char green, unsigned char blue);
    static VImage rgb_image(unsigned int rows, unsigned int cols, const VRgb& c);
    static VImage rgb_image(const VImage& like, const VRgb& c);
    // The clock hour in tenths (0..119) of each pixel around the rectangle's
    // centre, 3 o'clock (30) along its width axis.
    static VImage clock_face_image(unsigned int rows, unsigned int cols, const VRect& rect);
    static VImage clock_face_image(const VImage& like, const VRect& rect);

    // --- Concatenation, flips, extension, padding ------------------------------------------
    VImage inq_concat_below(const VImage& other) const;
    void concat_below(const VImage& other);
    void concat_above(const VImage& other);
    VImage inq_concat_right(const VImage& other) const;
    void concat_right(const VImage& other);
    void concat_left(const VImage& other);
    // This image's layers then the other's; the other must have the same
    // rows and columns.
    VImage inq_concat_layer_below(const VImage& other) const;
    void concat_layer_below(const VImage& other);
    VImage inq_flip_x() const;
    VImage inq_flip_y() const;
    VImage inq_extend_cols(unsigned int n, unsigned char fill) const;
    void extend_cols(unsigned int n, unsigned char fill);
    VImage inq_extend_rows(unsigned int n, unsigned char fill) const;
    void extend_rows(unsigned int n, unsigned char fill);
    // The rectangle's window mirrored at the edges: beyond the right and
    // bottom edges the edge pixel repeats, beyond the left and top it does
    // not.
    VImage inq_pad_reflect(const VRect& rect) const;
    void pad_reflect(const VRect& rect);
    // v * x in double, clamped to 0..255 and truncated.
    VImage operator*(double x) const;

    // --- Statistics -------------------------------------------------------------------------
    unsigned char inq_max_val() const;
    unsigned char inq_min_val() const;
    unsigned int inq_sum_all() const;
    // Along dimension 0 (rows), 1 (columns) or 2 (layers).
    VImage inq_max(unsigned int dim) const;
    VImage inq_min(unsigned int dim) const;
    VArrayInt inq_sum(unsigned int dim) const;
    // (index mod columns, index div columns) of the first extreme element
    // in memory order; an image without data warns and gives unset (0, 0).
    VPoint2D inq_max_position() const;
    VPoint2D inq_min_position() const;
    VImage inq_arg_max_layer() const;
    // The distinct values ascending, as one column.
    VImage inq_unique() const;

    // --- Comparisons --------------------------------------------------------------------------
    // Dimensions and bytes; not the colour type.
    bool inq_is_equal(const VImage& other) const;
    bool operator==(const VImage& other) const { return inq_is_equal(other); }
    bool operator!=(const VImage& other) const { return !inq_is_equal(other); }
    bool inq_same_size(const VImage& other) const;
    VImage operator>(double x) const;
    // other must hold at least this image's element count.
    VImage operator>(const VImage& other) const;
    VImage inq_pointwise_compare(const VImage& other) const;
    VImage inq_pointwise_diff(const VImage& other) const;
    VImage inq_pointwise_maximum(const VImage& other) const;
    VImage inq_pointwise_minimum(const VImage& other) const;
    VImage inq_pointwise_multiply(const VArrayBase& a) const;

    // --- Arithmetic, comparison, colour and logic ------------------------------------------------
    VImage operator==(double x) const;
    VImage operator!=(double x) const;
    VImage operator>=(double x) const;
    VImage operator<(double x) const;
    VImage operator<=(double x) const;
    // other must hold at least this image's element count.
    VImage operator<(const VImage& other) const;
    // Modulo 256.
    VImage operator+(unsigned char a) const;
    // Truncated, then clamped to 0..255.
    VImage operator+(double x) const;
    VImage operator-(double x) const;
    // Truncated and clamped; a divisor of 0 gives 0 where v is 0 and 255
    // elsewhere.
    VImage operator/(double d) const;
    // (v +- t) modulo 256 with t the array's element truncated; the array
    // must hold at least this image's element count. Colour type 0.
    VImage operator+(const VArrayBase& a) const;
    VImage operator-(const VArrayBase& a) const;
    VImage& operator+=(const VArrayBase& a);
    VImage& operator-=(const VArrayBase& a);
    VImage inq_clip_above(unsigned char hi) const;
    VImage inq_clip_below(unsigned char lo) const;
    VImage inq_clip(unsigned char lo, unsigned char hi) const;
    VImage inq_invert_intensity() const;
    void invert_intensity();
    // (76 R + 150 G + 29 B) >> 8 (white gives 254); the _z forms use 77,
    // 154, 25 (white gives 255).
    VImage inq_rgb_to_gray() const;
    VImage inq_rgb_to_gray_z() const;
    bool rgb_to_gray();
    bool rgb_to_gray_z();
    VImage inq_gray_to_rgb() const;
    void gray_to_rgb();
    VImage inq_logical_and(const VImage& other) const;
    VImage inq_logical_or(const VImage& other) const;
    VImage inq_logical_not() const;
    VImage inq_logical_diff(const VImage& other) const;
    VImage inq_logical_same(const VImage& other) const;
    // The pixel's layer values as a layers x 1 column.
    VArray inq_stack(unsigned int r, unsigned int c) const;
    // One row per layer and one column per non-zero element of mask (read
    // as a column of rows x columns elements), in row-major pixel order: the
    // layer values of each selected pixel. A mask of another length warns
    // and gives an empty array.
    VArray inq_stacks(const VArray& mask) const;
    // Whether a three-layer image holds real colour: the second largest
    // eigenvalue of the 3 x 3 covariance of its layers exceeds threshold. A
    // grey picture in three equal layers has a covariance of rank 1 and is
    // not colour; nor is an image of other than three layers or of no
    // pixels.
    bool inq_is_24bit_color(double threshold) const;
    // Column c of layer 0 as a one-column image.
    VImage inq_col(unsigned int c) const;
    std::vector<VImage> to_vector_of_channel_images() const;
    void print() const;
    void print_size() const;
    void print_stats() const;

    // --- Resizing, turns, cut-outs, blending ----------------------------------------------------
    // Image coordinates: x along the columns, y along the rows, both 0 at
    // the first pixel's outer corner; the image's own rectangle is
    // VRect(image). Sizes, boxes and angles that are not numbers warn and
    // give an empty image; sizes that come to nothing give one quietly.

    // The affine warp (bilinear, 0 outside) from the image's rectangle onto
    // VRect(w, h): VCeil(w) columns, VCeil(h) rows.
    VImage inq_resize(double w, double h) const;
    VImage inq_resize(double f) const;
    VImage inq_resize(const VImage& like) const;
    // To the rectangle's width and height, each rounded down.
    VImage inq_resize(const VRect& r) const;
    VImage inq_resize_to_max_dim(double m) const;
    VImage inq_resize_to_height(double h) const;
    // Does nothing when f is exactly 1.
    void resize(double f);
    void resize(double w, double h);
    void resize(const VImage& like);
    void resize_to_height(double h);
    void resize_to_max_dim(double m);
    // The turn by angle radians about the image centre (clockwise as shown
    // for a positive angle), bilinear, framed by clip: 0 the image's own
    // rectangle, 1 the box around the turned picture, 2 the box inside it.
    VImage inq_rotate(double angle, VImageClipType clip) const;
    void rotate(double angle, VImageClipType clip);
    // Exact quarter and half turns for degrees truncating to 0, +-90, +-180
    // or +-270 (90 is a quarter turn clockwise as shown), keeping the colour
    // type; any other angle turns through rotate(degrees in radians, 1).
    void rotate_fast(double degrees);
    VImage inq_rotate_fast(double degrees) const;
    // The image over the external (1) or internal (2) aligned rectangle of
    // rect; clip 0 warns and gives an empty image.
    VImage inq_clip_to_rect(const VRect& rect, VImageClipType clip) const;
    // The pixels under rect, upright: an axis-aligned rect is copied (bounds
    // truncated, 0 outside the image); a turned one is resampled.
    VImage inq_cut_out_rect(const VRect& rect) const;
    void cut_out_rect(const VRect& rect);
    // The quad's corners 1 to 4 mapped exactly onto the top-left, top-right,
    // bottom-right and bottom-left corners of a VCeil(w) x VCeil(h) image.
    VImage inq_cut_out_quad(const VQuad& quad, int w, int h) const;
    // A copy with patch warped into rect; a patch of another layer count
    // warns and leaves the copy unchanged.
    VImage inq_insert_rect(const VRect& rect, const VImage& patch) const;
    void insert_rect(const VRect& rect, const VImage& patch);
    // (h truncated) rows x (w truncated) columns, each layer by cv::resize
    // with INTER_LINEAR. Sizes that truncate to 0 or less give an empty
    // image; sizes that are not numbers or too large warn and do the same.
    VImage inq_fast_resize(double w, double h) const;
    VImage inq_fast_resize(double f) const;
    // Each layer into the same layer of dst, at dst's size; a dst with fewer
    // layers warns and is left as it was (false).
    bool inq_fast_resize(VImage* dst) const;
    // h rows x w columns, each layer by cv::resize with INTER_NEAREST.
    VImage inq_resize_nn(int w, int h) const;
    void resize_nn(int w, int h);
    // h rows x w columns, each layer by the pixel map's mip-map stretch copy
    // (both layers wrapped as 8-bit grey maps, nothing copied).
    VImage inq_resize_mip_map(int w, int h) const;
    // The mix a x other + (1 - a) x this, truncated; a <= 0 gives this image,
    // a >= 1 the other. Images of different sizes warn and give an empty
    // image.
    VImage inq_blend(const VImage& other, double a) const;
    void blend(const VImage& other, double a);
    // A copy whose outermost rows and columns hold v in every layer.
    VImage inq_add_frame(unsigned char v) const;

private:
    size_t inq_plane() const { return static_cast<size_t>(inq_no_rows()) * inq_no_cols(); }
    size_t index(unsigned int r, unsigned int c, unsigned int l) const
    {
        return (static_cast<size_t>(l) * inq_no_rows() + r) * inq_no_cols() + c;
    }
    // 1 for one layer, 2 for three, else 0.
    unsigned int color_type_by_layers() const;
    // rows and cols truncated, when both are at least 1 and the image they
    // make with layers fits; false (with a warning naming who for sizes that
    // are not numbers or too large) otherwise.
    static bool checked_size(double rows, double cols, unsigned int layers, const char* who, unsigned int* out_rows,
                             unsigned int* out_cols);
    // The exact turns by d degrees (0, +-90, +-180, +-270) through
    // cv::transpose and cv::flip, keeping the colour type; false for any
    // other d, the image unchanged.
    bool rotate_quarter(int d);
    // The same turn into out, this image unchanged.
    bool turned_quarter(int d, VImage* out) const;
    // The pixels under an axis-aligned rectangle, bounds truncated, 0 where
    // it leaves the image; colour type by layers.
    VImage cut_out_aligned(const VRect& rect) const;
    // The product of three sizes when it is at most 2^31 - 1, without
    // overflowing on the way; false otherwise.
    static bool element_count(unsigned long long a, unsigned long long b, unsigned long long c, long long* n);
    // A new image of this one's shape whose element i is f(element i).
    template <typename F>
    VImage map_elements(F f) const;
    // Makes the image rows x cols x layers (zero-filled) unless the product
    // exceeds what a byte image can hold; then warns (naming who) and
    // empties it.
    bool make_zeros(unsigned int rows, unsigned int cols, unsigned int layers, const char* who);

    unsigned char* data = nullptr;
    // The bytes data was made with (the buffer cache's block size).
    size_t buffer_bytes = 0;
    unsigned int color_type = COLOR_NOT_SET;
};

template <typename F>
VImage VImage::map_elements(F f) const
{
    VImage out(*this);
    for (int i = 0; i < count; ++i)
        out.data[i] = f(data[i]);
    return out;
}

}  // namespace HLXVisionLib
