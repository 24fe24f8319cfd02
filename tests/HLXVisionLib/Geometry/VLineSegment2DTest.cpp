/*
 * Checks line segments and lists of segments: distances, sides, angles, intersections, clipping to
 * a rectangle, subdivision, drawing into an array and the binary stream record. Most cases use
 * small integer coordinates whose answers can be worked out by hand, many of them on one shared
 * horizontal segment from (0, 0) to (10, 0). Random crossings are compared with Boost.Geometry,
 * away from end point contacts. The list tests build chains from contours and segments, then check
 * that shared vertices are reported once and that a written list reads back equal.
 */
#include "HLXVisionLib/Geometry/VLineSegment2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>

#include <cmath>
#include <random>

using namespace HLXVisionLib;
using arraytest::ByteStream;
using arraytest::stream_bytes;

namespace {

// Turns pairs of hex digits into raw bytes, so "4120" gives the two bytes 0x41 and 0x20. A last
// unpaired digit is dropped by the i + 1 bound, and std::stoi throws if a pair does not start with
// a hex digit.
std::string hex_bytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

const VLineSegment2D base(VPoint2D(0, 0), VPoint2D(10, 0));

}  // namespace

TEST(VLineSegment2D, DistancesSidesAndAngles)
{
    double t = 0;
    // The two flags let the segment run on past point_1 and past point_2. Clamped, (-3, 4) is
    // nearest to (0, 0), at distance 5. With the first flag set only the perpendicular distance 4
    // counts, and t is the unclamped fraction -3 / 10.
    EXPECT_EQ(base.inq_dist(VPoint2D(-3, 4), false, false, &t), 5);
    EXPECT_EQ(base.inq_dist(VPoint2D(-3, 4), true, false, &t), 4);
    EXPECT_DOUBLE_EQ(t, -0.3);
    EXPECT_EQ(base.inq_dist(VPoint2D(13, 4), false, true), 4);
    // Left means smaller y for a segment that runs towards +x, as in image coordinates with y
    // pointing down.
    EXPECT_TRUE(base.inq_is_left_of_segment(VPoint2D(5, -2), 0));
    EXPECT_TRUE(base.inq_is_right_of_segment(VPoint2D(5, 2)));
    EXPECT_EQ(base.inq_angle(), 0);
    EXPECT_DOUBLE_EQ(VLineSegment2D(VPoint2D(0, 0), VPoint2D(0, 10)).inq_angle(), M_PI / 2);
    // The other segment points at 135 degrees, yet the answer is 45: the angle is taken between
    // undirected lines and folded to the acute one.
    EXPECT_DOUBLE_EQ(base.inq_angle_in_degrees(VLineSegment2D(VPoint2D(0, 0), VPoint2D(-3, 3))), 45);
    EXPECT_EQ(base.inq_angle_in_degrees(base), 0);
    EXPECT_EQ(base.inq_normal(false), VPoint2D(0, 1));
    EXPECT_EQ(base.inq_normal(true), VPoint2D(0, -1));
    EXPECT_EQ(base.inq_midpoint(), VPoint2D(5, 0));
    // The nearest point is clamped to the end (10, 0), while the projection below continues along
    // the line to (12, 0).
    EXPECT_EQ(base.inq_nearest_point(VPoint2D(12, 3)), VPoint2D(10, 0));
    EXPECT_EQ(base.project_onto_segment(VPoint2D(12, 3)), VPoint2D(12, 0));
    EXPECT_TRUE(base.inq_is_on_segment(VPoint2D(4, 0)));
    // An end point does not count as on the segment, although it is at distance zero.
    EXPECT_FALSE(base.inq_is_on_segment(VPoint2D(0, 0)));
    EXPECT_FALSE(base.inq_is_on_segment(VPoint2D(11, 0)));

    // One point lies left, one lies on the segment and two lie right, (-3, 4) included, since
    // sides are judged against the endless line. That gives 1 left, 1 + 1 = 2 left or on, and 2 +
    // 1 = 3 right or on.
    const VPoint2DVec pts(VPoint2D(5, -2), VPoint2D(5, 2), VPoint2D(5, 0), VPoint2D(-3, 4));
    EXPECT_EQ(base.inq_points_left_of_segment(pts).inq_no_points(), 1u);
    EXPECT_EQ(base.inq_points_left_or_on_segment(pts).inq_no_points(), 2u);
    EXPECT_EQ(base.inq_points_right_or_on_segment(pts).inq_no_points(), 3u);
    const VArray d = base.inq_dist(pts, false, false);
    EXPECT_EQ(d.inq_no_rows(), 1u);
    EXPECT_EQ(arraytest::values(d), (std::vector<double>{2, 2, 0, 5}));
    // A segment of zero length has no direction to project on, so the distance is the one to its
    // single point: sqrt(3 * 3 + 4 * 4) = 5. The single-point and the list form must agree on it.
    const VLineSegment2D point(VPoint2D(1, 1), VPoint2D(1, 1));
    EXPECT_EQ(point.inq_dist(VPoint2D(4, 5), false, false), 5);
    EXPECT_EQ(arraytest::values(point.inq_dist(VPoint2DVec(VPoint2D(4, 5)), false, false)), (std::vector<double>{5}));
}

TEST(VLineSegment2D, Intersections)
{
    const VLineSegment2D chain(VPoint2D(10, 0), VPoint2D(10, 10));
    // Contact at end points is not symmetric. A segment that starts where base ends counts as
    // crossing it, but one that shares base's start (0, 0) does not.
    EXPECT_TRUE(base.inq_intersects(chain));
    EXPECT_FALSE(base.inq_intersects(VLineSegment2D(VPoint2D(0, 0), VPoint2D(3, 7))));
    EXPECT_FALSE(base.inq_intersects(VLineSegment2D(VPoint2D(0, 1), VPoint2D(10, 1))));
    const VLineSegment2D d1(VPoint2D(0, 0), VPoint2D(4, 4)), d2(VPoint2D(0, 4), VPoint2D(4, 0));
    EXPECT_TRUE(d1.inq_intersects(d2));
    EXPECT_EQ(d1.inq_intersection(d2), VPoint2D(2, 2));
    EXPECT_TRUE(d1.inq_intersects_new(d2));
    EXPECT_EQ(d1.inq_intersection_new(d2), VPoint2D(2, 2));
    const VLineSegment2D overlap(VPoint2D(5, 0), VPoint2D(15, 0));
    // Collinear overlap counts as intersecting but has no single crossing point, so
    // inq_intersection returns a point with set_flag false. A true inq_intersects therefore does
    // not promise a usable point.
    EXPECT_TRUE(base.inq_intersects(overlap));
    EXPECT_FALSE(base.inq_intersection(overlap).set_flag);
    // The line x = 0 meets base only at its start, which does not count here either; x = 3 meets
    // it inside.
    EXPECT_FALSE(base.inq_intersection(VLine2D(VPoint2D(0, -1), VPoint2D(0, 1))).set_flag);
    EXPECT_EQ(base.inq_intersection(VLine2D(VPoint2D(3, -1), VPoint2D(3, 1))), VPoint2D(3, 0));
    EXPECT_EQ(base.inq_dist(VLineSegment2D(VPoint2D(3, 2), VPoint2D(4, 5))), 2);
    EXPECT_EQ(base.inq_dist(d2), 0);

    // Crossings of random segment pairs away from contact against Boost.
    using bp = boost::geometry::model::d2::point_xy<double>;
    using bs = boost::geometry::model::segment<bp>;
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> u(-10, 10);
    int crossings = 0;
    for (int i = 0; i < 4000; ++i) {
        // The order in which the four u(gen) calls run is unspecified in C++, so the pairs may
        // differ between compilers. Both libraries still get the same coordinates, and the checks
        // do not rely on particular pairs.
        const VLineSegment2D a(VPoint2D(u(gen), u(gen)), VPoint2D(u(gen), u(gen)));
        const VLineSegment2D b(VPoint2D(u(gen), u(gen)), VPoint2D(u(gen), u(gen)));
        // Skip near contacts: an end point within 1e-6 of the other segment.
        if (a.inq_dist(b.point_1, false, false) < 1e-6 || a.inq_dist(b.point_2, false, false) < 1e-6 ||
            b.inq_dist(a.point_1, false, false) < 1e-6 || b.inq_dist(a.point_2, false, false) < 1e-6)
            continue;
        std::vector<bp> out;
        boost::geometry::intersection(bs(bp(a.point_1.x, a.point_1.y), bp(a.point_2.x, a.point_2.y)),
                                      bs(bp(b.point_1.x, b.point_1.y), bp(b.point_2.x, b.point_2.y)), out);
        // Contacts were skipped because Boost counts them at either end, unlike inq_intersects.
        // The pairs left either cross at one inner point or do not meet.
        ASSERT_EQ(a.inq_intersects(b), !out.empty()) << i;
        if (!out.empty()) {
            ++crossings;
            const VPoint2D x = a.inq_intersection(b);
            EXPECT_NEAR(x.x, out[0].x(), 1e-9);
            EXPECT_NEAR(x.y, out[0].y(), 1e-9);
        }
    }
    // Guards against a loop that passes because hardly any pair crossed. About 23 percent of
    // random pairs in a square cross, some 900 of 4000.
    EXPECT_GT(crossings, 300);
}

TEST(VLineSegment2D, RectanglesSubdivisionAndRaster)
{
    visiontest::Messages messages;
    const VRect r(VPoint2D(5, 5), 10, 10, 0);
    const VLineSegment2D half(VPoint2D(5, 5), VPoint2D(15, 5));
    const VLineSegment2D in = half.inq_segment_within_rect(r);
    // The first side in the order corner 1-2, 2-4, 4-3, 3-1 whose crossing
    // the rectangle contains is taken, whichever way it lies from the
    // inside end: here the left side.
    EXPECT_EQ(in.point_1, VPoint2D(5, 5));
    EXPECT_EQ(in.point_2, VPoint2D(0, 5));
    EXPECT_EQ(in.inq_length(), 5);
    // Here point_1 is the outside end, so it is the one replaced. The line falls by 0.2 per unit
    // of x and reaches y = 5.2 + 15 * 0.2 = 8.2 at the left side x = 0.
    const VLineSegment2D down = VLineSegment2D(VPoint2D(15, 5.2), VPoint2D(5, 7.2)).inq_segment_within_rect(r);
    EXPECT_EQ(down.point_1, VPoint2D(0, 8));  // (0, 8.2) rounded
    EXPECT_EQ(down.point_2, VPoint2D(5, 7.2));
    EXPECT_EQ(VLineSegment2D(VPoint2D(20, 20), VPoint2D(30, 30)).inq_segment_within_rect(r), VLineSegment2D());
    EXPECT_TRUE(half.inq_overlaps(r));
    EXPECT_FALSE(VLineSegment2D(VPoint2D(20, 20), VPoint2D(30, 30)).inq_overlaps(r));
    EXPECT_EQ(half.inq_rect().width, 10);

    const VLineSegment2D eight(VPoint2D(0, 0), VPoint2D(8, 0));
    // Four pieces need five points, both ends included. Zero pieces gives an empty result and a
    // warning.
    const std::vector<VPoint2D> eq = eight.inq_equidistant_points(4);
    EXPECT_EQ(eq, (std::vector<VPoint2D>{{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}}));
    EXPECT_TRUE(eight.inq_equidistant_points(0).empty());
    EXPECT_TRUE(messages.has("VLineSegment2D::inq_equidistant_points -- no_seg should be greater than zero"));
    const VLineSegment2DVec pieces = eight.inq_subdivide(4);
    ASSERT_EQ(pieces.inq_size(), 4u);
    for (const VLineSegment2D& s : pieces)
        EXPECT_EQ(s.inq_length(), 2);
    EXPECT_EQ(pieces[1].point_2, pieces[2].point_1);
    EXPECT_EQ(eight.inq_subdivide(0).inq_size(), 0u);
    VLineSegment2DVec list(eight);
    // The in-place form replaces the segments by their pieces, so zero pieces leaves the list
    // empty.
    list.subdivide(0);
    EXPECT_EQ(list.inq_size(), 0u);

    VArray map(10, 10);
    VLineSegment2D(VPoint2D(0.5, 0.5), VPoint2D(5.5, 0.5)).update_line_segment_map(&map, 7);
    for (unsigned int c = 0; c < 10; ++c)
        EXPECT_EQ(*map.inq_data_ptr(0, c), c < 5 ? 7 : 0) << c;
    // Five cells of 7 make 35, which shows that no other row was touched.
    EXPECT_EQ(map.inq_sum_all(), 35);
    // A segment that runs far beyond the array writes only inside it.
    VArray far(4, 6);
    // The ends cannot be turned into 32-bit indices, and stepping cell by cell from -1e12 would
    // not finish in reasonable time.
    VLineSegment2D(VPoint2D(-1e12, 2), VPoint2D(1e12, 2)).update_line_segment_map(&far, 1);
    for (unsigned int c = 0; c < 6; ++c)
        EXPECT_EQ(*far.inq_data_ptr(2, c), 1) << c;
    EXPECT_EQ(VLineSegment2D(VPoint2D(0, 0), VPoint2D(0, 3)).inq_segment_as_image(5, 5).inq_no_rows(), 5u);

    const VLineSegment2D scaled = eight.inq_rescale(0.5);
    EXPECT_EQ(scaled.point_2, VPoint2D(4, 0));
    EXPECT_EQ(scaled.inq_length(), 4);
    EXPECT_EQ(eight.to_qlinef().x2(), 8);
}

TEST(VLineSegment2DVec, ChainsAndIntersections)
{
    const VPoint2D p(0, 0), q(4, 0), r(0, 4);
    const VContour triangle(p, q, r, true);
    const VLineSegment2DVec closed(triangle);
    // The closed triangle has three segments, and its start point is not repeated at the end. The
    // open contour has two segments but the same three points.
    EXPECT_EQ(closed.inq_points(), VPoint2DVec(p, q, r));
    EXPECT_EQ(VLineSegment2DVec(VContour(p, q, r, false)).inq_points(), VPoint2DVec(p, q, r));
    EXPECT_EQ(VLineSegment2DVec(VLineSegment2D(p, q)).inq_points(), VPoint2DVec(p, q));
    EXPECT_EQ(VLineSegment2DVec(VLineSegment2D(p, q)).inq_subdivide(4).inq_points().inq_no_points(), 5u);

    // A chain crossed exactly at its shared vertex reports it once.
    const VLineSegment2DVec chain(std::vector<VLineSegment2D>{VLineSegment2D(VPoint2D(0, 0), VPoint2D(2, 2)),
                                                              VLineSegment2D(VPoint2D(2, 2), VPoint2D(4, 0))});
    const VPoint2DVec hits = chain.inq_intersections(VLineSegment2D(VPoint2D(2, 0), VPoint2D(2, 5)));
    ASSERT_EQ(hits.inq_no_points(), 1u);
    EXPECT_EQ(hits[0], VPoint2D(2, 2));
    // A QLineF is taken as an endless line: it stops at x = 1, yet the crossing at (3, 1) on the
    // second segment is reported too.
    const VPoint2DVec qt = chain.inq_intersections(QLineF(0, 1, 1, 1));
    EXPECT_EQ(qt, VPoint2DVec(VPoint2D(1, 1), VPoint2D(3, 1)));

    EXPECT_EQ(closed.inq_min_distance(VPoint2D(2, -3)), 3);
    // With no segment to measure, the start value 1e20 comes back. The perpendicular form uses
    // 1e10 when no pair counts, so callers must treat both as "none".
    EXPECT_EQ(VLineSegment2DVec().inq_min_distance(VPoint2D(0, 0)), 1e20);
    EXPECT_EQ(VLineSegment2DVec(VLineSegment2D(p, q)).inq_min_perpindicular_distance(
                  VLineSegment2DVec(VLineSegment2D(VPoint2D(-5, 5), VPoint2D(5, 5)))),
              1e10);
    EXPECT_DOUBLE_EQ(VLineSegment2DVec(VLineSegment2D(p, q))
                         .inq_min_perpindicular_distance(
                             VLineSegment2DVec(VLineSegment2D(VPoint2D(-5, -0.5), VPoint2D(5, -0.5)))),
                     0.5);
    EXPECT_EQ((closed + closed).inq_size(), 6u);
}

TEST(VLineSegment2DVec, StreamRecordIsByteExact)
{
    // Golden bytes: python3 -c "import struct; print((struct.pack('>I', 3) + b''.join(
    //   struct.pack('>ffBffB', *s) for s in [(0,0,1,10,0,1), (10,0,1,10,5.5,1),
    //   (10,5.5,1,-1.25,0,0)])).hex())"
    const VLineSegment2DVec list(std::vector<VLineSegment2D>{
        VLineSegment2D(VPoint2D(0, 0), VPoint2D(10, 0)), VLineSegment2D(VPoint2D(10, 0), VPoint2D(10, 5.5)),
        VLineSegment2D(VPoint2D(10, 5.5), VPoint2D(-1.25, 0, false))});
    const std::string bytes = stream_bytes([&](ZWStream& s) { list.write_to_stream(s); });
    // 4 bytes of count, then 18 per segment (two points of two floats and a flag byte): 4 + 3 * 18
    // = 58. Numbers are big-endian, and all coordinates here are exact in single precision, so the
    // list read back can be compared for equality.
    EXPECT_EQ(bytes.size(), 58u);
    EXPECT_EQ(bytes, hex_bytes("000000030000000000000000014120000000000000014120000000000000014120000040b000000141"
                               "20000040b0000001bfa000000000000000"));
    VLineSegment2DVec back;
    ByteStream in(bytes);
    ASSERT_TRUE(back.read_from_stream(*in));
    EXPECT_EQ(back, list);
    // The record holds only the end points and flags, so length and vector must be worked out
    // again on reading.
    EXPECT_EQ(back[1].inq_length(), 5.5);
    EXPECT_EQ(back[1].vector, VPoint2D(0, 5.5));

    // A huge count with no data, a count of two with no data, one segment cut to 16 of its 18
    // bytes, and a count of a single byte. Each list starts with three segments, so a size of 0
    // shows that a failed read leaves no old or partial content.
    for (const std::string& hex : {std::string("ffffffff"), std::string("00000002"),
                                   std::string("0000000100000000000000000141200000000000"), std::string("00")}) {
        VLineSegment2DVec bad = list;
        ByteStream b(hex_bytes(hex));
        EXPECT_FALSE(bad.read_from_stream(*b)) << hex;
        EXPECT_EQ(bad.inq_size(), 0u) << hex;
    }
}
