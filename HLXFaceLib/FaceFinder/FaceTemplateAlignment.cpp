/*
 * Turns two eye points and a middle point into a small upright face template cut from a
 * photograph. The middle point's place along the eye line gives a measure, the measure gives two
 * target columns, and those columns with the eye points fix a similarity, which is checked against
 * the image edges and then sampled. s_frontal_template runs that whole chain; a caller with fixed
 * columns enters at s_transform. No state is kept between calls.
 */
#include "HLXFaceLib/FaceFinder/FaceTemplateAlignment.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DSim;

namespace HLXFaceLib {

bool FaceTemplateAlignment::s_usable_points(const VPoint2D& p1, const VPoint2D& p2)
{
    const double d = std::hypot(p1.x - p2.x, p1.y - p2.y);
    // The distance is tested as well because finite coordinates can lie so far apart that it
    // overflows; d > 0 keeps the division in s_frontal_measure valid.
    return std::isfinite(p1.x) && std::isfinite(p1.y) && std::isfinite(p2.x) && std::isfinite(p2.y) &&
           std::isfinite(d) && d > 0.0;
}

double FaceTemplateAlignment::s_frontal_measure(const VPoint2D& p1, const VPoint2D& middle, const VPoint2D& p2)
{
    if (!s_usable_points(p1, p2) || !std::isfinite(middle.x) || !std::isfinite(middle.y))
        return 0.5;
    const double ux = p1.x - p2.x, uy = p1.y - p2.y;
    const double wx = middle.x - p2.x, wy = middle.y - p2.y;
    const double u = std::hypot(ux, uy);
    // Projects the middle point on the eye line, measured from p2: eyes at x = 0 and 100 with the
    // middle at 30 give t = 70 and d = 0.3.
    const double t = std::abs(ux * wx + uy * wy) / u;
    const double d = 1.0 - t / u;
    if (!std::isfinite(d))
        return 0.5;
    return std::clamp(d, 0.0, 1.0);
}

void FaceTemplateAlignment::s_frontal_columns(double d, double* x1, double* x2)
{
    // The branches mirror each other, x1(d) = 60 - x2(1 - d), and meet at d = 0.5 with columns
    // 13.2 and 46.8, so a change to one needs the same change in the other.
    if (d < 0.5) {
        const double f = (0.9 * 2.0 * d + 0.1) * 0.22;
        *x1 = core_width * f;
        *x2 = core_width * (f + 0.28 + 0.56 * d);
    } else {
        const double e = 1.0 - 0.22 * (0.9 * 2.0 * (1.0 - d) + 0.1);
        *x2 = core_width * e;
        *x1 = core_width * (e - 0.28 - 0.56 * (1.0 - d));
    }
}

VTransform2DSim FaceTemplateAlignment::s_transform(const VPoint2D& p1, const VPoint2D& p2, double x1, double x2)
{
    VTransform2DSim s;
    const std::vector<VPoint2D> in = {p1, p2};
    const std::vector<VPoint2D> out = {VPoint2D(x1 + border, eye_row), VPoint2D(x2 + border, eye_row)};
    s.compute_from_point_vector(in, out);
    return s;
}

VRect FaceTemplateAlignment::s_template_rect()
{
    return VRect(VPoint2D(0.5 * width, 0.5 * height), width, height, 0.0);
}

bool FaceTemplateAlignment::s_clipped(const VTransform2DSim& s, const VImage& image)
{
    const VRect back = s.inq_inverse().apply(s_template_rect());
    const VRect frame = VRect::image_rect(image.inq_no_cols(), image.inq_no_rows());
    return !back.inq_is_inside(frame);
}

VImage FaceTemplateAlignment::s_sample(const VTransform2DSim& s, const VImage& image)
{
    return s.apply_to_image(image, s_template_rect());
}

VImage FaceTemplateAlignment::s_frontal_template(const VImage& image, const VPoint2D& p1, const VPoint2D& middle,
                                                 const VPoint2D& p2, bool skip_if_clipped, const char* skipping_warning,
                                                 const char* proceeding_warning)
{
    const double d = s_frontal_measure(p1, middle, p2);
    if (d < 0.3 || d > 0.7) {
        std::printf("Non-frontal face\n");
        std::fflush(stdout);
        return VImage();
    }
    double x1 = 0.0, x2 = 0.0;
    s_frontal_columns(d, &x1, &x2);
    const VTransform2DSim s = s_transform(p1, p2, x1, x2);
    if (s_clipped(s, image)) {
        if (skip_if_clipped) {
            VWarn(skipping_warning);
            return VImage();
        }
        VWarn(proceeding_warning);
    }
    return s_sample(s, image);
}

}  // namespace HLXFaceLib
