// VTransform2DEuc: the Euclidean transform p -> R(angle) p + t, R(a) =
// [[cos a, -sin a], [sin a, cos a]] (counter-clockwise with y up, so
// clockwise on the screen). The identity by default.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DLinearBase.h"

namespace HLXVisionLib {

class VBezierCurve2D;
class VTransform2DAff;
class VTransform2DProj;
class VTransform2DSim;

class VTransform2DEuc : public VTransform2DLinearBase
{
public:
    using VTransform2DBase::compute;
    using VTransform2DBase::operator*;

    VTransform2DEuc() = default;
    VTransform2DEuc(double angle, double x_offset, double y_offset);
    VTransform2DEuc(const VRect& a, const VRect& b);
    VTransform2DEuc(const VPoint2DVec& in, const VPoint2DVec& out);
    VTransform2DEuc(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights);
    VTransform2DEuc(const VTransform2DEuc&) = default;
    VTransform2DEuc& operator=(const VTransform2DEuc&) = default;

    void set(double angle, double x_offset, double y_offset);
    // The turn by angle about centre.
    void set_rotate_around(const VPoint2D& centre, double angle);

    void set_identity() override;
    bool inq_is_identity() const override;
    VTransformType inq_type() const override { return V_TRANSFORM_EUCLIDEAN; }
    VPoint2D apply(const VPoint2D& p) const override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) const override;
    // Missing properties leave their fields; always true.
    bool read_params_from_xml(const VXmlNode& node) override;
    // Least squares over 2 or more pairs; with 2 a third pair is formed
    // beside each. When the reflection part of the cross-covariance
    // dominates, the angle falls back to that of the reflection's axis.
    bool compute(const VArray& in, const VArray& out) override;
    bool compute(const VRect& a, const VRect& b) override;
    // One weight per input point and one output point per input point;
    // otherwise, or when the weights sum to 0, a warning, the identity and
    // false.
    bool compute_weighted(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights) override;
    unsigned int inq_min_no_points() const override { return 2; }
    VArray inq_a() const override { return inq_rot_matrix(); }
    VArray inq_2x3_linear_matrix(const VPoint2D& corner) const override;

    VPoint2D operator*(const VPoint2D& p) const { return apply(p); }
    std::vector<VPoint2D> operator*(const std::vector<VPoint2D>& v) const { return apply_to_vec(v); }
    VPoint2DVec operator*(const VPoint2DVec& v) const { return apply_to_point_vec(v); }
    // Centre mapped, sizes kept, angle + this angle.
    VRect apply(const VRect& r) const;
    VRect operator*(const VRect& r) const { return apply(r); }
    // A copy of the curve with its control points mapped.
    VBezierCurve2D operator*(const VBezierCurve2D& c) const;
    // The line a x + b y + c = 0 through the transform: the image of every
    // point of the line lies on the result.
    VLine2D apply(const VLine2D& l) const;
    // This after o.
    VTransform2DEuc apply(const VTransform2DEuc& o) const;
    VTransform2DEuc operator*(const VTransform2DEuc& o) const { return apply(o); }
    VTransform2DSim operator*(const VTransform2DSim& o) const;
    VTransform2DAff operator*(const VTransform2DAff& o) const;
    VTransform2DProj operator*(const VTransform2DProj& o) const;

    VTransform2DEuc inq_inverse() const;
    // Every parameter within strictly less than tol.
    bool inq_is_close(const VTransform2DEuc& o, double tol) const;
    bool operator==(const VTransform2DEuc& o) const;
    bool operator!=(const VTransform2DEuc& o) const { return !(*this == o); }
    // Angle and offsets scaled by f.
    VTransform2DEuc inq_fractional_transform(double f) const;
    VArray inq_rot_matrix() const;

    // The rotation of the least-squares fit of in onto out (the proper
    // rotation of least squared error, also when a reflection would fit
    // better), and the point sets it was formed on (three points when two
    // are given).
    static double fit_angle(const VArray& in, const VArray& out, VArray* used_in, VArray* used_out);

    double angle = 0.0;
};

}  // namespace HLXVisionLib
