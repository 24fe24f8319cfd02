// The canvas's view: fits to its bounds, zoom, the animated move to new
// bounds (driven tick by tick), the visible areas it works out, and fits
// that would give a singular view.
#include "Source/Canvas/VQCanvas.h"

#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace canvastest;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

// The scale comes from the heights alone: 200 / 100 = 2. The widget's 400 pixels of width then
// show 400 / 2 = 200 units, twice the width of the bounds, centred on them.
TEST(VQCanvasView, FitsByHeight)
{
    auto canvas = make_canvas(400, 200);
    RecordingController controller;
    controller.attach(canvas.get());
    canvas->set_view_bounds(QRectF(0, 0, 100, 100));
    canvas->fit_bounds_to_view();
    EXPECT_DOUBLE_EQ(canvas->inq_transform().scale, 2.0);
    EXPECT_EQ(canvas->inq_transform().centre, QPointF(50, 50));
    EXPECT_EQ(controller.view_changes, 1);
    const VRect shown = canvas->inq_view_rect();
    EXPECT_NEAR(shown.width, 200.0, 1e-9);
    EXPECT_NEAR(shown.height, 100.0, 1e-9);
    EXPECT_NEAR(shown.center.x, 50.0, 1e-9);
    // The canvas position of a widget point, and back to the screen.
    const VPoint2D p = canvas->inq_canvas_position(VPoint2D(300, 150));
    EXPECT_NEAR(p.x, 100.0, 1e-12);
    EXPECT_NEAR(p.y, 75.0, 1e-12);
    const VPoint2D screen = canvas->inq_screen_position(VPoint2D(100, 75));
    const QPoint global = canvas->mapToGlobal(QPoint(300, 150));
    EXPECT_EQ(screen.x, global.x());
    EXPECT_EQ(screen.y, global.y());
    // Whole-bounds fit without touching the canvas.
    const VQViewTransform whole = canvas->get_bounds_fit_to_view_transform();
    EXPECT_DOUBLE_EQ(whole.scale, 2.0);
}

TEST(VQCanvasView, ZoomDividesTheBoundsAndCompletesTheAspect)
{
    auto canvas = make_canvas(400, 200);
    RecordingController controller;
    controller.attach(canvas.get());
    canvas->set_view_bounds(QRectF(0, 0, 200, 100));
    canvas->zoom(2.0);
    // Zooming by 2 halves 200 x 100 to 100 x 50 about the unchanged centre (100, 50), so the
    // corner moves to (50, 25). The fit that follows gives 200 / 50 = 4.
    EXPECT_EQ(canvas->inq_view_bounds(), QRectF(50, 25, 100, 50));
    EXPECT_DOUBLE_EQ(canvas->inq_transform().scale, 4.0);
    EXPECT_EQ(controller.view_changes, 1);
    // Bounds wider than the widget's aspect are made taller about their
    // centre; narrower ones stay.
    EXPECT_EQ(canvas->find_visible_area_for_view_bounds(QRectF(0, 0, 400, 100)), QRectF(0, -50, 400, 200));
    EXPECT_EQ(canvas->find_visible_area_for_view_bounds(QRectF(0, 0, 100, 100)), QRectF(0, 0, 100, 100));
    auto thin = make_canvas(0, 100);
    // A widget without width has no usable aspect, so the bounds come back unchanged.
    EXPECT_EQ(thin->find_visible_area_for_view_bounds(QRectF(0, 0, 400, 100)), QRectF(0, 0, 400, 100));
}

// A fit divides the widget height by the bounds height, so a zero in either gives a scale of 0 or
// infinity, which has no inverse. Such requests must be dropped whole, with no change to the view
// and no notice to the controller.
TEST(VQCanvasView, SingularFitsAndZoomsChangeNothing)
{
    struct Case {
        const char* what;
        int w, h;
        QRectF bounds;
        int action;  // 0 fit, 1 zoom by factor, 2 animate to bounds
        // Read by the zoom rows alone.
        double factor;
    };
    const Case cases[] = {
        {"widget not laid out", 0, 0, QRectF(0, 0, 100, 100), 0, 0},
        {"widget of no height", 300, 0, QRectF(0, 0, 100, 100), 0, 0},
        {"bounds of no height", 300, 200, QRectF(0, 0, 100, 0), 0, 0},
        {"bounds of no size", 300, 200, QRectF(10, 10, 0, 0), 0, 0},
        {"zoom by 0", 300, 200, QRectF(0, 0, 100, 100), 1, 0.0},
        {"zoom by a negative factor", 300, 200, QRectF(0, 0, 100, 100), 1, -2.0},
        {"zoom by no number", 300, 200, QRectF(0, 0, 100, 100), 1, std::nan("")},
        {"zoom of a widget not laid out", 0, 0, QRectF(0, 0, 100, 100), 1, 2.0},
        {"animate to bounds of no height", 300, 200, QRectF(0, 0, 100, 0), 2, 0},
        {"animate in a widget not laid out", 0, 0, QRectF(0, 0, 100, 100), 2, 0},
    };
    for (const Case& c : cases) {
        auto canvas = make_canvas(c.w, c.h);
        RecordingController controller;
        controller.attach(canvas.get());
        // A transform unlike the default, so that a reset would show up as well as a wrong fit.
        VQViewTransform before;
        before.scale = 1.5;
        before.centre = QPointF(3, 4);
        canvas->set_transform(before);
        // Zeroed after the setup, so that just the rejected action is counted.
        controller.view_changes = 0;
        if (c.action == 0) {
            canvas->set_view_bounds(c.bounds);
            canvas->fit_bounds_to_view();
        } else if (c.action == 1) {
            canvas->set_view_bounds(c.bounds);
            canvas->zoom(c.factor);
            // A refused zoom must not leave divided bounds behind, or a later fit would use them.
            EXPECT_EQ(canvas->inq_view_bounds(), c.bounds) << c.what;
        } else {
            canvas->animate_to_view_bounds(c.bounds);
            EXPECT_FALSE(canvas->inq_animate_transform_in_progress()) << c.what;
        }
        EXPECT_EQ(canvas->inq_transform().scale, 1.5) << c.what;
        EXPECT_EQ(canvas->inq_transform().centre, QPointF(3, 4)) << c.what;
        EXPECT_EQ(controller.view_changes, 0) << c.what;
        // The areas worked out for such bounds stay numbers.
        const VRect r = canvas->find_view_bounds(VRect(c.bounds));
        EXPECT_TRUE(std::isfinite(r.width) && std::isfinite(r.height) && std::isfinite(r.center.x)) << c.what;
        const VRect v = canvas->modify_view_bounds_to_ensure_visible(VRect(c.bounds));
        EXPECT_TRUE(std::isfinite(v.width) && std::isfinite(v.height) && std::isfinite(v.center.x)) << c.what;
    }
}

TEST(VQCanvasView, AnimatedMoveJumpsWhenCloseAndAnimatesOtherwise)
{
    auto canvas = make_canvas(300, 200);
    RecordingController controller;
    controller.attach(canvas.get());
    canvas->set_view_bounds(QRectF(0, 0, 300, 200));
    canvas->fit_bounds_to_view();
    controller.view_changes = 0;

    // Within 1 % of the view height (2 units) in top, bottom and centre.
    canvas->animate_to_view_bounds(QRectF(1.5, 1.9, 300, 200.05));
    EXPECT_FALSE(canvas->inq_animate_transform_in_progress());
    EXPECT_EQ(canvas->inq_view_bounds(), QRectF(1.5, 1.9, 300, 200.05));
    EXPECT_EQ(controller.view_changes, 1);
    EXPECT_NEAR(canvas->inq_transform().scale, 200.0 / 200.05, 1e-12);

    // Farther: animated, the bounds taken at once, the transform tick by tick.
    const VQViewTransform start = canvas->inq_transform();
    // The target is scale 200 / 40 = 5 about (130, 70), the centre of the new bounds.
    canvas->animate_to_view_bounds(QRectF(100, 50, 60, 40));
    EXPECT_TRUE(canvas->inq_animate_transform_in_progress());
    EXPECT_EQ(canvas->inq_view_bounds(), QRectF(100, 50, 60, 40));
    EXPECT_EQ(canvas->inq_time_line().duration(), 240);
    EXPECT_EQ(canvas->inq_time_line().updateInterval(), 20);
    EXPECT_EQ(canvas->inq_transform().scale, start.scale);
    controller.view_changes = 0;
    const double ticks[] = {0.0, 0.25, 0.5, 1.0};
    for (double v : ticks) {
        // Ticks are called by hand, so the result does not depend on timing. The value is the
        // fraction of the way from start to target: at 0.5 the scale is halfway between about 1
        // and 5.
        canvas->animate_view_tick(v);
        const double expected = start.scale + (5.0 - start.scale) * v;
        EXPECT_NEAR(canvas->inq_transform().scale, expected, 1e-12) << v;
        EXPECT_NEAR(canvas->inq_transform().centre.x(), start.centre.x() + (130 - start.centre.x()) * v, 1e-9) << v;
    }
    // One notice per tick, including the tick at 0 that leaves the view where it was.
    EXPECT_EQ(controller.view_changes, 4);
    canvas->animate_view_end();
    EXPECT_EQ(controller.animation_ends, 1);
    // A fit stops a running animation.
    canvas->fit_bounds_to_view();
    EXPECT_FALSE(canvas->inq_animate_transform_in_progress());
    EXPECT_DOUBLE_EQ(canvas->inq_transform().scale, 5.0);
}

TEST(VQCanvasView, AnimationRunsToItsTargetOnTheTimeLine)
{
    auto canvas = make_canvas(300, 200);
    RecordingController controller;
    controller.attach(canvas.get());
    canvas->set_view_bounds(QRectF(0, 0, 300, 200));
    canvas->fit_bounds_to_view();
    canvas->animate_to_view_bounds(QRectF(100, 50, 60, 40));
    QElapsedTimer timer;
    timer.start();
    // The time line advances through timer events, so the loop has to process them. The limit of 5
    // seconds makes an animation that never ends fail the checks below and not hang the test.
    while (canvas->inq_animate_transform_in_progress() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(canvas->inq_animate_transform_in_progress());
    EXPECT_NEAR(canvas->inq_transform().scale, 5.0, 1e-9);
    EXPECT_EQ(controller.animation_ends, 1);
}

namespace {

// Counts the requests to end the shared animation as well.
class SharedAnimationController : public RecordingController
{
public:
    void end_shared_view_animation() override { ++shared_ends; }
    int shared_ends = 0;
};

}  // namespace

// Ending early means jumping to the target, not stopping halfway. The controller hears of one view
// change and one end, as after a full run.
TEST(VQCanvasView, EndingAnAnimationLeavesTheViewAtItsTarget)
{
    auto canvas = make_canvas(300, 200);
    SharedAnimationController controller;
    controller.attach(canvas.get());
    canvas->set_view_bounds(QRectF(0, 0, 300, 200));
    canvas->fit_bounds_to_view();
    // The fit of (100, 50) 60 x 40 into 300 x 200: scale 5 about x = 130.
    canvas->animate_to_view_bounds(QRectF(100, 50, 60, 40));
    ASSERT_TRUE(canvas->inq_animate_transform_in_progress());
    canvas->animate_view_tick(0.3);
    // At 0.3 the scale is 1 + 4 x 0.3 = 2.2, which proves the view was still on its way and that
    // the end call did the rest.
    ASSERT_LT(canvas->inq_transform().scale, 4.0);
    controller.view_changes = 0;

    canvas->animate_transform_end();
    EXPECT_FALSE(canvas->inq_animate_transform_in_progress());
    EXPECT_NEAR(canvas->inq_transform().scale, 5.0, 1e-9);
    EXPECT_NEAR(canvas->inq_transform().centre.x(), 130.0, 1e-9);
    EXPECT_EQ(controller.view_changes, 1);
    EXPECT_EQ(controller.animation_ends, 1);
    EXPECT_EQ(controller.shared_ends, 1);
    // Nothing moves it afterwards.
    QElapsedTimer timer;
    timer.start();
    // Waits longer than the 240 ms an animation takes, so a tick left over from the stopped time
    // line would have shown itself.
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NEAR(canvas->inq_transform().scale, 5.0, 1e-9);
    EXPECT_EQ(controller.view_changes, 1);

    // With nothing running the view and the controller are left alone, the
    // shared animation is still asked to end.
    canvas->animate_transform_end();
    EXPECT_NEAR(canvas->inq_transform().scale, 5.0, 1e-9);
    EXPECT_EQ(controller.view_changes, 1);
    EXPECT_EQ(controller.animation_ends, 1);
    EXPECT_EQ(controller.shared_ends, 2);
}

// Random widgets and rectangles, some in a turned view, must all yield an area that holds the
// whole rectangle. The fixed seed repeats the same generator sequence on each run.
TEST(VQCanvasView, EnsureVisibleContainsTheRectangle)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int by_height = 0;
    for (int i = 0; i < 60; ++i) {
        auto canvas = make_canvas(100 + static_cast<int>(rng() % 900), 100 + static_cast<int>(rng() % 900));
        // A third of the rounds are turned. The other 40 keep a rotation of exactly 0, which the
        // comparisons with 0.0 below rely on.
        canvas->set_rotation(i % 3 == 0 ? 90.0 * u(rng) : 0.0);
        const VRect r(VPoint2D(-500 + 1000 * u(rng), -500 + 1000 * u(rng)), 1 + 800 * u(rng), 1 + 800 * u(rng), 0.0);
        // Counts the upright rounds where the rectangle is relatively taller than the widget, so
        // its height decides the fit.
        if (canvas->inq_rotation() == 0.0 && r.height / r.width > double(canvas->height()) / canvas->width())
            ++by_height;
        const VRect v = canvas->modify_view_bounds_to_ensure_visible(r);
        // Checking the four corners is enough, because a rectangle is convex. The tolerance allows
        // for rounding.
        for (const VPoint2D& c : r.inq_corners())
            EXPECT_LE(c.inq_dist_to_rect(v), 1e-9) << i;
        // And it is tight along one direction when not turned.
        if (canvas->inq_rotation() == 0.0) {
            // At least one side must match the request, otherwise the area would be larger than
            // needed.
            EXPECT_TRUE(std::fabs(v.width - r.width) < 1e-6 || std::fabs(v.height - r.height) < 1e-6) << i;
        }
    }
    // Guards the test data: with 40 upright rounds, these limits ensure that at least six were
    // decided by height and at least six by width.
    EXPECT_GT(by_height, 5);
    EXPECT_LT(by_height, 35);

    // The visible area of bounds: the whole widget's canvas area of a view
    // fitted to them (made taller when wider than the widget).
    auto canvas = make_canvas(400, 200);
    const VRect shown = canvas->find_view_bounds(VRect(QRectF(0, 0, 100, 100)));
    EXPECT_NEAR(shown.width, 200.0, 1e-9);
    EXPECT_NEAR(shown.height, 100.0, 1e-9);
    const VRect wide = canvas->find_view_bounds(VRect(QRectF(0, 0, 800, 100)));
    // 800 x 100 is wider than 2:1, so the height grows to 800 / 2 = 400.
    EXPECT_NEAR(wide.width, 800.0, 1e-9);
    EXPECT_NEAR(wide.height, 400.0, 1e-9);
    // Without the aspect completion the height decides alone.
    const VRect cut = canvas->modify_view_bounds_for_canvas_size(VRect(QRectF(0, 0, 800, 100)));
    // Height 100 in 200 pixels gives scale 2, so the widget shows 400 / 2 = 200 of the 800 units
    // asked for.
    EXPECT_NEAR(cut.width, 200.0, 1e-9);
    EXPECT_NEAR(cut.height, 100.0, 1e-9);
}
