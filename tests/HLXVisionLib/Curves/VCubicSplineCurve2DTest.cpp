/*
 * Checks a two-dimensional cubic spline curve, held as one coordinate curve for x and one for y,
 * through fitting, evaluation, geometric queries, transforms and storage. Tests build curves from
 * short point lists and compare them with the input points, with dense sampling, with OpenCV or
 * with the same curve after a round trip. A curve of m segments is evaluated at parameters from 0
 * to m, where the whole part picks the segment and the fraction the place in it. An open fit
 * through n points has n - 1 segments and a closed one has n, which is where the expected counts
 * come from. Failure cases check both the reported message and what is left in the curve, because
 * some refusals keep the old segments and others clear them.
 */
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VBezierCurve2D.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "ZLibrary/Core/ZRStream.h"
#include "tests/HLXVisionLib/Curves/CurveTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

using namespace HLXVisionLib;
using curvetest::row;

namespace {

// Six points around a rounded shape, shared by many tests. Their expected values depend on this
// list: 5 segments when open, 6 when closed, and 70 as the largest x. Adding, removing or moving a
// point means revisiting those numbers.
const std::vector<VPoint2D> blob = {VPoint2D(10, 10), VPoint2D(40, 5),  VPoint2D(70, 20),
                                    VPoint2D(60, 60), VPoint2D(30, 70), VPoint2D(5, 40)};

// 40 points evenly spread along the outer outline of scikit-image's horse.
std::vector<VPoint2D> horse_outline()
{
    const std::string path = visiontest::skimage_sample("horse.png");
    // An empty result stands for a picture that could not be found or read; the caller has to test
    // for it before fitting.
    if (path.empty())
        return {};
    const cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (image.empty())
        return {};
    // The comparison gives a mask that is non-zero where the picture is dark. findContours traces
    // non-zero pixels, so the dark figure is outlined and not the light background.
    cv::Mat mask = image < 128;
    std::vector<std::vector<cv::Point>> contours;
    // RETR_EXTERNAL leaves out the outlines of holes. CHAIN_APPROX_NONE keeps each boundary pixel,
    // so equal steps in the index are nearly equal steps along the outline; a compressed chain
    // would drop the straight runs and bunch the samples.
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    // Largest means the most boundary pixels, not the greatest area. On a tie the earlier contour
    // stays.
    size_t largest = 0;
    for (size_t i = 0; i < contours.size(); ++i)
        if (contours[i].size() > contours[largest].size())
            largest = i;
    std::vector<VPoint2D> out;
    const std::vector<cv::Point>& c = contours[largest];
    for (size_t i = 0; i < 40; ++i) {
        // Multiplying before dividing spreads the rounding over the whole outline: with 90 pixels
        // the indices run 0, 2, 4, 6, 9 and so on up to 87. The first pixel is not repeated at the
        // end, as a closed fit adds the closing segment itself.
        const cv::Point& p = c[i * c.size() / 40];
        out.emplace_back(p.x, p.y);
    }
    return out;
}

// Compares two curves coefficient by coefficient with no tolerance. With as_floats set, a is the
// curve before writing and b the one read back from a stream that stores 4-byte floats, so the
// order of the arguments matters. A failed ASSERT here leaves this helper but not the test that
// called it.
void expect_same_segments(const VCubicSplineCurve2D& a, const VCubicSplineCurve2D& b, bool as_floats)
{
    ASSERT_EQ(a.inq_no_segments(), b.inq_no_segments());
    // Rounds to float and back, as the trip through the stream does. A coefficient of 0.1 comes
    // back as about 0.1000000015, which would not equal the original double.
    auto narrow = [&](double v) { return as_floats ? static_cast<double>(static_cast<float>(v)) : v; };
    for (unsigned int k = 0; k < a.inq_no_segments(); ++k)
        for (const auto& pair : {std::make_pair(a.inq_curve_x().inq_spline(k), b.inq_curve_x().inq_spline(k)),
                                 std::make_pair(a.inq_curve_y().inq_spline(k), b.inq_curve_y().inq_spline(k))}) {
            EXPECT_EQ(narrow(pair.first.a), pair.second.a) << k;
            EXPECT_EQ(narrow(pair.first.b), pair.second.b) << k;
            EXPECT_EQ(narrow(pair.first.c), pair.second.c) << k;
            EXPECT_EQ(narrow(pair.first.d), pair.second.d) << k;
        }
}

}  // namespace

TEST(VCubicSplineCurve2D, ThroughThreePoints)
{
    // Created before the curve so that a message raised while fitting is counted by the check at
    // the end.
    visiontest::Messages messages;
    const VCubicSplineCurve2D c(VPoint2D(0, 0), VPoint2D(1, 1), VPoint2D(2, 0), false);
    ASSERT_EQ(c.inq_no_segments(), 2u);
    // The middle point begins the second segment, where the local parameter is 0 and the position
    // is just the constant coefficients, so it can be compared exactly. The last knot is a sum of
    // coefficients and needs a tolerance.
    EXPECT_EQ(c.inq_position(1.0), VPoint2D(1, 1));
    const VPoint2DVec knots = c.inq_control_points();
    ASSERT_EQ(knots.inq_no_points(), 3u);
    // The last knot is the end of the last segment: the point to the
    // regularisation's 1e-10.
    EXPECT_NEAR(knots[2].x, 2.0, 1e-9);
    EXPECT_NEAR(knots[2].y, 0.0, 1e-9);
    EXPECT_FALSE(c.inq_closed());
    EXPECT_EQ(c.inq_points().size(), 3u);
    // Tangent and normal at the top: along +x, the right normal pointing down
    // the image (+y).
    const VPoint2D along = c.inq_vector_along(1.0);
    // The three points are symmetric about x = 1, so the tangent there has no y part. Its length
    // is left open; just the direction is checked.
    EXPECT_NEAR(along.y, 0.0, 1e-12);
    EXPECT_GT(along.x, 0.0);
    const VPoint2D perp = c.inq_vector_perp(1.0);
    EXPECT_NEAR(perp.x, 0.0, 1e-12);
    // Unlike the tangent, the normal is expected to have length 1.
    EXPECT_NEAR(perp.y, 1.0, 1e-12);
    EXPECT_EQ(messages.count(), 0u);
}

// The knots are each segment's start and the last segment's end, for open
// and closed curves of any length; coordinate curves of different lengths
// (as a reader can leave them) give as many knots as the x curve.
TEST(VCubicSplineCurve2D, KnotsAreTheSegmentEnds)
{
    std::vector<VPoint2D> p;
    // Uneven steps in x and growing steps in y keep neighbouring segments different, so a knot
    // taken from the wrong segment would show.
    for (int k = 0; k < 9; ++k)
        p.emplace_back(10.0 * k + std::sin(k), 3.0 * k * k - 7.0);
    for (bool closed : {false, true}) {
        const VCubicSplineCurve2D c(p, closed);
        const VPoint2DVec knots = c.inq_control_points();
        const unsigned int m = c.inq_no_segments();
        ASSERT_EQ(knots.inq_no_points(), m + 1) << closed;
        for (unsigned int k = 0; k <= m; ++k) {
            // The last knot has no segment starting at it, so it is read from the end of segment m
            // - 1. With nine points and an open curve, m is 8 and knot 8 is segment 7 at t = 1.
            const VCubicSpline1D sx = c.inq_curve_x().inq_spline(k < m ? k : m - 1);
            const VCubicSpline1D sy = c.inq_curve_y().inq_spline(k < m ? k : m - 1);
            const double t = k < m ? 0.0 : 1.0;
            EXPECT_EQ(knots[k].x, sx.inq_position(t)) << k;
            EXPECT_EQ(knots[k].y, sy.inq_position(t)) << k;
            EXPECT_TRUE(knots[k].inq_is_set());
            // A closed curve through nine points has ten knots; the tenth returns to the start and
            // has no entry in p.
            if (k < p.size()) {
                EXPECT_NEAR(knots[k].x, p[k].x, 1e-6) << k;
            }
        }
        if (closed) {
            EXPECT_NEAR(knots[m].x, knots[0].x, 1e-9);
            EXPECT_NEAR(knots[m].y, knots[0].y, 1e-9);
        }
    }
}

TEST(VCubicSplineCurve2D, ClosedMeansExactlyClosed)
{
    // Integer Bezier control points whose last point is the first: the
    // spline form ends exactly where it starts.
    VBezierCurve2D loop(blob, true);
    VPoint2DVec control = loop.inq_bezier_points();
    // Sums of small integers are exact in doubles, so the last segment evaluated at its end gives
    // the start with no rounding error.
    for (unsigned int i = 0; i < control.inq_no_points(); ++i)
        control[i] = control[i].inq_round();
    control[control.inq_no_points() - 1] = control[0];
    loop.set_bezier_points(control);
    const VCubicSplineCurve2D closed(loop);
    ASSERT_EQ(closed.inq_no_segments(), 6u);
    EXPECT_TRUE(closed.inq_closed());
    EXPECT_EQ(closed.inq_points().size(), 6u);
    // The control points include the end of the last segment even when it repeats the start,
    // giving 7, while the point list leaves the repeat out and gives 6.
    EXPECT_EQ(closed.inq_control_points().inq_no_points(), 7u);
    // A closed fit ends on its start to the regularisation's 1e-10, and is
    // closed only when the two agree in every bit.
    const VCubicSplineCurve2D fitted(blob, true);
    const VPoint2D start = fitted.inq_position(0u), end = fitted.inq_position(6u);
    EXPECT_LT(start.inq_dist(end), 1e-8);
    // Whether the fit happens to close in every bit depends on rounding, so neither outcome is
    // demanded. What must hold is that the closed flag and the number of points follow the same
    // exact comparison.
    EXPECT_EQ(fitted.inq_closed(), start == end);
    EXPECT_EQ(fitted.inq_points().size(), start == end ? 6u : 7u);
    // Moving the last control point a little opens the curve.
    control[control.inq_no_points() - 1].x = control[0].x + 1e-6;
    loop.set_bezier_points(control);
    EXPECT_FALSE(VCubicSplineCurve2D(loop).inq_closed());
    EXPECT_EQ(VCubicSplineCurve2D(loop).inq_points().size(), 7u);
    EXPECT_FALSE(VCubicSplineCurve2D().inq_closed());
    EXPECT_TRUE(VCubicSplineCurve2D().inq_points().empty());
}

TEST(VCubicSplineCurve2D, BadFormatsKeepTheCurve)
{
    visiontest::Messages messages;
    VCubicSplineCurve2D c(blob, false);
    // Three rows by two columns is the wrong way round for 2 x N. The curve must come through this
    // refusal with its five segments, although a closed fit was asked for.
    c.set(arraytest::make(3, 2, {1, 2, 3, 4, 5, 6}), true);
    EXPECT_TRUE(messages.has("VCubicSplineCurve2D::set -- input data must be in format 2 x N"));
    EXPECT_EQ(c.inq_no_segments(), 5u);
    // Three positions for six points: this too is refused before the existing curve is touched.
    c.set(blob, row({0, 0, 0}), false);
    EXPECT_TRUE(messages.has("VCubicSplineCurve2D::set -- data and positions must have same number of columns\n"));
    EXPECT_EQ(c.inq_no_segments(), 5u);
    // Offsets the coordinate curves refuse: no segments.
    c.set(blob, row({0, 0, 0, 0, 0, 0.5}), false);
    EXPECT_TRUE(messages.has("VCubicSplineCurve1D::set -- offsets are not valid \n"));
    EXPECT_EQ(c.inq_no_segments(), 0u);
    // A curve emptied by a failed fit must still answer queries, with no control points and a box
    // of zero width.
    EXPECT_TRUE(c.inq_control_points().inq_no_points() == 0);
    EXPECT_EQ(c.inq_bounding_rect_aligned().width, 0.0);
}

TEST(VCubicSplineCurve2D, OffsetFitsPassThroughTheirPoints)
{
    // Point k must lie at parameter k + f[k]: here 0.25, 1.5, 2.1, 3.9, 4.0 and 5.0. The last
    // offset is 0 because an open curve of five segments ends at parameter 5.
    const std::vector<double> f = {0.25, 0.5, 0.1, 0.9, 0.0, 0.0};
    const VCubicSplineCurve2D open(blob, row(f), false);
    ASSERT_EQ(open.inq_no_segments(), 5u);
    for (unsigned int k = 0; k < 5; ++k) {
        const VPoint2D p = open.inq_position(k + f[k]);
        // Coordinates up to 70 with coefficients to match: the 1e-10 of the
        // regularisation leaves them within 1e-7.
        EXPECT_NEAR(p.x, blob[k].x, 1e-7);
        EXPECT_NEAR(p.y, blob[k].y, 1e-7);
    }
    EXPECT_NEAR(open.inq_position(5.0).x, blob[5].x, 1e-7);
    // Closed, every value in the middle of its segment: an odd count has a
    // spline through them.
    const std::vector<VPoint2D> five(blob.begin(), blob.end() - 1);
    const VCubicSplineCurve2D closed(five, row({0.5, 0.5, 0.5, 0.5, 0.5}), true);
    ASSERT_EQ(closed.inq_no_segments(), 5u);
    EXPECT_LT(closed.inq_position(0.0).inq_dist(closed.inq_position(5u)), 1e-7);
    EXPECT_NEAR(closed.inq_position(3.5).y, five[3].y, 1e-7);
    EXPECT_NEAR(closed.inq_position(0.5).x, five[0].x, 1e-7);
}

TEST(VCubicSplineCurve2D, OffsetsNoSplineCanMeetLeaveNoSegments)
{
    // Middles of an even number of closed segments: the periodic system is
    // singular, and only the regularisation lets it factorise.
    visiontest::Messages messages;
    // A periodic spline worth +1 and -1 at alternate knots is zero in the middle of each segment.
    // With six segments it closes on itself and could be added to a fit without changing the
    // values at the middles, so they do not determine the curve; with five the signs cannot close
    // up.
    const VCubicSplineCurve2D c(blob, row({0.5, 0.5, 0.5, 0.5, 0.5, 0.5}), true);
    // The result has to be an empty curve with a message, not the large, meaningless coefficients
    // a nearly singular system would give.
    EXPECT_EQ(c.inq_no_segments(), 0u);
    EXPECT_TRUE(messages.has("VCubicSplineCurve1D::fit_data_closed_offset -- the system could not be solved\n"));
}

TEST(VCubicSplineCurve2D, BoundingRectCoversTheBulge)
{
    const VCubicSplineCurve2D c(blob, true);
    const VRect box = c.inq_bounding_rect_aligned();
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    // 10000 samples per segment. Near an extremum the curve is flat, so a step of 1e-4 misses the
    // true peak by an amount that shrinks with the square of the step; that is why the box can be
    // held to 1e-6.
    for (int i = 0; i <= 60000; ++i) {
        const VPoint2D p = c.inq_position(6.0 * i / 60000);
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // Four checks that no sample leaves the box, followed by two that the box is tight and not
    // merely large enough.
    EXPECT_LT(x1, box.inq_max_x() + 1e-9);
    EXPECT_GT(x0, box.inq_min_x() - 1e-9);
    EXPECT_LT(y1, box.inq_max_y() + 1e-9);
    EXPECT_GT(y0, box.inq_min_y() - 1e-9);
    EXPECT_NEAR(box.inq_max_x(), x1, 1e-6);
    EXPECT_NEAR(box.inq_min_y(), y0, 1e-6);
    EXPECT_GT(x1, 70.0);  // beyond the largest knot
    EXPECT_EQ(box.angle, 0.0);
}

TEST(VCubicSplineCurve2D, TransformsMapTheCurveExactlyWhenLinear)
{
    const VCubicSplineCurve2D c(blob, false);
    const VTransform2DEuc euc(0.3, 5, -7);
    const VTransform2DSim sim(-1.1, 2.5, 3, 4);
    const VTransform2DAff aff(1.2, 0.3, -0.4, 0.8, 10, -2);
    // These transforms are linear plus a shift, so transforming the coefficients gives the same
    // curve as transforming its points, at the same parameter. The comparison can therefore be
    // made between the knots too.
    for (const VTransform2DBase* t : std::vector<const VTransform2DBase*>{&euc, &sim, &aff}) {
        const VCubicSplineCurve2D moved = c.inq_transform(t);
        ASSERT_EQ(moved.inq_no_segments(), 5u);
        for (double u = 0; u <= 5; u += 0.1) {
            const VPoint2D want = t->apply(c.inq_position(u));
            const VPoint2D got = moved.inq_position(u);
            EXPECT_NEAR(got.x, want.x, 1e-9) << u;
            EXPECT_NEAR(got.y, want.y, 1e-9) << u;
        }
    }
    // A projective transform maps the control points.
    VArray h = arraytest::make(3, 3, {1, 0.1, 3, 0.05, 1.1, -2, 0.001, 0.002, 1});
    // A projective transform divides by a term that varies along the curve, so the image of a
    // cubic is in general not a cubic. Just the control points are compared; points in between
    // need not agree.
    const VTransform2DProj proj(h);
    const VBezierCurve2D bz(c);
    const VPoint2DVec control = bz.inq_bezier_points();
    const VPoint2DVec mapped = VBezierCurve2D(c.inq_transform(&proj)).inq_bezier_points();
    for (unsigned int i = 0; i < control.inq_no_points(); ++i) {
        EXPECT_NEAR(mapped[i].x, proj.apply(control[i]).x, 1e-9);
        EXPECT_NEAR(mapped[i].y, proj.apply(control[i]).y, 1e-9);
    }
    VCubicSplineCurve2D flipped(VPoint2D(30, 40), VPoint2D(50, 10), VPoint2D(80, 45), false);
    // x becomes 100 - x and y stays: the start goes from 30 to 70 and the end from 80 to 20.
    flipped.flip_x(100);
    EXPECT_NEAR(flipped.inq_position(0u).x, 70.0, 1e-12);
    EXPECT_NEAR(flipped.inq_position(0u).y, 40.0, 1e-12);
    EXPECT_NEAR(flipped.inq_position(2u).x, 20.0, 1e-8);
}

TEST(VCubicSplineCurve2D, CurveParameterSearchAndProjection)
{
    visiontest::Messages messages;
    const VCubicSplineCurve2D c(blob, false);
    // Each fitted point is a knot, so the search should return its index as the parameter.
    for (unsigned int k = 0; k < blob.size(); ++k)
        EXPECT_NEAR(c.inq_curve_parameter(blob[k], 1e-6), k, 1e-5) << k;
    const VPoint2DVec pts(VPoint2D(50, 30), VPoint2D(0, 0), VPoint2D(45, 70));
    const VPoint2DVec projected = c.inq_project_to_spline(pts, 1e-5);
    ASSERT_EQ(projected.inq_no_points(), 3u);
    for (unsigned int i = 0; i < 3; ++i) {
        // Brute-force reference: the smallest distance over 50001 samples of the curve.
        double best = 1e300;
        for (int j = 0; j <= 50000; ++j)
            best = std::min(best, pts[i].inq_dist(c.inq_position(5.0 * j / 50000)));
        // The search stays in the segment of the nearest chord.
        EXPECT_LT(pts[i].inq_dist(projected[i]), best + 2.0) << i;
    }
    EXPECT_EQ(messages.count(), 0u);
    // Not-a-number is false in every ordered comparison, so a plain test for tol <= 0 would let it
    // through. The answer -1 lies outside the valid range 0 to 5 and so cannot be mistaken for a
    // parameter.
    for (double tol : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(c.inq_curve_parameter(blob[1], tol), -1.0);
    EXPECT_TRUE(messages.has("VCubicSplineCurve2D::inq_curve_parameter -- tolerance must be positive\n"));
    EXPECT_EQ(VCubicSplineCurve2D().inq_curve_parameter(blob[1], 0.01), -1.0);
    EXPECT_TRUE(messages.has("VCubicSplineCurve2D::inq_curve_parameter -- curve has no segments\n"));
    // The projection passes a bad tolerance on as unset points, not as points at some default
    // position.
    EXPECT_FALSE(c.inq_project_to_spline(pts, -1).inq(0u).inq_is_set());
    // A tolerance far below what doubles can resolve still ends.
    EXPECT_NEAR(c.inq_curve_parameter(blob[2], 1e-300), 2.0, 1e-6);
}

TEST(VCubicSplineCurve2D, ContourCrossingsLieOnTheContour)
{
    // The curve runs from left of the square to right of it at heights around 50, crossing just
    // the sides x = 20 and x = 80.
    const VCubicSplineCurve2D c(std::vector<VPoint2D>{VPoint2D(0, 50), VPoint2D(30, 45), VPoint2D(60, 55),
                                                      VPoint2D(90, 50), VPoint2D(120, 48)},
                                false);
    const std::vector<VPoint2D> square = {VPoint2D(20, 20), VPoint2D(80, 20), VPoint2D(80, 80), VPoint2D(20, 80)};
    const VContour contour(square, true);
    const VPoint2DVec hits = c.inq_intersections(contour);
    ASSERT_EQ(hits.inq_no_points(), 2u);
    std::vector<cv::Point2f> cv_square;
    for (const VPoint2D& p : square)
        cv_square.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    for (unsigned int i = 0; i < 2; ++i)
        // Bisection to 0.01 of a segment (about 30 px long).
        EXPECT_LT(std::fabs(cv::pointPolygonTest(cv_square, cv::Point2f(hits[i].x, hits[i].y), true)), 0.35) << i;
    // The crossings are expected in the order in which the curve meets them.
    EXPECT_NEAR(hits[0].x, 20.0, 0.35);
    EXPECT_NEAR(hits[1].x, 80.0, 0.35);
}

TEST(VCubicSplineCurve2D, SignedVerticalDistanceImage)
{
    // The curve reaches beyond both sides of the 40-column image, so no column has to be filled
    // from a neighbour.
    const VCubicSplineCurve2D flat(std::vector<VPoint2D>{VPoint2D(-5, 10), VPoint2D(20, 10), VPoint2D(45, 10)}, false);
    const VArray image = flat.inq_signed_vertical_distance_image(40, 30);
    ASSERT_EQ(image.inq_no_rows(), 30u);
    ASSERT_EQ(image.inq_no_cols(), 40u);
    // The value is the curve's y minus the row: 10 in row 0, 0 on the curve and -19 in row 29.
    // ASSERT stops at the first wrong pixel instead of reporting up to 1200.
    for (unsigned int r = 0; r < 30; ++r)
        for (unsigned int x = 0; x < 40; ++x)
            ASSERT_NEAR(image.inq_new(r, x), 10.0 - r, 1e-9) << r << " " << x;

    // A curve over the middle columns: its own height there, the end columns
    // copied outwards.
    const VCubicSplineCurve2D wave(std::vector<VPoint2D>{VPoint2D(10.5, 5), VPoint2D(20, 15), VPoint2D(29.5, 8)},
                                   false);
    const VArray w = wave.inq_signed_vertical_distance_image(40, 20);
    for (unsigned int x = 11; x < 29; ++x) {
        // The curve's y at this column by bisection on x (x grows along it).
        double lo = 0, hi = 2;
        // Sixty halvings of an interval of length 2 go below what a double can resolve, so the
        // reference adds no error that matters against 1e-6.
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (wave.inq_position(mid).x < x ? lo : hi) = mid;
        }
        const double y = wave.inq_position(lo).y;
        EXPECT_NEAR(w.inq_new(0, x), y, 1e-6) << x;
        EXPECT_NEAR(w.inq_new(7, x), y - 7, 1e-6) << x;
    }
    // Columns 0 to 10 repeat column 11 exactly, and columns 29 to 39 repeat column 28; column 29
    // counts as outside although the curve runs on to 29.5.
    for (unsigned int x = 0; x < 11; ++x)
        EXPECT_EQ(w.inq_new(3, x), w.inq_new(3, 11));
    for (unsigned int x = 29; x < 40; ++x)
        EXPECT_EQ(w.inq_new(3, x), w.inq_new(3, 28));

    // No column inside the image: zeros.
    const VCubicSplineCurve2D away(std::vector<VPoint2D>{VPoint2D(100, 5), VPoint2D(120, 9)}, false);
    const VArray z = away.inq_signed_vertical_distance_image(40, 20);
    EXPECT_TRUE(z.inq_is_zeros());
    EXPECT_EQ(z.inq_no_rows(), 20u);
    EXPECT_TRUE(VCubicSplineCurve2D().inq_signed_vertical_distance_image(5, 5).inq_is_zeros());
}

TEST(VCubicSplineCurve2D, CircleOverlapAndSegmentQueries)
{
    const VCubicSplineCurve2D c(blob, true);
    // The first circle is centred on a fitted point. The second lies inside the closed curve
    // without reaching it, so overlap concerns the line itself and not the area it encloses.
    EXPECT_TRUE(c.inq_overlaps_circle(VCircle(VPoint2D(40, 5), 0.5)));
    EXPECT_FALSE(c.inq_overlaps_circle(VCircle(VPoint2D(40, 40), 10)));
    EXPECT_FALSE(VCubicSplineCurve2D().inq_overlaps_circle(VCircle(VPoint2D(0, 0), 100)));
    // Starts inside the shape and ends far to the right, so it crosses the curve once, on the
    // stretch between (70, 20) and (60, 60).
    const VLineSegment2D s(VPoint2D(40, 40), VPoint2D(200, 40));
    const std::vector<VPoint2D> hits = c.inq_intersections(s);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_GT(hits[0].x, 60.0);
    // Where the segment crosses the curve the distance is zero, so the closest point must be that
    // very crossing, bit for bit.
    EXPECT_EQ(c.inq_closest_point(s, 1e-4), hits[0]);
    // One straight piece through the shape with both ends outside it: it has to enter and leave.
    const VCubicSplineCurve2D other(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(80, 80)}, false);
    EXPECT_EQ(c.inq_intersections(other).inq_no_points() >= 2, true);
}

TEST(VCubicSplineCurve2DStore, StreamBytesAreXThenY)
{
    // Golden bytes: python3 -c "import struct; print((struct.pack('>i', 1) +
    //   struct.pack('>4f', 1, 2, 3, 4) + struct.pack('>i', 1) +
    //   struct.pack('>4f', -1, 0.5, 0, 1e6)).hex())"
    const std::string golden = curvetest::hex_bytes(
        "000000013f80000040000000404000004080000000000001bf8000003f0000000000000049742400");
    VCubicSplineCurve2D c;
    arraytest::ByteStream in(golden);
    ASSERT_TRUE(c.read_from_stream(*in));
    ASSERT_EQ(c.inq_no_segments(), 1u);
    EXPECT_EQ(c.inq_position(0.0), VPoint2D(4, 1e6));
    // At parameter 1 a segment is the sum of its coefficients: 1 + 2 + 3 + 4 = 10 for x and -1 +
    // 0.5 + 0 + 1e6 for y. At 0 just the last one remains.
    EXPECT_EQ(c.inq_position(1.0), VPoint2D(10, 1e6 - 0.5));
    EXPECT_EQ(arraytest::stream_bytes([&](ZWStream& w) { c.write_to_stream(w); }), golden);

    // x and y of different lengths, a y cut short, a huge x count.
    for (const std::string& hex :
         {std::string("000000013f80000040000000404000004080000000000000"), golden.substr(0, 30),
          std::string("7ffffff0")}) {
        visiontest::Messages messages;
        // Begins with five segments, so the zeros below show that a failed read clears both
        // coordinate curves and does not leave the old ones or half of the new ones.
        VCubicSplineCurve2D bad(blob, false);
        // The truncated case is already raw bytes, cut from golden, and is recognised by its
        // length of 30; the other two are hex text of 48 and 8 characters. A new case of 30
        // characters would be taken as raw. Those 30 bytes hold the whole x curve, the y count and
        // 6 of the 16 coefficient bytes.
        const std::string bytes = hex.size() == 30 ? hex : curvetest::hex_bytes(hex);
        arraytest::ByteStream s(bytes);
        EXPECT_FALSE(bad.read_from_stream(*s));
        EXPECT_EQ(bad.inq_no_segments(), 0u);
        EXPECT_EQ(bad.inq_curve_y().inq_no_segments(), 0u);
        // The stream is marked bad even when its bytes ran out at a proper end, as with one x
        // segment and no y segments.
        EXPECT_FALSE((*s).is_good());
    }
}

TEST(VCubicSplineCurve2DStore, HorseOutlineRoundTripsThroughEveryForm)
{
    const std::vector<VPoint2D> points = horse_outline();
    KYTEST_REQUIRE(!points.empty(), "python3-skimage's horse.png is not installed");
    kytest::ScratchDir dir;
    const VCubicSplineCurve2D c(points, true);
    ASSERT_EQ(c.inq_no_segments(), 40u);
    for (unsigned int k = 0; k < 40; ++k) {
        EXPECT_NEAR(c.inq_position(k).x, points[k].x, 1e-9);
        EXPECT_NEAR(c.inq_position(k).y, points[k].y, 1e-9);
    }
    VCubicSplineCurve2D x, f;
    ASSERT_TRUE(curvetest::xml_round_trip(c, &x, dir));
    // XML and file storage must bring back each double exactly, so the coefficients are compared
    // without narrowing.
    expect_same_segments(c, x, false);
    ASSERT_TRUE(curvetest::file_round_trip(c, &f, dir));
    expect_same_segments(c, f, false);
    const std::string bytes = arraytest::stream_bytes([&](ZWStream& w) { c.write_to_stream(w); });
    // Two curves, each a 4-byte count and 40 segments of four 4-byte floats: 2 x 644 = 1288 bytes.
    EXPECT_EQ(bytes.size(), 2 * (4u + 40 * 16));
    VCubicSplineCurve2D s;
    arraytest::ByteStream in(bytes);
    ASSERT_TRUE(s.read_from_stream(*in));
    expect_same_segments(c, s, true);
    // Through the Bezier form and back: the same curve.
    const VCubicSplineCurve2D via{VBezierCurve2D(c)};
    ASSERT_EQ(via.inq_no_segments(), 40u);
    // A step of 0.25 is exact in binary, so the loop does reach u = 40, the end of the curve.
    for (double u = 0; u <= 40; u += 0.25) {
        EXPECT_NEAR(via.inq_position(u).x, c.inq_position(u).x, 1e-9);
        EXPECT_NEAR(via.inq_position(u).y, c.inq_position(u).y, 1e-9);
    }
    VBezierCurve2D bx;
    ASSERT_TRUE(curvetest::xml_round_trip(VBezierCurve2D(c), &bx, dir));
    EXPECT_TRUE(bx.inq_bezier_points() == VBezierCurve2D(c).inq_bezier_points());
}

TEST(VCubicSplineCurve2DStore, FileAndXmlReadersRefuseMismatchedCurves)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("half.bin");
    {
        VFile out(path.c_str(), VFile::WRITE);
        // Three values give two segments and two values give one, so each curve is valid alone and
        // just the pair is wrong.
        VCubicSplineCurve1D(row({1, 2, 3}), false).write(&out);
        VCubicSplineCurve1D(row({1, 2}), false).write(&out);
    }
    visiontest::Messages messages;
    VCubicSplineCurve2D c(blob, false);
    VFile in(path.c_str(), VFile::READ);
    // The mismatch shows after both curves have been read, so the reader has to clear them both
    // again.
    EXPECT_FALSE(c.read(&in));
    EXPECT_EQ(c.inq_no_segments(), 0u);
    EXPECT_EQ(c.inq_curve_y().inq_no_segments(), 0u);
    EXPECT_TRUE(
        messages.has("VCubicSplineCurve2D::read -- the x and y curves have different numbers of segments\n"));
    VXmlDoc doc;
    // A root element with no coordinate curves inside. Here too the previous five segments must
    // not survive the failed read.
    ASSERT_TRUE(doc.set_root(VXmlNode(doc, "CubicSplineCurve2D")));
    VXmlNode root = doc.inq_root();
    VCubicSplineCurve2D x(blob, false);
    EXPECT_FALSE(x.read_from_xml(root));
    EXPECT_EQ(x.inq_no_segments(), 0u);
}
