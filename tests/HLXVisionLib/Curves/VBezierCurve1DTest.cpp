/*
 * Checks a curve of cubic Bezier segments against the power-form spline curve fitted to the same
 * values, then its evaluation, cutting and XML storage. Curves are fitted from a row of values,
 * and some tests overwrite segments with chosen control values so that the expected results are
 * exact. The curve parameter runs from 0 to the segment count, one unit per segment. A messages
 * object collects the warnings that bad input must raise.
 */
#include "HLXVisionLib/Curves/VBezierCurve1D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve1D.h"
#include "tests/HLXVisionLib/Curves/CurveTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

using namespace HLXVisionLib;
using curvetest::row;

TEST(VBezierCurve1D, IsTheControlFormOfTheFittedSpline)
{
    const VArray values = row({3, -1, 4, 1, 5, -9, 2});
    for (bool closed : {false, true}) {
        const VCubicSplineCurve1D spline(values, closed);
        const VBezierCurve1D bezier(values, closed);
        ASSERT_EQ(bezier.inq_no_segments(), spline.inq_no_segments());
        EXPECT_EQ(bezier.inq_closed(), closed);
        const double n = bezier.inq_no_segments();
        // Steps of 0.125 are exact in binary, so t lands on the knots and on n itself without
        // drift.
        for (double t = 0; t <= n; t += 0.125)
            EXPECT_NEAR(bezier.inq_position(t), spline.inq_position(t), 1e-12) << t;
        // Back to the power form: the same segments up to rounding.
        const VCubicSplineCurve1D back(bezier);
        EXPECT_EQ(back.inq_closed(), closed);
        for (unsigned int k = 0; k < back.inq_no_segments(); ++k) {
            EXPECT_NEAR(back.inq_spline(k).a, spline.inq_spline(k).a, 1e-12);
            EXPECT_NEAR(back.inq_spline(k).b, spline.inq_spline(k).b, 1e-12);
            EXPECT_NEAR(back.inq_spline(k).c, spline.inq_spline(k).c, 1e-12);
            // The constant term is compared exactly: it is the value at the segment's start, which
            // is x0 in one form and d in the other, so converting needs no arithmetic on it.
            EXPECT_EQ(back.inq_spline(k).d, spline.inq_spline(k).d);
        }
    }
}

TEST(VBezierCurve1D, PositionsClipAndEmptyCurvesWarn)
{
    visiontest::Messages messages;
    VBezierCurve1D c(row({0, 2, 1}), false);
    // Evenly spaced control values make a straight ramp from 0 to 3, hence 1.5 at parameter 0.5.
    // The second segment starts at the same 3 and ends at 4.
    c.set_bezier(0, VBezier1D(0, 1, 2, 3));
    c.set_bezier(1, VBezier1D(3, 5, 5, 4));
    // A parameter equal to the segment count is still in range and gives the last segment's end,
    // x3 = 4, without a warning.
    EXPECT_EQ(c.inq_position(2.0), 4.0);
    EXPECT_EQ(c.inq_position(1.0), 3.0);
    EXPECT_EQ(c.inq_position(0.5), 1.5);
    EXPECT_EQ(messages.count(), 0u);
    EXPECT_EQ(c.inq_position(-1.0), 0.0);
    EXPECT_TRUE(messages.has("VBezierCurve1D::inq_position -- the curve parameter is out of range -- clipping\n"));
    // Two segments have indices 0 and 1, so 2 is one too far: reading gives a zero segment, and
    // writing below must not grow the curve.
    EXPECT_EQ(c.inq_bezier(2).x3, 0.0);
    EXPECT_TRUE(messages.has("VBezier1DCurve::inq_bezier -- index is out of range\n"));
    c.set_bezier(2, VBezier1D(9, 9, 9, 9));
    EXPECT_TRUE(messages.has("VBezier1DCurve::set_bezier -- index is out of range\n"));
    EXPECT_EQ(c.inq_no_segments(), 2u);
    EXPECT_EQ(VBezierCurve1D().inq_position(0.0), 0.0);
    EXPECT_TRUE(messages.has("VBezierCurve1D::inq_position -- curve has no segments\n"));
}

TEST(VBezierCurve1D, SubCurvesOfOpenCurvesOnly)
{
    visiontest::Messages messages;
    const VBezierCurve1D c(row({0, 4, 1, 3}), false);
    // The cut yields [0.5, 1], [1, 2] and [2, 2.25], each stretched to a unit of parameter.
    // Position 2.5 of the part is therefore 2 + 0.5 * 0.25 = 2.125 on c.
    const VBezierCurve1D part = c.inq_sub_curve(0.5, 2.25);
    ASSERT_EQ(part.inq_no_segments(), 3u);
    EXPECT_NEAR(part.inq_position(0.0), c.inq_position(0.5), 1e-12);
    // Segment by segment: the first from 0.5, the last up to 2.25.
    EXPECT_NEAR(part.inq_position(0.5), c.inq_position(0.75), 1e-12);
    EXPECT_NEAR(part.inq_position(2.0), c.inq_position(2.0), 1e-12);
    EXPECT_NEAR(part.inq_position(2.5), c.inq_position(2.125), 1e-12);
    EXPECT_NEAR(part.inq_position(3.0), c.inq_position(2.25), 1e-12);
    EXPECT_EQ(messages.count(), 0u);
    // A range of zero length is refused here, although VCubicSpline1D accepts one on a single
    // segment.
    EXPECT_EQ(c.inq_sub_curve(1.0, 1.0).inq_no_segments(), 0u);
    EXPECT_TRUE(messages.has("VBezierCurve1D::inq_sub_curve -- start and end values not valid\n"));
    const VBezierCurve1D closed(row({0, 4, 1}), true);
    const VBezierCurve1D none = closed.inq_sub_curve(0.0, 1.0);
    EXPECT_EQ(none.inq_no_segments(), 0u);
    EXPECT_FALSE(none.inq_closed());
    EXPECT_TRUE(messages.has("VBezierCurve1D::inq_sub_curve -- only works for open curves\n"));
}

TEST(VBezierCurve1D, XmlFormListsItsSegments)
{
    kytest::ScratchDir dir;
    VBezierCurve1D c(row({0, 2, 1}), true);
    // 0.1 and 1/3 have no exact short decimal form, so the exact comparison after the round trip
    // fails if the XML text drops digits.
    c.set_bezier(0, VBezier1D(0.1, 1.0 / 3, -7, 2.5));
    {
        VXmlDoc doc;
        ASSERT_TRUE(doc.set_root(c.write_to_xml(doc)));
        VXmlNode node = doc.inq_root();
        EXPECT_EQ(node.inq_name(), VString("BezierCurve1D"));
        int count = 0;
        EXPECT_TRUE(node.inq_prop_val("no_beziers", &count));
        EXPECT_EQ(count, 3);  // closed through three values: three segments
        int children = 0;
        for (VXmlNode n = node.inq_first_child(); !n.is_empty(); n = n.inq_next_sibling()) {
            EXPECT_EQ(n.inq_name(), VString("VBezier1D"));
            ++children;
        }
        EXPECT_EQ(children, 3);
    }
    // The target starts open with four segments, so the read must replace both the old segments
    // and the flag.
    VBezierCurve1D back(row({5, 6, 7, 8, 9}), false);
    ASSERT_TRUE(curvetest::xml_round_trip(c, &back, dir));
    ASSERT_EQ(back.inq_no_segments(), 3u);
    EXPECT_TRUE(back.inq_closed());
    EXPECT_EQ(back.inq_bezier(0).x1, 1.0 / 3);
    EXPECT_EQ(back.inq_bezier(2).x3, c.inq_bezier(2).x3);
}
