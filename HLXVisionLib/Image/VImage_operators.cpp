// VImage: element-wise comparison, arithmetic, clipping, colour conversion,
// logic on masks, layer stacks and the debug printouts.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase_internal.h"
#include "HLXVisionLib/Arrays/VArrayUnaryFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace HLXVisionLib {

using array_detail::trunc_to_int;
using array_detail::with_elements;

namespace {

// Truncated toward zero, then clamped to 0..255 (NaN gives 0).
inline unsigned char truncate_then_clamp(double v)
{
    // The upper bound is tested before the cast because converting a double that does not fit the
    // target type is undefined; infinity leaves here too.
    if (v >= 255.0)
        return 255;
    // Written as a negated comparison so that NaN, which fails every ordering test, takes this
    // branch together with zero and the negatives.
    if (!(v > 0.0))
        return 0;
    // What is left lies strictly between 0 and 255, so the cast only drops the fraction: 254.9
    // gives 254.
    return static_cast<unsigned char>(v);
}

}  // namespace

// The pixel is compared as a double and x is not rounded, so x = 12.5 matches no pixel. The mask
// holds 1 and 0, not 255 and 0.
VImage VImage::operator==(double x) const
{
    return map_elements([x](unsigned char v) -> unsigned char { return v == x ? 1 : 0; });
}

// With a NaN x this is 1 for every pixel, while the other comparisons with a number are then 0
// everywhere.
VImage VImage::operator!=(double x) const
{
    return map_elements([x](unsigned char v) -> unsigned char { return v != x ? 1 : 0; });
}

VImage VImage::operator>=(double x) const
{
    return map_elements([x](unsigned char v) -> unsigned char { return v >= x ? 1 : 0; });
}

VImage VImage::operator<(double x) const
{
    return map_elements([x](unsigned char v) -> unsigned char { return v < x ? 1 : 0; });
}

VImage VImage::operator<=(double x) const
{
    return map_elements([x](unsigned char v) -> unsigned char { return v <= x ? 1 : 0; });
}

// Pixels are paired by position in the buffer, not by row and column, and the sizes are not
// compared. The result has the shape of *this; positions beyond the end of other become 0.
VImage VImage::operator<(const VImage& other) const
{
    VImage out(*this);
    // The test against other.count has to stand first: the short circuit is what keeps other.data
    // from being read past its end.
    for (int i = 0; i < count; ++i)
        out.data[i] = i < other.count && data[i] < other.data[i] ? 1 : 0;
    return out;
}

// Wraps modulo 256, so 250 + 10 gives 4. The overload taking a double clamps instead and gives
// 255, so the argument's type decides the outcome.
VImage VImage::operator+(unsigned char a) const
{
    return map_elements([a](unsigned char v) { return static_cast<unsigned char>(v + a); });
}

VImage VImage::operator+(double x) const
{
    return map_elements([x](unsigned char v) { return truncate_then_clamp(v + x); });
}

VImage VImage::operator-(double x) const
{
    return map_elements([x](unsigned char v) { return truncate_then_clamp(v - x); });
}

// No test for zero is made: with IEEE doubles d = 0.0 turns nonzero pixels into 255 by way of
// infinity, and zero pixels into 0 by way of NaN.
VImage VImage::operator/(double d) const
{
    return map_elements([d](unsigned char v) { return truncate_then_clamp(v / d); });
}

namespace {

// Adds (sign 1) or subtracts (sign -1) the array's elements, truncated to
// int, modulo 256 into out; false when the array's type is unknown or it
// holds fewer elements than out.
bool add_array(unsigned char* out, const unsigned char* in, unsigned int n, const VArrayBase& a, int sign,
               const char* who)
{
    // The type is checked before any element is touched, and an unknown one is refused without a
    // warning, unlike an array that is too short.
    const char type = a.inq_type();
    if (type != 'c' && type != 'd' && type != 'f' && type != 'i')
        return false;
    // Only the number of elements counts, not the shape; a longer array is accepted and its
    // surplus ignored.
    if (a.inq_no_elements() < n) {
        VWarn("VImage::%s -- the array has fewer elements than the image\n", who);
        return false;
    }
    // The generic pointer parameter lets one loop body serve each element type that with_elements
    // dispatches to.
    with_elements(a, [&](const auto* p) {
        for (unsigned int i = 0; i < n; ++i) {
            // Unsigned arithmetic keeps negative values well defined, and the low byte stays right
            // since 256 divides 2^32: -1 becomes 0xffffffff, and 5 plus that, masked, is 4.
            const uint32_t t = static_cast<uint32_t>(array_detail::convert_element<int>(p[i]));
            // in[i] is read before out[i] is written at the same index, so the in-place operators
            // may pass one buffer as both.
            out[i] = static_cast<unsigned char>((in[i] + (sign > 0 ? t : 0u - t)) & 0xffu);
        }
    });
    return true;
}

}  // namespace

VImage VImage::operator+(const VArrayBase& a) const
{
    VImage out(inq_no_rows(), inq_no_cols(), inq_no_layers());
    out.color_type = COLOR_NOT_SET;
    // A refused array gives an empty image, not a zero image of the right size.
    if (!add_array(out.data, data, inq_no_elements(), a, 1, "operator+"))
        return VImage();
    return out;
}

// Wraps like the sum with an array, where subtracting a number clamps: 3 - 5 gives 254 here.
VImage VImage::operator-(const VArrayBase& a) const
{
    VImage out(inq_no_rows(), inq_no_cols(), inq_no_layers());
    out.color_type = COLOR_NOT_SET;
    if (!add_array(out.data, data, inq_no_elements(), a, -1, "operator-"))
        return VImage();
    return out;
}

// add_array makes its checks before it writes, so a refused array leaves the pixels as they were;
// the returned reference does not show the refusal.
VImage& VImage::operator+=(const VArrayBase& a)
{
    if (&a == this) {
        // Adding an image to itself reads from a copy, so the operand is not the buffer being
        // overwritten.
        const VImage copy(*this);
        add_array(data, data, inq_no_elements(), copy, 1, "operator+=");
    } else {
        add_array(data, data, inq_no_elements(), a, 1, "operator+=");
    }
    return *this;
}

VImage& VImage::operator-=(const VArrayBase& a)
{
    // Subtracting an image from itself takes the same detour through a copy and leaves zeros.
    if (&a == this) {
        const VImage copy(*this);
        add_array(data, data, inq_no_elements(), copy, -1, "operator-=");
    } else {
        add_array(data, data, inq_no_elements(), a, -1, "operator-=");
    }
    return *this;
}

VImage VImage::inq_clip_above(unsigned char hi) const
{
    return map_elements([hi](unsigned char v) { return std::min(v, hi); });
}

VImage VImage::inq_clip_below(unsigned char lo) const
{
    return map_elements([lo](unsigned char v) { return std::max(v, lo); });
}

// Raising to lo comes first and lowering to hi last, so hi wins when the bounds cross: with lo =
// 200 and hi = 100 every pixel becomes 100.
VImage VImage::inq_clip(unsigned char lo, unsigned char hi) const
{
    return map_elements([lo, hi](unsigned char v) {
        const unsigned char raised = std::max(v, lo);
        return std::min(raised, hi);
    });
}

VImage VImage::inq_invert_intensity() const
{
    return map_elements([](unsigned char v) { return static_cast<unsigned char>(255 - v); });
}

// 255 - v stays within 0..255, so nothing needs clamping, and a second call restores the image.
void VImage::invert_intensity()
{
    for (int i = 0; i < count; ++i)
        data[i] = static_cast<unsigned char>(255 - data[i]);
}

// Differs from inq_rgb_to_gray_z only in the flag handed to the converter. The result is marked as
// grey only when the converter produced something.
VImage VImage::inq_rgb_to_gray() const
{
    VImage out;
    VArrayUnaryFunctions::rgb_to_gray_char(*this, &out, true);
    if (!out.inq_is_empty())
        out.color_type = COLOR_GRAY;
    return out;
}

VImage VImage::inq_rgb_to_gray_z() const
{
    VImage out;
    VArrayUnaryFunctions::rgb_to_gray_char(*this, &out, false);
    if (!out.inq_is_empty())
        out.color_type = COLOR_GRAY;
    return out;
}

// A conversion that failed gives an empty result: the image then stays as it
// was and the answer is false, rather than an empty image reported as grey.
bool VImage::rgb_to_gray()
{
    VImage grey = inq_rgb_to_gray();
    // An image that was empty to begin with does not count as a failed conversion; it goes on to
    // the assignment.
    if (grey.inq_is_empty() && !inq_is_empty())
        return false;
    *this = std::move(grey);
    return inq_is_grayscale();
}

bool VImage::rgb_to_gray_z()
{
    VImage grey = inq_rgb_to_gray_z();
    if (grey.inq_is_empty() && !inq_is_empty())
        return false;
    *this = std::move(grey);
    return inq_is_grayscale();
}

// Three layers are returned as they are, whatever the colour type says. A grey image has its plane
// repeated, so a pixel of 90 becomes (90, 90, 90).
VImage VImage::inq_gray_to_rgb() const
{
    if (inq_no_layers() == 3)
        return *this;
    if (!inq_is_grayscale()) {
        VWarn("VImage::gray to rgb - can only convert grayscale arrays\n");
        return VImage();
    }
    VImage out(inq_no_rows(), inq_no_cols(), 3);
    // Layers lie one after the other, so layer l starts at l * inq_plane(). The plane test in the
    // loop condition keeps memcpy away from an empty image.
    for (unsigned int l = 0; l < 3 && inq_plane() > 0; ++l)
        std::memcpy(out.data + l * inq_plane(), data, inq_plane());
    out.color_type = COLOR_RGB;
    return out;
}

void VImage::gray_to_rgb()
{
    if (inq_no_layers() == 3)
        return;
    // Checked here as well as in inq_gray_to_rgb, whose empty failure result would otherwise be
    // assigned over the image.
    if (!inq_is_grayscale()) {
        VWarn("VImage::gray to rgb - can only convert grayscale arrays\n");
        return;
    }
    *this = inq_gray_to_rgb();
}

namespace {

// With check set, images of different size are refused with a warning and an empty result. Without
// it they are compared over the shorter buffer.
template <typename F>
VImage logical(const VImage& a, const VImage& b, const char* name, bool check, F f)
{
    if (check && !a.inq_same_size(b)) {
        VWarn("VImage::%s -- arrays not the same size\n", name);
        return VImage();
    }
    // and, or: a copy of a overwritten; not, diff, same: a zero image.
    VImage out = VImage::zeros_image(a);
    if (check)
        out.set_color_type(a.inq_color_type());
    // With 12 elements in a and 8 in b, the last 4 results keep the 0 they started with, for
    // "same" as well as for "diff".
    const unsigned int n = std::min(a.inq_no_elements(), b.inq_no_elements());
    const unsigned char* p = a.inq_data_ptr();
    const unsigned char* q = b.inq_data_ptr();
    unsigned char* o = out.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        o[i] = f(p[i], q[i]) ? 1 : 0;
    return out;
}

}  // namespace

VImage VImage::inq_logical_and(const VImage& other) const
{
    return logical(*this, other, "inq_logical_and", true,
                   [](unsigned char a, unsigned char b) { return a != 0 && b != 0; });
}

VImage VImage::inq_logical_or(const VImage& other) const
{
    return logical(*this, other, "inq_logical_or", true,
                   [](unsigned char a, unsigned char b) { return a != 0 || b != 0; });
}

// The image is passed as both operands to fit the two-operand helper, and the second is ignored: 0
// gives 1, 7 gives 0.
VImage VImage::inq_logical_not() const
{
    return logical(*this, *this, "inq_logical_not", false, [](unsigned char a, unsigned char) { return a == 0; });
}

// Compares the values themselves, not their truth: 1 and 2 differ here although both count as set
// in inq_logical_and.
VImage VImage::inq_logical_diff(const VImage& other) const
{
    return logical(*this, other, "inq_logical_diff", false, [](unsigned char a, unsigned char b) { return a != b; });
}

VImage VImage::inq_logical_same(const VImage& other) const
{
    return logical(*this, other, "inq_logical_same", false, [](unsigned char a, unsigned char b) { return a == b; });
}

// One value per layer at a single pixel, in layer order, as a column.
VArray VImage::inq_stack(unsigned int r, unsigned int c) const
{
    VArray out(inq_no_layers(), 1);
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        *out.inq_data_ptr(l) = data[index(r, c, l)];
    return out;
}

// The selection by mask is left to VArray, at the price of converting the whole image first.
VArray VImage::inq_stacks(const VArray& mask) const
{
    return VArray(*this).inq_stacks(mask);
}

// Judges by the spread of the pixels in colour space. Three equal layers make all covariance
// entries equal, which leaves at most one nonzero eigenvalue; the answer rests on the second value
// returned.
bool VImage::inq_is_24bit_color(double threshold) const
{
    if (inq_no_layers() != 3)
        return false;
    const size_t n = inq_plane();
    // Has to come before the means, which divide by n.
    if (n == 0)
        return false;
    // The layers as the rows of a 3 x n matrix A with each row's mean taken
    // off; C = A * A^T / n, accumulated pixel by pixel instead of holding A.
    const unsigned char* planes[3] = {data, data + n, data + 2 * n};
    double mean[3];
    for (int l = 0; l < 3; ++l) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += planes[l][i];
        mean[l] = sum / static_cast<double>(n);
    }
    // The matrix is symmetric, so six sums are enough for its nine entries. Two pixels (0,0,0) and
    // (10,10,10) deviate by -5 and 5, so each sum is 50 and each entry 25.
    double c00 = 0, c01 = 0, c02 = 0, c11 = 0, c12 = 0, c22 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double a = planes[0][i] - mean[0], b = planes[1][i] - mean[1], d = planes[2][i] - mean[2];
        c00 += a * a;
        c01 += a * b;
        c02 += a * d;
        c11 += b * b;
        c12 += b * d;
        c22 += d * d;
    }
    const double dn = static_cast<double>(n);
    const double cov[9] = {c00 / dn, c01 / dn, c02 / dn, c01 / dn, c11 / dn, c12 / dn, c02 / dn, c12 / dn, c22 / dn};
    VArray values;
    VArray(cov, 3, 3).inq_eigenvectors(&values, 2);
    // The count is tested first so that the second value is read only when both were delivered.
    return values.inq_no_elements() == 2 && values.inq_data_ptr()[1] > threshold;
}

// Reads layer 0 only; the result has one layer however many the image has.
VImage VImage::inq_col(unsigned int c) const
{
    VImage out(inq_no_rows(), 1, 1);
    out.color_type = COLOR_NOT_SET;
    for (unsigned int r = 0; r < inq_no_rows(); ++r)
        out.data[r] = data[index(r, c, 0)];
    return out;
}

std::vector<VImage> VImage::to_vector_of_channel_images() const
{
    std::vector<VImage> out;
    for (unsigned int l = 0; l < inq_no_layers(); ++l)
        out.push_back(inq_layer(static_cast<int>(l)));
    return out;
}

void VImage::print() const
{
    // Columns come before rows here, the reverse of print_size.
    VPrint("Image Size: %d %d %d\n", static_cast<int>(inq_no_cols()), static_cast<int>(inq_no_rows()),
           static_cast<int>(inq_no_layers()));
    for (unsigned int l = 0; l < inq_no_layers(); ++l) {
        VPrint("Layer %d \n", static_cast<int>(l));
        for (unsigned int r = 0; r < inq_no_rows(); ++r) {
            for (unsigned int c = 0; c < inq_no_cols(); ++c)
                std::printf("%d ", data[index(r, c, l)]);
            std::printf("\n");
        }
    }
    // The pixels went through printf, so they may still sit in the stdio buffer until this flush.
    std::fflush(stdout);
}

void VImage::print_size() const
{
    VPrint("Rows: %d, Cols: %d, Layers: %d\n", static_cast<int>(inq_no_rows()), static_cast<int>(inq_no_cols()),
           static_cast<int>(inq_no_layers()));
}

void VImage::print_stats() const
{
    // An empty image reports a mean of 0 instead of dividing by zero. The division is done in
    // double, so a sum of 7 over 2 pixels prints 3.5.
    const double mean = count > 0 ? static_cast<double>(static_cast<int>(inq_sum_all())) / count : 0.0;
    VPrint("Min: %d, Max: %d, Mean: %f\n", static_cast<int>(inq_min_val()), static_cast<int>(inq_max_val()), mean);
}

}  // namespace HLXVisionLib
