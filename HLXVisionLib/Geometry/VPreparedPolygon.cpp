// The extent tests below leave out only work whose answer is known.
//
// Segments cross only when their boxes, padded by 1e-8, overlap; a margin
// of at least 1e-7 between two extents therefore rules every crossing out.
//
// Boost's covered-by test (the Cartesian winding strategy) takes from a
// segment only when the point's x equals an end's x within the library's
// relative tolerance or lies strictly between the ends' x: a point whose x
// misses the extent by more than that is outside every segment's range and
// is not covered. Along y no such bound holds (a near-vertical segment
// narrower than one unit in the last place can count a point far above it
// as lying on it), so an extent apart only along y still leaves the two
// point tests to Boost.
#include "HLXVisionLib/Geometry/VPreparedPolygon.h"

#include "HLXVisionLib/Geometry/VLineSegment2D.h"

#include <boost/geometry.hpp>

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// Far wider than the 1e-8 box padding and Boost's relative tolerance.
double margin(double v)
{
    return 1e-7 * (1.0 + std::fabs(v));
}

// hi lies below lo by more than the margins of both.
bool below(double hi, double lo)
{
    return hi + margin(hi) < lo - margin(lo);
}

constexpr double k_segment_box_pad = 1e-8;

}  // namespace

VPreparedPolygon::VPreparedPolygon(const VContour& c) : contour(&c)
{
    const VPoint2DVec& p = c.inq_point_vec();
    const unsigned int n = p.inq_no_points();
    for (unsigned int i = 0; i < n; ++i) {
        const double x = p[i].x, y = p[i].y;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            finite = false;
            return;
        }
        if (i == 0) {
            min_x = max_x = x;
            min_y = max_y = y;
        } else {
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
}

const VContour::boost_polygon& VPreparedPolygon::inq_boost_polygon() const
{
    if (!has_polygon) {
        if (inq_closed())
            polygon = contour->to_boost_polygon();
        has_polygon = true;
    }
    return polygon;
}

double VPreparedPolygon::inq_area() const
{
    if (!has_area) {
        area = inq_closed() && contour->inq_no_points() >= 3 ? boost::geometry::area(inq_boost_polygon()) : 0.0;
        has_area = true;
    }
    return area;
}

bool VPreparedPolygon::outside_in_x(double x) const
{
    return finite && (below(x, min_x) || below(max_x, x));
}

bool VPreparedPolygon::inq_point_inside(const VPoint2D& p) const
{
    if (!inq_closed() || contour->inq_no_points() < 3 || outside_in_x(p.x))
        return false;
    const VContour::boost_polygon& ring = inq_boost_polygon();
    if (ring.outer().size() < 4)
        return false;
    return boost::geometry::covered_by(p.to_boost_point(), ring);
}

unsigned int VPreparedPolygon::inq_no_points_inside(const VPoint2DVec& p) const
{
    if (!inq_closed() || contour->inq_no_points() < 3)
        return 0;
    const VContour::boost_polygon& ring = inq_boost_polygon();
    if (ring.outer().size() < 4)
        return 0;
    unsigned int count = 0;
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        if (!outside_in_x(p[i].x) && boost::geometry::covered_by(p[i].to_boost_point(), ring))
            ++count;
    return count;
}

bool VPreparedPolygon::apart_in_x(const VPreparedPolygon& other) const
{
    return finite && other.finite && (below(max_x, other.min_x) || below(other.max_x, min_x));
}

bool VPreparedPolygon::apart_in_y(const VPreparedPolygon& other) const
{
    return finite && other.finite && (below(max_y, other.min_y) || below(other.max_y, min_y));
}

void VPreparedPolygon::prepare_segments() const
{
    if (has_segments)
        return;
    has_segments = true;
    if (contour == nullptr)
        return;
    segments = contour->inq_line_segments();
    const double e = k_segment_box_pad;
    boxes.reserve(4 * static_cast<size_t>(segments.inq_size()));
    for (unsigned int i = 0; i < segments.inq_size(); ++i) {
        const VLineSegment2D& s = segments[i];
        boxes.push_back(std::min(s.point_1.x, s.point_2.x) - e);
        boxes.push_back(std::max(s.point_1.x, s.point_2.x) + e);
        boxes.push_back(std::min(s.point_1.y, s.point_2.y) - e);
        boxes.push_back(std::max(s.point_1.y, s.point_2.y) + e);
    }
}

bool VPreparedPolygon::segments_cross(const VPreparedPolygon& other) const
{
    prepare_segments();
    other.prepare_segments();
    const unsigned int na = segments.inq_size(), nb = other.segments.inq_size();
    for (unsigned int i = 0; i < na; ++i) {
        const double* ba = &boxes[4 * static_cast<size_t>(i)];
        for (unsigned int j = 0; j < nb; ++j) {
            const double* bb = &other.boxes[4 * static_cast<size_t>(j)];
            // The padded boxes meet (the first test of inq_intersects, made
            // here from the boxes kept).
            if (ba[0] < bb[1] && bb[0] < ba[1] && ba[2] < bb[3] && bb[2] < ba[3] &&
                segments[i].inq_intersects(other.segments[j]))
                return true;
        }
    }
    return false;
}

bool VPreparedPolygon::inq_contours_overlap(const VPreparedPolygon& other) const
{
    if (!inq_has_points() || !other.inq_has_points() || apart_in_x(other) || apart_in_y(other))
        return false;
    if (contour->inq_closed() == other.contour->inq_closed() &&
        contour->inq_point_vec() == other.contour->inq_point_vec())
        return true;
    return segments_cross(other);
}

bool VPreparedPolygon::inq_polygons_overlap(const VPreparedPolygon& other) const
{
    if (!inq_has_points() || !other.inq_has_points() || apart_in_x(other))
        return false;
    if (!apart_in_y(other) && inq_contours_overlap(other))
        return true;
    return inq_point_inside(other.contour->inq_point(0)) || other.inq_point_inside(contour->inq_point(0));
}

double VPreparedPolygon::inq_intersection_area(const VPreparedPolygon& other) const
{
    if (!inq_closed() || !other.inq_closed())
        return 0.0;
    std::vector<VContour::boost_polygon> out;
    boost::geometry::intersection(inq_boost_polygon(), other.inq_boost_polygon(), out);
    double sum = 0.0;
    for (const VContour::boost_polygon& p : out)
        sum += boost::geometry::area(p);
    return sum;
}

}  // namespace HLXVisionLib
