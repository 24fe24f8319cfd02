// The astronaut of scikit-image's data (512 x 512) cut into about 3000
// superpixels as the pipelines cut a face (step r from the cluster count,
// 5 iterations, compactness 0.1), with their tight boxes. Empty (no
// picture) without the package.
#pragma once

#include "SkinHairFinder/Segmentation/CommonUtils.h"
#include "SkinHairFinder/Segmentation/Superpixels.h"
#include "tests/EyeFinder/Support/EyeTestSupport.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace shftest {

struct AstronautSuperpixels {
    cv::Mat picture;  // 8-bit BGR
    cv::Mat_<int> labels;
    std::vector<cv::Rect> boxes;
};

inline AstronautSuperpixels astronaut_superpixels(int clusters = 3000)
{
    AstronautSuperpixels a;
    a.picture = eyetest::astronaut();
    if (a.picture.empty())
        return a;
    cv::Mat bgra, f;
    cv::cvtColor(a.picture, bgra, cv::COLOR_BGR2BGRA);
    bgra.convertTo(f, CV_32FC4, 1.0 / 255.0, 0);
    SkinHair::SpImage view;
    view.data = f.ptr<float>();
    view.H = uint64_t(f.rows);
    view.W = uint64_t(f.cols);
    view.stride = f.step;
    const double n = double(a.picture.total());
    const int r = std::max(1, int(std::sqrt(2.0 * n / (3.0 * clusters * 1.7320508075688772))));
    a.labels.create(a.picture.rows, a.picture.cols);
    uint64_t count = 0;
    SkinHair::sp_find(view, r, a.labels.ptr<int>(), &count, 5, 0.1);
    SkinHair::find_superpixels_boxes(a.labels, int(count), a.boxes);
    return a;
}

}  // namespace shftest
