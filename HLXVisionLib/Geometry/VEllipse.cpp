/*
 * Represents an ellipse by its centre, two full axis lengths and an angle, the same values that
 * describe its tilted bounding rectangle. Point tests and coordinate changes go through that
 * rectangle, shifted so that the ellipse becomes a circle of radius 0.5 around the origin. Outline
 * points sampled by angle feed the segments and the contour. Union and intersection areas are
 * approximated by putting both segment outlines into one mesh and adding up the triangles that
 * qualify.
 */
#include "HLXVisionLib/Geometry/VEllipse.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Geometry/VTriangle.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"

#include <cmath>

namespace HLXVisionLib {

namespace {

constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kTwoPi = 6.283185307179586;

bool is_finite(const VEllipse& e)
{
    return std::isfinite(e.axis_a) && std::isfinite(e.axis_b) && std::isfinite(e.angle) &&
           std::isfinite(e.centre.x) && std::isfinite(e.centre.y);
}

// The area of the mesh triangles inside both ellipses (both) or inside
// either of them.
double mesh_area(const VEllipse& a, const VEllipse& b, int n, bool both)
{
    if (!is_finite(a) || !is_finite(b)) {
        VWarn("VEllipse -- overlap area of an ellipse with a non-finite field\n");
        return 0.0;
    }
    VRect box = a.inq_bounding_box().inq_union_aligned(b.inq_bounding_box());
    box.rescale_height_width(1.1);
    VMesh mesh(box);
    // A count of zero or less adds no outline, leaving only the triangles of the enlarged box to
    // be tested.
    const unsigned int count = n > 0 ? static_cast<unsigned int>(n) : 0u;
    const std::vector<VLineSegment2D> ea = a.inq_line_segments(count), eb = b.inq_line_segments(count);
    for (unsigned int k = 0; k < count; ++k) {
        mesh.add_line_segment(ea[k]);
        mesh.add_line_segment(eb[k]);
    }
    // Slightly larger copies, so that vertices on an outline count as inside.
    const VEllipse wa = a.inq_rescale(1.0000001), wb = b.inq_rescale(1.0000001);
    double sum = 0.0;
    for (const VTriangle& t : mesh.inq_triangles()) {
        const bool in_a = t.inq_in_ellipse(wa), in_b = t.inq_in_ellipse(wb);
        // The mesh covers the whole box, so triangles outside the ellipses must be filtered out
        // here.
        if (both ? (in_a && in_b) : (in_a || in_b))
            sum += t.inq_area();
    }
    return sum;
}

}  // namespace

VEllipse::VEllipse(const VRect& r) : axis_a(r.width), axis_b(r.height), angle(r.angle), centre(r.center) {}

// The axes are full lengths, hence twice the radius.
VEllipse::VEllipse(const VCircle& c) : axis_a(2 * c.radius), axis_b(2 * c.radius), angle(0.0), centre(c.center) {}

VEllipse::VEllipse(const VPoint2D& c, const VArray& m)
{
    // Set before the shape check, so a rejected matrix still leaves the requested centre.
    centre = c;
    if (m.inq_no_rows() != 2 || m.inq_no_cols() != 2 || m.inq_no_elements() != 4) {
        VWarn("VEllipse -- the quadratic form must be a 2 x 2 matrix\n");
        return;
    }
    VArray U, W, V;
    m.inq_svd2x2(U, W, V);
    const double* u = U.inq_data_ptr();
    const double* w = W.inq_data_ptr();
    // For the form x'Mx = 1 each half axis is 1 / sqrt of a singular value: 0.25 and 1 give half
    // axes 2 and 1, stored as 4 and 2. The directions are the columns of U, which is stored by
    // rows, hence elements 0, 2 and 1, 3. A zero singular value gives a non-finite axis, which
    // mesh_area turns away.
    const double r1 = 1.0 / std::sqrt(w[0]), r2 = 1.0 / std::sqrt(w[3]);
    set(c, VPoint2D(u[0] * r1, u[2] * r1), VPoint2D(u[1] * r2, u[3] * r2));
}

VEllipse::VEllipse(const VArray& m) : VEllipse(VPoint2D(0.0, 0.0), m) {}

void VEllipse::set(const VPoint2D& c, double a, double b, double ang)
{
    centre = c;
    axis_a = a;
    axis_b = b;
    angle = ang;
}

void VEllipse::set(const VPoint2D& c, const VPoint2D& ua, const VPoint2D& ub)
{
    // ua and ub are half axes from the centre. Only the length of ub is used; its direction is
    // taken to be perpendicular to ua. For ua = (3, 4), axis_a is 10 and the angle about 0.927.
    centre = c;
    axis_a = 2 * std::hypot(ua.x, ua.y);
    axis_b = 2 * std::hypot(ub.x, ub.y);
    angle = std::atan2(ua.y, ua.x);
}

VRect VEllipse::inq_bounding_box() const
{
    // The box is tilted with the ellipse, not aligned with the image axes.
    return VRect(centre, axis_a, axis_b, angle);
}

bool VEllipse::inq_contains_point(const VPoint2D& p) const
{
    const VPoint2D q = inq_point_in_ellipse_coord(p);
    // 0.25 is the squared radius 0.5, and the outline itself counts as inside. With axis_a = 4, a
    // point 1.5 along that axis maps to 0.375 and passes, since 0.14 <= 0.25.
    return q.x * q.x + q.y * q.y <= 0.25;
}

VPoint2D VEllipse::inq_point_in_ellipse_coord(const VPoint2D& p) const
{
    const VPoint2D u = inq_bounding_box().inq_point_in_rect_coord(p);
    // Rectangle coordinates have the centre at (0.5, 0.5); the shift moves it to the origin and
    // passes the set flag on. inq_point_in_image_coord undoes this, and inq_coord_transform builds
    // the same shift into its offsets, so the three must change together.
    return VPoint2D(u.x - 0.5, u.y - 0.5, u.inq_is_set());
}

VPoint2D VEllipse::inq_point_in_image_coord(const VPoint2D& q) const
{
    return inq_bounding_box().inq_point_in_image_coord(VPoint2D(q.x + 0.5, q.y + 0.5, q.inq_is_set()));
}

VTransform2DAff VEllipse::inq_coord_transform() const
{
    VTransform2DAff t = inq_bounding_box().inq_coord_transform();
    t.x_offset -= 0.5;
    t.y_offset -= 0.5;
    return t;
}

void VEllipse::rescale(double s)
{
    axis_a *= s;
    axis_b *= s;
}

VEllipse VEllipse::inq_rescale(double s) const
{
    VEllipse e = *this;
    e.rescale(s);
    return e;
}

double VEllipse::inq_area() const
{
    // The axes are full lengths, so pi * (a / 2) * (b / 2) becomes a * b * pi / 4; axes 4 and 2
    // give 6.28.
    return axis_a * axis_b * kQuarterPi;
}

std::vector<VPoint2D> VEllipse::inq_points(unsigned int n) const
{
    std::vector<VPoint2D> out;
    if (n == 0)
        return out;
    out.reserve(n);
    const VTransform2DEuc t(angle, centre.x, centre.y);
    const double step = kTwoPi / n;
    for (unsigned int k = 0; k < n; ++k) {
        // theta is the parameter of the ellipse, not the polar angle, so points are unevenly
        // spaced when the axes differ. Axes 4 and 2 with n = 4 give (2,0), (0,1), (-2,0), (0,-1)
        // before the transform. The first point is not repeated at the end.
        const double theta = k * step;
        out.push_back(t.apply(VPoint2D(axis_a / 2 * std::cos(theta), axis_b / 2 * std::sin(theta))));
    }
    return out;
}

std::vector<VLineSegment2D> VEllipse::inq_line_segments(unsigned int n) const
{
    const std::vector<VPoint2D> p = inq_points(n);
    std::vector<VLineSegment2D> out;
    out.reserve(p.size());
    // Written as i + 1 < size so that an empty list does not wrap around. The closing segment
    // added afterwards makes n segments for n points.
    for (size_t i = 0; i + 1 < p.size(); ++i)
        out.emplace_back(p[i], p[i + 1]);
    if (!p.empty())
        out.emplace_back(p.back(), p.front());
    return out;
}

VContour VEllipse::inq_contour(unsigned int n) const
{
    return VContour(inq_points(n), true);
}

double VEllipse::inq_union_area(const VEllipse& other, int n) const
{
    // An ellipse with a zero axis has no area, so the union is just the other one and no mesh is
    // built.
    if (axis_a == 0 || axis_b == 0)
        return other.inq_area();
    if (other.axis_a == 0 || other.axis_b == 0)
        return inq_area();
    return mesh_area(*this, other, n, false);
}

double VEllipse::inq_intersection_area(const VEllipse& other, int n) const
{
    if (axis_a == 0 || axis_b == 0 || other.axis_a == 0 || other.axis_b == 0)
        return 0.0;
    return mesh_area(*this, other, n, true);
}

double VEllipse::inq_overlap_measure(const VEllipse& other) const
{
    // Both areas use the same 100 segments per outline, so their approximation errors are of a
    // similar kind. Disjoint ellipses give 0, coinciding ones 1.
    return inq_intersection_area(other, 100) / inq_union_area(other, 100);
}

bool VEllipse::inq_is_equal(const VEllipse& other) const
{
    // Compares fields exactly, so the same outline described with swapped axes and a quarter turn
    // counts as different.
    return centre.x == other.centre.x && centre.y == other.centre.y && axis_a == other.axis_a &&
           axis_b == other.axis_b && angle == other.angle;
}

bool VEllipse::write(VFile* file) const
{
    bool ok = file->write(centre);
    // The file call stands before && ok so that it runs even after an earlier failure. read takes
    // the fields in this same order.
    ok = file->write(axis_a) && ok;
    ok = file->write(axis_b) && ok;
    ok = file->write(angle) && ok;
    return ok;
}

bool VEllipse::read(VFile* file)
{
    // Each field is read straight into the object, so a failure partway can leave a mix of new and
    // old values.
    bool ok = file->read(&centre);
    ok = file->read(&axis_a) && ok;
    ok = file->read(&axis_b) && ok;
    ok = file->read(&angle) && ok;
    return ok;
}

}  // namespace HLXVisionLib
