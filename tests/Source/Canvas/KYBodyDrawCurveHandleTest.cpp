// The curve markup's grip and region drawables: the grip's strict hit
// radius scaled by the screen, its drag bookkeeping and repaint square, its
// ring painted where the view maps it; the region's outline painted and
// never filled, its distance against Boost.Geometry's, and the degenerate
// contours.
#include "Source/Canvas/KYBodyDrawCurveHandle.h"
#include "Source/Canvas/KYBodyDrawCurveRegion.h"

#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <limits>

using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint>;

// A view of scale 2 that maps canvas (0, 0) to the widget's centre.
VQViewTransform zoomed_view(int w, int h)
{
    VQViewTransform t;
    // The rectangle is half the widget's size and centred on canvas (0, 0), which gives the scale
    // of 2. For 200 x 160 it spans x -50..50 and y -40..40, so canvas (12, -8) lands at pixel
    // (124, 64).
    t.fit_to_bounds(QRectF(-w / 4.0, -h / 4.0, w / 2.0, h / 2.0), 0.0, w, h);
    return t;
}

// Relies on the picture starting out transparent: alpha 0 means no stroke or fill has touched the
// pixel.
bool blank_pixel(const QImage& img, int x, int y)
{
    return canvastest::pixel(img, x, y).alpha() == 0;
}

}  // namespace

TEST(KYBodyDrawCurveHandleTest, HitRadiusIsStrictAndScaled)
{
    for (double dpi : {100.0, 150.0}) {
        auto canvas = canvastest::make_canvas(200, 200, dpi);
        auto* grip = new KYBodyDrawCurveHandle;
        canvas->add(grip);
        EXPECT_EQ(grip->inq_type(), 19);
        // Never placed: nothing inside a picture hits it.
        EXPECT_EQ(grip->inq_distance(QPointF(0, 0)), 10000.0);
        EXPECT_EQ(grip->inq_distance(QPointF(5000, 3000)), 10000.0);
        grip->position = VPoint2D(50, 60);
        // The reach is 12 at dpi 100 and 18 at dpi 150. A point exactly at the reach already
        // misses and gets the miss value 10000.
        const double reach = dpi / 100.0 * 12.0;
        EXPECT_EQ(grip->inq_distance(QPointF(50 + reach, 60)), 10000.0) << dpi;
        // A hit returns the distance divided by 10000, here 11.9 / 10000 = 0.00119 at dpi 100, so
        // hits stay far below the miss value.
        EXPECT_NEAR(grip->inq_distance(QPointF(50, 60 + reach - 0.1)), (reach - 0.1) / 10000.0, 1e-15) << dpi;
        EXPECT_EQ(grip->inq_distance(QPointF(50, 60)), 0.0);
        // The radius is read at each query. 15.9 scaled units would miss with the former 12 and
        // hit with 16.
        grip->radius = 16.0;
        EXPECT_LT(grip->inq_distance(QPointF(50 + dpi / 100.0 * 15.9, 60)), 1.0);
    }
}

TEST(KYBodyDrawCurveHandleTest, DragBookkeeping)
{
    KYBodyDrawCurveHandle grip;
    grip.position = VPoint2D(10, 20);
    grip.hit(QTransform());
    EXPECT_TRUE(grip.highlit);
    grip.start_drag(QTransform());
    EXPECT_TRUE(grip.dragging);
    EXPECT_TRUE(grip.saved_position.inq_is_set());
    // The grip does not move itself; its owner moves it.
    grip.drag(QTransform(), QPointF(90, 90), true);
    EXPECT_EQ(grip.position.x, 10.0);
    // The test plays the owner here and moves the grip during the drag. end_drag must keep this
    // position and only drop the saved one.
    grip.position = VPoint2D(30, 40);
    grip.end_drag(QTransform());
    EXPECT_FALSE(grip.dragging);
    EXPECT_TRUE(grip.highlit);  // until the controller unhits it
    EXPECT_FALSE(grip.saved_position.inq_is_set());
    grip.unhit(QTransform());
    EXPECT_FALSE(grip.highlit);
    // Escape puts the grip back where the drag started.
    grip.hit(QTransform());
    // The second drag saves (30, 40), where the first one ended, so the abort below must return
    // there and not to (10, 20).
    grip.start_drag(QTransform());
    grip.position = VPoint2D(70, 80);
    grip.abort_drag(QTransform());
    EXPECT_EQ(grip.position.x, 30.0);
    EXPECT_EQ(grip.position.y, 40.0);
    EXPECT_FALSE(grip.dragging);
    // Unlike end_drag, abort_drag also clears the highlight, with no separate unhit.
    EXPECT_FALSE(grip.highlit);
}

TEST(KYBodyDrawCurveHandleTest, RepaintSquare)
{
    KYBodyDrawCurveHandle grip;  // outside a canvas: s = 1
    grip.position = VPoint2D(50.4, 60.7);
    EXPECT_EQ(grip.inq_bounds(), QRect(37, 48, 25, 25));
    QTransform t;
    t.translate(5, 7);
    t.scale(2, 2);
    // The whole-number square is built first and then mapped: 37 * 2 + 5 = 79, 48 * 2 + 7 = 103,
    // side 25 * 2 = 50. Mapping the centre first would give 105.8 - 25 = 80.8 and a different left
    // edge.
    EXPECT_EQ(grip.inq_bounds(t), QRect(79, 103, 50, 50));
}

TEST(KYBodyDrawCurveHandleTest, RingPaintedWhereTheViewMapsIt)
{
    auto canvas = canvastest::make_canvas(200, 160);
    canvas->set_transform(zoomed_view(200, 160));
    auto* grip = new KYBodyDrawCurveHandle;
    canvas->add(grip);
    grip->position = VPoint2D(12, -8);
    const QPointF c = canvas->inq_qtransform().map(QPointF(12, -8));
    // Keeps the samples left of and above the centre inside the picture; the checks below mean
    // nothing without that, hence ASSERT.
    ASSERT_GT(c.x(), 30);
    ASSERT_GT(c.y(), 30);
    QImage img = canvastest::paint_canvas(*canvas);
    const int cx = int(std::lround(c.x())), cy = int(std::lround(c.y()));
    // Radius 12 screen pixels (the view's zoom does not grow it), pen 6.
    for (const QPoint d : {QPoint(12, 0), QPoint(-12, 0), QPoint(0, 12), QPoint(0, -12)})
        EXPECT_TRUE(canvastest::looks(canvastest::pixel(img, cx + d.x(), cy + d.y()), Qt::white)) << d.x() << d.y();
    // A pen of 6 on radius 12 covers 9 to 15 pixels from the centre, so both the centre and a
    // point 20 away stay blank.
    EXPECT_TRUE(blank_pixel(img, cx, cy));
    EXPECT_TRUE(blank_pixel(img, cx + 20, cy));
    // Highlit: filled.
    grip->highlit = true;
    img = canvastest::paint_canvas(*canvas);
    EXPECT_TRUE(canvastest::looks(canvastest::pixel(img, cx, cy), Qt::white));
    // Hidden: the canvas skips it.
    grip->m_visible = false;
    img = canvastest::paint_canvas(*canvas);
    EXPECT_TRUE(blank_pixel(img, cx, cy));
}

TEST(KYBodyDrawCurveRegionTest, DistanceAgainstBoostGeometry)
{
    KYBodyDrawCurveRegion region;
    EXPECT_EQ(region.inq_type(), 13);
    // Without a contour the distance is the largest double, so the region loses to anything
    // nearer.
    EXPECT_EQ(region.inq_distance(QPointF(1, 1)), std::numeric_limits<double>::max());
    const VContour quad(VPoint2D(10, 10), VPoint2D(60, 5), VPoint2D(70, 50), VPoint2D(15, 40), true);
    region.set_contour(quad);
    EXPECT_TRUE(region.contour.inq_closed());
    BgPolygon poly;
    for (const VPoint2D& p : {VPoint2D(10, 10), VPoint2D(60, 5), VPoint2D(70, 50), VPoint2D(15, 40), VPoint2D(10, 10)})
        bg::append(poly.outer(), BgPoint(p.x, p.y));
    // Boost's default polygon is clockwise with y pointing up, and these points run the other way;
    // correct() reverses them so that the reference distances hold.
    bg::correct(poly);
    // The points cover the inside (30, 20), a corner (10, 10), the middle of an edge (35, 7.5) and
    // places outside. Inside, Boost gives 0, so the region must count its interior as hit although
    // it paints only the outline.
    for (const QPointF q : {QPointF(30, 20), QPointF(10, 10), QPointF(0, 0), QPointF(100, 30), QPointF(40, 60),
                            QPointF(65, 2), QPointF(35, 7.5)})
        EXPECT_NEAR(region.inq_distance(q), bg::distance(BgPoint(q.x(), q.y()), poly), 1e-9) << q.x() << "," << q.y();
    // Drags and the drag bookkeeping change nothing.
    region.start_drag(QTransform());
    region.drag(QTransform(), QPointF(200, 200), true);
    region.end_drag(QTransform());
    region.abort_drag(QTransform());
    // The closing point is not stored: a closed quad still has four points.
    EXPECT_EQ(region.contour.inq_no_points(), 4u);
    EXPECT_EQ(region.contour.inq_point(0).x, 10.0);
    const QRect box = region.inq_bounds();
    EXPECT_EQ(box.topLeft(), QPoint(10, 5));
    // The contour spans x 10..70 and y 5..50. One extra pixel is accepted in each direction for
    // rounding to whole pixels.
    EXPECT_GE(box.width(), 60);
    EXPECT_LE(box.width(), 61);
    EXPECT_GE(box.height(), 45);
    EXPECT_LE(box.height(), 46);
}

TEST(KYBodyDrawCurveRegionTest, OutlineOnlyAndDegenerateContours)
{
    auto canvas = canvastest::make_canvas(200, 160);
    canvas->set_transform(zoomed_view(200, 160));
    auto* region = new KYBodyDrawCurveRegion(QColor(0, 255, 0, 255), 4.0);
    canvas->add(region);
    region->set_contour(VContour(VPoint2D(-20, -15), VPoint2D(20, -15), VPoint2D(20, 15), VPoint2D(-20, 15), true));
    const QTransform t = canvas->inq_qtransform();
    QImage img = canvastest::paint_canvas(*canvas);
    // The middles of the top and left edges and the centre, at pixels (100, 50), (60, 80) and
    // (100, 80).
    const QPointF top = t.map(QPointF(0, -15)), centre = t.map(QPointF(0, 0)), left = t.map(QPointF(-20, 0));
    EXPECT_TRUE(canvastest::looks(canvastest::pixel(img, int(top.x()), int(top.y())), Qt::green));
    EXPECT_TRUE(canvastest::looks(canvastest::pixel(img, int(left.x()), int(left.y())), Qt::green));
    EXPECT_TRUE(blank_pixel(img, int(centre.x()), int(centre.y())));
    EXPECT_EQ(region->inq_bounds(t), QRectF(t.map(QPointF(-20, -15)), t.map(QPointF(20, 15))).toAlignedRect());
    // One point: nothing painted, nothing to repaint.
    region->set_contour(VContour(std::vector<VPoint2D>{VPoint2D(0, -15)}, true));
    img = canvastest::paint_canvas(*canvas);
    EXPECT_TRUE(blank_pixel(img, int(top.x()), int(top.y())));
    EXPECT_TRUE(region->inq_bounds(t).isEmpty());
    // Hidden: the region paints nothing even when asked directly.
    region->set_contour(VContour(VPoint2D(-20, -15), VPoint2D(20, -15), VPoint2D(20, 15), true));
    region->m_visible = false;
    QImage direct = canvastest::blank(200, 160);
    QPainter painter(&direct);
    // Bypasses the canvas, which skips hidden drawables itself, so that the region's own check is
    // what gets tested.
    region->paint(painter, t);
    painter.end();
    EXPECT_TRUE(blank_pixel(direct, int(top.x()), int(top.y())));
}
