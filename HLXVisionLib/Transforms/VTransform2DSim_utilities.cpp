// The similarity transform's ready-made transforms: rotations, scalings and
// shifts, the exact quarter and half turns of an image frame, random
// perturbations, its printout and its products with curves.
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VPseudoRandGen.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VBezier2D.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <cmath>
#include <vector>

namespace HLXVisionLib {

namespace {

// Rotates about the origin, taking the x axis towards the y axis: (1, 0) by pi/2 gives (0, 1).
VPoint2D rotated(const VPoint2D& p, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return VPoint2D(c * p.x - s * p.y, s * p.x + c * p.y);
}

// The corners of the image's frame in boundary order onto the given targets.
VTransform2DSim from_frame_corners(const VArray& image, const std::vector<VPoint2D>& targets)
{
    VTransform2DSim t;
    // Corners and targets are paired by index, so each caller must list its targets in the order
    // of inq_corners: (0, 0), (0, h), (w, h), (w, 0).
    t.compute_from_point_vector(VRect(image).inq_corners(), targets);
    return t;
}

// The target keeps r's own width, and the distance between the two centres equals r's height in
// the callers below. Both rectangles therefore have the same size and the fit is a pure turn and
// shift.
VTransform2DSim onto_turned_frame(const VRect& r, const VPoint2D& top, const VPoint2D& bottom)
{
    VRect target;
    target.set_by_top_bottom_centers(top, bottom, r.width);
    return VTransform2DSim(r, target);
}

}  // namespace

VTransform2DSim VTransform2DSim::rotation_transform(double angle)
{
    return VTransform2DSim(angle, 1.0, 0.0, 0.0);
}

VTransform2DSim VTransform2DSim::rotation_transform(const VPoint2D& centre, double angle)
{
    const VPoint2D r = rotated(centre, angle);
    // The offset centre - R centre keeps the centre fixed. For centre (1, 0) and pi/2, r is (0, 1)
    // and the offset (1, -1), which brings (0, 1) back to (1, 0).
    return VTransform2DSim(angle, 1.0, centre.x - r.x, centre.y - r.y);
}

VTransform2DSim VTransform2DSim::scale_transform(double s)
{
    return VTransform2DSim(0.0, s, 0.0, 0.0);
}

VTransform2DSim VTransform2DSim::shift_transform(const VPoint2D& d)
{
    return VTransform2DSim(0.0, 1.0, d.x, d.y);
}

VTransform2DSim VTransform2DSim::rotate_image_90_cw(const VRect& r)
{
    // The top edge goes to the right side, x = height. A 4 x 2 rectangle has its top centre sent
    // to (2, 2) and its bottom centre to (0, 2).
    return onto_turned_frame(r, VPoint2D(r.height, r.width / 2), VPoint2D(0.0, r.width / 2));
}

VTransform2DSim VTransform2DSim::rotate_image_180(const VRect& r)
{
    return onto_turned_frame(r, VPoint2D(r.width / 2, r.height), VPoint2D(r.width / 2, 0.0));
}

VTransform2DSim VTransform2DSim::rotate_image_90ccw(const VRect& r)
{
    // The mirror case of the clockwise turn: the top edge goes to the left side, x = 0.
    return onto_turned_frame(r, VPoint2D(0.0, r.width / 2), VPoint2D(r.height, r.width / 2));
}

void VTransform2DSim::set_rotate_image_right(const VArray& image)
{
    const double w = image.inq_no_cols(), h = image.inq_no_rows();
    *this = from_frame_corners(image, {VPoint2D(h, 0), VPoint2D(0, 0), VPoint2D(0, w), VPoint2D(h, w)});
}

void VTransform2DSim::set_rotate_image_left(const VArray& image)
{
    const double w = image.inq_no_cols(), h = image.inq_no_rows();
    *this = from_frame_corners(image, {VPoint2D(0, w), VPoint2D(h, w), VPoint2D(h, 0), VPoint2D(0, 0)});
}

void VTransform2DSim::set_rotate_image_180(const VArray& image)
{
    const double w = image.inq_no_cols(), h = image.inq_no_rows();
    *this = from_frame_corners(image, {VPoint2D(w, h), VPoint2D(w, 0), VPoint2D(0, 0), VPoint2D(0, h)});
}

VTransform2DSim VTransform2DSim::random_transform(double max_angle, double max_log_scale, double max_dx,
                                                  double max_dy, const VPoint2D& centre, VPseudoRandGen& gen)
{
    // Separate statements fix the order of the draws; as arguments of one call their order would
    // be unspecified and a seeded sequence could give other transforms.
    const double a = gen.uniform(-max_angle, max_angle);
    const double l = gen.uniform(-max_log_scale, max_log_scale);
    const double dx = gen.uniform(-max_dx, max_dx);
    const double dy = gen.uniform(-max_dy, max_dy);
    // The exponential keeps the scale positive and makes growing and shrinking symmetric: l = 0.2
    // gives about 1.22 and l = -0.2 about 0.82.
    const double s = std::exp(l);
    const VPoint2D r = rotated(centre, a);
    // The scaling is about the origin, so the centre itself ends at s * centre + (dx, dy), not at
    // centre + (dx, dy).
    return VTransform2DSim(a, s, s * (centre.x - r.x) + dx, s * (centre.y - r.y) + dy);
}

VTransform2DSim VTransform2DSim::random_transform()
{
    const double a = VRandUniform(-1.0, 1.0);
    const double l = VRandUniform(-0.2, 0.2);
    const double dx = VRandUniform(-10.0, 10.0);
    const double dy = VRandUniform(-10.0, 10.0);
    return VTransform2DSim(a, std::exp(l), dx, dy);
}

void VTransform2DSim::print(const VString& title) const
{
    // The title is passed as an argument, so a percent sign in it is not read as a format.
    VPrint("%s\n", title.to_char());
    VPrint("angle = %3.3f\n", angle);
    VPrint("scale = %3.3f\n", scale);
    VPrint("x_offset = %3.3f\n", x_offset);
    VPrint("y_offset = %3.3f\n", y_offset);
}

VCubicSplineCurve2D VTransform2DSim::operator*(const VCubicSplineCurve2D& c) const
{
    VCubicSplineCurve2D out(c);
    out.transform(this);
    return out;
}

VBezier2D VTransform2DSim::operator*(const VBezier2D& b) const
{
    VBezier2D out(b);
    // The pointers refer to the copy, so b stays unchanged. Mapping the control points maps the
    // whole segment, because a similarity preserves the weighted averages that form the curve.
    for (VPoint2D* p : {&out.p0, &out.p1, &out.p2, &out.p3})
        if (p->inq_is_set())
            *p = apply(*p);
    return out;
}

}  // namespace HLXVisionLib
