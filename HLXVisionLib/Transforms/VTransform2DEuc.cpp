/*
 * Fits, applies, composes and inverts planar maps made of a turn followed by a shift. The whole
 * state is angle plus the two inherited offsets, and sine and cosine are worked out afresh from
 * angle at each use, so nothing cached can go stale. The array fit takes the angle from fit_angle
 * and then averages the leftover shift, while the weighted fit does both steps itself from
 * weighted means. Input that either fit rejects gives a warning, the identity and false.
 */
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VBezierCurve2D.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "HLXVisionLib/Transforms/VTransform2DSupport.h"

#include <cmath>

namespace HLXVisionLib {

using namespace transform_detail;

VTransform2DEuc::VTransform2DEuc(double a, double x, double y) : VTransform2DLinearBase(x, y), angle(a) {}

VTransform2DEuc::VTransform2DEuc(const VRect& a, const VRect& b)
{
    compute(a, b);
}

VTransform2DEuc::VTransform2DEuc(const VPoint2DVec& in, const VPoint2DVec& out)
{
    compute(in, out);
}

// The fit's result is dropped here, so rejected input shows only as a warning and an identity
// transform.
VTransform2DEuc::VTransform2DEuc(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights)
{
    compute_weighted(in, out, weights);
}

void VTransform2DEuc::set(double a, double x, double y)
{
    angle = a;
    x_offset = x;
    y_offset = y;
}

// The offsets must be zero before apply is called, since it adds them; the shift is then what
// brings the turned centre back. With centre (2, 0) and a quarter turn, turned is (0, 2) and the
// offsets become (2, -2), which maps (2, 0) to itself.
void VTransform2DEuc::set_rotate_around(const VPoint2D& centre, double a)
{
    angle = a;
    x_offset = 0;
    y_offset = 0;
    const VPoint2D turned = apply(centre);
    x_offset = centre.x - turned.x;
    y_offset = centre.y - turned.y;
}

void VTransform2DEuc::set_identity()
{
    set(0, 0, 0);
}

// The test is exact and on the raw angle, so a full turn of 2 pi does not count as the identity.
bool VTransform2DEuc::inq_is_identity() const
{
    return angle == 0 && x_offset == 0 && y_offset == 0;
}

// An unset point comes back as it was, so its marker value is never turned or shifted into what
// looks like a real position.
VPoint2D VTransform2DEuc::apply(const VPoint2D& p) const
{
    if (!p.inq_is_set())
        return p;
    const double c = std::cos(angle), s = std::sin(angle);
    return VPoint2D(c * p.x - s * p.y + x_offset, s * p.x + c * p.y + y_offset);
}

VXmlNode VTransform2DEuc::write_params_to_xml(VXmlDoc& doc, VString) const
{
    VXmlNode node(doc, "VTransform2DEuc");
    add_double(node, "angle", angle);
    add_double(node, "x_offset", x_offset);
    add_double(node, "y_offset", y_offset);
    return node;
}

bool VTransform2DEuc::read_params_from_xml(const VXmlNode& node)
{
    read_double(node, "angle", &angle);
    read_double(node, "x_offset", &x_offset);
    read_double(node, "y_offset", &y_offset);
    return true;
}

// Expects two arrays of matching 2 x N size, which compute checks before calling. It changes no
// object, so the caller must store the angle.
double VTransform2DEuc::fit_angle(const VArray& in, const VArray& out, VArray* used_in, VArray* used_out)
{
    VArray p = in, q = out;
    if (in.inq_no_cols() == 2) {
        // A third point beside each pair, half the pair's distance to the
        // right of the first point.
        auto third = [](const VArray& a) {
            // For (0, 0) and (2, 0) the added point is (0, -1). The same rule serves both sets, so
            // the extra point turns along with its pair.
            VArray b(2, 3);
            const double x1 = a.inq_new(0, 0), y1 = a.inq_new(1, 0);
            const double dx = a.inq_new(0, 1) - x1, dy = a.inq_new(1, 1) - y1;
            const double xs[3] = {x1, a.inq_new(0, 1), x1 + 0.5 * dy};
            const double ys[3] = {y1, a.inq_new(1, 1), y1 - 0.5 * dx};
            for (unsigned int i = 0; i < 3; ++i) {
                *b.inq_data_ptr(0, i) = xs[i];
                *b.inq_data_ptr(1, i) = ys[i];
            }
            return b;
        };
        p = third(in);
        q = third(out);
    }
    const unsigned int n = p.inq_no_cols();
    double px = 0, py = 0, qx = 0, qy = 0;
    for (unsigned int i = 0; i < n; ++i) {
        px += p.inq_new(0, i);
        py += p.inq_new(1, i);
        qx += q.inq_new(0, i);
        qy += q.inq_new(1, i);
    }
    px /= n;
    py /= n;
    qx /= n;
    qy /= n;
    // G sums output times input coordinates, both taken from their means, so a shift between the
    // sets cannot affect the angle. An input offset (1, 0) paired with output (0, 1) adds 1 to g21
    // alone, and atan2(1, 0) is a quarter turn.
    double g11 = 0, g12 = 0, g21 = 0, g22 = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const double ax = p.inq_new(0, i) - px, ay = p.inq_new(1, i) - py;
        const double bx = q.inq_new(0, i) - qx, by = q.inq_new(1, i) - qy;
        g11 += bx * ax;
        g12 += bx * ay;
        g21 += by * ax;
        g22 += by * ay;
    }
    // Either pointer may be null when the caller needs only the angle.
    if (used_in)
        *used_in = p;
    if (used_out)
        *used_out = q;
    // Over rotations R(t) the squared error is a constant minus
    // 2 (cos t (g11 + g22) + sin t (g21 - g12)), so the angle of the
    // rotation part of G is the least-squares rotation whatever the sign of
    // det G: where a reflection would fit better the answer is still the
    // best proper rotation, never the reflection's axis. Coincident points
    // give 0.
    return std::atan2(g21 - g12, g11 + g22);
}

bool VTransform2DEuc::compute(const VArray& in, const VArray& out)
{
    if (!is_2xn(in) || !in.inq_same_size(out)) {
        VWarn("VTransform2DEuc::compute -- the data must be in matching 2 x N arrays\n");
        set_identity();
        return false;
    }
    if (in.inq_no_cols() < 2) {
        VWarn("VTransform2DEuc::compute - need at least 2 data points");
        set_identity();
        return false;
    }
    VArray p, q;
    angle = fit_angle(in, out, &p, &q);
    const double c = std::cos(angle), s = std::sin(angle);
    const unsigned int n = p.inq_no_cols();
    double tx = 0, ty = 0;
    // The offset is the mean of output minus turned input. It runs over p and q, not in and out,
    // so that angle and offset come from the same points, including the third one added to a pair.
    for (unsigned int i = 0; i < n; ++i) {
        const double x = p.inq_new(0, i), y = p.inq_new(1, i);
        tx += q.inq_new(0, i) - (c * x - s * y);
        ty += q.inq_new(1, i) - (s * x + c * y);
    }
    x_offset = tx / n;
    y_offset = ty / n;
    return true;
}

bool VTransform2DEuc::compute(const VRect& a, const VRect& b)
{
    // The class name is needed: a plain compute(a, b) would pick this override again and recurse
    // without end.
    return VTransform2DBase::compute(a, b);
}

// Surplus output points are allowed and ignored: only the first n are paired and averaged.
bool VTransform2DEuc::compute_weighted(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights)
{
    const unsigned int n = in.inq_no_points();
    if (weights.inq_no_elements() != n || out.inq_no_points() < n) {
        VWarn("VTransform2DEuc::compute_weighted -- need one weight and one output point per input point\n");
        set_identity();
        return false;
    }
    const VPoint2D pm = weighted_mean(in, weights, 0);
    const VPoint2D qm = weighted_mean(VPoint2DVec(std::vector<VPoint2D>(out.inq_p_points()->begin(),
                                                                      out.inq_p_points()->begin() + n)),
                                      weights, 0);
    // Stops before a non-finite mean can reach the angle and offsets.
    if (!std::isfinite(pm.x) || !std::isfinite(pm.y) || !std::isfinite(qm.x) || !std::isfinite(qm.y)) {
        VWarn("VTransform2DEuc::compute_weighted -- the weights of the set points sum to zero\n");
        set_identity();
        return false;
    }
    // u and v are the weighted dot and cross products, matching g11 + g22 and g21 - g12 in
    // fit_angle. A common positive factor on the weights cancels in atan2. No third point is added
    // for a pair here.
    double u = 0, v = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const double w = weights.inq_data_ptr()[i];
        const double ax = in[i].x - pm.x, ay = in[i].y - pm.y;
        const double bx = out[i].x - qm.x, by = out[i].y - qm.y;
        u += w * (ax * bx + ay * by);
        v += w * (ax * by - ay * bx);
    }
    angle = std::atan2(v, u);
    const double c = std::cos(angle), s = std::sin(angle);
    // Puts the turned input mean exactly on the output mean.
    x_offset = qm.x - (c * pm.x - s * pm.y);
    y_offset = qm.y - (s * pm.x + c * pm.y);
    return true;
}

// Stored row by row. Subtracting corner makes results relative to it: an x_offset of 10 with
// corner.x of 4 stores 6.
VArray VTransform2DEuc::inq_2x3_linear_matrix(const VPoint2D& corner) const
{
    const double c = std::cos(angle), s = std::sin(angle);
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

VArray VTransform2DEuc::inq_rot_matrix() const
{
    const double c = std::cos(angle), s = std::sin(angle);
    VArray m(2, 2);
    double* d = m.inq_data_ptr();
    d[0] = c;
    d[1] = -s;
    d[2] = s;
    d[3] = c;
    return m;
}

VRect VTransform2DEuc::apply(const VRect& r) const
{
    VRect out;
    out.set_by_center(apply(r.center), r.width, r.height, r.angle + angle);
    return out;
}

// The offset of o is turned by this angle before this offset is added, so the order of operands
// matters. Angles are summed without wrapping.
VTransform2DEuc VTransform2DEuc::apply(const VTransform2DEuc& o) const
{
    const double c = std::cos(angle), s = std::sin(angle);
    return VTransform2DEuc(angle + o.angle, x_offset + c * o.x_offset - s * o.y_offset,
                           y_offset + s * o.x_offset + c * o.y_offset);
}

// This and the next two products first widen this transform to the operand's type, then use that
// type's own product.
VTransform2DSim VTransform2DEuc::operator*(const VTransform2DSim& o) const
{
    return VTransform2DSim(*this) * o;
}

VTransform2DAff VTransform2DEuc::operator*(const VTransform2DAff& o) const
{
    return VTransform2DAff(*this) * o;
}

VTransform2DProj VTransform2DEuc::operator*(const VTransform2DProj& o) const
{
    return VTransform2DProj(*this) * o;
}

// Undoing p -> R p + t needs the offset -R(-angle) t, not just -t. A quarter turn with offset (2,
// 0) inverts to offset (0, 2).
VTransform2DEuc VTransform2DEuc::inq_inverse() const
{
    const double c = std::cos(-angle), s = std::sin(-angle);
    return VTransform2DEuc(-angle, -(c * x_offset - s * y_offset), -(s * x_offset + c * y_offset));
}

// Angles are compared as plain numbers, so 0 and 2 pi are far apart although they turn points
// alike.
bool VTransform2DEuc::inq_is_close(const VTransform2DEuc& o, double tol) const
{
    return std::fabs(angle - o.angle) < tol && std::fabs(x_offset - o.x_offset) < tol &&
           std::fabs(y_offset - o.y_offset) < tol;
}

bool VTransform2DEuc::operator==(const VTransform2DEuc& o) const
{
    return angle == o.angle && x_offset == o.x_offset && y_offset == o.y_offset;
}

// Angle and offsets scale separately, so two halves need not compose to the whole: a half turn
// with offset (2, 0) halves to a quarter turn with (1, 0), and applying that twice shifts by (1,
// 1).
VTransform2DEuc VTransform2DEuc::inq_fractional_transform(double f) const
{
    return VTransform2DEuc(angle * f, x_offset * f, y_offset * f);
}

VLine2D VTransform2DEuc::apply(const VLine2D& l) const
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double a = c * l.a - s * l.b, b = s * l.a + c * l.b;
    // Uses the already turned normal (a, b). With no turn and a shift of 3 in x, the line x - 1 =
    // 0 gets c = -1 - 3 = -4, which is x = 4.
    return VLine2D(a, b, l.c - (a * x_offset + b * y_offset));
}

VBezierCurve2D VTransform2DEuc::operator*(const VBezierCurve2D& c) const
{
    VBezierCurve2D out(c);
    out.transform(this);
    return out;
}

}  // namespace HLXVisionLib
