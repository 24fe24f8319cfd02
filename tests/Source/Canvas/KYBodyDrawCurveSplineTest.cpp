// The body curve overlay: the opacity switch of the slider preview, the four
// looks painted offscreen through a canvas at a screen scale, the distance
// with its pen allowance, the drag bookkeeping and the editable control
// points.
#include "Source/Canvas/KYBodyDrawCurveSpline.h"

#include "HLXVisionLib/Curves/VBezier2D.h"
#include "tests/Source/Canvas/CurveDrawTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

#include <cmath>

using namespace canvastest;
using namespace curvetest;
using HLXVisionLib::VArray;
using HLXVisionLib::VCubicSplineCurve2D;
using HLXVisionLib::VPartition;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

VArray row(std::initializer_list<double> values)
{
    VArray a(1, static_cast<unsigned int>(values.size()));
    unsigned int i = 0;
    for (double v : values)
        a.inq_data_ptr()[i++] = v;
    return a;
}

std::vector<double> values_of(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

// A straight three-segment curve along y = 20 from x = 10 to x = 190.
VCubicSplineCurve2D three_segments()
{
    return open_spline({VPoint2D(10, 20), VPoint2D(70, 20), VPoint2D(130, 20), VPoint2D(190, 20)});
}

struct Painted {
    std::unique_ptr<VQCanvas> canvas;
    KYBodyDrawCurveSpline* curve;
};

Painted on_canvas(const VCubicSplineCurve2D& s, double dpi = 100.0, int w = 200, int h = 60)
{
    Painted p{make_canvas(w, h, dpi), new KYBodyDrawCurveSpline(QColor(255, 0, 0), nullptr, nullptr)};
    p.canvas->set_transform(identity_view(w, h));
    p.curve->set_spline(s);
    p.canvas->add(p.curve);
    return p;
}

}  // namespace

TEST(KYBodyDrawCurveSpline, OpacityValues)
{
    KYBodyDrawCurveSpline d(nullptr, nullptr);
    d.set_opacity(0.7);
    EXPECT_EQ(d.opacity.inq_no_elements(), 0u);
    d.set_opacity(row({0.1, 0.5, 0.3}));
    EXPECT_EQ(values_of(d.opacity), (std::vector<double>{0.0, 1.0, 0.0}));
    d.set_opacity(0.7);
    EXPECT_EQ(values_of(d.opacity), (std::vector<double>{0.7, 0.7, 0.7}));
    d.reset_opacity();
    EXPECT_EQ(d.opacity.inq_no_elements(), 0u);
}

TEST(KYBodyDrawCurveSpline, SliderPreviewDrawsOnlyTheSegmentsSwitchedOn)
{
    Painted p = on_canvas(three_segments());
    KYBodyDrawCurveSpline& d = *p.curve;
    d.set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_PREVIEW_SLIDER);
    d.set_line_width(4.0);
    d.set_opacity(row({0.1, 0.5, 0.3}));
    d.update_beziers();
    ASSERT_EQ(d.visible_beziers.size(), 1u);
    EXPECT_EQ(d.visible_beziers[0].inq_no_segments(), 1u);
    EXPECT_NEAR(d.visible_beziers[0].inq_bezier2D(0).p0.x, 70.0, 1e-7);
    EXPECT_NEAR(d.visible_beziers[0].inq_bezier2D(0).p3.x, 130.0, 1e-7);
    // Segments 0 and 2 are in neither list: the curve is visible everywhere.
    EXPECT_TRUE(d.hidden_beziers.empty());
    QImage img = paint_canvas(*p.canvas);
    EXPECT_TRUE(looks(pixel(img, 100, 20), QColor(255, 0, 0)));
    EXPECT_EQ(pixel(img, 40, 20).alpha(), 0);
    EXPECT_EQ(pixel(img, 160, 20).alpha(), 0);

    // Every segment on, then no opacity at all: the whole curve.
    d.set_opacity(0.7);
    img = paint_canvas(*p.canvas);
    EXPECT_TRUE(looks(pixel(img, 40, 20), QColor(255, 0, 0)));
    d.reset_opacity();
    img = paint_canvas(*p.canvas);
    EXPECT_TRUE(looks(pixel(img, 40, 20), QColor(255, 0, 0)));
    EXPECT_TRUE(looks(pixel(img, 160, 20), QColor(255, 0, 0)));

    // An opacity shorter than the curve leaves the segments beyond it off.
    d.set_opacity(row({1.0}));
    img = paint_canvas(*p.canvas);
    EXPECT_TRUE(looks(pixel(img, 40, 20), QColor(255, 0, 0)));
    EXPECT_EQ(pixel(img, 100, 20).alpha(), 0);

    // Outside the preview the opacity is not used.
    d.set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_MARKUP);
    d.update_beziers();
    ASSERT_EQ(d.visible_beziers.size(), 1u);
    EXPECT_EQ(d.visible_beziers[0].inq_no_segments(), 3u);
}

TEST(KYBodyDrawCurveSpline, MarkupShowsHiddenStretchesDashedAtHalfWidthUnlessDashed)
{
    // s = 0.72, width 12: visible pen 8 pixels, hidden 4.
    Painted p = on_canvas(three_segments(), 72.0);
    KYBodyDrawCurveSpline& d = *p.curve;
    d.set_spline(three_segments(), on_between(0.0, 1.5));
    QImage img = paint_canvas(*p.canvas);
    EXPECT_EQ(column_run(img, 40, QColor(255, 0, 0)), 8);
    // The hidden stretch is dashed: somewhere along it a gap, elsewhere 4
    // pixels.
    int widest = 0, gaps = 0;
    for (int x = 105; x < 185; ++x) {
        const int n = column_run(img, x, QColor(255, 0, 0));
        widest = std::max(widest, n);
        gaps += n == 0;
    }
    EXPECT_EQ(widest, 4);
    EXPECT_GT(gaps, 5);

    d.dashed = true;
    img = paint_canvas(*p.canvas);
    for (int x = 105; x < 185; ++x)
        ASSERT_EQ(column_run(img, x, QColor(255, 0, 0)), 0) << "hidden stretch drawn at x " << x;
    int gaps_visible = 0;
    for (int x = 15; x < 110; ++x)
        gaps_visible += column_run(img, x, QColor(255, 0, 0)) == 0;
    EXPECT_GT(gaps_visible, 5);
}

TEST(KYBodyDrawCurveSpline, MarkupMarkersAreFilledDots)
{
    Painted p = on_canvas(three_segments());
    KYBodyDrawCurveSpline& d = *p.curve;
    d.set_line_width(2.0);
    d.color = QColor(0, 0, 255);
    d.set_spline(three_segments(), VPartition(true), VPoint2DVec(std::vector<VPoint2D>{VPoint2D(100, 40)}));
    const QImage img = paint_canvas(*p.canvas);
    EXPECT_TRUE(looks(pixel(img, 100, 40), QColor(0, 0, 255)));
    EXPECT_TRUE(looks(pixel(img, 104, 40), QColor(0, 0, 255)));  // radius 6
    EXPECT_EQ(pixel(img, 108, 40).alpha(), 0);
}

TEST(KYBodyDrawCurveSpline, EditShapeShadowAndHoverFade)
{
    // A vertical curve: the shadow lies to the right, 6 x 0.5 x 1 = 3 pixels.
    Painted p = on_canvas(open_spline({VPoint2D(50, 5), VPoint2D(50, 55)}), 100.0, 100, 60);
    KYBodyDrawCurveSpline& d = *p.curve;
    d.set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
    d.set_line_width(6.0);
    d.marker_points = VPoint2DVec(std::vector<VPoint2D>{VPoint2D(20, 30)});
    QImage img = paint_canvas(*p.canvas);
    // Curve over x in [47, 53), shadow over [50, 56): the pixels 53..55 are
    // the shadow's only, black at alpha 100.
    EXPECT_TRUE(looks(pixel(img, 50, 30), QColor(255, 0, 0)));
    const QColor shadow = pixel(img, 54, 30);
    EXPECT_EQ(shadow.alpha(), 100);
    EXPECT_EQ(shadow.red(), 0);
    EXPECT_EQ(pixel(img, 56, 30).alpha(), 0);
    EXPECT_EQ(pixel(img, 46, 30).alpha(), 0);
    // Marker: radius 6 at alpha 100.
    EXPECT_NEAR(pixel(img, 20, 30).alpha(), 100, 1);
    EXPECT_EQ(pixel(img, 29, 30).alpha(), 0);

    d.hit(p.canvas->inq_qtransform());
    img = paint_canvas(*p.canvas);
    EXPECT_NEAR(pixel(img, 54, 30).alpha(), 50, 1);
    EXPECT_NEAR(pixel(img, 48, 30).alpha(), 100, 1);  // the curve only
    // Marker: radius 12, opaque.
    EXPECT_EQ(pixel(img, 20, 30).alpha(), 255);
    EXPECT_EQ(pixel(img, 29, 30).alpha(), 255);
    d.unhit(p.canvas->inq_qtransform());
    EXPECT_FALSE(d.inq_highlit());

    // Hidden stretches are not drawn in this look; markers are drawn even
    // without a curve.
    d.set_spline(VCubicSplineCurve2D(), VPartition(true), VPoint2DVec(std::vector<VPoint2D>{VPoint2D(20, 30)}));
    img = paint_canvas(*p.canvas);
    EXPECT_EQ(pixel(img, 50, 30).alpha(), 0);
    EXPECT_NEAR(pixel(img, 20, 30).alpha(), 100, 1);
    EXPECT_EQ(d.inq_distance(QPointF(50, 30)), 1e10);
}

TEST(KYBodyDrawCurveSpline, DistanceAllowsForThePenAndHiddenStretchesAreNeverHit)
{
    Painted p = on_canvas(three_segments(), 72.0);
    KYBodyDrawCurveSpline& d = *p.curve;
    d.set_spline(three_segments(), on_between(0.0, 1.5));
    // 8.64 canvas units of allowance at s = 0.72 and width 12.
    EXPECT_DOUBLE_EQ(d.inq_distance(QPointF(40, 20 + 8.6)), 0.0);
    EXPECT_NEAR(d.inq_distance(QPointF(40, 20 + 10.0)), 10.0 - 8.64, 0.02);
    // Beyond x = 100 only the hidden stretch is near.
    EXPECT_NEAR(d.inq_distance(QPointF(160, 20)), 60.0 - 8.64, 0.05);
    d.set_spline(three_segments(), VPartition(false));
    EXPECT_EQ(d.inq_distance(QPointF(160, 20)), 1e10);
    d.m_visible = false;
    d.set_spline(three_segments());
    EXPECT_EQ(count_opaque_pixels(paint_canvas(*p.canvas)), 0);
}

TEST(KYBodyDrawCurveSpline, DragBookkeeping)
{
    KYBodyDrawCurveSpline d(nullptr, nullptr);
    d.set_spline(three_segments());
    const QTransform view;
    d.start_drag(view);
    d.drag(view, QPointF(50, 60), true);
    EXPECT_TRUE(d.inq_dragging());
    d.end_drag(view);
    EXPECT_FALSE(d.inq_dragging());
    EXPECT_DOUBLE_EQ(d.drag_position.x, 50.0);
    EXPECT_DOUBLE_EQ(d.drag_position.y, 60.0);
    // The curve itself does not move outside the editable look.
    EXPECT_NEAR(d.spline.inq_position(1u).y, 20.0, 1e-7);

    // abort_drag restores what was held before start_drag.
    d.highlit = true;
    d.start_drag(view);
    EXPECT_FALSE(d.drag_position.inq_is_set());
    d.drag(view, QPointF(90, 95), true);
    d.abort_drag(view);
    EXPECT_DOUBLE_EQ(d.drag_position.x, 50.0);
    EXPECT_DOUBLE_EQ(d.drag_position.y, 60.0);
    EXPECT_FALSE(d.inq_dragging());
    EXPECT_TRUE(d.inq_highlit());

    d.reset_position();
    EXPECT_FALSE(d.drag_position.inq_is_set());
    d.drag_position = VPoint2D(1, 1);
    d.end_drag();
    EXPECT_FALSE(d.drag_position.inq_is_set());
    EXPECT_FALSE(d.saved_drag_position.inq_is_set());
}

TEST(KYBodyDrawCurveSpline, ControlPointModeIsEditable)
{
    QPixmap handle(5, 5), lit(5, 5);
    handle.fill(QColor(0, 0, 255));
    lit.fill(QColor(0, 255, 0));
    Painted p = on_canvas(three_segments(), 100.0);
    KYBodyDrawCurveSpline& d = *p.curve;
    d.handle_pixmap = &handle;
    d.highlit_handle_pixmap = &lit;
    EXPECT_FALSE(d.editable);
    d.set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_CONTROL_POINTS);
    EXPECT_TRUE(d.editable);
    // To the control points, ties to the lower index.
    EXPECT_NEAR(d.inq_distance(QPointF(100, 20)), 30.0, 1e-7);
    EXPECT_EQ(d.hit_index, 1u);
    EXPECT_NEAR(d.inq_distance(QPointF(128, 24)), std::hypot(2.0, 4.0), 1e-7);
    EXPECT_EQ(d.hit_index, 2u);

    const QTransform view = p.canvas->inq_qtransform();
    d.start_drag(view);
    d.drag(view, QPointF(130, 45), true);
    EXPECT_NEAR(d.spline.inq_position(2u).y, 45.0, 1e-7);
    d.abort_drag(view);
    EXPECT_NEAR(d.spline.inq_position(2u).y, 20.0, 1e-7);
    EXPECT_NEAR(d.control_points[2].y, 20.0, 1e-7);

    // The line is 4 wide whatever the width; the handles are drawn.
    d.set_line_width(20.0);
    const QImage img = paint_canvas(*p.canvas);
    EXPECT_EQ(column_run(img, 40, QColor(255, 0, 0)), 4);
    EXPECT_TRUE(looks(pixel(img, 10, 20), QColor(0, 0, 255)));
}

// The edit look's two strokes drawn on their own into a transparent
// picture: the shadow is black, offset right by half the line width at the
// screen scale, alpha 100 (50 while highlit); the curve itself is the
// curve's colour, opaque (alpha 100 while highlit), and not offset.
TEST(KYBodyDrawCurveSpline, EditCurvesStrokeTheShadowAndTheCurve)
{
    const struct {
        const char* what;
        bool shadow;
        bool highlit;
        int inside_x;   // a pixel only this stroke covers
        int outside_x;  // a pixel just past it
        QColor colour;
        int alpha;
    } rows[] = {{"shadow", true, false, 55, 56, QColor(0, 0, 0), 100},
                {"shadow, highlit", true, true, 55, 56, QColor(0, 0, 0), 50},
                {"curve", false, false, 47, 46, QColor(255, 0, 0), 255},
                {"curve, highlit", false, true, 47, 46, QColor(255, 0, 0), 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Painted p = on_canvas(open_spline({VPoint2D(50, 5), VPoint2D(50, 55)}), 100.0, 100, 60);
        KYBodyDrawCurveSpline& d = *p.curve;
        d.set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        d.set_line_width(6.0);
        if (row.highlit)
            d.hit(p.canvas->inq_qtransform());
        d.update_beziers();
        QImage img = blank(100, 60);
        {
            QPainter painter(&img);
            d.draw_edit_curves(painter, p.canvas->inq_qtransform(), row.shadow);
        }
        const QColor in = pixel(img, row.inside_x, 30);
        EXPECT_NEAR(in.alpha(), row.alpha, 1);
        EXPECT_EQ(in.red(), row.colour.red());
        EXPECT_EQ(in.green(), row.colour.green());
        EXPECT_EQ(pixel(img, row.outside_x, 30).alpha(), 0);
        // The shadow starts 3 pixels right of the curve's left edge (47).
        EXPECT_EQ(pixel(img, row.shadow ? 49 : 53, 30).alpha(), 0);
    }
}
