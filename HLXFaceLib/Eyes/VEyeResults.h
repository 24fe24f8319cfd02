// VEyeResults: what the eye finder reports for one face: the eye corners
// and eyelid points in the slots of the internal 77-point face layout, and
// the irises and pupils of both eyes, in image coordinates. Slots the finder
// did not fill are unset at (0, 0); ellipses that were not found have area
// 0. A value type.
#pragma once

#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <vector>

namespace HLXVisionApps {

class VEyeResults
{
public:
    static constexpr int no_points = 77;

    // The slots the eye finder fills (eye 0 the left eye of the picture:
    // outer, inner, upper lid left and right, lower lid left and right).
    static constexpr int left_eye_outer = 34;
    static constexpr int left_eye_inner = 30;
    static constexpr int left_eye_top_l = 33;
    static constexpr int left_eye_top_r = 31;
    static constexpr int left_eye_bottom_l = 35;
    static constexpr int left_eye_bottom_r = 37;
    static constexpr int right_eye_inner = 40;
    static constexpr int right_eye_outer = 44;
    static constexpr int right_eye_top_l = 41;
    static constexpr int right_eye_top_r = 43;
    static constexpr int right_eye_bottom_l = 47;
    static constexpr int right_eye_bottom_r = 45;

    // 77 unset points and four empty ellipses.
    VEyeResults();

    // Slots 30 and 44 set and a left iris of positive area.
    bool inq_status() const;
    // The four ellipses' centres moved by offset; points untouched.
    void translate(const HLXVisionLib::VPoint2D& offset);
    // The four ellipses' centres and axes times factor; points untouched.
    void scale(double factor);

    std::vector<HLXVisionLib::VPoint2D> points;
    HLXVisionLib::VEllipse left_iris;
    HLXVisionLib::VEllipse right_iris;
    HLXVisionLib::VEllipse left_pupil;
    HLXVisionLib::VEllipse right_pupil;
};

}  // namespace HLXVisionApps
