// The view manager over the controller's canvases and modes: which canvases
// follow each source, the zoom slider against numpy, the face and body
// bounds without a subject, the moderated bounds, deferred animations and
// the visibility held back while one runs.
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <sstream>
#include <vector>

using canvasitems::Items;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

constexpr int pic_w = 800, pic_h = 600;

bool same(const VRect& a, const VRect& b, double tol = 1e-6)
{
    return std::fabs(a.center.x - b.center.x) <= tol && std::fabs(a.center.y - b.center.y) <= tol &&
           std::fabs(a.width - b.width) <= tol && std::fabs(a.height - b.height) <= tol;
}

std::string describe(const VRect& r)
{
    std::ostringstream s;
    s << "(" << r.center.x << ", " << r.center.y << ") " << r.width << " x " << r.height;
    return s.str();
}

// numpy's values of the slider mapping: for each view height its slider
// value 100 ln(32 h / H) / ln 256, and for each slider value the view
// height 2^(8 s / 100) / 32 H.
std::vector<double> numpy_values(const std::vector<double>& heights, const std::vector<double>& sliders)
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        return {};
    std::ostringstream script;
    script.precision(17);
    script << "import numpy as np\nH = " << pic_h << "\nh = np.array([";
    for (double v : heights)
        script << v << ",";
    script << "])\ns = np.array([";
    for (double v : sliders)
        script << v << ",";
    script << "])\nout = np.concatenate([100 * np.log(32 * h / H) / np.log(256), 2 ** (8 * s / 100) / 32 * H])\n"
              "print(' '.join(repr(float(v)) for v in out))\n";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", QString::fromStdString(script.str())});
    std::vector<double> out;
    std::istringstream in(r.out);
    for (double v; in >> v;)
        out.push_back(v);
    return out;
}

}  // namespace

// A view as tall as the picture puts the slider at 62.5, half as tall at 50;
// zoom_canvases inverts the mapping, keeping the view's centre. Both against
// numpy over a table of heights and positions.
TEST(KYBodyCanvasViewManager, ZoomSliderMappingAgainstNumpy)
{
    Items items;
    items.open(canvasitems::ramp_picture(pic_w, pic_h));
    KYBodyCanvasViewManager* views = items.views();
    QSignalSpy slider(views, &KYBodyCanvasViewManager::setZoomSlider);

    const std::vector<double> heights = {600.0, 300.0, 18.75, 1200.0, 77.0};
    const std::vector<double> sliders = {62.5, 50.0, 0.0, 100.0, 33.3};
    const std::vector<double> want = numpy_values(heights, sliders);
    ASSERT_EQ(want.size(), heights.size() + sliders.size()) << "numpy did not answer";
    EXPECT_DOUBLE_EQ(want[0], 62.5);
    EXPECT_DOUBLE_EQ(want[1], 50.0);

    for (std::size_t i = 0; i < heights.size(); ++i) {
        slider.clear();
        views->set_view_rect(CHANGED_BY_VIEW_MANAGER,
                             VRect(VPoint2D(400, 300), heights[i] * 4.0 / 3.0, heights[i], 0.0));
        ASSERT_EQ(slider.count(), 1) << heights[i];
        EXPECT_NEAR(slider.takeFirst().at(0).toDouble(), want[i], 1e-9) << heights[i];
    }
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        views->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(350, 280), 200, 150, 0.0));
        const VRect before = views->inq_view_bounds();
        views->zoom_canvases(sliders[i]);
        const VRect after = views->inq_view_bounds();
        EXPECT_NEAR(after.height, want[heights.size() + i], 1e-6) << sliders[i];
        EXPECT_NEAR(after.center.x, before.center.x, 1e-6);
        EXPECT_NEAR(after.center.y, before.center.y, 1e-6);
    }
}

// Each source leaves its own canvas as it is and moves the others; the
// navigator's source (2) never calls the navigator mode.
TEST(KYBodyCanvasViewManager, SourcesSkipTheCanvasAlreadyUpToDate)
{
    Items items;
    items.open(canvasitems::ramp_picture(pic_w, pic_h));
    items.views()->set_canvas_visibility("BOTH_CANVASES");
    const struct {
        KYBoundsChanged source;
        bool navigator, left, right;
    } cases[] = {{CHANGED_BY_LEFT_CANVAS, true, false, true},
                 {CHANGED_BY_RIGHT_CANVAS, true, true, false},
                 {CHANGED_BY_NAVIGATOR, false, true, true},
                 {CHANGED_BY_VIEW_MANAGER, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.source));
        items.views()->set_to_picture();
        const VRect nav0 = items.main->inq_navigator_mode()->inq_view_rect(), left0 = Items::view(items.left),
                    right0 = Items::view(items.right), nav_canvas0 = Items::view(items.navigator);
        // The aspect of the 400 x 300 canvases: no refit changes it.
        const VRect r(VPoint2D(300, 250), 240, 180, 0.0);
        items.views()->set_view_rect(c.source, r);
        auto check = [&](KYBodyCanvas* item, const VRect& before, bool moves) {
            if (moves)
                EXPECT_TRUE(same(Items::view(item), r, 1e-6)) << describe(Items::view(item));
            else
                EXPECT_TRUE(same(Items::view(item), before, 1e-9)) << describe(Items::view(item));
        };
        check(items.left, left0, c.left);
        check(items.right, right0, c.right);
        // The navigator mode's frame takes the rectangle as it is; the
        // navigator canvas keeps showing the whole picture.
        if (c.navigator)
            EXPECT_TRUE(same(items.main->inq_navigator_mode()->inq_view_rect(), r, 1e-9));
        else
            EXPECT_TRUE(same(items.main->inq_navigator_mode()->inq_view_rect(), nav0, 1e-9));
        EXPECT_TRUE(same(Items::view(items.navigator), nav_canvas0, 1e-9));
    }
}

// Without an open picture nothing moves and no slider value is sent.
TEST(KYBodyCanvasViewManager, NothingWithoutAPicture)
{
    Items items;
    QSignalSpy slider(items.views(), &KYBodyCanvasViewManager::setZoomSlider);
    const VRect before = Items::view(items.right);
    items.views()->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(10, 10), 40, 30, 0.0));
    items.views()->zoom_canvases(50.0);
    items.views()->zoom_canvases_by(2.0);
    EXPECT_EQ(slider.count(), 0);
    EXPECT_TRUE(same(Items::view(items.right), before, 0.0));
}

// With no subject in the project the face and body bounds are the picture
// rectangle, and the zooms to them show the whole picture.
TEST(KYBodyCanvasViewManager, FaceAndBodyWithoutASubjectAreThePicture)
{
    Items items;
    items.open(canvasitems::ramp_picture(pic_w, pic_h));
    KYBodyCanvasViewManager* views = items.views();
    const VRect picture(pic_w, pic_h);
    EXPECT_TRUE(same(views->inq_face_bounds(), picture));
    EXPECT_TRUE(same(views->inq_body_bounds(), picture));
    views->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(100, 100), 80, 60, 0.0));
    views->set_to_face();
    EXPECT_NEAR(views->inq_view_bounds().height, pic_h, 1e-6);
    views->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(100, 100), 80, 60, 0.0));
    views->set_to_body();
    EXPECT_NEAR(views->inq_view_bounds().height, pic_h, 1e-6);
    EXPECT_NEAR(views->inq_view_bounds().center.x, pic_w / 2.0, 1e-6);
}

// A tall body at the left edge of a wide picture: the moderated view slides
// right, towards the picture's centre, as far as the body stays in it; a
// body in the middle keeps its centre.
TEST(KYBodyCanvasViewManager, ModeratedBoundsSlideTowardsTheCentre)
{
    Items items;
    items.open(canvasitems::ramp_picture(1600, 600));
    KYBodyCanvasViewManager* views = items.views();
    const VRect body(VPoint2D(60, 300), 100, 400, 0.0);
    const VRect v = views->moderate_bounds(body);
    // The 400 x 300 canvas: 400 high, so 533.3 wide.
    EXPECT_NEAR(v.height, 400.0, 1e-6);
    EXPECT_NEAR(v.width, 400.0 * 4.0 / 3.0, 1e-6);
    EXPECT_GT(v.center.x, body.center.x);
    EXPECT_NEAR(v.inq_min_x(), body.inq_min_x(), 1e-6);  // as far as the body's left side allows
    EXPECT_TRUE(body.inq_is_inside(v.inq_add_border(1e-6)));
    EXPECT_TRUE(v.center.set_flag);

    const VRect middle(VPoint2D(800, 300), 100, 400, 0.0);
    EXPECT_NEAR(views->moderate_bounds(middle).center.x, 800.0, 1e-6);
}

// A deferred animation waits for trigger_animation; a second trigger does
// nothing; the ticks interpolate centre and size.
TEST(KYBodyCanvasViewManager, DeferredAnimationWaitsForTheTrigger)
{
    Items items;
    items.open(canvasitems::ramp_picture(pic_w, pic_h));
    KYBodyCanvasViewManager* views = items.views();
    const VRect start = views->inq_view_bounds();
    const VRect target(VPoint2D(200, 150), 200, 150, 0.0);

    views->animate_to_canvas_view(target, true, 60);
    EXPECT_TRUE(views->inq_animation_pending());
    QTest::qWait(150);
    EXPECT_FALSE(views->inq_view_rect_changing());
    EXPECT_TRUE(same(views->inq_view_bounds(), start));

    views->trigger_animation();
    EXPECT_FALSE(views->inq_animation_pending());
    EXPECT_TRUE(views->inq_view_rect_changing());
    QSignalSpy finished(&views->inq_time_line(), &QTimeLine::finished);
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_TRUE(same(views->inq_view_bounds(), target, 1e-6)) << describe(views->inq_view_bounds());

    views->trigger_animation();
    EXPECT_FALSE(views->inq_view_rect_changing());

    // Half way: centre and size halfway between start and target.
    views->animate_to_canvas_view(start, true, 60);
    views->animate_view_tick(0.5);
    const VRect mid = views->inq_view_bounds();
    EXPECT_NEAR(mid.center.x, (target.center.x + start.center.x) / 2.0, 1e-6);
    EXPECT_NEAR(mid.height, (target.height + start.height) / 2.0, 1e-6);
}

// Ending a canvas's animation ends the view manager's running one too: the
// view is at its target at once, stays there, and what waited for the end
// (a visibility) is applied.
TEST(KYBodyCanvasViewManager, EndingACanvasAnimationEndsTheSharedOneAtItsTarget)
{
    Items items;
    items.open(canvasitems::ramp_picture(pic_w, pic_h));
    KYBodyCanvasViewManager* views = items.views();
    QSignalSpy changes(views, &KYBodyCanvasViewManager::changeCanvasVisibility);
    const VRect target(VPoint2D(300, 300), 200, 150, 0.0);

    views->animate_to_canvas_view(target, false, 5000);
    ASSERT_TRUE(views->inq_view_rect_changing());
    views->change_canvas_visibility(VString("BOTH_CANVASES"));
    QTest::qWait(60);
    ASSERT_FALSE(same(views->inq_view_bounds(), target));

    items.right->inq_canvas()->animate_transform_end();
    EXPECT_FALSE(views->inq_view_rect_changing());
    EXPECT_TRUE(same(views->inq_view_bounds(), target)) << describe(views->inq_view_bounds());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).toString(), QString("BOTH_CANVASES"));
    QTest::qWait(120);
    EXPECT_TRUE(same(views->inq_view_bounds(), target)) << describe(views->inq_view_bounds());
    EXPECT_FALSE(items.right->inq_canvas()->inq_animate_transform_in_progress());

    // At rest it changes nothing.
    views->end_animation();
    EXPECT_TRUE(same(views->inq_view_bounds(), target));
    EXPECT_EQ(changes.count(), 0);
}

// A visibility asked for during an animation is held back and applied,
// the last one only, when the animation ends.
TEST(KYBodyCanvasViewManager, VisibilityDuringAnimationAppliesAtItsEnd)
{
    Items items;
    items.open(canvasitems::ramp_picture(pic_w, pic_h));
    KYBodyCanvasViewManager* views = items.views();
    QSignalSpy changes(views, &KYBodyCanvasViewManager::changeCanvasVisibility);

    views->animate_to_canvas_view(VRect(VPoint2D(300, 300), 200, 150, 0.0), false, 120);
    ASSERT_TRUE(views->inq_view_rect_changing());
    views->change_canvas_visibility(VString("LEFT_CANVAS_ONLY"));
    views->change_canvas_visibility(VString("BOTH_CANVASES"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(views->inq_canvas_visibility() == "RIGHT_CANVAS_ONLY");

    QSignalSpy finished(&views->inq_time_line(), &QTimeLine::finished);
    ASSERT_TRUE(finished.wait(2000));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).toString(), QString("BOTH_CANVASES"));
    EXPECT_TRUE(views->inq_canvas_visibility() == "BOTH_CANVASES");

    // At rest it applies at once and marks the change for the next trigger.
    EXPECT_FALSE(views->inq_canvas_visibility_changed());
    views->change_canvas_visibility(VString("LEFT_CANVAS_ONLY"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(views->inq_canvas_visibility_changed());
    views->trigger_animation();
    EXPECT_FALSE(views->inq_canvas_visibility_changed());
    // The left canvas is the visible one now.
    EXPECT_EQ(views->inq_visible_canvas(), items.left);
}

// When the deferred animation starts in the skin or picture section and the
// body is not inside its target, the target widens: to the body in the skin
// section, to the picture in the picture section; other modes keep it.
TEST(KYBodyCanvasViewManager, TriggerWidensTheTargetInSkinAndPictureSections)
{
    const VRect small(VPoint2D(200, 150), 80, 60, 0.0);
    for (const char* mode : {"EDIT_SKIN", "EDIT_PICTURE", "MARKUP_SKELETON"}) {
        SCOPED_TRACE(mode);
        Items items;
        items.open(canvasitems::ramp_picture(pic_w, pic_h), mode);
        KYBodyCanvasViewManager* views = items.views();
        views->animate_to_canvas_view(small, true, 40);
        views->trigger_animation();
        const double want = std::string(mode) == "MARKUP_SKELETON" ? 60.0 : double(pic_h);
        EXPECT_NEAR(views->inq_animation_target().height, want, 1e-6);
        views->inq_time_line().stop();
    }
}

// A tall skeleton 100 wide and 400 high whose face is 50 high: body bounds
// of 200 x 450 about its centre, cut to the picture; face bounds the face
// square scaled by 1.5.
TEST(KYBodyCanvasViewManager, BodyAndFaceBoundsOfASkeleton)
{
    Items items;
    items.open(canvasitems::ramp_picture(pic_w, pic_h));
    const std::vector<VPoint2D> joints = {
        {150, 100}, {150, 150}, {150, 180}, {110, 190}, {100, 260}, {100, 320}, {190, 190}, {200, 260},
        {200, 320}, {150, 320}, {125, 330}, {120, 420}, {120, 500}, {175, 330}, {180, 420}, {180, 500}};
    const BodySculpting::Skeleton skeleton =
        BodySculpting::SkeletonInitialiser::make_skeleton_from_points(HLXVisionLib::VPoint2DVec(joints));
    BodySculpting::BodyModel person(skeleton, nullptr);
    person.init_curve_sets();
    ASSERT_TRUE(items.main->inq_session()->inq_project()->add_new_body(&person));
    ASSERT_NE(items.main->inq_session()->inq_current_skeleton(), nullptr);
    ASSERT_NEAR(items.main->inq_session()->inq_current_skeleton()->inq_face_rect().height, 50.0, 1e-9);

    const VRect body = items.views()->inq_body_bounds();
    EXPECT_TRUE(same(body, VRect(VPoint2D(150, 300), 200, 450, 0.0), 1e-9)) << describe(body);
    const VRect face = items.views()->inq_face_bounds();
    EXPECT_NEAR(face.height, 75.0, 1e-9);
    EXPECT_NEAR(face.center.y, 125.0, 1e-9);

    // Moved to the picture's top-left corner, the bounds are cut to it.
    BodySculpting::Skeleton* s = items.main->inq_session()->inq_current_skeleton();
    s->translate(VPoint2D(-120, -90));
    const VRect cut = items.views()->inq_body_bounds();
    EXPECT_NEAR(cut.inq_min_x(), 0.0, 1e-9);
    EXPECT_NEAR(cut.inq_min_y(), 0.0, 1e-9);
    EXPECT_NEAR(cut.inq_max_x(), 250.0 - 120.0, 1e-9);
    EXPECT_NEAR(cut.inq_max_y(), 525.0 - 90.0, 1e-9);
}

// A pointer move asked for during an animation waits for its end; at rest
// it happens at once.
TEST(KYBodyCanvasViewManager, PointerMoveWaitsForTheAnimation)
{
    Items items;
    items.open(canvasitems::ramp_picture(pic_w, pic_h));
    KYBodyCanvasViewManager* views = items.views();
    const QPoint rest(3, 4);
    QCursor::setPos(rest);
    if (QCursor::pos() != rest)
        GTEST_SKIP() << "the platform does not move the pointer";

    views->animate_to_canvas_view(VRect(VPoint2D(400, 300), 400, 300, 0.0), false, 80);
    ASSERT_TRUE(views->inq_view_rect_changing());
    views->move_mouse_after_view_change(VPoint2D(400, 300));
    EXPECT_EQ(QCursor::pos(), rest);
    QSignalSpy finished(&views->inq_time_line(), &QTimeLine::finished);
    ASSERT_TRUE(finished.wait(2000));
    const QPoint moved = QCursor::pos();
    EXPECT_NE(moved, rest);

    QCursor::setPos(rest);
    views->move_mouse_after_view_change(VPoint2D(400, 300));
    EXPECT_EQ(QCursor::pos(), moved);
}
