// VArray as a floating-point image: grey and colour conversion, mirroring,
// resizing, turns and cut-outs through the plane transforms' image warps,
// a blur measure, the box of the non-zero pixels and columns by label.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Arrays/VArrayUnaryFunctions.h"
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VRgb.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace HLXVisionLib {

namespace {

// Turns the degrees of inq_rotate_fast into the radians that inq_rotate takes.
const double k_pi = 3.141592653589793;

// The value as the single-precision matrices of the quarter turns carry it.
inline double through_float(double v)
{
    // Whole numbers up to 2^24 pass unchanged, others are rounded: 0.1 comes back as about
    // 0.1000000015.
    return static_cast<double>(static_cast<float>(v));
}

// Rejects NaN and infinities in the size, angle and centre before they reach a warp or a cast to
// int. The sign and size of the sides are not checked here. The text in who names the calling
// method in the warning.
bool finite_rect(const VRect& r, const char* who)
{
    if (!std::isfinite(r.width) || !std::isfinite(r.height) || !std::isfinite(r.angle) || !std::isfinite(r.center.x) ||
        !std::isfinite(r.center.y)) {
        VWarn("%s -- the rectangle is not a usable number\n", who);
        return false;
    }
    return true;
}

}  // namespace

// --- Grey and colour --------------------------------------------------------------------------

VArray VArray::inq_rgb_to_gray() const
{
    VArray out;
    // The last argument is the only difference from inq_rgb_to_gray_z, which passes false.
    VArrayUnaryFunctions::rgb_to_gray(*this, &out, true);
    return out;
}

// The array is replaced by the result whatever came of the conversion. The return value then tells
// whether what it now holds is a grey image.
bool VArray::rgb_to_gray()
{
    *this = inq_rgb_to_gray();
    return inq_is_grayscale();
}

VArray VArray::inq_rgb_to_gray_z() const
{
    VArray out;
    VArrayUnaryFunctions::rgb_to_gray(*this, &out, false);
    return out;
}

bool VArray::rgb_to_gray_z()
{
    *this = inq_rgb_to_gray_z();
    return inq_is_grayscale();
}

VArray VArray::inq_gray_to_rgb() const
{
    if (!inq_is_grayscale()) {
        VWarn("VArray::gray to rgb - can only convert grayscale arrays\n");
        return VArray();
    }
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols();
    // The layers lie one after another in memory, each of rows x columns values. For a 2 x 3 image
    // the three copies start at elements 0, 6 and 12.
    const size_t plane = static_cast<size_t>(rows) * cols;
    VArray out;
    out.create(rows, cols, 3);
    for (unsigned int l = 0; l < 3 && plane > 0; ++l)
        std::copy(data, data + plane, out.data + l * plane);
    return out;
}

bool VArray::gray_to_rgb()
{
    *this = inq_gray_to_rgb();
    return inq_is_empty();
}

VArray VArray::inq_flip_x() const
{
    // The mirroring is done in place on a copy, so this array stays as it was.
    VArray out(*this);
    out.flip_x();
    return out;
}

VArray VArray::inq_flip_y() const
{
    VArray out(*this);
    out.flip_y();
    return out;
}

// --- Resizing -----------------------------------------------------------------------------------

VArray VArray::inq_resize(double factor) const
{
    // A factor of exactly 1 returns a plain copy, so the values are not resampled by the warp.
    if (factor == 1.0)
        return *this;
    // The width comes first here, then the height: 4 rows by 10 columns at a factor of 2.5 ask for
    // width 25 and height 10.
    return inq_resize(inq_no_cols() * factor, inq_no_rows() * factor);
}

void VArray::resize(double factor)
{
    if (factor != 1.0)
        *this = inq_resize(factor);
}

VArray VArray::inq_resize(double width, double height) const
{
    // The warp refuses sizes that are not positive finite numbers and
    // images it cannot take, with its own warnings.
    const VRect target(width, height);
    // The transform maps the array's own rectangle onto the target, and the same target is the
    // frame of the output. Width and height are scaled independently, so the aspect ratio can
    // change.
    VTransform2DAff t;
    t.compute(VRect(static_cast<const VArrayBase&>(*this)), target);
    return t.apply_to_image(*this, target);
}

void VArray::resize(double width, double height)
{
    *this = inq_resize(width, height);
}

// Fits the whole picture into a frame of cols x rows without changing its aspect ratio and centres
// it on the background. A source 200 wide and 100 high in a 100 x 100 frame is scaled by 0.5 to
// 100 x 50 and fills rows 25 to 74.
VArray VArray::inq_resize(unsigned int cols, unsigned int rows, VRgb background) const
{
    if (inq_is_empty() || (!inq_is_rgb() && !inq_is_grayscale())) {
        VWarn("VArray::inq_resize -- the input array is not an image");
        return VArray();
    }
    if (cols == 0 || rows == 0) {
        VWarn("VArray::inq_resize -- the target size %u x %u holds no pixel\n", rows, cols);
        return VArray();
    }
    VArray out;
    if (inq_is_rgb()) {
        out = rgb_array(rows, cols, background);
    } else {
        out.create(rows, cols, 1);
        // A grey image has a single layer, so only the red part of the background colour is used.
        std::fill(out.data, out.data + out.count, static_cast<double>(background.inq_r()));
    }
    const double src_cols = inq_no_cols(), src_rows = inq_no_rows();
    // True when the frame is wider in proportion than the source, so that the height is the
    // limiting side. The cast keeps the division of the two unsigned sizes from dropping its
    // fraction.
    const bool wider = static_cast<double>(cols) / rows > src_cols / src_rows;
    // This picks the smaller of the two side ratios; the larger one would push the other side out
    // of the frame.
    VArray scaled = inq_resize(wider ? rows / src_rows : cols / src_cols);
    // If the scaling fails, the caller still gets a frame of the requested size, filled with the
    // background.
    if (scaled.inq_is_empty())
        return out;
    // The scaled picture can come out a pixel larger than the frame where
    // the factor's rounding lifts a side just past a whole number: the
    // excess row or column is dropped so that it still fits.
    const unsigned int sr = std::min(scaled.inq_no_rows(), rows), sc = std::min(scaled.inq_no_cols(), cols);
    // The bounds of a sub-array are inclusive, hence the - 1 on each upper end.
    if (sr != scaled.inq_no_rows() || sc != scaled.inq_no_cols())
        scaled = scaled.inq_sub_array(0, sr - 1, 0, sc - 1, 0, scaled.inq_no_layers() - 1);
    if (wider) {
        // An odd remainder puts the extra column on the right: 101 - 50 leaves 51, of which 25 go
        // to the left and 26 to the right.
        const unsigned int offset = (cols - sc) >> 1;
        out.set_sub_array(0, sr - 1, offset, offset + sc - 1, scaled);
    } else {
        const unsigned int offset = (rows - sr) >> 1;
        out.set_sub_array(offset, offset + sr - 1, 0, sc - 1, scaled);
    }
    return out;
}

void VArray::resize(unsigned int cols, unsigned int rows, VRgb background)
{
    *this = inq_resize(cols, rows, background);
}

// --- Turns --------------------------------------------------------------------------------------

VArray VArray::inq_rotate(double angle, VImageClipType clip) const
{
    if (!std::isfinite(angle)) {
        VWarn("VArray::inq_rotate -- the angle is not a number\n");
        return VArray();
    }
    // The turn is about the middle of the image, at half the columns and half the rows. With
    // V_CLIP_NONE the output keeps the frame of the source, so corners turned out of it are lost.
    // The other clip types take their frame from the turned rectangle t * own.
    VTransform2DEuc t;
    t.set_rotate_around(VPoint2D(inq_no_cols() * 0.5, inq_no_rows() * 0.5), angle);
    const VRect own(static_cast<const VArrayBase&>(*this));
    const VRect box = clip == V_CLIP_NONE ? own : VRect::inq_clipping_rect(t * own, clip);
    return t.apply_to_image(*this, box);
}

void VArray::rotate(double angle, VImageClipType clip)
{
    *this = inq_rotate(angle, clip);
}

// Quarter turns only move values to new places, without interpolation; other angles go through the
// warp of inq_rotate. Both paths return a new array.
VArray VArray::inq_rotate_fast(double degrees) const
{
    if (!std::isfinite(degrees)) {
        VWarn("VArray::inq_rotate_fast -- the angle is not a number\n");
        return VArray();
    }
    // Casting a double outside the int range is undefined, so such angles become 1, which is no
    // quarter turn and leads to the general path. The cast drops the fraction: 90.7 is handled as
    // 90 and 0.5 as 0.
    const int quarter = std::fabs(degrees) < 2147483648.0 ? static_cast<int>(degrees) : 1;
    // Just these values take the direct path. Others that are also multiples of 90, such as -270
    // or 360, go through the warp.
    const bool exact = quarter == 0 || quarter == 90 || quarter == 180 || quarter == -180 || quarter == 270 ||
        quarter == -90;
    if (!exact)
        return inq_rotate(degrees * k_pi / 180, V_CLIP_EXTERNAL);
    // The float matrix holds one or three layers only: other arrays are
    // not images.
    if (inq_is_empty() || (inq_no_layers() != 1 && inq_no_layers() != 3) || inq_no_dims() > 3) {
        VWarn("VArray::inq_rotate_fast -- the array is not an image\n");
        return VArray();
    }
    const unsigned int R = inq_no_rows(), C = inq_no_cols(), L = inq_no_layers();
    const bool transposed = quarter == 90 || quarter == 270 || quarter == -90;
    VArray out;
    // A turn by 90 degrees either way swaps the sides: 2 rows by 3 columns become 3 rows by 2
    // columns.
    out.create(transposed ? C : R, transposed ? R : C, L);
    const double* src = data;
    double* dst = out.data;
    const size_t plane = static_cast<size_t>(R) * C;
    // Each source row block goes to its own output rows (a flip) or its
    // own output columns (a transposition): the blocks run on OpenCV's
    // threads without sharing a write.
    const unsigned int block = 64;
    // Rounds up so that a short last block is not lost: 130 rows give (130 + 63) / 64 = 3 blocks,
    // the last with rows 128 and 129.
    const int blocks = static_cast<int>((R + block - 1) / block);
    VOpenCVThreadBackend::s_parallel_for(cv::Range(0, blocks), [&](const cv::Range& range) {
        // One call may cover several neighbouring blocks. The end is cut to R because the last
        // block can be short.
        const unsigned int r_begin = static_cast<unsigned int>(range.start) * block;
        const unsigned int r_end = std::min(R, static_cast<unsigned int>(range.end) * block);
        for (unsigned int l = 0; l < L; ++l) {
            const double* S = src + l * plane;
            double* D = dst + l * plane;
            switch (quarter) {
            case 0:
                // No turn still rounds through float, so the precision of the result does not
                // depend on which quarter was asked for.
                for (size_t k = static_cast<size_t>(r_begin) * C; k < static_cast<size_t>(r_end) * C; ++k)
                    D[k] = through_float(S[k]);
                break;
            case 180:
            case -180:
                // Output row r is source row R - 1 - r read backwards.
                for (unsigned int r = r_begin; r < r_end; ++r) {
                    // With R = 3, output row 0 reads source row 2. Here r counts output rows,
                    // while in the transposing cases it counts source rows; in both, no two blocks
                    // write the same element.
                    const double* in = S + static_cast<size_t>(R - 1 - r) * C;
                    double* o = D + static_cast<size_t>(r) * C;
                    for (unsigned int c = 0; c < C; ++c)
                        o[c] = through_float(in[C - 1 - c]);
                }
                break;
            case 90:
                // Source (r, c) lands at output (c, R - 1 - r).
                for (unsigned int c0 = 0; c0 < C; c0 += block) {
                    // The columns are also taken 64 at a time. Each inner step jumps a whole
                    // source row, and small tiles keep those rows in the cache for the next
                    // column.
                    const unsigned int c1 = std::min(C, c0 + block);
                    for (unsigned int c = c0; c < c1; ++c) {
                        // Output rows are R long. The pointer starts at the last element of output
                        // row c and moves back as r grows: with R = 2 and C = 3, source (0, 1)
                        // goes to element 1 * 2 + 1 = 3, which is output (1, 1).
                        double* o = D + static_cast<size_t>(c) * R + (R - 1);
                        for (unsigned int r = r_begin; r < r_end; ++r)
                            *(o - r) = through_float(S[static_cast<size_t>(r) * C + c]);
                    }
                }
                break;
            // Only 270 and -90 are left here, as exact has let no other value through; they are
            // the same turn.
            default:
                // Source (r, c) lands at output (C - 1 - c, r).
                for (unsigned int c0 = 0; c0 < C; c0 += block) {
                    const unsigned int c1 = std::min(C, c0 + block);
                    for (unsigned int c = c0; c < c1; ++c) {
                        // With R = 2 and C = 3, source (1, 0) goes to element 2 * 2 + 1 = 5, the
                        // end of the last output row.
                        double* o = D + static_cast<size_t>(C - 1 - c) * R;
                        for (unsigned int r = r_begin; r < r_end; ++r)
                            o[r] = through_float(S[static_cast<size_t>(r) * C + c]);
                    }
                }
                break;
            }
        }
    });
    return out;
}

void VArray::rotate_fast(double degrees)
{
    *this = inq_rotate_fast(degrees);
}

// --- Clips and cut-outs -------------------------------------------------------------------------

VArray VArray::inq_clip_to_rect(const VRect& rect, VImageClipType clip) const
{
    if (clip == V_CLIP_NONE) {
        VWarn("VArray::inq_clip_to_rect -- makes no sense to clip to the original\n");
        return VArray();
    }
    if (!finite_rect(rect, "VArray::inq_clip_to_rect"))
        return VArray();
    // The identity leaves the picture where it is; the warp serves only to render the part of the
    // plane inside the clipping box of rect.
    VTransform2DEuc identity;
    identity.set_identity();
    return identity.apply_to_image(*this, VRect::inq_clipping_rect(rect, clip));
}

VArray VArray::inq_cut_out_rect(const VRect& rect) const
{
    if (!finite_rect(rect, "VArray::inq_cut_out_rect"))
        return VArray();
    // Any tilt goes through the warp, which maps the rectangle onto an upright one of the same
    // size. Upright rectangles are copied below without interpolation.
    if (rect.angle != 0) {
        const VRect upright(rect.width, rect.height);
        VTransform2DEuc t;
        t.compute(rect, upright);
        return t.apply_to_image(*this, upright);
    }
    const double bounds[4] = {rect.inq_min_x(), rect.inq_max_x(), rect.inq_min_y(), rect.inq_max_y()};
    for (double b : bounds)
        if (!(std::fabs(b) < 2147483648.0)) {
            VWarn("VArray::inq_cut_out_rect -- the rectangle lies outside any image\n");
            return VArray();
        }
    // The casts cut towards zero and the upper bounds are exclusive: x from 2.9 to 5.9 gives
    // columns 2, 3 and 4. The type is long long because the difference of two ints can exceed the
    // int range.
    const long long x0 = static_cast<int>(bounds[0]), x1 = static_cast<int>(bounds[1]);
    const long long y0 = static_cast<int>(bounds[2]), y1 = static_cast<int>(bounds[3]);
    const long long out_rows = y1 - y0, out_cols = x1 - x0, layers = inq_no_layers();
    // A rectangle within a single pixel, such as x from 2.1 to 2.9, has no columns after the cut
    // and gives an empty array.
    if (out_rows <= 0 || out_cols <= 0 || layers == 0)
        return VArray();
    if (out_rows * out_cols * layers > s_max_read_elements) {
        VWarn("VArray::inq_cut_out_rect -- a cut-out of %lld x %lld x %lld is too large\n", out_rows, out_cols,
              layers);
        return VArray();
    }
    VArray out;
    out.zeros(static_cast<unsigned int>(out_rows), static_cast<unsigned int>(out_cols),
              static_cast<unsigned int>(layers));
    const long long R = inq_no_rows(), C = inq_no_cols();
    // Only the overlap with the source is copied; the rest stays 0.
    const long long n0 = std::max(0LL, -y0), n1 = std::min(out_rows, R - y0);
    // These are output columns. With x0 = -2, five output columns and C = 10, i0 is 2 and i1 is
    // min(5, 12) = 5, so output columns 2 to 4 take source columns 0 to 2.
    const long long i0 = std::max(0LL, -x0), i1 = std::min(out_cols, C - x0);
    // A rectangle wholly outside the source gives zeros of the requested size, not an empty array.
    if (n0 >= n1 || i0 >= i1)
        return out;
    for (long long l = 0; l < layers; ++l)
        for (long long n = n0; n < n1; ++n) {
            const double* src = data + (static_cast<size_t>(l) * R + static_cast<size_t>(y0 + n)) * C + (x0 + i0);
            double* dst = out.data + (static_cast<size_t>(l) * out_rows + static_cast<size_t>(n)) * out_cols + i0;
            std::copy(src, src + (i1 - i0), dst);
        }
    return out;
}

VArray VArray::inq_cut_out_quad(const VQuad& quad, int width, int height) const
{
    const VRect target(width, height);
    VArray in(2, 4), out(2, 4);
    const VPoint2D from[4] = {quad.inq_corner1(), quad.inq_corner2(), quad.inq_corner3(), quad.inq_corner4()};
    // The k-th entries of the two lists are matched, so quad corner 2 goes to target corner 3,
    // corner 3 to 4 and corner 4 to 2. Reordering just one list would mirror, turn or fold the
    // picture.
    const VPoint2D to[4] = {target.inq_corner1(), target.inq_corner3(), target.inq_corner4(), target.inq_corner2()};
    for (unsigned int k = 0; k < 4; ++k) {
        *in.inq_data_ptr(0, k) = from[k].x;
        *in.inq_data_ptr(1, k) = from[k].y;
        *out.inq_data_ptr(0, k) = to[k].x;
        *out.inq_data_ptr(1, k) = to[k].y;
    }
    // Points are stored as columns, x in row 0 and y in row 1. Four pairs give eight equations for
    // the eight unknowns of a projective map; degenerate corners, such as three on one line, have
    // no usable solution.
    VTransform2DProj p;
    if (!p.compute_exact(in, out)) {
        VWarn("VArray::inq_cut_out_quad -- the quadrilateral has no projective map onto the image\n");
        return VArray();
    }
    return p.apply_to_image(*this, target);
}

// --- Measures and selections --------------------------------------------------------------------

double VArray::inq_blur_measure() const
{
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols();
    if (count == 0)
        VWarn("VArray::inq_blur_measure -- the array is empty\n");
    // S sums the squared central differences of the inner pixels of the first layer. The result is
    // -log(mean + 1): 0 for a flat image and more negative the stronger the edges. A 3 x 3 image
    // with columns 0, 1, 2 has dx = 2 at its centre, S = 4 and a result of -log(4 / 9 + 1), about
    // -0.37. Below three rows or columns S stays 0.
    double S = 0.0;
    if (rows >= 3 && cols >= 3)
        for (unsigned int r = 1; r + 1 < rows; ++r) {
            const double* up = data + static_cast<size_t>(r - 1) * cols;
            const double* mid = up + cols;
            const double* down = mid + cols;
            for (unsigned int c = 1; c + 1 < cols; ++c) {
                const double dx = mid[c + 1] - mid[c - 1], dy = down[c] - up[c];
                S += dx * dx + dy * dy;
            }
        }
    // An empty array divides 0 by 0: not a number.
    return std::log(1.0 / (S / (static_cast<double>(cols) * rows) + 1.0));
}

std::vector<VArray> VArray::inq_ids_to_vector(const VArray& ids) const
{
    const unsigned int cols = inq_no_cols(), rows = inq_no_rows();
    // There must be one label for each column of the data.
    if (!ids.inq_is_vector() || ids.inq_no_elements() != cols || cols == 0) {
        VWarn("VArray::inq_ids_to_vector -- the identity indices do not match the data size\n");
        return {};
    }
    // The labels become integers that serve directly as indices into sizes, next and out.
    const VArray mapped = ids.inq_unique_to_integers();
    double top = -1;
    for (unsigned int i = 0; i < cols; ++i)
        top = std::max(top, mapped.data[i]);
    const size_t K = static_cast<size_t>(top) + 1;
    // Counting first lets each output be created once at its final width; next[k] is the next free
    // column of group k. Mapped labels 0, 1, 0 give widths 2 and 1, and source column 2 becomes
    // column 1 of group 0. Columns keep their order within a group.
    std::vector<unsigned int> sizes(K, 0), next(K, 0);
    for (unsigned int i = 0; i < cols; ++i)
        ++sizes[static_cast<size_t>(mapped.data[i])];
    std::vector<VArray> out(K);
    for (size_t k = 0; k < K; ++k)
        out[k].create(rows, sizes[k], 1);
    for (unsigned int i = 0; i < cols; ++i) {
        const size_t k = static_cast<size_t>(mapped.data[i]);
        const unsigned int j = next[k]++;
        for (unsigned int r = 0; r < rows; ++r)
            out[k].data[static_cast<size_t>(r) * sizes[k] + j] = data[static_cast<size_t>(r) * cols + i];
    }
    return out;
}

VRect VArray::inq_nonzero_rect() const
{
    const unsigned int rows = inq_no_rows(), cols = inq_no_cols();
    const size_t plane = static_cast<size_t>(rows) * cols;
    // Dividing the element count also takes in dimensions past the third as further layers. An
    // empty plane is tested first to avoid a division by zero.
    const unsigned int layers = plane == 0 ? 0 : static_cast<unsigned int>(count / plane);
    bool found = false;
    unsigned int min_r = 0, max_r = 0, min_c = 0, max_c = 0;
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < rows; ++r) {
            const double* row = data + (static_cast<size_t>(l) * rows + r) * cols;
            for (unsigned int c = 0; c < cols; ++c) {
                // NaN compares unequal to 0: it counts.
                if (row[c] == 0.0)
                    continue;
                // The first hit sets all four bounds; without it the starting zeros would hold
                // both minima at 0.
                if (!found) {
                    min_r = max_r = r;
                    min_c = max_c = c;
                    found = true;
                } else {
                    min_r = std::min(min_r, r);
                    max_r = std::max(max_r, r);
                    min_c = std::min(min_c, c);
                    max_c = std::max(max_c, c);
                }
            }
        }
    if (!found)
        return VRect(0.0, 0.0);
    // The corners are the indices of the outermost pixels themselves: non-zero columns 2 to 5 give
    // x from 2 to 5, not 6.
    return VRect(VPoint2D(static_cast<double>(min_c), static_cast<double>(min_r)),
                 VPoint2D(static_cast<double>(max_c), static_cast<double>(max_r)));
}

VArray VArray::inq_non_zero_indices_1d() const
{
    // The count fixes the width of the 1 x n result before it is filled, and k < n stops the scan
    // once all are found.
    const unsigned int n = inq_no_non_zeros();
    VArray out;
    out.create(1, n, 1);
    unsigned int k = 0;
    for (int i = 0; i < count && k < n; ++i)
        if (data[i] != 0.0)
            out.data[k++] = static_cast<double>(i);
    return out;
}

}  // namespace HLXVisionLib
