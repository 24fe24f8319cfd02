// The overlap drawable: the part in front whole, of the part behind only
// what the front leaves uncovered (checked against Boost.Geometry's
// difference, in areas and in painted pixels), the degenerate and open
// outlines, hiding through `empty`, the swapped readings of one overlap and
// the unscaled pen.
#include "Source/Canvas/KYBodyDrawOcclusionPolygon.h"

#include "HLXVisionLib/Geometry/VContourVec.h"

#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <limits>
#include <vector>

using HLXVisionLib::VContour;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VPoint2D;

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint>;
using BgMulti = bg::model::multi_polygon<BgPolygon>;

const QColor kFront(0, 255, 255);
const QColor kBack(255, 205, 15);

BgPolygon to_bg(const VContour& c)
{
    BgPolygon poly;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        bg::append(poly.outer(), BgPoint(c.inq_point(i).x, c.inq_point(i).y));
    if (c.inq_no_points() > 0)
        bg::append(poly.outer(), BgPoint(c.inq_point(0).x, c.inq_point(0).y));
    bg::correct(poly);
    return poly;
}

// Fixture outlines of body parts on a 240 x 200 picture.
struct Overlap {
    const char* name;
    VContour front;
    VContour back;
};

std::vector<Overlap> fixture_overlaps()
{
    // A torso and a forearm lying across it (the arm cuts the torso in two).
    const VContour torso(std::vector<VPoint2D>{VPoint2D(80, 30), VPoint2D(150, 28), VPoint2D(160, 120), VPoint2D(140, 175),
                          VPoint2D(90, 178), VPoint2D(70, 118)},
                         true);
    const VContour arm(std::vector<VPoint2D>{VPoint2D(40, 80), VPoint2D(200, 95), VPoint2D(198, 118), VPoint2D(38, 104)}, true);
    // Two legs crossing at the knees.
    const VContour left_leg(std::vector<VPoint2D>{VPoint2D(60, 20), VPoint2D(85, 20), VPoint2D(175, 180), VPoint2D(150, 185)}, true);
    const VContour right_leg(std::vector<VPoint2D>{VPoint2D(170, 15), VPoint2D(195, 22), VPoint2D(95, 182), VPoint2D(70, 176)}, true);
    // A hand wholly inside the torso, and two people apart.
    const VContour hand(std::vector<VPoint2D>{VPoint2D(100, 60), VPoint2D(125, 58), VPoint2D(128, 80), VPoint2D(102, 84)}, true);
    const VContour person_a(std::vector<VPoint2D>{VPoint2D(10, 10), VPoint2D(60, 12), VPoint2D(55, 190), VPoint2D(15, 185)}, true);
    const VContour person_b(std::vector<VPoint2D>{VPoint2D(150, 10), VPoint2D(230, 14), VPoint2D(225, 190), VPoint2D(160, 188)}, true);
    return {{"arm over torso", arm, torso},
            {"torso over arm", torso, arm},
            {"crossed legs", right_leg, left_leg},
            {"hand in front of torso", hand, torso},
            {"torso covering hand", torso, hand},
            {"two people apart", person_a, person_b}};
}

// The overlay painted alone (identity view, no canvas) into a clear picture.
QImage paint_alone(KYBodyDrawOcclusionPolygon& d, int w = 240, int h = 200, const QTransform& t = QTransform())
{
    QImage img = canvastest::blank(w, h);
    QPainter painter(&img);
    d.paint(painter, t);
    painter.end();
    return img;
}

bool clear(QColor c)
{
    return c.alpha() == 0;
}

// Fill pixels carry the colour at alpha 80 (outline pixels are opaque).
bool shows(QColor c, QColor want)
{
    return c.alpha() > 0 && std::abs(c.red() - want.red()) <= 2 && std::abs(c.green() - want.green()) <= 2 &&
           std::abs(c.blue() - want.blue()) <= 2;
}

// Distance of a point to a polygon's outline.
double edge_distance(const BgPoint& p, const BgPolygon& poly)
{
    bg::model::linestring<BgPoint> ring(poly.outer().begin(), poly.outer().end());
    return bg::distance(p, ring);
}

}  // namespace

TEST(KYBodyDrawOcclusionPolygonTest, DifferenceAreasAgainstBoostGeometry)
{
    for (const Overlap& o : fixture_overlaps()) {
        const VContourVec d = o.back.inq_difference(o.front);
        double ours = 0.0;
        for (unsigned int i = 0; i < d.inq_size(); ++i)
            ours += d[i].inq_area();
        BgMulti reference;
        bg::difference(to_bg(o.back), to_bg(o.front), reference);
        // The contour difference keeps the outer outlines only (a hand
        // inside the torso leaves the torso whole).
        double want = 0.0;
        for (const BgPolygon& p : reference)
            want += std::abs(bg::area(p.outer()));
        EXPECT_NEAR(ours, want, 1e-6 * std::max(1.0, want)) << o.name;
        EXPECT_EQ(d.inq_size(), reference.size()) << o.name;
    }
}

TEST(KYBodyDrawOcclusionPolygonTest, BackColourCoversTheBoostDifference)
{
    for (const Overlap& o : fixture_overlaps()) {
        KYBodyDrawOcclusionPolygon d(kFront, kBack);
        d.set_contours(o.front, o.back);
        const QImage img = paint_alone(d);
        const BgPolygon front = to_bg(o.front), back = to_bg(o.back);
        BgMulti reference;
        bg::difference(back, front, reference);
        int considered = 0, agree = 0, front_checked = 0, front_right = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const BgPoint p(x, y);
                // Away from both outlines (pen and truncation).
                if (edge_distance(p, front) < 5.0 || edge_distance(p, back) < 5.0)
                    continue;
                const QColor c = canvastest::pixel(img, x, y);
                ++considered;
                if (bg::within(p, reference) == shows(c, kBack))
                    ++agree;
                if (bg::within(p, front)) {
                    ++front_checked;
                    // Inside the part in front only its colour shows.
                    if (shows(c, kFront) && c.alpha() == 80)
                        ++front_right;
                } else if (!bg::within(p, back) && clear(c)) {
                    ++front_right, ++front_checked;
                } else if (!bg::within(p, back)) {
                    ++front_checked;
                }
            }
        ASSERT_GT(considered, 1000) << o.name;
        EXPECT_GE(agree, 0.98 * considered) << o.name << ": " << agree << " / " << considered;
        EXPECT_EQ(front_right, front_checked) << o.name;
    }
}

TEST(KYBodyDrawOcclusionPolygonTest, CoveredDisjointAndOpenOutlines)
{
    const std::vector<Overlap> cases = fixture_overlaps();
    // The torso covers the hand completely: no back colour anywhere.
    {
        KYBodyDrawOcclusionPolygon d(kFront, kBack);
        d.set_contours(cases[4].front, cases[4].back);
        const QImage img = paint_alone(d);
        int back = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                back += shows(canvastest::pixel(img, x, y), kBack);
        EXPECT_EQ(back, 0);
        EXPECT_TRUE(shows(canvastest::pixel(img, 112, 70), kFront));
    }
    // Two people apart: both whole.
    {
        KYBodyDrawOcclusionPolygon d(kFront, kBack);
        d.set_contours(cases[5].front, cases[5].back);
        const QImage img = paint_alone(d);
        EXPECT_TRUE(shows(canvastest::pixel(img, 35, 100), kFront));
        EXPECT_TRUE(shows(canvastest::pixel(img, 190, 100), kBack));
        EXPECT_TRUE(clear(canvastest::pixel(img, 110, 100)));
    }
    // Either outline open: only the part in front.
    for (bool front_closed : {true, false}) {
        VContour front = cases[0].front, back = cases[0].back;
        if (front_closed)
            back = VContour(back.inq_points(), false);
        else
            front = VContour(front.inq_points(), false);
        KYBodyDrawOcclusionPolygon d(kFront, kBack);
        d.set_contours(front, back);
        const QImage img = paint_alone(d);
        EXPECT_TRUE(clear(canvastest::pixel(img, 115, 50))) << front_closed;
        EXPECT_TRUE(clear(canvastest::pixel(img, 115, 150))) << front_closed;
        EXPECT_TRUE(shows(canvastest::pixel(img, 60, 93), kFront)) << front_closed;
    }
}

TEST(KYBodyDrawOcclusionPolygonTest, DegenerateOutlinesDrawNothingAndNeverCrash)
{
    const VContour torso = fixture_overlaps()[0].back;
    KYBodyDrawOcclusionPolygon fresh(kFront, kBack);
    EXPECT_EQ(fresh.inq_type(), 20);
    EXPECT_TRUE(fresh.empty);
    EXPECT_EQ(fresh.inq_distance(QPointF(0, 0)), -1.0);
    EXPECT_EQ(fresh.inq_distance(QPointF(100, 100)), -1.0);
    EXPECT_TRUE(paint_alone(fresh).isNull() == false);
    auto nothing_painted = [](const QImage& img) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (!clear(canvastest::pixel(img, x, y)))
                    return false;
        return true;
    };
    EXPECT_TRUE(nothing_painted(paint_alone(fresh)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        VContour front;
        VContour back;
        bool paints;
    };
    const std::vector<Case> cases = {
        {"no front points", VContour(true), torso, false},
        {"one front point", VContour(std::vector<VPoint2D>{VPoint2D(50, 50)}, true), torso, false},
        {"both empty", VContour(true), VContour(true), false},
        {"front not finite", VContour(VPoint2D(10, 10), VPoint2D(nan, 40), VPoint2D(40, 40), true), torso, false},
        {"two-point back", VContour(VPoint2D(10, 10), VPoint2D(40, 10), VPoint2D(40, 40), true),
         VContour(VPoint2D(0, 0), VPoint2D(100, 100), true), true},
        {"self-crossing back",
         VContour(VPoint2D(100, 60), VPoint2D(125, 58), VPoint2D(128, 80), VPoint2D(102, 84), true),
         VContour(VPoint2D(20, 20), VPoint2D(200, 180), VPoint2D(200, 20), VPoint2D(20, 180), true), true},
        {"self-crossing front",
         VContour(VPoint2D(20, 20), VPoint2D(200, 180), VPoint2D(200, 20), VPoint2D(20, 180), true), torso, true},
    };
    for (const Case& c : cases) {
        KYBodyDrawOcclusionPolygon d(kFront, kBack);
        d.set_contours(c.front, c.back);
        EXPECT_FALSE(d.empty);
        EXPECT_EQ(!nothing_painted(paint_alone(d)), c.paints) << c.name;
    }
}

TEST(KYBodyDrawOcclusionPolygonTest, EmptyHidesAndKeepsOutlines)
{
    const Overlap o = fixture_overlaps()[0];
    KYBodyDrawOcclusionPolygon d(kFront, kBack);
    d.set_contours(o.front, o.back);
    // Bounds: the union of the two boxes (arm 38..200 x 80..118, torso
    // 70..160 x 28..178).
    EXPECT_EQ(d.inq_bounds(), QRectF(QPointF(38, 28), QPointF(200, 178)).toRect());
    EXPECT_EQ(d.inq_distance(QPointF(100, 100)), 0.0);
    EXPECT_NEAR(d.inq_distance(QPointF(203, 182)), 5.0, 1e-9);
    const QImage shown = paint_alone(d);
    EXPECT_TRUE(shows(canvastest::pixel(shown, 115, 50), kBack));
    d.empty = true;
    EXPECT_EQ(d.inq_distance(QPointF(100, 100)), -1.0);
    EXPECT_TRUE(clear(canvastest::pixel(paint_alone(d), 115, 50)));
    EXPECT_EQ(d.inq_front_contour().inq_no_points(), 4u);
    EXPECT_EQ(d.inq_back_contour().inq_no_points(), 6u);
    d.set_contours(d.inq_front_contour(), d.inq_back_contour());
    EXPECT_FALSE(d.empty);
    EXPECT_EQ(paint_alone(d), shown);
    // A box of zero area leaves the other box alone.
    d.set_contours(VContour(VPoint2D(0, 0), VPoint2D(0, 300), true), o.back);
    EXPECT_EQ(d.inq_bounds(), QRectF(QPointF(70, 28), QPointF(160, 178)).toRect());
    d.set_contours(o.front, VContour(VPoint2D(0, 10), VPoint2D(400, 10), true));
    EXPECT_EQ(d.inq_bounds(), QRectF(QPointF(38, 80), QPointF(200, 118)).toRect());
    d.set_contours(VContour(std::vector<VPoint2D>{VPoint2D(0, 0)}, true), o.back);
    EXPECT_EQ(d.inq_bounds(), QRectF(QPointF(70, 28), QPointF(160, 178)).toRect());
    // Hover emphasis changes nothing in the cut-out style.
    d.set_contours(o.front, o.back);
    d.hit(QTransform());
    EXPECT_TRUE(d.inq_emphasised());
    EXPECT_EQ(paint_alone(d), shown);
    d.unhit(QTransform());
    EXPECT_FALSE(d.inq_emphasised());
}

TEST(KYBodyDrawOcclusionPolygonTest, SwappedOverlaysShowBothReadings)
{
    const Overlap o = fixture_overlaps()[0];
    KYBodyDrawOcclusionPolygon left(kFront, kBack), right(kFront, kBack);
    left.set_contours(o.front, o.back);
    right.set_contours(o.back, o.front);
    right.set_colors(kBack, kFront);
    const QImage a = paint_alone(left), b = paint_alone(right);
    // Where arm and torso overlap: the arm in front on the left picture,
    // the torso on the right one, each in its own part's colour.
    EXPECT_TRUE(shows(canvastest::pixel(a, 115, 97), kFront));
    EXPECT_TRUE(shows(canvastest::pixel(b, 115, 97), kBack));
    // Away from the overlap both readings agree.
    for (const QPoint p : {QPoint(115, 50), QPoint(55, 93), QPoint(185, 106)})
        EXPECT_EQ(canvastest::pixel(a, p.x(), p.y()), canvastest::pixel(b, p.x(), p.y())) << p.x() << "," << p.y();
}

TEST(KYBodyDrawOcclusionPolygonTest, PenIsFivePixelsAtAnyScaleAndRepaintBox)
{
    for (double dpi : {100.0, 150.0, 200.0}) {
        auto canvas = canvastest::make_canvas(240, 200, dpi);
        canvas->set_transform(canvastest::identity_view(240, 200));
        auto* d = new KYBodyDrawOcclusionPolygon(kFront, kBack);
        canvas->add(d);
        d->set_contours(VContour(VPoint2D(60, 40), VPoint2D(180, 40), VPoint2D(180, 160), VPoint2D(60, 160), true),
                        VContour(true));
        const QImage img = canvastest::paint_canvas(*canvas);
        // The canvas paints antialiased: the pen's coverage across the left
        // edge (x = 60), the interior's alpha-80 fill taken off inside.
        double coverage = 0.0;
        for (int x = 40; x < 80; ++x) {
            const int a = canvastest::pixel(img, x, 100).alpha();
            coverage += x < 60 ? a / 255.0 : (a - 80) / 175.0;
        }
        EXPECT_NEAR(coverage, 5.0, 0.3) << dpi;
        const QTransform t = canvas->inq_qtransform();
        // Within a pixel of the mapped box (the box of points is a hair wider).
        const QRect want = QRectF(t.map(QPointF(60, 40)), t.map(QPointF(180, 160))).toAlignedRect();
        const QRect got = d->inq_bounds(t);
        EXPECT_TRUE(got.contains(want)) << dpi;
        EXPECT_TRUE(want.adjusted(-1, -1, 1, 1).contains(got)) << dpi;
    }
    // A rotated view: the repaint box holds the four mapped corners.
    KYBodyDrawOcclusionPolygon d(kFront, kBack);
    d.set_contours(VContour(VPoint2D(0, 0), VPoint2D(100, 0), VPoint2D(100, 50), VPoint2D(0, 50), true),
                   VContour(true));
    QTransform t;
    t.rotate(90);
    const QRect box = d.inq_bounds(t), want(-50, 0, 50, 100);
    EXPECT_TRUE(box.contains(want));
    EXPECT_TRUE(want.adjusted(-1, -1, 1, 1).contains(box));
}
