// The basic drawables' hit distances against Boost.Geometry on random
// shapes, the drawables that are never hit, their type codes, the drags of
// the SVG drawing and the label, and their small state rules.
#include "Source/Canvas/VQCircleCursor.h"
#include "Source/Canvas/VQCircleDraw.h"
#include "Source/Canvas/VQColorDraw.h"
#include "Source/Canvas/VQContourDraw.h"
#include "Source/Canvas/VQImageDraw.h"
#include "Source/Canvas/VQImageRegionDraw.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/Canvas/VQLineDraw.h"
#include "Source/Canvas/VQMeshDraw.h"
#include "Source/Canvas/VQPolygonDraw.h"
#include "Source/Canvas/VQSVGDraw.h"
#include "Source/Canvas/VQSquareCornerCursor.h"

#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/segment.hpp>

#include <cmath>
#include <random>

using namespace canvastest;
using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VRgb;

namespace {

using bpoint = boost::geometry::model::d2::point_xy<double>;
using bpolygon = boost::geometry::model::polygon<bpoint>;
using bsegment = boost::geometry::model::segment<bpoint>;

// Builds the ring that Boost.Geometry measures against. The first point is repeated at the end
// because the default polygon type is closed, and correct() reverses a ring that runs the wrong
// way round, so corners may come in either direction. They must follow the outline in order, and
// the list must not be empty, since points[0] is read.
bpolygon polygon_of(const std::vector<QPointF>& points)
{
    bpolygon poly;
    for (const QPointF& p : points)
        boost::geometry::append(poly.outer(), bpoint(p.x(), p.y()));
    boost::geometry::append(poly.outer(), bpoint(points[0].x(), points[0].y()));
    boost::geometry::correct(poly);
    return poly;
}

// A star-shaped simple polygon about a centre.
std::vector<QPointF> random_star(std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double cx = -50 + 100 * u(rng), cy = -50 + 100 * u(rng), r = 5 + 40 * u(rng);
    // Between 3 and 14 vertices.
    const int n = 3 + static_cast<int>(rng() % 12);
    std::vector<QPointF> p;
    for (int i = 0; i < n; ++i) {
        // Vertex i stays within the first 0.8 of its own sector, so the angles strictly increase
        // and the edges cannot cross. With n = 4, vertex 1 lies between 90 and 162 degrees. The
        // radius varies from 0.3 r to r, so outlines can be concave too.
        const double a = 2 * M_PI * (i + 0.8 * u(rng)) / n, s = r * (0.3 + 0.7 * u(rng));
        p.emplace_back(cx + s * std::cos(a), cy + s * std::sin(a));
    }
    return p;
}

}  // namespace

// One seeded generator drives 300 rounds. In each, the same query point is measured against a new
// polygon, segment, circle and turned rectangle, and the drawable's answer is compared with
// Boost's. The round number goes into the failure message.
TEST(BasicDrawablesHit, DistancesAgreeWithBoostGeometry)
{
    std::mt19937 rng(640);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto coord = [&] { return -120 + 240 * u(rng); };
    int polygon_inside = 0;
    for (int i = 0; i < 300; ++i) {
        // The query point stays within 72 of the origin on each axis, which keeps it near the
        // stars, whose centres lie within 50. The compiler chooses which coord() call runs first,
        // so points may differ between compilers, but both sides of a comparison see the same one.
        const bpoint q(0.6 * coord(), 0.6 * coord());
        const QPointF qp(q.x(), q.y());

        // Polygon: the signed contour distance, 0 inside.
        const std::vector<QPointF> star = random_star(rng);
        VQPolygonDraw poly(Qt::red);
        std::vector<VPoint2D> pts;
        for (const QPointF& p : star)
            pts.push_back(VPoint2D(p));
        poly.set_contour(VContour(pts, true));
        // Boost returns 0 for a point inside the polygon, so this one comparison covers points
        // inside and outside alike.
        const double dp = boost::geometry::distance(q, polygon_of(star));
        polygon_inside += boost::geometry::within(q, polygon_of(star));
        EXPECT_NEAR(poly.inq_distance(qp), dp, 1e-9) << i;

        // Segment.
        VQLineDraw line(Qt::red, 1, false);
        const VPoint2D a(coord(), coord()), b(coord(), coord());
        line.set_line(a, b);
        EXPECT_NEAR(line.inq_distance(qp), boost::geometry::distance(q, bsegment(bpoint(a.x, a.y), bpoint(b.x, b.y))),
                    1e-9)
            << i;

        // Circle: the distance to its centre less the radius, 0 inside.
        VQCircleDraw circle;
        circle.center = QPointF(coord(), coord());
        circle.radius = 60 * u(rng);
        const double dc = boost::geometry::distance(q, bpoint(circle.center.x(), circle.center.y())) - circle.radius;
        EXPECT_NEAR(circle.inq_distance(qp), std::max(0.0, dc), 1e-9) << i;

        // SVG rectangle, turned: the squared distance.
        VQSVGDraw svg;
        // The sides start at 1, so the rectangle never shrinks to a line, and the angle covers a
        // full turn.
        svg.set_draw_rect(VRect(VPoint2D(coord(), coord()), 1 + 80 * u(rng), 1 + 80 * u(rng), -M_PI + 2 * M_PI * u(rng)));
        std::vector<QPointF> corners;
        for (const VPoint2D& c : svg.inq_draw_rect().inq_corners())
            corners.push_back(c.to_qpointf());
        const double ds = boost::geometry::distance(q, polygon_of(corners));
        // The drawable returns the square of the distance, so the reference is squared and the
        // tolerance grows with it: at a distance of 100 both values are near 10000 and may differ
        // by 1e-5.
        EXPECT_NEAR(svg.inq_distance(qp), ds * ds, 1e-9 * std::max(1.0, ds * ds)) << i;
    }
    // Without this check the test could pass with no query point ever landing inside a star,
    // leaving the zero distance untested.
    EXPECT_GT(polygon_inside, 3);
}

// The label's box is painted in widget pixels; its hit distance is measured
// in canvas coordinates through the view, here a turned and scaled one.
TEST(BasicDrawablesHit, LabelDistanceIsTakenInCanvasCoordinates)
{
    auto canvas = make_canvas(300, 200);
    VQViewTransform t;
    t.scale = 2.5;
    t.rotation = 30.0;
    t.centre = QPointF(40, 20);
    // The view's centre is the canvas point shown in the middle of the widget. The label is
    // anchored at that same point, so its box lands on the widget.
    canvas->set_transform(t);
    auto* label = new VQLabelHTMLDraw(false, 200, VRgb(10, 10, 10));
    label->set_text("<b>a label to hit</b>");
    label->set_position(VPoint2D(40, 20));
    canvas->add(label);
    // The label measures hits against the box of its last paint, which is null until it has been
    // painted, so this must come before inq_last_bounds().
    paint_canvas(*canvas);
    // As a QRectF the right edge is left + width, where QRect::right() would be one less. The
    // corners mapped below therefore enclose the last column and row of pixels in full.
    const QRectF box(label->inq_last_bounds());
    ASSERT_GT(box.width(), 10.0);
    const QTransform back = canvas->inq_qtransform().inverted();
    // The view is turned by 30 degrees, so the upright widget box is a tilted rectangle on the
    // canvas. The corners are listed round its edge, as polygon_of needs.
    const std::vector<QPointF> corners = {back.map(box.topLeft()), back.map(box.topRight()),
                                          back.map(box.bottomRight()), back.map(box.bottomLeft())};
    const bpolygon reference = polygon_of(corners);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-40.0, 40.0);
    int inside = 0;
    for (int i = 0; i < 200; ++i) {
        const QPointF p(40 + u(rng), 20 + u(rng));
        const double expected = boost::geometry::distance(bpoint(p.x(), p.y()), reference);
        // Boost gives exactly 0 for covered points, so the exact comparison counts the points on
        // the box.
        inside += expected == 0.0;
        EXPECT_NEAR(label->inq_distance(p), expected, 1e-9) << i;
    }
    EXPECT_GT(inside, 0);
    // So the canvas finds the label under a pointer on its box.
    const QPointF on_box = back.map(box.center());
    EXPECT_EQ(canvas->find_hit(on_box), label);
}

// Fixed shapes with answers worked out by hand, together with default values and the results for
// drawables that have no geometry yet.
TEST(BasicDrawablesHit, EdgeCases)
{
    VQCircleDraw circle;
    circle.center = QPointF(10, 10);
    circle.radius = 5;
    EXPECT_EQ(circle.inq_distance(QPointF(10, 10)), 0.0);
    EXPECT_DOUBLE_EQ(circle.inq_distance(QPointF(18, 10)), 3.0);
    // The circle spans 5 to 15 on both axes, and the box adds one unit on each side. Both QRect
    // corners are inclusive.
    EXPECT_EQ(circle.inq_bounds(), QRect(QPoint(4, 4), QPoint(16, 16)));

    VQSVGDraw svg;
    svg.set_center(VPoint2D(0, 0));
    svg.set_width(10);
    svg.set_height(10);
    // The right side lies at x = 5, so the point is 3 away and the squared result is 9.
    EXPECT_DOUBLE_EQ(svg.inq_distance(QPointF(8, 0)), 9.0);
    EXPECT_EQ(svg.inq_distance(QPointF(1, 1)), 0.0);

    VQPolygonDraw poly(Qt::red);
    // A distance of -1 means there is nothing to measure: here no contour has been set. Callers
    // must not take it for a very close hit.
    EXPECT_EQ(poly.inq_distance(QPointF(0, 0)), -1.0);
    poly.set_contour(VContour(VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(10, 10), true));
    EXPECT_EQ(poly.inq_distance(QPointF(8, 2)), 0.0);

    VQContourDraw contour(Qt::red);
    EXPECT_EQ(contour.inq_line_width(), 2.0);
    EXPECT_EQ(contour.inq_outline_width(), 4.0);
    contour.set_line_width(5);
    // The outline grows with the line, 5 + 2 = 7, but does not shrink when the line goes back to
    // 3. The result therefore depends on the order of the calls.
    EXPECT_EQ(contour.inq_outline_width(), 7.0);
    contour.set_line_width(3);
    EXPECT_EQ(contour.inq_outline_width(), 7.0);
    EXPECT_EQ(contour.inq_line_width(), 3.0);

    VQLineDraw plain;
    EXPECT_EQ(plain.line_width, 1.0);
    EXPECT_FALSE(plain.outline);
    EXPECT_FALSE(plain.dashed);
    EXPECT_FALSE(plain.color.isValid());
    EXPECT_FALSE(plain.inq_point1().inq_is_set());
    EXPECT_EQ(plain.inq_distance(QPointF(0, 0)), -1.0);
    plain.set_line(HLXVisionLib::VLineSegment2D(VPoint2D(1, 2), VPoint2D(5, 9)));
    // The scale of 3 leaves the box as it is: it stays in canvas units, 5 - 1 = 4 wide and 9 - 2 =
    // 7 high.
    EXPECT_EQ(plain.inq_bounds(QTransform::fromScale(3, 3)), QRect(1, 2, 4, 7));
    EXPECT_EQ(plain.to_line_segment().point_2, VPoint2D(5, 9));

    VQCircleCursor cursor(VRgb(1, 2, 3), 4.0);
    cursor.position = VPoint2D(10, 20);
    EXPECT_EQ(cursor.inq_canvas_rect(), VRect(VPoint2D(10, 20), 8, 8, 0));
    VQSquareCornerCursor square(VRgb(1, 2, 3), 4.0);
    square.position = VPoint2D(10, 20);
    EXPECT_EQ(square.inq_canvas_rect(), VRect(VPoint2D(10, 20), 8, 8, 0));
    // The half side of 4 plus one unit of margin gives 5 on each side of (10, 20).
    EXPECT_EQ(square.inq_bounds(), QRect(QPoint(5, 15), QPoint(15, 25)));
}

// Places the drawables so that a hit at (50, 50) depends on their kind. The contour and both
// cursors are positioned there and still must not be found, while the line, circle, polygon and
// SVG must be.
TEST(BasicDrawablesHit, NeverHitDrawablesAndTypeCodes)
{
    auto canvas = make_canvas(100, 100);
    canvas->set_transform(identity_view(100, 100));
    QImage picture = blank(100, 100, Qt::red);
    auto* contour = new VQContourDraw(Qt::red);
    contour->set_contour(VContour(VPoint2D(0, 50), VPoint2D(100, 50), false));
    auto* circle_cursor = new VQCircleCursor(VRgb(1, 2, 3), 5);
    circle_cursor->position = VPoint2D(50, 50);
    auto* square_cursor = new VQSquareCornerCursor(VRgb(1, 2, 3), 5);
    square_cursor->position = VPoint2D(50, 50);
    auto* region = new VQImageRegionDraw(&picture, QPointF(0, 0));
    EXPECT_FALSE(region->m_hit_enabled);
    struct Row {
        VQDraw* draw;
        int type;
        bool hit_at_centre;
    };
    auto* line = new VQLineDraw(Qt::red, 1, false);
    line->set_line(VPoint2D(0, 50), VPoint2D(100, 50));
    auto* circle = new VQCircleDraw();
    circle->set(HLXVisionLib::VCircle(VPoint2D(50, 50), 3));
    auto* polygon = new VQPolygonDraw(Qt::red);
    polygon->set_contour(VContour(VPoint2D(40, 40), VPoint2D(60, 40), VPoint2D(50, 60), true));
    auto* svg = new VQSVGDraw();
    svg->set_draw_rect(VRect(VPoint2D(50, 50), 4, 4, 0));
    // This label has no text, hence no box that could be hit.
    auto* label = new VQLabelHTMLDraw(false, 255, VRgb());
    const Row rows[] = {
        {circle_cursor, 1, false}, {circle, 2, true},  {new VQColorDraw(Qt::red), 3, false}, {contour, 4, false},
        {new VQImageDraw(&picture, Qt::blue, false), 7, false},       {label, 8, false}, {line, 9, true},
        {new VQMeshDraw(), 10, false}, {polygon, 13, true}, {square_cursor, 21, false}, {svg, 25, true},
        {region, 26, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.draw->inq_type(), r.type);
        // A new canvas for each row keeps another drawable at the same point from being found
        // instead.
        auto one = make_canvas(100, 100);
        one->set_transform(identity_view(100, 100));
        one->add(r.draw);
        // A hit-disabled drawable is never found, whatever its distance.
        EXPECT_EQ(one->find_hit(QPointF(50, 50)) == r.draw, r.hit_at_centre) << r.type;
        // The drawable is taken out before it is deleted, so the canvas, which is destroyed at the
        // end of the round, no longer holds a pointer to it.
        ASSERT_EQ(one->remove(r.draw), r.draw);
        delete r.draw;
    }
}

// Runs whole gestures through the controller. The angle follows the direction from the rectangle's
// centre to the pointer, with y pointing down: (100, 150) is straight below (100, 100) and gives
// pi / 2, (50, 100) is to its left and gives pi.
TEST(BasicDrawablesHit, SvgDragTurnsAndEscapePutsItBack)
{
    auto canvas = make_canvas(200, 200);
    canvas->set_transform(identity_view(200, 200));
    RecordingController controller;
    controller.attach(canvas.get());
    auto* svg = new VQSVGDraw();
    svg->set_draw_rect(VRect(VPoint2D(100, 100), 40, 20, 0.0));
    canvas->add(svg);
    QMouseEvent p = press(QPointF(100, 100)), m = drag_move(QPointF(100, 150)), r = release(QPointF(50, 100));
    controller.on_mouse_press(&p);
    EXPECT_TRUE(svg->highlit);
    controller.on_mouse_move(&m);
    EXPECT_DOUBLE_EQ(svg->inq_angle(), M_PI / 2);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape ends the gesture without a release, restoring the angle held at the press and
    // clearing the highlight.
    controller.on_key_press(&escape);
    EXPECT_EQ(svg->inq_angle(), 0.0);
    EXPECT_FALSE(svg->highlit);
    // A finished drag keeps the angle of the release point.
    controller.on_mouse_press(&p);
    controller.on_mouse_release(&r);
    EXPECT_DOUBLE_EQ(svg->inq_angle(), M_PI);
    // Not rotatable: the drag changes nothing.
    svg->rotatable = false;
    controller.on_mouse_press(&p);
    controller.on_mouse_move(&m);
    EXPECT_DOUBLE_EQ(svg->inq_angle(), M_PI);
    // The repaint box: the turned corners mapped through the view.
    svg->set_angle(M_PI / 2);
    // Turned by a quarter, the 40 by 20 rectangle is 20 wide and 40 high about (100, 100).
    // set_angle() still works although rotatable is false, which held back only the drag above.
    const QRect box = svg->inq_bounds(canvas->inq_qtransform());
    EXPECT_EQ(box, QRect(90, 80, 20, 40));
}

// Both kinds of label take the press and light up; draggable decides only whether the anchor
// follows the pointer.
TEST(BasicDrawablesHit, LabelDragMovesItsAnchorOnlyWhenDraggable)
{
    for (bool draggable : {true, false}) {
        auto canvas = make_canvas(200, 200);
        canvas->set_transform(identity_view(200, 200));
        RecordingController controller;
        controller.attach(canvas.get());
        auto* label = new VQLabelHTMLDraw(draggable, 255, VRgb(20, 20, 20));
        label->set_text("drag me");
        label->set_offset(VPoint2D(0, 0));
        label->set_position(VPoint2D(50, 50));
        canvas->add(label);
        // With a zero offset the painted box starts at (50, 50), so the press at (52, 52) falls on
        // it. Before a paint there would be no box to hit.
        paint_canvas(*canvas);
        QMouseEvent p = press(QPointF(52, 52)), m = drag_move(QPointF(90, 95)), r = release(QPointF(120, 130));
        ASSERT_EQ(controller.on_mouse_press(&p), label);
        EXPECT_TRUE(label->highlit);
        controller.on_mouse_move(&m);
        // The anchor goes to the pointer itself, (90, 95), and the 2 pixels between the anchor and
        // the press point are not kept.
        EXPECT_EQ(label->position, draggable ? VPoint2D(90, 95) : VPoint2D(50, 50));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        controller.on_key_press(&escape);
        EXPECT_EQ(label->position, VPoint2D(50, 50));
        EXPECT_FALSE(label->highlit);
        // Paints the label at its restored anchor, so that the next press is measured against a
        // box at that place.
        paint_canvas(*canvas);
        controller.on_mouse_press(&p);
        // There is no move in between, so the release point alone must set the anchor.
        controller.on_mouse_release(&r);
        EXPECT_EQ(label->position, draggable ? VPoint2D(120, 130) : VPoint2D(50, 50));
    }
}

// Compares document pointers to tell whether the label was laid out again: setting the same text
// or the same alignment must keep the existing document.
TEST(BasicDrawablesHit, LabelLaysOutOnlyWhenTextOrAlignmentChange)
{
    VQLabelHTMLDraw label(false, 255, VRgb());
    EXPECT_EQ(label.alignment, Qt::AlignCenter);
    EXPECT_EQ(label.offset, VPoint2D(10, -22));
    EXPECT_TRUE(label.inq_last_bounds().isNull());
    EXPECT_EQ(label.inq_text_width(), 0.0);
    label.set_text("one<br/>two and three");
    const QTextDocument* first = label.document;
    ASSERT_NE(first, nullptr);
    label.set_text("one<br/>two and three");
    EXPECT_EQ(label.document, first);
    EXPECT_GT(label.inq_text_width(), 0.0);
    EXPECT_GT(label.inq_text_height(), 0.0);
    label.set_align(Qt::AlignCenter);
    EXPECT_EQ(label.document, first);
    label.set_align(Qt::AlignLeft);
    // The old document may be gone by now and a new one can get the same address, so a comparison
    // with first would prove nothing here.
    EXPECT_NE(label.document, nullptr);
    EXPECT_EQ(label.alignment, Qt::AlignLeft);
    label.set_text("");
    EXPECT_EQ(label.document, nullptr);
    // create_label hands the caller a document at its natural width, every
    // block aligned.
    std::unique_ptr<QTextDocument> doc(
        VQLabelHTMLDraw::create_label("a<br/>longer line", Qt::AlignHCenter | Qt::AlignVCenter));
    ASSERT_TRUE(doc);
    // A QTextDocument reports a text width of -1 until one is set, so a positive value shows that
    // the width was fixed. Alignment needs such a width to have a visible effect.
    EXPECT_GT(doc->textWidth(), 0.0);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        EXPECT_EQ(b.blockFormat().alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(VQLabelHTMLDraw::create_label("", Qt::AlignCenter), nullptr);
}
