// astronaut.png's face for the engine's colour effects: a crop around the
// face, rows bottom-up like the engine's maps, and the face's outline marked
// by eye on the picture (forehead below the fringe, temples, cheeks, jaw and
// chin), filled as a grey mask of the crop.
#pragma once

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace facecroptest {

// The crop of the picture (pixels, rows down).
constexpr int crop_x = 160, crop_y = 60, crop_w = 130, crop_h = 140;

// The face's outline in picture pixels (rows down).
const int face_outline[10][2] = {{185, 82}, {225, 78}, {265, 82}, {272, 110}, {267, 143},
                                 {253, 170}, {220, 181}, {200, 170}, {187, 147}, {180, 110}};

// Every byte of the map's pixels set to v (any format).
inline void fill_bytes(ZGeneralPixelMap* map, unsigned char v)
{
    for (int y = 0; y < map->inq_height(); ++y)
        std::memset(map->inq_row(y), v, std::size_t(map->inq_row_bytes()));
}

// The crop in 8 bits, or widened x 257 with low-order noise; false when the
// picture is not installed.
inline bool face_crop(bool wide, ZGeneralPixelMap* out)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    return !path.empty() &&
           eyetest::enlarged_crop(path, cv::Rect(crop_x, crop_y, crop_w, crop_h), 1, wide, wide ? 11u : 10u, out);
}

// The outline filled with full scale (255 or 65535) in a grey map of the
// crop, 0 outside.
inline ZGeneralPixelMap face_mask(bool wide)
{
    cv::Mat m = cv::Mat::zeros(crop_h, crop_w, CV_8U);
    std::vector<cv::Point> poly;
    for (const auto& p : face_outline)
        poly.emplace_back(p[0] - crop_x, p[1] - crop_y);
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(255));
    ZGeneralPixelMap out(crop_w, crop_h, wide ? zpf_y16 : zpf_y8);
    for (int y = 0; y < crop_h; ++y)
        for (int x = 0; x < crop_w; ++x) {
            const int v = m.at<unsigned char>(crop_h - 1 - y, x);
            if (wide)
                out.inq_row_as<std::uint16_t>(y)[x] = std::uint16_t(v * 257);
            else
                out.inq_row(y)[x] = static_cast<unsigned char>(v);
        }
    return out;
}

}  // namespace facecroptest
