/*
 * Measures, intersects and rasterises circles held as a centre and a radius. Containment rests on
 * the distance functions, while the rectangle and contour operations rest on the intersection with
 * a single line segment. Painting and the row table share one scheme: for each row at distance dy
 * from the centre, the half-width is sqrt(radius² - dy²), and the span is then cut to the image or
 * rectangle. The painting methods address pixels as row * cols + column and leave the image
 * untouched when it is null or empty, or when the circle is not finite.
 */
#include "HLXVisionLib/Geometry/VCircle.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace HLXVisionLib {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Largest table inq_valid_row_indices will allocate, 16777216 rows of two ints, so that a huge
// radius cannot exhaust memory.
constexpr int kMaxSpanRows = 1 << 24;
constexpr double kParallelPaintBytes = 4.0 * 1024 * 1024;

// Truncation toward zero, saturated to the int range.
int trunc_int(double v)
{
    // Casting NaN or an out-of-range double to int is undefined behaviour, so these cases are
    // settled before the cast. In range, -2.9 gives -2, not -3.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

bool is_finite(const VCircle& c)
{
    return std::isfinite(c.radius) && std::isfinite(c.center.x) && std::isfinite(c.center.y);
}

// The pixel bounds shared by add_circle and subtract_circle: ceiling below,
// floor above, within the image.
template <typename Op>
void for_each_ceil_floor_pixel(const VCircle& c, VImage* image, Op op)
{
    if (!image || !is_finite(c))
        return;
    const int rows = static_cast<int>(image->inq_no_rows()), cols = static_cast<int>(image->inq_no_cols());
    unsigned char* data = image->inq_data_ptr();
    if (!data || rows <= 0 || cols <= 0)
        return;
    const double r2 = c.radius * c.radius;
    // The upper bounds are exclusive. With a centre at 10 and a radius of 2.5, the rows run from 8
    // to 11, where paint_circle starts at 7 because it truncates.
    const int y0 = std::max(0, VCeil(c.center.y - c.radius)), y1 = std::min(rows, VFloor(c.center.y + c.radius));
    for (int y = y0; y < y1; ++y) {
        const double dy = y - c.center.y, q = r2 - dy * dy;
        if (q < 0)
            continue;
        const double h = std::sqrt(q);
        const int x0 = std::max(0, VCeil(c.center.x - h)), x1 = std::min(cols, VFloor(c.center.x + h));
        unsigned char* row = data + static_cast<size_t>(y) * cols;
        for (int x = x0; x < x1; ++x)
            row[x] = op(row[x]);
    }
}

}  // namespace

VCircle::VCircle(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3)
{
    // The centre is where the perpendicular bisectors of p1p2 and p2p3 meet. The points must be
    // distinct and not on one line, since parallel bisectors have no single meeting point.
    const VPoint2D m1 = (p1 + p2) * 0.5, m2 = (p2 + p3) * 0.5;
    const VLine2D b1(m1, m1 + (p2 - p1).inq_left_unit_normal());
    const VLine2D b2(m2, m2 + (p3 - p2).inq_left_unit_normal());
    center = b1.inq_intersection(b2);
    radius = center.inq_dist(p1);
}

VRect VCircle::inq_bounding_box() const
{
    return VRect(center, 2 * radius, 2 * radius, 0);
}

double VCircle::inq_dist(const VPoint2D& p) const
{
    return std::max(p.inq_dist(center) - radius, 0.0);
}

double VCircle::inq_signed_dist(const VPoint2D& p) const
{
    return p.inq_dist(center) - radius;
}

bool VCircle::inq_contains_point(const VPoint2D& p) const
{
    // The exact comparison works because inq_dist clamps every inside distance to 0.0, so the
    // boundary counts as inside. A NaN distance compares false and is reported as not contained.
    return inq_dist(p) == 0.0;
}

bool VCircle::inq_contains_point_strictly(const VPoint2D& p) const
{
    return inq_signed_dist(p) < 0.0;
}

double VCircle::inq_area() const
{
    return kPi * radius * radius;
}

std::vector<VPoint2D> VCircle::inq_points(unsigned int n) const
{
    std::vector<VPoint2D> out;
    out.reserve(n);
    for (unsigned int i = 0; i < n; ++i) {
        const double a = kTwoPi * i / n;
        double x = std::cos(a) * radius * 0.5, y = std::sin(a) * radius * 0.5;
        // Offsets within 1e-10 of a whole number are snapped to it, which removes residues such as
        // the 6e-17 that cos returns for a quarter turn.
        if (std::fabs(x - VRound(x)) < 1e-10)
            x = VRound(x);
        if (std::fabs(y - VRound(y)) < 1e-10)
            y = VRound(y);
        out.emplace_back(center.x + x, center.y + y);
    }
    return out;
}

VLineSegment2DVec VCircle::inq_line_segments(unsigned int n) const
{
    const std::vector<VPoint2D> p = inq_points(n);
    VLineSegment2DVec out;
    // Writing i + 1 < size keeps an empty list from wrapping below zero. The segment from the last
    // point to the first is added afterwards to close the ring.
    for (size_t i = 0; i + 1 < p.size(); ++i)
        out.add(VLineSegment2D(p[i], p[i + 1]));
    if (!p.empty())
        out.add(VLineSegment2D(p.back(), p.front()));
    return out;
}

VContour VCircle::inq_contour(unsigned int n) const
{
    return VContour(inq_points(n), true);
}

VPoint2DVec VCircle::inq_boundary_intersection_with_line_segment(const VLineSegment2D& s, double tolerance) const
{
    VPoint2DVec out;
    const VPoint2D p0 = s.point_1, d = s.point_2 - s.point_1, f = p0 - center;
    // Puts p0 + t * d into the circle equation, giving A t² + B t + C = 0 with t from 0 to 1 along
    // the segment. A zero-length segment has A = B = 0, so t becomes NaN, fails the comparison and
    // gives no hit.
    const double A = d.x * d.x + d.y * d.y;
    const double B = 2 * (f.x * d.x + f.y * d.y);
    const double C = f.x * f.x + f.y * f.y - radius * radius;
    const double D = B * B - 4 * A * C;
    if (D == 0) {
        const double t = B / (-2 * A);
        if (std::fabs(t) < 1 + tolerance)
            out.push_back(VPoint2D(p0.x + t * d.x, p0.y + t * d.y));
    } else if (D > 0) {
        const double sq = std::sqrt(D);
        // The larger t comes first, so hits run from the far end back. For radius 5 at the origin
        // and the segment (-10, 0) to (10, 0), A = 400, B = -400, C = 75 and sq = 200, so t is
        // 0.75 and then 0.25, the points (5, 0) and (-5, 0). The tolerance is a fraction of the
        // segment length, not a distance.
        for (double t : {(sq - B) / (2 * A), (-B - sq) / (2 * A)})
            if (-tolerance < t && t < 1 + tolerance)
                out.push_back(VPoint2D(p0.x + t * d.x, p0.y + t * d.y));
    }
    return out;
}

VPoint2DVec VCircle::inq_boundary_intersection_with_contour(const VContour& c, double tolerance,
                                                           VArray* distances) const
{
    VPoint2DVec out;
    // Emptied first and then grown by one row per hit, so row i of distances belongs to point i of
    // the result.
    if (distances)
        distances->zeros(0, 1, 1);
    const VLineSegment2DVec segments = c.inq_line_segments();
    for (unsigned int k = 0; k < segments.inq_size(); ++k) {
        const VPoint2DVec hits = inq_boundary_intersection_with_line_segment(segments[k], tolerance);
        for (unsigned int i = 0; i < hits.inq_no_points(); ++i) {
            out.push_back(hits[i]);
            if (distances) {
                VArray row(1, 1);
                row.inq_data_ptr()[0] = segments[k].inq_dist(hits[i], false, false);
                distances->concat_below(row);
            }
        }
    }
    return out;
}

bool VCircle::inq_intersects_rect(const VRect& r) const
{
    // A circle lying wholly inside the rectangle crosses no edge, so the centre has to be tested
    // before the edges.
    if (r.inq_contains_point(center))
        return true;
    const VLineSegment2DVec edges = r.inq_line_segments();
    for (unsigned int k = 0; k < edges.inq_size(); ++k)
        if (inq_boundary_intersection_with_line_segment(edges[k], 0).inq_no_points() > 0)
            return true;
    return false;
}

VArrayInt VCircle::inq_valid_row_indices(const VRect& r) const
{
    const bool clip = r.center.inq_is_set();
    if (!is_finite(*this) || (clip && !(std::isfinite(r.inq_min_x()) && std::isfinite(r.inq_max_x()) &&
                                        std::isfinite(r.inq_min_y()) && std::isfinite(r.inq_max_y())))) {
        VWarn("VCircle::inq_valid_row_indices -- non-finite circle or rectangle\n");
        return VArrayInt();
    }
    int first = trunc_int(center.y - radius), last = trunc_int(center.y + radius);
    int min_x = 0, max_x = 0;
    if (clip) {
        const int min_y = trunc_int(r.inq_min_y()), max_y = trunc_int(r.inq_max_y());
        // Clamping both ends into the rectangle keeps first <= last even without overlap: circle
        // rows 0 to 3 against rectangle rows 10 to 20 give 10 and 10, so only the header row
        // remains.
        first = std::min(std::max(first, min_y), max_y);
        last = std::max(std::min(last, max_y), min_y);
        min_x = trunc_int(r.inq_min_x());
        max_x = trunc_int(r.inq_max_x());
    }
    // Computed in 64 bits because the saturated ends can lie further apart than an int can hold.
    const long long n = static_cast<long long>(last) - first + 1;
    if (n < 1 || n > kMaxSpanRows) {
        VWarn("VCircle::inq_valid_row_indices -- %lld rows out of range\n", n);
        return VArrayInt();
    }
    VArrayInt out(static_cast<unsigned int>(n), 2);
    int* d = out.inq_data_ptr();
    // Row 0 of the table is a header with the first and last image row; row k then describes image
    // row first + k - 1, so the spans cover first to last - 1.
    d[0] = first;
    d[1] = last;
    const int middle = trunc_int(center.x);
    for (long long k = 1; k < n; ++k) {
        const double dy = static_cast<double>(first + k - 1) - center.y, q = radius * radius - dy * dy;
        // A row that only touches the circle, or misses it through truncation, keeps a span of the
        // centre column alone. For centre (10, 10) and radius 5, row k = 3 is y = 7 with q = 16,
        // so the span is 6 to 14.
        int left = middle, right = middle;
        if (q > 0) {
            const double c = std::sqrt(4 * q);
            left = trunc_int(center.x - c / 2);
            right = trunc_int(center.x + c / 2);
        }
        if (clip) {
            left = std::min(std::max(left, min_x), max_x);
            right = std::max(std::min(right, max_x), min_x);
        }
        d[2 * k] = left;
        d[2 * k + 1] = right;
    }
    return out;
}

VContour VCircle::inq_contour_within_circle(const VContour& c) const
{
    VContour out(c.closed);
    const unsigned int n = c.inq_no_points();
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D& p = c.inq_point(i);
        if (inq_contains_point(p)) {
            out.add_point(p);
            continue;
        }
        VPoint2DVec hits;
        // An outside vertex is replaced by the point where the edge to an inside neighbour crosses
        // the circle, trying the previous vertex before the next. If neither gives a hit, the
        // vertex is dropped.
        if (i > 0 && inq_contains_point(c.inq_point(i - 1)))
            hits = inq_boundary_intersection_with_line_segment(VLineSegment2D(c.inq_point(i - 1), p), 0);
        else if (i + 1 < n && inq_contains_point(c.inq_point(i + 1)))
            hits = inq_boundary_intersection_with_line_segment(VLineSegment2D(p, c.inq_point(i + 1)), 0);
        if (hits.inq_no_points() > 0)
            out.add_point(hits[0]);
    }
    return out;
}

bool VCircle::in_circle(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d)
{
    // With d at the origin the last term vanishes and the other three are
    // the expansion of the 3 x 3 determinant of the shifted points.
    const double ax = a.x - d.x, ay = a.y - d.y;
    const double bx = b.x - d.x, by = b.y - d.y;
    const double cx = c.x - d.x, cy = c.y - d.y;
    const double a2 = ax * ax + ay * ay;
    const double b2 = bx * bx + by * by;
    const double c2 = cx * cx + cy * cy;
    const double det = a2 * (bx * cy - by * cx) - b2 * (ax * cy - ay * cx) + c2 * (ax * by - ay * bx);
    // The sign depends on the order of a, b and c. For (1, 0), (0, 1), (-1, 0) and d at the
    // origin, det is 2 and d is inside; swapping two of the points flips the sign. A d exactly on
    // the circle gives 0 and therefore false.
    return det > 0.0;
}

void VCircle::paint_circle(VImage* image, unsigned char value) const
{
    if (!image || !is_finite(*this))
        return;
    const int rows = static_cast<int>(image->inq_no_rows()), cols = static_cast<int>(image->inq_no_cols());
    unsigned char* data = image->inq_data_ptr();
    if (!data || rows <= 0 || cols <= 0)
        return;
    const double r2 = radius * radius, cx = center.x, cy = center.y;
    const int y0 = std::max(0, trunc_int(cy - radius)), y1 = std::min(trunc_int(cy + radius), rows);
    const auto paint_row = [=](int y) {
        const double dy = y - cy, q = r2 - dy * dy;
        // Truncation can make the first row lie just outside the circle: for cy = 10 and radius
        // 2.5, row 7 has q = 6.25 - 9, which must not reach sqrt.
        if (q < 0)
            return;
        const double h = std::sqrt(q);
        // x1 is exclusive, and the x0 < x1 test below keeps an empty or off-image span from
        // becoming a huge unsigned length in memset.
        const int x0 = std::max(0, trunc_int(cx - h)), x1 = std::min(trunc_int(cx + h), cols);
        if (x0 < x1)
            std::memset(data + static_cast<size_t>(y) * cols + x0, value, static_cast<size_t>(x1 - x0));
    };
    // A row is one fill of at most cols bytes: threads pay off only when
    // there are millions of bytes to write, and even an inactive parallel
    // region costs more than a small circle.
    const double bytes = static_cast<double>(std::max(0, y1 - y0)) * std::min(2.0 * radius, static_cast<double>(cols));
    if (bytes <= kParallelPaintBytes) {
        for (int y = y0; y < y1; ++y)
            paint_row(y);
        return;
    }
#pragma omp parallel for schedule(static)
    // Each row writes only its own bytes, so the threads need no locking; paint_row must stay free
    // of shared state.
    for (int y = y0; y < y1; ++y)
        paint_row(y);
}

void VCircle::add_circle(VImage* image, unsigned char value) const
{
    for_each_ceil_floor_pixel(*this, image, [value](unsigned char p) { return VByteAddClamped(p, value); });
}

void VCircle::subtract_circle(VImage* image, unsigned char value) const
{
    for_each_ceil_floor_pixel(*this, image, [value](unsigned char p) { return VByteSubtractClamped(p, value); });
}

}  // namespace HLXVisionLib
