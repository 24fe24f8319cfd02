// The before/after animation of the edit modes: its endless sine cycle, the
// overlays it hides while it plays and shows again after, the frames it puts
// on the canvas, and the undo stack stopping it.
#include "Source/Canvas/KYBodyDrawWarpAndPhotometricAnimation.h"

#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQColorDraw.h"
#include "Source/EditModes/KYBodyModeEditBase.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QTimeLine>
#include <QUndoStack>

#include <cmath>

using HLXVisionLib::VRect;
using modetest::MainFixture;

namespace {

struct AnimatedShape
{
    MainFixture f;
    std::unique_ptr<modetest::CanvasItems> items = f.connect_items();
    KYBodyModeEditBase* shape = nullptr;
    VQColorDraw* shown = new VQColorDraw(Qt::red);
    VQColorDraw* hidden = new VQColorDraw(Qt::blue);

    AnimatedShape()
    {
        f.open_picture(400, 300);
        f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
        f.main->new_canvas_image(items->right, VRect());
        shape = qobject_cast<KYBodyModeEditBase*>(f.main->inq_right_mode());
        hidden->m_visible = false;
        items->right->inq_canvas()->add(shown);
        items->right->inq_canvas()->add(hidden);
    }
};

}  // namespace

TEST(KYBodyDrawWarpAndPhotometricAnimationTest, EndlessSineCycle)
{
    MainFixture f;
    auto* shape = qobject_cast<KYBodyModeEditBase*>(f.main->find_mode(QStringLiteral("EDIT_SHAPE"), RIGHT_IMAGE));
    ASSERT_NE(shape, nullptr);
    KYBodyDrawWarpAndPhotometricAnimation* animation = shape->inq_animation();
    ASSERT_NE(animation, nullptr);
    const QTimeLine* line = animation->inq_timeline();
    EXPECT_EQ(line->duration(), 3000);
    EXPECT_EQ(line->loopCount(), 0);
    EXPECT_EQ(line->curveShape(), QTimeLine::SineCurve);
    // (sin(2 pi x - pi / 2) + 1) / 2: before at the ends, after in the middle.
    for (double x : {0.0, 0.125, 0.25, 0.5, 0.75, 1.0})
        EXPECT_NEAR(line->valueForTime(int(std::lround(x * 3000))), (std::sin(2 * M_PI * x - M_PI / 2) + 1) / 2, 1e-3)
            << x;
    animation->set_animation_length(6000);
    EXPECT_EQ(line->duration(), 6000);
    EXPECT_FALSE(shape->inq_animation_running());
}

TEST(KYBodyDrawWarpAndPhotometricAnimationTest, OverlaysHiddenWhilePlayingAndAllShownAfter)
{
    AnimatedShape a;
    ASSERT_NE(a.shape, nullptr);
    auto animating = modetest::spy(a.f.main->inq_signals(), &KYBodySignals::setAnimating);
    a.f.main->startOrStopAnimation();
    ASSERT_TRUE(a.shape->inq_animation_running());
    EXPECT_FALSE(a.shown->m_visible);
    EXPECT_FALSE(a.hidden->m_visible);
    EXPECT_EQ(a.shape->inq_animation()->inq_timeline()->state(), QTimeLine::Running);

    // Starting again does not restart the cycle.
    QTimeLine* line = const_cast<QTimeLine*>(a.shape->inq_animation()->inq_timeline());
    line->setCurrentTime(700);
    a.shape->inq_animation()->start_animation();
    EXPECT_EQ(line->currentTime(), 700);

    a.f.main->startOrStopAnimation();
    EXPECT_FALSE(a.shape->inq_animation_running());
    EXPECT_TRUE(a.shown->m_visible);
    EXPECT_TRUE(a.hidden->m_visible);
    EXPECT_NE(line->state(), QTimeLine::Running);
    a.shape->inq_animation()->stop_animation();  // idle: nothing
    EXPECT_TRUE(a.hidden->m_visible);
    ASSERT_EQ(animating->count(), 2);
    EXPECT_TRUE(std::get<0>(animating->calls[0]));
    EXPECT_FALSE(std::get<0>(animating->calls[1]));
}

TEST(KYBodyDrawWarpAndPhotometricAnimationTest, FramesReachTheCanvasAndTheModeWaits)
{
    AnimatedShape a;
    ASSERT_NE(a.shape, nullptr);
    a.shape->update_canvas_image();
    const qint64 edited = a.f.main->inq_right_image_canvas()->inq_pixmap().cacheKey();
    a.shape->start_animation();
    // The mode's own rendering waits while the animation plays.
    a.shape->update_canvas_image();
    EXPECT_EQ(a.f.main->inq_right_image_canvas()->inq_pixmap().cacheKey(), edited);
    for (double value : {0.0, 0.5, 1.0}) {
        const qint64 before = a.f.main->inq_right_image_canvas()->inq_pixmap().cacheKey();
        a.shape->inq_animation()->draw_frame(value);
        const QPixmap& frame = a.f.main->inq_right_image_canvas()->inq_pixmap();
        EXPECT_FALSE(frame.isNull());
        EXPECT_NE(frame.cacheKey(), before) << value;
    }
    // Stopping renders the edited picture again.
    const qint64 last_frame = a.f.main->inq_right_image_canvas()->inq_pixmap().cacheKey();
    a.shape->stop_animation();
    EXPECT_NE(a.f.main->inq_right_image_canvas()->inq_pixmap().cacheKey(), last_frame);
}

TEST(KYBodyDrawWarpAndPhotometricAnimationTest, AnUndoStackChangeStopsIt)
{
    AnimatedShape a;
    ASSERT_NE(a.shape, nullptr);
    a.shape->start_animation();
    a.f.main->gotoRightMode(QStringLiteral("EDIT_TOOLS"));
    EXPECT_FALSE(a.shape->inq_animation_running());
    EXPECT_EQ(a.f.main->inq_undo_stack()->count(), 1);
}
