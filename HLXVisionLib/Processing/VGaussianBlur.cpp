#include "HLXVisionLib/Processing/VGaussianBlur.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace HLXVisionLib {

namespace {

// Beyond this OpenCV's own kernel size (about 8 sigma) leaves integer range.
const double kMaxSigma = 1.0e6;
// Columns one thread of the vertical box pass walks down together.
const int kColumnBlock = 256;

// Whether OpenCV can blur with these settings; a warning naming the caller
// when not.
bool usable_settings(double sigma, int kernel_size, const char* where)
{
    if (!std::isfinite(sigma) || std::fabs(sigma) > kMaxSigma) {
        VWarn("VGaussianBlur::%s -- sigma %g is not usable\n", where, sigma);
        return false;
    }
    if (kernel_size < 0 || (kernel_size > 0 && kernel_size % 2 == 0)) {
        VWarn("VGaussianBlur::%s -- kernel size %d is not a positive odd number\n", where, kernel_size);
        return false;
    }
    if (kernel_size == 0 && !(sigma > 0)) {
        VWarn("VGaussianBlur::%s -- sigma %g gives no kernel size\n", where, sigma);
        return false;
    }
    return true;
}

// The plane's size as OpenCV's, or false with a warning.
bool usable_plane(const void* data, int rows, int cols, const char* where)
{
    if (rows < 0 || cols < 0) {
        VWarn("VGaussianBlur::%s -- negative size %d x %d\n", where, rows, cols);
        return false;
    }
    if (rows > 0 && cols > 0 && !data) {
        VWarn("VGaussianBlur::%s -- no data for a %d x %d plane\n", where, rows, cols);
        return false;
    }
    return rows > 0 && cols > 0;
}

void blur_plane(cv::Mat plane, double sigma, int kernel_size)
{
    cv::GaussianBlur(plane, plane, cv::Size(kernel_size, kernel_size), sigma, sigma, cv::BORDER_REPLICATE);
}

// An array's rows and columns as OpenCV sizes and its count of planes, or
// false when it holds nothing (or more than OpenCV indexes).
bool plane_layout(const VArrayBase& a, int* rows, int* cols, size_t* planes)
{
    const size_t area = size_t(a.inq_no_rows()) * a.inq_no_cols();
    if (area == 0 || a.inq_no_rows() > unsigned(INT_MAX) || a.inq_no_cols() > unsigned(INT_MAX))
        return false;
    *rows = int(a.inq_no_rows());
    *cols = int(a.inq_no_cols());
    *planes = a.inq_no_elements() / area;
    return true;
}

// Box sums along lines of n values: each line extended by its first and
// last values, sums over 2 radius + 1 values, each output the sum times
// the single-precision scale, truncated. The sums fit 32 bits for every
// radius up to that of max_approx_sigma.
struct BoxLine
{
    explicit BoxLine(int radius) : radius(radius), scale(1.0f / float(2 * int64_t(radius) + 1)) {}

    unsigned char out(int32_t sum) const
    {
        const int v = int(float(sum) * scale);
        return static_cast<unsigned char>(std::min(255, std::max(0, v)));
    }

    // The sum before position 0: radius + 1 copies of the first value and
    // the first radius values (the last value standing in past the end).
    int32_t start(const unsigned char* in, size_t stride, int n) const
    {
        int32_t sum = (radius + 1) * int32_t(in[0]);
        const int take = std::min(radius, n);
        for (int j = 0; j < take; ++j)
            sum += in[size_t(j) * stride];
        if (radius > n)
            sum += (radius - n) * int32_t(in[size_t(n - 1) * stride]);
        return sum;
    }

    // Moving to position i the sum gains the value radius ahead (the last
    // one past the end) and loses the one radius + 1 behind (the first one
    // before the start).
    int ahead(int i, int n) const { return int(std::min<int64_t>(int64_t(i) + radius, n - 1)); }
    int behind(int i) const { return int(std::max<int64_t>(int64_t(i) - radius - 1, 0)); }

    // One contiguous line of n values into out. The positions split where
    // the value lost stops being the first one (radius + 1) and where the
    // value gained becomes the last one (n - radius), so that each stretch
    // runs without tests.
    void run(const unsigned char* in, unsigned char* out, int n) const
    {
        const int first = in[0], last = in[n - 1];
        const int a = int(std::min<int64_t>(int64_t(radius) + 1, n));
        const int b = int(std::max<int64_t>(int64_t(n) - radius, 0));
        int32_t sum = start(in, 1, n);
        int i = 0;
        for (const int end = std::min(a, b); i < end; ++i) {
            sum += int32_t(in[i + radius]) - first;
            out[i] = this->out(sum);
        }
        for (; i < a; ++i) {  // a > b: both ends outside the line
            sum += last - first;
            out[i] = this->out(sum);
        }
        for (; i < b; ++i) {  // b > a: both ends inside
            sum += int32_t(in[i + radius]) - int32_t(in[i - radius - 1]);
            out[i] = this->out(sum);
        }
        for (; i < n; ++i) {
            sum += last - int32_t(in[i - radius - 1]);
            out[i] = this->out(sum);
        }
    }

    int radius;
    float scale;
};

bool usable_box(const unsigned char* dst, const unsigned char* src, int rows, int cols, int radius, const char* where)
{
    if (!usable_plane(dst, rows, cols, where) || !usable_plane(src, rows, cols, where))
        return false;
    if (dst == src) {
        VWarn("VGaussianBlur::%s -- source and destination must be distinct buffers\n", where);
        return false;
    }
    if (radius < 0) {
        VWarn("VGaussianBlur::%s -- negative radius %d\n", where, radius);
        return false;
    }
    return true;
}

}  // namespace

VGaussianBlur::VGaussianBlur() = default;

VGaussianBlur::VGaussianBlur(double s, int k) : sigma(s), kernel_size(k) {}

int VGaussianBlur::calculate_kernel_size(double s)
{
    if (!std::isfinite(s))
        return 1;
    const double t = std::max(-1.0e9, std::min(1.0e9, 2.5 * s));
    int k = static_cast<int>(t);
    if (k % 2 == 0)
        k += 1;
    return k;
}

VArray VGaussianBlur::apply(const VArray& array) const
{
    VArray out(array);
    int rows = 0, cols = 0;
    size_t planes = 0;
    if (!plane_layout(out, &rows, &cols, &planes) || !usable_settings(sigma, kernel_size, "apply"))
        return out;
    for (size_t p = 0; p < planes; ++p)
        blur_plane(cv::Mat(rows, cols, CV_64F, out.inq_data_ptr() + p * size_t(rows) * cols), sigma, kernel_size);
    return out;
}

VArray VGaussianBlur::apply(const VArray& array, double s) const
{
    return VGaussianBlur(s, calculate_kernel_size(s)).apply(array);
}

void VGaussianBlur::apply(double* data, int rows, int cols) const
{
    if (!usable_plane(data, rows, cols, "apply") || !usable_settings(sigma, kernel_size, "apply"))
        return;
    blur_plane(cv::Mat(rows, cols, CV_64F, data), sigma, kernel_size);
}

void VGaussianBlur::apply(double* data, int rows, int cols, double s) const
{
    VGaussianBlur(s, calculate_kernel_size(s)).apply(data, rows, cols);
}

void VGaussianBlur::apply(unsigned char* data, int rows, int cols, double s) const
{
    const int k = calculate_kernel_size(s);
    if (!usable_plane(data, rows, cols, "apply") || !usable_settings(s, k, "apply"))
        return;
    blur_plane(cv::Mat(rows, cols, CV_8U, data), s, k);
}

VImage VGaussianBlur::apply(const VImage& image) const
{
    VImage out(image);
    int rows = 0, cols = 0;
    size_t planes = 0;
    const int k = calculate_kernel_size(sigma);
    if (!plane_layout(out, &rows, &cols, &planes) || !usable_settings(sigma, k, "apply"))
        return out;
    for (size_t p = 0; p < planes; ++p)
        blur_plane(cv::Mat(rows, cols, CV_8U, out.inq_data_ptr() + p * size_t(rows) * cols), sigma, k);
    return out;
}

VArray VGaussianBlur::blur(const VArray& array, double s)
{
    return VGaussianBlur(s, 0).apply(array);
}

VImage VGaussianBlur::blur(const VImage& image, double s)
{
    return VGaussianBlur(s, 0).apply(image);
}

VArray VGaussianBlur::blur_3d(const VArray& array, double s)
{
    VArray out = blur(array, s);
    int rows = 0, cols = 0;
    size_t planes = 0;
    const int k = calculate_kernel_size(s);
    if (!plane_layout(out, &rows, &cols, &planes) || !usable_settings(s, k, "blur_3d"))
        return out;
    if (size_t(rows) * cols > size_t(INT_MAX) || planes > size_t(INT_MAX)) {
        VWarn("VGaussianBlur::blur_3d -- the array is too large\n");
        return out;
    }
    // Layer-planar storage is a layers x (rows x columns) matrix whose
    // column p holds pixel p's values across the layers: a vertical blur of
    // it blurs every stack, each on its own.
    cv::Mat stacks(int(planes), rows * cols, CV_64F, out.inq_data_ptr());
    cv::GaussianBlur(stacks, stacks, cv::Size(1, k), s, s, cv::BORDER_REPLICATE);
    return out;
}

bool VGaussianBlur::inq_approx_radii(int s, int radii[3])
{
    if (s > max_approx_sigma || s < -max_approx_sigma)
        return false;
    // The widths of three boxes whose variances add up to sigma squared:
    // wl the largest odd width not above the ideal one, wu the next odd
    // one, the first m passes of width wl.
    const float fs = float(s);
    const int w = int(std::floor(std::sqrt(12.0f * fs * fs / 3.0f + 1.0f)));
    const int64_t wl = w % 2 == 1 ? w : w - 1;
    const int64_t wu = wl + 2;
    const int64_t m = (12 * int64_t(s) * s - 3 * wl * wl - 12 * wl - 9) / (-4 * wl - 4);
    for (int i = 1; i <= 3; ++i)
        radii[i - 1] = int(((m >= i ? wl : wu) - 1) / 2);
    return true;
}

VImage VGaussianBlur::blur_approx(VImage image, int s)
{
    if (image.inq_is_empty()) {
        VWarn("VGaussianBlur::blur_approx -- empty image\n");
        return image;
    }
    VImage out(image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers());
    out.set_color_type(image.inq_color_type());
    int rows = 0, cols = 0;
    size_t planes = 0;
    if (!plane_layout(image, &rows, &cols, &planes))
        return image;
    const size_t area = size_t(rows) * cols;
    for (size_t p = 0; p < planes; ++p)
        blur_approx(out.inq_data_ptr() + p * area, image.inq_data_ptr() + p * area, rows, cols, s);
    return out;
}

void VGaussianBlur::blur_approx(unsigned char* dst, unsigned char* src, int rows, int cols, int s)
{
    if (!usable_box(dst, src, rows, cols, 0, "blur_approx"))
        return;
    int radii[3];
    if (!inq_approx_radii(s, radii)) {
        VWarn("VGaussianBlur::blur_approx -- sigma %d is too large\n", s);
        std::memcpy(dst, src, size_t(rows) * cols);
        return;
    }
    blur_approx_internal(dst, src, rows, cols, radii[0]);
    blur_approx_internal(src, dst, rows, cols, radii[1]);
    blur_approx_internal(dst, src, rows, cols, radii[2]);
}

void VGaussianBlur::blur_approx_internal(unsigned char* dst, unsigned char* src, int rows, int cols, int radius)
{
    if (!usable_box(dst, src, rows, cols, radius, "blur_approx_internal"))
        return;
    std::memcpy(dst, src, size_t(rows) * cols);
    blur_approx_internal_h(src, dst, rows, cols, radius);
    blur_approx_internal_v(dst, src, rows, cols, radius);
}

void VGaussianBlur::blur_approx_internal_h(unsigned char* dst, const unsigned char* src, int rows, int cols,
                                           int radius)
{
    if (!usable_box(dst, src, rows, cols, radius, "blur_approx_internal_h"))
        return;
    const BoxLine box(radius);
#pragma omp parallel for schedule(static)
    for (int r = 0; r < rows; ++r) {
        const unsigned char* in = src + size_t(r) * cols;
        unsigned char* out = dst + size_t(r) * cols;
        box.run(in, out, cols);
    }
}

void VGaussianBlur::blur_approx_internal_v(unsigned char* dst, const unsigned char* src, int rows, int cols,
                                           int radius)
{
    if (!usable_box(dst, src, rows, cols, radius, "blur_approx_internal_v"))
        return;
    const BoxLine box(radius);
    const size_t stride = size_t(cols);
    const int blocks = (cols + kColumnBlock - 1) / kColumnBlock;
    // Each thread walks a block of neighbouring columns down together: the
    // rows gained and lost are whole stretches of memory.
#pragma omp parallel for schedule(static)
    for (int b = 0; b < blocks; ++b) {
        const int c0 = b * kColumnBlock, w = std::min(cols, c0 + kColumnBlock) - c0;
        int32_t sums[kColumnBlock];
        for (int k = 0; k < w; ++k)
            sums[k] = box.start(src + c0 + k, stride, rows);
        for (int i = 0; i < rows; ++i) {
            const unsigned char* gain = src + size_t(box.ahead(i, rows)) * stride + c0;
            const unsigned char* loss = src + size_t(box.behind(i)) * stride + c0;
            unsigned char* out = dst + size_t(i) * stride + c0;
            for (int k = 0; k < w; ++k) {
                sums[k] += int32_t(gain[k]) - int32_t(loss[k]);
                out[k] = box.out(sums[k]);
            }
        }
    }
}

}  // namespace HLXVisionLib
