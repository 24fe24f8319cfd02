// Contour distances, overlaps and positions: the worked squares and
// polylines, signed distances against cv::pointPolygonTest and open ones
// against boost::geometry::distance on seeded stars, self-intersection
// against boost::geometry::intersects, and positions on contours too short
// to hold one.
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/ring.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;

// The corners run along y0 first, so segment 0 is the y0 side, 1 the x1 side, 2 the y1 side, and
// 3, from (x0, y1) back to (x0, y0), exists only when closed. The expected segments and the order
// of intersections below depend on this numbering.
VContour square(double x0, double y0, double x1, double y1, bool closed = true)
{
    return VContour(VPoint2D(x0, y0), VPoint2D(x1, y0), VPoint2D(x1, y1), VPoint2D(x0, y1), closed);
}

// A coordinate on a 1/16 grid, exact in single precision, so OpenCV's float
// contour holds the same polygon.
double on_grid(double v)
{
    // Rounds to the nearest sixteenth: 3.14 * 16 is 50.24, which rounds to 50 and gives 3.125.
    return std::round(v * 16) / 16;
}

// A star around (cx, cy): alternating long and short spikes of seeded
// radii, or, with jagged, sorted random angles (a simple star-shaped
// polygon of uneven sides).
VContour star(unsigned int seed, double cx, double cy, bool jagged)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> r(20, 60), unit(0, 1);
    // n is 5 to 16, so a star has 10 to 32 vertices.
    const int n = 5 + static_cast<int>(rng() % 12);
    std::vector<double> angles;
    for (int k = 0; k < 2 * n; ++k)
        angles.push_back(jagged ? 2 * M_PI * unit(rng) : M_PI * k / n);
    // Ascending angles take the outline once around the centre; unsorted random angles would make
    // it cross itself. The evenly spaced angles are already in order.
    std::sort(angles.begin(), angles.end());
    std::vector<VPoint2D> p;
    for (int k = 0; k < 2 * n; ++k) {
        // Both branches draw exactly one radius. Without jagged the odd vertices are scaled to 8
        // to 24, against 20 to 60 for the even ones.
        const double radius = (k % 2 == 0 || jagged) ? r(rng) : r(rng) * 0.4;
        p.push_back(VPoint2D(on_grid(cx + radius * std::cos(angles[k])), on_grid(cy + radius * std::sin(angles[k]))));
    }
    return VContour(p, true);
}

// Copies the vertices alone; the closed flag is lost, and cv::pointPolygonTest treats the points
// as a closed polygon.
std::vector<cv::Point2f> cv_points(const VContour& c)
{
    std::vector<cv::Point2f> out;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        out.emplace_back(static_cast<float>(c.inq_points()[i].x), static_cast<float>(c.inq_points()[i].y));
    return out;
}

// The first point is not repeated at the end, so the closing side is absent and the result stands
// for an open contour only.
bg::model::linestring<BPoint> linestring_of(const VContour& c)
{
    bg::model::linestring<BPoint> out;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        out.push_back(BPoint(c.inq_points()[i].x, c.inq_points()[i].y));
    return out;
}

}  // namespace

// Pins the sign and the extension flag of inq_dist: negative inside a closed contour, unsigned for
// an open one, and with the flag set the end segments count as running on past the contour's ends.
TEST(VContourDistance, WorkedSquareAndSegment)
{
    const VContour sq = square(0, 0, 10, 10);
    EXPECT_DOUBLE_EQ(sq.inq_dist(VPoint2D(5, 5), false), -5);
    EXPECT_DOUBLE_EQ(sq.inq_dist(VPoint2D(5, 12), false), 2);
    const double on_edge = sq.inq_dist(VPoint2D(10, 5), false);
    EXPECT_EQ(on_edge, 0.0);
    // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign bit is tested on its own: the boundary
    // gives -0.0.
    EXPECT_TRUE(std::signbit(on_edge)) << "a boundary point counts as inside";
    // The same points open: never negative, and without the closing side
    // (1, 5) is five away from the nearest remaining one.
    EXPECT_DOUBLE_EQ(sq.inq_dist(VPoint2D(1, 5), false), -1);
    // The sides y = 0 and y = 10 are both 5 away and x = 10 is 9 away; the missing side x = 0
    // would have been 1 away.
    EXPECT_DOUBLE_EQ(square(0, 0, 10, 10, false).inq_dist(VPoint2D(1, 5), false), 5);

    const VContour seg(VPoint2D(0, 0), VPoint2D(10, 0), false);
    // Without extension the nearest point is the end (0, 0), at hypot(3, 4) = 5. With it the
    // segment's line y = 0 counts, which is 4 away.
    EXPECT_DOUBLE_EQ(seg.inq_dist(VPoint2D(-3, 4), false), 5);
    EXPECT_DOUBLE_EQ(seg.inq_dist(VPoint2D(-3, 4), true), 4);
    EXPECT_DOUBLE_EQ(seg.inq_dist(VPoint2D(13, -4), true), 4);
    // Extension reaches past the two ends only, not past inner joints.
    const VContour bend(VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), false);
    EXPECT_DOUBLE_EQ(bend.inq_dist(VPoint2D(-3, 4), true), 4);
    // The last segment, x = 10, is continued beyond (10, 10), leaving 14 - 10 = 4. Without
    // extension the end point itself is nearest, at hypot(4, 3) = 5.
    EXPECT_DOUBLE_EQ(bend.inq_dist(VPoint2D(14, 13), true), 4);
    EXPECT_DOUBLE_EQ(bend.inq_dist(VPoint2D(14, 13), false), 5);

    // Two equal points still form a segment, so the distance is the one to that point, hypot(3, 4)
    // = 5.
    EXPECT_EQ(VContour(VPoint2D(1, 1), VPoint2D(1, 1), false).inq_dist(VPoint2D(4, 5), false), 5);
    VContour one(false);
    one.add_point(VPoint2D(3, 3));
    // Fewer than two points make no segment to measure, and 1e30 is returned instead of a
    // distance, even though the single point here is only about 4.2 away.
    EXPECT_EQ(one.inq_dist(VPoint2D(0, 0), false), 1e30);
    EXPECT_EQ(VContour(true).inq_dist(VPoint2D(0, 0), true), 1e30);

    const VPoint2DVec probes(std::vector<VPoint2D>{VPoint2D(5, 5), VPoint2D(5, 12), VPoint2D(-2, 5)});
    // The overload for many points returns a column, one row per probe in the order of the probes,
    // with the same signs as the single-point form.
    const VArray d = sq.inq_dist(probes, false);
    ASSERT_EQ(d.inq_no_rows(), 3u);
    ASSERT_EQ(d.inq_no_cols(), 1u);
    EXPECT_DOUBLE_EQ(d.inq_data_ptr()[0], -5);
    EXPECT_DOUBLE_EQ(d.inq_data_ptr()[1], 2);
    EXPECT_DOUBLE_EQ(d.inq_data_ptr()[2], 2);
}

// OpenCV measures positive inside; the contour negative inside.
TEST(VContourDistance, ClosedDistanceMatchesPointPolygonTest)
{
    // One generator supplies the probes of every star, so changing the number of draws per star
    // shifts all later probes. The stars stay within 60 of (100, 100), which leaves room for
    // outside probes on every side.
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> coord(0, 200);
    int inside = 0, outside = 0;
    for (unsigned int seed = 0; seed < 24; ++seed) {
        const VContour c = star(seed, 100, 100, seed % 2 == 1);
        const std::vector<cv::Point2f> ref = cv_points(c);
        VPoint2DVec probes;
        for (int k = 0; k < 60; ++k)
            probes.push_back(VPoint2D(on_grid(coord(rng)), on_grid(coord(rng))));
        // Vertices and edge midpoints lie on the boundary.
        probes.push_back(c.inq_points()[0]);
        // The midpoint of two points on the 1/16 grid lies on a 1/32 grid, still exact in float,
        // so both libraries see it on the edge itself.
        probes.push_back((c.inq_points()[1] + c.inq_points()[2]) * 0.5);
        // The extension flag is set for every third seed, yet the results are held to the same
        // reference: a closed contour has no free ends, so the flag must change nothing.
        const VArray d = c.inq_dist(probes, seed % 3 == 0);
        for (unsigned int k = 0; k < probes.inq_no_points(); ++k) {
            const VPoint2D& p = probes[k];
            // Negating OpenCV's signed distance gives the contour's convention. Boundary probes
            // come out as zero and are therefore counted as outside below.
            const double expected =
                -cv::pointPolygonTest(ref, cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)), true);
            EXPECT_NEAR(c.inq_dist(p, false), expected, 1e-4) << "seed " << seed << " point " << p.x << "," << p.y;
            EXPECT_NEAR(d.inq_data_ptr()[k], expected, 1e-4);
            (expected < 0 ? inside : outside) += 1;
        }
    }
    // Guards the test itself: of the 24 * 62 = 1488 probes, enough must fall on each side for both
    // signs to be exercised.
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 100);
}

// Boost's distance to a linestring is never negative, so the comparison also checks that probes
// surrounded by the open outline get a positive result.
TEST(VContourDistance, OpenDistanceMatchesBoostDistance)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-20, 220);
    for (unsigned int seed = 0; seed < 12; ++seed) {
        VContour c = star(seed, 100, 100, true);
        // Clearing the flag drops the side from the last vertex to the first, which matches
        // linestring_of. Leaving it set would make inner probes negative.
        c.closed = false;
        const auto line = linestring_of(c);
        for (int k = 0; k < 50; ++k) {
            const VPoint2D p(coord(rng), coord(rng));
            EXPECT_NEAR(c.inq_dist(p, false), bg::distance(BPoint(p.x, p.y), line), 1e-9);
        }
    }
}

TEST(VContourDistance, ContourToContourSumsBothWays)
{
    const VContour a(VPoint2D(0, 0), VPoint2D(10, 0), false);
    const VContour b(VPoint2D(0, 3), VPoint2D(5, 3), VPoint2D(10, 3), false);
    // a's two points are 3 from b; b's three points are 3 from a: sums, so
    // 0.5 * 6 + 0.5 * 9, not a mean of 3.
    EXPECT_DOUBLE_EQ(a.inq_dist(b, true), 7.5);
    // The asymmetric form sums over the points of its first argument, measured to the segments of
    // the second: 3 + 3 here, and 3 + 3 + 3 with the arguments swapped.
    EXPECT_DOUBLE_EQ(VContour::inq_dist_asymmetric(a, b, false), 6);
    EXPECT_DOUBLE_EQ(VContour::inq_dist_asymmetric(b, a, true), 9);
    // An empty first contour adds no terms, so the sum is 0.
    EXPECT_EQ(VContour::inq_dist_asymmetric(VContour(), b, false), 0);
    // Points inside a closed contour count negative.
    const VContour inner = square(4, 4, 6, 6);
    // Each of the four inner corners lies 4 inside the nearest side of the outer square: 4 * -4 =
    // -16.
    EXPECT_DOUBLE_EQ(VContour::inq_dist_asymmetric(inner, square(0, 0, 10, 10), false), -16);
}

// These extremes are taken between the contours' points. The forms that take a vector combine the
// results of its contours, and empty input leaves the starting value: the largest double for a
// minimum, 0 for a maximum.
TEST(VContourDistance, PointToPointExtremes)
{
    const VContour a(VPoint2D(0, 0), VPoint2D(3, 0), false);
    const VContour b(VPoint2D(0, 4), VPoint2D(10, 4), false);
    const VContour far(VPoint2D(100, 0), VPoint2D(100, 1), false);
    EXPECT_DOUBLE_EQ(a.inq_distance_nearest(b), 4);
    EXPECT_DOUBLE_EQ(a.inq_distance_farthest(b), std::hypot(10, 4));
    EXPECT_DOUBLE_EQ(a.inq_distance_nearest(std::vector<VContour>{far, b}), 4);
    // The largest pair is (0, 0) to (100, 1); b alone would give hypot(10, 4).
    EXPECT_DOUBLE_EQ(a.inq_distance_farthest(std::vector<VContour>{far, b}), std::hypot(100, 1));
    const double largest = std::numeric_limits<double>::max();
    EXPECT_EQ(a.inq_distance_nearest(VContour()), largest);
    EXPECT_EQ(a.inq_distance_nearest(std::vector<VContour>{}), largest);
    EXPECT_EQ(a.inq_distance_farthest(VContour()), 0);
    EXPECT_EQ(a.inq_distance_farthest(std::vector<VContour>{}), 0);

    std::vector<VContour> left{a, far}, right{b};
    EXPECT_DOUBLE_EQ(VContour::inq_distance_nearest(left, right), 4);
    // Each contour of left by its nearest distance to right: a is 4 away,
    // far is the distance from (100, 1) to (10, 4); the larger wins.
    EXPECT_DOUBLE_EQ(VContour::inq_distance_largest(left, right), std::hypot(90, 3));
    std::vector<VContour> none;
    // With no contour on the left there is nothing to take the largest of, so the result is 0,
    // while the nearest distance of the same input is the largest double.
    EXPECT_EQ(VContour::inq_distance_largest(none, right), 0);
    EXPECT_EQ(VContour::inq_distance_nearest(none, right), largest);
}

TEST(VContourDistance, SegmentsAndNearestPoints)
{
    const VContour sq = square(0, 0, 10, 10);
    EXPECT_DOUBLE_EQ(sq.inq_distance_nearest(VLineSegment2D(VPoint2D(13, 2), VPoint2D(13, 8)), false), 3);
    // The segment starts inside the square and crosses the side x = 10, so the distance is 0.
    EXPECT_EQ(sq.inq_distance_nearest(VLineSegment2D(VPoint2D(5, 5), VPoint2D(15, 5)), false), 0);
    // The value for an empty contour is 1e10 here, not the 1e30 of the point distances; a caller
    // testing for one will miss the other.
    EXPECT_EQ(VContour().inq_distance_nearest(VLineSegment2D(VPoint2D(5, 5), VPoint2D(15, 5)), false), 1e10);

    // (12, 12) is equally near the corner on segments 1 and 2: the first wins.
    const VLineSegment2D s = sq.inq_closest_segment(VPoint2D(12, 12));
    EXPECT_EQ(s.point_1, VPoint2D(10, 0));
    EXPECT_EQ(s.point_2, VPoint2D(10, 10));
    // The nearest side is the closing one, which runs from the last vertex (0, 10) to the first
    // (0, 0), so point_1 is (0, 10).
    EXPECT_EQ(sq.inq_closest_segment(VPoint2D(-1, 5)).point_1, VPoint2D(0, 10));
    EXPECT_EQ(sq.inq_closest_point(VPoint2D(3, -4)), VPoint2D(3, 0));
    EXPECT_EQ(sq.inq_nearest_point_on_contour(VPoint2D(3, -4)), VPoint2D(3, 0));
    // The point projects beyond the end of both neighbouring sides, so the result is held at their
    // shared corner.
    EXPECT_EQ(sq.inq_nearest_point_on_contour(VPoint2D(14, 13)), VPoint2D(10, 10));

    const VLineSegment2D none = VContour().inq_closest_segment(VPoint2D(1, 1));
    EXPECT_FALSE(none.point_1.inq_is_set());
    VContour one(false);
    one.add_point(VPoint2D(2, 2));
    // The unset point compares equal to (0, 0), so equality can't tell it from a real result at
    // the origin; callers need inq_is_set.
    for (const VPoint2D& q : {one.inq_closest_point(VPoint2D(5, 5)), one.inq_nearest_point_on_contour(VPoint2D(5, 5))}) {
        EXPECT_FALSE(q.inq_is_set());
        EXPECT_EQ(q, VPoint2D(0, 0));
    }
    // A segment without length gives its end point, not a division by zero.
    const VContour dot(VPoint2D(2, 2), VPoint2D(2, 2), false);
    EXPECT_EQ(dot.inq_closest_point(VPoint2D(5, 6)), VPoint2D(2, 2));
    EXPECT_EQ(dot.inq_nearest_point_on_contour(VPoint2D(5, 6)), VPoint2D(2, 2));
}

// The expected vertex lies n / 2 places in the list from the vertex nearest the query. The
// distance between the two is not what decides.
TEST(VContourDistance, FarthestPointAround)
{
    std::vector<VPoint2D> p;
    for (int k = 0; k < 8; ++k)
        p.push_back(VPoint2D(10 * std::cos(M_PI * k / 4), 10 * std::sin(M_PI * k / 4)));
    const VContour oct(p, true);
    // The scaled query is nearest p[1], and 1 + 8 / 2 = 5. For p[6] the step goes back instead: 6
    // - 4 = 2.
    EXPECT_EQ(oct.inq_farthest_point_around(p[1] * 1.1), p[5]);
    EXPECT_EQ(oct.inq_farthest_point_around(p[6] * 0.9), p[2]);
    // Seven points: n / 2 is 3.
    const VContour seven(std::vector<VPoint2D>(p.begin(), p.begin() + 7), true);
    EXPECT_EQ(seven.inq_farthest_point_around(p[0]), p[3]);
    // Index 5 has no vertex three places ahead, so the expected one is 5 - 3 = 2; wrapping 5 + 3
    // modulo 7 would give 1.
    EXPECT_EQ(seven.inq_farthest_point_around(p[5]), p[2]);
    VContour single(false);
    single.add_point(VPoint2D(4, 4));
    EXPECT_EQ(single.inq_farthest_point_around(VPoint2D(0, 0)), VPoint2D(4, 4));
    const VPoint2D none = VContour(true).inq_farthest_point_around(VPoint2D(1, 1));
    EXPECT_FALSE(none.inq_is_set());
}

// The polygon test counts containment as overlap, in either order, while the contour test needs
// the outlines themselves to meet.
TEST(VContourOverlap, SquaresAndCrossings)
{
    const VContour big = square(0, 0, 10, 10), small = square(3, 3, 5, 5), apart = square(20, 20, 30, 30);
    const VContour crossing = square(8, 8, 12, 12);
    EXPECT_FALSE(big.inq_polygons_overlap(apart));
    EXPECT_FALSE(big.inq_contours_overlap(apart));
    EXPECT_TRUE(big.inq_polygons_overlap(small));
    EXPECT_TRUE(small.inq_polygons_overlap(big));
    EXPECT_FALSE(big.inq_contours_overlap(small));
    EXPECT_TRUE(big.inq_polygons_overlap(crossing));
    EXPECT_TRUE(big.inq_contours_overlap(crossing));
    // Coinciding outlines count as meeting.
    EXPECT_TRUE(big.inq_contours_overlap(big));
    // An open contour holds nothing: only crossings count for it.
    EXPECT_FALSE(square(3, 3, 5, 5, false).inq_polygons_overlap(square(0, 0, 10, 10, false)));
    EXPECT_FALSE(big.inq_polygons_overlap(VContour(true)));
    EXPECT_FALSE(VContour(true).inq_contours_overlap(VContour(true)));

    const VLineSegment2D through(VPoint2D(-5, 7), VPoint2D(15, 7));
    EXPECT_TRUE(big.inq_intersects_line_segment(through));
    EXPECT_FALSE(small.inq_intersects_line_segment(through));
    const VPoint2DVec x = big.inq_intersections(through);
    ASSERT_EQ(x.inq_no_points(), 2u);
    // Intersections come in the order of the contour's segments, not along the line: side 1 (x =
    // 10) is reported before side 3 (x = 0), though the line reaches x = 0 first.
    EXPECT_NEAR(x[0].x, 10, 1e-12);
    EXPECT_NEAR(x[0].y, 7, 1e-12);
    EXPECT_NEAR(x[1].x, 0, 1e-12);

    const VRect around(VPoint2D(2, 2), VPoint2D(6, 6));
    // A contour wholly within the rectangle counts. The big square, which surrounds the rectangle
    // without its outline touching it, does not.
    EXPECT_TRUE(small.inq_interescts_rectangle(around));
    EXPECT_FALSE(big.inq_interescts_rectangle(around));
}

TEST(VContourOverlap, SelfIntersection)
{
    EXPECT_FALSE(square(0, 0, 10, 10).inq_self_intersects());
    // Segment 0, (0, 0) to (10, 10), and segment 2, (10, 0) to (0, 10), cross at (5, 5).
    EXPECT_TRUE(VContour(VPoint2D(0, 0), VPoint2D(10, 10), VPoint2D(10, 0), VPoint2D(0, 10), true).inq_self_intersects());
    // The same four points open cross too (segments 0 and 2).
    EXPECT_TRUE(VContour(VPoint2D(0, 0), VPoint2D(10, 10), VPoint2D(10, 0), VPoint2D(0, 10), false).inq_self_intersects());
    // Neighbouring segments share a joint, and that alone is no self-intersection.
    EXPECT_FALSE(VContour(VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), false).inq_self_intersects());
    EXPECT_FALSE(VContour(true).inq_self_intersects());
}

// Closed contours of seeded stars (simple) and of seeded random point
// orders (mostly crossing) against Boost's self-intersection test of the
// ring.
TEST(VContourOverlap, SelfIntersectionMatchesBoost)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(0, 100);
    int crossing = 0, simple = 0;
    for (unsigned int seed = 0; seed < 200; ++seed) {
        VContour c;
        if (seed % 2 == 0) {
            c = star(seed, 50, 50, seed % 4 == 0);
        } else {
            std::vector<VPoint2D> p;
            const int n = 4 + static_cast<int>(rng() % 6);
            for (int k = 0; k < n; ++k)
                p.push_back(VPoint2D(coord(rng), coord(rng)));
            c = VContour(p, true);
        }
        bg::model::ring<BPoint> ring;
        for (unsigned int i = 0; i < c.inq_no_points(); ++i)
            ring.push_back(BPoint(c.inq_points()[i].x, c.inq_points()[i].y));
        // Boost's ring type is closed by default and expects the first point again at the end,
        // whereas VContour leaves the closing side to its flag.
        ring.push_back(ring.front());
        const bool expected = bg::intersects(ring);
        EXPECT_EQ(c.inq_self_intersects(), expected) << "seed " << seed;
        (expected ? crossing : simple) += 1;
    }
    EXPECT_GT(crossing, 40);
    // Half of the 200 seeds draw stars, so this bound also requires at least one random polygon
    // that doesn't cross itself.
    EXPECT_GT(simple, 100);
}

// A position is a segment number plus the fraction along that segment. 1.25 on the open contour is
// a quarter of segment 1, from (4, 0) to (4, 4), hence (4, 1). Positions outside the range
// extrapolate the first or last segment: 2.5 is 1.5 times segment 1, hence (4, 6). On the closed
// contour 3.5 extends the closing side to (-2, -2) and doesn't wrap round to the start.
TEST(VContourPosition, WorkedPositions)
{
    const VContour open(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(4, 4), false);
    VContour closed_c = open;
    closed_c.closed = true;
    struct Case {
        const VContour* c;
        double pos;
        VPoint2D expected;
        // The list index at which the point would be inserted, not the segment number: 0 goes in
        // front of the first point, 3 after the last of three.
        int index;
    } cases[] = {
        {&open, 1.25, VPoint2D(4, 1), 2},   {&open, -0.5, VPoint2D(-2, 0), 0}, {&open, 2.5, VPoint2D(4, 6), 3},
        {&open, 0, VPoint2D(0, 0), 1},      {&open, 2, VPoint2D(4, 4), 3},     {&closed_c, 2.5, VPoint2D(2, 2), 3},
        {&closed_c, 0.5, VPoint2D(2, 0), 1}, {&closed_c, 3.5, VPoint2D(-2, -2), 3},
    };
    for (const Case& k : cases) {
        // Starting from -7, a value no case expects, shows that the call wrote the index.
        int index = -7;
        const VPoint2D p = k.c->inq_point_at_pos_along_contour(k.pos, &index);
        EXPECT_NEAR(p.x, k.expected.x, 1e-12) << k.pos;
        EXPECT_NEAR(p.y, k.expected.y, 1e-12) << k.pos;
        EXPECT_TRUE(p.inq_is_set());
        EXPECT_EQ(index, k.index) << k.pos;
    }
    EXPECT_EQ(open.inq_point_at_pos_along_contour(1.25), VPoint2D(4, 1));

    VContour grown = open;
    EXPECT_TRUE(grown.insert_point_at_pos_along_contour(0.5));
    EXPECT_EQ(grown, VContour(VPoint2D(0, 0), VPoint2D(2, 0), VPoint2D(4, 0), VPoint2D(4, 4), false));
    // Segment 0 now runs from (0, 0) to (2, 0), so position -1 lies one whole segment before the
    // start, at (-2, 0), and becomes the new first point.
    EXPECT_TRUE(grown.insert_point_at_pos_along_contour(-1));
    EXPECT_EQ(grown.inq_points()[0], VPoint2D(-2, 0));

    double dist = -1;
    // The point projects onto segment 0 at x = 3 of 4, hence 0.75; the output distance is the
    // remaining 1.
    EXPECT_DOUBLE_EQ(open.inq_approximate_pos_along_contour(VPoint2D(3, -1), &dist), 0.75);
    EXPECT_DOUBLE_EQ(dist, 1);
    EXPECT_DOUBLE_EQ(open.inq_approximate_pos_along_contour(VPoint2D(5, 2)), 1.5);
    // Not clamped: beyond the end of the nearest segment.
    EXPECT_DOUBLE_EQ(open.inq_approximate_pos_along_contour(VPoint2D(-3, 0), &dist), -0.75);
    // The position is extrapolated, but the distance is measured to the segment's end (0, 0); to
    // the extended line it would be 0.
    EXPECT_DOUBLE_EQ(dist, 3);
}

// A point placed at a position reads back at that position, on seeded
// stars, open and closed.
TEST(VContourPosition, PositionsRoundTrip)
{
    std::mt19937 rng(11);
    for (unsigned int seed = 0; seed < 10; ++seed) {
        VContour c = star(seed, 0, 0, false);
        c.closed = seed % 2 == 0;
        // A closed contour has as many segments as points, an open one has one fewer.
        const double segments = c.inq_no_points() - (c.closed ? 0 : 1);
        std::uniform_real_distribution<double> pos(0.01, segments - 0.01);
        for (int k = 0; k < 30; ++k) {
            const double s = pos(rng);
            // Near a whole number the point sits by a joint, where rounding could decide which of
            // the two segments is nearest, so such draws are skipped.
            if (std::abs(s - std::round(s)) < 0.01)
                continue;
            const VPoint2D p = c.inq_point_at_pos_along_contour(s);
            double dist = -1;
            EXPECT_NEAR(c.inq_approximate_pos_along_contour(p, &dist), s, 1e-9);
            EXPECT_NEAR(dist, 0, 1e-9);
        }
    }
}

// Walks the segments by length, not by position number. A distance of 6 uses up the 4 of segment 0
// and 2 of the 4 of segment 1, giving index 1 and t = 0.5.
TEST(VContourPosition, SegmentAtArcLength)
{
    const VContour open(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(4, 4), false);
    struct Case {
        double d;
        int index;
        double t;
    } cases[] = {{6, 1, 0.5}, {0, 0, 0}, {-3, 0, 0}, {10, 2, 1.5}, {2, 0, 0.5}, {4, 0, 1}, {8, 1, 1}};
    for (const Case& k : cases) {
        double t = -9;
        EXPECT_EQ(open.inq_line_segment_index_at_dist(k.d, &t), k.index) << k.d;
        EXPECT_DOUBLE_EQ(t, k.t) << k.d;
    }
    // Closed: the closing segment (length 4 sqrt 2) comes third.
    VContour closed_c = open;
    closed_c.closed = true;
    double t = 0;
    EXPECT_EQ(closed_c.inq_line_segment_index_at_dist(8 + 2 * std::sqrt(2.0), &t), 2);
    EXPECT_NEAR(t, 0.5, 1e-12);
    // A repeated point makes a segment of no length: it is stepped over.
    const VContour repeat(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(4, 0), VPoint2D(4, 4), false);
    EXPECT_EQ(repeat.inq_line_segment_index_at_dist(5, &t), 2);
    EXPECT_DOUBLE_EQ(t, 0.25);
    const VContour ends_still(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(4, 0), false);
    // The distance runs past the end and the last segment has no length to divide by, so t is 1.
    EXPECT_EQ(ends_still.inq_line_segment_index_at_dist(9, &t), 2);
    EXPECT_DOUBLE_EQ(t, 1);
}

// Too few points for a position: 0 or the unset point with a warning,
// never a point read from outside the contour.
TEST(VContourPosition, TooFewPointsGiveNeutralResults)
{
    VContour one(false);
    one.add_point(VPoint2D(5, 5));
    for (const VContour& c : {VContour(false), VContour(true), one}) {
        // Declared inside the loop so that each contour has to raise its own warnings.
        visiontest::Messages messages;
        int index = 9;
        const VPoint2D p = c.inq_point_at_pos_along_contour(0.5, &index);
        EXPECT_FALSE(p.inq_is_set());
        EXPECT_EQ(p, VPoint2D(0, 0));
        EXPECT_EQ(index, 0);
        EXPECT_TRUE(
            messages.has("VContour::inq_point_at_pos_along_contour -- the contour has fewer than two points\n"));

        double dist = 0;
        EXPECT_EQ(c.inq_approximate_pos_along_contour(VPoint2D(1, 1), &dist), 0);
        // The output distance is set even on failure, to the same 1e30 that inq_dist gives without
        // segments.
        EXPECT_EQ(dist, 1e30);
        EXPECT_TRUE(messages.has("VContour::inq_approximate_pos_along_contour -- the contour has no segments\n"));

        double t = 9;
        EXPECT_EQ(c.inq_line_segment_index_at_dist(3, &t), 0);
        EXPECT_EQ(t, 0);

        VContour copy = c;
        // A failed insertion reports false and leaves the contour as it was.
        EXPECT_FALSE(copy.insert_point_at_pos_along_contour(0.5));
        EXPECT_EQ(copy, c);
    }
    const VContour open(VPoint2D(0, 0), VPoint2D(4, 0), false);
    visiontest::Messages messages;
    int index = 5;
    // Two points would be enough here, so it is the position alone that is refused; the index is
    // still reset to 0.
    EXPECT_FALSE(open.inq_point_at_pos_along_contour(std::nan(""), &index).inq_is_set());
    EXPECT_EQ(index, 0);
    // HUGE_VAL is infinity and is refused like NaN, while a large finite position is accepted
    // below.
    EXPECT_FALSE(open.inq_point_at_pos_along_contour(HUGE_VAL).inq_is_set());
    double t = 3;
    EXPECT_EQ(open.inq_line_segment_index_at_dist(std::nan(""), &t), 0);
    EXPECT_EQ(t, 0);
    EXPECT_TRUE(messages.has("VContour::inq_point_at_pos_along_contour -- the position is not finite\n"));
    EXPECT_TRUE(messages.has("VContour::inq_line_segment_index_at_dist -- the distance is not finite\n"));
    // Two points are enough: far positions extrapolate along the one segment.
    EXPECT_EQ(open.inq_point_at_pos_along_contour(1e6), VPoint2D(4e6, 0));
}
