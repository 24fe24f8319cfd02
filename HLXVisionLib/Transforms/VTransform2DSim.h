// VTransform2DSim: the similarity transform p -> scale R(angle) p + t; by
// default scale 1, angle 0, offset 0.
#pragma once

#include "HLXVisionLib/Base/VPseudoRandGen.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"

namespace HLXVisionLib {

class VBezier2D;
class VBezierCurve2D;
class VCubicSplineCurve2D;
class VKeypoint;
class VTransform2DAff;
class VTransform2DProj;

class VTransform2DSim : public VTransform2DLinearBase
{
public:
    using VTransform2DBase::compute;
    using VTransform2DBase::operator*;

    VTransform2DSim() = default;
    VTransform2DSim(double angle, double scale, double x_offset, double y_offset);
    explicit VTransform2DSim(const VTransform2DEuc& e);
    VTransform2DSim(const VRect& a, const VRect& b);
    VTransform2DSim(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out);
    VTransform2DSim(const VPoint2DVec& in, const VPoint2DVec& out);
    VTransform2DSim(const VArray& in, const VArray& out);
    // p1 onto q1, p2 onto q2.
    VTransform2DSim(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& q1, const VPoint2D& q2);
    VTransform2DSim(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& q1,
                    const VPoint2D& q2, const VPoint2D& q3);
    VTransform2DSim(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights);
    VTransform2DSim(const VTransform2DSim&) = default;
    VTransform2DSim& operator=(const VTransform2DSim&) = default;

    void set(double angle, double scale, double x_offset, double y_offset);

    void set_identity() override;
    bool inq_is_identity() const override;
    VTransformType inq_type() const override { return V_TRANSFORM_SIMILARITY; }
    VPoint2D apply(const VPoint2D& p) const override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) const override;
    bool read_params_from_xml(const VXmlNode& node) override;
    // The rotation of the Euclidean fit, the least-squares scale over the
    // given points, then the offset.
    bool compute(const VArray& in, const VArray& out) override;
    bool compute(const VRect& a, const VRect& b) override;
    bool compute(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& q1, const VPoint2D& q2);
    // Over the pairs whose points are both set and whose weight is above
    // 0; the lengths as for the Euclidean fit, and a warning, the identity
    // and false when the weighted points do not spread.
    bool compute_weighted(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights) override;
    unsigned int inq_min_no_points() const override { return 2; }
    VArray inq_a() const override;
    VArray inq_2x3_linear_matrix(const VPoint2D& corner) const override;

    VPoint2D operator*(const VPoint2D& p) const { return apply(p); }
    std::vector<VPoint2D> operator*(const std::vector<VPoint2D>& v) const { return apply_to_vec(v); }
    // Each point mapped, unset points copied as they are.
    VPoint2DVec apply(const VPoint2DVec& v) const;
    VPoint2DVec operator*(const VPoint2DVec& v) const { return apply(v); }
    // Centre mapped, sizes times the scale, angle + this angle.
    VRect apply(const VRect& r) const;
    VRect operator*(const VRect& r) const { return apply(r); }
    // A copy of the keypoint at the mapped position, set; size, angle,
    // response and octave unchanged.
    VKeypoint operator*(const VKeypoint& k) const;
    // A copy of the curve with its control points mapped.
    VBezierCurve2D operator*(const VBezierCurve2D& c) const;
    // The spline curve transformed segment by segment.
    VCubicSplineCurve2D operator*(const VCubicSplineCurve2D& c) const;
    // The segment with its set control points mapped, unset ones as they are.
    VBezier2D operator*(const VBezier2D& b) const;
    // Set points mapped, unset ones left as they are; the closed flag stays.
    VContour apply(const VContour& c) const;
    VContour operator*(const VContour& c) const { return apply(c); }
    // The line through the transform; a scale of 0 maps no line: a warning
    // and the line unchanged.
    VLine2D apply(const VLine2D& l) const;
    // This after o.
    VTransform2DSim apply(const VTransform2DSim& o) const;
    VTransform2DSim operator*(const VTransform2DSim& o) const { return apply(o); }
    VTransform2DSim operator*(const VTransform2DEuc& o) const;
    VTransform2DAff operator*(const VTransform2DAff& o) const;
    VTransform2DProj operator*(const VTransform2DProj& o) const;

    // A scale of 0 has no inverse: a warning and the identity.
    VTransform2DSim inq_inverse() const;
    bool inq_is_close(const VTransform2DSim& o, double tol) const;
    // Angles compared after wrapping into (-pi, pi].
    bool operator==(const VTransform2DSim& o) const;
    bool operator!=(const VTransform2DSim& o) const { return !(*this == o); }
    // Scale, angle and offsets multiplied by f.
    VTransform2DSim inq_fractional_transform(double f) const;

    // Ready-made transforms.
    static VTransform2DSim rotation_transform(double angle);
    // The rotation by angle about centre.
    static VTransform2DSim rotation_transform(const VPoint2D& centre, double angle);
    static VTransform2DSim scale_transform(double s);
    static VTransform2DSim shift_transform(const VPoint2D& d);
    // From the rectangle onto its frame turned by a quarter (clockwise or
    // counter-clockwise on screen) or a half turn; for the frame of a w x h
    // image the same maps as the members below.
    static VTransform2DSim rotate_image_90_cw(const VRect& r);
    static VTransform2DSim rotate_image_180(const VRect& r);
    static VTransform2DSim rotate_image_90ccw(const VRect& r);
    // The shift by (dx, dy) after the scaling by e^l after the rotation by
    // the angle about the centre; angle, l, dx and dy drawn from the
    // generator in that order, each within plus or minus its largest value.
    static VTransform2DSim random_transform(double max_angle, double max_log_scale, double max_dx, double max_dy,
                                            const VPoint2D& centre, VPseudoRandGen& gen);
    // About the origin from the library's generator: angle within 1 radian,
    // log-scale within 0.2, shifts within 10.
    static VTransform2DSim random_transform();

    // The quarter and half turns of a w x h image (columns x rows):
    // (x, y) -> (h - y, x), (y, w - x) and (w - x, h - y).
    void set_rotate_image_right(const VArray& image);
    void set_rotate_image_left(const VArray& image);
    void set_rotate_image_180(const VArray& image);

    // The title and the four parameters, one message each.
    void print(const VString& title) const;

    double scale = 1.0;
    double angle = 0.0;
};

}  // namespace HLXVisionLib
