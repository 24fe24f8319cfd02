/*
 * Checks circles in two ways: as geometry, with outlines and crossings worked by hand, and as
 * pixels, with painting, adding, subtracting, row spans and iteration. The pixel results are held
 * against brute-force functions that decide every grid pixel on its own and list it as y * cols +
 * x in ascending order, so vectors compare directly. Two rounding rules are kept apart: iteration,
 * adding and subtracting run from ceil to floor, while painting and the boundary truncate. Upper
 * row limits are exclusive in both. Circles that are off the grid, not finite or without area must
 * yield no pixels.
 */
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VCircleIterator.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

using namespace HLXVisionLib;

namespace {

// An array without elements gives an empty vector, equal to what the brute-force functions return
// for a circle off the grid.
std::vector<int> to_vector(const VArrayInt& a)
{
    const int* d = a.inq_data_ptr();
    return std::vector<int>(d, d + a.inq_no_elements());
}

// Brute force over the whole grid: the pixels with
// ceil(cy - r) <= row < floor(cy + r), ceil(cx - h) <= col < floor(cx + h).
std::vector<int> brute_inside(int rows, int cols, const VCircle& c)
{
    std::vector<int> out;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // q is the squared half-width of the circle in row y. For centre (5, 5) and radius 2,
            // row 4 has q = 3 and h = 1.732, so columns run from ceil(3.268) = 4 to below
            // floor(6.732) = 6: 4 and 5.
            const double q = c.radius * c.radius - (y - c.center.y) * (y - c.center.y);
            // Written as !(q >= 0) so that NaN is rejected too; q < 0 would let it through to the
            // square root.
            if (!(q >= 0) || y < std::ceil(c.center.y - c.radius) || y >= std::floor(c.center.y + c.radius))
                continue;
            const double h = std::sqrt(q);
            if (x >= std::ceil(c.center.x - h) && x < std::floor(c.center.x + h))
                out.push_back(y * cols + x);
        }
    return out;
}

// The painted pixels: truncated row and column bounds.
std::vector<int> brute_painted(int rows, int cols, const VCircle& c)
{
    std::vector<int> out;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // The same row 4 of centre (5, 5), radius 2 now starts at trunc(3.268) = 3 and gives
            // columns 3, 4 and 5, one more on the left than brute_inside.
            const double q = c.radius * c.radius - (y - c.center.y) * (y - c.center.y);
            if (!(q >= 0) || y < std::trunc(c.center.y - c.radius) || y >= std::trunc(c.center.y + c.radius))
                continue;
            const double h = std::sqrt(q);
            if (x >= std::trunc(c.center.x - h) && x < std::trunc(c.center.x + h))
                out.push_back(y * cols + x);
        }
    return out;
}

// Goes over the grid twice, marking the two end columns of each row and then the two end rows of
// each column. Rows alone would leave gaps near the top and bottom, where the outline moves
// several columns per row.
std::vector<int> brute_boundary(int rows, int cols, const VCircle& c)
{
    // The set sorts the indices and drops repeats: where q is 0 both ends are the same pixel, and
    // the two passes meet on many others.
    std::set<int> s;
    const double r = c.radius, cx = c.center.x, cy = c.center.y;
    for (int y = 0; y < rows; ++y) {
        const double q = r * r - (y - cy) * (y - cy);
        if (q < 0 || y < std::trunc(cy - r) || y >= std::trunc(cy + r))
            continue;
        // Truncation goes towards zero, so an end at -0.5 becomes column 0 and is marked, while
        // one at -1.2 becomes -1 and is dropped.
        for (double x : {std::trunc(cx - std::sqrt(q)), std::trunc(cx + std::sqrt(q))})
            if (x >= 0 && x < cols)
                s.insert(y * cols + static_cast<int>(x));
    }
    // The same with the axes exchanged; again the last column limit is exclusive.
    for (int x = 0; x < cols; ++x) {
        const double q = r * r - (x - cx) * (x - cx);
        if (q < 0 || x < std::trunc(cx - r) || x >= std::trunc(cx + r))
            continue;
        for (double y : {std::trunc(cy - std::sqrt(q)), std::trunc(cy + std::sqrt(q))})
            if (y >= 0 && y < rows)
                s.insert(static_cast<int>(y) * cols + x);
    }
    return std::vector<int>(s.begin(), s.end());
}

// Positions count through rows * cols bytes, the numbering the brute-force functions use.
std::vector<int> nonzero(const VImage& im)
{
    std::vector<int> out;
    const unsigned char* d = im.inq_data_ptr();
    for (unsigned int i = 0; i < im.inq_no_rows() * im.inq_no_cols(); ++i)
        if (d[i])
            out.push_back(static_cast<int>(i));
    return out;
}

// Picks cases for a grid of 30 rows and 40 columns: a centre on the first pixel, one between
// pixels at the far corner, radius 0, a circle wholly to the left, one covering the whole grid and
// one narrower than a pixel.
std::vector<VCircle> sample_circles()
{
    std::vector<VCircle> v = {VCircle(VPoint2D(5, 5), 2),        VCircle(VPoint2D(0, 0), 7.5),
                              VCircle(VPoint2D(39.5, 29.5), 12), VCircle(VPoint2D(20, 15), 0),
                              VCircle(VPoint2D(-30, 10), 5),     VCircle(VPoint2D(20, 15), 100),
                              VCircle(VPoint2D(10.3, 12.7), 0.4)};
    // The fixed seed repeats the same circles on each run, so a failure can be reproduced; centres
    // from -10 to 50 put some of them partly or wholly outside.
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> pos(-10, 50), rad(0, 25);
    for (int i = 0; i < 40; ++i)
        v.emplace_back(VPoint2D(pos(gen), pos(gen)), rad(gen));
    return v;
}

}  // namespace

TEST(VCircle, ThroughThreePointsAndOutline)
{
    // The right angle at (0, 0) makes the other two points a diameter: centre (1, 1), radius half
    // of 2 * sqrt(2).
    const VCircle c(VPoint2D(0, 0), VPoint2D(2, 0), VPoint2D(0, 2));
    EXPECT_NEAR(c.center.x, 1, 1e-12);
    EXPECT_NEAR(c.center.y, 1, 1e-12);
    EXPECT_TRUE(c.center.inq_is_set());
    EXPECT_NEAR(c.radius, std::sqrt(2.0), 1e-12);
    // Points on one line define no circle. The unset centre is the sign to test for, since the
    // radius is still an ordinary number.
    const VCircle line(VPoint2D(1, 1), VPoint2D(2, 2), VPoint2D(3, 3));
    EXPECT_FALSE(line.center.inq_is_set());
    EXPECT_EQ(line.center.x, 0);
    EXPECT_NEAR(line.radius, std::sqrt(2.0), 1e-12);

    // Outline points at half the radius, snapped to integers.
    const VCircle d(VPoint2D(10, 10), 4);
    const std::vector<VPoint2D> p = d.inq_points(4);
    ASSERT_EQ(p.size(), 4u);
    // Points start on the +x side and turn towards +y by a quarter each, at distance 2 from the
    // centre.
    const double want[4][2] = {{12, 10}, {10, 12}, {8, 10}, {10, 8}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p[k].x, want[k][0]);
        EXPECT_EQ(p[k].y, want[k][1]);
    }
    EXPECT_TRUE(d.inq_points(0).empty());
    EXPECT_EQ(d.inq_line_segments(0).inq_size(), 0u);
    // As many segments as points, because the last one returns to the first point; with a single
    // point it has no length.
    const VLineSegment2DVec one = d.inq_line_segments(1);
    ASSERT_EQ(one.inq_size(), 1u);
    EXPECT_EQ(one[0].point_1, one[0].point_2);
    const VLineSegment2DVec four = d.inq_line_segments(4);
    ASSERT_EQ(four.inq_size(), 4u);
    EXPECT_EQ(four[3].point_1, p[3]);
    EXPECT_EQ(four[3].point_2, p[0]);
    EXPECT_TRUE(d.inq_contour(4).closed);
    EXPECT_EQ(d.inq_contour(4).inq_no_points(), 4u);

    // (14, 10) is exactly 4 from the centre, which tells the inclusive test from the strict one.
    EXPECT_TRUE(d.inq_contains_point(VPoint2D(14, 10)));
    EXPECT_FALSE(d.inq_contains_point_strictly(VPoint2D(14, 10)));
    EXPECT_DOUBLE_EQ(d.inq_area(), M_PI * 16);
    // Topmost is the smallest y, 10 - 4, as rows count downwards.
    EXPECT_EQ(d.inq_topmost(), 6);
    EXPECT_EQ(d.inq_rightmost(), 14);
    const VRect box = d.inq_bounding_box();
    EXPECT_EQ(box.width, 8);
    EXPECT_EQ(box.center, VPoint2D(10, 10));
}

TEST(VCircle, Crossings)
{
    const VCircle c(VPoint2D(0, 0), 1);
    const VPoint2DVec two = c.inq_boundary_intersection_with_line_segment(VLineSegment2D(VPoint2D(-5, 0), VPoint2D(5, 0)), 0);
    ASSERT_EQ(two.inq_no_points(), 2u);
    // The crossing at x = 1 comes first although the segment runs from -5 to 5, so the order is
    // not that of travel.
    EXPECT_NEAR(two[0].x, 1, 1e-12);
    EXPECT_NEAR(two[1].x, -1, 1e-12);
    EXPECT_EQ(c.inq_boundary_intersection_with_line_segment(VLineSegment2D(VPoint2D(2, 0), VPoint2D(5, 0)), 0)
                  .inq_no_points(),
              0u);
    // The segment starts at 1.2, which is 0.2 from the crossing at x = 1 and 2.2 from the one at
    // -1; a tolerance of 0.5 admits the first alone. The point returned lies on the circle, not at
    // the segment's end.
    const VPoint2DVec tol =
        c.inq_boundary_intersection_with_line_segment(VLineSegment2D(VPoint2D(1.2, 0), VPoint2D(5, 0)), 0.5);
    ASSERT_EQ(tol.inq_no_points(), 1u);
    EXPECT_NEAR(tol[0].x, 1, 1e-12);
    // The line y = 1 touches the circle at (0, 1), and the double solution is reported once.
    const VPoint2DVec touch =
        c.inq_boundary_intersection_with_line_segment(VLineSegment2D(VPoint2D(-1, 1), VPoint2D(1, 1)), 0);
    ASSERT_EQ(touch.inq_no_points(), 1u);
    EXPECT_NEAR(touch[0].x, 0, 1e-12);

    // A closed square about the circle: two crossings on each of two
    // sides, each at its distance 0 from its segment.
    const VContour square(VPoint2D(-0.5, -2), VPoint2D(-0.5, 2), VPoint2D(3, 2), VPoint2D(3, -2), true);
    VArray dist;
    // The side at x = -0.5 meets the circle at y = +-sqrt(1 - 0.25); the sides at y = +-2 and x =
    // 3 are beyond radius 1. The distances come back through the pointer, one row per hit.
    const VPoint2DVec hits = c.inq_boundary_intersection_with_contour(square, 0, &dist);
    ASSERT_EQ(hits.inq_no_points(), 2u);
    ASSERT_EQ(dist.inq_no_rows(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_NEAR(hits[i].x, -0.5, 1e-12);
        EXPECT_NEAR(std::fabs(hits[i].y), std::sqrt(0.75), 1e-12);
        EXPECT_NEAR(dist.inq_data_ptr()[i], 0, 1e-12);
    }

    // This rectangle spans -5 to 15 and holds the whole circle: it counts as intersecting though
    // no edge is crossed.
    EXPECT_TRUE(c.inq_intersects_rect(VRect(VPoint2D(5, 5), 20, 20, 0)));
    EXPECT_TRUE(c.inq_intersects_rect(VRect(VPoint2D(1.5, 0), 2, 2, 0)));
    EXPECT_FALSE(c.inq_intersects_rect(VRect(VPoint2D(5, 5), 2, 2, 0)));
    // A square turned by 45 degrees whose nearest corner is 1.586 from the
    // centre: crossed by the larger circle only.
    const VRect diamond(VPoint2D(3, 0), 2, 2, M_PI / 4);
    EXPECT_FALSE(c.inq_intersects_rect(diamond));
    // Without the turn the square would start at x = 2 and miss radius 1.7 as well, so this also
    // shows that the angle is used.
    EXPECT_TRUE(VCircle(VPoint2D(0, 0), 1.7).inq_intersects_rect(diamond));
    // A segment of no length has no crossing, on the circle or off it.
    EXPECT_EQ(c.inq_boundary_intersection_with_line_segment(VLineSegment2D(VPoint2D(1, 0), VPoint2D(1, 0)), 0.5)
                  .inq_no_points(),
              0u);
    // Wholly inside, away from the centre: no edge crosses.
    EXPECT_FALSE(c.inq_intersects_rect(VRect(VPoint2D(0.4, 0), 0.2, 0.2, 0)));
}

TEST(VCircle, ContourWithinCircle)
{
    const VCircle c(VPoint2D(0, 0), 1);
    const VContour path(VPoint2D(-3, 0), VPoint2D(0, 0), VPoint2D(0.5, 0), VPoint2D(3, 0), VPoint2D(5, 0), false);
    // Each outside neighbour of an inside point is replaced by the crossing between them: -3
    // becomes -1 and 3 becomes 1. The point at 5 has no inside neighbour and vanishes.
    const VContour in = c.inq_contour_within_circle(path);
    ASSERT_EQ(in.inq_no_points(), 4u);
    EXPECT_NEAR(in.inq_point(0).x, -1, 1e-12);
    EXPECT_EQ(in.inq_point(1).x, 0);
    EXPECT_EQ(in.inq_point(2).x, 0.5);
    EXPECT_NEAR(in.inq_point(3).x, 1, 1e-12);
    EXPECT_FALSE(in.closed);
    // The inside point lies on the outline and the segment leaves the
    // circle there: no crossing is found and nothing stands in for the
    // outside point.
    const VContour edge(VPoint2D(1, 0), VPoint2D(3, 0), true);
    const VContour e = c.inq_contour_within_circle(edge);
    ASSERT_EQ(e.inq_no_points(), 1u);
    EXPECT_EQ(e.inq_point(0).x, 1);
    // The closed flag is carried over from the input, even when one point is left.
    EXPECT_TRUE(e.closed);
}

TEST(VCircle, IterationOfTheSmallCircle)
{
    const VCircle c(VPoint2D(5, 5), 2);
    VCircleIterator it(10, 10, c);
    std::vector<int> got;
    for (int i = it.inq_next_index(); i >= 0; i = it.inq_next_index())
        got.push_back(i);
    // Row 4 gives columns 4 and 5, row 5 gives 3 to 6, row 6 gives 4 and 5. Row 3 has half-width 0
    // and so no pixels, and row 7 is the exclusive end.
    EXPECT_EQ(got, (std::vector<int>{44, 45, 53, 54, 55, 56, 64, 65}));
    // The end is stable: a further call gives -1 again, and the row then stands at 7, one past the
    // last.
    EXPECT_EQ(it.inq_next_index(), -1);
    EXPECT_EQ(it.new_row(), 7);

    // The grid's size comes from the image or array; new_row restarts the
    // current row at its first column.
    VCircleIterator from_array(VArray(10, 10), c);
    EXPECT_EQ(from_array.inq_next_index(), 44);
    EXPECT_EQ(from_array.inq_next_index(), 45);
    EXPECT_EQ(from_array.new_row(), 4);
    // The call after new_row gives 45, not 44: the row's first pixel is not handed out a second
    // time.
    EXPECT_EQ(from_array.inq_next_index(), 45);
    EXPECT_EQ(from_array.inq_next_index(), 53);
    VCircleIterator from_ints(VArrayInt(10, 7), c);
    // Row 4, column 4 in a grid of 7 columns: the index depends on the grid's width, not on the
    // circle.
    EXPECT_EQ(from_ints.inq_next_index(), 4 * 7 + 4);
    // init lets an iterator be used again with another grid; here the circle's pixels start at row
    // 4, below a 3 by 3 image.
    from_ints.init(VImage(3, 3), c);
    EXPECT_EQ(from_ints.inq_next_index(), -1);
    VImage im(10, 10);
    c.paint_circle(&im, 9);
    // Painting adds 43 and 63 to the iterated pixels, since 3.268 truncates to column 3.
    EXPECT_EQ(nonzero(im), (std::vector<int>{43, 44, 45, 53, 54, 55, 56, 63, 64, 65}));
    EXPECT_EQ(im.inq(4, 3), 9);
}

TEST(VCircle, IndicesAndPaintingAgainstBruteForce)
{
    const int rows = 30, cols = 40;
    for (const VCircle& c : sample_circles()) {
        SCOPED_TRACE(::testing::Message() << c.center.x << " " << c.center.y << " " << c.radius);
        const std::vector<int> inside = brute_inside(rows, cols, c);
        EXPECT_EQ(to_vector(VCircleIterator::inq_all_indices(rows, cols, c)), inside);
        EXPECT_EQ(to_vector(VCircleIterator::inq_all_boundary_indices(rows, cols, c)), brute_boundary(rows, cols, c));

        VImage painted(rows, cols);
        c.paint_circle(&painted, 1);
        EXPECT_EQ(nonzero(painted), brute_painted(rows, cols, c));

        VImage added(rows, cols);
        // From 200, adding 100 must stop at 255 and subtracting 230 at 0. Wrapping would give 44
        // and 226, so every pixel reads clearly as changed, unchanged or wrong.
        std::fill(added.inq_data_ptr(), added.inq_data_ptr() + rows * cols, 200);
        VImage taken = added;
        c.add_circle(&added, 100);
        c.subtract_circle(&taken, 230);
        std::vector<int> full, zero;
        for (int i = 0; i < rows * cols; ++i) {
            if (added.inq_data_ptr()[i] == 255)
                full.push_back(i);
            else
                EXPECT_EQ(added.inq_data_ptr()[i], 200);
            if (taken.inq_data_ptr()[i] == 0)
                zero.push_back(i);
            else
                EXPECT_EQ(taken.inq_data_ptr()[i], 200);
        }
        // Adding and subtracting cover the iterated pixels, not the slightly larger painted set.
        EXPECT_EQ(full, inside);
        EXPECT_EQ(zero, inside);
    }
}

TEST(VCircle, LargeCirclesPaintInParallelRows)
{
    // Millions of bytes: the rows are shared among threads; the result is the
    // serial one.
    const int size = 2500;
    // The circle's top is at 1190.7 - 1210.3 = -19.6, so the rows to be shared out are also
    // clipped at the image's edge.
    const VCircle c(VPoint2D(1250.4, 1190.7), 1210.3);
    VImage im(size, size);
    c.paint_circle(&im, 1);
    EXPECT_EQ(nonzero(im), brute_painted(size, size, c));
}

TEST(VCircle, PaintingAgainstOpenCV)
{
    // cv::circle draws the pixels within the radius of an integer centre;
    // the painted disc differs from it by no more than its perimeter.
    for (int r : {3, 10, 25, 60}) {
        // Leaves 10 pixels around the disc, so neither drawing is clipped.
        const int size = 2 * r + 20;
        cv::Mat m = cv::Mat::zeros(size, size, CV_8UC1);
        cv::circle(m, cv::Point(size / 2, size / 2), r, cv::Scalar(1), cv::FILLED, cv::LINE_8);
        VImage im(size, size);
        VCircle(VPoint2D(size / 2, size / 2), r).paint_circle(&im, 1);
        const double ours = static_cast<double>(nonzero(im).size()), theirs = cv::countNonZero(m);
        // Only the numbers of pixels are compared. For r = 3 the allowance of 18.8 is large beside
        // an area of 28.3, hence the second bound against a nearly empty disc.
        EXPECT_LE(std::fabs(ours - theirs), 2 * M_PI * r) << r;
        EXPECT_GT(ours, 0.5 * theirs);
    }
}

TEST(VCircle, RowSpans)
{
    const VCircle c(VPoint2D(5.5, 5), 2.5);
    // The first pair holds the first row and the row after the last; each further pair holds the
    // column limits of one row. An unset rectangle clips nothing, so rows 2 to 6 give five spans
    // and six pairs.
    const VArrayInt s = c.inq_valid_row_indices(VRect());
    ASSERT_EQ(s.inq_no_rows(), 6u);  // rows 2 to 7
    const int* d = s.inq_data_ptr();
    EXPECT_EQ(d[0], 2);
    EXPECT_EQ(d[1], 7);
    for (int k = 1; k < 6; ++k) {
        const int y = 2 + k - 1;
        // Row 3, for example, has q = 6.25 - 4 = 2.25 and h = 1.5, so its span is 4 to 7.
        const double q = 2.5 * 2.5 - (y - 5.0) * (y - 5.0);
        // Row 2 lies beyond the circle: its span is the centre column.
        const double h = q > 0 ? std::sqrt(q) : 0.0;
        EXPECT_EQ(d[2 * k], static_cast<int>(std::trunc(5.5 - h))) << y;
        EXPECT_EQ(d[2 * k + 1], static_cast<int>(std::trunc(5.5 + h))) << y;
    }
    EXPECT_EQ(d[2], 5);
    EXPECT_EQ(d[3], 5);
    // Clipped to a rectangle of columns 4 to 6 and rows 3 to 9.
    const VArrayInt t = c.inq_valid_row_indices(VRect(VPoint2D(4, 3), VPoint2D(6, 9)));
    ASSERT_EQ(t.inq_no_rows(), 5u);
    // The start moves from 2 to 3 with the rectangle, while the end stays at the circle's 7
    // because the rectangle reaches further.
    EXPECT_EQ(t.inq_data_ptr()[0], 3);
    EXPECT_EQ(t.inq_data_ptr()[1], 7);
    for (unsigned int k = 1; k < 5; ++k) {
        EXPECT_GE(t.inq_data_ptr()[2 * k], 4);
        EXPECT_LE(t.inq_data_ptr()[2 * k + 1], 6);
    }
    const VCircle high(VPoint2D(3.7, 2.2), 1.1);  // rows 1 to 3; row 1 is 1.2 away
    const VArrayInt w = high.inq_valid_row_indices(VRect());
    ASSERT_EQ(w.inq_no_rows(), 3u);
    // Row 1 is included because the top, 1.1, truncates to 1; its span is the centre 3.7 truncated
    // to 3, not rounded to 4.
    EXPECT_EQ(w.inq_data_ptr()[2], 3);
    EXPECT_EQ(w.inq_data_ptr()[3], 3);
}

TEST(VCircle, DegenerateCircles)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Converting NaN or a double beyond int's range to int is undefined in C++, so such limits
    // need a check before any cast. The radius -3 is a case of its own: its square looks valid,
    // and only the row limits, 8 down to 2, show that nothing is covered.
    const std::vector<VCircle> bad = {VCircle(VPoint2D(nan, 3), 2),    VCircle(VPoint2D(3, 3), nan),
                                      VCircle(VPoint2D(3, 3), inf),    VCircle(VPoint2D(1e300, 3), 5),
                                      VCircle(VPoint2D(5, 5), -3),     VCircle(VPoint2D(5, 5), 0),
                                      VCircle(VPoint2D(-1e12, 1e12), 1e6)};
    for (const VCircle& c : bad) {
        VImage im(8, 8);
        c.paint_circle(&im, 5);
        c.add_circle(&im, 5);
        c.subtract_circle(&im, 5);
        EXPECT_TRUE(nonzero(im).empty());
        EXPECT_EQ(VCircleIterator::inq_all_indices(8, 8, c).inq_no_elements(), 0u);
        EXPECT_EQ(VCircleIterator::inq_all_boundary_indices(8, 8, c).inq_no_elements(), 0u);
        VCircleIterator it(8, 8, c);
        EXPECT_EQ(it.inq_next_index(), -1);
    }
    EXPECT_EQ(VCircle(VPoint2D(nan, 3), 2).inq_valid_row_indices(VRect()).inq_no_elements(), 0u);
    // Unclipped, this circle would need 2e12 rows, more than an int can count; the result is
    // empty, without even the leading pair of rows.
    EXPECT_EQ(VCircle(VPoint2D(0, 0), 1e12).inq_valid_row_indices(VRect()).inq_no_elements(), 0u);
    // An image without pixels and a null image must both be passed over without a write.
    VImage empty;
    VCircle(VPoint2D(1, 1), 3).paint_circle(&empty, 1);
    VCircle(VPoint2D(1, 1), 3).paint_circle(nullptr, 1);
    EXPECT_EQ(VCircleIterator::inq_all_indices(empty, VCircle(VPoint2D(1, 1), 3)).inq_no_elements(), 0u);
}
