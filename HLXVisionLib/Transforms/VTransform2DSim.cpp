/*
 * Maps points and shapes by scale * R(angle) * p + offset, fits these four parameters to point
 * pairs, and composes and inverts such maps. The two-pair fit ends in the fit over 2 x N arrays,
 * while compute_weighted solves its own closed form. Both fits set the identity and return false
 * when they cannot solve; the constructors drop that result, so a caller who must know calls the
 * fit directly. Products with similarities and Euclidean transforms stay similarities, and those
 * with affine or projective transforms are handed to the wider class.
 */
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VBezierCurve2D.h"
#include "HLXVisionLib/Features/VKeypoint.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform2DSupport.h"

#include <cmath>

namespace HLXVisionLib {

using namespace transform_detail;

// The angle comes first in the arguments but scale is initialised first, following the declaration
// order; two swapped doubles would compile unnoticed.
VTransform2DSim::VTransform2DSim(double a, double s, double x, double y)
    : VTransform2DLinearBase(x, y), scale(s), angle(a)
{
}

VTransform2DSim::VTransform2DSim(const VTransform2DEuc& e)
    : VTransform2DLinearBase(e.x_offset, e.y_offset), scale(1), angle(e.angle)
{
}

VTransform2DSim::VTransform2DSim(const VRect& a, const VRect& b)
{
    compute(a, b);
}

VTransform2DSim::VTransform2DSim(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out)
{
    compute(in, out);
}

VTransform2DSim::VTransform2DSim(const VPoint2DVec& in, const VPoint2DVec& out)
{
    compute(in, out);
}

VTransform2DSim::VTransform2DSim(const VArray& in, const VArray& out)
{
    compute(in, out);
}

VTransform2DSim::VTransform2DSim(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& q1, const VPoint2D& q2)
{
    compute(p1, p2, q1, q2);
}

VTransform2DSim::VTransform2DSim(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& q1,
                                 const VPoint2D& q2, const VPoint2D& q3)
{
    // Three pairs give six equations for four unknowns, so in general the mapped points only
    // approximate q1, q2 and q3.
    compute(std::vector<VPoint2D>{p1, p2, p3}, std::vector<VPoint2D>{q1, q2, q3});
}

VTransform2DSim::VTransform2DSim(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights)
{
    compute_weighted(in, out, weights);
}

void VTransform2DSim::set(double a, double s, double x, double y)
{
    angle = a;
    scale = s;
    x_offset = x;
    y_offset = y;
}

void VTransform2DSim::set_identity()
{
    set(0, 1, 0, 0);
}

bool VTransform2DSim::inq_is_identity() const
{
    // The stored values are compared exactly, so a full turn held as 2 pi does not count as the
    // identity.
    return angle == 0 && scale == 1 && x_offset == 0 && y_offset == 0;
}

VPoint2D VTransform2DSim::apply(const VPoint2D& p) const
{
    // An unset point must stay unset; the arithmetic below would build a new point from
    // meaningless coordinates.
    if (!p.inq_is_set())
        return p;
    // With scale 2, angle pi/2 and offset (1, 0), c is 0 and s is 2, so (3, 0) goes to (1, 6).
    const double c = scale * std::cos(angle), s = scale * std::sin(angle);
    return VPoint2D(c * p.x - s * p.y + x_offset, s * p.x + c * p.y + y_offset);
}

// The name argument is ignored. The property names must match those in read_params_from_xml.
VXmlNode VTransform2DSim::write_params_to_xml(VXmlDoc& doc, VString) const
{
    VXmlNode node(doc, "VTransform2DSim");
    add_double(node, "scale", scale);
    add_double(node, "angle", angle);
    add_double(node, "x_offset", x_offset);
    add_double(node, "y_offset", y_offset);
    return node;
}

// A missing property keeps the field's present value and the result is still true, so start from a
// known state when reading partial nodes.
bool VTransform2DSim::read_params_from_xml(const VXmlNode& node)
{
    read_double(node, "scale", &scale);
    read_double(node, "angle", &angle);
    read_double(node, "x_offset", &x_offset);
    read_double(node, "y_offset", &y_offset);
    return true;
}

bool VTransform2DSim::compute(const VArray& in, const VArray& out)
{
    if (!is_2xn(in) || !in.inq_same_size(out)) {
        VWarn("VTransform2DSim::compute -- the data must be in matching 2 x N arrays\n");
        set_identity();
        return false;
    }
    const unsigned int n = in.inq_no_cols();
    // One pair would fix a shift but leave angle and scale open.
    if (n < 2) {
        VWarn("VTransform2DSim::compute - need at least 2 data points");
        set_identity();
        return false;
    }
    // The best rotation does not depend on a positive scale, so the angle can be fitted first and
    // the scale solved with it held fixed.
    const double theta = VTransform2DEuc::fit_angle(in, out, nullptr, nullptr);
    const double c = std::cos(theta), s = std::sin(theta);
    double px = 0, py = 0, qx = 0, qy = 0;
    for (unsigned int i = 0; i < n; ++i) {
        px += in.inq_new(0, i);
        py += in.inq_new(1, i);
        qx += out.inq_new(0, i);
        qy += out.inq_new(1, i);
    }
    px /= n;
    py /= n;
    qx /= n;
    qy /= n;
    double num = 0, den = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const double ax = in.inq_new(0, i) - px, ay = in.inq_new(1, i) - py;
        const double bx = out.inq_new(0, i) - qx, by = out.inq_new(1, i) - qy;
        // num projects the centred outputs onto the rotated centred inputs and den is the inputs'
        // squared spread; their ratio minimises the squared error. Inputs (-1, 0), (1, 0) and
        // outputs (-3, 0), (3, 0) give 6 / 2 = 3.
        num += bx * (c * ax - s * ay) + by * (s * ax + c * ay);
        den += ax * ax + ay * ay;
    }
    if (den == 0) {
        VWarn("VTransform2DSim::compute -- the input points all coincide\n");
        set_identity();
        return false;
    }
    scale = num / den;
    // Rebuilding the angle from its sine and cosine brings it within -pi to pi.
    angle = std::atan2(s, c);
    double tx = 0, ty = 0;
    for (unsigned int i = 0; i < n; ++i) {
        // The offset is the mean of what scale and rotation leave over, so it has to come after
        // the scale is stored.
        const double x = in.inq_new(0, i), y = in.inq_new(1, i);
        tx += out.inq_new(0, i) - scale * (c * x - s * y);
        ty += out.inq_new(1, i) - scale * (s * x + c * y);
    }
    x_offset = tx / n;
    y_offset = ty / n;
    return true;
}

bool VTransform2DSim::compute(const VRect& a, const VRect& b)
{
    return VTransform2DBase::compute(a, b);
}

bool VTransform2DSim::compute(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& q1, const VPoint2D& q2)
{
    // Two distinct input points determine the similarity, so both pairs are met up to rounding. If
    // p1 equals p2 the spread is zero and the fit fails.
    return compute(VArray(std::vector<VPoint2D>{p1, p2}), VArray(std::vector<VPoint2D>{q1, q2}));
}

bool VTransform2DSim::compute_weighted(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights)
{
    const unsigned int n = in.inq_no_points();
    // Extra output points are allowed and ignored; too few would be read past the end below.
    if (weights.inq_no_elements() != n || out.inq_no_points() < n) {
        VWarn("VTransform2DSim::compute_weighted -- need one weight and one output point per input point\n");
        set_identity();
        return false;
    }
    const VPoint2D pm = weighted_mean(in, weights, 0);
    // The outputs are cut to the first n so that they pair up with the n weights.
    const VPoint2D qm = weighted_mean(VPoint2DVec(std::vector<VPoint2D>(out.inq_p_points()->begin(),
                                                                      out.inq_p_points()->begin() + n)),
                                      weights, 0);
    double u = 0, v = 0, d = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const double w = weights.inq_data_ptr()[i];
        // Written as a negation so that a NaN weight is skipped as well.
        if (!in[i].inq_is_set() || !out[i].inq_is_set() || !(w > 0))
            continue;
        const double ax = in[i].x - pm.x, ay = in[i].y - pm.y;
        const double bx = out[i].x - qm.x, by = out[i].y - qm.y;
        // u sums the weighted dot products and v the cross products, which are proportional to the
        // cosine and sine of the best angle. Centred inputs (-1, 0), (1, 0) going to (0, -2), (0,
        // 2) with weights 1 give u = 0, v = 4, d = 2, hence scale 2 and angle pi/2.
        u += w * (ax * bx + ay * by);
        v += w * (ax * by - ay * bx);
        d += w * (ax * ax + ay * ay);
    }
    // The negated test also catches a NaN spread, and the others catch sums that overflowed. It
    // precedes the first write to the fields.
    if (!(d > 0) || !std::isfinite(d) || !std::isfinite(u) || !std::isfinite(v)) {
        VWarn("VTransform2DSim::compute_weighted -- the weighted points do not spread\n");
        set_identity();
        return false;
    }
    // The root makes the fitted scale non-negative. Outputs that all coincide can give scale 0,
    // which has no inverse.
    scale = std::sqrt(u * u + v * v) / d;
    angle = std::atan2(v, u);
    const double c = scale * std::cos(angle), s = scale * std::sin(angle);
    // This offset sends the weighted input mean exactly onto the weighted output mean, up to
    // rounding.
    x_offset = qm.x - (c * pm.x - s * pm.y);
    y_offset = qm.y - (s * pm.x + c * pm.y);
    return true;
}

VArray VTransform2DSim::inq_a() const
{
    const double c = scale * std::cos(angle), s = scale * std::sin(angle);
    VArray m(2, 2);
    double* d = m.inq_data_ptr();
    d[0] = c;
    d[1] = -s;
    d[2] = s;
    d[3] = c;
    return m;
}

VArray VTransform2DSim::inq_2x3_linear_matrix(const VPoint2D& corner) const
{
    // Subtracting the corner from the offset moves the output origin: a point that maps to the
    // corner lands at (0, 0) under this matrix.
    const double c = scale * std::cos(angle), s = scale * std::sin(angle);
    VArray m(2, 3);
    double* d = m.inq_data_ptr();
    d[0] = c;
    d[1] = -s;
    d[2] = x_offset - corner.x;
    d[3] = s;
    d[4] = c;
    d[5] = y_offset - corner.y;
    return m;
}

VPoint2DVec VTransform2DSim::apply(const VPoint2DVec& v) const
{
    VPoint2DVec out;
    for (unsigned int i = 0; i < v.inq_no_points(); ++i)
        out.push_back(apply(v[i]));
    return out;
}

VRect VTransform2DSim::apply(const VRect& r) const
{
    VRect out;
    // A similarity keeps right angles, so mapping centre, sizes and angle describes the whole
    // image of the rectangle.
    out.set_by_center(apply(r.center), r.width * scale, r.height * scale, r.angle + angle);
    return out;
}

VTransform2DSim VTransform2DSim::apply(const VTransform2DSim& o) const
{
    // Expanding this(o(p)) multiplies the scales, adds the angles and sends o's offset through
    // this rotation and scale. The angle sum is not wrapped.
    const double c = scale * std::cos(angle), s = scale * std::sin(angle);
    return VTransform2DSim(angle + o.angle, scale * o.scale, x_offset + c * o.x_offset - s * o.y_offset,
                           y_offset + s * o.x_offset + c * o.y_offset);
}

VTransform2DSim VTransform2DSim::operator*(const VTransform2DEuc& o) const
{
    const double c = scale * std::cos(angle), s = scale * std::sin(angle);
    return VTransform2DSim(angle + o.angle, scale, x_offset + c * o.x_offset - s * o.y_offset,
                           y_offset + s * o.x_offset + c * o.y_offset);
}

VTransform2DAff VTransform2DSim::operator*(const VTransform2DAff& o) const
{
    // The product may shear, which a similarity cannot hold, so this transform is widened first.
    return VTransform2DAff(*this) * o;
}

VTransform2DProj VTransform2DSim::operator*(const VTransform2DProj& o) const
{
    return VTransform2DProj(*this) * o;
}

VTransform2DSim VTransform2DSim::inq_inverse() const
{
    // The second test also refuses a NaN scale and one so small that its reciprocal overflows.
    if (scale == 0 || !std::isfinite(1.0 / scale)) {
        VWarn("VTransform2DSim::inq_inverse -- the scale is zero, cannot invert the transformation\n");
        return VTransform2DSim();
    }
    const double c = std::cos(-angle), s = std::sin(-angle);
    // Solving q = scale R p + t for p gives the offset -R(-angle) t / scale. Scale 2, angle 0 and
    // offset (4, 6) invert to scale 0.5 and offset (-2, -3).
    return VTransform2DSim(-angle, 1.0 / scale, -(c * x_offset - s * y_offset) / scale,
                           -(s * x_offset + c * y_offset) / scale);
}

bool VTransform2DSim::inq_is_close(const VTransform2DSim& o, double tol) const
{
    // The comparisons are strict, so a tolerance of 0 matches nothing, not even an equal
    // transform.
    return std::fabs(angle - o.angle) < tol && std::fabs(scale - o.scale) < tol &&
           std::fabs(x_offset - o.x_offset) < tol && std::fabs(y_offset - o.y_offset) < tol;
}

bool VTransform2DSim::operator==(const VTransform2DSim& o) const
{
    return x_offset == o.x_offset && y_offset == o.y_offset && scale == o.scale &&
           VAngleMinusPiPi(angle) == VAngleMinusPiPi(o.angle);
}

VTransform2DSim VTransform2DSim::inq_fractional_transform(double f) const
{
    return VTransform2DSim(angle * f, scale * f, x_offset * f, y_offset * f);
}

VContour VTransform2DSim::apply(const VContour& c) const
{
    VContour out(c.inq_closed());
    const VPoint2DVec& points = c.inq_point_vec();
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        out.add_point(apply(points[i]));
    return out;
}

VLine2D VTransform2DSim::apply(const VLine2D& l) const
{
    if (scale == 0) {
        VWarn("VTransform2DSim::apply -- the scale is zero, the line has no image\n");
        return l;
    }
    const double c = std::cos(angle), s = std::sin(angle);
    // The normal turns with the points but is divided by the scale, and c then absorbs the shift.
    // The line x = 1, held as (1, 0, -1), under scale 2 and offset (3, 0) becomes (0.5, 0, -2.5),
    // which is x = 5.
    const double a = (c * l.a - s * l.b) / scale, b = (s * l.a + c * l.b) / scale;
    return VLine2D(a, b, l.c - (a * x_offset + b * y_offset));
}

VBezierCurve2D VTransform2DSim::operator*(const VBezierCurve2D& c) const
{
    VBezierCurve2D out(c);
    out.transform(this);
    return out;
}

VKeypoint VTransform2DSim::operator*(const VKeypoint& k) const
{
    VKeypoint out(k);
    const VPoint2D p = apply(VPoint2D(k.x, k.y));
    out.x = p.x;
    out.y = p.y;
    return out;
}

}  // namespace HLXVisionLib
