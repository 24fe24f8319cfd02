// Inside maps of contours: the rasteriser and the array mask against a
// brute-force boost::geometry::covered_by of every pixel (scikit-image's horse
// and coins outlines, seeded stars, polygons on whole and half coordinates,
// shapes across every image border, self-crossing, grown and cut outlines),
// cv::fillPoly's pixel count within the
// perimeter, region-cropped masks against the full image, the vertical
// distance map, and contours with points that are not finite.
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Image/ImageTestSupport.h"
#include "tests/HLXVisionLib/SampleMasks.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <boost/geometry.hpp>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VCharCompressedArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VImage;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VLineSegment2DVec;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

using BoostPoint = boost::geometry::model::d2::point_xy<double>;

VContour square(double x0, double y0, double x1, double y1, bool closed = true)
{
    return VContour(VPoint2D(x0, y0), VPoint2D(x1, y0), VPoint2D(x1, y1), VPoint2D(x0, y1), closed);
}

// A star of 5 to 12 spikes around (cx, cy) with radii drawn from the seed;
// grid > 0 puts every vertex on a multiple of grid.
VContour star(unsigned int seed, double cx, double cy, double scale, double grid = 0)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> r(20, 60);
    const int n = 5 + static_cast<int>(rng() % 8);
    std::vector<VPoint2D> p;
    for (int k = 0; k < 2 * n; ++k) {
        const double a = M_PI * k / n, radius = scale * ((k % 2 == 0) ? r(rng) : r(rng) * 0.4);
        double x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
        if (grid > 0) {
            x = std::round(x / grid) * grid;
            y = std::round(y / grid) * grid;
        }
        p.push_back(VPoint2D(x, y));
    }
    return VContour(p, true);
}

// A random polygon of n vertices on multiples of grid inside w x h, the
// vertices in angular order around a centre (simple in most draws, with
// horizontal and vertical edges and repeated points among them).
VContour grid_polygon(unsigned int seed, int n, double w, double h, double grid)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<VPoint2D> p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * (k + 0.8 * u(rng)) / n, radius = 0.2 + 0.8 * u(rng);
        const double x = w / 2 + radius * w / 2 * std::cos(a), y = h / 2 + radius * h / 2 * std::sin(a);
        p.push_back(VPoint2D(std::round(x / grid) * grid, std::round(y / grid) * grid));
    }
    return VContour(p, true);
}

bool covered(const VContour::boost_polygon& polygon, double x, double y)
{
    return polygon.outer().size() >= 4 && boost::geometry::covered_by(BoostPoint(x, y), polygon);
}

// Paints c in value over a patterned image and checks every pixel against
// covered_by: value where the pixel's position is covered, the pattern
// elsewhere. Pixels far from the contour's box are only checked to be
// unchanged, which the brute force would say as well.
void expect_rasterised_exactly(const VContour& c, unsigned int rows, unsigned int cols, const std::string& what)
{
    const VImage before = visiontest::pattern_image(rows, cols, 1, 5);
    VImage image = before;
    const unsigned char value = 211;
    c.update_inside_map(&image, value);
    const VContour::boost_polygon polygon = c.to_boost_polygon();
    const VRect box(c.inq_points(), true);
    // The reference, row-parallel: the brute force is slow on long outlines.
    std::vector<unsigned char> expected(static_cast<size_t>(rows) * cols);
#pragma omp parallel for schedule(dynamic)
    for (int r = 0; r < static_cast<int>(rows); ++r)
        for (unsigned int col = 0; col < cols; ++col) {
            const bool near = r + 3 >= box.inq_min_y() && r <= box.inq_max_y() + 3 && col + 3 >= box.inq_min_x() &&
                              col <= box.inq_max_x() + 3;
            expected[static_cast<size_t>(r) * cols + col] =
                near && covered(polygon, col, r) ? value : before.inq(static_cast<unsigned int>(r), col);
        }
    int wrong = 0;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int col = 0; col < cols; ++col) {
            const unsigned char e = expected[static_cast<size_t>(r) * cols + col];
            if (image.inq(r, col) != e && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel (" << col << ", " << r << ") is " << int(image.inq(r, col))
                              << ", covered_by says " << int(e);
        }
    EXPECT_EQ(wrong, 0) << what;
}

// The array mask: 1 where covered, in rows below VRound(max y) and columns
// below VRound(max x) only.
void expect_array_mask_exactly(const VContour& c, int rows, int cols, const std::string& what)
{
    const VArray m = c.inq_inside_map(rows, cols);
    ASSERT_EQ(m.inq_no_rows(), static_cast<unsigned int>(rows));
    ASSERT_EQ(m.inq_no_cols(), static_cast<unsigned int>(cols));
    const VContour::boost_polygon polygon = c.to_boost_polygon();
    const VRect box(c.inq_points(), true);
    const double row_end = std::round(box.inq_max_y()), col_end = std::round(box.inq_max_x());
    std::vector<double> expected(static_cast<size_t>(rows) * static_cast<size_t>(cols));
#pragma omp parallel for schedule(dynamic)
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col)
            expected[static_cast<size_t>(r * cols + col)] =
                (r < row_end && col < col_end && covered(polygon, col, r)) ? 1.0 : 0.0;
    int wrong = 0;
    for (int k = 0; k < rows * cols; ++k)
        if (m.inq_data_ptr()[k] != expected[static_cast<size_t>(k)] && ++wrong <= 5)
            ADD_FAILURE() << what << ": element (" << k / cols << ", " << k % cols << ")";
    EXPECT_EQ(wrong, 0) << what;
}

int count_set(const VImage& image)
{
    int n = 0;
    for (unsigned int i = 0; i < image.inq_no_rows() * image.inq_no_cols(); ++i)
        n += image.inq_data_ptr()[i] != 0;
    return n;
}

double perimeter(const VContour& c)
{
    double p = 0;
    const unsigned int n = c.inq_no_points();
    for (unsigned int i = 0; i < n; ++i)
        p += c.inq_points()[i].inq_dist(c.inq_points()[(i + 1) % n]);
    return p;
}

// cv::fillPoly's filled pixels, the vertices at 1/256 pixel.
int fill_poly_count(const VContour& c, int rows, int cols)
{
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_8UC1);
    std::vector<cv::Point> p;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        p.emplace_back(cvRound(c.inq_points()[i].x * 256), cvRound(c.inq_points()[i].y * 256));
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{p}, cv::Scalar(1), cv::LINE_8, 8);
    return cv::countNonZero(m);
}

}  // namespace

TEST(VContourInsideTest, WorkedSquaresAndTouchingVertex)
{
    const VImage half = square(2.5, 2.5, 7.5, 7.5).inq_inside_map_image(20, 20, 255);
    const VImage whole = square(3, 3, 7, 7).inq_inside_map_image(20, 20, 255);
    ASSERT_EQ(half.inq_no_rows(), 20u);
    ASSERT_EQ(half.inq_no_layers(), 1u);
    for (unsigned int r = 0; r < 20; ++r)
        for (unsigned int c = 0; c < 20; ++c) {
            const bool in = r >= 3 && r <= 7 && c >= 3 && c <= 7;
            EXPECT_EQ(half.inq(r, c), in ? 255 : 0) << r << " " << c;
            // The boundary rows and columns count as inside.
            EXPECT_EQ(whole.inq(r, c), in ? 255 : 0) << r << " " << c;
        }
    // The array mask leaves out the rounded maxima.
    const VArray m = square(3, 3, 7, 7).inq_inside_map(20, 20);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
            EXPECT_EQ(m.inq_data_ptr()[r * 20 + c], (r >= 3 && r <= 6 && c >= 3 && c <= 6) ? 1.0 : 0.0);

    // An open contour, or a closed one of two points, paints nothing.
    const VImage pattern = visiontest::pattern_image(20, 20, 1);
    VImage image = pattern;
    square(3, 3, 7, 7, false).update_inside_map(&image, 9);
    VContour(VPoint2D(2, 2), VPoint2D(9, 9), true).update_inside_map(&image, 9);
    EXPECT_EQ(image, pattern);
    EXPECT_EQ(count_set(square(3, 3, 7, 7, false).inq_inside_map_image(20, 20, 9)), 0);

    // The apex of the triangle touches row 2 at column 5 alone.
    const VImage t = VContour(VPoint2D(5, 2), VPoint2D(9, 8), VPoint2D(1, 8), true).inq_inside_map_image(12, 12, 1);
    for (unsigned int c = 0; c < 12; ++c)
        EXPECT_EQ(t.inq(2, c), c == 5 ? 1 : 0) << c;
    for (unsigned int c = 0; c < 12; ++c)
        EXPECT_EQ(t.inq(8, c), (c >= 1 && c <= 9) ? 1 : 0) << c;
    expect_rasterised_exactly(VContour(VPoint2D(5, 2), VPoint2D(9, 8), VPoint2D(1, 8), true), 12, 12, "triangle");
}

TEST(VContourInsideTest, OutlinesOfScikitImagePicturesMatchCoveredBy)
{
    const cv::Mat horse = visiontest::skimage_mask("horse.png", 128, true);
    const cv::Mat coins = visiontest::skimage_mask("coins.png", 110, false);
    KYTEST_REQUIRE(!(horse.empty() || coins.empty()), "python3-skimage's sample pictures are not installed");
    for (const cv::Mat* mask : {&horse, &coins}) {
        const VImage picture(mask->data, static_cast<unsigned int>(mask->rows), static_cast<unsigned int>(mask->cols), 1);
        const VContourVec outlines(picture);
        ASSERT_GT(outlines.inq_size(), 0u);
        const unsigned int rows = picture.inq_no_rows(), cols = picture.inq_no_cols();
        for (unsigned int k = 0; k < outlines.inq_size(); ++k)
            expect_rasterised_exactly(outlines[k], rows, cols, "outline " + std::to_string(k));
        if (mask == &horse) {
            expect_array_mask_exactly(outlines[0], static_cast<int>(rows), static_cast<int>(cols), "horse");
            // The outline runs through the centres of the boundary pixels:
            // the filled outline is the region without its holes.
            const VImage filled = outlines.inq_inside_map_image(static_cast<int>(rows), static_cast<int>(cols), 255);
            cv::Mat solid = mask->clone();
            std::vector<std::vector<cv::Point>> found;
            cv::findContours(mask->clone(), found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
            cv::drawContours(solid, found, -1, cv::Scalar(255), cv::FILLED);
            EXPECT_EQ(count_set(filled), cv::countNonZero(solid));
        }
    }
}

TEST(VContourInsideTest, SeededStarsAndGridPolygonsMatchCoveredBy)
{
    for (unsigned int seed = 1; seed <= 12; ++seed) {
        expect_rasterised_exactly(star(seed, 70.3, 64.8, 1.0), 140, 150, "star " + std::to_string(seed));
        expect_rasterised_exactly(star(seed + 50, 60, 60, 1.0, 1.0), 130, 130, "whole star " + std::to_string(seed));
        expect_rasterised_exactly(star(seed + 90, 60, 60, 1.0, 0.5), 130, 130, "half star " + std::to_string(seed));
        expect_rasterised_exactly(grid_polygon(seed, 9 + static_cast<int>(seed), 60, 50, 1.0), 56, 66,
                                  "whole polygon " + std::to_string(seed));
        expect_rasterised_exactly(grid_polygon(seed + 7, 9 + static_cast<int>(seed), 60, 50, 0.5), 56, 66,
                                  "half polygon " + std::to_string(seed));
        expect_array_mask_exactly(star(seed, 70.3, 64.8, 1.0), 140, 150, "array star " + std::to_string(seed));
        expect_array_mask_exactly(star(seed + 90, 60, 60, 1.0, 0.5), 130, 130, "array half star " + std::to_string(seed));
    }
    // A diamond whose corners sit on pixel centres, thin slivers narrower
    // than a pixel and a clockwise and a counter-clockwise copy of each.
    const std::vector<VContour> shapes = {
        VContour(VPoint2D(10, 2), VPoint2D(18, 10), VPoint2D(10, 18), VPoint2D(2, 10), true),
        VContour(VPoint2D(3, 3), VPoint2D(25, 3.4), VPoint2D(25, 3.9), true),
        VContour(VPoint2D(4.2, 2), VPoint2D(4.7, 2), VPoint2D(4.6, 19), VPoint2D(4.3, 19), true),
        VContour(VPoint2D(2, 2), VPoint2D(20, 2), VPoint2D(20, 2), VPoint2D(2, 12), true),
        VContour(VPoint2D(1.5, 1.5), VPoint2D(6.5, 1.5), VPoint2D(6.5, 6.5), VPoint2D(12.5, 6.5), VPoint2D(12.5, 14.5),
                 VPoint2D(1.5, 14.5), true),
    };
    for (size_t k = 0; k < shapes.size(); ++k) {
        expect_rasterised_exactly(shapes[k], 24, 30, "shape " + std::to_string(k));
        expect_rasterised_exactly(shapes[k].inq_reverse(), 24, 30, "reversed shape " + std::to_string(k));
    }
}

TEST(VContourInsideTest, ShapesAcrossTheImageBorders)
{
    // Stars centred on each border and corner: the window is cut to the
    // image and no pixel outside the polygon is written.
    const double w = 90, h = 70;
    int k = 0;
    for (double cx : {0.0, 45.0, 89.0})
        for (double cy : {0.0, 35.0, 69.0}) {
            const VContour s = star(300 + k, cx + 0.37, cy - 0.21, 0.8);
            expect_rasterised_exactly(s, static_cast<unsigned int>(h), static_cast<unsigned int>(w),
                                      "border star " + std::to_string(k));
            ++k;
        }
    // Wholly outside the image: nothing.
    const VImage pattern = visiontest::pattern_image(20, 20, 1, 3);
    for (const VContour& c : {square(-30, -30, -2, -2), square(25, 2, 40, 8), square(2, 21, 9, 40)}) {
        VImage image = pattern;
        c.update_inside_map(&image, 255);
        EXPECT_EQ(image, pattern);
    }
    // Covering the whole image: everything.
    const VImage all = square(-5, -5, 30, 30).inq_inside_map_image(20, 20, 3);
    EXPECT_EQ(count_set(all), 400);
}

namespace {

// n vertices drawn anywhere in [-margin, w + margin] x [-margin, h + margin]
// in draw order (self-crossing in most draws), on multiples of grid when
// grid > 0.
VContour scribble(unsigned int seed, int n, double w, double h, double margin, double grid)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(-margin, w + margin), uy(-margin, h + margin);
    std::vector<VPoint2D> p;
    for (int k = 0; k < n; ++k) {
        double x = ux(rng), y = uy(rng);
        if (grid > 0) {
            x = std::round(x / grid) * grid;
            y = std::round(y / grid) * grid;
        }
        p.push_back(VPoint2D(x, y));
    }
    return VContour(p, true);
}

}  // namespace

TEST(VContourInsideTest, SelfCrossingGrownAndCutPolygonsMatchCoveredBy)
{
    const unsigned int rows = 60, cols = 80;
    for (unsigned int seed = 1; seed <= 16; ++seed) {
        const std::string tag = std::to_string(seed);
        // Self-crossing outlines inside the image and past its edges, on
        // whole, half and arbitrary coordinates (boundary points on pixels).
        for (double grid : {0.0, 1.0, 0.5}) {
            const VContour inside = scribble(seed, 5 + static_cast<int>(seed % 9), cols - 1, rows - 1, 0, grid);
            const VContour across = scribble(seed + 40, 4 + static_cast<int>(seed % 7), cols, rows, 25, grid);
            expect_rasterised_exactly(inside, rows, cols, "scribble " + tag + " grid " + std::to_string(grid));
            expect_rasterised_exactly(across, rows, cols, "across " + tag + " grid " + std::to_string(grid));
            expect_rasterised_exactly(across.inq_reverse(), rows, cols, "reversed across " + tag);
        }
        // Outlines grown by 1.2 pixels as the body map grows them, one
        // centred near a corner or an edge in turn.
        const double cx = (seed % 3) * 0.5 * (cols - 1) + 0.3, cy = ((seed / 3) % 3) * 0.5 * (rows - 1) - 0.2;
        expect_rasterised_exactly(star(seed + 700, cx, cy, 0.6).inq_dilate(1.2), rows, cols, "grown star " + tag);
        expect_rasterised_exactly(grid_polygon(seed + 800, 12, cols - 4, rows - 4, 1.0).inq_dilate(1.2), rows, cols,
                                  "grown polygon " + tag);
    }
    // Edges along rows and columns, the window's first and last columns
    // inside, and a sliver reaching past the left and right edges on a row.
    const std::vector<VContour> shapes = {
        square(0, 0, cols - 1, rows - 1),
        square(-3, 5, cols + 3, 9),
        VContour(VPoint2D(-10, 20), VPoint2D(cols + 10, 20), VPoint2D(cols + 10, 20.4), VPoint2D(-10, 20.4), true),
        VContour(VPoint2D(-10, 30), VPoint2D(40, 30), VPoint2D(-10, 31), true),
        VContour(VPoint2D(cols + 10, 40), VPoint2D(40, 40), VPoint2D(cols + 10, 41), true),
        VContour(VPoint2D(5, 5), VPoint2D(30, 5), VPoint2D(5, 25), VPoint2D(30, 25), true),
    };
    for (size_t k = 0; k < shapes.size(); ++k) {
        expect_rasterised_exactly(shapes[k], rows, cols, "edge shape " + std::to_string(k));
        expect_rasterised_exactly(shapes[k].inq_reverse(), rows, cols, "reversed edge shape " + std::to_string(k));
    }
}

TEST(VContourInsideTest, FillPolyCountsDifferByLessThanThePerimeter)
{
    for (unsigned int seed = 1; seed <= 10; ++seed) {
        const VContour s = star(seed, 100.4, 90.6, 1.4);
        const int ours = count_set(s.inq_inside_map_image(190, 210, 1));
        const int theirs = fill_poly_count(s, 190, 210);
        EXPECT_LE(std::abs(ours - theirs), perimeter(s)) << seed;
        // Both come close to the area.
        EXPECT_NEAR(ours, s.inq_area(), perimeter(s)) << seed;
    }
}

TEST(VContourInsideTest, RegionCroppedMasksMatchTheFullImage)
{
    const unsigned int rows = 70, cols = 90;
    int k = 0;
    for (double cx : {1.0, 45.0, 88.0})
        for (double cy : {1.0, 35.0, 68.0}) {
            const VContour s = star(500 + k, cx + 0.41, cy + 0.13, 0.7);
            VCharCompressedArray mask(VRect(static_cast<double>(cols), static_cast<double>(rows)));
            s.update_inside_map(&mask, 300);  // the low byte: 44
            const VImage full = s.inq_inside_map_image(static_cast<int>(rows), static_cast<int>(cols), 44);
            EXPECT_EQ(mask.reconstruct_image(), full) << k;
            // The ROI is inside the map and holds every painted pixel.
            const VRect& roi = mask.inq_roi_bounding_box();
            EXPECT_GE(roi.inq_min_x(), 0.0);
            EXPECT_GE(roi.inq_min_y(), 0.0);
            EXPECT_LE(roi.inq_max_x(), static_cast<double>(cols));
            EXPECT_LE(roi.inq_max_y(), static_cast<double>(rows));
            ++k;
        }

    // An empty ROI becomes the rounded box, grown by one and aligned.
    VCharCompressedArray mask(VRect(40, 30));
    const VContour a = square(5.2, 4.6, 12.7, 10.1), b = square(20, 15, 31, 26);
    a.update_inside_map(&mask, 255);
    const VRect& roi = mask.inq_roi_bounding_box();
    EXPECT_EQ(roi.inq_min_x(), 4.0);
    EXPECT_EQ(roi.inq_max_x(), 14.0);
    EXPECT_EQ(roi.inq_min_y(), 4.0);
    EXPECT_EQ(roi.inq_max_y(), 12.0);
    // A second contour grows the ROI and keeps the first one's pixels.
    b.update_inside_map(&mask, 255);
    EXPECT_EQ(mask.reconstruct_image(), VContourVec(a, b).inq_inside_map_image(30, 40, 255));
}

TEST(VContourInsideTest, CloseIntersectionStep)
{
    const VContour c = square(0, 0, 10, 10);
    const VContour::boost_polygon polygon = c.to_boost_polygon();
    struct Case {
        std::vector<double> xs;
        unsigned int i;
        bool taken;
        std::vector<unsigned int> columns;
        double last_x;
    };
    const std::vector<Case> cases = {
        {{5.2, 5.8}, 0, true, {5, 6}, 6},
        {{4.5, 5.4}, 0, true, {4, 5, 6}, 5},
        {{1.0, 5.2, 5.3}, 1, true, {5, 6}, 6},
        {{5.2, 6.3}, 0, false, {}, -1},
        {{5.2, 5.8}, 1, false, {}, -1},
        {{9.6, 10.4}, 0, true, {9, 10}, 10},  // column 11 lies outside the square
    };
    for (const Case& t : cases) {
        VImage image(3, 14, 1);
        BoostPoint probe(-1, 1);
        const VArray xs(t.xs.data(), static_cast<unsigned int>(t.xs.size()));
        EXPECT_EQ(c.update_inside_map_close_intersections(xs, t.i, polygon, probe, &image, 7), t.taken);
        std::vector<unsigned int> set;
        for (unsigned int col = 0; col < 14; ++col)
            if (image.inq(1, col) == 7)
                set.push_back(col);
        EXPECT_EQ(set, t.columns) << t.xs[0];
        EXPECT_EQ(probe.x(), t.last_x) << t.xs[0];
        EXPECT_EQ(probe.y(), 1.0);
        EXPECT_EQ(count_set(image), static_cast<int>(t.columns.size()));
    }
}

TEST(VContourInsideTest, SignedVerticalDistanceImage)
{
    const VContour line(VPoint2D(-1, 2), VPoint2D(4, 2), false);
    const VArray d = line.inq_signed_vertical_distance_image(3, 5);
    ASSERT_EQ(d.inq_no_rows(), 5u);
    ASSERT_EQ(d.inq_no_cols(), 3u);
    for (unsigned int j = 0; j < 5; ++j)
        for (unsigned int i = 0; i < 3; ++i)
            EXPECT_EQ(d.inq_data_ptr()[j * 3 + i], 2.0 - j);

    // A slanted segment from (2, 1) to (5, 4): y = x - 1 in columns 2 to 5;
    // columns 0, 1, 6 and 7 meet nothing and stay 0 (the first and last
    // columns try their neighbours first, which meet nothing either).
    const VContour slant(VPoint2D(2, 1), VPoint2D(5, 4), false);
    const VArray s = slant.inq_signed_vertical_distance_image(8, 6);
    for (unsigned int i = 0; i < 8; ++i)
        for (unsigned int j = 0; j < 6; ++j) {
            const double expected = (i >= 2 && i <= 5) ? (static_cast<double>(i) - 1) - j : 0.0;
            EXPECT_DOUBLE_EQ(s.inq_data_ptr()[j * 8 + i], expected) << i << " " << j;
        }
    // The first column borrows column 1, the last column width - 2.
    const VContour inner(VPoint2D(1, 3), VPoint2D(6, 3), false);
    const VArray b = inner.inq_signed_vertical_distance_image(8, 4);
    for (unsigned int j = 0; j < 4; ++j) {
        EXPECT_EQ(b.inq_data_ptr()[j * 8 + 0], 3.0 - j);
        EXPECT_EQ(b.inq_data_ptr()[j * 8 + 7], 3.0 - j);
    }
    EXPECT_EQ(VContour().inq_signed_vertical_distance_image(4, 3).inq_no_elements(), 12u);
}

namespace {

// The distance map by the segment list's own search: every crossing of each
// column's line, the first one kept.
VArray distances_from_all_crossings(const VContour& c, unsigned width, unsigned height)
{
    VArray out(height, width);
    if (c.inq_no_points() == 0)
        return out;
    const VPoint2DVec& p = c.inq_points();
    double y_min = p[0].y, y_max = p[0].y;
    for (unsigned k = 1; k < p.inq_no_points(); ++k) {
        y_min = std::min(y_min, p[k].y);
        y_max = std::max(y_max, p[k].y);
    }
    const VLineSegment2DVec segments = c.inq_line_segments();
    auto at = [&](double x) {
        return segments.inq_intersections(VLineSegment2D(VPoint2D(x, y_min - 1), VPoint2D(x, y_max + 1)));
    };
    for (unsigned i = 0; i < width; ++i) {
        VPoint2DVec hits = at(i);
        if (i == 0 && hits.inq_no_points() == 0)
            hits = at(1);
        if (i + 1 == width && hits.inq_no_points() == 0)
            hits = at(double(width) - 2);
        if (hits.inq_no_points() == 0)
            continue;
        for (unsigned j = 0; j < height; ++j)
            out.inq_data_ptr()[size_t(j) * width + i] = hits[0].y - j;
    }
    return out;
}

}  // namespace

TEST(VContourInsideTest, SignedVerticalDistancesTakeTheFirstCrossingOfEachColumn)
{
    // Contours that double back, close, run vertically along a column, end
    // on whole columns, reach outside the map or stay inside its middle: the
    // map must hold, bit for bit, the first crossing the segment list finds.
    std::mt19937 gen(84);
    std::uniform_real_distribution<double> xs(-6.0, 46.0), ys(-3.0, 25.0);
    std::vector<VContour> contours;
    for (int t = 0; t < 24; ++t) {
        std::vector<VPoint2D> p;
        const int n = 2 + t % 9;
        for (int k = 0; k < n; ++k) {
            double x = xs(gen), y = ys(gen);
            if (t % 3 == 0)
                x = std::round(x);
            if (t % 4 == 1 && k > 0)
                x = p.back().x;  // a vertical segment
            p.emplace_back(x, y);
        }
        contours.emplace_back(p, t % 2 == 0);
    }
    contours.emplace_back(VPoint2D(3, 5), VPoint2D(3, 5), false);
    contours.emplace_back(VPoint2D(1, 2), VPoint2D(38, 9), false);
    contours.emplace_back(std::vector<VPoint2D>{VPoint2D(0, 4), VPoint2D(10, 8), VPoint2D(20, 4), VPoint2D(10, 0),
                                                VPoint2D(0, 4)},
                          true);
    for (const VContour& c : contours)
        for (const std::pair<unsigned, unsigned>& size :
             {std::make_pair(40u, 20u), std::make_pair(1u, 3u), std::make_pair(2u, 4u), std::make_pair(13u, 1u)}) {
            const VArray expected = distances_from_all_crossings(c, size.first, size.second);
            const VArray d = c.inq_signed_vertical_distance_image(size.first, size.second);
            ASSERT_EQ(d.inq_no_rows(), size.second);
            ASSERT_EQ(d.inq_no_cols(), size.first);
            for (unsigned i = 0; i < d.inq_no_elements(); ++i)
                ASSERT_EQ(d.inq_data_ptr()[i], expected.inq_data_ptr()[i]) << i << " of " << size.first;
        }

    // Written into a block of a wider array: the block as the map, the
    // columns beside it untouched.
    const VContour& c = contours[5];
    const VArray expected = distances_from_all_crossings(c, 40, 20);
    std::vector<double> wide(20 * 50, -7.0);
    ASSERT_TRUE(c.write_signed_vertical_distances(40, 20, wide.data() + 6, 50));
    for (unsigned j = 0; j < 20; ++j)
        for (unsigned i = 0; i < 50; ++i) {
            const double want = (i >= 6 && i < 46) ? expected.inq_new(j, i - 6) : -7.0;
            ASSERT_EQ(wide[j * 50 + i], want) << j << " " << i;
        }
    visiontest::Messages messages;
    EXPECT_FALSE(c.write_signed_vertical_distances(40, 20, wide.data(), 39));
    EXPECT_FALSE(c.write_signed_vertical_distances(70000, 70000, wide.data(), 70000));
    EXPECT_TRUE(messages.has("VContour::inq_signed_vertical_distance_image -- 40 x 20 is not a size of a map\n"));
    EXPECT_EQ(wide[0], -7.0);
}

TEST(VContourInsideTest, PointsThatAreNotFiniteAndBadSizes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const VPoint2D& bad : {VPoint2D(nan, 3), VPoint2D(4, inf), VPoint2D(-inf, 1)}) {
        const VContour c(VPoint2D(2, 2), VPoint2D(15, 3), bad, VPoint2D(3, 14), true);
        const VImage pattern = visiontest::pattern_image(20, 20, 1, 2);
        VImage image = pattern;
        visiontest::Messages messages;
        c.update_inside_map(&image, 200);
        EXPECT_EQ(image, pattern);
        EXPECT_TRUE(messages.has("VContour::update_inside_map -- the contour has a point that is not finite\n"));

        VCharCompressedArray mask(VRect(20, 20));
        c.update_inside_map(&mask, 200);
        EXPECT_EQ(mask.inq_roi_bounding_box().width, 0.0);
        EXPECT_EQ(mask.inq_image_roi().inq_no_elements(), 0u);

        const VArray m = c.inq_inside_map(20, 20);
        ASSERT_EQ(m.inq_no_elements(), 400u);
        double sum = 0;
        for (unsigned int i = 0; i < 400; ++i)
            sum += m.inq_data_ptr()[i];
        EXPECT_EQ(sum, 0.0);
        EXPECT_TRUE(messages.has("VContour::inq_inside_map -- the contour has a point that is not finite\n"));
        EXPECT_EQ(count_set(c.inq_inside_map_image(20, 20, 1)), 0);
        const VArray d = c.inq_signed_vertical_distance_image(5, 5);
        ASSERT_EQ(d.inq_no_elements(), 25u);
        EXPECT_EQ(d.inq_max_val(), 0.0);
        EXPECT_EQ(d.inq_min_val(), 0.0);
    }
    visiontest::Messages messages;
    EXPECT_EQ(square(1, 1, 5, 5).inq_inside_map(-1, 4).inq_no_elements(), 0u);
    EXPECT_TRUE(messages.has("VContour::inq_inside_map -- -1 x 4 is not a size of a map\n"));
    EXPECT_EQ(square(1, 1, 5, 5).inq_inside_map_image(4, -2, 1).inq_no_elements(), 0u);
    EXPECT_EQ(VContourVec().inq_inside_map(3, -3).inq_no_elements(), 0u);
    EXPECT_EQ(VContourVec().inq_line_segment_map(-3, 3, 1).inq_no_elements(), 0u);
    square(1, 1, 5, 5).update_inside_map(static_cast<VImage*>(nullptr), 1);
    VImage empty;
    square(1, 1, 5, 5).update_inside_map(&empty, 1);
    EXPECT_EQ(empty.inq_no_elements(), 0u);
    // Huge but finite coordinates are cut to the image.
    const VImage huge = square(-1e300, -1e300, 1e300, 1e300).inq_inside_map_image(6, 7, 5);
    EXPECT_EQ(count_set(huge), 42);
}

TEST(VContourInsideTest, ContourVectorMasks)
{
    const VContour a = square(2, 2, 9, 9), b = square(6.5, 5.5, 14.5, 12.5), open = square(0, 0, 15, 15, false);
    const VContourVec list(a, b, open);
    const VContour::boost_polygon pa = a.to_boost_polygon(), pb = b.to_boost_polygon();

    const VImage painted = list.inq_inside_map_image(16, 18, 77);
    const VArray m = list.inq_inside_map(16, 18);
    ASSERT_EQ(painted.inq_no_rows(), 16u);
    ASSERT_EQ(m.inq_no_cols(), 18u);
    for (unsigned int r = 0; r < 16; ++r)
        for (unsigned int c = 0; c < 18; ++c) {
            const bool in = covered(pa, c, r) || covered(pb, c, r);
            EXPECT_EQ(painted.inq(r, c), in ? 77 : 0) << r << " " << c;
            // The array form leaves out each contour's rounded maxima.
            const bool in_a = covered(pa, c, r) && r < 9 && c < 9;
            const bool in_b = covered(pb, c, r) && r < 13 && c < 15;
            EXPECT_EQ(m.inq_data_ptr()[r * 18 + c], (in_a || in_b) ? 1.0 : 0.0) << r << " " << c;
        }
    const VImage like(16, 18, 1);
    EXPECT_EQ(list.inq_inside_map(like), m);
    EXPECT_EQ(list.inq_inside_map(VArray(16, 18)), m);

    VImage image(16, 18, 1);
    list.update_inside_map(&image, 77);
    EXPECT_EQ(image, painted);

    const VImage none = VContourVec().inq_inside_map_image(5, 6, 1);
    EXPECT_EQ(none, VImage(5, 6, 1));
    EXPECT_EQ(VContourVec().inq_inside_map(5, 6), VArray(5, 6));

    // The segment map draws every contour's segments, the open one's too:
    // each contour's own map is contained in it and adds its pixels.
    const VArray lines = list.inq_line_segment_map(16, 18, 2.5);
    ASSERT_EQ(lines.inq_no_elements(), 16u * 18u);
    VArray own_sum(16, 18);
    for (const VContour& c : list) {
        const VArray own = VContourVec(c).inq_line_segment_map(16, 18, 2.5);
        for (unsigned int i = 0; i < own.inq_no_elements(); ++i) {
            if (own.inq_data_ptr()[i] != 0) {
                EXPECT_EQ(lines.inq_data_ptr()[i], 2.5) << i;
            }
            own_sum.inq_data_ptr()[i] += own.inq_data_ptr()[i];
        }
    }
    for (unsigned int i = 0; i < lines.inq_no_elements(); ++i)
        EXPECT_EQ(lines.inq_data_ptr()[i] != 0, own_sum.inq_data_ptr()[i] != 0) << i;
    // Row 0 is drawn from (0, 0) to (15, 0) by the open square.
    EXPECT_NE(lines.inq_data_ptr()[7], 0.0);
}
