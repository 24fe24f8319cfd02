// Real 2-D shapes for the alignment and shape-model tests: the outer
// contours of the handwritten digits of OpenCV's digits.png (opencv-doc's
// examples/data; 20 x 20 cells, 500 per digit in five rows of 100), each
// resampled to a fixed number of points at equal arc length from its
// topmost point (the leftmost of the topmost on ties).
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace visiontest {

// Cells first to first + count - 1 of the digit, those with a usable
// contour; empty when opencv-doc is not installed.
inline std::vector<std::vector<HLXVisionLib::VPoint2D>> digit_shapes(int digit, int first, int count,
                                                                     int points = 16)
{
    std::vector<std::vector<HLXVisionLib::VPoint2D>> out;
    const std::string path = opencv_sample("digits.png");
    if (path.empty())
        return out;
    const cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (image.empty())
        return out;
    for (int i = first; i < first + count && i < 500; ++i) {
        const int row = 5 * digit + i / 100, col = i % 100;
        cv::Mat cell;
        cv::threshold(image(cv::Rect(col * 20, row * 20, 20, 20)), cell, 127, 255, cv::THRESH_BINARY);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(cell, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        if (contours.empty())
            continue;
        size_t best = 0;
        for (size_t c = 1; c < contours.size(); ++c)
            if (cv::contourArea(contours[c]) > cv::contourArea(contours[best]))
                best = c;
        const std::vector<cv::Point>& c = contours[best];
        if (c.size() < 4)
            continue;
        size_t top = 0;
        for (size_t k = 1; k < c.size(); ++k)
            if (c[k].y < c[top].y || (c[k].y == c[top].y && c[k].x < c[top].x))
                top = k;
        const size_t n = c.size();
        std::vector<double> cumulative(n + 1, 0.0);
        for (size_t k = 0; k < n; ++k) {
            const cv::Point& a = c[(top + k) % n];
            const cv::Point& b = c[(top + k + 1) % n];
            cumulative[k + 1] = cumulative[k] + std::hypot(double(b.x - a.x), double(b.y - a.y));
        }
        const double length = cumulative[n];
        std::vector<HLXVisionLib::VPoint2D> shape;
        size_t seg = 0;
        for (int p = 0; p < points; ++p) {
            const double at = length * p / points;
            while (seg + 1 < n && cumulative[seg + 1] < at)
                ++seg;
            const cv::Point& a = c[(top + seg) % n];
            const cv::Point& b = c[(top + seg + 1) % n];
            const double span = cumulative[seg + 1] - cumulative[seg];
            const double f = span > 0 ? (at - cumulative[seg]) / span : 0.0;
            shape.emplace_back(a.x + f * (b.x - a.x) + col * 20, a.y + f * (b.y - a.y) + row * 20, true);
        }
        out.push_back(shape);
    }
    return out;
}

}  // namespace visiontest
