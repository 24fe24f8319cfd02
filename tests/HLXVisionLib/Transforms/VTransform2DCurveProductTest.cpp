/*
 * Checks that multiplying a transform by a Bezier curve gives a new curve whose control points are
 * the mapped ones. One constant curve serves both tests, so no product may alter it. The second
 * test goes further for a similarity and compares positions along the curve.
 */
#include "HLXVisionLib/Curves/VBezierCurve2D.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"

#include <gtest/gtest.h>

using namespace HLXVisionLib;

namespace {

const VBezierCurve2D curve(std::vector<VPoint2D>{VPoint2D(3, 1), VPoint2D(12, 8), VPoint2D(20, -4), VPoint2D(31, 6)},
                           false);

// The product's control points are the transform's images of the curve's,
// and the curve itself is left as it was.
template <typename T>
void expect_maps_control_points(const T& t)
{
    const VPoint2DVec before = curve.inq_bezier_points();
    const VBezierCurve2D moved = t * curve;
    EXPECT_TRUE(curve.inq_bezier_points() == before);
    const VPoint2DVec after = moved.inq_bezier_points();
    // Stops here on a size mismatch, so the loop cannot index past the end of the shorter list.
    ASSERT_EQ(after.inq_no_points(), before.inq_no_points());
    for (unsigned int i = 0; i < before.inq_no_points(); ++i) {
        const VPoint2D want = t.apply(before[i]);
        EXPECT_NEAR(after[i].x, want.x, 1e-12) << i;
        EXPECT_NEAR(after[i].y, want.y, 1e-12) << i;
    }
    EXPECT_EQ(moved.inq_closed(), curve.inq_closed());
}

}  // namespace

TEST(VTransform2DCurveProduct, EveryLinearAndProjectiveKindMapsTheControlPoints)
{
    expect_maps_control_points(VTransform2DEuc(0.7, -3, 12));
    expect_maps_control_points(VTransform2DSim(-0.4, 1.8, 5, -6));
    expect_maps_control_points(VTransform2DAff(0.9, 0.2, -0.3, 1.4, 7, 2));
    expect_maps_control_points(VTransform2DProj(arraytest::make(3, 3, {1.1, 0.1, 2, -0.2, 0.9, 4, 1e-3, -2e-3, 1})));
}

TEST(VTransform2DCurveProduct, LinearKindsMapEveryCurvePoint)
{
    // A Bezier point is a weighted mean of control points, which rotation, scaling and shifting
    // preserve. A perspective division does not, so no projective transform is tried here.
    const VTransform2DSim sim(1.2, 0.5, -10, 3);
    const VBezierCurve2D moved = sim * curve;
    for (double t = 0; t <= 3; t += 0.05) {
        // Both curves are read at the same t, so rounding built up in the loop variable cannot
        // cause a difference.
        const VPoint2D want = sim.apply(curve.inq_position(t));
        EXPECT_NEAR(moved.inq_position(t).x, want.x, 1e-12);
        EXPECT_NEAR(moved.inq_position(t).y, want.y, 1e-12);
    }
}
