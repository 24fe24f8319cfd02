// The template triangles: on the harvested faces' mean shape they tile the
// convex hull that OpenCV finds, with positive areas, every point used and
// empty circumcircles; a concave outline stays as edges; bad input is
// refused.
#include "tools/face_model_data/FaceShapeTriangles.h"

#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "tests/tools/face_model_data/FaceModelDataTestSupport.h"
#include "tools/face_model_data/FaceShapeProcrustes.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

using FaceModelData::FaceShapeTriangles;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

// A failed alignment gives an empty shape, which the caller has to catch by checking the number of
// points.
VPoint2DVec harvested_mean_shape()
{
    FaceModelData::FaceShapeProcrustes gpa;
    if (!gpa.align(facemodeltest::harvested_faces(), FaceModelData::FaceShapeProcrustes::Frame()))
        return VPoint2DVec();
    return gpa.inq_mean();
}

// Twice the signed area of the triangle, positive when a, b and c run anticlockwise with y
// upwards. Corners (0, 0), (10, 0) and (0, 10) give 100 for an area of 50.
double area2(const VPoint2DVec& p, int a, int b, int c)
{
    return (p[b].x - p[a].x) * (p[c].y - p[a].y) - (p[c].x - p[a].x) * (p[b].y - p[a].y);
}

std::vector<cv::Point2d> to_cv(const VPoint2DVec& p)
{
    std::vector<cv::Point2d> out;
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        out.emplace_back(p[i].x, p[i].y);
    return out;
}

// Stores each edge once with its smaller index first, so two triangles sharing an edge add the
// same key, and lookups must order their pair the same way. Corners 2, 0, 1 give (0, 2), (0, 1)
// and (1, 2).
std::set<std::pair<int, int>> edges_of(const std::vector<int>& corners)
{
    std::set<std::pair<int, int>> edges;
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const int a = corners[t + k], b = corners[t + (k + 1) % 3];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    return edges;
}

// Every point used, every area positive, the areas summing to the hull's.
void expect_tiles_hull(const VPoint2DVec& p, const std::vector<int>& corners)
{
    // A failed ASSERT leaves this helper alone; the calling test carries on after it.
    ASSERT_EQ(corners.size() % 3, 0u);
    std::set<int> used(corners.begin(), corners.end());
    EXPECT_EQ(used.size(), p.inq_no_points());
    double sum = 0.0;
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        const double a = area2(p, corners[t], corners[t + 1], corners[t + 2]);
        EXPECT_GT(a, 0.0) << "triangle " << t / 3;
        // An overlap or a gap on its own would push this sum away from the hull's area.
        sum += 0.5 * a;
    }
    // cv::convexHull takes float or integer points, not doubles. The rounded copies serve just to
    // pick the hull's indices; the area is then worked out from the original points.
    std::vector<cv::Point2f> pf;
    for (const cv::Point2d& q : to_cv(p))
        pf.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
    std::vector<int> hull_idx;
    cv::convexHull(pf, hull_idx);
    // OpenCV's hull, its area by the shoelace in double precision.
    double hull_area = 0.0;
    for (std::size_t k = 0; k < hull_idx.size(); ++k) {
        const VPoint2D& a = p[hull_idx[k]];
        const VPoint2D& b = p[hull_idx[(k + 1) % hull_idx.size()]];
        hull_area += 0.5 * (a.x * b.y - b.x * a.y);
    }
    hull_area = std::fabs(hull_area);
    EXPECT_NEAR(sum, hull_area, 1e-9 * hull_area);
}

}  // namespace

TEST(FaceShapeTriangles, MeanShapeTilesItsHullDelaunay)
{
    const VPoint2DVec mean = harvested_mean_shape();
    ASSERT_EQ(mean.inq_no_points(), 49u);
    std::vector<int> corners;
    // The empty outline forces no edges, so a plain Delaunay result is expected.
    ASSERT_TRUE(FaceShapeTriangles::s_triangulate(mean, {}, &corners));
    expect_tiles_hull(mean, corners);
    // No point inside another triangle's circumcircle.
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        const VPoint2D& a = mean[corners[t]];
        const VPoint2D& b = mean[corners[t + 1]];
        const VPoint2D& c = mean[corners[t + 2]];
        // Equals four times the triangle's area, above zero for the positive areas checked before,
        // and divides both coordinates of the circumcentre (ux, uy). For (0, 0), (10, 0) and (0,
        // 10) it is 200 and the centre is (5, 5).
        const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
        const double ux = ((a.x * a.x + a.y * a.y) * (b.y - c.y) + (b.x * b.x + b.y * b.y) * (c.y - a.y) +
                           (c.x * c.x + c.y * c.y) * (a.y - b.y)) / d;
        const double uy = ((a.x * a.x + a.y * a.y) * (c.x - b.x) + (b.x * b.x + b.y * b.y) * (a.x - c.x) +
                           (c.x * c.x + c.y * c.y) * (b.x - a.x)) / d;
        const double r = std::hypot(a.x - ux, a.y - uy);
        // The loop includes the triangle's own corners, which lie on the circle, so the radius is
        // eased by a tiny factor to let rounding pass.
        for (unsigned int i = 0; i < mean.inq_no_points(); ++i)
            EXPECT_GE(std::hypot(mean[i].x - ux, mean[i].y - uy), r * (1.0 - 1e-9))
                << "point " << i << " in triangle " << t / 3 << "'s circle";
    }
    // Euler: 2n - h - 2 triangles for h hull points.
    std::vector<cv::Point2f> pf;
    for (const cv::Point2d& q : to_cv(mean))
        pf.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
    std::vector<int> hull_idx;
    cv::convexHull(pf, hull_idx);
    // With 10 hull points that would be 98 - 10 - 2 = 86 triangles. The count relies on the
    // triangulation using all 49 points.
    EXPECT_EQ(corners.size() / 3, 2 * 49 - hull_idx.size() - 2);
}

TEST(FaceShapeTriangles, ConcaveOutlineStaysAsEdges)
{
    // A U of eight points with two inside its arms' gap, one just above the
    // gap's floor: every circle through the floor's ends holds it or the
    // U's lower corners, so only the forced outline keeps the floor an edge.
    const VPoint2DVec p(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(30, 0), VPoint2D(30, 30), VPoint2D(20, 30),
                                              VPoint2D(20, 10), VPoint2D(10, 10), VPoint2D(10, 30), VPoint2D(0, 30),
                                              VPoint2D(15, 25), VPoint2D(15, 10.5)});
    // The chain closes by itself, the last index joining back to the first. Points 8 and 9 are
    // left out of it.
    const std::vector<int> outline{0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<int> corners;
    ASSERT_TRUE(FaceShapeTriangles::s_triangulate(p, outline, &corners));
    // Triangles outside the outline but inside the hull are kept: the areas must add up to the
    // full 30 by 30 square, 900, of which the U covers 700 and the gap between its arms 200.
    expect_tiles_hull(p, corners);
    const auto edges = edges_of(corners);
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const int a = outline[k], b = outline[(k + 1) % outline.size()];
        EXPECT_EQ(edges.count({std::min(a, b), std::max(a, b)}), 1u) << "outline edge " << a << "-" << b;
    }
}

TEST(FaceShapeTriangles, RefusesBadInput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const VPoint2DVec square(
        std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), VPoint2D(0, 10)});
    struct Case {
        const char* what;
        VPoint2DVec points;
        std::vector<int> outline;
    };
    // The square has indices 0 to 3, so 4 is the first past the end. The order 0, 2, 1, 3 runs
    // along both diagonals, which cross at (5, 5). Points 1e-8 apart count as coinciding.
    const std::vector<Case> cases = {
        {"two points", VPoint2DVec(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(1, 0)}), {}},
        {"unset point", VPoint2DVec(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(1, 0, false), VPoint2D(0, 1)}), {}},
        {"non-finite point", VPoint2DVec(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(nan, 0), VPoint2D(0, 1)}), {}},
        {"coinciding points",
         VPoint2DVec(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(5, 5), VPoint2D(5, 5 + 1e-8), VPoint2D(0, 9)}),
         {}},
        {"one line", VPoint2DVec(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(1, 1), VPoint2D(2, 2), VPoint2D(5, 5)}),
         {}},
        {"outline index out of range", square, {0, 1, 4}},
        {"negative outline index", square, {0, -1, 2}},
        {"outline repeats", square, {0, 1, 1, 2}},
        {"outline crosses itself", square, {0, 2, 1, 3}},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that the check for an empty vector shows a refusal clears the
        // output.
        std::vector<int> corners{1, 2, 3};
        HLXVisionLib::VQuietWarnings quiet;
        EXPECT_FALSE(FaceShapeTriangles::s_triangulate(c.points, c.outline, &corners)) << c.what;
        EXPECT_EQ(quiet.inq_count(), 1u) << c.what;
        EXPECT_TRUE(corners.empty()) << c.what;
    }
}
