// The navigator mode: the navigator canvas showing the whole picture with
// the frame of the main view following it, a drag of the frame (by hand and
// through the canvas item) moving the left and right views one event
// behind, a wheel notch shrinking the main view about its centre, keys and
// clicks doing nothing.
#include "Source/Modes/KYBodyModeNavigator.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyDrawNavigatorRect.h"
#include "Source/Canvas/VQCanvas.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using modetest::MainFixture;

namespace {

struct NavigatorFixture {
    MainFixture f;
    std::unique_ptr<modetest::CanvasItems> items = f.connect_items();
    KYBodyModeNavigator* nav = nullptr;

    NavigatorFixture()
    {
        f.open_picture(800, 600);
        EXPECT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true));
        EXPECT_TRUE(f.main->goto_navigator_mode(QStringLiteral("NAVIGATOR")));
        nav = dynamic_cast<KYBodyModeNavigator*>(f.main->inq_navigator_mode());
    }
    KYBodyCanvasViewManager* views() const { return f.main->inq_view_manager(); }
};

QWheelEvent notch(int delta)
{
    return QWheelEvent(QPointF(80, 60), QPointF(80, 60), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

}  // namespace

TEST(KYBodyModeNavigatorTest, FrameFollowsTheMainView)
{
    NavigatorFixture n;
    ASSERT_NE(n.nav, nullptr);
    EXPECT_EQ(n.nav->inq_handle(), QStringLiteral("NAVIGATOR"));
    KYBodyDrawNavigatorRect* frame = n.nav->inq_navigator_rect();
    ASSERT_NE(frame, nullptr);
    const VRect whole = n.items->navigator->inq_canvas()->inq_view_rect();
    const VRect r(VPoint2D(300, 200), 200, 150, 0.0);
    n.views()->set_view_rect(CHANGED_BY_VIEW_MANAGER, r);
    // The navigator canvas keeps showing the whole 800 x 600 picture.
    const VRect still = n.items->navigator->inq_canvas()->inq_view_rect();
    EXPECT_DOUBLE_EQ(still.center.x, whole.center.x);
    EXPECT_DOUBLE_EQ(still.height, whole.height);
    EXPECT_GE(still.width, 800.0 - 1e-9);
    EXPECT_GE(still.height, 600.0 - 1e-9);
    EXPECT_DOUBLE_EQ(n.nav->inq_view_rect().center.x, 300.0);
    EXPECT_DOUBLE_EQ(n.nav->inq_view_rect().width, 200.0);
    EXPECT_FALSE(frame->inq_rect_unset());
    EXPECT_DOUBLE_EQ(frame->rect.center.y, 200.0);
    EXPECT_DOUBLE_EQ(frame->rect.height, 150.0);
    EXPECT_TRUE(n.nav->end_mode(HLXVisionLib::VString("NULL")));
}

TEST(KYBodyModeNavigatorTest, DraggingTheFrameMovesTheLeftAndRightViews)
{
    NavigatorFixture n;
    ASSERT_NE(n.nav, nullptr);
    KYBodyDrawNavigatorRect* frame = n.nav->inq_navigator_rect();
    ASSERT_NE(frame, nullptr);
    n.views()->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(400, 300), 200, 150, 0.0));
    const VRect start = n.nav->inq_view_rect();
    const VRect right_before = n.items->right->inq_canvas()->inq_view_rect();
    const QTransform t = n.items->navigator->inq_canvas()->inq_qtransform();
    // Grabbed 30 right of the centre, then dragged by (-100, 50).
    frame->start_drag(t);
    frame->drag(t, QPointF(start.center.x + 30, start.center.y), true);
    frame->drag(t, QPointF(start.center.x - 70, start.center.y + 50), true);
    EXPECT_DOUBLE_EQ(frame->rect.center.x, start.center.x - 100);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    n.nav->mouse_move(&move);
    EXPECT_DOUBLE_EQ(n.nav->inq_view_rect().center.x, start.center.x - 100);
    EXPECT_DOUBLE_EQ(n.nav->inq_view_rect().center.y, start.center.y + 50);
    // Both main canvases now show the moved view.
    const VRect right_after = n.items->right->inq_canvas()->inq_view_rect();
    const VRect left_after = n.items->left->inq_canvas()->inq_view_rect();
    EXPECT_NEAR(right_after.center.x - right_before.center.x, -100.0, 1.0);
    EXPECT_NEAR(right_after.center.y - right_before.center.y, 50.0, 1.0);
    EXPECT_NEAR(left_after.center.x, right_after.center.x, 1.0);
    frame->end_drag(t);
    // Without a drag, moves leave the view alone.
    frame->drag(t, QPointF(0, 0), true);
    n.nav->mouse_move(&move);
    EXPECT_DOUBLE_EQ(n.nav->inq_view_rect().center.x, start.center.x - 100);
}

TEST(KYBodyModeNavigatorTest, WheelZoomsAboutTheCentreAndKeysDoNothing)
{
    NavigatorFixture n;
    ASSERT_NE(n.nav, nullptr);
    n.views()->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(400, 300), 408, 306, 0.0));
    const VRect before = n.nav->inq_view_rect();
    const VRect main_before = n.items->right->inq_canvas()->inq_view_rect();
    QWheelEvent wheel = notch(120);
    n.nav->wheel_moved(&wheel);
    const VRect after = n.nav->inq_view_rect();
    EXPECT_NEAR(after.width, before.width / 1.02, 1e-9);
    EXPECT_NEAR(after.height, before.height / 1.02, 1e-9);
    EXPECT_DOUBLE_EQ(after.center.x, before.center.x);
    EXPECT_DOUBLE_EQ(after.center.y, before.center.y);
    // The frame follows at once, and the main view shrinks with it.
    EXPECT_NEAR(n.nav->inq_navigator_rect()->rect.width, before.width / 1.02, 1e-9);
    const VRect main_after = n.items->right->inq_canvas()->inq_view_rect();
    EXPECT_NEAR(main_after.width / main_before.width, 1.0 / 1.02, 1e-3);
    EXPECT_NEAR(main_after.center.x, main_before.center.x, 0.5);
    // Keys and clicks over the navigator change nothing.
    for (int key : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_0}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        n.nav->key_press(&press);
    }
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    n.nav->mouse_press(&click);
    n.nav->mouse_double_click(&click);
    n.nav->mouse_release(&click);
    const VRect still = n.items->right->inq_canvas()->inq_view_rect();
    EXPECT_DOUBLE_EQ(still.width, main_after.width);
    EXPECT_DOUBLE_EQ(still.center.x, main_after.center.x);
}

// Through the navigator canvas item, as the window sends the events: a
// press on the frame off its centre and two moves; the main view follows
// the frame one event behind, the grabbed spot stays under the pointer.
TEST(KYBodyModeNavigatorTest, DragThroughTheCanvasItemFollowsOneEventBehind)
{
    NavigatorFixture n;
    ASSERT_NE(n.nav, nullptr);
    n.views()->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(400, 300), 200, 150, 0.0));
    KYBodyDrawNavigatorRect* frame = n.nav->inq_navigator_rect();
    ASSERT_NE(frame, nullptr);
    VQCanvas* canvas = n.items->navigator->inq_canvas();
    const QTransform t = canvas->inq_qtransform();
    auto send = [&](QEvent::Type type, const QPointF& picture_point, Qt::MouseButtons buttons) {
        QMouseEvent e(type, t.map(picture_point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(n.items->navigator, &e);
    };
    const VRect right0 = n.items->right->inq_canvas()->inq_view_rect();
    send(QEvent::MouseButtonPress, QPointF(430, 310), Qt::LeftButton);
    ASSERT_TRUE(frame->dragging);
    send(QEvent::MouseMove, QPointF(430, 310), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(380, 330), Qt::LeftButton);
    // The frame moved with the pointer; the main view is one move behind.
    EXPECT_NEAR(frame->rect.center.x, 350.0, 0.5);
    EXPECT_NEAR(frame->rect.center.y, 320.0, 0.5);
    EXPECT_NEAR(n.items->right->inq_canvas()->inq_view_rect().center.x, right0.center.x, 0.5);
    send(QEvent::MouseMove, QPointF(380, 330), Qt::LeftButton);
    EXPECT_NEAR(n.items->right->inq_canvas()->inq_view_rect().center.x, 350.0, 0.5);
    EXPECT_NEAR(n.items->left->inq_canvas()->inq_view_rect().center.y, 320.0, 0.5);
    send(QEvent::MouseButtonRelease, QPointF(380, 330), Qt::NoButton);
    EXPECT_FALSE(frame->dragging);
    // The navigator canvas itself did not move.
    EXPECT_NEAR(canvas->inq_view_rect().center.x, 400.0, 1e-9);
}
