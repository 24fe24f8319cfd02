/*
 * Keeps two end points together with the vector between them and its length, and answers geometric
 * queries from these four values. Many queries go through one of two helpers:
 * inq_prop_along_segment, which gives the position along the segment as a fraction, and cross,
 * whose sign tells the side. Code that changes an end point must bring vector and length up to
 * date again unless both ends move by the same amount. Drawing into an array and storage as XML or
 * in a stream build on the same points.
 */
#include "HLXVisionLib/Geometry/VLineSegment2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

constexpr double pi = 3.141592653589793;

// Expects unit vectors. The absolute value ignores which way each direction points, so the result
// lies between 0 and 90 degrees: (1, 0) and (-1, 0) give 0, not 180.
double angle_between_in_degrees(const VPoint2D& u1, const VPoint2D& u2)
{
    // Rounding can put the cosine of parallel directions a little above 1.
    const double c = std::min(1.0, std::fabs(u1.inq_dot_product(u2)));
    return std::acos(c) * 180.0 / pi;
}

}  // namespace

VLineSegment2D::VLineSegment2D(const VPoint2D& p1, const VPoint2D& p2) : point_1(p1), point_2(p2)
{
    calculate_temp_vars();
}

void VLineSegment2D::set(const VPoint2D& p1, const VPoint2D& p2)
{
    point_1 = p1;
    point_2 = p2;
    calculate_temp_vars();
}

void VLineSegment2D::set_point_1(const VPoint2D& p)
{
    point_1 = p;
    calculate_temp_vars();
}

void VLineSegment2D::set_point_2(const VPoint2D& p)
{
    point_2 = p;
    calculate_temp_vars();
}

// Has to run after a change to one end point; the distance, side and projection methods would
// otherwise mix new points with the old vector.
void VLineSegment2D::calculate_temp_vars()
{
    vector = point_2 - point_1;
    length = vector.inq_length();
}

// In radians from -pi to pi, measured from the positive x axis towards positive y. Swapping the
// end points turns the result by half a circle.
double VLineSegment2D::inq_angle() const
{
    return std::atan2(vector.y, vector.x);
}

double VLineSegment2D::inq_angle_in_degrees(const VLineSegment2D& s) const
{
    return angle_between_in_degrees(vector / length, s.vector / s.length);
}

double VLineSegment2D::inq_angle_in_degrees(const VLine2D& l) const
{
    return angle_between_in_degrees(vector / length, l.inq_vector_along());
}

VPoint2D VLineSegment2D::inq_midpoint() const
{
    return (point_1 + point_2) / 2.0;
}

VPoint2D VLineSegment2D::inq_normal(bool left) const
{
    const VPoint2D n = vector.inq_right_unit_normal();
    return left ? -n : n;
}

VPoint2D VLineSegment2D::inq_vector_along() const
{
    return vector.inq_normalise();
}

// t is not limited: 0 gives point_1, 1 gives point_2, and values outside that range continue along
// the line.
VPoint2D VLineSegment2D::inq_point_at_prop_along(double t) const
{
    return point_1 + vector * t;
}

// For the segment (0, 0) to (10, 0) and the point (4, 3) this is 40 / 100 = 0.4. Points beyond the
// ends give values below 0 or above 1. The segment needs a length, as the division is by its
// square.
double VLineSegment2D::inq_prop_along_segment(const VPoint2D& p) const
{
    return vector.inq_dot_product(p - point_1) / (length * length);
}

// Projects onto the infinite line through the segment, so the result may lie beyond an end;
// inq_nearest_point is the version that stops at the end points.
VPoint2D VLineSegment2D::project_onto_segment(const VPoint2D& p) const
{
    return point_1 + vector * inq_prop_along_segment(p);
}

VPoint2D VLineSegment2D::inq_nearest_point(const VPoint2D& p) const
{
    const double t = inq_prop_along_segment(p);
    if (t <= 0)
        return point_1;
    if (t >= 1)
        return point_2;
    return point_1 + (point_2 - point_1) * t;
}

// From (0, 0) to (10, 0) and the point (13, 4), the fraction is 1.3. The distance is then 5,
// measured to point_2, or 4 when extend_2 lets the segment run on. The value stored in *t is the
// unlimited 1.3 in both cases.
double VLineSegment2D::inq_dist(const VPoint2D& p, bool extend_1, bool extend_2, double* t) const
{
    // Handled before the fraction is computed, which would divide by zero. *t keeps its previous
    // value on this path.
    if (VNearEnough(length, 0.0, 1e-20))
        return point_1.inq_dist(p);
    const double prop = inq_prop_along_segment(p);
    if (t)
        *t = prop;
    if (prop < 0 && !extend_1)
        return (p - point_1).inq_length();
    if (prop > 1 && !extend_2)
        return (p - point_2).inq_length();
    return p.inq_dist(point_1 + vector * prop);
}

double VLineSegment2D::inq_dist(const VLineSegment2D& s) const
{
    if (inq_intersects(s))
        return 0.0;
    // When two segments do not meet, the shortest gap between them touches an end point of one of
    // them, so four point distances are enough.
    return std::min(VMin(inq_dist(s.point_1, false, false), inq_dist(s.point_2, false, false)),
                    VMin(s.inq_dist(point_1, false, false), s.inq_dist(point_2, false, false)));
}

VArray VLineSegment2D::inq_dist(const VPoint2DVec& points, bool extend_1, bool extend_2) const
{
    const int n = static_cast<int>(points.inq_no_points());
    VArray out(1, static_cast<unsigned int>(n));
    double* d = out.inq_data_ptr();
    // A segment without length measures from point_1, as for one point.
    const bool degenerate = VNearEnough(length, 0.0, 1e-20);
    // Ten units of work are counted per point when choosing the number of threads. Each pass
    // writes its own d[i] and otherwise reads shared data, so the loop needs no locking.
    const int team = VParallelTeam(static_cast<long long>(n) * 10);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i) {
        const VPoint2D& p = points[static_cast<unsigned int>(i)];
        if (degenerate) {
            d[i] = point_1.inq_dist(p);
            continue;
        }
        const double t = inq_prop_along_segment(p);
        double r;
        if (t < 0 && !extend_1)
            r = (p - point_1).inq_length();
        else if (t > 1 && !extend_2)
            r = (p - point_2).inq_length();
        else
            r = p.inq_dist(point_1 + vector * t);
        d[i] = r;
    }
    return out;
}

bool VLineSegment2D::inq_is_on_segment(const VPoint2D& p) const
{
    const VPoint2D d = p - point_1;
    const double ad = d.inq_length();
    // A point farther from point_1 than the segment is long cannot lie on it. This leaves the
    // cosine below to judge direction alone.
    if (ad > length)
        return false;
    const double cosine = (vector.x / length) * (d.x / ad) + (vector.y / length) * (d.y / ad);
    // A cosine within 1e-10 of 1 allows an angle of about 1.4e-5 radians, so the permitted
    // sideways offset grows with the distance from point_1: about 0.014 at 1000 units. A point
    // behind point_1 has a cosine near -1 and fails.
    return VNearEnough(cosine, 1.0, 1e-10);
}

// Positive to the right of the direction of travel in image coordinates, where y points down: for
// (0, 0) to (10, 0) the point (3, 2) gives 20. The size is the distance from the line times the
// segment's length.
double VLineSegment2D::cross(const VPoint2D& p) const
{
    const VPoint2D d = p - point_1;
    return vector.x * d.y - vector.y * d.x;
}

bool VLineSegment2D::inq_is_left_of_segment(const VPoint2D& p, double tol) const
{
    // Since cross grows with the length, tol is not a plain distance: on a segment of length 10, a
    // tol of 5 excludes points up to 0.5 to the left.
    return cross(p) < -tol;
}

bool VLineSegment2D::inq_is_right_of_segment(const VPoint2D& p) const
{
    return cross(p) > 0;
}

// The four filters of this kind keep the input order and any duplicates. This one and its
// right-hand counterpart leave out points with a cross product of exactly 0.
VPoint2DVec VLineSegment2D::inq_points_left_of_segment(const VPoint2DVec& points) const
{
    VPoint2DVec out;
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        if (cross(points[i]) < 0)
            out.push_back(points[i]);
    return out;
}

VPoint2DVec VLineSegment2D::inq_points_left_or_on_segment(const VPoint2DVec& points) const
{
    VPoint2DVec out;
    // Negating the opposite test keeps the points on the infinite line as well, including those
    // beyond the ends of the segment.
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        if (!(cross(points[i]) > 0))
            out.push_back(points[i]);
    return out;
}

VPoint2DVec VLineSegment2D::inq_points_right_of_segment(const VPoint2DVec& points) const
{
    VPoint2DVec out;
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        if (cross(points[i]) > 0)
            out.push_back(points[i]);
    return out;
}

VPoint2DVec VLineSegment2D::inq_points_right_or_on_segment(const VPoint2DVec& points) const
{
    VPoint2DVec out;
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        if (!(cross(points[i]) < 0))
            out.push_back(points[i]);
    return out;
}

bool VLineSegment2D::inq_is_parallel(const VLineSegment2D& s) const
{
    // Compared with exactly 0, so rounding in the coordinates can make nearly parallel segments
    // fail. A segment without length counts as parallel to any finite one.
    return (point_1.x - point_2.x) * (s.point_1.y - s.point_2.y) - (s.point_1.x - s.point_2.x) * (point_1.y - point_2.y) ==
           0;
}

bool VLineSegment2D::inq_bbox_overlaps(const VLineSegment2D& s) const
{
    // The boxes are widened a little because a horizontal or vertical segment has a box without
    // height or width, and segments that just touch must not be lost to rounding.
    constexpr double e = 1e-8;
    return VRect::inq_intersects(std::min(point_1.x, point_2.x) - e, std::max(point_1.x, point_2.x) + e,
                                 std::min(point_1.y, point_2.y) - e, std::max(point_1.y, point_2.y) + e,
                                 std::min(s.point_1.x, s.point_2.x) - e, std::max(s.point_1.x, s.point_2.x) + e,
                                 std::min(s.point_1.y, s.point_2.y) - e, std::max(s.point_1.y, s.point_2.y) + e);
}

bool VLineSegment2D::inq_intersects(const VLineSegment2D& s) const
{
    // A cheap rejection first: segments whose boxes are apart cannot meet, and the later tests
    // cost square roots and divisions.
    if (!inq_bbox_overlaps(s))
        return false;
    if (inq_is_on_segment(s.point_1) || inq_is_on_segment(s.point_2) || s.inq_is_on_segment(point_1) ||
        s.inq_is_on_segment(point_2))
        return true;
    // The ends of s must lie on different sides of this segment's line, and the last test asks the
    // same with the roles swapped. One test alone would also accept a segment that crosses the
    // other's line beyond its end.
    if ((cross(s.point_1) < 0) == (cross(s.point_2) < 0))
        return false;
    return (s.cross(point_1) < 0) != (s.cross(point_2) < 0);
}

// Leaves the decision to Qt, which reports parallel lines as not intersecting. Overlapping
// segments on one line therefore give false here, while inq_intersects can find an end point on
// the other segment and give true.
bool VLineSegment2D::inq_intersects_new(const VLineSegment2D& s) const
{
    QPointF x;
    return QLineF(point_1.to_qpointf(), point_2.to_qpointf())
               .intersects(QLineF(s.point_1.to_qpointf(), s.point_2.to_qpointf()), &x) == QLineF::BoundedIntersection;
}

VPoint2D VLineSegment2D::inq_intersection(const VLineSegment2D& s) const
{
    if (!inq_intersects(s))
        return VPoint2D();
    // Segments that overlap along one line pass the test above but have no single crossing, and
    // the line intersection then returns an unset point.
    return VLine2D(*this).inq_intersection(VLine2D(s));
}

VPoint2D VLineSegment2D::inq_intersection(const VLine2D& l) const
{
    const VPoint2D x = VLine2D(*this).inq_intersection(l);
    if (!x.inq_is_set())
        return VPoint2D();
    const double t = inq_prop_along_segment(x);
    // Strict limits: a line that passes exactly through an end point gives an unset result.
    if (t > 0 && t < 1)
        return x;
    return VPoint2D();
}

VPoint2D VLineSegment2D::inq_intersection_new(const VLineSegment2D& s) const
{
    QPointF x;
    if (QLineF(point_1.to_qpointf(), point_2.to_qpointf())
            .intersects(QLineF(s.point_1.to_qpointf(), s.point_2.to_qpointf()), &x) != QLineF::BoundedIntersection)
        return VPoint2D();
    return VPoint2D(x);
}

bool VLineSegment2D::inq_overlaps(const VRect& r) const
{
    return r.inq_contains_segment(*this) || r.inq_intersects_line_segment(*this);
}

VLineSegment2D VLineSegment2D::inq_segment_within_rect(const VRect& r) const
{
    const bool c1 = r.inq_contains_point(point_1), c2 = r.inq_contains_point(point_2);
    if (c1 && c2)
        return *this;
    // The decision rests on the end points alone, so a segment that passes through the rectangle
    // with both ends outside also gives the default segment.
    if (!c1 && !c2)
        return VLineSegment2D();
    const VLine2D line(*this);
    const VPoint2D k1 = r.inq_corner1(), k2 = r.inq_corner2(), k3 = r.inq_corner3(), k4 = r.inq_corner4();
    // The corners are taken in the order 1, 2, 4, 3 so that the four lines run along the sides and
    // not across a diagonal.
    const VLine2D sides[4] = {VLine2D(k1, k2), VLine2D(k2, k4), VLine2D(k4, k3), VLine2D(k3, k1)};
    VPoint2D x;
    for (const VLine2D& side : sides) {
        VPoint2D candidate = line.inq_intersection(side);
        candidate.round();
        if (candidate.inq_is_set() && r.inq_contains_point(candidate)) {
            x = candidate;
            break;
        }
    }
    return c1 ? VLineSegment2D(point_1, x) : VLineSegment2D(x, point_2);
}

VRect VLineSegment2D::inq_rect() const
{
    return VRect(VPoint2D(std::min(point_1.x, point_2.x), std::min(point_1.y, point_2.y)),
                 VPoint2D(std::max(point_1.x, point_2.x), std::max(point_1.y, point_2.y)));
}

// n counts the gaps, so n + 1 points come back, both ends included: n = 4 on (0, 0) to (8, 0)
// gives x = 0, 2, 4, 6, 8.
std::vector<VPoint2D> VLineSegment2D::inq_equidistant_points(unsigned int n) const
{
    std::vector<VPoint2D> out;
    if (n == 0) {
        VWarn("VLineSegment2D::inq_equidistant_points -- no_seg should be greater than zero");
        return out;
    }
    out.reserve(n + 1);
    for (unsigned int i = 0; i <= n; ++i) {
        const double w = 1.0 - i * (1.0 / n);
        out.push_back(point_1 * w + point_2 * (1.0 - w));
    }
    return out;
}

VLineSegment2DVec VLineSegment2D::inq_subdivide(int n) const
{
    VLineSegment2DVec out;
    if (n <= 0)
        return out;
    out.inq_vec().reserve(static_cast<size_t>(n));
    // The end of one piece and the start of the next come from the same expression, so they match
    // exactly and rounding does not build up along the segment. A length of 8 with n = 4 gives
    // pieces of 2.
    for (int i = 0; i < n; ++i)
        out.add(VLineSegment2D(point_1 + vector * (static_cast<double>(i) / n),
                               point_1 + vector * (static_cast<double>(i + 1) / n)));
    return out;
}

// Scales about the origin and not about the midpoint, so the segment moves as well: (1, 1) to (3,
// 1) times 2 becomes (2, 2) to (6, 2).
VLineSegment2D VLineSegment2D::inq_rescale(double s) const
{
    VLineSegment2D out(*this);
    out.point_1 *= s;
    out.point_2 *= s;
    out.length = length * s;
    out.vector = out.point_2 - out.point_1;
    return out;
}

VLineSegment2D& VLineSegment2D::operator*=(double s)
{
    point_1 *= s;
    point_2 *= s;
    calculate_temp_vars();
    return *this;
}

// Moving both ends by the same amount leaves vector and length as they were, so they are not
// recalculated; the same holds for operator-=.
VLineSegment2D& VLineSegment2D::operator+=(const VPoint2D& p)
{
    point_1 += p;
    point_2 += p;
    return *this;
}

VLineSegment2D& VLineSegment2D::operator-=(const VPoint2D& p)
{
    point_1 -= p;
    point_2 -= p;
    return *this;
}

VLineSegment2D VLineSegment2D::operator+(const VPoint2D& p) const
{
    VLineSegment2D out(*this);
    out.point_1 += p;
    out.point_2 += p;
    out.calculate_temp_vars();
    return out;
}

QLineF VLineSegment2D::to_qlinef() const
{
    // The coordinates pass through single precision, so 0.1 arrives in the QLineF as about
    // 0.10000000149.
    auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    return QLineF(f(point_1.x), f(point_1.y), f(point_2.x), f(point_2.y));
}

// Marks the cells under samples taken one unit apart from point_1. A length of 4.2 gives k = 0 to
// 4, and a length of exactly 4 gives k = 0 to 3, so point_2 itself is not sampled. A segment
// without length writes nothing.
void VLineSegment2D::update_line_segment_map(VArray* a, double value) const
{
    if (!a)
        return;
    const double cols = a->inq_no_cols(), rows = a->inq_no_rows();
    const VPoint2D u = vector.inq_normalise();
    const double L = std::ceil(length);
    if (!(L > 0))
        return;
    // Only the samples k with P(k) = point_1 + u k inside [0, cols] x [0,
    // rows] are written; the range below holds all of them (with a margin),
    // so a long segment far outside the array costs nothing.
    double k0 = 0.0, k1 = L - 1;
    // Narrows the range of k for one axis. With a start at x = -1000, a step of 1 and 100 columns,
    // the limits are 1000 and 1100, widened to 999 and 1101. A negative step yields them in
    // reverse, hence the swap.
    auto clip = [&](double p, double du, double hi) {
        if (du == 0) {
            if (!(p >= 0 && p <= hi))
                k1 = -1;
            return;
        }
        double a0 = (0 - p) / du, a1 = (hi - p) / du;
        if (a0 > a1)
            std::swap(a0, a1);
        k0 = std::max(k0, std::floor(a0) - 1);
        k1 = std::min(k1, std::ceil(a1) + 1);
    };
    clip(point_1.x, u.x, cols);
    clip(point_1.y, u.y, rows);
    if (!(k0 <= k1))
        return;
    const VRect area(VPoint2D(0.0, 0.0), VPoint2D(cols, rows));
    for (double k = k0; k <= k1; ++k) {
        const VPoint2D p = point_1 + u * k;
        // Tested before truncation, which would turn -0.5 into 0 and mark a cell for a point
        // outside the array.
        if (!area.inq_contains_point(p))
            continue;
        const double c = std::trunc(p.x), r = std::trunc(p.y);
        // A sample exactly on the far edge, such as x = cols, has no cell of its own; this check
        // keeps the write within the array.
        if (c < cols && r < rows)
            *a->inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c)) = value;
    }
}

VArray VLineSegment2D::inq_segment_as_image(int rows, int cols) const
{
    // Negative sizes become 0 before the conversion to unsigned, where they would turn into huge
    // values.
    VArray out(rows > 0 ? static_cast<unsigned int>(rows) : 0, cols > 0 ? static_cast<unsigned int>(cols) : 0);
    update_line_segment_map(&out, 1.0);
    return out;
}

// Writes the end points alone; read_from_xml works out vector and length from them again.
VXmlNode VLineSegment2D::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "LineSegment2D");
    node.add_property("point_1", VArray(point_1), doc);
    node.add_property("point_2", VArray(point_2), doc);
    return node;
}

// The end points are written as two-element arrays; a point in the
// attribute form (point_1_x, point_1_y, point_1_set_flag) is read as well.
bool VLineSegment2D::read_from_xml(const VXmlNode& node)
{
    auto read_point = [&](const char* name, VPoint2D* p) {
        // Without a child of that name, the point is read as a property of the node itself.
        if (!node.inq_child_exists(name))
            return node.inq_prop_val(name, p);
        VArray a;
        // An array with other than two elements is refused before its data is used, and the point
        // then stays unchanged.
        if (!node.inq_prop_val(name, &a) || a.inq_no_elements() != 2)
            return false;
        *p = VPoint2D(a.inq_data_ptr()[0], a.inq_data_ptr()[1]);
        return true;
    };
    bool ok = read_point("point_1", &point_1);
    if (ok)
        ok = read_point("point_2", &point_2);
    // Runs after a failure too, because point_1 may already have been replaced when point_2 cannot
    // be read.
    calculate_temp_vars();
    return ok;
}

void VLineSegment2D::write_to_stream(ZWStream& stream) const
{
    point_1.write_to_stream(stream);
    point_2.write_to_stream(stream);
}

// Reads in the order write_to_stream uses, point_1 first. The points are stored before the stream
// is checked, so on false the segment may already have changed.
bool VLineSegment2D::read_from_stream(ZRStream& stream)
{
    point_1.read_from_stream(stream);
    point_2.read_from_stream(stream);
    calculate_temp_vars();
    return stream.is_good();
}

}  // namespace HLXVisionLib
