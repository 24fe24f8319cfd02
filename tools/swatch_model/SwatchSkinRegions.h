// SwatchSkinRegions: the skin of a face as three masks (cheek, forehead,
// chin) from its 68 points in the markup's order (dlib's 68-point scheme).
//
// The skin is the inside of the polygon of the jaw (points 0-16) closed by
// the brows (26 back to 17), less the eyes (36-41, 42-47), the brows (17-21,
// 22-26, each closed by its chord), the nose (the convex hull of 27-35) and
// the lips (48-59); the rest is shrunk by 5 % of the face width (the distance
// from point 0 to point 16, rounded) with a disc. It is cut along the face's
// own axes: across the line joining the eye centres and across the lowest
// point of the lower lip (57), both perpendicular to the face's vertical (the
// eye line turned by a right angle). Above the eye line is the forehead
// (the brow-to-eye skin, the temples and the skin between the brows), below
// the lip line the chin, between them the cheeks.
//
// Masks are 8-bit, one channel, picture sized, 255 on skin and 0 elsewhere.
// Pure functions: any thread.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <opencv2/core.hpp>

#include <vector>

namespace SwatchModelTool {

class SwatchSkinRegions
{
public:
    enum Region { cheek = 0, forehead = 1, chin = 2 };
    static constexpr int no_regions = 3;
    // The part of the face width the skin is shrunk by.
    static constexpr double shrink_fraction = 0.05;

    // The three region masks in Region order. Three empty pictures, with a
    // warning, for a count other than 68 points, a non-finite point, a size
    // outside 1 to 16384 or a face narrower than 8 pixels.
    static std::vector<cv::Mat> s_region_masks(const std::vector<HLXVisionLib::VPoint2D>& points, int width,
                                               int height);
    // The union of the three (the shrunk skin); an empty picture for the
    // cases above.
    static cv::Mat s_skin_mask(const std::vector<HLXVisionLib::VPoint2D>& points, int width, int height);
};

}  // namespace SwatchModelTool
