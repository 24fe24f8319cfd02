// Helpers of the vision-image tests: images from byte lists and patterns,
// their bytes, and OpenCV matrices of the same pictures.
#pragma once

#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace visiontest {

// rows x cols x layers holding the values in memory order.
inline HLXVisionLib::VImage image_of(unsigned int rows, unsigned int cols, unsigned int layers,
                                     std::initializer_list<int> values)
{
    std::vector<unsigned char> bytes;
    for (int v : values)
        bytes.push_back(static_cast<unsigned char>(v));
    bytes.resize(static_cast<size_t>(rows) * cols * layers, 0);
    return HLXVisionLib::VImage(bytes.data(), rows, cols, layers);
}

// A deterministic pattern with every byte value and no symmetry.
inline HLXVisionLib::VImage pattern_image(unsigned int rows, unsigned int cols, unsigned int layers,
                                          unsigned int seed = 1)
{
    HLXVisionLib::VImage image(rows, cols, layers);
    uint32_t s = seed * 2654435761u + 12345u;
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i) {
        s = s * 1664525u + 1013904223u;
        image.set(i, static_cast<unsigned char>(s >> 24));
    }
    return image;
}

inline std::vector<int> bytes_of(const HLXVisionLib::VImage& image)
{
    std::vector<int> out;
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
        out.push_back(image.inq(i));
    return out;
}

inline std::vector<unsigned int> shape_of(const HLXVisionLib::VImage& image)
{
    return {image.inq_no_rows(), image.inq_no_cols(), image.inq_no_layers()};
}

// The largest absolute difference of two matrices of one size and type; -1
// when they differ in size or type.
inline double max_abs_diff(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return -1;
    if (a.empty())
        return 0;
    cv::Mat d;
    cv::absdiff(a, b, d);
    double lo = 0, hi = 0;
    cv::minMaxLoc(d.reshape(1), &lo, &hi);
    return hi;
}

}  // namespace visiontest
