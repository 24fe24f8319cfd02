// The movable point overlay: its radius and distance, the ring under the
// pointer, the pen that keeps its width at every zoom, the label, and drags.
#include "Source/Canvas/KYBodyDrawMovablePoint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

QImage paint(KYBodyDrawMovablePoint& p, const QTransform& t, int w = 200, int h = 200)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    p.paint(painter, t);
    painter.end();
    return img;
}

// The covered columns of row y right of x0: (first, last).
std::pair<int, int> covered(const QImage& img, int y, int x0)
{
    int first = -1, last = -1;
    for (int x = x0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) > 128) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last};
}

}  // namespace

TEST(KYBodyDrawMovablePointTest, RadiusAndDistance)
{
    KYBodyDrawMovablePoint p(Qt::white, 7.9);
    EXPECT_EQ(p.radius, 7);
    EXPECT_EQ(p.inq_type(), 11);
    EXPECT_EQ(KYBodyDrawMovablePoint(Qt::white, -3).radius, 0);
    EXPECT_EQ(KYBodyDrawMovablePoint(Qt::white, std::nan("")).radius, 0);
    p.set_position(QPointF(50, 40));
    EXPECT_DOUBLE_EQ(p.inq_distance(QPointF(50, 46.99)), 0.0);
    EXPECT_DOUBLE_EQ(p.inq_distance(QPointF(50, 47)), 7.0);
    EXPECT_DOUBLE_EQ(p.inq_distance(QPointF(50 + 27, 40 + 36)), 45.0);
    // Hidden: -1 and nothing drawn, yet hit still highlights.
    p.m_visible = false;
    EXPECT_DOUBLE_EQ(p.inq_distance(QPointF(50, 40)), -1.0);
    p.hit(QTransform());
    EXPECT_TRUE(p.highlit);
    EXPECT_EQ(qAlpha(paint(p, QTransform()).pixel(50, 40)), 0);
    p.unhit(QTransform());
    EXPECT_FALSE(p.highlit);
}

TEST(KYBodyDrawMovablePointTest, DiscRingAndPenAtEveryZoom)
{
    KYBodyDrawMovablePoint p(QColor(255, 255, 255), 10);
    p.set_position(QPointF(30, 30));
    for (double zoom : {1.0, 3.0}) {
        SCOPED_TRACE(zoom);
        QTransform t;
        t.scale(zoom, zoom);
        p.highlit = false;
        QImage img = paint(p, t);
        const QPoint c(static_cast<int>(30 * zoom), static_cast<int>(30 * zoom));
        EXPECT_EQ(img.pixel(c), qRgba(255, 255, 255, 255));
        // The disc reaches radius x zoom plus half the 4-pixel pen.
        EXPECT_NEAR(covered(img, c.y(), c.x()).second - c.x(), 10 * zoom + 2, 1.0);
        p.highlit = true;
        img = paint(p, t);
        EXPECT_EQ(qAlpha(img.pixel(c)), 0);
        const auto ring = covered(img, c.y(), c.x());
        EXPECT_NEAR(ring.second - ring.first + 1, 4, 1) << ring.first << ".." << ring.second;
        EXPECT_NEAR(ring.first - c.x(), 10 * zoom - 2, 1.0);
    }
}

TEST(KYBodyDrawMovablePointTest, LabelBesideThePoint)
{
    KYBodyDrawMovablePoint p(Qt::white, 5);
    p.set_position(QPointF(20.4, 30.6));
    p.label = VString("<font color=\"#ffffff\">drag belly button<br/>to correct position</font>");
    QImage img = paint(p, QTransform(), 300, 120);
    // The hint's box starts at the rounded point: (20, 31).
    EXPECT_EQ(img.pixel(60, 33), qRgba(30, 30, 30, 255));
    EXPECT_EQ(qAlpha(img.pixel(19, 60)), 0);
    EXPECT_EQ(qAlpha(img.pixel(60, 30)), 0);
    p.show_label = false;
    img = paint(p, QTransform(), 300, 120);
    EXPECT_EQ(qAlpha(img.pixel(60, 33)), 0);

    // A background of alpha 20 or less is filled but carries no text.
    for (int alpha : {20, 200}) {
        QImage out(300, 120, QImage::Format_ARGB32);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        const VRect box = p.draw_label(p.label, VPoint2D(10, 10), painter, QTransform(), QColor(30, 30, 30, alpha), 2, 3);
        painter.end();
        EXPECT_DOUBLE_EQ(box.inq_min_x(), 12);
        EXPECT_DOUBLE_EQ(box.inq_min_y(), 13);
        int white = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                white += qRed(out.pixel(x, y)) > 200 && qAlpha(out.pixel(x, y)) > 200;
        EXPECT_EQ(white > 10, alpha > 20) << alpha;
        EXPECT_EQ(qAlpha(out.pixel(14, 15)), alpha);
    }
}

TEST(KYBodyDrawMovablePointTest, DragsAndEscape)
{
    KYBodyDrawMovablePoint p(Qt::white, 5);
    p.set_position(QPointF(10, 10));
    // Without start_drag a drag moves nothing.
    p.drag(QTransform(), QPointF(40, 40), true);
    EXPECT_EQ(p.position, QPointF(10, 10));
    p.start_drag(QTransform());
    EXPECT_TRUE(p.dragging);
    p.drag(QTransform(), QPointF(40, 40), true);
    p.drag(QTransform(), QPointF(45, 41), false);
    EXPECT_EQ(p.position, QPointF(45, 41));
    EXPECT_EQ(p.saved_position, QPointF(10, 10));
    p.abort_drag(QTransform());
    EXPECT_EQ(p.position, QPointF(10, 10));
    EXPECT_FALSE(p.dragging);
    p.start_drag(QTransform());
    p.drag(QTransform(), QPointF(45, 41), true);
    p.end_drag(QTransform());
    EXPECT_FALSE(p.dragging);
    p.abort_drag(QTransform());
    EXPECT_EQ(p.position, QPointF(45, 41));
    // The repaint box holds the circle and its pen at the zoom.
    QTransform t;
    t.scale(2, 2);
    const QRect b = p.inq_bounds(t);
    EXPECT_TRUE(b.contains(QPoint(90 - 14, 82)));
    EXPECT_TRUE(b.contains(QPoint(90 + 14, 82)));
    EXPECT_LT(b.width(), 40);
}
