// Areas of closed contours and their boolean combinations through
// Boost.Geometry.
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPreparedPolygon.h"

#include <boost/geometry.hpp>

#include <vector>

namespace HLXVisionLib {

namespace {

// A boolean result can be several separate polygons, so their areas are added up. Boost.Geometry's
// area of a polygon already takes off its holes: a 10 x 10 square with a 2 x 2 hole adds 96. An
// empty list gives 0.
double summed_area(const std::vector<VContour::boost_polygon>& polygons)
{
    double a = 0;
    for (const VContour::boost_polygon& p : polygons)
        a += boost::geometry::area(p);
    return a;
}

}  // namespace

double VContour::inq_area() const
{
    return VPreparedPolygon(*this).inq_area();
}

double VContour::inq_intersection_area(const VContour& other) const
{
    return VPreparedPolygon(*this).inq_intersection_area(VPreparedPolygon(other));
}

// Overlap counts once: two 2 x 2 squares sharing a 1 x 1 corner give 7, not 8. An open contour has
// no area here, so with one closed contour the result is that contour's own area.
double VContour::inq_union_area(const VContour& other) const
{
    if (closed && other.closed) {
        std::vector<boost_polygon> out;
        boost::geometry::union_(to_boost_polygon(), other.to_boost_polygon(), out);
        return summed_area(out);
    }
    if (closed)
        return inq_area();
    if (other.closed)
        return other.inq_area();
    return 0.0;
}

VContourVec VContour::inq_contour_comparison(const VContour& other, CONTOUR_COMPARISON_TYPE t) const
{
    VContourVec result;
    // One open contour empties the result for every comparison type, even a union, where
    // inq_union_area still counts the closed one.
    if (!closed || !other.closed)
        return result;
    const boost_polygon a = to_boost_polygon(), b = other.to_boost_polygon();
    std::vector<boost_polygon> out;
    switch (t) {
    case CONTOUR_UNION:
        boost::geometry::union_(a, b, out);
        break;
    case CONTOUR_DIFFERENCE:
        // The order of the operands matters here: this keeps what lies in a and not in b.
        boost::geometry::difference(a, b, out);
        break;
    case CONTOUR_INTERSECTION:
        boost::geometry::intersection(a, b, out);
        break;
    }
    // Each output polygon becomes one contour, so a bar cut across its middle by a difference
    // gives two.
    for (const boost_polygon& p : out) {
        VContour c;
        c.convert_from_boost_polygon(p);
        result.push_back(c);
    }
    return result;
}

VContourVec VContour::inq_union(const VContour& other) const
{
    return inq_contour_comparison(other, CONTOUR_UNION);
}

VContourVec VContour::inq_difference(const VContour& other) const
{
    return inq_contour_comparison(other, CONTOUR_DIFFERENCE);
}

VContourVec VContour::inq_intersection(const VContour& other) const
{
    return inq_contour_comparison(other, CONTOUR_INTERSECTION);
}

}  // namespace HLXVisionLib
