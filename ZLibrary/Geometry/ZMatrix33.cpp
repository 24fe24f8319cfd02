/*
 * Builds 3x3 row-major transforms, combines and inverts them, and applies them to points, quads,
 * rectangles and packed point vectors. The tagged constructors pick a kind and pass the work to
 * the matching setter, which overwrites all nine elements through an element-wise constructor or a
 * fill. Composition goes through the matrix product, while quads, rectangles and vectors are
 * mapped one point at a time by the ZVector2 product. Two routines go the other way:
 * decompose_affine reads translation, angle and scale out of a matrix, and find_transform derives
 * a matrix from two point pairs.
 */
#include "ZLibrary/Geometry/ZMatrix33.h"

#include <algorithm>
#include <cmath>

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZQuad.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZVector.h"

namespace {

char const* const kBadKind = "Invalid constructor value for ZMatrix33.";

}  // namespace

// The init enums reuse the same numbers, so the enum's type, not its value, selects the
// constructor: 0 means identity here but rotation in the overload taking an angle.
ZMatrix33::ZMatrix33(ZMatrix33_init k)
{
    switch (k)
    {
    case ZMatrix33_identity: set_identity(); break;
    case ZMatrix33_zero: set_zero(); break;
    default: ZProgramErrorOutput::do_warn(kBadKind, "ZMatrix33", 108); break;
    }
}

ZMatrix33::ZMatrix33(ZMatrix33_init_d k, double a)
{
    switch (k)
    {
    case ZMatrix33_rotation:
    case ZMatrix33_rotation_z:
        set_rotation(a);
        break;
    case ZMatrix33_rotation_x:
    case ZMatrix33_rotation_y:
        set_3d_rotation(k, a);
        break;
    case ZMatrix33_uniform_scale:
        set_scale(a);
        break;
    default:
        ZProgramErrorOutput::do_warn(kBadKind, "ZMatrix33", 128);
        break;
    }
}

ZMatrix33::ZMatrix33(ZMatrix33_init_v k, ZVector2 const& v)
{
    switch (k)
    {
    case ZMatrix33_translation: set_translation(v); break;
    case ZMatrix33_scale_xy: set_scale(v); break;
    default: ZProgramErrorOutput::do_warn(kBadKind, "ZMatrix33", 145); break;
    }
}

ZMatrix33::ZMatrix33(ZMatrix33_init_dv k, double a, ZVector2 const& c)
{
    switch (k)
    {
    case ZMatrix33_rotation_about: set_rotation(a, c); break;
    case ZMatrix33_uniform_scale_about: set_scale(a, c); break;
    default: ZProgramErrorOutput::do_warn(kBadKind, "ZMatrix33", 162); break;
    }
}

ZMatrix33::ZMatrix33(ZMatrix33_init_vv k, ZVector2 const& s, ZVector2 const& c)
{
    if (k == ZMatrix33_scale_xy_about)
        set_scale(s, c);
    else
        ZProgramErrorOutput::do_warn(kBadKind, "ZMatrix33", 177);
}

ZMatrix33::ZMatrix33(ZMatrix33_init_vdd k, ZVector2 const& t, double a, double s)
{
    if (k == ZMatrix33_translate_rotate_scale)
        set_translate_rotate_scale(t, a, s);
    else
        ZProgramErrorOutput::do_warn(kBadKind, "ZMatrix33", 193);
}

ZMatrix33::ZMatrix33(double a, double b, double c, double d)
    : m{a, b, 0.0, c, d, 0.0, 0.0, 0.0, 1.0}
{
}

ZMatrix33::ZMatrix33(double m0, double m1, double m2, double m3, double m4, double m5,
                     double m6, double m7, double m8)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
{
}

void ZMatrix33::set_identity()
{
    *this = ZMatrix33(1.0, 0.0, 0.0, 1.0);
}

void ZMatrix33::set_zero()
{
    std::fill(m, m + 9, 0.0);
}

// A positive angle turns the x axis towards the y axis: with a = pi/2 the point (1, 0) lands on
// (0, 1).
void ZMatrix33::set_rotation(double a)
{
    double const c = std::cos(a), s = std::sin(a);
    *this = ZMatrix33(c, -s, s, c);
}

void ZMatrix33::set_scale(double s)
{
    *this = ZMatrix33(s, 0.0, 0.0, s);
}

void ZMatrix33::set_3d_rotation(ZMatrix33_init_d k, double a)
{
    double const c = std::cos(a), s = std::sin(a);
    switch (k)
    {
    case ZMatrix33_rotation_x:
        *this = ZMatrix33(1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c);
        break;
    case ZMatrix33_rotation_y:
        *this = ZMatrix33(c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c);
        break;
    case ZMatrix33_rotation_z:
        set_rotation(a);
        break;
    default:
        break;
    }
}

void ZMatrix33::set_translation(ZVector2 const& t)
{
    *this = ZMatrix33(1.0, 0.0, t.x, 0.0, 1.0, t.y, 0.0, 0.0, 1.0);
}

void ZMatrix33::set_scale(ZVector2 const& s)
{
    *this = ZMatrix33(s.x, 0.0, 0.0, s.y);
}

// The translation is c minus the rotated c, which keeps c fixed. For a = pi/2 and c = (1, 0) it is
// (1, -1), and (1, 0) maps back to itself.
void ZMatrix33::set_rotation(double a, ZVector2 const& c)
{
    double const co = std::cos(a), si = std::sin(a);
    *this = ZMatrix33(co, -si, c.y * si + c.x * (1.0 - co),
                      si, co, c.y * (1.0 - co) - c.x * si,
                      0.0, 0.0, 1.0);
}

void ZMatrix33::set_scale(double s, ZVector2 const& c)
{
    *this = ZMatrix33(s, 0.0, c.x * (1.0 - s), 0.0, s, c.y * (1.0 - s), 0.0, 0.0, 1.0);
}

void ZMatrix33::set_scale(ZVector2 const& s, ZVector2 const& c)
{
    *this = ZMatrix33(s.x, 0.0, (1.0 - s.x) * c.x, 0.0, s.y, (1.0 - s.y) * c.y, 0.0, 0.0, 1.0);
}

// Scales and rotates about the origin first and shifts last, so t itself is neither scaled nor
// turned. With s = 2, a = pi/2 and t = (5, 0), the point (1, 0) goes to (5, 2).
void ZMatrix33::set_translate_rotate_scale(ZVector2 t, double a, double s)
{
    double const c = std::cos(a), si = std::sin(a);
    *this = ZMatrix33(s * c, -s * si, t.x, s * si, s * c, t.y, 0.0, 0.0, 1.0);
}

// i must be 0 to 2; neither this nor the other row and column accessors check it.
ZVector3 ZMatrix33::inq_row(int i) const
{
    return ZVector3(m[3 * i], m[3 * i + 1], m[3 * i + 2]);
}

ZVector3 ZMatrix33::inq_col(int i) const
{
    return ZVector3(m[i], m[i + 3], m[i + 6]);
}

void ZMatrix33::set_row(int i, ZVector3 const& v)
{
    m[3 * i] = v.x;
    m[3 * i + 1] = v.y;
    m[3 * i + 2] = v.z;
}

void ZMatrix33::set_col(int i, ZVector3 const& v)
{
    m[i] = v.x;
    m[i + 3] = v.y;
    m[i + 6] = v.z;
}

double ZMatrix33::inq_determinant() const
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[3] * (m[1] * m[8] - m[2] * m[7]) +
           m[6] * (m[1] * m[5] - m[2] * m[4]);
}

ZMatrix33 ZMatrix33::inq_transpose() const
{
    return ZMatrix33(m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]);
}

void ZMatrix33::transpose()
{
    *this = inq_transpose();
}

// Divides the transposed cofactors by the determinant. The zero test is exact rather than a
// tolerance, so small scales stay invertible: a uniform scale of 0.001 has determinant 1e-6.
ZMatrix33 ZMatrix33::inq_inverse() const
{
    double const d = inq_determinant();
    if (d == 0.0)
        throw ZException("ZMATH", 2);
    return ZMatrix33((m[4] * m[8] - m[5] * m[7]) / d, (m[2] * m[7] - m[1] * m[8]) / d,
                     (m[1] * m[5] - m[2] * m[4]) / d, (m[5] * m[6] - m[3] * m[8]) / d,
                     (m[0] * m[8] - m[2] * m[6]) / d, (m[2] * m[3] - m[0] * m[5]) / d,
                     (m[3] * m[7] - m[4] * m[6]) / d, (m[1] * m[6] - m[0] * m[7]) / d,
                     (m[0] * m[4] - m[1] * m[3]) / d);
}

void ZMatrix33::invert()
{
    *this = inq_inverse();
}

ZMatrix33 ZMatrix33::operator*(ZMatrix33 const& b) const
{
    // Starts with unset elements, all nine of which the loops assign. Using a separate result
    // keeps the operands intact while they are read, so m *= m works.
    ZMatrix33 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = m[3 * i] * b.m[j] + m[3 * i + 1] * b.m[3 + j] + m[3 * i + 2] * b.m[6 + j];
    return r;
}

ZMatrix33& ZMatrix33::operator*=(ZMatrix33 const& b)
{
    *this = *this * b;
    return *this;
}

// There is no division by a third coordinate, so a projective bottom row has no effect here.
ZVector2 ZMatrix33::operator*(ZVector2 const& p) const
{
    return ZVector2(m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]);
}

QPointF ZMatrix33::operator*(QPointF const& p) const
{
    ZVector2 const r = *this * ZVector2(p.x(), p.y());
    return QPointF(r.x, r.y);
}

ZVector2 ZMatrix33::vector_transform(ZVector2 const& v) const
{
    return ZVector2(m[0] * v.x + m[1] * v.y, m[3] * v.x + m[4] * v.y);
}

ZVector3 ZMatrix33::operator*(ZVector3 const& v) const
{
    return ZVector3(m[0] * v.x + m[1] * v.y + m[2] * v.z,
                    m[3] * v.x + m[4] * v.y + m[5] * v.z,
                    m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

// Compares exactly: a half turn built from a rounded pi has a sine near 1e-16 and gives false.
// Unequal or negative axis scales still pass.
bool ZMatrix33::inq_is_translate_scale_only() const
{
    return m[1] == 0.0 && m[3] == 0.0;
}

// Square root of the linear part's determinant, so axis scales 2 and 8 give 4. A mirroring matrix
// has a negative determinant, which is clamped to give 0 instead of NaN.
double ZMatrix33::find_2d_scale() const
{
    return std::sqrt(std::max(0.0, m[0] * m[4] - m[1] * m[3]));
}

bool ZMatrix33::decompose_affine(ZVector2* t, double* a, double* s) const
{
    double const sc = std::sqrt(std::max(0.0, m[0] * m[4] - m[3] * m[1]));
    double an = 0.0;
    // Below this scale the angle stays 0, which avoids dividing by a vanishing sc.
    if (!(sc < 1e-10))
    {
        // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
        double k = m[0] / sc;
        if (k > 1.0)
            k = 1.0;
        else if (k < -1.0)
            k = -1.0;
        // acos only yields 0 to pi, so the sign comes from m[1], which holds -s * sin(a). For a
        // turn of -pi/2, m[0] is 0 and m[1] is positive, so pi/2 is flipped to -pi/2.
        an = std::acos(k);
        if (m[1] > 0.0)
            an = -an;
    }
    if (t)
        *t = ZVector2(m[2], m[5]);
    if (a)
        *a = an;
    if (s)
        *s = sc;
    return m[6] == 0.0 && m[7] == 0.0 && m[8] == 1.0 &&
           std::fabs(m[0] * m[3] + m[1] * m[4]) <= 1e-10;
}

// Both arrays must hold two points.
void ZMatrix33::find_transform(ZVector2 const* src, ZVector2 const* dst)
{
    if (src == nullptr || dst == nullptr)
    {
        ZProgramErrorOutput::do_warn("Program error.\n", "ZMatrix33", 431);
        set_identity();
        return;
    }
    ZVector2 const ds = src[1] - src[0];
    ZVector2 const dd = dst[1] - dst[0];
    double const ls2 = ds.inq_length2();
    // A source length whose square underflows counts as zero: dividing by it
    // would fill the matrix with infinities.
    if (ls2 > 0.0 && dd.inq_length() > 0.0)
    {
        // u and r are scale times cosine and scale times sine, from the dot and cross products.
        // Source (0, 0), (1, 0) and target (2, 3), (2, 5) give u = 0 and r = 2; the translation
        // then makes src[0] land on dst[0], and (1, 0) reaches (2, 5).
        double const u = ds.inq_dot_product(dd) / ls2;
        double const r = (ds.x * dd.y - ds.y * dd.x) / ls2;
        *this = ZMatrix33(u, -r, dst[0].x - u * src[0].x + r * src[0].y,
                          r, u, dst[0].y - r * src[0].x - u * src[0].y,
                          0.0, 0.0, 1.0);
    }
    else
    {
        set_translation(dst[0] - src[0]);
    }
}

ZQuad operator*(ZMatrix33 const& m, ZQuad const& q)
{
    if (q.empty_flag)
        return ZQuad();
    return ZQuad(m * q.c[0], m * q.c[1], m * q.c[2], m * q.c[3]);
}

ZQuad operator*(ZMatrix33 const& m, ZRect const& r)
{
    if (r.empty_flag)
        return ZQuad();
    // The corners are passed in order around the perimeter. A quad is returned because a rotated
    // or sheared rectangle is no longer axis-aligned.
    return ZQuad(m * ZVector2(r.x0, r.y0), m * ZVector2(r.x1, r.y0),
                 m * ZVector2(r.x1, r.y1), m * ZVector2(r.x0, r.y1));
}

void ZVector::transform(ZMatrix33 const& m)
{
    // Integer division drops an unpaired last element: a size of 5 gives 2 points.
    int const np = inq_size() / 2;
    for (int i = 0; i < np; ++i)
        set_point(i, m * inq_point(i));
}
