// VTransform2DSim: the similarity transform p -> scale R(angle) p + t; by
// default scale 1, angle 0, offset 0.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DEuc.h"

namespace HLXVisionLib {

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

    double scale = 1.0;
    double angle = 0.0;
};

}  // namespace HLXVisionLib
