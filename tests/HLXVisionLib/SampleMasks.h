// Binary masks made from the pictures of python3-skimage's data folder, the
// outlines the contour, tracing and region tests run on.
#pragma once

#include "tests/HLXVisionLib/ExternalTools.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace visiontest {

// 255 where the grey picture is at least threshold (below: under it), 0
// elsewhere; an empty matrix when the picture is not installed.
inline cv::Mat skimage_mask(const char* name, int threshold, bool below)
{
    const std::string path = skimage_sample(name);
    if (path.empty())
        return cv::Mat();
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (grey.empty())
        return cv::Mat();
    cv::Mat mask;
    cv::threshold(grey, mask, below ? threshold - 1 : threshold, 255, below ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
    return mask;
}

}  // namespace visiontest
