// The markup review modes driven directly, without the face stage: the body
// fitting stage on the path without an estimator (the pose networks are
// not part of the tree), its overlays, keys and accept; and the pause of
// "MARKUP_VIEW" armed with a target, entered once per arming.
#include "Source/Modes/KYBodyModeMarkupView.h"
#include "Source/Modes/KYBodyModeMarkupViewMaybeAdjust.h"

#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/KYBodyModeInitialiser.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

using namespace modetest;
using BodySculpting::BodyModelProject;

namespace {

// A controller with the window's canvas items and a project on a 520 x 600
// picture holding one standing person with its curves laid out.
struct ReviewFixture : MainFixture
{
    // Initialised after the MainFixture base and before the constructor body, so the canvases are
    // connected when the picture is opened; on destruction it goes before the controller it was
    // made from.
    std::unique_ptr<CanvasItems> items = connect_items();

    ReviewFixture()
    {
        open_picture(520, 600);
        BodyModelProject* project = main->inq_session()->inq_project();
        project->add_new_body(bodytest::standing_model_at(0.0).get());
        project->inq_bone_priorities()->initialise_spines_to_back(true);
        // Comes last, when the person and the spines are in place.
        project->initialise_warped_body_models(true);
    }

    // Finds the mode by its handle and not through the active right mode, so it also serves while
    // another stage is showing. The cast gives null if the mode found has another type.
    KYBodyModeMarkupViewMaybeAdjust* review() const
    {
        return qobject_cast<KYBodyModeMarkupViewMaybeAdjust*>(
            main->find_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), RIGHT_IMAGE));
    }
    KYBodyModeMarkupView* pause() const
    {
        return qobject_cast<KYBodyModeMarkupView*>(main->find_mode(QStringLiteral("MARKUP_VIEW"), RIGHT_IMAGE));
    }
    // An empty string stands for no right mode, so comparing handles simply fails where a null
    // pointer would otherwise be followed.
    QString right_handle() const { return main->inq_right_mode() ? main->inq_right_mode()->inq_handle() : QString(); }
};

// Calls the handler directly, so neither keyboard focus nor Qt's event delivery plays a part.
void press_key(KYBodyModeBase* mode, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    mode->key_press(&e);
}

// Waits (serving events) until the right mode has the handle or ms pass.
bool wait_for_mode(ReviewFixture& f, const QString& handle, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Each qWait serves the event loop for about 20 ms, which the pause's timeline needs in order
    // to advance; a plain sleep would block it.
    while (f.right_handle() != handle && clock.elapsed() < ms)
        QTest::qWait(20);
    // Reads the handle once more, so a change made during the last slice counts even when the time
    // has run out.
    return f.right_handle() == handle;
}

}  // namespace

TEST(KYBodyModeMarkupViewMaybeAdjust, WithoutEstimatorKeepsTheModelPinsValidatesAndShowsTheDialog)
{
    ReviewFixture f;
    ASSERT_FALSE(f.main->inq_session()->inq_using_body_model_estimator())
        << "this test is the path without the pose networks";
    BodySculpting::Skeleton* skeleton = f.main->inq_session()->inq_current_skeleton();
    ASSERT_NE(skeleton, nullptr);
    const auto joints_before = skeleton->inq_vertex_position_vector();
    // Unpins every joint and marks edge 8 invalid, the opposite of what is expected afterwards, so
    // the later checks can hold only if the stage did the work.
    skeleton->set_vertex_pinned_flag_all(false);
    skeleton->inq_edge(8u)->valid = false;

    // The spies are attached before the mode change because the signals are sent while it runs.
    auto finish = spy(f.main->inq_signals(), &KYBodySignals::showFinishMarkupDialog);
    auto stage2 = spy(f.main->inq_signals(), &KYBodySignals::setStage2ControlsBeenOn);
    auto gender = spy(f.main->inq_signals(), &KYBodySignals::showMaleFemaleDialog);
    // Gives the stack something to lose: the count of 0 below then shows that the stage cleared
    // it.
    f.main->inq_undo_stack()->push(new QUndoCommand(QStringLiteral("earlier")));

    // Everything below is read straight after this call, with no waiting: the initialiser, though
    // threaded, has finished by the time the mode change returns.
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), true));
    KYBodyModeMarkupViewMaybeAdjust* mode = f.review();
    ASSERT_TRUE(mode->inq_initialiser()->inq_threaded());
    // A missing estimator is not a failed run: the run counts as good and only the fitted flag
    // stays false.
    EXPECT_FALSE(mode->inq_initialiser()->inq_run_failed());
    EXPECT_FALSE(mode->inq_fitted());
    EXPECT_EQ(finish->count(), 1);
    EXPECT_TRUE(std::get<0>(finish->calls[0]));
    EXPECT_EQ(stage2->count(), 1);
    EXPECT_EQ(gender->count(), 0);  // no fit: the gender dialog is not touched
    EXPECT_EQ(f.main->inq_undo_stack()->count(), 0);

    // The model is the one marked up, every joint pinned but chest and pelvis.
    skeleton = f.main->inq_session()->inq_current_skeleton();
    // The skeleton is asked for again above, so the check doesn't rest on the pointer taken before
    // the stage ran.
    const auto joints_after = skeleton->inq_vertex_position_vector();
    ASSERT_EQ(joints_after.inq_no_points(), joints_before.inq_no_points());
    for (unsigned int j = 0; j < joints_after.inq_no_points(); ++j) {
        EXPECT_EQ(joints_after[j].x, joints_before[j].x) << j;
        EXPECT_EQ(skeleton->inq_vertex(j)->pinned_flag, j != 2 && j != 9) << "joint " << j;
    }
    EXPECT_TRUE(skeleton->inq_edge(8u)->valid);
    EXPECT_TRUE(mode->inq_greyscale());
    EXPECT_FALSE(mode->inq_draw_warped());
}

TEST(KYBodyModeMarkupViewMaybeAdjust, EighteenCurveOverlaysInTheBoneColours)
{
    ReviewFixture f;
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), true));
    KYBodyModeMarkupViewMaybeAdjust* mode = f.review();
    const auto& overlays = mode->inq_curve_overlays();
    ASSERT_EQ(overlays.size(), 18u);
    // Curves come in pairs, two to a bone: overlays 4 and 5 both take the colour of bone 6.
    const int bones[18] = {7, 7, 5, 5, 6, 6, 4, 4, 8, 8, 14, 14, 12, 12, 13, 13, 11, 11};
    const KYBodyColorDefs colours;
    const auto curves = f.main->inq_session()->inq_current_body_model()->inq_curves();
    ASSERT_EQ(curves.size(), 18u);
    int shown = 0;
    for (int i = 0; i < 18; ++i) {
        const KYBodyDrawCurveSpline* o = overlays[size_t(i)];
        EXPECT_EQ(o->color, colours.inq_edge_color(bones[i])) << i;
        EXPECT_EQ(o->line_width, 10.0);
        EXPECT_EQ(o->inq_draw_mode(), KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        EXPECT_FALSE(o->editable);
        // The cast is there only to pass the const overlay to the canvas's lookup; the overlay
        // isn't changed.
        EXPECT_TRUE(mode->inq_drawing_canvas()->inq_item_in_canvas(const_cast<KYBodyDrawCurveSpline*>(o)));
        // Each overlay shows its own curve of the model.
        EXPECT_EQ(o->spline.inq_no_segments(), curves[size_t(i)]->spline.inq_no_segments()) << i;
        // Checked in one direction only: a shown overlay must have a valid curve, while a valid
        // curve may still be hidden.
        if (o->m_visible) {
            ++shown;
            EXPECT_TRUE(curves[size_t(i)]->curve_valid) << i;
        }
    }
    // Keeps the loop's check on visible overlays from passing merely because none was visible.
    EXPECT_GT(shown, 0);

    // The joints over the fit: the current skeleton, hidden on request.
    KYBodyDrawSkeletonEdit* joints = mode->inq_skeleton_overlay();
    ASSERT_NE(joints, nullptr);
    EXPECT_TRUE(mode->inq_drawing_canvas()->inq_item_in_canvas(joints));
    EXPECT_TRUE(joints->m_visible);
    const auto* skeleton = f.main->inq_session()->inq_current_skeleton();
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(joints->skeleton.inq_vertex_position(j).x, skeleton->inq_vertex_position(j).x) << j;
        EXPECT_EQ(joints->skeleton.inq_vertex_position(j).y, skeleton->inq_vertex_position(j).y) << j;
    }

    // On the painted canvas, once the view has settled: a disc at every
    // joint shown, and the shown curves painted in their bones' colours.
    QTest::qWait(400);
    VQCanvas* drawing = mode->inq_drawing_canvas();
    QImage shot(drawing->width(), drawing->height(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Starting from full transparency makes an alpha above 0
    // mean that something was painted there.
    shot.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&shot);
        drawing->paint(&painter);
    }
    const QTransform view = drawing->inq_qtransform();
    int discs = 0;
    for (int j = 0; j < 16; ++j) {
        if (!joints->inq_joint_shown(j))
            continue;
        const QPointF at = view.map(skeleton->inq_vertex_position(j).to_qpointf());
        // Joints that the view maps outside the image have no pixel to read, so they are passed
        // over; the count below makes sure some remain.
        if (!shot.rect().contains(at.toPoint()))
            continue;
        ++discs;
        EXPECT_GT(qAlpha(shot.pixel(at.toPoint())), 0) << "joint " << j;
    }
    EXPECT_GT(discs, 0);
    int painted_curves = 0, in_colour = 0;
    for (int i = 0; i < 18; ++i) {
        const KYBodyDrawCurveSpline* o = overlays[size_t(i)];
        // The second test also protects front(), which must not be called on an empty list.
        if (!o->m_visible || o->visible_beziers.empty())
            continue;
        const auto& curve = o->visible_beziers.front();
        // The curve parameter counts segments, so half their number is the middle. Dividing by 2.0
        // keeps the fraction: three segments give 1.5, not 1.
        const QPointF at = view.map(curve.inq_position(curve.inq_no_segments() / 2.0).to_qpointf());
        if (!shot.rect().contains(at.toPoint()))
            continue;
        ++painted_curves;
        // fromRgba keeps the pixel's alpha, which the checks below need; fromRgb would report
        // every pixel as opaque.
        const QColor got = QColor::fromRgba(shot.pixel(at.toPoint()));
        EXPECT_GT(got.alpha(), 0) << "curve " << i;
        // Where no other curve or disc lies over it, its own colour.
        in_colour += got.alpha() == 255 && std::abs(got.red() - o->color.red()) <= 3 &&
                     std::abs(got.green() - o->color.green()) <= 3 && std::abs(got.blue() - o->color.blue()) <= 3;
    }
    EXPECT_GT(painted_curves, 0);
    // At least half must show their own colour, since curves and discs may overlap at the sampled
    // point: of 9 painted curves 5 are needed, as 2 * 4 falls short of 9.
    EXPECT_GE(2 * in_colour, painted_curves);

    // Each setter is followed by a draw, and the overlay's visible flag is read only after it.
    mode->set_show_skeleton(false);
    mode->draw();
    EXPECT_FALSE(joints->m_visible);
    mode->set_show_skeleton(true);
    mode->draw();
    EXPECT_TRUE(joints->m_visible);

    // Hidden curves stay hidden until the overlays are rebuilt.
    mode->set_show_curves(false);
    mode->draw();
    for (const KYBodyDrawCurveSpline* o : overlays)
        EXPECT_FALSE(o->m_visible);
    // Unlike the joints above, the curves don't come back with the switch and a draw.
    mode->set_show_curves(true);
    mode->draw();
    for (const KYBodyDrawCurveSpline* o : overlays)
        EXPECT_FALSE(o->m_visible);
}

TEST(KYBodyModeMarkupViewMaybeAdjust, MousePressOnlyPrints)
{
    ReviewFixture f;
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), true));
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Capturing starts only after the stage has been entered, because the comparison is exact and
    // output from the entry would spoil it.
    testing::internal::CaptureStdout();
    f.review()->mouse_press(&e);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mouse pressed \n");
    EXPECT_EQ(f.right_handle(), QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"));
}

TEST(KYBodyModeMarkupViewMaybeAdjust, KeysReturnEntersTheTargetAndSpaceTheCurveStage)
{
    {
        // Each key gets a controller of its own, since the first key press already leaves the
        // stage.
        ReviewFixture f;
        ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), true));
        press_key(f.review(), Qt::Key_Space);
        EXPECT_EQ(f.right_handle(), QStringLiteral("MARKUP_ADJUST_CURVE"));
    }
    {
        ReviewFixture f;
        ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), true));
        // Attached after the stage is entered, so only the changes caused by the key are counted.
        auto processing = spy(f.main->inq_session()->inq_mode_progress(), &KYBodyModeProgress::processing_changed);
        press_key(f.review(), Qt::Key_Return);
        // Return reaches the target within the key press, without the timed pause that accept goes
        // through.
        EXPECT_EQ(f.right_handle(), QStringLiteral("EDIT_SHAPE"));
        // The edit modes were rebuilt on the way (processing raised and lowered).
        EXPECT_GE(processing->count(), 2);
        EXPECT_FALSE(f.main->inq_session()->inq_mode_progress()->inq_processing());
    }
}

TEST(KYBodyModeMarkupViewMaybeAdjust, AcceptGoesThroughThePauseToTheShapeMode)
{
    ReviewFixture f;
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), true));
    auto stage = spy(f.main->inq_signals(), &KYBodySignals::gotoQMLMarkupStage);
    auto help = spy(f.main->inq_signals(), &KYBodySignals::hideHelpPanel);
    f.review()->go_to_next_mode();
    // Read before any events are served, so the pause is still the right mode here and its
    // timeline can be examined.
    EXPECT_EQ(f.right_handle(), QStringLiteral("MARKUP_VIEW"));
    ASSERT_EQ(stage->count(), 1);
    EXPECT_EQ(std::get<0>(stage->calls[0]), 6);
    EXPECT_EQ(help->count(), 1);
    KYBodyModeMarkupView* pause = f.pause();
    EXPECT_TRUE(pause->inq_armed());
    EXPECT_EQ(pause->inq_target_mode(), QStringLiteral("EDIT_SHAPE"));
    EXPECT_EQ(pause->inq_timeline().duration(), 1100);
    EXPECT_EQ(f.main->inq_undo_stack()->count(), 0);
    // The 10 seconds are only a ceiling for slow machines; the wait ends as soon as the mode
    // changes.
    EXPECT_TRUE(wait_for_mode(f, QStringLiteral("EDIT_SHAPE"), 10000));
}

TEST(KYBodyModeMarkupView, ArmedPauseEntersTheTargetAfterItsTimeline)
{
    ReviewFixture f;
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true));
    KYBodyModeMarkupView* pause = f.pause();
    // Armed before the stage is entered, because the draw on entry is what starts the timeline.
    pause->set_timeline(1100, QStringLiteral("EDIT_SHAPE"));
    QElapsedTimer clock;
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW"), true));
    clock.start();
    // The first draw started the pause.
    ASSERT_EQ(pause->inq_timeline().state(), QTimeLine::Running);
    QTest::qWait(200);
    // Starting a QTimeLine again sets its time back to 0, which would fall below this value and
    // fail the check after the second draw.
    const int at = pause->inq_timeline().currentTime();
    pause->draw();  // a second draw does not restart it
    EXPECT_GE(pause->inq_timeline().currentTime(), at);
    EXPECT_TRUE(wait_for_mode(f, QStringLiteral("EDIT_SHAPE"), 10000));
    // The clock was started after the entry, when the timeline was already running, so the bound
    // lies 50 ms under the 1100 ms pause.
    EXPECT_GE(clock.elapsed(), 1050);
    // Entering the target uses up the arming, so another pause needs set_timeline again.
    EXPECT_FALSE(pause->inq_armed());
}

TEST(KYBodyModeMarkupView, UnarmedPauseStays)
{
    ReviewFixture f;
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW"), true));
    KYBodyModeMarkupView* pause = f.pause();
    EXPECT_FALSE(pause->inq_armed());
    EXPECT_NE(pause->inq_timeline().state(), QTimeLine::Running);
    // Called by hand with no target set: the mode stays where it is and no session record is drawn
    // for.
    pause->move_to_edit();
    EXPECT_EQ(f.right_handle(), QStringLiteral("MARKUP_VIEW"));
    EXPECT_EQ(pause->inq_session_records_requested(), 0);
}

// The session-data request falls one time in four on the seeded generator;
// nothing else is written or sent.
TEST(KYBodyModeMarkupView, SessionRecordDrawFollowsTheSeededGenerator)
{
    for (int seed : {3, 11, 12345}) {
        HLXVisionLib::VSRand(seed);
        // Takes the first number after seeding as the forecast, using the same limit of one
        // quarter.
        const bool expected = HLXVisionLib::VRandUniform() < 0.25;
        ReviewFixture f;
        ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true));
        // The length hardly matters here: the call gives the pause its target, and the test calls
        // move_to_edit itself.
        f.pause()->set_timeline(1, QStringLiteral("EDIT_SHAPE"));
        ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW"), true));
        // Seeded again right before the move, so that numbers drawn while the fixture and the
        // modes were set up cannot shift the sequence: the move must see the number the forecast
        // used.
        HLXVisionLib::VSRand(seed);
        f.pause()->move_to_edit();
        EXPECT_EQ(f.pause()->inq_session_records_requested(), expected ? 1 : 0) << seed;
        EXPECT_EQ(f.right_handle(), QStringLiteral("EDIT_SHAPE"));
    }
    int fell = 0;
    // A fixed seed makes the count the same on each run.
    HLXVisionLib::VSRand(77);
    for (int i = 0; i < 4000; ++i)
        fell += KYBodyModeMarkupViewMaybeAdjust::draw_session_record();
    // Allows 880 to 1120 hits in 4000. The standard deviation of the share is about 0.007, so the
    // margin of 0.03 is more than four of them.
    EXPECT_NEAR(fell / 4000.0, 0.25, 0.03);
}
