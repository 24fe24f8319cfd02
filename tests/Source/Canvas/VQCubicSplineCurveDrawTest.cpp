// The cubic spline curve drawable: its Bezier pieces against numpy's
// evaluation of both forms and the flattened painter path against the
// sampled spline (shapely distances), the visibility split, hits, pens at a
// screen scale and the drag bookkeeping, painted offscreen through a canvas.
#include "Source/Canvas/VQCubicSplineCurveDraw.h"

#include "HLXVisionLib/Curves/VBezier2D.h"
#include "HLXVisionLib/Curves/VCubicSpline1D.h"
#include "tests/Source/Canvas/CurveDrawTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QPixmap>

#include <cmath>

using namespace canvastest;
using namespace curvetest;
using HLXVisionLib::VBezier2D;
using HLXVisionLib::VBezierCurve2D;
using HLXVisionLib::VCubicSpline1D;
using HLXVisionLib::VCubicSplineCurve2D;
using HLXVisionLib::VPartition;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

// Within the rounding of the library's spline fits.
void expect_point(const VPoint2D& got, double x, double y, const char* what)
{
    // The label is streamed into the message so that a failure names the point that was off;
    // neither check stops the test, so both coordinates are reported.
    EXPECT_NEAR(got.x, x, 1e-7) << what;
    EXPECT_NEAR(got.y, y, 1e-7) << what;
}

}  // namespace

// Two points make one segment, so its control points can be worked by hand. In x, with c = 3 and d
// = 1: P0 = 1, P1 = 1 + 3/3 = 2, P2 = 1 + 2 * 3/3 = 3, P3 = 1 + 3 = 4. In y only d = 2 is left, so
// all four stay at 2.
TEST(VQCubicSplineCurveDraw, StraightSegmentControlPoints)
{
    // x = 1 + 3t, y = 2: the natural spline through its two ends.
    VCubicSplineCurve2D s = open_spline({VPoint2D(1, 2), VPoint2D(4, 2)});
    // Stops the test here if there is no segment, because the next lines index segment 0.
    ASSERT_EQ(s.inq_no_segments(), 1u);
    // The library's fit through the two ends gives a = b = 0, c = 3, d = 1
    // to within its solver's rounding.
    const VCubicSpline1D x = s.inq_curve_x().inq_spline(0), y = s.inq_curve_y().inq_spline(0);
    EXPECT_NEAR(x.a, 0.0, 1e-7);
    EXPECT_NEAR(x.b, 0.0, 1e-7);
    EXPECT_NEAR(x.c, 3.0, 1e-7);
    EXPECT_NEAR(x.d, 1.0, 1e-7);
    VQCubicSplineCurveDraw d(nullptr, nullptr);
    // The drawable gets the address of the test's own spline. The spline is declared first and so
    // destroyed last, which keeps that pointer valid for the drawable's whole life.
    d.set_spline(&s);
    ASSERT_EQ(d.visible_beziers.size(), 1u);
    // With no visibility given the curve is on everywhere, so nothing goes to the hidden list.
    EXPECT_TRUE(d.hidden_beziers.empty());
    const VBezier2D b = d.visible_beziers[0].inq_bezier2D(0);
    expect_point(b.p0, 1, 2, "P0");
    expect_point(b.p1, 2, 2, "P1");
    expect_point(b.p2, 3, 2, "P2");
    expect_point(b.p3, 4, 2, "P3");
    // Exactly the conversion of the coefficients the spline holds.
    EXPECT_DOUBLE_EQ(b.p1.x, x.d + x.c / 3);
    // The expected values are built from the fitted coefficients, not from 2, 3 and 4, so the
    // solver's rounding is on both sides and a comparison within a few units in the last place can
    // hold.
    EXPECT_DOUBLE_EQ(b.p2.x, x.d + 2 * x.c / 3 + x.b / 3);
    EXPECT_DOUBLE_EQ(b.p3.x, x.a + x.b + x.c + x.d);
    EXPECT_DOUBLE_EQ(b.p2.y, y.d + 2 * y.c / 3 + y.b / 3);
}

// Every piece in Bernstein form equals its segment's power form (numpy, 101
// parameters), and the painter path flattened by Qt stays within 0.25 px of
// the spline sampled by numpy from the same power form (shapely distances,
// both ways) under a view that scales and shifts.
TEST(VQCubicSplineCurveDraw, BezierPiecesAndFlattenedPathAgainstNumpy)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no Python with numpy");
    // The points rise and fall unevenly so that the cubic and quadratic terms are not zero; a
    // straight line would hide a mistake in them.
    VCubicSplineCurve2D s = open_spline({VPoint2D(10, 40), VPoint2D(35, 5), VPoint2D(70, 60), VPoint2D(90, 20),
                                         VPoint2D(130, 45), VPoint2D(150, 10)});
    VQCubicSplineCurveDraw d(nullptr, nullptr);
    d.set_spline(&s);
    ASSERT_EQ(d.visible_beziers.size(), 1u);
    const VBezierCurve2D& bz = d.visible_beziers[0];
    ASSERT_EQ(bz.inq_no_segments(), s.inq_no_segments());

    // Qt applies the later call to the point first, so a point is scaled and then shifted: (10,
    // 40) goes to (2.5 * 10 + 7.5, 2.5 * 40 - 3.25) = (32.5, 96.75). The script repeats this as S
    // * [sx, sy] + [dx, dy], which is enough as the view has no rotation.
    QTransform view;
    view.translate(7.5, -3.25);
    view.scale(2.5, 2.5);
    const QPainterPath path = VQCubicSplineCurveDraw::bezier_path(bz, view);
    // Qt turns the curves into line segments here. A single polygon shows that the pieces follow
    // on from each other with no new subpath at the joints.
    const QList<QPolygonF> polys = path.toSubpathPolygons();
    ASSERT_EQ(polys.size(), 1);

    std::ostringstream in;
    // Seventeen significant digits carry a double through text unchanged; with the default six the
    // comparison at 1e-12 would fail on the printing alone.
    in.precision(17);
    in << s.inq_no_segments() << "\n";
    // Each segment gives 16 numbers, the eight power coefficients and then the four control points
    // as x, y pairs. The script steps through the input by the same 16, so both sides must change
    // together.
    for (unsigned int j = 0; j < s.inq_no_segments(); ++j) {
        const VCubicSpline1D x = s.inq_curve_x().inq_spline(j), y = s.inq_curve_y().inq_spline(j);
        const VBezier2D b = bz.inq_bezier2D(j);
        in << x.a << " " << x.b << " " << x.c << " " << x.d << " " << y.a << " " << y.b << " " << y.c << " " << y.d
           << " " << b.p0.x << " " << b.p0.y << " " << b.p1.x << " " << b.p1.y << " " << b.p2.x << " " << b.p2.y
           << " " << b.p3.x << " " << b.p3.y << "\n";
    }
    in << view.m11() << " " << view.m22() << " " << view.dx() << " " << view.dy() << "\n";
    in << polys[0].size() << "\n";
    // These vertices are already in pixels, since the path was built with the view applied.
    for (const QPointF& p : polys[0])
        in << p.x() << " " << p.y() << "\n";

    // The script reads one flat list of numbers: the segment count, 16 numbers per segment, the
    // view's two scales and two shifts, the vertex count and the vertices. The first result is in
    // spline units, the other two in pixels. Distances run from points to lines and not between
    // points, because the flattened path has its vertices at other parameters than the samples.
    // Measuring both ways matters: a path that stopped halfway would still have all its vertices
    // on the spline, and only the samples' distance to it would show the lack.
    const std::string script = R"(
import sys, numpy as np
from shapely.geometry import LineString, Point
v = sys.stdin.read().split()
n = int(v[0]); k = 1
t = np.linspace(0.0, 1.0, 101)
worst = 0.0
samples = []
for j in range(n):
    r = np.array(v[k:k+16], dtype=float); k += 16
    xa, xb, xc, xd, ya, yb, yc, yd = r[:8]
    P = r[8:].reshape(4, 2)
    bern = np.stack([(1-t)**3, 3*t*(1-t)**2, 3*t**2*(1-t), t**3], axis=1) @ P
    px = ((xa*t + xb)*t + xc)*t + xd
    py = ((ya*t + yb)*t + yc)*t + yd
    worst = max(worst, np.abs(bern[:, 0] - px).max(), np.abs(bern[:, 1] - py).max())
    samples.append(np.stack([px, py], axis=1))
sx, sy, dx, dy = (float(a) for a in v[k:k+4]); k += 4
m = int(v[k]); k += 1
poly = np.array(v[k:k+2*m], dtype=float).reshape(m, 2)
S = np.concatenate(samples) * [sx, sy] + [dx, dy]
line = LineString(poly)
spline_line = LineString(S)
to_path = max(line.distance(Point(p)) for p in S)
to_spline = max(spline_line.distance(Point(p)) for p in poly)
print(worst, to_path, to_spline)
)";
    const std::vector<double> got = python_numbers(script, in.str());
    // The three results are indexed below, so a shorter answer has to end the test here.
    ASSERT_EQ(got.size(), 3u);
    // The coordinates reach about 150, where neighbouring doubles lie about 3e-14 apart, so 1e-12
    // leaves room for rounding and for little else.
    EXPECT_LE(got[0], 1e-12) << "Bernstein against power form";
    EXPECT_LE(got[1], 0.25) << "spline samples to the flattened path (px)";
    // The numpy polyline of 101 samples per piece is itself within a
    // hundredth of a pixel of the curve here.
    EXPECT_LE(got[2], 0.25) << "flattened path vertices to the sampled spline (px)";
}

TEST(VQCubicSplineCurveDraw, VisibilitySplitsIntoDrawnAndHiddenStretches)
{
    // Four points give three segments over the parameters 0 to 3, with the given points at the
    // whole numbers.
    VCubicSplineCurve2D s = open_spline({VPoint2D(0, 0), VPoint2D(30, 10), VPoint2D(60, -5), VPoint2D(90, 20)});
    ASSERT_EQ(s.inq_no_segments(), 3u);
    VQCubicSplineCurveDraw d(nullptr, nullptr);
    // The switch at 1.5 falls inside segment 1, which has to be cut there. The visible stretch
    // gets the pieces 0 to 1 and 1 to 1.5, the hidden one 1.5 to 2 and 2 to 3, so three segments
    // become two pieces on each side.
    d.set_spline(&s, on_between(0.0, 1.5));
    ASSERT_EQ(d.visible_beziers.size(), 1u);
    ASSERT_EQ(d.hidden_beziers.size(), 1u);
    // These are references into the drawable's own lists, so they hold only as long as the pieces
    // are not rebuilt.
    const VBezierCurve2D& v = d.visible_beziers[0];
    const VBezierCurve2D& h = d.hidden_beziers[0];
    ASSERT_EQ(v.inq_no_segments(), 2u);
    ASSERT_EQ(h.inq_no_segments(), 2u);
    const VPoint2D p0 = s.inq_position(0.0), p1 = s.inq_position(1.0), mid = s.inq_position(1.5),
                   end = s.inq_position(3.0);
    expect_point(v.inq_bezier2D(0).p0, p0.x, p0.y, "visible start");
    expect_point(v.inq_bezier2D(0).p3, p1.x, p1.y, "visible joint");
    expect_point(v.inq_bezier2D(1).p3, mid.x, mid.y, "visible end at 1.5");
    // The hidden stretch begins at the very point where the visible one ends, so the cut leaves no
    // gap and no overlap.
    expect_point(h.inq_bezier2D(0).p0, mid.x, mid.y, "hidden start at 1.5");
    expect_point(h.inq_bezier2D(1).p3, end.x, end.y, "hidden end");
    // The visible half of segment 1 follows the spline inside it.
    const VPoint2D q = s.inq_position(1.25), got = v.inq_position(1.5);
    // Each piece of a Bezier curve has a parameter length of 1, however short its stretch of the
    // spline. Parameter 1.5 is therefore the middle of the second piece, which covers 1 to 1.5 of
    // the spline: 1 + 0.5 * 0.5 = 1.25.
    EXPECT_NEAR(got.x, q.x, 1e-7);
    EXPECT_NEAR(got.y, q.y, 1e-7);
}

TEST(VQCubicSplineCurveDraw, OffEverywhereDrawsNothingAndIsNeverHit)
{
    auto canvas = make_canvas(120, 60);
    canvas->set_transform(identity_view(120, 60));
    VCubicSplineCurve2D s = open_spline({VPoint2D(10, 30), VPoint2D(60, 20), VPoint2D(110, 30)});
    auto* d = new VQCubicSplineCurveDraw(nullptr, nullptr);
    // A partition that is off everywhere still has the whole curve converted; both of its pieces
    // go to the hidden list.
    d->set_spline(&s, VPartition(false));
    canvas->add(d);
    EXPECT_TRUE(d->visible_beziers.empty());
    ASSERT_EQ(d->hidden_beziers.size(), 1u);
    EXPECT_EQ(d->hidden_beziers[0].inq_no_segments(), 2u);
    // The distance 1e10 stands for no hit. Hidden pieces do not count, although (60, 20) is a
    // point the spline passes through.
    EXPECT_EQ(d->inq_distance(QPointF(60, 20)), 1e10);
    EXPECT_EQ(canvas->find_hit(QPointF(60, 20)), nullptr);
    EXPECT_EQ(count_opaque_pixels(paint_canvas(*canvas)), 0);

    // The same curve on everywhere is hit on it and painted.
    d->set_visibility(VPartition(true));
    // The pieces are rebuilt by hand because the distance is asked for before the next paint.
    d->update_beziers();
    EXPECT_LT(d->inq_distance(QPointF(60, 20)), 0.5);
    EXPECT_EQ(canvas->find_hit(QPointF(60, 20)), d);
    // The curve runs from x = 10 to x = 110, so a line more than one pixel thick covers more than
    // 100 pixels.
    EXPECT_GT(count_opaque_pixels(paint_canvas(*canvas)), 100);
}

TEST(VQCubicSplineCurveDraw, WithoutSplineNothingIsDrawnOrHit)
{
    auto canvas = make_canvas(50, 50);
    auto* d = new VQCubicSplineCurveDraw(QColor(255, 0, 0), nullptr, nullptr);
    canvas->add(d);
    EXPECT_EQ(d->inq_distance(QPointF(1, 1)), 1e10);
    EXPECT_EQ(count_opaque_pixels(paint_canvas(*canvas)), 0);
    // Without a spline the bounds are the null rectangle, equal to a default QRect.
    EXPECT_EQ(d->inq_bounds(QTransform()), QRect());
    // Handles switched on with no control points to measure to must give the same no-hit distance
    // as the curve did.
    d->show_handles = true;
    EXPECT_EQ(d->inq_distance(QPointF(1, 1)), 1e10);
}

TEST(VQCubicSplineCurveDraw, HandlesTieGoesToTheLowerIndexAndDrawOnlyWithBothPixmaps)
{
    // The pictures and the spline are declared before the canvas, so the canvas is destroyed first
    // and the pointers given to the drawable hold for as long as it exists.
    QPixmap handle(5, 5), lit(5, 5);
    handle.fill(QColor(0, 0, 255));
    lit.fill(QColor(0, 255, 0));
    VCubicSplineCurve2D s = open_spline({VPoint2D(20, 20), VPoint2D(40, 20), VPoint2D(60, 20)});
    auto canvas = make_canvas(80, 40);
    canvas->set_transform(identity_view(80, 40));
    auto* d = new VQCubicSplineCurveDraw(&handle, &lit);
    d->set_spline(&s);
    d->show_handles = true;
    d->show_curve = true;
    d->outline = false;
    d->alpha = 0;  // the line invisible: only the handles show
    canvas->add(d);
    // (30, 20) is 10 from points 0 and 1.
    EXPECT_NEAR(d->inq_distance(QPointF(30, 20)), 10.0, 1e-7);
    // With handles shown the distance goes to the nearest control point and not to the curve: (30,
    // 20) lies on the line itself, yet the answer is 10. Of two equally near points the first one
    // found is kept.
    EXPECT_EQ(d->hit_index, 0u);
    // (52, 21) is 8 across and 1 down from point 2, about 8.06, against about 12.04 from point 1.
    // The call also leaves the found point in hit_index, which the painting below depends on.
    EXPECT_NEAR(d->inq_distance(QPointF(52, 21)), std::hypot(8.0, 1.0), 1e-7);
    EXPECT_EQ(d->hit_index, 2u);

    // The highlight goes only to the handle in hit_index, still 2 from the last distance query, so
    // the handle at (60, 20) turns green and the other two stay blue.
    d->highlit = true;
    QImage img = paint_canvas(*canvas);
    // 5 x 5 pictures centred on (20, 20), (40, 20), (60, 20): top-left (17, 17).
    EXPECT_TRUE(looks(pixel(img, 17, 17), QColor(0, 0, 255)));
    EXPECT_TRUE(looks(pixel(img, 21, 21), QColor(0, 0, 255)));
    EXPECT_EQ(pixel(img, 16, 17).alpha(), 0);
    // A picture 5 pixels wide that starts at 17 covers 17 to 21, so 16 and 22 are the first clear
    // columns on either side.
    EXPECT_EQ(pixel(img, 22, 17).alpha(), 0);
    EXPECT_TRUE(looks(pixel(img, 60, 20), QColor(0, 255, 0)));
    EXPECT_TRUE(looks(pixel(img, 40, 20), QColor(0, 0, 255)));

    // One missing picture takes away all the handles, even those that would use the plain one. As
    // the line has alpha 0, the image stays empty.
    d->highlit_handle_pixmap = nullptr;
    img = paint_canvas(*canvas);
    EXPECT_EQ(count_opaque_pixels(img), 0);
}

TEST(VQCubicSplineCurveDraw, PensAtSeventyTwoDotsPerInch)
{
    // s = 0.72, line width 6: outline 8.64 -> 8 pixels, line 4.32 -> 4.
    auto canvas = make_canvas(100, 40, 72.0);
    // Both widths are cut down to whole pixels and not rounded, as 8.64 would round to 9. The
    // outline's width is twice the line's before the cut: 2 * 6 * 0.72 = 8.64.
    canvas->set_transform(identity_view(100, 40));
    VCubicSplineCurve2D s = open_spline({VPoint2D(10, 20), VPoint2D(90, 20)});
    auto* d = new VQCubicSplineCurveDraw(QColor(255, 0, 255), nullptr, nullptr);
    d->set_spline(&s);
    d->set_line_width(6.0);
    d->alpha = 255;
    canvas->add(d);
    QImage img = paint_canvas(*canvas);
    EXPECT_EQ(column_run(img, 50, QColor(255, 0, 255)), 4);
    // Around y = 20 the outline covers rows 16 to 23 and the line rows 18 to 21 on top of it. That
    // leaves 16, 17, 22 and 23 black, and 15 and 24 clear.
    EXPECT_EQ(column_run(img, 50, QColor(0, 0, 0)), 4);  // two above, two below
    EXPECT_TRUE(looks(pixel(img, 50, 16), QColor(0, 0, 0)));
    EXPECT_TRUE(looks(pixel(img, 50, 23), QColor(0, 0, 0)));
    EXPECT_EQ(pixel(img, 50, 15).alpha(), 0);
    EXPECT_EQ(pixel(img, 50, 24).alpha(), 0);

    d->outline = false;
    d->highlit = true;
    img = paint_canvas(*canvas);
    // Highlighting replaces the curve's own magenta with green and leaves the width at 4.
    EXPECT_EQ(column_run(img, 50, QColor(0, 255, 0)), 4);
    EXPECT_EQ(column_run(img, 50, QColor(0, 0, 0)), 0);

    // The alpha is the lines' own.
    d->alpha = 128;
    img = paint_canvas(*canvas);
    // The outline is off by now, so only one layer is blended and the pixel's alpha is the line's
    // own; the 2 allows for rounding in the painter.
    EXPECT_NEAR(pixel(img, 50, 20).alpha(), 128, 2);

    d->show_curve = false;
    EXPECT_EQ(count_opaque_pixels(paint_canvas(*canvas)), 0);
}

TEST(VQCubicSplineCurveDraw, DashedLineHasGaps)
{
    auto canvas = make_canvas(200, 40);
    canvas->set_transform(identity_view(200, 40));
    VCubicSplineCurve2D s = open_spline({VPoint2D(10, 20), VPoint2D(190, 20)});
    auto* d = new VQCubicSplineCurveDraw(QColor(255, 0, 0), nullptr, nullptr);
    d->set_spline(&s);
    d->outline = false;
    d->alpha = 255;
    canvas->add(d);
    // The solid line is the reference: it shows that the row is filled throughout, so the gaps
    // counted later come from the dashes alone.
    const QImage solid = paint_canvas(*canvas);
    int solid_on = 0;
    // The columns 20 to 179 keep clear of the line's ends at 10 and 190, so the ends do not affect
    // the count of 160.
    for (int x = 20; x < 180; ++x)
        solid_on += looks(pixel(solid, x, 20), QColor(255, 0, 0));
    EXPECT_EQ(solid_on, 160);
    d->dashed = true;
    const QImage dashed = paint_canvas(*canvas);
    int on = 0, runs = 0;
    bool was = false;
    for (int x = 20; x < 180; ++x) {
        // Dash ends may be only partly covered, so a pixel counts as lit above half alpha.
        const bool p = pixel(dashed, x, 20).alpha() > 128;
        on += p;
        // A run is counted at its first lit pixel. Since was starts out false, a dash already
        // under way at x = 20 counts too.
        runs += p && !was;
        was = p;
    }
    EXPECT_GE(runs, 5);
    // Fewer than 140 of the 160 columns lit means at least 21 columns of gap.
    EXPECT_LT(on, 140);
}

TEST(VQCubicSplineCurveDraw, InPlaceChangesShowAtTheNextPaintButHandlesStay)
{
    auto canvas = make_canvas(100, 100);
    canvas->set_transform(identity_view(100, 100));
    VCubicSplineCurve2D s = open_spline({VPoint2D(10, 20), VPoint2D(90, 20)});
    auto* d = new VQCubicSplineCurveDraw(QColor(255, 0, 0), nullptr, nullptr);
    d->set_spline(&s);
    d->outline = false;
    d->alpha = 255;
    canvas->add(d);
    EXPECT_TRUE(looks(pixel(paint_canvas(*canvas), 50, 20), QColor(255, 0, 0)));
    // The owner's spline is changed behind the drawable's back, with neither set_spline nor
    // update_beziers called. The next paint has to read the spline through the pointer and convert
    // it again.
    s.set(VPoint2DVec(std::vector<VPoint2D>{VPoint2D(10, 70), VPoint2D(90, 70)}), false);
    const QImage img = paint_canvas(*canvas);
    EXPECT_EQ(pixel(img, 50, 20).alpha(), 0);
    EXPECT_TRUE(looks(pixel(img, 50, 70), QColor(255, 0, 0)));
    ASSERT_EQ(d->control_points.inq_no_points(), 2u);
    // The control points are the drawable's own copy from set_spline, so they still say 20 while
    // the curve is painted at 70.
    EXPECT_NEAR(d->control_points[0].y, 20.0, 1e-7);
}

TEST(VQCubicSplineCurveDraw, BoundsAreTheWidenedMappedBox)
{
    // The curve dips below y = 20 between its first two points, so its box is larger than that of
    // the three points. The expected values therefore start from the spline's own bounding box.
    VCubicSplineCurve2D s = open_spline({VPoint2D(10, 20), VPoint2D(50, 20), VPoint2D(90, 60)});
    VQCubicSplineCurveDraw d(nullptr, nullptr);
    d.set_spline(&s);
    QTransform view;
    view.scale(2.0, 2.0);
    const QRect r = d.inq_bounds(view);
    const HLXVisionLib::VRect box = s.inq_bounding_rect_aligned();
    const double x0 = std::floor(2 * box.inq_min_x()), x1 = std::ceil(2 * box.inq_max_x());
    const double y0 = std::floor(2 * box.inq_min_y()), y1 = std::ceil(2 * box.inq_max_y());
    // The mapped box is rounded outwards to whole pixels and then widened by a tenth about its
    // centre. For 20 to 180 in x that gives a width of 160 * 1.1 = 176 and a left edge of 100 - 88
    // = 12.
    const double w = (x1 - x0) * 1.1, h = (y1 - y0) * 1.1;
    // A QRect holds whole numbers, so each side may differ by up to a pixel from the computed
    // value.
    EXPECT_NEAR(r.width(), w, 1.0);
    EXPECT_NEAR(r.height(), h, 1.0);
    EXPECT_NEAR(r.left(), (x0 + x1) / 2 - w / 2, 1.0);
    EXPECT_NEAR(r.top(), (y0 + y1) / 2 - h / 2, 1.0);
}

TEST(VQCubicSplineCurveDraw, DragBookkeeping)
{
    VCubicSplineCurve2D s = open_spline({VPoint2D(10, 20), VPoint2D(50, 30), VPoint2D(90, 20)});
    VQCubicSplineCurveDraw d(nullptr, nullptr);
    d.set_spline(&s);
    // With the identity view, positions on the screen and in the spline's coordinates are the same
    // numbers.
    const QTransform view;
    d.start_drag(view);
    EXPECT_TRUE(d.inq_dragging());
    d.drag(view, QPointF(50, 60), true);
    d.end_drag(view);
    EXPECT_FALSE(d.inq_dragging());
    // The two forms of end_drag differ: with a view the drag ends and its last position stays
    // readable, without arguments the position is cleared as well.
    expect_point(d.drag_position, 50, 60, "kept after end_drag(view)");
    // Without handles the spline does not move.
    EXPECT_NEAR(s.inq_position(1u).y, 30.0, 1e-7);
    d.end_drag();
    EXPECT_FALSE(d.drag_position.inq_is_set());

    // A known position is set before the drag so that abort_drag has something to go back to;
    // start_drag has to remember it before drag overwrites it with (70, 80).
    d.drag_position = VPoint2D(5, 6);
    d.highlit = true;
    d.start_drag(view);
    d.drag(view, QPointF(70, 80), true);
    d.abort_drag(view);
    expect_point(d.drag_position, 5, 6, "restored by abort_drag");
    EXPECT_FALSE(d.inq_dragging());
    EXPECT_FALSE(d.highlit);
}

TEST(VQCubicSplineCurveDraw, HandleDragRefitsTheOwnersSplineAndAbortPutsItBack)
{
    QPixmap handle(3, 3);
    VCubicSplineCurve2D s = open_spline({VPoint2D(10, 20), VPoint2D(50, 30), VPoint2D(90, 20)});
    VQCubicSplineCurveDraw d(&handle, &handle);
    d.set_spline(&s);
    d.show_handles = true;
    const QTransform view;
    // Called for its side effect: the query stores the nearest handle in hit_index, and that is
    // the point the drag will move. (52, 31) is nearest to point 1 at (50, 30).
    d.inq_distance(QPointF(52, 31));
    ASSERT_EQ(d.hit_index, 1u);
    d.start_drag(view);
    d.drag(view, QPointF(50, 70), true);
    // The drag writes through the pointer into the caller's spline. The drawable's control points
    // and pieces follow at once, without a paint in between.
    EXPECT_NEAR(s.inq_position(1u).y, 70.0, 1e-7);
    expect_point(d.control_points[1], 50, 70, "moved point");
    ASSERT_EQ(d.visible_beziers.size(), 1u);
    // The end of the first piece is the joint at the dragged point, so it shows that the pieces
    // were rebuilt from the refitted spline.
    EXPECT_NEAR(d.visible_beziers[0].inq_bezier2D(0).p3.y, 70.0, 1e-7);
    d.abort_drag(view);
    // An abort has to restore all three together, the spline, the control points and the pieces;
    // otherwise the handles and the curve would part.
    EXPECT_NEAR(s.inq_position(1u).y, 30.0, 1e-7);
    expect_point(d.control_points[1], 50, 30, "restored point");
    EXPECT_NEAR(d.visible_beziers[0].inq_bezier2D(0).p3.y, 30.0, 1e-7);

    // A finished drag keeps the new shape.
    d.start_drag(view);
    // No new distance query is made, so hit_index is still 1 and the same middle point moves.
    d.drag(view, QPointF(50, 50), true);
    d.end_drag(view);
    d.abort_drag(view);  // a late Escape: nothing saved any more
    // Had end_drag kept the saved shape, the abort after it would have put y back to 30.
    EXPECT_NEAR(s.inq_position(1u).y, 50.0, 1e-7);
}
