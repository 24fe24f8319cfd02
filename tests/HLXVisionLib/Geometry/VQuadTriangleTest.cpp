/*
 * Pins down the geometry of quads, triangles and 3D points with small hand-worked shapes, and
 * checks the quad's inside test against OpenCV on random convex quads. Mappings are tested as
 * round trips: a position goes to unit-square or barycentric coordinates and must come back within
 * rounding. Winding is a recurring concern, as the quad must give the same answer for both
 * directions while the triangle reports its direction through the sign of its doubled area.
 * Recorded messages cover printing and rejected input.
 */
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VTriangle.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VPoint3D.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace HLXVisionLib;

TEST(VQuad, CornersFromRectanglesAndArrays)
{
    const VQuad q(VRect(4, 2));
    EXPECT_EQ(q.inq_corners(), (std::vector<VPoint2D>{{0, 0}, {4, 0}, {4, 2}, {0, 2}}));
    // An array counts as rows by columns, so 3 x 5 gives a quad 5 wide and 3 high.
    EXPECT_EQ(VQuad(VArray(3, 5)), VQuad(VPoint2D(0, 0), VPoint2D(5, 0), VPoint2D(5, 3), VPoint2D(0, 3)));
    EXPECT_EQ(VQuad(), VQuad::unit_quad());
    EXPECT_EQ(VQuad().inq_corner3(), VPoint2D(1, 1));

    // Each extreme is found at some corner without regard to its position in the order: the left
    // and bottom ones come from the fourth corner, the top from the second, the right from the
    // third. Top means smallest y.
    const VQuad skew(VPoint2D(1, 5), VPoint2D(7, -2), VPoint2D(9, 4), VPoint2D(-3, 8));
    EXPECT_EQ(skew.inq_leftmost(), -3);
    EXPECT_EQ(skew.inq_topmost(), -2);
    EXPECT_EQ(skew.inq_rightmost(), 9);
    EXPECT_EQ(skew.inq_bottommost(), 8);
    const VRect box = skew.inq_external_aligned_rect();
    EXPECT_EQ(box.inq_corner1(), VPoint2D(-3, -2));
    // 9 - (-3) = 12 across and 8 - (-2) = 10 down.
    EXPECT_EQ(box.width, 12);
    EXPECT_EQ(box.height, 10);
    // Scaling is about the origin, not the quad's centre: (-3, 8) becomes (-6, 16).
    EXPECT_EQ(skew.inq_rescale(2).inq_corner4(), VPoint2D(-6, 16));
    visiontest::Messages messages;
    EXPECT_TRUE(skew.inq_internal_aligned_rect().inq_is_empty());
    EXPECT_TRUE(messages.has("VQuad:: inq_internal_aligned_rect -- this routine not yet written"));

    VQuad turned = VQuad(VRect(4, 2));
    // A quarter turn without shift takes the second corner (4, 0) to (0, 4). The cosine of the
    // rounded angle is not exactly 0, hence the tolerance.
    const VTransform2DEuc t(M_PI / 2, 0, 0);
    turned.apply_transformation(&t);
    EXPECT_NEAR(turned.inq_corner2().x, 0, 1e-12);
    EXPECT_NEAR(turned.inq_corner2().y, 4, 1e-12);
}

TEST(VQuad, UnitSquareMappings)
{
    const VQuad unit;
    // The unit quad must map points to themselves, also (3, -2) outside it, so positions are not
    // clamped to the square.
    for (const VPoint2D& p : {VPoint2D(0.25, 0.75), VPoint2D(3, -2)}) {
        const VPoint2D q = unit.quad_posn_to_unit_square(p);
        EXPECT_NEAR(q.x, p.x, 1e-12);
        EXPECT_NEAR(q.y, p.y, 1e-12);
    }
    const VQuad r(VRect(4, 2));
    const VPoint2D c = r.quad_posn_to_unit_square(VPoint2D(2, 1));
    EXPECT_NEAR(c.x, 0.5, 1e-12);
    EXPECT_NEAR(c.y, 0.5, 1e-12);
    const VPoint2D back = r.unit_square_to_quad_posn(c);
    EXPECT_NEAR(back.x, 2, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);

    // No two sides are parallel, so a mapping that can yield just parallelograms could not send
    // all four corners to the unit square.
    const VQuad bone(VPoint2D(10, 10), VPoint2D(50, 15), VPoint2D(55, 90), VPoint2D(5, 70));
    const std::vector<VPoint2D> corners = bone.inq_corners();
    const VPoint2D unit_corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        // Corners must correspond by index, which fixes the orientation of the mapping. The way
        // back gets a looser tolerance because its results are as large as 90.
        const VPoint2D u = bone.quad_posn_to_unit_square(corners[i]);
        EXPECT_NEAR(u.x, unit_corners[i].x, 1e-12);
        EXPECT_NEAR(u.y, unit_corners[i].y, 1e-12);
        const VPoint2D q = bone.unit_square_to_quad_posn(unit_corners[i]);
        EXPECT_NEAR(q.x, corners[i].x, 1e-9);
        EXPECT_NEAR(q.y, corners[i].y, 1e-9);
    }
}

TEST(VQuad, InsideAgreesWithPointPolygonTest)
{
    VSRand(99);
    int checked = 0;
    for (int trial = 0; trial < 200; ++trial) {
        // A convex quad: four angles in order around a centre.
        double angles[4];
        for (double& a : angles)
            a = VRandUniform(0, 2 * M_PI);
        // Sorted angles put the corners in order around the ellipse, which makes the quad convex
        // and keeps its sides from crossing.
        std::sort(angles, angles + 4);
        std::vector<VPoint2D> corners;
        for (double a : angles)
            corners.emplace_back(50 + 40 * std::cos(a), 50 + 30 * std::sin(a));
        // Odd trials run the other way round, so both windings are compared.
        if (trial % 2)
            std::reverse(corners.begin(), corners.end());
        const VQuad q(corners[0], corners[1], corners[2], corners[3]);
        std::vector<cv::Point2f> contour;
        for (const VPoint2D& c : corners)
            contour.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y));
        for (int k = 0; k < 20; ++k) {
            const VPoint2D p(VRandUniform(0, 100), VRandUniform(0, 100));
            // With the last argument true OpenCV returns a signed distance, positive inside the
            // contour.
            const double d = cv::pointPolygonTest(contour, cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)), true);
            // The contour is in float and the quad in double, so the two may disagree very near a
            // side; such points are skipped.
            if (std::fabs(d) < 1e-3)
                continue;
            EXPECT_EQ(q.inq_inside(p), d > 0) << trial << " " << k;
            ++checked;
        }
    }
    // Of 4000 points more than 3000 must have been compared, so the skipping cannot quietly empty
    // the test.
    EXPECT_GT(checked, 3000);

    const VQuad cw(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(4, 2), VPoint2D(0, 2));
    const VQuad ccw(VPoint2D(0, 0), VPoint2D(0, 2), VPoint2D(4, 2), VPoint2D(4, 0));
    // Corners and sides count as inside for both windings, a case the random points leave out.
    for (const VQuad& q : {cw, ccw}) {
        EXPECT_TRUE(q.inq_inside(VPoint2D(4, 2)));
        EXPECT_TRUE(q.inq_inside(VPoint2D(2, 0)));
        EXPECT_TRUE(q.inq_inside(VPoint2D(1, 1)));
        EXPECT_FALSE(q.inq_inside(VPoint2D(5, 1)));
    }
}

TEST(VTriangle, AreasAndOrientation)
{
    VTriangle t;
    EXPECT_EQ(t.inq_area(), 0.5);
    // Twice the area, with a sign: 1 for this corner order, and -1 below where the last two
    // corners are exchanged. The plain area stays 0.5.
    EXPECT_EQ(t.inq_area2(), 1);
    EXPECT_FALSE(t.inq_clockwise());
    const VTriangle swapped(VPoint2D(0, 0), VPoint2D(0, 1), VPoint2D(1, 0));
    EXPECT_EQ(swapped.inq_area2(), -1);
    EXPECT_TRUE(swapped.inq_clockwise());
    EXPECT_EQ(swapped.inq_area(), 0.5);
    // Corners on the rectangle's border still count as in it; at width 0.5 the corner (1, 0) falls
    // outside.
    EXPECT_TRUE(t.inq_in_rect(VRect(1, 1)));
    EXPECT_FALSE(t.inq_in_rect(VRect(0.5, 1)));

    visiontest::Messages messages;
    swapped.print();
    EXPECT_TRUE(messages.has("Point 2: 0.000, 1.000\n"));
    EXPECT_TRUE(messages.has("Clockwise\n"));
    EXPECT_TRUE(messages.has("Area = 0.500\n"));
}

TEST(VTriangle, BarycentricContainment)
{
    const VTriangle t;
    EXPECT_TRUE(t.inq_contains(VPoint2D(0, 0)));
    EXPECT_TRUE(t.inq_contains(VPoint2D(1, 0)));
    // The corners are not treated alike: this one has barycentric coordinates (0, 0, 1), which the
    // validity check further down also rejects.
    EXPECT_FALSE(t.inq_contains(VPoint2D(0, 1)));
    EXPECT_TRUE(t.inq_contains(VPoint2D(0.25, 0.25)));
    // 0.6 + 0.6 exceeds 1, leaving a first coordinate of -0.2.
    EXPECT_FALSE(t.inq_contains(VPoint2D(0.6, 0.6)));
    // Three corners on one line enclose no area, so even a point on that line is not contained.
    EXPECT_FALSE(VTriangle(VPoint2D(0, 0), VPoint2D(1, 1), VPoint2D(2, 2)).inq_contains(VPoint2D(1, 1)));

    const VTriangle odd(VPoint2D(3, 1), VPoint2D(-2, 7), VPoint2D(8, 4));
    const VPoint2D p(2.5, 3.75);
    const VPoint3D b = odd.inq_barycentric(p);
    EXPECT_TRUE(b.inq_is_set());
    EXPECT_NEAR(b.x + b.y + b.z, 1, 1e-15);
    const VPoint2D back = odd.inq_point_from_barycentric(b);
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    EXPECT_TRUE(VTriangle::inq_valid_barycentric(VPoint3D(0.5, 0.5, 0)));
    EXPECT_FALSE(VTriangle::inq_valid_barycentric(VPoint3D(0, 0, 1)));

    EXPECT_EQ(VTriangle::inq_index_of_triangle({}, p), -1);
    const std::vector<VTriangle> pair{VTriangle(VPoint2D(0, 0), VPoint2D(2, 0), VPoint2D(0, 2)),
                                      VTriangle(VPoint2D(2, 0), VPoint2D(0, 2), VPoint2D(2, 2))};
    // (1, 1) lies on the diagonal shared by both triangles, and the first one in the list wins. At
    // (1.5, 1.5) the sum 3 is past the diagonal x + y = 2, so just the second one holds it.
    EXPECT_EQ(VTriangle::inq_index_of_triangle(pair, VPoint2D(1, 1)), 0);
    EXPECT_EQ(VTriangle::inq_index_of_triangle(pair, VPoint2D(1.5, 1.5)), 1);
    EXPECT_EQ(VTriangle::inq_index_of_triangle(pair, VPoint2D(5, 5)), -1);
}

TEST(VPoint3D, FromArraysAndBack)
{
    const VArray a = VArray::ones_array(3, 1) * 2.0;
    const VPoint3D p(a);
    EXPECT_TRUE(p.inq_is_set());
    EXPECT_EQ(p, VPoint3D(2, 2, 2));
    visiontest::Messages messages;
    // A wrong shape leaves the point unset and reports a message instead of throwing.
    const VPoint3D bad{VArray(2, 1)};
    EXPECT_FALSE(bad.inq_is_set());
    EXPECT_TRUE(messages.has("VPoint3D::VPoint3D(array) -- array mustbe 3 x 1 vector"));
    const std::vector<VPoint3D> list{{1, 2, 3}, {4, 5, 6}};
    const VArray m = VPoint3D::point_vector_to_array(list);
    EXPECT_EQ(m.inq_no_rows(), 3u);
    // Points are stored as columns, so row 2 of column 1 is the z of the second point.
    EXPECT_EQ(m.inq_new(2, 1), 6);
    EXPECT_EQ(VPoint3D::array_to_point_vector(m), list);
}
