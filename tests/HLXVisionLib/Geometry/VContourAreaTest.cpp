// Contour areas and boolean operations: the squares' worked values, areas
// against cv::contourArea on seeded stars, and inclusion-exclusion of union
// and intersection areas checked against pixel counts of the filled
// polygons (cv::fillPoly at 8x).
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Geometry/VContourVec.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using HLXVisionLib::VContour;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VPoint2D;

namespace {

VContour square(double x0, double y0, double x1, double y1, bool closed = true)
{
    return VContour(VPoint2D(x0, y0), VPoint2D(x1, y0), VPoint2D(x1, y1), VPoint2D(x0, y1), closed);
}

// A star of n spikes around (cx, cy), radii drawn from the seed.
VContour star(unsigned int seed, double cx, double cy)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> r(20, 60);
    const int n = 5 + static_cast<int>(rng() % 8);
    std::vector<VPoint2D> p;
    for (int k = 0; k < 2 * n; ++k) {
        const double a = M_PI * k / n, radius = (k % 2 == 0) ? r(rng) : r(rng) * 0.4;
        p.push_back(VPoint2D(cx + radius * std::cos(a), cy + radius * std::sin(a)));
    }
    return VContour(p, true);
}

std::vector<cv::Point2f> cv_points(const VContour& c)
{
    std::vector<cv::Point2f> out;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        out.emplace_back(static_cast<float>(c.inq_points()[i].x), static_cast<float>(c.inq_points()[i].y));
    return out;
}

// The pixels of the filled contour on an 8x finer grid, divided by 64.
cv::Mat filled(const VContour& c, cv::Size size)
{
    cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
    std::vector<cv::Point> p;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        p.emplace_back(cvRound(c.inq_points()[i].x * 8 * 16), cvRound(c.inq_points()[i].y * 8 * 16));
    cv::fillPoly(m, std::vector<std::vector<cv::Point>>{p}, cv::Scalar(1), cv::LINE_8, 4);
    return m;
}

TEST(VContourAreaTest, SquaresOfTheWorkedExample)
{
    const VContour a = square(0, 0, 10, 10), b = square(5, 5, 15, 15);
    EXPECT_DOUBLE_EQ(a.inq_area(), 100.0);
    const VContour reversed(VPoint2D(0, 10), VPoint2D(10, 10), VPoint2D(10, 0), VPoint2D(0, 0), true);
    EXPECT_DOUBLE_EQ(reversed.inq_area(), 100.0);
    EXPECT_EQ(square(0, 0, 10, 10, false).inq_area(), 0.0);
    EXPECT_DOUBLE_EQ(a.inq_union_area(square(0, 0, 3, 3, false)), 100.0);
    EXPECT_DOUBLE_EQ(square(0, 0, 3, 3, false).inq_union_area(a), 100.0);
    EXPECT_EQ(a.inq_intersection_area(square(0, 0, 3, 3, false)), 0.0);
    EXPECT_DOUBLE_EQ(a.inq_intersection_area(b), 25.0);
    EXPECT_DOUBLE_EQ(a.inq_union_area(b), 175.0);
    EXPECT_EQ(VContour(VPoint2D(0, 0), VPoint2D(1, 1), true).inq_area(), 0.0);

    const VContourVec inter = a.inq_intersection(b);
    ASSERT_EQ(inter.inq_size(), 1u);
    EXPECT_TRUE(inter[0].inq_closed());
    EXPECT_EQ(inter[0].inq_no_points(), 4u);
    EXPECT_DOUBLE_EQ(inter[0].inq_area(), 25.0);
    const VContourVec diff = a.inq_difference(b);
    ASSERT_EQ(diff.inq_size(), 1u);
    EXPECT_EQ(diff[0].inq_no_points(), 6u);
    EXPECT_DOUBLE_EQ(diff[0].inq_area(), 75.0);
    // The hole of a difference is dropped: the outer square remains.
    const VContourVec holed = a.inq_difference(square(2, 2, 4, 4));
    ASSERT_EQ(holed.inq_size(), 1u);
    EXPECT_DOUBLE_EQ(holed[0].inq_area(), 100.0);
    EXPECT_EQ(a.inq_union(square(0, 0, 3, 3, false)).inq_size(), 0u);
}

TEST(VContourAreaTest, AreasAgreeWithOpenCvAndPixelCounts)
{
    const cv::Size size(160 * 8, 160 * 8);
    for (unsigned int seed = 1; seed <= 8; ++seed) {
        const VContour a = star(seed, 70, 75), b = star(seed + 100, 90, 85);
        EXPECT_NEAR(a.inq_area(), std::fabs(cv::contourArea(cv_points(a))), 1e-3) << seed;
        EXPECT_NEAR(b.inq_area(), std::fabs(cv::contourArea(cv_points(b))), 1e-3) << seed;
        const double u = a.inq_union_area(b), i = a.inq_intersection_area(b);
        EXPECT_NEAR(u, a.inq_area() + b.inq_area() - i, 1e-6 * u) << seed;
        const cv::Mat fa = filled(a, size), fb = filled(b, size);
        cv::Mat both, either;
        cv::bitwise_and(fa, fb, both);
        cv::bitwise_or(fa, fb, either);
        // cv::fillPoly also fills the pixels its edges pass through: about
        // half an 8x pixel along the perimeter beyond the exact area.
        const double edge = (cv::arcLength(cv_points(a), true) + cv::arcLength(cv_points(b), true)) / 8.0;
        EXPECT_NEAR(i, cv::countNonZero(both) / 64.0, 0.01 * i + edge) << seed;
        EXPECT_NEAR(u, cv::countNonZero(either) / 64.0, 0.01 * u + edge) << seed;
        double pieces = 0;
        const VContourVec pieces_of_union = a.inq_union(b);
        for (const VContour& c : pieces_of_union.inq_vec())
            pieces += c.inq_area();
        // Holes of the union are dropped from its contours.
        EXPECT_GE(pieces, u * (1 - 1e-9)) << seed;
    }
}

}  // namespace
