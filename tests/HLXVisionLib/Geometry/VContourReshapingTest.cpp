// Contour reshaping, hull and tracing: the worked subdivisions,
// simplifications, normals and extensions, Melkman's hull against
// cv::convexHull's vertex set on seeded stars and spirals, and walks around
// labelled regions compared with cv::findContours' outline of rectangles,
// including regions on the first row and column and walks that never come
// back to their start.
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VContour;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VPoint2D;

namespace {

VContour square(double x0, double y0, double x1, double y1, bool closed = true)
{
    return VContour(VPoint2D(x0, y0), VPoint2D(x1, y0), VPoint2D(x1, y1), VPoint2D(x0, y1), closed);
}

VContour contour_of(std::initializer_list<std::pair<double, double>> xy, bool closed)
{
    std::vector<VPoint2D> p;
    for (const auto& q : xy)
        p.push_back(VPoint2D(q.first, q.second));
    return VContour(p, closed);
}

void expect_points(const VContour& c, std::initializer_list<std::pair<double, double>> xy, double tol = 1e-12)
{
    ASSERT_EQ(c.inq_no_points(), xy.size());
    unsigned int i = 0;
    for (const auto& q : xy) {
        EXPECT_NEAR(c.inq_points()[i].x, q.first, tol) << "point " << i;
        EXPECT_NEAR(c.inq_points()[i].y, q.second, tol) << "point " << i;
        ++i;
    }
}

VArray column(std::initializer_list<double> v)
{
    VArray a(static_cast<unsigned int>(v.size()), 1);
    std::copy(v.begin(), v.end(), a.inq_data_ptr());
    return a;
}

// A star of sorted seeded angles and radii around (cx, cy): simple.
VContour star(unsigned int seed, double cx, double cy)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> r(10, 60), unit(0, 2 * M_PI);
    const int n = 6 + static_cast<int>(rng() % 40);
    std::vector<double> angles;
    for (int k = 0; k < n; ++k)
        angles.push_back(unit(rng));
    std::sort(angles.begin(), angles.end());
    std::vector<VPoint2D> p;
    for (double a : angles) {
        const double radius = r(rng);
        p.push_back(VPoint2D(cx + radius * std::cos(a), cy + radius * std::sin(a)));
    }
    return VContour(p, true);
}

// An open spiral with seeded jitter, simple because the jitter stays below
// half the spacing of its turns.
VContour spiral(unsigned int seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), step(0.05, 0.4);
    std::vector<VPoint2D> p;
    for (double a = 0; a < 6 * M_PI; a += step(rng)) {
        const double radius = 5 + 2 * a + jitter(rng);
        p.push_back(VPoint2D(radius * std::cos(a), radius * std::sin(a)));
    }
    return VContour(p, false);
}

std::set<std::pair<double, double>> point_set(const VContour& c)
{
    std::set<std::pair<double, double>> out;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        out.insert({c.inq_points()[i].x, c.inq_points()[i].y});
    return out;
}

VArrayInt labels_of(const std::vector<std::vector<int>>& rows)
{
    VArrayInt a(static_cast<unsigned int>(rows.size()), static_cast<unsigned int>(rows[0].size()));
    for (unsigned int r = 0; r < rows.size(); ++r)
        for (unsigned int c = 0; c < rows[r].size(); ++c)
            a.set(r, c, rows[r][c]);
    return a;
}

}  // namespace

TEST(VContourReshaping, SubdivideByCount)
{
    const VContour open(VPoint2D(0, 0), VPoint2D(4, 0), false);
    VContour closed_c = open;
    closed_c.closed = true;
    expect_points(open.inq_subdivide(2), {{0, 0}, {2, 0}, {4, 0}});
    expect_points(closed_c.inq_subdivide(2), {{0, 0}, {2, 0}, {4, 0}, {2, 0}});
    EXPECT_TRUE(closed_c.inq_subdivide(2).inq_closed());
    const VContour tri = contour_of({{0, 0}, {3, 0}, {3, 3}}, true);
    expect_points(tri.inq_subdivide(3), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 2}, {1, 1}});
    // No division points: the contour as it was.
    EXPECT_EQ(tri.inq_subdivide(0), tri);
    EXPECT_EQ(tri.inq_subdivide(-4), tri);
    EXPECT_EQ(tri.inq_subdivide(1), tri);
    VContour one(true);
    one.add_point(VPoint2D(1, 1));
    EXPECT_EQ(one.inq_subdivide(3).inq_no_points(), 0u);

    VContour in_place = open;
    in_place.subdivide(4);
    EXPECT_EQ(in_place.inq_no_points(), 5u);
    visiontest::Messages messages;
    EXPECT_EQ(tri.inq_subdivide(1 << 30).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VContour::inq_subdivide -- too many points requested\n"));
}

TEST(VContourReshaping, SubdivideByLength)
{
    const VContour c = contour_of({{0, 0}, {4, 0}, {4, 1}}, false);
    expect_points(c.inq_subdivide_max_length(1.5), {{0, 0}, {4.0 / 3, 0}, {8.0 / 3, 0}, {4, 0}, {4, 1}});
    // Closed: the closing side (length sqrt 17) is cut in three.
    const VContour k = contour_of({{0, 0}, {4, 0}, {4, 1}}, true).inq_subdivide_max_length(1.5);
    expect_points(k, {{0, 0}, {4.0 / 3, 0}, {8.0 / 3, 0}, {4, 0}, {4, 1}, {8.0 / 3, 2.0 / 3}, {4.0 / 3, 1.0 / 3}});

    // Seeded polylines: every original point kept in order and no gap
    // longer than the limit, except across a side already short enough.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(0, 50), limit(0.5, 8);
    for (int round = 0; round < 20; ++round) {
        std::vector<VPoint2D> p;
        for (int i = 0; i < 8; ++i)
            p.push_back(VPoint2D(coord(rng), coord(rng)));
        const VContour src(p, round % 2 == 0);
        const double m = limit(rng);
        const VContour out = src.inq_subdivide_max_length(m);
        unsigned int j = 0;
        for (unsigned int i = 0; i < out.inq_no_points(); ++i) {
            const VPoint2D& q = out.inq_points()[i];
            if (j < p.size() && q == p[j])
                ++j;
            const VPoint2D& next = out.inq_points()[(i + 1) % out.inq_no_points()];
            if (i + 1 < out.inq_no_points() || src.closed) {
                EXPECT_LE(q.inq_dist(next), m + 1e-9);
            }
        }
        EXPECT_EQ(j, p.size()) << "round " << round;
    }

    visiontest::Messages messages;
    EXPECT_EQ(c.inq_subdivide_max_length(0), c);
    EXPECT_EQ(c.inq_subdivide_max_length(-1), c);
    EXPECT_EQ(c.inq_subdivide_max_length(std::nan("")), c);
    EXPECT_TRUE(messages.has("VContour::inq_subdivide_max_length -- the length must be positive\n"));
    EXPECT_EQ(c.inq_subdivide_max_length(1e-300), c);
    EXPECT_TRUE(messages.has("VContour::inq_subdivide_max_length -- too many points requested\n"));
    VContour in_place = c;
    in_place.subdivide_max_length(1.5);
    EXPECT_EQ(in_place, c.inq_subdivide_max_length(1.5));
}

TEST(VContourReshaping, Simplify)
{
    const VContour c = contour_of({{0, 0}, {1, 0.1}, {2, 0}, {3, 0.1}, {4, 0}, {4, 3}, {4, 6}}, false);
    expect_points(c.inq_simplify_contour(0.5), {{0, 0}, {4, 0}, {4, 6}});
    // A tolerance below the wobble keeps every turn of it.
    EXPECT_EQ(c.inq_simplify_contour(0.05).inq_no_points(), 6u);
    // A run broken by the last point emits no vertex for the break.
    const VContour bend = contour_of({{0, 0}, {4, 0}, {4, 3}}, false);
    for (double tol : {0.01, 1.0, 100.0})
        expect_points(bend.inq_simplify_contour(tol), {{0, 0}, {4, 3}});
    // Closed: the last candidate stays when it is far from the way back.
    const VContour sq = contour_of({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}}, true);
    const VContour s = sq.inq_simplify_contour(0.5);
    expect_points(s, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(s.inq_closed());
    // ... and a closed contour whose last point breaks a run loses it, as
    // an open one loses the break.
    expect_points(contour_of({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, true).inq_simplify_contour(0.5),
                  {{0, 0}, {10, 0}, {10, 10}});
    const VContour two = contour_of({{0, 0}, {1, 1}}, false);
    EXPECT_EQ(two.inq_simplify_contour(5), two);
}

TEST(VContourReshaping, HullOfSquare)
{
    const VContour sq = square(0, 0, 10, 10);
    const VContour h = sq.inq_convex_hull();
    expect_points(h, {{0, 10}, {0, 0}, {10, 0}, {10, 10}});
    EXPECT_TRUE(h.inq_closed());
    EXPECT_FALSE(h.inq_is_clockwise());
    VContour with_inner = sq;
    with_inner.add_point(VPoint2D(5, 5));
    EXPECT_EQ(with_inner.inq_convex_hull(), h);
    // Points on a side are not hull vertices.
    const VContour sides = contour_of({{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}}, true);
    EXPECT_EQ(point_set(sides.inq_convex_hull()), point_set(sq));
    const VContour two = contour_of({{0, 0}, {1, 1}}, false);
    EXPECT_EQ(two.inq_convex_hull(), two);
}

// Melkman's hull of simple closed and open polylines has the vertex set of
// cv::convexHull and runs counter-clockwise with y up.
TEST(VContourReshaping, HullMatchesConvexHull)
{
    for (unsigned int seed = 0; seed < 60; ++seed) {
        const VContour c = seed % 2 == 0 ? star(seed, 100, 100) : spiral(seed);
        std::vector<cv::Point2d> pts;
        for (unsigned int i = 0; i < c.inq_no_points(); ++i)
            pts.emplace_back(c.inq_points()[i].x, c.inq_points()[i].y);
        std::vector<int> idx;
        std::vector<cv::Point2f> ptsf;
        for (const cv::Point2d& p : pts)
            ptsf.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        cv::convexHull(ptsf, idx, false, false);
        std::set<std::pair<double, double>> expected;
        for (int i : idx)
            expected.insert({pts[static_cast<size_t>(i)].x, pts[static_cast<size_t>(i)].y});
        const VContour h = c.inq_convex_hull();
        EXPECT_EQ(point_set(h), expected) << "seed " << seed;
        EXPECT_EQ(h.inq_no_points(), expected.size());
        EXPECT_FALSE(h.inq_is_clockwise()) << "seed " << seed;
        EXPECT_TRUE(h.inq_closed());
    }
}

TEST(VContourReshaping, NormalsDilateErode)
{
    const VContour sq = square(0, 0, 10, 10);
    const double r = std::sqrt(0.5);
    EXPECT_EQ(sq.inq_unit_vector_segment_out(0), VPoint2D(0, -1));
    EXPECT_EQ(sq.inq_unit_vector_segment_in(0), VPoint2D(0, 1));
    EXPECT_EQ(sq.inq_unit_vector_segment_out(3), VPoint2D(-1, 0));
    EXPECT_NEAR(sq.inq_unit_vector_joint_out(0).x, -r, 1e-15);
    EXPECT_NEAR(sq.inq_unit_vector_joint_in(2).y, -r, 1e-15);
    // The reversed square has the same outward normals.
    EXPECT_EQ(sq.inq_reverse().inq_unit_vector_segment_out(0), VPoint2D(0, 1));

    const VContour d = sq.inq_dilate(1);
    expect_points(d, {{-r, -r}, {10 + r, -r}, {10 + r, 10 + r}, {-r, 10 + r}}, 1e-12);
    expect_points(sq.inq_erode(1), {{r, r}, {10 - r, r}, {10 - r, 10 - r}, {r, 10 - r}}, 1e-12);
    VContour in_place = sq;
    in_place.dilate(2);
    EXPECT_EQ(in_place, sq.inq_dilate(2));
    in_place = sq;
    in_place.erode(2);
    EXPECT_EQ(in_place, sq.inq_erode(2));
    const VContour open = square(0, 0, 10, 10, false);
    EXPECT_EQ(open.inq_dilate(1), open);
    EXPECT_EQ(open.inq_erode(1), open);

    // A seeded star dilated and eroded: every point moved by exactly the
    // distance, outwards and inwards, and the list form does the same.
    const VContour s = star(4, 0, 0);
    const VContour out = s.inq_dilate(0.5), in = s.inq_erode(0.5);
    for (unsigned int i = 0; i < s.inq_no_points(); ++i) {
        EXPECT_NEAR(out.inq_points()[i].inq_dist(s.inq_points()[i]), 0.5, 1e-12);
        EXPECT_NEAR(in.inq_points()[i].inq_dist(s.inq_points()[i]), 0.5, 1e-12);
    }
    EXPECT_GT(out.inq_area(), s.inq_area());
    EXPECT_LT(in.inq_area(), s.inq_area());
}

TEST(VContourReshaping, ScaleExtrapolateBlend)
{
    const VContour sq = square(0, 0, 10, 10);
    expect_points(sq.inq_scale_contour(2), {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}});
    {
        visiontest::Messages messages;
        const VContour s = square(1, 1, 2, 2, false).inq_scale_contour(3);
        EXPECT_TRUE(messages.has("VContour::inq_expand_contour only works for closed contours\n"));
        EXPECT_TRUE(s.inq_closed());
        expect_points(s, {{3, 3}, {6, 3}, {6, 6}, {3, 6}});
    }

    VContour e = contour_of({{0, 0}, {1, 0}, {2, 1}}, false);
    e.extrapolate(0.5);
    expect_points(e, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}});
    // At most the n - 1 points before the last one are mirrored.
    VContour many = contour_of({{0, 0}, {1, 0}, {2, 1}}, false);
    many.extrapolate(10);
    expect_points(many, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}});
    for (double f : {0.0, -1.0, std::nan("")}) {
        VContour same = contour_of({{0, 0}, {1, 0}}, false);
        same.extrapolate(f);
        EXPECT_EQ(same.inq_no_points(), 2u);
    }
    VContour one(false);
    one.add_point(VPoint2D(1, 1));
    one.extrapolate(1);
    EXPECT_EQ(one.inq_no_points(), 1u);
    VContour none(false);
    none.extrapolate(1);
    EXPECT_EQ(none.inq_no_points(), 0u);

    const VContour a = contour_of({{0, 0}, {10, 0}}, true), b = contour_of({{0, 10}, {20, 10}}, false);
    const VContour w = VContour::inq_weighted_sum(a, b, column({1, 0.25}));
    expect_points(w, {{0, 0}, {17.5, 7.5}});
    EXPECT_TRUE(w.inq_closed());
    visiontest::Messages messages;
    EXPECT_EQ(VContour::inq_weighted_sum(a, b, column({1})).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VContour::inq_weighted_sum -- the contours and weights differ in size\n"));
}

TEST(VContourReshaping, RunsFromPointMask)
{
    const VContour c = contour_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, true);
    const VContourVec runs = c.inq_connected_contours_from_point_mask(column({0, 1, 1, 0, 1}));
    ASSERT_EQ(runs.inq_size(), 2u);
    expect_points(runs[0], {{1, 0}, {2, 0}});
    expect_points(runs[1], {{4, 0}});
    EXPECT_FALSE(runs[0].inq_closed());
    // A negative value neither starts nor ends a run, also at the end.
    const VContourVec neg = c.inq_connected_contours_from_point_mask(column({-1, 2, -1, 0, -3}));
    ASSERT_EQ(neg.inq_size(), 1u);
    expect_points(neg[0], {{1, 0}, {2, 0}});
    const VContourVec tail = c.inq_connected_contours_from_point_mask(column({0, 0, 0, 1, -1}));
    ASSERT_EQ(tail.inq_size(), 1u);
    expect_points(tail[0], {{3, 0}, {4, 0}});
    // Unset points drop out of the runs.
    VContour gaps = c;
    gaps.set_point(1, VPoint2D(1, 0, false));
    const VContourVec g = gaps.inq_connected_contours_from_point_mask(column({1, 1, 1, 1, 1}));
    ASSERT_EQ(g.inq_size(), 1u);
    EXPECT_EQ(g[0].inq_no_points(), 4u);
    visiontest::Messages messages;
    EXPECT_EQ(c.inq_connected_contours_from_point_mask(column({1, 1})).inq_size(), 0u);
    EXPECT_TRUE(messages.has(
        "VContour::inq_connected_contours_from_point_mask -- the mask has fewer elements than points\n"));
}

TEST(VContourReshaping, RightCentreLeft)
{
    const VPoint2D a(0, 0), b(10, 0);
    EXPECT_EQ(is_point_right_center_left(a, b, VPoint2D(0, 5)), 1);
    EXPECT_EQ(is_point_right_center_left(a, b, VPoint2D(0, -5)), -1);
    EXPECT_EQ(is_point_right_center_left(a, b, VPoint2D(5, 0.00001)), 0);
    EXPECT_EQ(is_point_right_center_left(a, b, VPoint2D(5, 0.001)), 1);
}

// Rectangles of a label map, among them ones on the first row and column
// and in the last: the walk starts at (index mod columns, index div
// columns), visits exactly the outline cv::findContours finds and ends on
// its start pixel.
TEST(VContourTrace, RectanglesMatchFindContours)
{
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {{0, 0, 3, 2}, {2, 1, 6, 4}, {0, 3, 2, 6}, {4, 0, 8, 2}, {5, 5, 8, 6}, {1, 2, 1, 5}, {3, 4, 7, 4}};
    const int rows = 7, cols = 9;
    for (const Case& k : cases) {
        VArrayInt labels(rows, cols);
        cv::Mat mask = cv::Mat::zeros(rows, cols, CV_8UC1);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                const bool in = x >= k.x0 && x <= k.x1 && y >= k.y0 && y <= k.y1;
                labels.set(static_cast<unsigned int>(y), static_cast<unsigned int>(x), in ? 4 : 1);
                mask.at<unsigned char>(y, x) = in ? 1 : 0;
            }
        std::vector<std::vector<cv::Point>> found;
        cv::findContours(mask, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        ASSERT_EQ(found.size(), 1u);
        std::set<std::pair<double, double>> expected;
        for (const cv::Point& p : found[0])
            expected.insert({p.x, p.y});

        const VContour t = VContour::trace_contour_from(labels, k.y0 * cols + k.x0);
        ASSERT_GE(t.inq_no_points(), 1u);
        EXPECT_FALSE(t.inq_closed());
        EXPECT_EQ(t.inq_points()[0], VPoint2D(k.x0, k.y0)) << k.x0 << "," << k.y0;
        EXPECT_EQ(t.inq_last_point(), VPoint2D(k.x0, k.y0)) << k.x0 << "," << k.y0;
        EXPECT_EQ(point_set(t), expected) << k.x0 << "," << k.y0;
        for (unsigned int i = 0; i < t.inq_no_points(); ++i)
            EXPECT_TRUE(t.inq_points()[i].inq_is_set());
    }
}

TEST(VContourTrace, SinglePixelsAndBadIndices)
{
    const VArrayInt labels = labels_of({{1, 1, 1}, {1, 7, 1}, {1, 1, 2}});
    const VContour dot = VContour::trace_contour_from(labels, 4);
    ASSERT_EQ(dot.inq_no_points(), 1u);
    EXPECT_EQ(dot.inq_points()[0], VPoint2D(1, 1));
    const VContour corner = VContour::trace_contour_from(labels, 8);
    ASSERT_EQ(corner.inq_no_points(), 1u);
    EXPECT_EQ(corner.inq_points()[0], VPoint2D(2, 2));

    visiontest::Messages messages;
    EXPECT_EQ(VContour::trace_contour_from(labels, -1).inq_no_points(), 0u);
    EXPECT_EQ(VContour::trace_contour_from(labels, 9).inq_no_points(), 0u);
    EXPECT_EQ(VContour::trace_contour_from(VArrayInt(), 0).inq_no_points(), 0u);
    // The second layer lies outside the map's pixels.
    EXPECT_EQ(VContour::trace_contour_from(VArrayInt(3, 3, 2), 10).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VContour::trace_contour_from -- the index lies outside the label map\n"));
}

// Walks over seeded random label maps: each ends, within 8 x the region's
// pixel count steps, on pixels of the start label that neighbour each
// other; a walk that ends elsewhere than at the start took all its steps.
TEST(VContourTrace, WalksOnRandomLabelsEnd)
{
    std::mt19937 rng(17);
    int returned = 0, bounded = 0;
    for (int round = 0; round < 200; ++round) {
        const unsigned int rows = 3 + rng() % 14, cols = 3 + rng() % 14;
        VArrayInt labels(rows, cols);
        for (unsigned int i = 0; i < rows * cols; ++i)
            labels.set(i, static_cast<int>(rng() % 3));
        const int index = static_cast<int>(rng() % (rows * cols));
        const int label = labels.inq(static_cast<unsigned int>(index));
        long long region = 0;
        for (unsigned int i = 0; i < rows * cols; ++i)
            region += labels.inq(i) == label;
        const VContour t = VContour::trace_contour_from(labels, index);
        ASSERT_GE(t.inq_no_points(), 1u);
        ASSERT_LE(t.inq_no_points(), 8 * region + 1);
        const VPoint2D start(index % cols, index / cols);
        EXPECT_EQ(t.inq_points()[0], start);
        for (unsigned int i = 0; i < t.inq_no_points(); ++i) {
            const VPoint2D& p = t.inq_points()[i];
            EXPECT_EQ(labels.inq(static_cast<unsigned int>(p.y), static_cast<unsigned int>(p.x)), label);
            if (i > 0) {
                const VPoint2D& q = t.inq_points()[i - 1];
                EXPECT_LE(std::max(std::abs(p.x - q.x), std::abs(p.y - q.y)), 1.0);
                EXPECT_NE(p, q);
            }
        }
        if (t.inq_no_points() > 1 && t.inq_last_point() == start) {
            ++returned;
        } else if (t.inq_no_points() > 1) {
            EXPECT_EQ(t.inq_no_points(), 8 * region + 1) << "round " << round;
        }
        if (t.inq_no_points() == 8 * region + 1)
            ++bounded;
    }
    EXPECT_GT(returned, 50);
    EXPECT_GT(bounded, 0) << "no walk ran into the bound";
}

// A stem leading up into a ring: the walk goes round the ring for good and
// never comes back down to its start, so the step bound ends it.
TEST(VContourTrace, WalkThatNeverReturnsIsBounded)
{
    const VArrayInt labels = labels_of({{0, 1, 1, 1, 0},  //
                                        {0, 1, 0, 1, 0},  //
                                        {0, 1, 1, 1, 0},  //
                                        {0, 0, 1, 0, 0},  //
                                        {0, 0, 1, 0, 0}});
    const VContour t = VContour::trace_contour_from(labels, 4 * 5 + 2);
    ASSERT_EQ(t.inq_no_points(), 8u * 10 + 1);
    EXPECT_EQ(t.inq_points()[0], VPoint2D(2, 4));
    EXPECT_EQ(t.inq_points()[1], VPoint2D(2, 3));
    for (unsigned int i = 2; i < t.inq_no_points(); ++i)
        EXPECT_LT(t.inq_points()[i].y, 4) << "the walk came back down at step " << i;
}
