/*
 * Fits, combines and applies the affine map q = A p + t of the plane, with A in a11 to a22 and t
 * in (x_offset, y_offset). The array form of compute solves for point pairs by least squares, and
 * compute_weighted does so in closed form about weighted means. When either refuses its data it
 * warns and sets the identity, so coefficients from an earlier fit do not survive a failed one.
 * The apply overloads carry the map over to points, contours, lines and other affine maps; lines
 * need the inverse.
 */
#include "HLXVisionLib/Transforms/VTransform2DAff.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VBezierCurve2D.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform2DSupport.h"

#include <Eigen/Dense>

#include <cmath>

namespace HLXVisionLib {

using namespace transform_detail;

VTransform2DAff::VTransform2DAff(double m11, double m12, double m21, double m22, double x, double y)
    : VTransform2DLinearBase(x, y), a11(m11), a12(m12), a21(m21), a22(m22)
{
}

VTransform2DAff::VTransform2DAff(const VArray& m)
{
    // A refused array returns before set, so the members keep their initial values.
    if (m.inq_no_dims() > 2 || m.inq_no_rows() != 2 || m.inq_no_cols() != 3) {
        VWarn("VTransform2DAff(VArray) -- array not the correct size\n");
        return;
    }
    set(m.inq_new(0, 0), m.inq_new(0, 1), m.inq_new(1, 0), m.inq_new(1, 1), m.inq_new(0, 2), m.inq_new(1, 2));
}

VTransform2DAff::VTransform2DAff(const VTransform2DEuc& e)
{
    set(e);
}

VTransform2DAff::VTransform2DAff(const VTransform2DSim& s)
{
    set(s);
}

VTransform2DAff::VTransform2DAff(const QTransform& q)
{
    // QTransform orders its types by generality, and the projective type is the one above TxShear.
    if (q.type() > QTransform::TxShear) {
        VWarn("VTransform2DAff::VTransform2DAff -- incoming transformation is not affine\n");
        return;
    }
    // Qt multiplies row vectors, x' = m11 x + m21 y + dx, so m21 goes to a12 and m12 to a21.
    // Dividing by m33 scales the homogeneous coordinate to 1.
    const double w = q.m33();
    set(q.m11() / w, q.m21() / w, q.m12() / w, q.m22() / w, q.dx() / w, q.dy() / w);
}

VTransform2DAff::VTransform2DAff(const VRect& a, const VRect& b)
{
    compute(a, b);
}

VTransform2DAff::VTransform2DAff(const VPoint2DVec& in, const VPoint2DVec& out)
{
    compute(in, out);
}

VTransform2DAff::VTransform2DAff(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& q1,
                                 const VPoint2D& q2, const VPoint2D& q3)
{
    // Three pairs give six equations for the six parameters, so the map is exact when the input
    // points are not on one line.
    compute(std::vector<VPoint2D>{p1, p2, p3}, std::vector<VPoint2D>{q1, q2, q3});
}

VTransform2DAff::VTransform2DAff(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights)
{
    compute_weighted(in, out, weights);
}

void VTransform2DAff::set(double m11, double m12, double m21, double m22, double x, double y)
{
    a11 = m11;
    a12 = m12;
    a21 = m21;
    a22 = m22;
    x_offset = x;
    y_offset = y;
}

void VTransform2DAff::set(const VTransform2DEuc& e)
{
    const VArray a = e.inq_a();
    set(a.inq_new(0, 0), a.inq_new(0, 1), a.inq_new(1, 0), a.inq_new(1, 1), e.x_offset, e.y_offset);
}

void VTransform2DAff::set(const VTransform2DSim& s)
{
    const VArray a = s.inq_a();
    set(a.inq_new(0, 0), a.inq_new(0, 1), a.inq_new(1, 0), a.inq_new(1, 1), s.x_offset, s.y_offset);
}

void VTransform2DAff::set_identity()
{
    set(1, 0, 0, 1, 0, 0);
}

bool VTransform2DAff::inq_is_identity() const
{
    // An exact comparison: a fitted map that differs by rounding is not the identity here;
    // inq_is_close takes a tolerance.
    return a11 == 1 && a12 == 0 && a21 == 0 && a22 == 1 && x_offset == 0 && y_offset == 0;
}

VPoint2D VTransform2DAff::apply(const VPoint2D& p) const
{
    // An unset point goes through unchanged, so it stays unset instead of gaining coordinates.
    if (!p.inq_is_set())
        return p;
    return VPoint2D(a11 * p.x + a12 * p.y + x_offset, a21 * p.x + a22 * p.y + y_offset);
}

VXmlNode VTransform2DAff::write_params_to_xml(VXmlDoc& doc, VString) const
{
    VXmlNode node(doc, "VTransform2DAff");
    add_double(node, "a11", a11);
    add_double(node, "a12", a12);
    add_double(node, "a21", a21);
    add_double(node, "a22", a22);
    add_double(node, "x_offset", x_offset);
    add_double(node, "y_offset", y_offset);
    return node;
}

bool VTransform2DAff::read_params_from_xml(const VXmlNode& node)
{
    // The names must match those in write_params_to_xml, or a saved transformation cannot be read
    // back.
    read_double(node, "a11", &a11);
    read_double(node, "a12", &a12);
    read_double(node, "a21", &a21);
    read_double(node, "a22", &a22);
    read_double(node, "x_offset", &x_offset);
    read_double(node, "y_offset", &y_offset);
    return true;
}

bool VTransform2DAff::compute(const VArray& in, const VArray& out)
{
    if (!is_2xn(in) || !in.inq_same_size(out)) {
        VWarn("VTransform2DAff::compute -- the data must be in matching 2 x N arrays\n");
        set_identity();
        return false;
    }
    const unsigned int n = in.inq_no_cols();
    // Each point gives two equations, so six unknowns need three points.
    if (n < 3) {
        VWarn("VTransform2DAff::compute - need at least 3 data points");
        set_identity();
        return false;
    }
    // Rows (x, y, 1, 0, 0, 0) and (0, 0, 0, x, y, 1) per point against
    // (x', y'): the unknowns a11, a12, x_offset, a21, a22, y_offset.
    Eigen::MatrixXd design = Eigen::MatrixXd::Zero(2 * n, 6);
    Eigen::VectorXd rhs(2 * n);
    for (unsigned int i = 0; i < n; ++i) {
        const double x = in.inq_new(0, i), y = in.inq_new(1, i);
        // A point (2, 3) going to (5, 7) fills the rows (2, 3, 1, 0, 0, 0) = 5 and (0, 0, 0, 2, 3,
        // 1) = 7.
        design(2 * i, 0) = x;
        design(2 * i, 1) = y;
        design(2 * i, 2) = 1;
        design(2 * i + 1, 3) = x;
        design(2 * i + 1, 4) = y;
        design(2 * i + 1, 5) = 1;
        rhs(2 * i) = out.inq_new(0, i);
        rhs(2 * i + 1) = out.inq_new(1, i);
    }
    // Column-pivoted QR works on the design matrix itself rather than on the normal equations,
    // which would square its condition number. The solution keeps the column order, so the offsets
    // are v(2) and v(5) and the call to set below has to reorder it.
    const Eigen::VectorXd v = design.colPivHouseholderQr().solve(rhs);
    if (!v.allFinite()) {
        VWarn("VTransform2DAff::compute -- the points give no finite solution\n");
        set_identity();
        return false;
    }
    set(v(0), v(1), v(3), v(4), v(2), v(5));
    return true;
}

bool VTransform2DAff::compute(const VRect& a, const VRect& b)
{
    // The qualified name is needed: an unqualified call would choose this same overload and
    // recurse.
    return VTransform2DBase::compute(a, b);
}

bool VTransform2DAff::compute_weighted(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights)
{
    const unsigned int n = in.inq_no_points();
    // out may hold more points than in; the first n are used, and the mean of out is taken over
    // the same n.
    if (weights.inq_no_elements() != n || out.inq_no_points() < n) {
        VWarn("VTransform2DAff::compute_weighted -- need one weight and one output point per input point\n");
        set_identity();
        return false;
    }
    // The best offset maps the weighted mean of the input onto that of the output. Taking both
    // means off first removes the offset from the problem and leaves a 2 x 2 fit.
    const VPoint2D pm = weighted_mean(in, weights, 0);
    const VPoint2D qm = weighted_mean(VPoint2DVec(std::vector<VPoint2D>(out.inq_p_points()->begin(),
                                                                      out.inq_p_points()->begin() + n)),
                                      weights, 0);
    // M = sum w a b^T, K = sum w a a^T, A = (K^-1 M)^T.
    double m11 = 0, m12 = 0, m21 = 0, m22 = 0, k11 = 0, k12 = 0, k22 = 0;
    for (unsigned int i = 0; i < n; ++i) {
        const double w = weights.inq_data_ptr()[i];
        const double ax = in[i].x - pm.x, ay = in[i].y - pm.y;
        const double bx = out[i].x - qm.x, by = out[i].y - qm.y;
        m11 += w * ax * bx;
        m12 += w * ax * by;
        m21 += w * ay * bx;
        m22 += w * ay * by;
        k11 += w * ax * ax;
        k12 += w * ax * ay;
        k22 += w * ay * ay;
    }
    const double det = k11 * k22 - k12 * k12;
    // K is singular when the points that carry weight lie on one line, and A is then not
    // determined. The comparison with zero is exact, so rounding can let a nearly singular K
    // through.
    if (!std::isfinite(det) || det == 0) {
        VWarn("VTransform2DAff::compute_weighted -- the weighted points do not span the plane\n");
        set_identity();
        return false;
    }
    const double i11 = k22 / det, i12 = -k12 / det, i22 = k11 / det;
    // K^-1 M, then transposed.
    const double c11 = i11 * m11 + i12 * m21, c12 = i11 * m12 + i12 * m22;
    const double c21 = i12 * m11 + i22 * m21, c22 = i12 * m12 + i22 * m22;
    const double b11 = c11, b12 = c21, b21 = c12, b22 = c22;
    // A tiny det can still overflow the inverse; this check comes before set, so non-finite
    // coefficients are not stored.
    if (!std::isfinite(b11) || !std::isfinite(b12) || !std::isfinite(b21) || !std::isfinite(b22)) {
        VWarn("VTransform2DAff::compute_weighted -- the weighted points do not span the plane\n");
        set_identity();
        return false;
    }
    set(b11, b12, b21, b22, qm.x - (b11 * pm.x + b12 * pm.y), qm.y - (b21 * pm.x + b22 * pm.y));
    return true;
}

VArray VTransform2DAff::inq_a() const
{
    VArray m(2, 2);
    double* d = m.inq_data_ptr();
    // Row by row, the order in which the set overloads read a 2 x 2 part back with inq_new.
    d[0] = a11;
    d[1] = a12;
    d[2] = a21;
    d[3] = a22;
    return m;
}

VArray VTransform2DAff::inq_2x3_linear_matrix(const VPoint2D& corner) const
{
    // The output is measured from corner: with offset (10, 5) and corner (4, 5) the last column is
    // (6, 0). The 2 x 2 part does not change.
    VArray m(2, 3);
    double* d = m.inq_data_ptr();
    d[0] = a11;
    d[1] = a12;
    d[2] = x_offset - corner.x;
    d[3] = a21;
    d[4] = a22;
    d[5] = y_offset - corner.y;
    return m;
}

VArray VTransform2DAff::operator*(const VArray& a) const
{
    // Empty input takes the same path as a wrong shape: a warning and an empty array.
    if (a.inq_is_empty() || !is_2xn(a)) {
        VWarn("VTransform2DBase::apply -- data must be 2xN");
        return VArray();
    }
    VArray out(a.inq_no_rows(), a.inq_no_cols());
    for (unsigned int i = 0; i < a.inq_no_cols(); ++i) {
        const VPoint2D q = apply(VPoint2D(a.inq_new(0, i), a.inq_new(1, i)));
        *out.inq_data_ptr(0, i) = q.x;
        *out.inq_data_ptr(1, i) = q.y;
    }
    return out;
}

VTransform2DAff VTransform2DAff::apply(const VTransform2DAff& o) const
{
    // The result applies o first and then this map: A = A1 A2, t = t1 + A1 t2. Doubling with
    // offset (1, 0) after a shift by (3, 0) gives the offset 1 + 2 * 3 = 7, and the origin indeed
    // goes to (3, 0) and then to (7, 0).
    return VTransform2DAff(a11 * o.a11 + a12 * o.a21, a11 * o.a12 + a12 * o.a22, a21 * o.a11 + a22 * o.a21,
                           a21 * o.a12 + a22 * o.a22, x_offset + a11 * o.x_offset + a12 * o.y_offset,
                           y_offset + a21 * o.x_offset + a22 * o.y_offset);
}

VTransform2DProj VTransform2DAff::operator*(const VTransform2DProj& o) const
{
    // The affine map is widened to a projective one first, so the product follows the projective
    // class's rules.
    return VTransform2DProj(*this) * o;
}

VTransform2DAff VTransform2DAff::inq_inverse() const
{
    const double det = a11 * a22 - a12 * a21;
    // Without an inverse the caller gets a default-constructed transformation, and the warning is
    // the only sign of it.
    if (det == 0) {
        VWarn("VTransform2DAff::invert_new -- determinant is zero, cannot inver the trannsformation");
        return VTransform2DAff();
    }
    // From q = A p + t follows p = B q - B t with B the inverse of A, so the new offset is -B t
    // and not just -t.
    const double b11 = a22 / det, b12 = -a12 / det, b21 = -a21 / det, b22 = a11 / det;
    return VTransform2DAff(b11, b12, b21, b22, -(b11 * x_offset + b12 * y_offset),
                           -(b21 * x_offset + b22 * y_offset));
}

bool VTransform2DAff::inq_is_close(const VTransform2DAff& o, double tol) const
{
    // One tolerance covers both the coefficients and the offsets, whatever their scale. The
    // comparisons are strict: a tol of 0 gives false even for equal maps, and so does a value that
    // is not a number.
    return std::fabs(a11 - o.a11) < tol && std::fabs(a12 - o.a12) < tol && std::fabs(a21 - o.a21) < tol &&
           std::fabs(a22 - o.a22) < tol && std::fabs(x_offset - o.x_offset) < tol &&
           std::fabs(y_offset - o.y_offset) < tol;
}

VContour VTransform2DAff::apply(const VContour& c) const
{
    // The closed flag is carried over, and the points keep their order.
    VContour out(c.inq_closed());
    const VPoint2DVec& points = c.inq_point_vec();
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        out.add_point(apply(points[i]));
    return out;
}

VLine2D VTransform2DAff::apply(const VLine2D& l) const
{
    // A line a x + b y + c = 0 holds for the old points, and these are the inverse map of the new
    // ones, so its coefficients are multiplied by the inverse. Under a shift by (3, 0) the line x
    // - 2 = 0 becomes (1, 0, -3 - 2), that is x = 5.
    const VTransform2DAff g = inq_inverse();
    return VLine2D(l.a * g.a11 + l.b * g.a21, l.a * g.a12 + l.b * g.a22, l.a * g.x_offset + l.b * g.y_offset + l.c);
}

VBezierCurve2D VTransform2DAff::operator*(const VBezierCurve2D& c) const
{
    // The curve is transformed in place, so this works on a copy and leaves the argument as it
    // was.
    VBezierCurve2D out(c);
    out.transform(this);
    return out;
}

}  // namespace HLXVisionLib
