/*
 * Keeps a rectangle as a centre, a width, a height and an angle and works the rest out from them,
 * with y growing downwards so that the top has the smaller y. corner() turns fractions of the size
 * into points around the centre. An angle of exactly 0 takes shorter paths without rotation in
 * corner(), the extremes and the point test. Several inq_ methods copy the rectangle and run the
 * in-place method of the same name on the copy. Fitting to points goes through set(), which picks
 * the aligned box or the search over angles.
 */
#include "HLXVisionLib/Geometry/VRect.h"

#include "HLXVisionLib/Arrays/VArrayBase.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace HLXVisionLib {

namespace {

// Negative sizes become 0; a NaN passes.
double clamp_size(double v)
{
    return v < 0 ? 0.0 : v;
}

}  // namespace

// The rectangle from (0, 0) to (w, h). The centre uses the clamped sizes, so a negative w gives
// width 0 and centre x 0.
VRect::VRect(double w, double h)
    : width(clamp_size(w)), height(clamp_size(h)), center(clamp_size(w) / 2, clamp_size(h) / 2)
{
}

VRect::VRect(const VPoint2D& centre, double w, double h, double a)
{
    set_by_center(centre, w, h, a);
}

// A null r is accepted and copies nothing.
VRect::VRect(const VRect* r)
{
    if (r)
        *this = *r;
}

VRect::VRect(const VArrayBase& a)
    : VRect(static_cast<double>(a.inq_no_cols()), static_cast<double>(a.inq_no_rows()))
{
}

VRect::VRect(const ZGeneralPixelMap& map) : VRect(map.inq_width(), map.inq_height()) {}

VRect::VRect(ZMipMap& map) : VRect(map.inq_width(), map.inq_height()) {}

// a and b are opposite corners in either order: (5, 1) and (1, 4) give width 4, height 3 and
// centre (3, 2.5).
VRect::VRect(const VPoint2D& a, const VPoint2D& b)
    : width(std::fabs(a.x - b.x)), height(std::fabs(a.y - b.y)), center(a * 0.5 + b * 0.5)
{
}

// The casts come before the arithmetic, so integer coordinates far apart cannot overflow. x1 and
// y1 count as outer edges: x0 = 2 and x1 = 6 give width 4 and centre x 4.
VRect::VRect(const ZIntRect& r)
    : width(static_cast<double>(r.x1) - r.x0),
      height(static_cast<double>(r.y1) - r.y0),
      center((static_cast<double>(r.x0) + r.x1) / 2.0, (static_cast<double>(r.y0) + r.y1) / 2.0)
{
}

VRect::VRect(const ZIntRect& r, int h) : VRect(r)
{
    // Mirrors the centre's y within the height h: y0 = 0 and y1 = 10 with h = 100 give 95.
    center.y = h - (static_cast<double>(r.y0) + r.y1) / 2.0;
}

VRect::VRect(const ZRect& r, double a, int h) : width(r.x1 - r.x0), height(r.y1 - r.y0), angle(a)
{
    const ZVector2 c = r.inq_centre();
    center = VPoint2D(c.x, c.y);
    // Mirroring y also reverses the sense of rotation, so the angle changes sign together with the
    // centre. With h below 1 both are kept.
    if (h >= 1) {
        center.y = h - center.y;
        angle = -angle;
    }
}

// QRect's right() and bottom() are the last pixels inside, hence the + 1. The centre is the
// whole-number midpoint, summed in long long to avoid overflow: left 0 and right 9 give width 10
// and centre x 4.
VRect::VRect(const QRect& r)
    : width(static_cast<double>(r.right()) - r.left() + 1),
      height(static_cast<double>(r.bottom()) - r.top() + 1),
      center(static_cast<double>((static_cast<long long>(r.left()) + r.right()) / 2),
             static_cast<double>((static_cast<long long>(r.top()) + r.bottom()) / 2))
{
}

VRect::VRect(const QRectF& r)
    : width(r.width()), height(r.height()), center(r.left() + r.width() / 2, r.top() + r.height() / 2)
{
}

VRect VRect::image_rect(double w, double h)
{
    VRect r;
    r.width = clamp_size(w);
    r.height = clamp_size(h);
    // The centre comes from the unclamped sizes, unlike in the constructor from w and h: w = -4
    // gives width 0 and centre x -2.
    r.center = VPoint2D(w / 2, h / 2);
    return r;
}

VRect VRect::unit_square_rect()
{
    return VRect(1.0, 1.0);
}

void VRect::set_by_center(const VPoint2D& centre, double w, double h, double a)
{
    center = centre;
    width = clamp_size(w);
    height = clamp_size(h);
    // The angle is stored as given; methods that need a fixed range wrap it themselves.
    angle = a;
}

void VRect::set_by_top_left(const VPoint2D& tl, double w, double h, double a)
{
    width = clamp_size(w);
    height = clamp_size(h);
    // tl is the corner before turning: the half size is added unrotated, and the angle then turns
    // the rectangle about this centre.
    center = tl + VPoint2D(width / 2, height / 2);
    angle = a;
}

// points[first] must exist, and its flag is not looked at here, so callers find the first set
// point beforehand. Later points whose flag is off are passed over.
void VRect::set_axis_aligned(const std::vector<VPoint2D>& points, int first)
{
    double x0 = points[first].x, x1 = x0, y0 = points[first].y, y1 = y0;
    for (size_t i = static_cast<size_t>(first) + 1; i < points.size(); ++i) {
        if (!points[i].set_flag)
            continue;
        x0 = std::min(x0, points[i].x);
        x1 = std::max(x1, points[i].x);
        y0 = std::min(y0, points[i].y);
        y1 = std::max(y1, points[i].y);
    }
    // The 1e-10 keeps the sizes above 0 even when the points coincide, and the left and top edges
    // stay at x0 and y0. Points with x from 2 to 6 give a width of 4 + 1e-10.
    width = clamp_size(x1 - x0 + 1e-10);
    height = clamp_size(y1 - y0 + 1e-10);
    center = VPoint2D(x0 + width / 2, y0 + height / 2);
    angle = 0;
}

void VRect::set_from_corners_tl_tr_bl(const VPoint2D& tl, const VPoint2D& tr, const VPoint2D& bl)
{
    // m is the middle of the top edge and n that of the bottom edge. The direction from n to m is
    // -pi / 2 when upright, hence the quarter turn added to the angle. tl (0, 0), tr (4, 0) and bl
    // (0, 2) give m (2, 0), n (2, 2), centre (2, 1), size 4 x 2 and angle 0.
    const VPoint2D m = (tl + tr) / 2;
    const VPoint2D n = m + bl - tl;
    width = (tr - tl).inq_length();
    height = (n - m).inq_length();
    center = (m + n) * 0.5;
    angle = VAngleMinusPiPi(std::atan2(m.y - n.y, m.x - n.x) + M_PI / 2);
}

void VRect::set_by_top_bottom_centers(const VPoint2D& top, const VPoint2D& bottom, double w)
{
    center = (top + bottom) * 0.5;
    height = (top - bottom).inq_length();
    width = w;
    // The same angle rule as in set_from_corners_tl_tr_bl. Equal centres give height 0 and angle
    // pi / 2, as atan2(0, 0) is 0.
    angle = VAngleMinusPiPi(std::atan2(top.y - bottom.y, top.x - bottom.x) + M_PI / 2);
}

void VRect::set_width(double w)
{
    width = clamp_size(w);
}

void VRect::set_height(double h)
{
    height = clamp_size(h);
}

// Setting the width alone would move both sides about the centre. Here the rectangle is rebuilt
// from its corners, with 1 and 2 held and the top edge stretched by w / width, so the current
// width must not be 0.
void VRect::set_width_fixed_top_left(double w)
{
    const VPoint2D c1 = inq_corner1(), c2 = inq_corner2(), c3 = inq_corner3();
    set_from_corners_tl_tr_bl(c1, c1 + (c3 - c1) * (w / width), c2);
}

// Holds corners 1 and 3 and stretches the left edge by h / height, so the current height must not
// be 0.
void VRect::set_height_fixed_top_left(double h)
{
    const VPoint2D c1 = inq_corner1(), c2 = inq_corner2(), c3 = inq_corner3();
    set_from_corners_tl_tr_bl(c1, c3, c1 + (c2 - c1) * (h / height));
}

VPoint2D VRect::corner(double fu, double fv) const
{
    // fu and fv are fractions of the size measured from the centre: in a rectangle 4 wide, fu =
    // -0.5 gives u = -2, on the left edge.
    const double u = fu * width, v = fv * height;
    if (angle == 0)
        return VPoint2D(center.x + u, center.y + v);
    const VPoint2D d = VTransform2DEuc(angle, 0, 0).apply(VPoint2D(u, v));
    return VPoint2D(center.x + d.x, center.y + d.y);
}

VTransform2DAff VRect::inq_coord_transform() const
{
    const VPoint2D c1 = inq_corner1(), c2 = inq_corner2(), c3 = inq_corner3();
    // The columns of M are the top edge, corner 1 to 3, and the left edge, corner 1 to 2. Its
    // inverse turns an offset from corner 1 into fractions of these edges, and the translation
    // takes corner 1 to (0, 0), so corner 3 goes to (1, 0) and corner 2 to (0, 1). A width or
    // height of 0 makes M singular.
    double m[4] = {c3.x - c1.x, c2.x - c1.x, c3.y - c1.y, c2.y - c1.y};
    VArray M(2, 2, m);
    M.invert();
    const double* g = M.inq_data_ptr();
    return VTransform2DAff(g[0], g[1], g[2], g[3], -(g[0] * c1.x + g[1] * c1.y), -(g[2] * c1.x + g[3] * c1.y));
}

VPoint2D VRect::inq_point_in_image_coord(const VPoint2D& p) const
{
    // The opposite direction to inq_coord_transform. Three point pairs fix an affine map, and (1,
    // 0) then lands on corner 3.
    return VTransform2DAff(VPoint2D(0, 0), VPoint2D(0, 1), VPoint2D(1, 1), inq_corner1(), inq_corner2(),
                           inq_corner4())
        .apply(p);
}

std::vector<VPoint2D> VRect::inq_corners() const
{
    // Corner 4 comes before 3 so that neighbours in the list share an edge and the list runs round
    // the boundary, which inq_contour relies on.
    return {inq_corner1(), inq_corner2(), inq_corner4(), inq_corner3()};
}

VRect VRect::inq_external_aligned_rect() const
{
    const double x0 = inq_min_x(), x1 = inq_max_x(), y0 = inq_min_y(), y1 = inq_max_y();
    VRect r;
    r.width = clamp_size(x1 - x0);
    r.height = clamp_size(y1 - y0);
    r.center = VPoint2D(x0 + r.width / 2, y0 + r.height / 2);
    return r;
}

VRect VRect::inq_internal_aligned_rect() const
{
    const double half_pi = 1.5707963267948966, pi = 3.141592653589793;
    double a = VAngleZeroTwoPi(angle);
    VRect r;
    r.center = center;
    // Exact quarter and half turns take the sides as they are, swapped or not, so no rounding
    // enters.
    if (a == half_pi || a == 3 * half_pi) {
        r.width = std::max(0.0, height);
        r.height = std::max(0.0, width);
        return r;
    }
    if (a == 0 || a == pi || a == 2 * pi) {
        r.width = std::max(0.0, width);
        r.height = std::max(0.0, height);
        return r;
    }
    double A = width, B = height;
    // Each quarter turn taken off swaps the roles of the sides, leaving an equivalent rectangle at
    // an angle of at most pi / 2.
    while (a > half_pi) {
        a -= half_pi;
        std::swap(A, B);
    }
    // At a = pi/4 the cosine and sine differ in their last bit, so m is not
    // exactly 0 and u and v would be the quotient of two rounding errors:
    // such an m counts as 0.
    const double s = std::sin(a), c = std::cos(a), m = c * c - s * s;
    if (std::fabs(m) > 1e-12) {
        // These solve u c + v s = A and u s + v c = B, so the upright rectangle touches all four
        // sides. A = 4 and B = 3 at 30 degrees give m = 0.5, u about 3.93 and v about 1.20.
        const double u = (c * A - s * B) / m, v = (c * B - s * A) / m;
        if (u >= 0 && v >= 0) {
            r.width = u;
            r.height = v;
            return r;
        }
    }
    // Used at 45 degrees and when u or v is negative, as with long thin shapes. A square with this
    // side has the diagonal min(A, B), so it fits at any angle. A = 10 and B = 2 at 30 degrees
    // give v about -6.5, hence a side of about 1.41.
    const double side = std::max(0.0, std::min(A, B) / 1.4142135623730951);
    r.width = side;
    r.height = side;
    return r;
}

VRect VRect::inq_clipping_rect(const VRect& r, VImageClipType clip)
{
    if (clip == V_CLIP_EXTERNAL)
        return r.inq_external_aligned_rect();
    if (clip == V_CLIP_INTERNAL)
        return r.inq_internal_aligned_rect();
    // Any other clip type gives the default rectangle.
    return VRect();
}

ZIntRect VRect::to_z_int_rect(int h) const
{
    const VRect e = inq_external_aligned_rect();
    // With y mirrored by h, the bottom left corner 2 becomes the low end and corner 3 the high
    // end. The version without flipping takes corners 1 and 4 instead.
    return ZIntRect(e.inq_corner2().to_z_int_vector2(h), e.inq_corner3().to_z_int_vector2(h));
}

ZIntRect VRect::to_z_int_rect_without_flipping() const
{
    const VRect e = inq_external_aligned_rect();
    return ZIntRect(e.inq_corner1().to_z_int_vector2(0), e.inq_corner4().to_z_int_vector2(0));
}

// The angle plays no part here or in to_q_rectf; to_q_polygonf keeps it by going through the
// corners.
QRect VRect::to_q_rect() const
{
    const int left = math_detail::saturating_trunc(center.x - width / 2);
    const int top = math_detail::saturating_trunc(center.y - height / 2);
    return QRect(left, top, math_detail::saturating_trunc(width), math_detail::saturating_trunc(height));
}

QRectF VRect::to_q_rectf() const
{
    return QRectF(center.x - width / 2, center.y - height / 2, width, height);
}

QPolygonF VRect::to_q_polygonf() const
{
    QPolygonF p;
    // The first corner is added again at the end to close the polygon.
    p << inq_corner1().to_qpointf() << inq_corner3().to_qpointf() << inq_corner4().to_qpointf()
      << inq_corner2().to_qpointf() << inq_corner1().to_qpointf();
    return p;
}

// The centre stays where it is, unlike with operator*=. A negative s counts as 0.
void VRect::rescale_height_width(double s)
{
    const double f = std::max(s, 0.0);
    width *= f;
    height *= f;
}

VRect VRect::inq_rescale_height_width(double s) const
{
    VRect r = *this;
    r.rescale_height_width(s);
    return r;
}

VRect VRect::operator*(double s) const
{
    VRect r = *this;
    r *= s;
    return r;
}

// Scales about the origin, so the centre moves too: centre x 10 and width 4 times 0.5 give centre
// x 5 and width 2.
VRect& VRect::operator*=(double s)
{
    const double f = std::max(s, 0.0);
    width *= f;
    height *= f;
    center.x *= f;
    center.y *= f;
    return *this;
}

VRect VRect::operator/(double s) const
{
    // s has to be above 0, because a negative s becomes 0 and is then divided by.
    const double f = std::max(s, 0.0);
    VRect r = *this;
    r.width /= f;
    r.height /= f;
    r.center.x /= f;
    r.center.y /= f;
    return r;
}

void VRect::translate(const VPoint2D& p)
{
    center = center + p;
}

VRect VRect::inq_translate(const VPoint2D& p) const
{
    VRect r = *this;
    r.translate(p);
    return r;
}

VRect VRect::operator+(const VPoint2D& p) const
{
    VRect r = *this;
    // Only the coordinates change, so the centre's set flag stays as it was.
    r.center.x += p.x;
    r.center.y += p.y;
    return r;
}

VRect VRect::operator-(const VPoint2D& p) const
{
    VRect r = *this;
    r.center.x -= p.x;
    r.center.y -= p.y;
    return r;
}

// Adds sizes and centres number by number and keeps the left operand's angle; this is not a union.
VRect VRect::operator+(const VRect& o) const
{
    VRect r = *this;
    r.width += o.width;
    r.height += o.height;
    r.center.x += o.center.x;
    r.center.y += o.center.y;
    return r;
}

void VRect::add_border(double b)
{
    // The border goes on both sides, hence the factor 2: width 10 with b = 3 becomes 16. A
    // negative b changes nothing.
    const double d = 2 * std::max(b, 0.0);
    width += d;
    height += d;
}

VRect VRect::inq_add_border(double b) const
{
    VRect r = *this;
    r.add_border(b);
    return r;
}

// Negative amounts shrink the rectangle, where add_border would ignore them, and the sizes are not
// clamped.
void VRect::dilate(double dx, double dy)
{
    width += 2 * dx;
    height += 2 * dy;
}

VRect VRect::inq_dilate(double d) const
{
    VRect r = *this;
    r.dilate(d);
    return r;
}

// Even sizes around a whole-number centre put the edges of an upright rectangle on whole
// coordinates: centre x 5 with width 4 spans 3 to 7.
void VRect::align_to_pixel_grid()
{
    width = VEven(width);
    height = VEven(height);
    center.round();
}

VRect VRect::inq_align_to_pixel_grid() const
{
    VRect r = *this;
    r.align_to_pixel_grid();
    return r;
}

void VRect::square_max()
{
    width = height = std::max(width, height);
}

void VRect::square_min()
{
    width = height = VMin(width, height);
}

void VRect::square_mean()
{
    width = height = (width + height) / 2;
}

VRect VRect::inq_square_max() const
{
    VRect r = *this;
    r.square_max();
    return r;
}

VRect VRect::inq_square_min() const
{
    VRect r = *this;
    r.square_min();
    return r;
}

VRect VRect::inq_square_mean() const
{
    VRect r = *this;
    r.square_mean();
    return r;
}

void VRect::transpose()
{
    // Saves the old width, which the next line overwrites. The centre is mirrored in the line x =
    // y.
    const double w = width;
    width = std::max(0.0, height);
    height = std::max(0.0, w);
    center = VPoint2D(center.y, center.x);
}

VRect VRect::inq_transpose() const
{
    VRect r = *this;
    r.transpose();
    return r;
}

void VRect::flip_x(double w)
{
    // A centre x of 30 with w = 100 becomes 70. The mirror image of a turned rectangle has the
    // opposite angle, 0.3 becoming -0.3.
    center = VPoint2D(w - center.x, center.y);
    if (angle != 0)
        angle = -VAngleMinusPiPi(angle);
}

VRect VRect::inq_flip_x(double w) const
{
    VRect r = *this;
    r.flip_x(w);
    return r;
}

void VRect::flip_y(double h)
{
    center = VPoint2D(center.x, h - center.y);
    // The new angle takes the top edge to its own mirror image: 0.3 becomes pi - 0.3 and -0.3
    // becomes -pi + 0.3, each branch staying within -pi to pi. An angle of 0 is kept, so upright
    // rectangles stay on the paths without rotation.
    if (angle != 0) {
        const double phi = VAngleMinusPiPi(angle);
        angle = phi > 0 ? M_PI - phi : -M_PI - phi;
    }
}

VRect VRect::inq_flip_y(double h) const
{
    VRect r = *this;
    r.flip_y(h);
    return r;
}

double VRect::inq_diagonal_length() const
{
    return std::sqrt(width * width + height * height);
}

// Once the rectangle is turned, which corner is leftmost depends on the angle, so all four are
// compared. The other three extremes work likewise.
double VRect::inq_min_x() const
{
    if (angle == 0)
        return center.x - width / 2;
    return std::min({inq_corner1().x, inq_corner2().x, inq_corner3().x, inq_corner4().x});
}

double VRect::inq_max_x() const
{
    if (angle == 0)
        return center.x + width / 2;
    return std::max({inq_corner1().x, inq_corner2().x, inq_corner3().x, inq_corner4().x});
}

double VRect::inq_min_y() const
{
    if (angle == 0)
        return center.y - height / 2;
    return std::min({inq_corner1().y, inq_corner2().y, inq_corner3().y, inq_corner4().y});
}

double VRect::inq_max_y() const
{
    if (angle == 0)
        return center.y + height / 2;
    return std::max({inq_corner1().y, inq_corner2().y, inq_corner3().y, inq_corner4().y});
}

// The bounds are inclusive on both paths. A turned rectangle is tested in its own coordinates,
// where it is the unit square.
bool VRect::inq_contains_point(const VPoint2D& p) const
{
    if (angle == 0)
        return center.x - width / 2 <= p.x && p.x <= center.x + width / 2 && center.y - height / 2 <= p.y &&
               p.y <= center.y + height / 2;
    const VPoint2D q = p.to_rect_coord_system(*this);
    return q.x >= 0 && q.x <= 1 && q.y >= 0 && q.y <= 1;
}

// Rectangles are convex, so four corners inside r put the whole of this one inside. Corners on r's
// edge count.
bool VRect::inq_is_inside(const VRect& r) const
{
    return r.inq_contains_point(inq_corner1()) && r.inq_contains_point(inq_corner2()) &&
           r.inq_contains_point(inq_corner3()) && r.inq_contains_point(inq_corner4());
}

bool VRect::inq_in_image(const VArrayBase& a) const
{
    return inq_is_inside(VRect(a));
}

double VRect::inq_clock_direction(const VPoint2D& p) const
{
    // Taking off (0.5, 0.5) measures from the centre, in coordinates where the rectangle is a unit
    // square, so its angle and proportions do not enter as such.
    return (p.to_rect_coord_system(*this) - VPoint2D(0.5, 0.5)).inq_clock_direction();
}

VPoint2D VRect::inq_random_point() const
{
    // Drawing along the rectangle's own axes and turning afterwards keeps the points evenly spread
    // at any angle. Swapping the two draws would change the points obtained from a given random
    // sequence.
    const double u = VRandUniform(-width / 2, width / 2);
    const double v = VRandUniform(-height / 2, height / 2);
    const VPoint2D d = VTransform2DEuc(angle, 0, 0).apply(VPoint2D(u, v));
    return VPoint2D(center.x + d.x, center.y + d.y);
}

bool VRect::operator==(const VRect& r) const
{
    // The angles are wrapped first, so that whole turns do not count as a difference. The
    // comparison is then exact, and rounding can still tell two rectangles apart.
    return VAngleMinusPiPi(angle) == VAngleMinusPiPi(r.angle) && center == r.center && height == r.height &&
           width == r.width;
}

void VRect::print() const
{
    std::printf("Center = (%3.3f, %3.3f), Width = %3.3f, Height = %3.3f, angle = %3.3f\n", center.x, center.y, width,
                height, angle);
    if (angle == 0) {
        const VPoint2D c1 = inq_corner1();
        std::printf("Top left = (%3.3f, %3.3f)\n", c1.x, c1.y);
    }
    std::printf("Leftmost %3.3f, Rightmost %3.3f, TopMost %3.3f, BottomMost %3.3f\n", inq_min_x(), inq_max_x(),
                inq_min_y(), inq_max_y());
    std::printf("Area = %3.3f\n", width * height);
}

void VRect::write_to_stream(ZWStream& stream) const
{
    // The sizes and the angle go out as floats and can lose digits on a round trip.
    // read_from_stream takes the values in this same order.
    stream.put(static_cast<float>(width));
    stream.put(static_cast<float>(height));
    stream.put(static_cast<float>(angle));
    center.write_to_stream(stream);
}

void VRect::read_from_stream(ZRStream& stream)
{
    // Everything is read into locals and stored only once it has all arrived; a failure clears the
    // rectangle, so no mixture of old and new values remains.
    float w = 0.0f, h = 0.0f, a = 0.0f;
    VPoint2D c;
    if (!stream.get(&w) || !stream.get(&h) || !stream.get(&a)) {
        clear();
        return;
    }
    c.read_from_stream(stream);
    if (!stream.is_good()) {
        clear();
        return;
    }
    width = w;
    height = h;
    angle = a;
    center = c;
}

bool VRect::write(VFile* file) const
{
    // The centre comes first here and last in write_to_stream, so the two forms cannot be read by
    // each other's reader.
    return file->write(center.x) && file->write(center.y) && file->write(width) && file->write(height) &&
           file->write(angle);
}

bool VRect::read(VFile* file)
{
    // A failed read returns before anything is stored, so the rectangle keeps its old value.
    // set_by_center raises negative sizes to 0.
    double v[5];
    for (double& d : v)
        if (!file->read(&d))
            return false;
    set_by_center(VPoint2D(v[0], v[1]), v[2], v[3], v[4]);
    return true;
}

// --- Rectangles of point sets and contours, segments and edges ---------------------

VRect::VRect(const std::vector<VPoint2D>& points, bool aligned)
{
    set(points, aligned);
}

VRect::VRect(const VPoint2DVec& points, bool aligned)
{
    set(*points.inq_p_points(), aligned);
}

VRect::VRect(const VContour& c)
{
    set(*c.inq_points().inq_p_points(), true);
}

VRect::VRect(const std::vector<VContour>& c)
{
    set(VPoint2DVec(c), true);
}

VRect::VRect(const VContourVec& c)
{
    set(VPoint2DVec(c), true);
}

void VRect::set(const std::vector<VPoint2D>& points, bool aligned)
{
    size_t first = 0;
    while (first < points.size() && !points[first].set_flag)
        ++first;
    // The size test counts set and unset points alike: two points with one set still give an
    // aligned box, 1e-10 on a side.
    if (points.size() < 2 || first == points.size()) {
        *this = VRect();
        return;
    }
    if (aligned)
        set_axis_aligned(points, static_cast<int>(first));
    else
        set_non_axis_aligned(points);
}

void VRect::set(const VPoint2DVec& points, bool aligned)
{
    set(*points.inq_p_points(), aligned);
}

namespace {

// Applies the same conditions as set(): fewer than two points, or none set, gives the default
// rectangle.
VRect aligned_box_of(const std::vector<VPoint2D>& points)
{
    size_t first = 0;
    while (first < points.size() && !points[first].set_flag)
        ++first;
    VRect box;
    if (points.size() >= 2 && first < points.size())
        box.set_axis_aligned(points, static_cast<int>(first));
    return box;
}

VPoint2D rotated_about(const VPoint2D& p, const VPoint2D& g, double a)
{
    const double c = std::cos(a), s = std::sin(a);
    const double dx = p.x - g.x, dy = p.y - g.y;
    return VPoint2D(g.x + c * dx - s * dy, g.y + s * dx + c * dy);
}

}  // namespace

void VRect::set_non_axis_aligned(const std::vector<VPoint2D>& points)
{
    // A smallest enclosing rectangle has a side along an edge of the convex hull, so trying the
    // angle of each hull edge is enough. The search starts from the aligned box of the points.
    const VContour hull = VPoint2DVec::calculate_convex_hull(points);
    // g is only a pivot: turning by -a and back by a cancels its effect on the result.
    const VPoint2D g = hull.inq_no_points() > 0 ? hull.inq_centroid() : VPoint2D();
    const VArray angles = hull.inq_segment_angles();
    VRect best = aligned_box_of(points);
    double area = best.width * best.height;
    const std::vector<VPoint2D>& h = *hull.inq_points().inq_p_points();
    for (unsigned int k = 0; k < angles.inq_no_elements(); ++k) {
        const double a = angles.inq_data_ptr()[k];
        std::vector<VPoint2D> turned;
        turned.reserve(h.size());
        // Turning by -a lays the edge of angle a along the x axis; the box
        // found there, turned back by a, has sides along that edge.
        for (const VPoint2D& p : h)
            turned.push_back(rotated_about(p, g, -a));
        const VRect box = aligned_box_of(turned);
        VRect candidate(rotated_about(box.center, g, a), box.width + 1e-10, box.height + 1e-10, box.angle + a);
        // Only a gain in area of more than 1e-10 replaces the best, so near ties keep the aligned
        // box or an earlier edge.
        if (candidate.width * candidate.height + 1e-10 < area) {
            best = candidate;
            area = candidate.width * candidate.height;
        }
    }
    *this = best;
}

VContour VRect::inq_contour() const
{
    return VContour(inq_corners(), true);
}

// The edges run round the boundary as 1-2, 2-4, 4-3, 3-1, starting with the left side. Methods
// below that return points or break ties follow this order.
VLineSegment2DVec VRect::inq_line_segments() const
{
    const VPoint2D c1 = inq_corner1(), c2 = inq_corner2(), c3 = inq_corner3(), c4 = inq_corner4();
    VLineSegment2DVec out;
    out.add(VLineSegment2D(c1, c2));
    out.add(VLineSegment2D(c2, c4));
    out.add(VLineSegment2D(c4, c3));
    out.add(VLineSegment2D(c3, c1));
    return out;
}

VArray VRect::inq_contains_points(const VPoint2DVec& points) const
{
    // One row with a column for each point, 1 for inside or on the edge and 0 for outside.
    VArray out(1, points.inq_no_points());
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        out.inq_data_ptr()[i] = inq_contains_point(points[i]) ? 1.0 : 0.0;
    return out;
}

bool VRect::inq_contains_segment(const VLineSegment2D& s) const
{
    // Both ends inside are enough, because the rectangle is convex.
    return inq_contains_point(s.point_1) && inq_contains_point(s.point_2);
}

// True as soon as one whole segment of the contour lies inside; a segment that only crosses the
// boundary does not count.
bool VRect::inq_intersects_contour(const VContour& c) const
{
    const VLineSegment2DVec segments = c.inq_line_segments();
    for (const VLineSegment2D& s : segments)
        if (inq_contains_segment(s))
            return true;
    return false;
}

// Only the four edges are tested, so a segment strictly inside, which meets none of them, gives
// false.
bool VRect::inq_intersects_line_segment(const VLineSegment2D& s) const
{
    const VLineSegment2DVec edges = inq_line_segments();
    for (const VLineSegment2D& e : edges)
        if (e.inq_intersects(s))
            return true;
    return false;
}

// The crossings come in edge order, not in order along s, and a crossing at a corner can appear
// twice.
std::vector<VPoint2D> VRect::inq_intersecting_segment(const VLineSegment2D& s) const
{
    std::vector<VPoint2D> out;
    const VLineSegment2DVec edges = inq_line_segments();
    for (const VLineSegment2D& e : edges)
        if (s.inq_intersects(e))
            out.push_back(s.inq_intersection(e));
    return out;
}

VLineSegment2D VRect::inq_intersecting_segment(const VLine2D& l) const
{
    std::vector<VPoint2D> hits;
    const VLineSegment2DVec edges = inq_line_segments();
    for (const VLineSegment2D& e : edges) {
        const VPoint2D x = e.inq_intersection(l);
        if (x.set_flag)
            hits.push_back(x);
    }
    // Two hits make the chord that the line cuts from the rectangle; any other count gives the
    // default segment.
    if (hits.size() != 2)
        return VLineSegment2D();
    return VLineSegment2D(hits[0], hits[1]);
}

VPoint2D VRect::inq_closest_point_on_boundary(const VPoint2D& p) const
{
    const VLineSegment2DVec edges = inq_line_segments();
    unsigned int best = 0;
    double d = edges[0].inq_dist(p, false, false);
    for (unsigned int i = 1; i < edges.inq_size(); ++i) {
        const double e = edges[i].inq_dist(p, false, false);
        // The strict comparison keeps the earlier edge on a tie, so the centre of an upright
        // square goes to the left side. A point inside is also moved to the boundary.
        if (e < d) {
            d = e;
            best = i;
        }
    }
    return edges[best].inq_nearest_point(p);
}

double VRect::inq_dist(const VPoint2D& p) const
{
    // Without this test a point inside would get its distance to the nearest edge.
    if (inq_contains_point(p))
        return 0.0;
    return inq_line_segments().inq_min_distance(p);
}

// The smallest of the 16 distances between corners, not the gap between sides: a 10 x 2 rectangle
// at (0, 0) and a 2 x 2 one at (0, 5) give 5, from corners (5, 1) and (1, 4), while the sides are
// 3 apart.
double VRect::inq_dist(const VRect& r) const
{
    const std::vector<VPoint2D> a = inq_corners(), b = r.inq_corners();
    double best = std::numeric_limits<double>::max();
    for (const VPoint2D& p : a)
        for (const VPoint2D& q : b)
            best = std::min(best, p.inq_dist(q));
    return best;
}

bool VRect::inq_intersects(double xmin1, double xmax1, double ymin1, double ymax1, double xmin2, double xmax2,
                           double ymin2, double ymax2)
{
    // Two ranges overlap when each starts before the other ends, and both axes must overlap. The
    // comparisons are strict, so 0 to 2 and 2 to 4, which only touch, do not intersect.
    return xmin1 < xmax2 && xmin2 < xmax1 && ymin1 < ymax2 && ymin2 < ymax1;
}

}  // namespace HLXVisionLib
