/*
 * Checks VContour against values worked out by hand and, for outlines taken from real pictures,
 * against OpenCV run on the same masks. Small helpers turn contours into plain coordinate pairs
 * and hex text into bytes, so expected results can be written as literals. The tests share one
 * constant closed square and copy it before changing it, so they do not depend on each other's
 * order. Random inputs come from generators with fixed seeds and therefore repeat from run to run.
 * The picture test needs sample files found at run time, whereas the other tests carry their data
 * inline.
 */
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <set>

using namespace HLXVisionLib;
using arraytest::ByteStream;
using arraytest::stream_bytes;

namespace {

// Reduces a contour to its coordinates in point order. The set flags and the closed flag are lost
// here, so tests that care about them check them separately. Comparisons on the result are exact,
// with no tolerance.
std::vector<std::pair<double, double>> xy(const VContour& c)
{
    std::vector<std::pair<double, double>> out;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        out.emplace_back(c.inq_point(i).x, c.inq_point(i).y);
    return out;
}

// Converts two hex digits at a time, so "0102" becomes the bytes 1 and 2. A leftover single digit
// is dropped without notice, and a pair that does not start with a hex digit makes std::stoi
// throw.
std::string hex_bytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The order of the corners matters: the shoelace sum is +200, so the area is 100 and the
// orientation is counter-clockwise with y pointing up. Reordering them would break the
// expectations on orientation, reversal and the Boost ring.
const VContour square(VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), VPoint2D(0, 10), true);

// A mask of scikit-image's picture: below (or above) the threshold is 255.
cv::Mat sample_mask(const char* name, int threshold, bool below)
{
    // A picture that cannot be found yields an empty Mat, which the caller tests for before using
    // the mask.
    const std::string path = visiontest::skimage_sample(name);
    if (path.empty())
        return cv::Mat();
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    cv::Mat mask;
    // cv::threshold compares with "greater than", hence the minus 1. With threshold 128 and below
    // set, grey values up to 127 become 255 and 128 becomes 0; without below, a threshold of 110
    // turns 111 into 255 and leaves 110 at 0.
    cv::threshold(grey, mask, below ? threshold - 1 : threshold, 255, below ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
    return mask;
}

VImage image_of(const cv::Mat& mask)
{
    // Rows go before columns, and no row step is passed, so the mask's rows must lie back to back
    // in memory. A Mat newly allocated by cv::threshold meets this.
    return VImage(mask.data, static_cast<unsigned int>(mask.rows), static_cast<unsigned int>(mask.cols), 1);
}

}  // namespace

TEST(VContour, Construction)
{
    // The corners are the centre plus or minus half the size: x is 5 - 2 and 5 + 2, y is 5 - 1 and
    // 5 + 1.
    EXPECT_EQ(xy(VContour(VRect(VPoint2D(5, 5), 4, 2, 0))),
              (std::vector<std::pair<double, double>>{{3, 4}, {7, 4}, {7, 6}, {3, 6}}));
    EXPECT_TRUE(VContour(VRect(4, 2)).closed);
    const VPoint2D a(1, 1), b(2, 2, false), c(3, 3);
    // Building from a std::vector drops the unset point b, while the three-point constructor below
    // keeps it and counts 3.
    EXPECT_EQ(xy(VContour(std::vector<VPoint2D>{a, b, c}, false)),
              (std::vector<std::pair<double, double>>{{1, 1}, {3, 3}}));
    EXPECT_EQ(VContour(a, b, c, false).inq_no_points(), 3u);
    EXPECT_EQ(xy(VContour(arraytest::make(2, 2, {1, 2, 3, 4}), true)),
              (std::vector<std::pair<double, double>>{{1, 3}, {2, 4}}));
    // The index list picks points in its own order, so 2, 1 gives c and then b. The unset b
    // survives this route.
    EXPECT_EQ(xy(VContour(VPoint2DVec(a, b, c), std::vector<int>{2, 1}, false)),
              (std::vector<std::pair<double, double>>{{3, 3}, {2, 2}}));
    // Clearing removes the points but leaves the closed flag as it was.
    VContour cleared = square;
    cleared.clear();
    EXPECT_TRUE(cleared.closed);
    EXPECT_EQ(cleared.inq_no_points(), 0u);
}

TEST(VContour, AccessAndBadIndices)
{
    visiontest::Messages messages;
    VContour c = square;
    EXPECT_EQ(c.inq_point(7), VPoint2D());
    EXPECT_FALSE(c.inq_point(7).set_flag);
    EXPECT_TRUE(messages.has("VContour::inq_point -- the index is out of range\n"));
    EXPECT_FALSE(c.set_point(4, VPoint2D(1, 1)));
    EXPECT_TRUE(messages.has("VContour::set_point -- index out of range\n"));
    EXPECT_FALSE(c.delete_point(4));
    EXPECT_TRUE(messages.has("VContour::delete_point -- index out of range\n"));
    EXPECT_FALSE(VContour().inq_last_point().set_flag);
    EXPECT_EQ(c.inq_last_point(), VPoint2D(0, 10));

    // The range is half open: 1 to 3 yields points 1 and 2, and 2 to 2 is empty. An end past the
    // last point gives an empty contour and a message, not a shortened range.
    EXPECT_EQ(c.inq(2, 2).inq_no_points(), 0u);
    EXPECT_FALSE(c.inq(2, 2).closed);
    EXPECT_EQ(xy(c.inq(1, 3)), (std::vector<std::pair<double, double>>{{10, 0}, {10, 10}}));
    EXPECT_EQ(c.inq(0, 9).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VContour::inq -- index out of range\n"));

    // operator== ignores set flags but not the closed flag.
    VContour unset = square;
    unset.set_point(0, VPoint2D(0, 0, false));
    EXPECT_TRUE(unset == square);
    VContour open = square;
    open.closed = false;
    EXPECT_FALSE(open == square);
}

TEST(VContour, SegmentsOfOpenClosedAndTwoPointContours)
{
    visiontest::Messages messages;
    EXPECT_EQ(VContour(std::vector<VPoint2D>{VPoint2D(1, 1)}, false).inq_line_segments().inq_size(), 0u);
    const VContour triangle(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(0, 3), true);
    const VLineSegment2DVec t = triangle.inq_line_segments();
    ASSERT_EQ(t.inq_size(), 3u);
    // The third segment is the closing one, from the last point back to the first. It disappears
    // once the contour is opened, which makes index 2 out of range.
    EXPECT_EQ(t[2].point_1, VPoint2D(0, 3));
    EXPECT_EQ(t[2].point_2, VPoint2D(0, 0));
    EXPECT_EQ(t[2].inq_length(), 3);
    EXPECT_EQ(triangle.inq_line_segment(2).point_2, VPoint2D(0, 0));
    VContour open = triangle;
    open.closed = false;
    EXPECT_EQ(open.inq_line_segments().inq_size(), 2u);
    EXPECT_EQ(open.inq_line_segment(2), VLineSegment2D());
    EXPECT_TRUE(messages.has("VContour::inq_line_segment -- index out of range\n"));

    // A closed two-point contour has the one segment between its points;
    // no second segment at (0, 0) appears.
    const VContour pair(VPoint2D(5, 5), VPoint2D(8, 9), true);
    const VLineSegment2DVec p = pair.inq_line_segments();
    ASSERT_EQ(p.inq_size(), 1u);
    EXPECT_EQ(p[0], VLineSegment2D(VPoint2D(5, 5), VPoint2D(8, 9)));
    messages.texts();
    // Comparing counts shows that the bad index adds exactly one message.
    const size_t before = messages.count();
    EXPECT_EQ(pair.inq_line_segment(1), VLineSegment2D());
    EXPECT_EQ(messages.count(), before + 1);
}

TEST(VContour, TransformsAndFlags)
{
    VContour c(VPoint2D(0, 0, false), VPoint2D(99, 5), false);
    // Adding a point leaves the first point unset, whereas translate and subtraction mark it as
    // set.
    EXPECT_FALSE((c + VPoint2D(1, 1)).inq_point(0).set_flag);
    VContour moved = c;
    moved.translate(VPoint2D(1, 1));
    EXPECT_TRUE(moved.inq_point(0).set_flag);
    EXPECT_TRUE((c - VPoint2D(1, 1)).inq_point(0).set_flag);
    // Flipping maps x to size - 1 - x, as for pixel columns: with size 100, 0 becomes 99 and 99
    // becomes 0. For y with size 10, 5 becomes 4.
    EXPECT_EQ(xy(c.inq_flip_x(100)), (std::vector<std::pair<double, double>>{{99, 0}, {0, 5}}));
    EXPECT_TRUE(c.inq_flip_x(100).inq_point(0).set_flag);
    EXPECT_EQ(xy(c.inq_flip_y(10)), (std::vector<std::pair<double, double>>{{0, 9}, {99, 4}}));
    EXPECT_EQ(xy(c.inq_scale(2, 3)), (std::vector<std::pair<double, double>>{{0, 0}, {198, 15}}));
    // Halves round away from zero: 0.5 to 1, -0.5 to -1 and 2.5 to 3.
    EXPECT_EQ(xy(VContour(VPoint2D(0.5, -0.5), VPoint2D(1.4, 2.5), false).inq_round()),
              (std::vector<std::pair<double, double>>{{1, -1}, {1, 3}}));
    // The closed flag of the sum comes from the left operand here, since c is open.
    const VContour joined = square + c;
    EXPECT_EQ(joined.inq_no_points(), 6u);
    EXPECT_TRUE(joined.closed);
    EXPECT_EQ(square.inq_reverse().inq_point(0), VPoint2D(0, 10));
}

TEST(VContour, Measures)
{
    const VContour open(VPoint2D(0, 0), VPoint2D(1, 0), VPoint2D(1, 1), false);
    EXPECT_EQ(arraytest::values(open.inq_segment_angles()), (std::vector<double>{0, M_PI / 2}));
    VContour closed = open;
    closed.closed = true;
    // Closing adds the direction from (1, 1) back to (0, 0), which is atan2(-1, -1) = -3π/4.
    EXPECT_EQ(arraytest::values(closed.inq_segment_angles()), (std::vector<double>{0, M_PI / 2, -3 * M_PI / 4}));
    // Unlike the angles, the lengths leave out the closing side even for a closed contour. The
    // square therefore totals 30, and the average is 30 / 3.
    EXPECT_EQ(arraytest::values(square.inq_segments_length()), (std::vector<double>{10, 10, 10}));
    EXPECT_EQ(square.inq_total_segments_length(), 30);
    EXPECT_EQ(square.inq_average_segment_length(), 10);
    EXPECT_EQ(VContour().inq_segments_length().inq_no_elements(), 0u);
    // With no segments the average is 0, not the NaN of 0 / 0.
    EXPECT_EQ(VContour().inq_average_segment_length(), 0);

    EXPECT_EQ(square.inq_centroid(), VPoint2D(5, 5));
    EXPECT_TRUE(square.inq_centroid().set_flag);
    VContour open_square = square;
    open_square.closed = false;
    EXPECT_FALSE(open_square.inq_centroid().set_flag);

    // The unset point (9, 9) does not widen the box, which spans (1, 2) to (3, 6): centre x is 2
    // and height is 4.
    const VRect box = VContour(VPoint2D(1, 2), VPoint2D(9, 9, false), VPoint2D(3, 6), true).inq_bounding_box();
    EXPECT_NEAR(box.center.x, 2, 1e-9);
    EXPECT_NEAR(box.height, 4, 1e-9);
}

TEST(VContour, DegenerateCentroidAndOrientation)
{
    visiontest::Messages messages;
    // Zero shoelace sum: a warning and the unset point, not a division by 0.
    const VContour line(VPoint2D(0, 0), VPoint2D(1, 1), VPoint2D(2, 2), true);
    const VPoint2D c = line.inq_centroid();
    EXPECT_FALSE(c.set_flag);
    EXPECT_FALSE(std::isnan(c.x));
    EXPECT_TRUE(messages.has("VContour::inq_centroid -- the contour encloses no area\n"));
    EXPECT_FALSE(VContour(true).inq_centroid().set_flag);

    EXPECT_FALSE(line.inq_is_clockwise());
    EXPECT_TRUE(messages.has("VContour::inq_is_clockwise -- points are colinear"));
    // A hull of no vertex: fewer than three set points.
    const VContour unset(VPoint2D(0, 0, false), VPoint2D(1, 0, false), VPoint2D(1, 1), true);
    EXPECT_FALSE(unset.inq_is_clockwise());
    EXPECT_FALSE(VContour(true).inq_is_clockwise());
}

TEST(VContour, OrientationAndBoostPolygon)
{
    EXPECT_FALSE(square.inq_is_clockwise());
    EXPECT_TRUE(square.inq_reverse().inq_is_clockwise());
    const auto ring = square.to_boost_polygon().outer();
    std::vector<std::pair<double, double>> r;
    for (const auto& p : ring)
        r.emplace_back(p.x(), p.y());
    // Boost's default polygon is clockwise and closed, so the points appear reversed and the first
    // is repeated at the end. The positive area below confirms the direction.
    EXPECT_EQ(r, (std::vector<std::pair<double, double>>{{0, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 10}}));
    EXPECT_GT(boost::geometry::area(square.to_boost_polygon()), 0);

    // A non-convex simple polygon: the sign of the shoelace sum decides.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0.3, 1.0);
    for (int round = 0; round < 50; ++round) {
        VContour star(true);
        for (int k = 0; k < 12; ++k) {
            // Angles rise in steps of 30 degrees around the origin, so the star never crosses
            // itself and runs counter-clockwise whatever radii are drawn. Even corners lie 3 to 10
            // out and odd ones 0.9 to 3, which makes dents.
            const double a = 2 * M_PI * k / 12, radius = (k % 2 ? 3 : 10) * u(gen);
            star.add_point(VPoint2D(radius * std::cos(a), radius * std::sin(a)));
        }
        EXPECT_FALSE(star.inq_is_clockwise());
        EXPECT_TRUE(star.inq_reverse().inq_is_clockwise());
    }

    VContour back;
    back.convert_from_boost_polygon(square.to_boost_polygon());
    EXPECT_TRUE(back.closed);
    // The repeated closing point is dropped, turning five ring points into four, but the reversed
    // order stays. A round trip thus does not restore the original sequence.
    EXPECT_EQ(xy(back), (std::vector<std::pair<double, double>>{{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
}

TEST(VContour, PointInside)
{
    EXPECT_TRUE(square.inq_point_inside(VPoint2D(5, 5)));
    // A point on the edge counts as inside. That is also why the corner (0, 0) is counted further
    // down, giving 2 of the 3 points.
    EXPECT_TRUE(square.inq_point_inside(VPoint2D(10, 5)));
    EXPECT_FALSE(square.inq_point_inside(VPoint2D(10.5, 5)));
    VContour open = square;
    open.closed = false;
    EXPECT_FALSE(open.inq_point_inside(VPoint2D(5, 5)));
    // Two points enclose nothing, so even the contour's own vertex is reported as outside.
    EXPECT_FALSE(VContour(VPoint2D(0, 0), VPoint2D(5, 5), true).inq_point_inside(VPoint2D(0, 0)));
    EXPECT_EQ(square.inq_no_points_inside(VPoint2DVec(VPoint2D(1, 1), VPoint2D(11, 1), VPoint2D(0, 0))), 2u);
}

TEST(VContour, QtConversions)
{
    const VContour c(VPoint2D(0.5, 1.49), VPoint2D(-0.5, 2), true);
    const QPolygon p = c.to_q_polygon();
    ASSERT_EQ(p.size(), 2);
    // Integer conversion rounds to nearest instead of truncating: 1.49 becomes 1 and -0.5 becomes
    // -1. The floating-point polygon keeps the fractions.
    EXPECT_EQ(p[0], QPoint(1, 1));
    EXPECT_EQ(p[1], QPoint(-1, 2));
    EXPECT_EQ(c.to_q_polygonf()[0], QPointF(0.5, 1.49));
}

TEST(VContour, StreamRecordIsByteExact)
{
    // Golden bytes: python3 -c "import struct; print((struct.pack('>?i', True, 2) +
    //   struct.pack('>ffBffB', 1, 2, 1, 3, 4, 1)).hex())"
    const VContour c(VPoint2D(1, 2), VPoint2D(3, 4), true);
    const std::string bytes = stream_bytes([&](ZWStream& s) { c.write_to_stream(s); });
    EXPECT_EQ(bytes, hex_bytes("01000000023f8000004000000001404000004080000001"));
    // One byte for the closed flag, four for the count, then nine per point (two 4-byte floats and
    // a flag byte): 1 + 4 + 2 * 9 = 23.
    EXPECT_EQ(bytes.size(), 23u);
    VContour back;
    ByteStream in(bytes);
    ASSERT_TRUE(back.read_from_stream(*in));
    EXPECT_EQ(back, c);

    // Among these records, one has a count that reads as -1 and one promises two points but ends
    // after the count. The target starts with two points, so a size of 0 shows that a failed read
    // leaves no old points behind.
    for (const std::string& hex : {std::string(""), std::string("01ffffffff"), std::string("0100000002")}) {
        VContour bad = c;
        ByteStream b(hex_bytes(hex));
        EXPECT_FALSE(bad.read_from_stream(*b)) << hex;
        EXPECT_EQ(bad.inq_no_points(), 0u) << hex;
    }
}

// scikit-image's horse (one outline of 2,054 pixels with one hole) and the
// coins above 110 (87 outer outlines), against OpenCV on the same masks.
TEST(VContour, RealOutlinesAgainstOpenCV)
{
    const cv::Mat horse = sample_mask("horse.png", 128, true);
    const cv::Mat coins = sample_mask("coins.png", 110, false);
    KYTEST_REQUIRE(!(horse.empty() || coins.empty()), "python3-skimage's sample pictures are not installed");

    for (int which = 0; which < 2; ++which) {
        const cv::Mat& mask = which == 0 ? horse : coins;
        std::vector<std::vector<cv::Point>> found;
        std::vector<cv::Vec4i> hierarchy;
        // The clone protects the mask, which is used again below, because some OpenCV releases
        // write into the input. CHAIN_APPROX_NONE keeps every boundary pixel, which the
        // point-by-point comparison needs.
        cv::findContours(mask.clone(), found, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        std::vector<std::vector<cv::Point>> outer;
        // With RETR_CCOMP, the fourth hierarchy entry is the parent's index. Outer outlines have
        // -1 there and holes do not, so holes are filtered out.
        for (size_t i = 0; i < found.size(); ++i)
            if (hierarchy[i][3] == -1)
                outer.push_back(found[i]);

        const VContourVec outlines(image_of(mask));
        // Stops the test on a mismatch, since the loop indexes both lists with k. Outlines must
        // also match in order and starting point, not merely in shape.
        ASSERT_EQ(outlines.inq_size(), outer.size());
        for (size_t k = 0; k < outer.size(); ++k) {
            ASSERT_EQ(outlines[k].inq_no_points(), outer[k].size());
            EXPECT_TRUE(outlines[k].closed);
            for (size_t i = 0; i < outer[k].size(); ++i)
                ASSERT_EQ(outlines[k].inq_point(static_cast<unsigned int>(i)), VPoint2D(outer[k][i]));
        }
        if (which == 0) {
            ASSERT_EQ(outer.size(), 1u);
            EXPECT_EQ(outer[0].size(), 2054u);
            EXPECT_EQ(found.size(), 2u);
        } else {
            EXPECT_EQ(outer.size(), 87u);
        }

        std::mt19937 gen(7);
        int tested = 0;
        for (size_t k = 0; k < outer.size(); ++k) {
            const VContour& c = outlines[k];
            const cv::Moments m = cv::moments(outer[k]);
            // One-pixel and line-like outlines have zero area, where dividing by m00 would give no
            // centroid to compare with.
            if (m.m00 != 0) {
                const VPoint2D g = c.inq_centroid();
                EXPECT_NEAR(g.x, m.m10 / m.m00, 1e-9 * std::fabs(m.m10 / m.m00) + 1e-12);
                EXPECT_NEAR(g.y, m.m01 / m.m00, 1e-9 * std::fabs(m.m01 / m.m00) + 1e-12);
            }
            std::vector<cv::Point2f> pts(outer[k].begin(), outer[k].end());
            std::vector<int> hull_indices;
            cv::convexHull(pts, hull_indices);
            // Sets are compared because the two hulls may start at different vertices or run in
            // opposite directions.
            std::set<std::pair<double, double>> expected;
            for (int i : hull_indices)
                expected.insert({pts[static_cast<size_t>(i)].x, pts[static_cast<size_t>(i)].y});
            const auto hull = xy(c.inq_points().inq_convex_hull());
            if (outer[k].size() >= 3) {
                EXPECT_EQ((std::set<std::pair<double, double>>(hull.begin(), hull.end())), expected) << k;
            }

            const cv::Rect box = cv::boundingRect(outer[k]);
            // The box is widened by 2 pixels on each side so that samples also fall outside the
            // outline.
            std::uniform_real_distribution<double> ux(box.x - 2, box.x + box.width + 2);
            std::uniform_real_distribution<double> uy(box.y - 2, box.y + box.height + 2);
            // The single horse outline gets 10000 samples; the 87 coins get 120 each, 10440
            // together. Both leave room for skipped samples above the 9000 required at the end.
            const int rounds = outer.size() == 1 ? 10000 : 120;
            for (int i = 0; i < rounds; ++i) {
                // Rounding to float happens before either library sees the point, so both judge
                // the same position.
                const cv::Point2f p(static_cast<float>(ux(gen)), static_cast<float>(uy(gen)));
                const double d = cv::pointPolygonTest(outer[k], p, true);
                // The signed distance is positive inside and negative outside. Samples this close
                // to the edge are skipped, as rounding could put them on either side.
                if (std::fabs(d) <= 1e-3)
                    continue;
                ++tested;
                ASSERT_EQ(c.inq_point_inside(VPoint2D(p.x, p.y)), d >= 0) << k << " " << p.x << " " << p.y;
            }
        }
        // Guards against a run in which the skip above discards so many samples that the
        // comparison proves little.
        EXPECT_GT(tested, 9000);
    }
}
