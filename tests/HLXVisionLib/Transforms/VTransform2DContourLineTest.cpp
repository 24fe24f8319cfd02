/*
 * Checks how each transform kind maps contours and lines, and how a quad lists its edges. Contours
 * are compared for the closed flag, the unset points and the mapped coordinates, since the kinds
 * differ in what they keep. Lines are held as a*x + b*y + c = 0 and are checked by mapping points
 * of the line separately and measuring how far they fall from the mapped line. Transforms that
 * cannot be inverted must warn and return the line as it was.
 */
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include "HLXVisionLib/Geometry/VQuad.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HLXVisionLib;

namespace {

double residual(const VLine2D& l, const VPoint2D& p)
{
    // Dividing by the length of (a, b) gives a true distance that does not depend on how the
    // coefficients are scaled; a and b must not both be zero. For y - 2 = 0 and the point (5, 3)
    // it is |3 - 2| / 1 = 1.
    return std::fabs(l.a * p.x + l.b * p.y + l.c) / std::hypot(l.a, l.b);
}

}  // namespace

// The interface's contour mapping drops the closed flag and the unset
// points; the similarity and affine kinds keep both.
TEST(VTransform2DContour, InterfaceContoursAreOpenKindsKeepTheFlag)
{
    // A quarter turn, then a shift by (1, 0): (1, 0) turns to (0, 1) and lands on (1, 1), and (0,
    // 2) turns to (-2, 0) and lands on (-1, 0).
    const VTransform2DEuc e(M_PI / 2, 1, 0);
    VContour c(true);
    c.add_point(VPoint2D(1, 0));
    // Placed in the middle so that dropping it moves the last point from index 2 to index 1.
    c.add_point(VPoint2D(7, 7, false));
    c.add_point(VPoint2D(0, 2));
    const VContour open = e.apply_to_contour(c);
    EXPECT_FALSE(open.inq_closed());
    ASSERT_EQ(open.inq_point_vec().inq_no_points(), 2u);
    EXPECT_NEAR(open.inq_point_vec()[0].x, 1, 1e-12);
    EXPECT_NEAR(open.inq_point_vec()[0].y, 1, 1e-12);
    EXPECT_NEAR(open.inq_point_vec()[1].x, -1, 1e-12);
    EXPECT_NEAR(open.inq_point_vec()[1].y, 0, 1e-12);

    VContourVec list;
    list.push_back(c);
    list.push_back(VContour(VPoint2D(0, 0), VPoint2D(3, 0), false));
    const VTransform2DProj p(VTransform2DSim(0, 2, 1, 1));
    const VContourVec mapped = p.apply_to_contour_vec(list);
    ASSERT_EQ(mapped.inq_size(), 2u);
    EXPECT_FALSE(mapped[0].inq_closed());
    // Scale 2 and shift (1, 1) take (3, 0) to (7, 1), here through a projective transform built
    // from a similarity.
    EXPECT_EQ(mapped[1].inq_point_vec()[1], VPoint2D(7, 1));

    const VTransform2DSim s(0.5, 3, -2, 4);
    const VTransform2DAff a(1, 2, -1, 0.5, 3, 3);
    for (const VContour& k : {s.apply(c), a * c}) {
        EXPECT_TRUE(k.inq_closed());
        ASSERT_EQ(k.inq_point_vec().inq_no_points(), 3u);
        // The unset point stays at index 1 with its raw coordinates (7, 7), which are not mapped.
        const VPoint2D kept = k.inq_point_vec()[1];
        EXPECT_FALSE(kept.inq_is_set());
        EXPECT_EQ(kept.x, 7);
        EXPECT_EQ(kept.y, 7);
    }
    EXPECT_EQ((s * c).inq_point_vec()[2], s.apply(VPoint2D(0, 2)));
    EXPECT_EQ((a * c).inq_point_vec()[0], a.apply(VPoint2D(1, 0)));
}

// Every kind maps a line so that the images of its points lie on the
// result.
TEST(VTransform2DLine, ImagesOfPointsOnALineLieOnTheMappedLine)
{
    const VTransform2DEuc e(0.7, -3, 5);
    const VTransform2DSim s(-1.2, 0.4, 10, -2);
    const VTransform2DAff a(1.5, -0.3, 0.8, 0.9, -4, 6);
    // The nonzero 2e-3 and -1.5e-3 give this transform a real perspective part; with zeros there
    // it would only repeat the affine case.
    const VTransform2DProj p(0.9, 0.05, 12, -0.04, 0.95, 8, 2e-3, -1.5e-3, 1);
    const VLine2D lines[] = {VLine2D(0, 1, 0), VLine2D(1, 0, -3), VLine2D(2.5, -1.25, 7), VLine2D(-0.3, 4, -11)};
    for (const VLine2D& l : lines) {
        // Two points of the line, away from each other.
        const VPoint2D foot(-l.a * l.c / (l.a * l.a + l.b * l.b), -l.b * l.c / (l.a * l.a + l.b * l.b));
        const VPoint2D along(-l.b, l.a);
        for (double t : {-3.0, 0.0, 2.5}) {
            const VPoint2D q(foot.x + t * along.x, foot.y + t * along.y);
            // Makes sure the sample point lies on the original line, so that a failure below can
            // only come from the mapping.
            ASSERT_LT(residual(l, q), 1e-12);
            EXPECT_LT(residual(e.apply(l), e.apply(q)), 1e-9);
            EXPECT_LT(residual(s.apply(l), s.apply(q)), 1e-9);
            EXPECT_LT(residual(a.apply(l), a.apply(q)), 1e-9);
            EXPECT_LT(residual(p.apply(l), p.apply(q)), 1e-9);
        }
    }
    // y = 0 moved down by 2 is y - 2 = 0.
    const VLine2D moved = VTransform2DEuc(0, 0, 2).apply(VLine2D(0, 1, 0));
    EXPECT_NEAR(moved.a, 0, 1e-15);
    EXPECT_EQ(moved.b, 1);
    // The constant moves against the shift: the points go up by 2 in y, while c falls from 0 to
    // -2.
    EXPECT_EQ(moved.c, -2);
}

TEST(VTransform2DLine, TransformsWithoutAnInverseWarnAndKeepTheLine)
{
    const VLine2D l(1, 2, 3);
    const auto same = [&](const VLine2D& m) { return m.a == l.a && m.b == l.b && m.c == l.c; };
    visiontest::Messages messages;
    EXPECT_TRUE(same(VTransform2DSim(0.3, 0, 1, 1).apply(l)));
    EXPECT_TRUE(messages.has("VTransform2DSim::apply -- the scale is zero, the line has no image\n"));
    // The determinant is 1 * 4 - 2 * 2 = 0. In the projective case below, the second row is twice
    // the first, which also rules out an inverse.
    EXPECT_TRUE(same(VTransform2DAff(1, 2, 2, 4, 0, 0).apply(l)));
    EXPECT_TRUE(messages.has("VTransform2DAff::invert_new -- determinant is zero, cannot inver the trannsformation"));
    EXPECT_TRUE(same(VTransform2DProj(1, 2, 3, 2, 4, 6, 0, 0, 1).apply(l)));
    EXPECT_EQ(messages.count(), 3u);
}

TEST(VQuad, LineSegmentsRunAroundTheQuad)
{
    const VQuad q(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(5, 3), VPoint2D(-1, 2));
    const std::vector<VLineSegment2D> edges = q.inq_line_segments();
    ASSERT_EQ(edges.size(), 4u);
    const std::vector<VPoint2D> c = q.inq_corners();
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_EQ(edges[i].point_1, c[i]);
        // The modulo joins the last corner back to the first, closing the loop.
        EXPECT_EQ(edges[i].point_2, c[(i + 1) % 4]);
    }
    // Edge 1 runs from (4, 0) to (5, 3), so its length is the root of 1 + 9.
    EXPECT_NEAR(edges[1].inq_length(), std::sqrt(10.0), 1e-12);
}
