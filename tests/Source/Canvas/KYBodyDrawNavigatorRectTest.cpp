// The navigator's frame: hidden and never hit until it is set, the grab
// point kept under the pointer while dragging, Escape putting it back, its
// distance against Boost.Geometry's for turned frames, the repaint box of
// the turned corners and the two pens' widths at the screen's scale.
#include "Source/Canvas/KYBodyDrawNavigatorRect.h"

#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint>;

BgPolygon to_bg(const VRect& r)
{
    BgPolygon poly;
    for (const VPoint2D& p : {r.inq_corner1(), r.inq_corner3(), r.inq_corner4(), r.inq_corner2(), r.inq_corner1()})
        bg::append(poly.outer(), BgPoint(p.x, p.y));
    bg::correct(poly);
    return poly;
}

}  // namespace

TEST(KYBodyDrawNavigatorRectTest, UnsetFrameIsHiddenAndNeverHit)
{
    auto canvas = canvastest::make_canvas(120, 100);
    canvas->set_transform(canvastest::identity_view(120, 100));
    auto* frame = new KYBodyDrawNavigatorRect;
    canvas->add(frame);
    EXPECT_EQ(frame->inq_type(), 14);
    EXPECT_TRUE(frame->inq_rect_unset());
    EXPECT_EQ(frame->inq_distance(QPointF(0, 0)), -1.0);
    EXPECT_EQ(frame->inq_distance(QPointF(60, 50)), -1.0);
    const QImage img = canvastest::paint_canvas(*canvas);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(canvastest::pixel(img, x, y).alpha(), 0) << x << "," << y;
}

TEST(KYBodyDrawNavigatorRectTest, DistanceAgainstBoostGeometry)
{
    KYBodyDrawNavigatorRect frame;
    for (double angle : {0.0, 0.4, -1.1}) {
        const VRect r(VPoint2D(50, 40), 60, 30, angle);
        frame.set_rect(r);
        const BgPolygon poly = to_bg(r);
        for (const QPointF q : {QPointF(50, 40), QPointF(79, 40), QPointF(100, 40), QPointF(0, 0), QPointF(50, 90),
                                QPointF(20, 25), QPointF(-30, 70)})
            EXPECT_NEAR(frame.inq_distance(q), bg::distance(BgPoint(q.x(), q.y()), poly), 1e-9)
                << angle << ": " << q.x() << "," << q.y();
    }
}

TEST(KYBodyDrawNavigatorRectTest, DragKeepsTheGrabPointAndEscapeRestores)
{
    KYBodyDrawNavigatorRect frame;
    frame.set_rect(VRect(VPoint2D(100, 80), 40, 20, 0.0));
    const QTransform t;
    frame.hit(t);
    EXPECT_TRUE(frame.inq_highlit());
    frame.start_drag(t);
    EXPECT_TRUE(frame.dragging);
    // Grabbed 15 right of and 5 below the centre: the first step moves
    // nothing.
    frame.drag(t, QPointF(115, 85), true);
    EXPECT_DOUBLE_EQ(frame.rect.center.x, 100.0);
    EXPECT_DOUBLE_EQ(frame.rect.center.y, 80.0);
    for (const QPointF p : {QPointF(140, 60), QPointF(10, 300), QPointF(-500, -20)}) {
        frame.drag(t, p, false);
        // The grabbed spot stays under the pointer; size and angle stay.
        EXPECT_DOUBLE_EQ(frame.rect.center.x + 15, p.x());
        EXPECT_DOUBLE_EQ(frame.rect.center.y + 5, p.y());
        EXPECT_DOUBLE_EQ(frame.rect.width, 40.0);
        EXPECT_DOUBLE_EQ(frame.rect.height, 20.0);
    }
    frame.end_drag(t);
    EXPECT_FALSE(frame.dragging);
    EXPECT_DOUBLE_EQ(frame.rect.center.x, -515.0);
    // A second drag takes a new grab point (the centre this time), and
    // Escape puts the frame back.
    frame.start_drag(t);
    frame.drag(t, QPointF(-515, -25), true);
    frame.drag(t, QPointF(0, 0), true);
    EXPECT_DOUBLE_EQ(frame.rect.center.x, 0.0);
    EXPECT_DOUBLE_EQ(frame.rect.center.y, 0.0);
    frame.abort_drag(t);
    EXPECT_FALSE(frame.dragging);
    EXPECT_FALSE(frame.inq_highlit());
    EXPECT_DOUBLE_EQ(frame.rect.center.x, -515.0);
    EXPECT_DOUBLE_EQ(frame.rect.center.y, -25.0);
}

TEST(KYBodyDrawNavigatorRectTest, RepaintBoxHoldsTheTurnedCorners)
{
    KYBodyDrawNavigatorRect frame;
    const VRect r(VPoint2D(50, 40), 60, 30, 0.5);
    frame.set_rect(r);
    QTransform t;
    t.translate(10, 5);
    t.scale(2, 2);
    const QRect box = frame.inq_bounds(t);
    for (const VPoint2D& c : {r.inq_corner1(), r.inq_corner2(), r.inq_corner3(), r.inq_corner4()}) {
        const QPointF p = t.map(c.to_qpointf());
        EXPECT_TRUE(QRectF(box).contains(p)) << p.x() << "," << p.y();
    }
    // Tight: the sides are the whole pixels round the outermost corners.
    double x0 = 1e9, x1 = -1e9;
    for (const VPoint2D& c : {r.inq_corner1(), r.inq_corner2(), r.inq_corner3(), r.inq_corner4()}) {
        x0 = std::min(x0, t.map(c.to_qpointf()).x());
        x1 = std::max(x1, t.map(c.to_qpointf()).x());
    }
    EXPECT_EQ(box.left(), static_cast<int>(std::floor(x0)));
    EXPECT_EQ(box.left() + box.width(), static_cast<int>(std::ceil(x1)));
    EXPECT_EQ(frame.inq_bounds(), frame.inq_bounds(QTransform()));
}

TEST(KYBodyDrawNavigatorRectTest, PenWidthsFollowTheScreenScale)
{
    struct Case {
        double dpi;
        double black;
        double colour;
    };
    // Widths: whole pixels of 4 s and 2 s.
    for (const Case& c : {Case{72.0, 2.0, 1.0}, Case{100.0, 4.0, 2.0}, Case{150.0, 6.0, 3.0}}) {
        auto canvas = canvastest::make_canvas(200, 120, c.dpi);
        canvas->set_transform(canvastest::identity_view(200, 120));
        auto* frame = new KYBodyDrawNavigatorRect(QColor(0, 255, 0));
        canvas->add(frame);
        // Larger than the canvas on the right: drawn whole where it shows.
        frame->set_rect(VRect(VPoint2D(50, 20), VPoint2D(260, 100)));
        const QImage img = canvastest::paint_canvas(*canvas);
        double covered = 0.0, green = 0.0;
        for (int x = 30; x < 70; ++x) {
            const QColor p = canvastest::pixel(img, x, 60);
            covered += p.alphaF();
            green += p.alphaF() * p.greenF();
        }
        EXPECT_NEAR(covered, c.black, 0.2) << c.dpi;
        EXPECT_NEAR(green, c.colour, 0.2) << c.dpi;
        // The top edge is there too; the inside stays clear.
        EXPECT_GT(canvastest::pixel(img, 150, 20).alpha(), 100) << c.dpi;
        EXPECT_EQ(canvastest::pixel(img, 150, 60).alpha(), 0) << c.dpi;
    }
}
