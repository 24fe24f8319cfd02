// The distance of a point to a turned rectangle, checked against
// Boost.Geometry's point-to-polygon distance (0 within the polygon).
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <random>

using namespace HLXVisionLib;

namespace {

using bpoint = boost::geometry::model::d2::point_xy<double>;
using bpolygon = boost::geometry::model::polygon<bpoint>;

bpolygon to_boost(const VRect& r)
{
    bpolygon poly;
    for (const VPoint2D& c : r.inq_corners())
        boost::geometry::append(poly.outer(), bpoint(c.x, c.y));
    boost::geometry::append(poly.outer(), bpoint(r.inq_corner1().x, r.inq_corner1().y));
    boost::geometry::correct(poly);
    return poly;
}

}  // namespace

TEST(VPoint2DRectDistance, CasesOfAnUprightRectangle)
{
    // 20 x 10 about (50, 50): x in [40, 60], y in [45, 55].
    const VRect r(VPoint2D(50, 50), 20, 10, 0.0);
    struct Case {
        VPoint2D p;
        double expected;
    };
    const Case cases[] = {
        {VPoint2D(50, 50), 0.0},  // centre
        {VPoint2D(60, 55), 0.0},  // corner
        {VPoint2D(40, 50), 0.0},  // on an edge
        {VPoint2D(63, 50), 3.0},  // beyond the right edge
        {VPoint2D(50, 41), 4.0},  // above the top edge
        {VPoint2D(63, 59), 5.0},  // off a corner: (3, 4)
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.p.inq_dist_to_rect(r), c.expected) << c.p.x << ", " << c.p.y;
}

TEST(VPoint2DRectDistance, TurnedRectanglesAgreeWithBoostGeometry)
{
    std::mt19937 rng(64);
    std::uniform_real_distribution<double> pos(-100.0, 100.0), size(0.5, 80.0), angle(-M_PI, M_PI);
    int inside = 0;
    for (int i = 0; i < 400; ++i) {
        const VRect r(VPoint2D(pos(rng), pos(rng)), size(rng), size(rng), angle(rng));
        const VPoint2D p(pos(rng), pos(rng));
        const double expected = boost::geometry::distance(bpoint(p.x, p.y), to_boost(r));
        if (expected == 0.0)
            ++inside;
        EXPECT_NEAR(p.inq_dist_to_rect(r), expected, 1e-9) << i;
        EXPECT_EQ(p.inq_dist_to_rect(r), r.inq_dist(p));
    }
    // Both branches were visited.
    EXPECT_GT(inside, 10);
    EXPECT_LT(inside, 390);
}
