// The face box: its handle points against QTransform's map of the turned
// rectangle's corners, the drag rules (square, 40 x 40 at least, the bottom
// handle on ties), the hover test, and its pictures painted offscreen.
#include "Source/Canvas/KYBodyDrawFace.h"

#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>

using namespace canvastest;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// Local (u, v) of a w x h box turned by a about its centre, through Qt's
// own rotation (y down, positive angles clockwise on screen).
QPointF qt_local(const VRect& r, double u, double v)
{
    QTransform t;
    t.translate(r.center.x, r.center.y);
    t.rotateRadians(r.angle);
    return t.map(QPointF(u, v));
}

// A picture of the box painted under t (no canvas: s = 1 unless on one).
QImage paint_box(KYBodyDrawFace& box, const QTransform& t, int w = 200, int h = 200)
{
    QImage img = blank(w, h);
    QPainter painter(&img);
    box.paint(painter, t);
    painter.end();
    return img;
}

int count_alpha(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += pixel(img, x, y).alpha() > 0;
    return n;
}

}  // namespace

TEST(KYBodyDrawFace, HandlesAreTheEdgeMiddlesOfTheTurnedBox)
{
    const double angles[] = {0.0, 0.3, -1.1, M_PI / 2.0, 2.5, -M_PI};
    for (double a : angles) {
        const VRect r(VPoint2D(120.0, 80.0), 60.0, 90.0, a);
        const QPointF top = qt_local(r, 0.0, -45.0), bottom = qt_local(r, 0.0, 45.0);
        const VPoint2D h0 = KYBodyDrawFace::inq_top_handle(r), h1 = KYBodyDrawFace::inq_bottom_handle(r);
        EXPECT_NEAR(h0.x, top.x(), 1e-9) << a;
        EXPECT_NEAR(h0.y, top.y(), 1e-9) << a;
        EXPECT_NEAR(h1.x, bottom.x(), 1e-9) << a;
        EXPECT_NEAR(h1.y, bottom.y(), 1e-9) << a;
        // The repaint box holds Qt's four corners.
        KYBodyDrawFace box(Qt::white, true);
        box.set_rect(r);
        const QRect b = box.inq_bounds(QTransform());
        for (double u : {-30.0, 30.0})
            for (double v : {-45.0, 45.0}) {
                const QPointF c = qt_local(r, u, v);
                EXPECT_TRUE(QRectF(b).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(c)) << a;
            }
    }
    // A quarter turn: the top handle at centre + (h/2, 0).
    const VRect q(VPoint2D(50.0, 50.0), 40.0, 80.0, M_PI / 2.0);
    EXPECT_NEAR(KYBodyDrawFace::inq_top_handle(q).x, 90.0, 1e-9);
    EXPECT_NEAR(KYBodyDrawFace::inq_bottom_handle(q).x, 10.0, 1e-9);
}

TEST(KYBodyDrawFace, DistanceAndActiveHandle)
{
    KYBodyDrawFace box(Qt::white, true);
    box.set_rect(VRect(VPoint2D(100.0, 100.0), 60.0, 60.0, 0.0));  // handles (100, 70), (100, 130)
    EXPECT_DOUBLE_EQ(box.inq_distance(QPointF(100.0, 50.0)), 8.0);
    EXPECT_EQ(box.active_handle, 0);
    EXPECT_DOUBLE_EQ(box.inq_distance(QPointF(100.0, 150.0)), 8.0);
    EXPECT_EQ(box.active_handle, 1);
    // Equally far from both, and inside both circles of a small box: bottom.
    EXPECT_DOUBLE_EQ(box.inq_distance(QPointF(140.0, 100.0)), std::hypot(40.0, 30.0) - 12.0);
    EXPECT_EQ(box.active_handle, 1);
    box.set_rect(VRect(VPoint2D(100.0, 100.0), 10.0, 10.0, 0.0));
    EXPECT_DOUBLE_EQ(box.inq_distance(QPointF(101.0, 100.0)), 0.0);
    EXPECT_EQ(box.active_handle, 1);

    KYBodyDrawFace marker(Qt::white, false);
    marker.set_rect(VRect(VPoint2D(100.0, 100.0), 60.0, 60.0, 0.0));
    EXPECT_EQ(marker.inq_distance(QPointF(100.0, 70.0)), -1.0);
    EXPECT_EQ(KYBodyDrawFace().active_handle, -1);

    // Handle radius in canvas units follows the screen scale.
    auto canvas = make_canvas(200, 200, 200.0);
    auto* scaled = new KYBodyDrawFace(Qt::white, true);
    scaled->set_rect(VRect(VPoint2D(100.0, 100.0), 60.0, 60.0, 0.0));
    canvas->add(scaled);
    EXPECT_DOUBLE_EQ(scaled->inq_distance(QPointF(100.0, 30.0)), 16.0);
}

TEST(KYBodyDrawFace, DragKeepsTheBoxSquareAndAtLeastForty)
{
    struct Case {
        const char* what;
        int handle;
        QPointF to;
        VRect want;
    };
    const VRect start(VPoint2D(100.0, 100.0), 100.0, 150.0, 0.0);  // handles (100, 25), (100, 175)
    const Case cases[] = {
        {"first drag squares the box", 1, QPointF(100.0, 175.0), VRect(VPoint2D(100.0, 100.0), 150.0, 150.0, 0.0)},
        {"onto the other handle", 1, QPointF(100.0, 25.0), VRect(VPoint2D(100.0, 25.0), 40.0, 40.0, 0.0)},
        {"closer than 40", 0, QPointF(100.0, 155.0), VRect(VPoint2D(100.0, 165.0), 40.0, 40.0, 0.0)},
        {"turned a quarter", 1, QPointF(200.0, 25.0), VRect(VPoint2D(150.0, 25.0), 100.0, 100.0, -M_PI / 2.0)},
        {"top to the right", 0, QPointF(160.0, 95.0), VRect(VPoint2D(130.0, 135.0), 100.0, 100.0, std::atan2(30.0, 40.0))},
    };
    for (const Case& c : cases) {
        KYBodyDrawFace box(Qt::white, true);
        box.set_rect(start);
        box.active_handle = c.handle;
        box.start_drag(QTransform());
        ASSERT_TRUE(box.dragging);
        box.drag(QTransform(), c.to, true);
        EXPECT_NEAR(box.rect.center.x, c.want.center.x, 1e-9) << c.what;
        EXPECT_NEAR(box.rect.center.y, c.want.center.y, 1e-9) << c.what;
        EXPECT_NEAR(box.rect.width, c.want.width, 1e-9) << c.what;
        EXPECT_NEAR(box.rect.height, c.want.height, 1e-9) << c.what;
        EXPECT_NEAR(box.rect.angle, c.want.angle, 1e-9) << c.what;
        // The handles stay on the line through the dragged points.
        if (box.rect.width > 40.0) {
            const VPoint2D h0 = KYBodyDrawFace::inq_top_handle(box.rect), h1 = KYBodyDrawFace::inq_bottom_handle(box.rect);
            const QPointF moved = c.to;
            const VPoint2D dragged = c.handle == 0 ? h0 : h1;
            EXPECT_NEAR(dragged.x, moved.x(), 1e-9) << c.what;
            EXPECT_NEAR(dragged.y, moved.y(), 1e-9) << c.what;
        }
    }
    // Escape restores the box and clears the highlight.
    KYBodyDrawFace box(Qt::white, true);
    box.set_rect(start);
    box.hit(QTransform());
    box.active_handle = 0;
    box.start_drag(QTransform());
    box.drag(QTransform(), QPointF(10.0, 10.0), false);
    box.abort_drag(QTransform());
    EXPECT_EQ(box.rect, start);
    EXPECT_FALSE(box.highlit);
    EXPECT_FALSE(box.dragging);
    // A marker does not drag.
    KYBodyDrawFace marker(Qt::white, false);
    marker.set_rect(start);
    marker.start_drag(QTransform());
    marker.drag(QTransform(), QPointF(10.0, 10.0), false);
    EXPECT_EQ(marker.rect, start);
}

TEST(KYBodyDrawFace, EllipsePoints)
{
    KYBodyDrawFace box(Qt::white, false);
    const VRect r(VPoint2D(10.0, 20.0), 40.0, 20.0, 0.5);
    const auto points = box.inq_ellipse_points(r, 0.0628262);
    ASSERT_EQ(points.size(), 102u);
    EXPECT_EQ(points.front(), points.back());
    // Every point satisfies the turned ellipse's equation.
    for (const auto& p : points) {
        const QPointF local = QTransform().translate(10.0, 20.0).rotateRadians(0.5).inverted().map(QPointF(p.first, p.second));
        EXPECT_NEAR(std::pow(local.x() / 20.0, 2) + std::pow(local.y() / 10.0, 2), 1.0, 1e-9);
    }
}

TEST(KYBodyDrawFace, PaintsEllipseAndHandles)
{
    const QTransform t;
    KYBodyDrawFace box(QColor(255, 255, 255), true);
    box.set_rect(VRect(VPoint2D(100.0, 100.0), 80.0, 100.0, 0.0));
    QImage img = paint_box(box, t);
    // The ellipse is 60 wide: its left and right ends at x 70 and 130.
    EXPECT_TRUE(looks(pixel(img, 70, 100), Qt::white));
    EXPECT_TRUE(looks(pixel(img, 130, 100), Qt::white));
    EXPECT_EQ(pixel(img, 100, 100).alpha(), 0);  // outline only
    EXPECT_EQ(pixel(img, 60, 100).alpha(), 0);   // not as wide as the box
    // Handles: filled discs of radius 12 at (100, 50) and (100, 150).
    EXPECT_TRUE(looks(pixel(img, 100, 50), Qt::white));
    EXPECT_TRUE(looks(pixel(img, 108, 150), Qt::white));
    EXPECT_EQ(pixel(img, 115, 150).alpha(), 0);
    // The highlit active handle is a ring.
    box.highlit = true;
    box.active_handle = 1;
    img = paint_box(box, t);
    EXPECT_EQ(pixel(img, 104, 144).alpha(), 0);
    EXPECT_TRUE(looks(pixel(img, 100, 50), Qt::white));
    // Width or height 0: nothing.
    box.set_rect(VRect(VPoint2D(100.0, 100.0), 0.0, 100.0, 0.0));
    EXPECT_EQ(count_alpha(paint_box(box, t)), 0);
    // Half opacity and a thick pen.
    KYBodyDrawFace faint(QColor(255, 255, 255), false);
    faint.set_rect(VRect(VPoint2D(100.0, 100.0), 80.0, 100.0, 0.0));
    faint.opacity = 0.5;
    faint.line_width = 12.0;
    img = paint_box(faint, t);
    EXPECT_NEAR(pixel(img, 70, 100).alpha(), 127, 2);
    EXPECT_NEAR(pixel(img, 75, 100).alpha(), 127, 2);  // 12 wide: 64 .. 76
}

TEST(KYBodyDrawFace, HoverBoxShowsInsideOnly)
{
    KYBodyDrawFace box(QColor(255, 0, 0), false);
    box.show_on_hover = true;
    box.label = "<font color=\"white\">to edit the face</font>";
    box.set_rect(VRect(VPoint2D(100.0, 100.0), 80.0, 80.0, 0.0));
    EXPECT_EQ(count_alpha(paint_box(box, QTransform())), 0);
    box.mouse_move(VPoint2D(140.0, 100.0));  // on the outline
    EXPECT_TRUE(box.highlit);
    EXPECT_DOUBLE_EQ(box.inq_distance(QPointF(141.0, 100.0)), 1.0);
    const QImage img = paint_box(box, QTransform());
    EXPECT_TRUE(looks(pixel(img, 100, 60), QColor(255, 0, 0)));
    // The label box at the centre, red, with white text in it.
    EXPECT_EQ(pixel(img, 100, 100).red(), 255);
    int white_text = 0;
    for (int x = 60; x < 140; ++x)
        for (int y = 90; y < 110; ++y)
            white_text += pixel(img, x, y).green() > 200;
    EXPECT_GT(white_text, 5);
    box.mouse_move(VPoint2D(141.0, 100.0));
    EXPECT_FALSE(box.highlit);
    EXPECT_EQ(count_alpha(paint_box(box, QTransform())), 0);
}
