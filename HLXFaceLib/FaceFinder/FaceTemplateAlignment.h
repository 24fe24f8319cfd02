// FaceTemplateAlignment: the small grey face template the gender and
// child/adult classifiers score: 64 x 74 pixels (width x height), a 60 x 70
// core and a border of 2 pixels on every side, sampled from the photograph
// under the similarity that puts the two eye points on the row y = 33.5 at
// the given core columns (plus the border). Template pixel (x, y) is the
// bilinear sample of the photograph at S^-1(x, y), 0 outside it.
//
// The frontal placement of the eye columns depends on where a middle point
// falls along the eye line (the frontal measure d, 0.5 midway); the
// three-quarter placement is fixed.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

namespace HLXFaceLib {

class FaceTemplateAlignment
{
public:
    static constexpr int core_width = 60;
    static constexpr int core_height = 70;
    static constexpr int border = 2;  // round(1.8)
    static constexpr int width = core_width + 2 * border;
    static constexpr int height = core_height + 2 * border;
    static constexpr double eye_row = 31.5 + border;
    // The three-quarter view's eye columns in the core.
    static constexpr double three_quarter_x1 = 8.448;
    static constexpr double three_quarter_x2 = 35.328;

    // Whether both points are finite and apart.
    static bool s_usable_points(const HLXVisionLib::VPoint2D& p1, const HLXVisionLib::VPoint2D& p2);
    // d = clip(1 - t / |u|, 0, 1), u = p1 - p2, w = middle - p2, t = |u . w| / |u|;
    // 0.5 when the points are not usable.
    static double s_frontal_measure(const HLXVisionLib::VPoint2D& p1, const HLXVisionLib::VPoint2D& middle,
                                    const HLXVisionLib::VPoint2D& p2);
    // The frontal eye columns in the core for a frontal measure d.
    static void s_frontal_columns(double d, double* x1, double* x2);
    // The least-squares similarity from (p1, p2) onto the template's eye
    // positions of core columns x1, x2.
    static HLXVisionLib::VTransform2DSim s_transform(const HLXVisionLib::VPoint2D& p1,
                                                     const HLXVisionLib::VPoint2D& p2, double x1, double x2);
    // The template's rectangle: top-left (0, 0), width x height, upright.
    static HLXVisionLib::VRect s_template_rect();
    // Whether the template's rectangle mapped back into the photograph
    // leaves it.
    static bool s_clipped(const HLXVisionLib::VTransform2DSim& s, const HLXVisionLib::VImage& image);
    // The template under s.
    static HLXVisionLib::VImage s_sample(const HLXVisionLib::VTransform2DSim& s, const HLXVisionLib::VImage& image);
    // The frontal template of usable eye points: empty, with "Non-frontal
    // face" on the standard output, for a frontal measure outside
    // 0.3 .. 0.7; when the template leaves the image, empty with the
    // skipping warning if skip_if_clipped is set, else made after the
    // proceeding warning.
    static HLXVisionLib::VImage s_frontal_template(const HLXVisionLib::VImage& image, const HLXVisionLib::VPoint2D& p1,
                                                   const HLXVisionLib::VPoint2D& middle, const HLXVisionLib::VPoint2D& p2,
                                                   bool skip_if_clipped, const char* skipping_warning,
                                                   const char* proceeding_warning);
};

}  // namespace HLXFaceLib
