// The template's head top by the centimetre rule (worked cases, and the
// irises 6.3 of the shape model's centimetres apart) and the head
// outline's directions against an ellipse's analytic normals.
#include "tools/face_model_data/FaceTemplatePoints.h"

#include "HLXVisionLib/Base/VQuietWarnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using FaceModelData::FaceTemplatePoints;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

TEST(FaceTemplatePoints, HeadTopWorkedCases)
{
    // The forehead gives just the direction; the distance from the chin comes from the irises.
    // Irises 63 apart make 63 * 25 / 6.3 = 250, so the top is at 100 + 250 = 350 whether the
    // forehead is 200 or 20 away. In the last case the line runs towards smaller y, from 20 to
    // -230.
    struct Case {
        const char* what;
        VPoint2D chin, forehead, iris_a, iris_b, top;
    };
    // Head length 25 cm, irises 6.3 cm apart: the head is 25 / 6.3 iris
    // distances long.
    const std::vector<Case> cases = {
        {"upright, irises 63 apart", {100, 100}, {100, 300}, {70, 250}, {133, 250}, {100, 350}},
        {"beyond a near forehead", {100, 100}, {100, 120}, {70, 250}, {133, 250}, {100, 350}},
        {"slanted 3-4-5 line, irises 12.6 apart", {0, 0}, {30, 40}, {5, 5}, {17.6, 5}, {30, 40}},
        {"irises on a slant", {10, 20}, {10, 0}, {0, 0}, {37.8, 50.4}, {10, -230}},
    };
    for (const Case& c : cases) {
        const VPoint2D top = FaceTemplatePoints::s_head_top(c.chin, c.forehead, c.iris_a, c.iris_b);
        ASSERT_TRUE(top.inq_is_set()) << c.what;
        EXPECT_NEAR(top.x, c.top.x, 1e-9) << c.what;
        EXPECT_NEAR(top.y, c.top.y, 1e-9) << c.what;
    }
}

TEST(FaceTemplatePoints, IrisesSixPointThreeCentimetresApart)
{
    std::mt19937 rng(94);
    std::uniform_real_distribution<double> u(-300.0, 300.0);
    for (int k = 0; k < 50; ++k) {
        const VPoint2D chin(u(rng), u(rng)), forehead(u(rng), u(rng)), a(u(rng), u(rng)), b(u(rng), u(rng));
        const VPoint2D top = FaceTemplatePoints::s_head_top(chin, forehead, a, b);
        ASSERT_TRUE(top.inq_is_set());
        const double cm = std::hypot(top.x - chin.x, top.y - chin.y) / 25.0;
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y) / cm, 6.3, 1e-9);
        // On the chin-forehead line, on the forehead's side.
        const double fx = forehead.x - chin.x, fy = forehead.y - chin.y;
        const double tx = top.x - chin.x, ty = top.y - chin.y;
        // The cross product grows with both lengths, so the tolerance is scaled by them and bounds
        // the sine of the angle between the two lines at 1e-9.
        EXPECT_NEAR(fx * ty - fy * tx, 0.0, 1e-9 * std::hypot(fx, fy) * std::hypot(tx, ty));
        // A top on the wrong side of the chin would also pass the cross product check; the dot
        // product tells the sides apart.
        EXPECT_GT(fx * tx + fy * ty, 0.0);
    }
}

TEST(FaceTemplatePoints, HeadTopRefusesBadInput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        VPoint2D chin, forehead, iris_a, iris_b;
    };
    // With the chin on the forehead there is no direction to follow, and with coinciding irises
    // there is no length to scale by.
    const std::vector<Case> cases = {
        {"chin on forehead", {5, 5}, {5, 5}, {0, 0}, {1, 0}},
        {"irises coincide", {5, 5}, {5, 50}, {3, 3}, {3, 3}},
        {"unset iris", {5, 5}, {5, 50}, {0, 0}, VPoint2D(1, 0, false)},
        {"non-finite chin", {nan, 5}, {5, 50}, {0, 0}, {1, 0}},
        {"infinite forehead", {5, 5}, {5, std::numeric_limits<double>::infinity()}, {0, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        HLXVisionLib::VQuietWarnings quiet;
        EXPECT_FALSE(FaceTemplatePoints::s_head_top(c.chin, c.forehead, c.iris_a, c.iris_b).inq_is_set()) << c.what;
        EXPECT_EQ(quiet.inq_count(), 1u) << c.what;
    }
}

TEST(FaceTemplatePoints, OutlineDirectionsAreTheEllipseNormals)
{
    // Points at even parameter steps on an ellipse, with a point inside
    // between each pair of outline points; both ways round.
    const double a = 200.0, b = 120.0, cx = 384.0, cy = 480.0;
    const int m = 16;
    VPoint2DVec points;
    std::vector<int> outline;
    for (int k = 0; k < m; ++k) {
        // At even parameter steps the line through a point's two neighbours is parallel to the
        // tangent at that point, so the exact normal can be expected and not just an
        // approximation.
        const double t = 2.0 * M_PI * k / m;
        // Taken before the point is appended, so it is that point's index. The inside point
        // follows, which gives outline points even indices and inside points odd ones.
        outline.push_back(static_cast<int>(points.inq_no_points()));
        points.push_back(VPoint2D(cx + a * std::cos(t), cy + b * std::sin(t)));
        points.push_back(VPoint2D(cx + 0.3 * a * std::cos(t), cy + 0.3 * b * std::sin(t)));
    }
    for (bool reversed : {false, true}) {
        std::vector<int> chain = outline;
        if (reversed)
            std::reverse(chain.begin(), chain.end());
        // Results are stored by point index and not by place in the chain, so the same outward
        // directions are expected for both ways round.
        const std::vector<double> d = FaceTemplatePoints::s_outline_directions(points, chain);
        ASSERT_EQ(d.size(), 2 * points.inq_no_points());
        for (int k = 0; k < m; ++k) {
            const double t = 2.0 * M_PI * k / m;
            // The normal is proportional to the ellipse's gradient, (cos t / a, sin t / b). At k =
            // 2 its parts run as 3 to 5, which at length 16 gives about (8.23, 13.72).
            const double nx = std::cos(t) / a, ny = std::sin(t) / b, len = std::hypot(nx, ny);
            const std::size_t i = static_cast<std::size_t>(outline[k]);
            EXPECT_NEAR(d[2 * i], 16.0 * nx / len, 1e-9) << "outline point " << k << (reversed ? " reversed" : "");
            EXPECT_NEAR(d[2 * i + 1], 16.0 * ny / len, 1e-9) << "outline point " << k << (reversed ? " reversed" : "");
            // Entry i + 1 is the inside point, which is not on the outline and has to keep a zero
            // direction.
            EXPECT_EQ(d[2 * i + 2], 0.0);
            EXPECT_EQ(d[2 * i + 3], 0.0);
        }
    }
}

TEST(FaceTemplatePoints, OutlineDirectionsRefuseBadInput)
{
    // Point 4 is unset and point 5 is not finite; index 6 is the first past the end.
    const VPoint2DVec square(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), VPoint2D(0, 10),
                                                   VPoint2D(5, 5, false),
                                                   VPoint2D(std::numeric_limits<double>::quiet_NaN(), 5)});
    struct Case {
        const char* what;
        std::vector<int> outline;
    };
    const std::vector<Case> cases = {
        {"two points", {0, 1}},
        {"index out of range", {0, 1, 6}},
        {"negative index", {0, -1, 2}},
        {"unset point", {0, 1, 4}},
        {"non-finite point", {0, 1, 5}},
        {"no area", {0, 1, 0, 1}},
        {"neighbours coincide", {0, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        HLXVisionLib::VQuietWarnings quiet;
        const std::vector<double> d = FaceTemplatePoints::s_outline_directions(square, c.outline);
        EXPECT_EQ(quiet.inq_count(), 1u) << c.what;
        // A refusal still gives two zeros for each of the six points, so the result keeps its full
        // length.
        ASSERT_EQ(d.size(), 12u) << c.what;
        for (double v : d)
            EXPECT_EQ(v, 0.0) << c.what;
    }
}
