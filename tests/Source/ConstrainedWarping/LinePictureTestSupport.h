// The line-patch tests' picture: the edit sections' fixture size, light
// grey, crossed by a dark vertical line five pixels wide (x 298..302,
// y 60..659) close to the fixture person's right side.
#pragma once

#include "tests/Source/EditModes/EditModesTestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace linepicturetest {

constexpr int line_x = 300;
constexpr int line_top = 60;
constexpr int line_bottom = 660;

inline cv::Mat line_picture()
{
    cv::Mat picture(editmodestest::picture_height, editmodestest::picture_width, CV_8UC3, cv::Scalar(200, 205, 210));
    cv::rectangle(picture, cv::Rect(line_x - 2, line_top, 5, line_bottom - line_top), cv::Scalar(20, 20, 20),
                  cv::FILLED);
    return picture;
}

}  // namespace linepicturetest
