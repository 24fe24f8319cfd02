// The view transform: its canvas-to-widget mapping, fits and interpolation,
// checked on the cases that matter and against the same formulas recomputed
// in numpy for random scales, angles and centres.
#include "Source/Canvas/VQViewTransform.h"

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace {

// The widget's size is needed for every mapping because the view's centre is placed in the middle
// of the widget; the transform itself does not hold that size.
QPointF map(const VQViewTransform& t, QPointF p, int w, int h)
{
    QTransform q;
    t.get_qtransform(q, w, h);
    return q.map(p);
}

}  // namespace

TEST(VQViewTransform, DefaultShowsTheOriginAtTheWidgetCentre)
{
    const VQViewTransform t;
    EXPECT_EQ(t.scale, 1.0);
    EXPECT_EQ(t.rotation, 0.0);
    // The middle of a 300 x 200 widget is (150, 100). The two unit steps after it show a scale of
    // 1 and a y axis that runs downwards, as in the widget.
    EXPECT_EQ(map(t, QPointF(0, 0), 300, 200), QPointF(150, 100));
    EXPECT_EQ(map(t, QPointF(1, 0), 300, 200), QPointF(151, 100));
    EXPECT_EQ(map(t, QPointF(0, 1), 300, 200), QPointF(150, 101));
}

TEST(VQViewTransform, MapsByScaleRotationAndCentre)
{
    VQViewTransform t;
    t.set_scale(2.0);
    // Rotation is in degrees here. A quarter turn takes +x to +y, which is clockwise on a screen
    // whose y runs down.
    t.set_rotation(90.0);
    t.set_center(QPointF(10, 20));
    // (W/2, H/2) + 2 R(90) ((11, 20) - (10, 20)) = (50, 40) + 2 (0, 1).
    const QPointF p = map(t, QPointF(11, 20), 100, 80);
    EXPECT_NEAR(p.x(), 50.0, 1e-12);
    EXPECT_NEAR(p.y(), 42.0, 1e-12);
    // The centre has no offset to be scaled or turned, so it lands in the middle of the widget
    // whatever the other two fields hold.
    EXPECT_EQ(map(t, QPointF(10, 20), 100, 80), QPointF(50, 40));
}

TEST(VQViewTransform, Fits)
{
    VQViewTransform t;
    // The turned box of 200 x 100 at 90 degrees is 100 x 200.
    ASSERT_TRUE(t.fit_to_bounds(QRectF(0, 0, 200, 100), 90.0, 400, 400));
    // The smaller ratio wins so that the whole box fits: min(400 / 100, 400 / 200) = 2. With the
    // sides of the box not swapped, the result would be the same here, as the widget is square.
    EXPECT_DOUBLE_EQ(t.scale, 2.0);
    EXPECT_EQ(t.rotation, 90.0);
    // The centre is that of the bounds, which turning about it does not move.
    EXPECT_EQ(t.centre, QPointF(100, 50));

    // By height the widget's width does not matter: the sides are cut.
    ASSERT_TRUE(t.fit_to_bounds_height(QRectF(0, 0, 1000, 100), 0.0, 50));
    // 50 / 100 = 0.5, which makes the box 500 pixels wide.
    EXPECT_DOUBLE_EQ(t.scale, 0.5);
    ASSERT_TRUE(t.fit_to_bounds(QRectF(0, 0, 1000, 100), 0.0, 300, 50));
    // The whole fit takes min(300 / 1000, 50 / 100) = 0.3, so here the width decides and the
    // result equals the fit by width below.
    EXPECT_DOUBLE_EQ(t.scale, 0.3);
    ASSERT_TRUE(t.fit_to_bounds_width(QRectF(0, 0, 1000, 100), 0.0, 300));
    EXPECT_DOUBLE_EQ(t.scale, 0.3);
    EXPECT_EQ(t.centre, QPointF(500, 50));
}

TEST(VQViewTransform, FitsThatWouldBeSingularChangeNothing)
{
    // The kind selects which fit is called; a fit by width ignores h and a fit by height ignores
    // w.
    struct Case {
        const char* what;
        QRectF bounds;
        int w, h;
        int kind;  // 0 whole, 1 width, 2 height
    };
    const Case cases[] = {
        {"widget of no height", QRectF(0, 0, 100, 100), 100, 0, 2},
        {"widget of no size", QRectF(0, 0, 100, 100), 0, 0, 0},
        {"bounds of no height", QRectF(0, 0, 100, 0), 100, 100, 2},
        {"bounds of no width", QRectF(0, 0, 0, 100), 100, 100, 1},
        {"bounds of no size", QRectF(5, 5, 0, 0), 100, 100, 0},
        {"bounds not numbers", QRectF(0, 0, std::nan(""), 100), 100, 100, 0},
    };
    for (const Case& c : cases) {
        VQViewTransform t;
        // Values that no default and no fit here would give, so a field written before the fit was
        // found impossible shows up in the checks.
        t.scale = 3.0;
        t.rotation = 10.0;
        t.centre = QPointF(7, 8);
        // The whole fit is asked for 45 degrees and the others for 0, while the transform holds
        // 10. A rotation stored too early would therefore be noticed.
        bool fitted = c.kind == 0   ? t.fit_to_bounds(c.bounds, 45.0, c.w, c.h)
                      : c.kind == 1 ? t.fit_to_bounds_width(c.bounds, 0.0, c.w)
                                    : t.fit_to_bounds_height(c.bounds, 0.0, c.h);
        EXPECT_FALSE(fitted) << c.what;
        EXPECT_EQ(t.scale, 3.0) << c.what;
        EXPECT_EQ(t.rotation, 10.0) << c.what;
        EXPECT_EQ(t.centre, QPointF(7, 8)) << c.what;
    }
    // A box of no height turned a quarter has a height: that fit is sound.
    VQViewTransform t;
    // Turned by 90 degrees the 100 x 0 box becomes 0 x 100, giving 50 / 100 = 0.5. What must not
    // be zero is the height after turning, not the height of the bounds.
    EXPECT_TRUE(t.fit_to_bounds_height(QRectF(0, 0, 100, 0), 90.0, 50));
    EXPECT_NEAR(t.scale, 0.5, 1e-12);
}

TEST(VQViewTransform, NormaliseRotation)
{
    // Results lie from 0 up to but not including 360, so 360 itself becomes 0. For example -720.5
    // needs three turns added, -720.5 + 1080 = 359.5, and 725 loses two, 725 - 720 = 5.
    const struct {
        double in, out;
    } cases[] = {{-360, 0}, {720, 0}, {-10, 350}, {359.5, 359.5}, {0, 0}, {360, 0}, {-720.5, 359.5}, {725, 5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(VQViewTransform::normalise_rotation(c.in), c.out) << c.in;
    // Created just before the call so that the single message counted below is the one for the
    // infinite angle, which is answered with 0.
    visiontest::Messages messages;
    EXPECT_EQ(VQViewTransform::normalise_rotation(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(messages.count(), 1u);
}

TEST(VQViewTransform, InterpolationTurnsTheShortWay)
{
    VQViewTransform a, b;
    a.scale = 1.0;
    b.scale = 3.0;
    a.centre = QPointF(0, 10);
    b.centre = QPointF(10, 30);
    a.rotation = 350;
    b.rotation = 10;
    // The plain difference is 10 - 350 = -340, beyond half a turn, so 360 is added and the turn is
    // +20. Halfway that gives 350 + 10 = 360, a quarter of the way 355.
    const VQViewTransform half = a.interpolate_to(b, 0.5);
    EXPECT_DOUBLE_EQ(half.scale, 2.0);
    EXPECT_EQ(half.centre, QPointF(5, 20));
    // Through 0, not back through 180; not normalised again.
    EXPECT_DOUBLE_EQ(half.rotation, 360.0);
    EXPECT_DOUBLE_EQ(a.interpolate_to(b, 0.25).rotation, 355.0);
    // In the other direction the difference 340 becomes -20, so halfway is 10 - 10 = 0.
    EXPECT_DOUBLE_EQ(b.interpolate_to(a, 0.5).rotation, 0.0);
    // d = 180 turns forwards.
    a.rotation = 0;
    b.rotation = 180;
    // Exactly 180 is not over the limit and is left as it is, so halfway is 0 + 180 / 2 = 90 and
    // not -90.
    EXPECT_DOUBLE_EQ(a.interpolate_to(b, 0.5).rotation, 90.0);
    // The ends.
    EXPECT_EQ(a.interpolate_to(b, 0.0).scale, 1.0);
    EXPECT_EQ(a.interpolate_to(b, 1.0).centre, QPointF(10, 30));
}

// Random transforms, points and boxes: the mapping, the three fits and the
// interpolation, each recomputed by numpy from the formulas.
TEST(VQViewTransform, AgreesWithNumpyOnRandomCases)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    // The fixed seed gives the same cases on every run, so an index in a failure message can be
    // looked at again.
    std::mt19937 rng(64);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::ostringstream in;
    // Enough digits for each double to reach Python unchanged.
    in.precision(17);
    // The order of the fields is used three times, in the braces that fill a row, in the line of
    // text and in the script's unpacking, and has to agree in all of them.
    struct Row {
        double s, r, cx, cy, px, py, bx, by, bw, bh;
        int w, h;
        double s2, r2, cx2, cy2, t;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i) {
        // Scales start at 0.05 and box and widget sides at 1, so no fit is singular and each must
        // succeed below. Angles run to two full turns either way to exercise the normalising.
        // Values in braces are evaluated from left to right, which keeps the order of the random
        // draws fixed.
        Row row{0.05 + 8 * u(rng), -720 + 1440 * u(rng), -500 + 1000 * u(rng), -500 + 1000 * u(rng),
                -800 + 1600 * u(rng), -800 + 1600 * u(rng), -300 + 600 * u(rng), -300 + 600 * u(rng),
                1 + 500 * u(rng), 1 + 500 * u(rng), 1 + static_cast<int>(rng() % 2000), 1 + static_cast<int>(rng() % 1500),
                0.05 + 8 * u(rng), -720 + 1440 * u(rng), -500 + 1000 * u(rng), -500 + 1000 * u(rng), u(rng)};
        rows.push_back(row);
        in << row.s << ' ' << row.r << ' ' << row.cx << ' ' << row.cy << ' ' << row.px << ' ' << row.py << ' ' << row.bx
           << ' ' << row.by << ' ' << row.bw << ' ' << row.bh << ' ' << row.w << ' ' << row.h << ' ' << row.s2 << ' '
           << row.r2 << ' ' << row.cx2 << ' ' << row.cy2 << ' ' << row.t << '\n';
    }
    // One line in, eleven numbers out. The fits take the extremes of the four turned corners as
    // the size of the box. For negative angles norm adds one turn more than the whole turns
    // contained: -360 gives floor(1) + 1 = 2 turns, which is 360, and that is then mapped to 0.
    const char* script = R"PY(
import sys, numpy as np
def R(deg):
    a = np.deg2rad(deg); return np.array([[np.cos(a), -np.sin(a)], [np.sin(a), np.cos(a)]])
def norm(r):
    if r < 0:
        r = r + (np.floor(r / -360.0) + 1) * 360.0
        return 0.0 if r == 360.0 else r
    return r - np.floor(r / 360.0) * 360.0
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    s, r, cx, cy, px, py, bx, by, bw, bh, W, H, s2, r2, cx2, cy2, t = v
    m = np.array([W / 2, H / 2]) + s * R(r) @ (np.array([px, py]) - np.array([cx, cy]))
    c = np.array([bx + bw / 2, by + bh / 2])
    corners = np.array([[bx, by], [bx + bw, by], [bx, by + bh], [bx + bw, by + bh]])
    turned = (R(r) @ (corners - c).T).T + c
    tw = turned[:, 0].max() - turned[:, 0].min(); th = turned[:, 1].max() - turned[:, 1].min()
    r0 = norm(r); r1 = norm(r2); d = r1 - r0
    if d < -180: d += 360
    elif d > 180: d -= 360
    out = [m[0], m[1], min(W / tw, H / th), W / tw, H / th, c[0], c[1],
           s + (s2 - s) * t, cx + (cx2 - cx) * t, cy + (cy2 - cy) * t, r0 + d * t]
    print(' '.join(repr(float(x)) for x in out))
)PY";
    const visiontest::ProcessResult res =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(in.str()));
    // The script's error output goes into the message, because without its results there is
    // nothing to compare.
    ASSERT_EQ(res.code, 0) << res.err;
    std::istringstream out(res.out);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        double mx, my, fit, fitw, fith, fcx, fcy, is, icx, icy, ir;
        // Reads one row's eleven numbers in the order in which the script prints them; output that
        // ends early stops the test at that row.
        ASSERT_TRUE(out >> mx >> my >> fit >> fitw >> fith >> fcx >> fcy >> is >> icx >> icy >> ir) << i;
        VQViewTransform t;
        t.scale = row.s;
        t.rotation = row.r;
        t.centre = QPointF(row.cx, row.cy);
        const QPointF m = map(t, QPointF(row.px, row.py), row.w, row.h);
        // The tolerance is relative for large coordinates and absolute below 1, where a relative
        // one would shrink to nothing near zero.
        EXPECT_NEAR(m.x(), mx, 1e-9 * std::max(1.0, std::fabs(mx))) << i;
        EXPECT_NEAR(m.y(), my, 1e-9 * std::max(1.0, std::fabs(my))) << i;
        const QRectF b(row.bx, row.by, row.bw, row.bh);
        VQViewTransform f;
        ASSERT_TRUE(f.fit_to_bounds(b, row.r, row.w, row.h));
        EXPECT_NEAR(f.scale, fit, 1e-9 * fit) << i;
        EXPECT_NEAR(f.centre.x(), fcx, 1e-9) << i;
        EXPECT_NEAR(f.centre.y(), fcy, 1e-9) << i;
        // A fit stores the angle as it was given, even outside 0 to 360; only the interpolation
        // normalises.
        EXPECT_EQ(f.rotation, row.r);
        // The same transform is fitted again, so each fit has to replace the scale that the one
        // before it left.
        ASSERT_TRUE(f.fit_to_bounds_width(b, row.r, row.w));
        EXPECT_NEAR(f.scale, fitw, 1e-9 * fitw) << i;
        ASSERT_TRUE(f.fit_to_bounds_height(b, row.r, row.h));
        EXPECT_NEAR(f.scale, fith, 1e-9 * fith) << i;
        VQViewTransform target;
        target.scale = row.s2;
        target.rotation = row.r2;
        target.centre = QPointF(row.cx2, row.cy2);
        const VQViewTransform mid = t.interpolate_to(target, row.t);
        EXPECT_NEAR(mid.scale, is, 1e-9) << i;
        EXPECT_NEAR(mid.centre.x(), icx, 1e-9) << i;
        EXPECT_NEAR(mid.centre.y(), icy, 1e-9) << i;
        // Both angles are normalised before the short way is chosen, but the result is not, so it
        // may fall below 0 or reach past 360 and is compared as it is.
        EXPECT_NEAR(mid.rotation, ir, 1e-9) << i;
    }
}
