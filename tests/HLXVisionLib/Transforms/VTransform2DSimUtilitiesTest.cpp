/*
 * Checks the ready-made similarity transforms, their random, printing and curve helpers by
 * comparing each with a result obtained another way. Small cases use points worked out by hand,
 * and whole-image turns are compared with cv::rotate pixel by pixel. Random transforms are rebuilt
 * from a second generator with the same seed, so the order of the draws is part of what is tested.
 * Curve products are checked by mapping points of the original curve and comparing them with
 * points of the mapped one.
 */
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VPseudoRandGen.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Curves/VBezier2D.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QFileInfo>

#include <cmath>
#include <functional>
#include <string>

using namespace HLXVisionLib;

namespace {

// Compares the coordinates only, within 1e-12, so the rounding left by sin and cos of multiples of
// pi passes. The label names the case when a check fails.
void expect_maps(const VTransform2DSim& t, VPoint2D from, VPoint2D to, const char* what)
{
    const VPoint2D p = t.apply(from);
    EXPECT_NEAR(p.x, to.x, 1e-12) << what;
    EXPECT_NEAR(p.y, to.y, 1e-12) << what;
}

}  // namespace

TEST(VTransform2DSimUtilities, ReadyMadeTransforms)
{
    // Worked by hand: (2, 1) lies (1, 0) from the centre, the half turn makes that (-1, 0), and
    // adding the centre back gives (0, 1).
    const VTransform2DSim r = VTransform2DSim::rotation_transform(VPoint2D(1, 1), M_PI);
    expect_maps(r, VPoint2D(2, 1), VPoint2D(0, 1), "half turn about (1, 1)");
    expect_maps(r, VPoint2D(1, 1), VPoint2D(1, 1), "its centre");
    EXPECT_DOUBLE_EQ(r.scale, 1.0);
    // Without a centre the turn is about the origin, and a positive angle carries the x axis
    // towards the y axis.
    expect_maps(VTransform2DSim::rotation_transform(M_PI / 2), VPoint2D(1, 0), VPoint2D(0, 1), "quarter turn");
    expect_maps(VTransform2DSim::scale_transform(2.5), VPoint2D(2, -1), VPoint2D(5, -2.5), "scale");
    expect_maps(VTransform2DSim::shift_transform(VPoint2D(3, -4)), VPoint2D(1, 1), VPoint2D(4, -3), "shift");
}

TEST(VTransform2DSimUtilities, FrameTurnsOfASmallImage)
{
    const VArray image(2, 4);  // 4 wide, 2 high
    // In a frame of width 4 and height 2 the right turn is (x, y) to (2 - y, x), the left turn (y,
    // 4 - x) and the half turn (4 - x, 2 - y). The shift keeps the turned image at non-negative
    // coordinates.
    VTransform2DSim right, left, half;
    right.set_rotate_image_right(image);
    left.set_rotate_image_left(image);
    half.set_rotate_image_180(image);
    expect_maps(right, VPoint2D(0, 0), VPoint2D(2, 0), "right");
    expect_maps(right, VPoint2D(4, 2), VPoint2D(0, 4), "right");
    expect_maps(left, VPoint2D(0, 0), VPoint2D(0, 4), "left");
    expect_maps(half, VPoint2D(1, 0), VPoint2D(3, 2), "half");

    // The rectangle takes width before height while the array above takes rows before columns, so
    // the same frame is written 4, 2 here and 2, 4 there.
    const VRect frame(4, 2);
    const struct {
        VTransform2DSim member, fixed;
        const char* what;
    } pairs[] = {{right, VTransform2DSim::rotate_image_90_cw(frame), "90 cw"},
                 {half, VTransform2DSim::rotate_image_180(frame), "180"},
                 {left, VTransform2DSim::rotate_image_90ccw(frame), "90 ccw"}};
    // Two distinct points already fix a similarity, so agreement at four points means that both
    // ways of building the turn give the same mapping.
    for (const auto& p : pairs)
        for (VPoint2D q : {VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(1.5, 2), VPoint2D(3, 1)})
            expect_maps(p.fixed, q, p.member.apply(q), p.what);
}

// Each pixel centre (i + 0.5, j + 0.5) of the photograph maps into the
// pixel where cv::rotate puts that pixel; every target pixel is reached
// once.
TEST(VTransform2DSimUtilities, TurnsAgreeWithOpenCvRotate)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!(path.empty() || !QFileInfo::exists(QString::fromStdString(path))), "opencv-doc's sample pictures are not installed");
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    // cv::imread returns an empty matrix when it cannot decode a file, so this stops the test
    // before a zero width and height are used.
    ASSERT_FALSE(grey.empty());
    const int w = grey.cols, h = grey.rows;
    // Only the shape of this array matters: the turns need the width and height, and the pixels
    // are read from grey below.
    const VArray image(static_cast<unsigned int>(h), static_cast<unsigned int>(w));
    const VRect frame(image);

    VTransform2DSim right, left, half;
    right.set_rotate_image_right(image);
    left.set_rotate_image_left(image);
    half.set_rotate_image_180(image);
    const struct {
        VTransform2DSim t;
        int code;
        const char* what;
    } cases[] = {
        {right, cv::ROTATE_90_CLOCKWISE, "right"},
        {left, cv::ROTATE_90_COUNTERCLOCKWISE, "left"},
        {half, cv::ROTATE_180, "half"},
        {VTransform2DSim::rotate_image_90_cw(frame), cv::ROTATE_90_CLOCKWISE, "90 cw"},
        {VTransform2DSim::rotate_image_90ccw(frame), cv::ROTATE_90_COUNTERCLOCKWISE, "90 ccw"},
        {VTransform2DSim::rotate_image_180(frame), cv::ROTATE_180, "180"},
    };
    for (const auto& c : cases) {
        cv::Mat expected;
        cv::rotate(grey, expected, c.code);
        // Sized from the expected picture, because a quarter turn swaps rows and columns.
        cv::Mat ours(expected.rows, expected.cols, CV_8U, cv::Scalar(0));
        cv::Mat hits(expected.rows, expected.cols, CV_32S, cv::Scalar(0));
        int outside = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // Centres keep floor away from pixel borders. Under the right turn the corner (0,
                // 0) would land on x = h, one past the last column, while (0.5, 0.5) lands on (h -
                // 0.5, 0.5) and so in column h - 1.
                const VPoint2D p = c.t.apply(VPoint2D(i + 0.5, j + 0.5));
                const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
                // The test has to come before at(), which does not check its indices in release
                // builds.
                if (x < 0 || y < 0 || x >= expected.cols || y >= expected.rows) {
                    ++outside;
                    continue;
                }
                ours.at<unsigned char>(y, x) = grey.at<unsigned char>(j, i);
                ++hits.at<int>(y, x);
            }
        EXPECT_EQ(outside, 0) << c.what;
        double lo = 0, hi = 0;
        // A minimum of 0 would mean a gap and a maximum of 2 two pixels landing on one target;
        // both being 1 makes the mapping one to one.
        cv::minMaxLoc(hits, &lo, &hi);
        EXPECT_EQ(lo, 1.0) << c.what;
        EXPECT_EQ(hi, 1.0) << c.what;
        EXPECT_EQ(cv::norm(ours, expected, cv::NORM_INF), 0.0) << c.what;
    }
}

TEST(VTransform2DSimUtilities, RandomPerturbations)
{
    VPseudoRandGen gen(5);
    // With all four bounds zero the angle is 0 and the scale e^0 = 1, so the centre (3, 4) has no
    // influence and the result is the identity.
    const VTransform2DSim id = VTransform2DSim::random_transform(0, 0, 0, 0, VPoint2D(3, 4), gen);
    EXPECT_TRUE(id.inq_is_identity());

    // The parameters follow four draws in order, about the centre.
    VPseudoRandGen a(77), b(77);
    const VPoint2D centre(10, -5);
    const VTransform2DSim t = VTransform2DSim::random_transform(0.5, 0.1, 3, 4, centre, a);
    // Declarators are evaluated from left to right, so b repeats the draws in the order angle, log
    // scale, x shift, y shift. Reordering them would pair the wrong numbers.
    const double angle = b.uniform(-0.5, 0.5), l = b.uniform(-0.1, 0.1), dx = b.uniform(-3, 3),
                 dy = b.uniform(-4, 4);
    EXPECT_DOUBLE_EQ(t.angle, angle);
    EXPECT_DOUBLE_EQ(t.scale, std::exp(l));
    // T(p) = e^l (R(p - c) + c) + d, checked on a few points.
    for (VPoint2D p : {VPoint2D(0, 0), VPoint2D(10, -5), VPoint2D(-7, 2.5)}) {
        // The scale acts after the centre has been added back, so the centre itself moves: with l
        // = 0.1 the point (10, -5) goes to about (11.05, -5.53) before the shift.
        const double ux = p.x - centre.x, uy = p.y - centre.y;
        const double rx = std::cos(angle) * ux - std::sin(angle) * uy + centre.x;
        const double ry = std::sin(angle) * ux + std::cos(angle) * uy + centre.y;
        expect_maps(t, p, VPoint2D(std::exp(l) * rx + dx, std::exp(l) * ry + dy), "perturbation");
    }

    VSRand(9);
    const VTransform2DSim u = VTransform2DSim::random_transform();
    // Seeding again with the same value restarts the shared generator, so the four draws below
    // repeat those made inside random_transform and also pin its default bounds.
    VSRand(9);
    const double ua = VRandUniform(-1, 1), ul = VRandUniform(-0.2, 0.2), ux = VRandUniform(-10, 10),
                 uy = VRandUniform(-10, 10);
    EXPECT_DOUBLE_EQ(u.angle, ua);
    EXPECT_DOUBLE_EQ(u.scale, std::exp(ul));
    EXPECT_DOUBLE_EQ(u.x_offset, ux);
    EXPECT_DOUBLE_EQ(u.y_offset, uy);
}

TEST(VTransform2DSimUtilities, PrintWritesTheFourParameters)
{
    visiontest::Messages messages;
    VTransform2DSim().print("identity");
    const std::vector<std::string> texts = messages.texts();
    // Must be an assertion that stops the test, since the lines below index the vector up to 4.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "identity\n");
    EXPECT_EQ(texts[1], "angle = 0.000\n");
    EXPECT_EQ(texts[2], "scale = 1.000\n");
    EXPECT_EQ(texts[3], "x_offset = 0.000\n");
    EXPECT_EQ(texts[4], "y_offset = 0.000\n");
}

// A similarity commutes with the cubic forms: mapping the control points
// (or the spline's segments) maps every point of the curve.
TEST(VTransform2DSimUtilities, CurveProductsMapEveryPoint)
{
    const VTransform2DSim t(0.7, 1.8, -4.25, 9.5);
    const VBezier2D b(VPoint2D(0, 0), VPoint2D(3, 5), VPoint2D(8, -2), VPoint2D(10, 1));
    const VBezier2D mb = t * b;
    // Steps of 0.125 are exact in binary, so u reaches 1.0 exactly and the end point is checked as
    // well.
    for (double u = 0; u <= 1.0; u += 0.125) {
        const VPoint2D want = t.apply(b.inq_position(u));
        EXPECT_NEAR(mb.inq_position(u).x, want.x, 1e-9);
        EXPECT_NEAR(mb.inq_position(u).y, want.y, 1e-9);
    }
    VBezier2D unset = b;
    // An unset control point has to pass through the product untouched: still unset, with its
    // coordinates neither turned nor shifted.
    unset.p2 = VPoint2D(8, -2, false);
    const VBezier2D mu = t * unset;
    EXPECT_FALSE(mu.p2.inq_is_set());
    EXPECT_EQ(mu.p2.x, 8.0);
    EXPECT_EQ(mu.p2.y, -2.0);

    const std::vector<VPoint2D> knots{VPoint2D(0, 0), VPoint2D(4, 3), VPoint2D(9, 1), VPoint2D(12, 7), VPoint2D(6, 10)};
    for (bool closed : {false, true}) {
        const VCubicSplineCurve2D c(knots, closed);
        ASSERT_GT(c.inq_no_segments(), 0u);
        const VCubicSplineCurve2D mc = t * c;
        ASSERT_EQ(mc.inq_no_segments(), c.inq_no_segments());
        // Quarter steps are exact too, so both ends and the joints between segments are visited.
        for (double u = 0; u <= c.inq_no_segments(); u += 0.25) {
            const VPoint2D want = t.apply(c.inq_position(u));
            EXPECT_NEAR(mc.inq_position(u).x, want.x, 1e-9) << u;
            EXPECT_NEAR(mc.inq_position(u).y, want.y, 1e-9) << u;
        }
    }
}
