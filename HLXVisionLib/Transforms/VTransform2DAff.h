// VTransform2DAff: the affine transform p -> A p + t, A = [[a11, a12],
// [a21, a22]]; the identity by default.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <QTransform>

namespace HLXVisionLib {

class VBezierCurve2D;
class VTransform2DProj;

class VTransform2DAff : public VTransform2DLinearBase
{
public:
    using VTransform2DBase::compute;
    using VTransform2DLinearBase::apply_to_image;

    VTransform2DAff() = default;
    VTransform2DAff(double a11, double a12, double a21, double a22, double x_offset, double y_offset);
    // From [[a11, a12, x_offset], [a21, a22, y_offset]]; another shape warns
    // and gives the identity.
    explicit VTransform2DAff(const VArray& m);
    explicit VTransform2DAff(const VTransform2DEuc& e);
    explicit VTransform2DAff(const VTransform2DSim& s);
    // Maps every point as q does; a projective q warns and gives the
    // identity.
    explicit VTransform2DAff(const QTransform& q);
    VTransform2DAff(const VRect& a, const VRect& b);
    VTransform2DAff(const VPoint2DVec& in, const VPoint2DVec& out);
    VTransform2DAff(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& q1,
                    const VPoint2D& q2, const VPoint2D& q3);
    VTransform2DAff(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights);
    VTransform2DAff(const VTransform2DAff&) = default;
    VTransform2DAff& operator=(const VTransform2DAff&) = default;

    void set(double a11, double a12, double a21, double a22, double x_offset, double y_offset);
    void set(const VTransform2DEuc& e);
    void set(const VTransform2DSim& s);

    void set_identity() override;
    bool inq_is_identity() const override;
    VTransformType inq_type() const override { return V_TRANSFORM_AFFINE; }
    VPoint2D apply(const VPoint2D& p) const override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) const override;
    bool read_params_from_xml(const VXmlNode& node) override;
    // Least squares over 3 or more pairs.
    bool compute(const VArray& in, const VArray& out) override;
    bool compute(const VRect& a, const VRect& b) override;
    // Weighted least squares about the weighted means; the lengths as for
    // the Euclidean fit, and a warning, the identity and false when the
    // weighted input points do not span the plane.
    bool compute_weighted(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights) override;
    unsigned int inq_min_no_points() const override { return 3; }
    VArray inq_a() const override;
    VArray inq_2x3_linear_matrix(const VPoint2D& corner) const override;

    VPoint2D operator*(const VPoint2D& p) const { return apply(p); }
    std::vector<VPoint2D> operator*(const std::vector<VPoint2D>& v) const { return apply_to_vec(v); }
    VPoint2DVec operator*(const VPoint2DVec& v) const { return apply_to_point_vec(v); }
    // Every column of a mapped as a point, into an array of a's size.
    VArray operator*(const VArray& a) const;
    // Set points mapped, unset ones left as they are; the closed flag stays.
    VContour apply(const VContour& c) const;
    VContour operator*(const VContour& c) const { return apply(c); }
    // A copy of the curve with its control points mapped.
    VBezierCurve2D operator*(const VBezierCurve2D& c) const;
    // The line through the transform, by the inverse (a singular A warns
    // and maps by the identity).
    VLine2D apply(const VLine2D& l) const;
    // This after o.
    VTransform2DAff apply(const VTransform2DAff& o) const;
    VTransform2DAff operator*(const VTransform2DAff& o) const { return apply(o); }
    VTransform2DAff operator*(const VTransform2DEuc& o) const { return apply(VTransform2DAff(o)); }
    VTransform2DAff operator*(const VTransform2DSim& o) const { return apply(VTransform2DAff(o)); }
    VTransform2DProj operator*(const VTransform2DProj& o) const;

    // A singular A warns and gives the identity.
    VTransform2DAff inq_inverse() const;
    bool inq_is_close(const VTransform2DAff& o, double tol) const;

    double a11 = 1.0;
    double a12 = 0.0;
    double a21 = 0.0;
    double a22 = 1.0;
};

}  // namespace HLXVisionLib
