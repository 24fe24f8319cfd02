/*
 * Converts planar three-layer data by packing its layers into an interleaved 8-bit OpenCV matrix,
 * running cvtColor on it and unpacking the result into a new container. Both convert overloads
 * take this path; the array form first cuts its doubles down to bytes, the image form passes its
 * bytes on unchanged. The lookup tables are built before the first conversion, and the guard
 * around that step is the state the calls share.
 */
#include "HLXVisionLib/Features/VColourConvert.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace HLXVisionLib {

namespace {

// OpenCV's codes for the conversion codes 2 .. 29.
const int kCvCodes[28] = {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 44, 45, 50, 51,
                          52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 82, 83, 84, 85};

bool three_layers(const VArrayBase& a)
{
    return !a.inq_is_empty() && a.inq_no_dims() == 3 && a.inq_no_layers() == 3;
}

// The negated test also catches NaN, for which the cast below would be undefined. Fractions are
// cut, not rounded: 130.7 gives 130, and 300 gives 255.
unsigned char to_byte(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255 : static_cast<unsigned char>(v);
}

// The interleaved pixels of a layer-planar buffer, and back.
template <typename T, typename F>
cv::Mat interleave(const T* planes, int rows, int cols, F to_byte_value)
{
    cv::Mat m(rows, cols, CV_8UC3);
    const size_t plane = static_cast<size_t>(rows) * cols;
    for (int r = 0; r < rows; ++r) {
        unsigned char* out = m.ptr<unsigned char>(r);
        // Layer k starts k * plane values into the buffer, so in a 2 x 4 image the third channel
        // of row 1, column 2 is read from 1 * 4 + 2 + 2 * 8 = 22.
        for (int c = 0; c < cols; ++c)
            for (int k = 0; k < 3; ++k)
                out[3 * c + k] = to_byte_value(planes[static_cast<size_t>(r) * cols + c + k * plane]);
    }
    return m;
}

template <typename T>
void deinterleave(const cv::Mat& m, T* planes)
{
    const size_t plane = static_cast<size_t>(m.rows) * m.cols;
    for (int r = 0; r < m.rows; ++r) {
        const unsigned char* in = m.ptr<unsigned char>(r);
        for (int c = 0; c < m.cols; ++c)
            for (int k = 0; k < 3; ++k)
                planes[static_cast<size_t>(r) * m.cols + c + k * plane] = static_cast<T>(in[3 * c + k]);
    }
}

// OpenCV builds the lookup tables of several conversions (Lab, Luv) on
// their first use without a lock: threads converting for the first time at
// once each build them, and all but one set leak. Every conversion is run
// once, on one thread, before any is used.
void build_conversion_tables()
{
    static std::once_flag once;
    // Threads arriving during the first run wait here until it has finished, so no conversion
    // starts on half-built tables.
    std::call_once(once, [] {
        const cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(10, 20, 30));
        cv::Mat out;
        for (int code : kCvCodes)
            cv::cvtColor(pixel, out, code);
    });
}

}  // namespace

int inq_cv_format(VColorConvertType type)
{
    const int t = static_cast<int>(type);
    // The table starts at code 2, hence the offset: code 13 reads entry 11, which is 45.
    if (t >= 2 && t <= 29)
        return kCvCodes[t - 2];
    return cv::COLOR_BGR2RGB;
}

VArray VColourConvert::convert(const VArray& in, VColorConvertType type) const
{
    if (!three_layers(in)) {
        VWarn("VColourConvert::convert -- input array must have three layers");
        return VArray();
    }
    // Must return before the lookup, which would give code 30 a channel swap; the values also
    // escape truncation to bytes this way.
    if (type == V_COLOR_CONVERT_NONE)
        return in;
    const int rows = static_cast<int>(in.inq_no_rows()), cols = static_cast<int>(in.inq_no_cols());
    const cv::Mat src = interleave(in.inq_data_ptr(), rows, cols, to_byte);
    cv::Mat dst;
    build_conversion_tables();
    cv::cvtColor(src, dst, inq_cv_format(type));
    VArray out(in.inq_no_rows(), in.inq_no_cols(), 3);
    deinterleave(dst, out.inq_data_ptr());
    return out;
}

VImage VColourConvert::convert(const VImage& in, VColorConvertType type) const
{
    if (!three_layers(in)) {
        VWarn("VColourConvert::convert -- input image must have three layers");
        return VImage();
    }
    if (type == V_COLOR_CONVERT_NONE)
        return in;
    const int rows = static_cast<int>(in.inq_no_rows()), cols = static_cast<int>(in.inq_no_cols());
    const cv::Mat src = interleave(in.inq_data_ptr(), rows, cols, [](unsigned char v) { return v; });
    cv::Mat dst;
    build_conversion_tables();
    cv::cvtColor(src, dst, inq_cv_format(type));
    VImage out(in.inq_no_rows(), in.inq_no_cols(), 3);
    deinterleave(dst, out.inq_data_ptr());
    return out;
}

}  // namespace HLXVisionLib
