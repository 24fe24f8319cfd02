// The overlay canvas items and their controller as the user drives them:
// Ctrl-drag panning of all views, two-finger pinches and three-finger pans,
// a tap's press, release and delayed leave, wheel zoom, Ctrl on the
// navigator, painting under the canvas visibility, and input that must
// change nothing (before initialise, items of no size, coincident fingers).
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"
#include "tests/Source/Canvas/CanvasTestSupport.h"

#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCursor.h"
#include "Source/Canvas/VQColorDraw.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTouchDevice>
#include <QTouchEvent>

#include <cmath>

using canvasitems::Items;
using canvastest::CallLog;
using canvastest::ProbeDraw;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

constexpr int pic_w = 800, pic_h = 600;

QTouchDevice* touch_device()
{
    static QTouchDevice* device = QTest::createTouchDevice();
    return device;
}

// A touch event of the item with the fingers at now, each started at start.
QTouchEvent touch(QEvent::Type type, const std::vector<QPointF>& now, const std::vector<QPointF>& start,
                  Qt::TouchPointStates states)
{
    QList<QTouchEvent::TouchPoint> points;
    for (std::size_t i = 0; i < now.size(); ++i) {
        QTouchEvent::TouchPoint p{int(i)};
        p.setPos(now[i]);
        p.setScenePos(now[i]);
        p.setScreenPos(now[i]);
        p.setStartPos(start[i]);
        p.setState(states);
        points.append(p);
    }
    return QTouchEvent(type, touch_device(), Qt::NoModifier, states, points);
}

void send(QObject* to, QEvent* e)
{
    QCoreApplication::sendEvent(to, e);
}

bool finite(const VRect& r)
{
    return std::isfinite(r.center.x) && std::isfinite(r.center.y) && std::isfinite(r.width) &&
           std::isfinite(r.height);
}

// Items with a picture open, both canvases shown, and the right view at
// scale 2 (200 x 150 picture pixels in the 400 x 300 canvas).
struct Zoomed : Items {
    Zoomed()
    {
        open(canvasitems::ramp_picture(pic_w, pic_h));
        views()->set_canvas_visibility("BOTH_CANVASES");
        views()->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(400, 300), 200, 150, 0.0));
    }
};

}  // namespace

// Ctrl-drag by (+30, 0) widget pixels at scale 2 moves every canvas's view
// 15 picture pixels to the left; the closed hand shows while dragging.
TEST(KYBodyCanvas, CtrlDragPansAllViews)
{
    Zoomed items;
    ASSERT_NEAR(items.right->inq_canvas()->inq_transform().inq_scale(), 2.0, 1e-9);
    const VRect left0 = Items::view(items.left), right0 = Items::view(items.right),
                nav0 = Items::view(items.navigator), frame0 = items.main->inq_navigator_mode()->inq_view_rect();
    KYBodyCursor* cursor = items.main->inq_cursor();
    const int cursors = cursor->inq_count();

    QMouseEvent press = canvastest::mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton,
                                          Qt::LeftButton, Qt::ControlModifier);
    send(items.right, &press);
    EXPECT_TRUE(items.right->inq_controller()->inq_panning());
    EXPECT_EQ(cursor->inq_count(), cursors + 1);
    QMouseEvent move = canvastest::drag_move(QPointF(130, 100), Qt::ControlModifier);
    send(items.right, &move);

    for (auto [item, before] : {std::pair{items.left, left0}, {items.right, right0}}) {
        const VRect now = Items::view(item);
        EXPECT_NEAR(now.center.x, before.center.x - 15.0, 1e-6) << item->objectName().toStdString();
        EXPECT_NEAR(now.center.y, before.center.y, 1e-6) << item->objectName().toStdString();
    }
    // The navigator keeps showing the whole picture; its frame of the main
    // view moves with the pan.
    const VRect frame = items.main->inq_navigator_mode()->inq_view_rect();
    EXPECT_NEAR(frame.center.x, frame0.center.x - 15.0, 1e-6);
    EXPECT_NEAR(frame.center.y, frame0.center.y, 1e-6);
    const VRect nav = Items::view(items.navigator);
    EXPECT_DOUBLE_EQ(nav.center.x, nav0.center.x);
    EXPECT_DOUBLE_EQ(nav.height, nav0.height);

    // Released with Ctrl still held: one cursor popped; the pan is over.
    QMouseEvent release = canvastest::mouse(QEvent::MouseButtonRelease, QPointF(130, 100), Qt::LeftButton,
                                            Qt::NoButton, Qt::ControlModifier);
    send(items.right, &release);
    EXPECT_FALSE(items.right->inq_controller()->inq_panning());
    EXPECT_EQ(cursor->inq_count(), cursors);
}

// A Ctrl-press on the right canvas starts a pan and never drags a drawable;
// on the navigator, where panning is off, it is a plain press that drags it.
TEST(KYBodyCanvas, CtrlPressOnTheNavigatorIsAPlainPress)
{
    Zoomed items;
    CallLog log;
    // Off the navigator's frame of the main view, which would take the press.
    const QPointF nav_point = items.navigator->inq_canvas()->inq_qtransform().inverted().map(QPointF(10, 10));
    items.navigator->inq_canvas()->add(new ProbeDraw("nav", nav_point, Qt::red, &log));
    const QPointF right_point = items.right->inq_canvas()->inq_qtransform().inverted().map(QPointF(200, 150));
    items.right->inq_canvas()->add(new ProbeDraw("right", right_point, Qt::red, &log));

    QMouseEvent nav_press = canvastest::mouse(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton,
                                              Qt::LeftButton, Qt::ControlModifier);
    send(items.navigator, &nav_press);
    EXPECT_FALSE(items.navigator->inq_controller()->inq_panning());
    EXPECT_NE(std::find(log.begin(), log.end(), "nav:start_drag"), log.end());

    QMouseEvent right_press = canvastest::mouse(QEvent::MouseButtonPress, QPointF(200, 150), Qt::LeftButton,
                                                Qt::LeftButton, Qt::ControlModifier);
    send(items.right, &right_press);
    EXPECT_TRUE(items.right->inq_controller()->inq_panning());
    EXPECT_EQ(std::find(log.begin(), log.end(), "right:start_drag"), log.end());
}

// Finger distances of 100, 110 and 121 pixels give two zooms by 1.1; the
// first event only records the scale, and the picture point under the
// fingers' midpoint stays under it.
TEST(KYBodyCanvas, PinchZoomsByTheDistanceRatio)
{
    Zoomed items;
    const QPointF a0(150, 150), b0(250, 150);
    const QPointF mid(200, 150);
    const VPoint2D under = items.right->inq_canvas()->inq_canvas_position(VPoint2D(mid.x(), mid.y()));
    const double h0 = Items::view(items.right).height;

    QTouchEvent begin = touch(QEvent::TouchBegin, {a0, b0}, {a0, b0}, Qt::TouchPointPressed);
    send(items.right, &begin);
    EXPECT_NEAR(Items::view(items.right).height, h0, 1e-9);

    double h = h0;
    for (double d : {110.0, 121.0}) {
        QTouchEvent update = touch(QEvent::TouchUpdate, {mid - QPointF(d / 2, 0), mid + QPointF(d / 2, 0)},
                                   {a0, b0}, Qt::TouchPointMoved);
        send(items.right, &update);
        const double now = Items::view(items.right).height;
        EXPECT_NEAR(h / now, 1.1, 1e-9) << d;
        h = now;
        const VPoint2D p = items.right->inq_canvas()->inq_canvas_position(VPoint2D(mid.x(), mid.y()));
        EXPECT_NEAR(p.x, under.x, 1e-6);
        EXPECT_NEAR(p.y, under.y, 1e-6);
        // The left canvas follows.
        EXPECT_NEAR(Items::view(items.left).height, now, 1e-6);
    }
}

// Fingers that start at one point, or come together, give no zoom and no
// view that is not finite.
TEST(KYBodyCanvas, CoincidentFingersChangeNothing)
{
    Zoomed items;
    const VRect before = Items::view(items.right);
    const QPointF p(200, 150);
    QTouchEvent begin = touch(QEvent::TouchBegin, {p, p}, {p, p}, Qt::TouchPointPressed);
    send(items.right, &begin);
    QTouchEvent apart = touch(QEvent::TouchUpdate, {p - QPointF(20, 0), p + QPointF(20, 0)}, {p, p},
                              Qt::TouchPointMoved);
    send(items.right, &apart);
    const QPointF a(150, 150), b(250, 150);
    QTouchEvent together = touch(QEvent::TouchUpdate, {p, p}, {a, b}, Qt::TouchPointMoved);
    send(items.right, &together);
    EXPECT_TRUE(finite(Items::view(items.right)));
    EXPECT_NEAR(Items::view(items.right).height, before.height, 1e-9);
    EXPECT_NEAR(Items::view(items.right).center.x, before.center.x, 1e-9);
}

// Three fingers pan: the first event records their centre, the next moves
// the views by the centre's motion over the scale.
TEST(KYBodyCanvas, ThreeFingersPan)
{
    Zoomed items;
    const std::vector<QPointF> start = {{100, 100}, {200, 100}, {150, 200}};
    QTouchEvent begin = touch(QEvent::TouchBegin, start, start, Qt::TouchPointPressed);
    send(items.right, &begin);
    const VRect before = Items::view(items.right);
    const VRect left_before = Items::view(items.left);
    std::vector<QPointF> moved;
    for (const QPointF& p : start)
        moved.push_back(p + QPointF(12, -8));
    QTouchEvent update = touch(QEvent::TouchUpdate, moved, start, Qt::TouchPointMoved);
    send(items.right, &update);
    // The picture follows the fingers: the view moves the other way, by
    // (12, -8) / 2 picture pixels.
    EXPECT_NEAR(Items::view(items.right).center.x, before.center.x - 6.0, 1e-6);
    EXPECT_NEAR(Items::view(items.right).center.y, before.center.y + 4.0, 1e-6);
    EXPECT_NEAR(Items::view(items.left).center.x, left_before.center.x - 6.0, 1e-6);
    EXPECT_NEAR(Items::view(items.right).height, before.height, 1e-9);
}

// A tap: a press and a release on the drawable under the finger, then, a
// second later, a leave (the mode gives the keyboard back to QML). A new
// touch within the second cancels the pending leave.
TEST(KYBodyCanvas, TapGivesPressReleaseAndALeaveASecondLater)
{
    Zoomed items;
    CallLog log;
    const QPointF at(200, 150);
    items.right->inq_canvas()->add(
        new ProbeDraw("probe", items.right->inq_canvas()->inq_qtransform().inverted().map(at), Qt::red, &log));
    QSignalSpy leaves(items.main->inq_signals(), &KYBodySignals::returnKeyboardFocusToQML);

    auto tap = [&] {
        QTouchEvent begin = touch(QEvent::TouchBegin, {at}, {at}, Qt::TouchPointPressed);
        send(items.right, &begin);
        QTouchEvent end = touch(QEvent::TouchEnd, {at}, {at}, Qt::TouchPointReleased);
        send(items.right, &end);
    };
    // The waits are checked against a clock: a busy machine may return from
    // one late, and a check of "not yet" is made only while it still holds.
    QElapsedTimer since_tap;
    tap();
    since_tap.start();
    EXPECT_NE(std::find(log.begin(), log.end(), "probe:start_drag"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "probe:end_drag"), log.end());
    EXPECT_EQ(leaves.count(), 0);
    QTest::qWait(400);
    if (since_tap.elapsed() < 900) {
        EXPECT_EQ(leaves.count(), 0);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaves.count() == 1; }, 3000));
    EXPECT_GE(since_tap.elapsed(), 1000);

    // A second tap 0.5 s after the first: one leave, a second after the last.
    tap();
    QTest::qWait(500);
    tap();
    since_tap.start();
    QTest::qWait(700);
    if (since_tap.elapsed() < 900) {
        EXPECT_EQ(leaves.count(), 1);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaves.count() == 2; }, 3000));
    EXPECT_GE(since_tap.elapsed(), 1000);
    EXPECT_EQ(leaves.count(), 2);
}

// One wheel notch forward zooms every view in by 0.98; a notch back by 1.02.
TEST(KYBodyCanvas, WheelNotchZooms)
{
    Zoomed items;
    const double h0 = Items::view(items.right).height;
    QWheelEvent forward(QPointF(200, 150), QPointF(200, 150), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    send(items.right, &forward);
    EXPECT_NEAR(Items::view(items.right).height, h0 * 0.98, 1e-6);
    EXPECT_NEAR(Items::view(items.left).height, h0 * 0.98, 1e-6);
    QWheelEvent back(QPointF(200, 150), QPointF(200, 150), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    send(items.right, &back);
    EXPECT_NEAR(Items::view(items.right).height, h0 * 0.98 * 1.02, 1e-6);
}

// Input switched off is dropped; switched on again it is acted on.
TEST(KYBodyCanvas, ReceiveFlagGatesInput)
{
    Zoomed items;
    const double h0 = Items::view(items.right).height;
    items.right->set_receive_mouse_events(false);
    QWheelEvent notch(QPointF(200, 150), QPointF(200, 150), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    send(items.right, &notch);
    EXPECT_NEAR(Items::view(items.right).height, h0, 1e-9);
    items.right->set_receive_mouse_events(true);
    send(items.right, &notch);
    EXPECT_NEAR(Items::view(items.right).height, h0 * 0.98, 1e-6);
}

// Events before initialise, and pans and pinches on items of no size,
// change nothing and give no view that is not finite.
TEST(KYBodyCanvas, InputBeforeInitialiseOrWithoutSizeChangesNothing)
{
    {
        KYBodyCanvas bare;
        bare.setSize(QSizeF(100, 100));
        QMouseEvent press = canvastest::press(QPointF(10, 10));
        QMouseEvent move = canvastest::drag_move(QPointF(20, 10));
        QWheelEvent notch(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier);
        QTouchEvent tap = touch(QEvent::TouchBegin, {QPointF(5, 5)}, {QPointF(5, 5)}, Qt::TouchPointPressed);
        for (QEvent* e : std::initializer_list<QEvent*>{&press, &move, &notch, &key, &tap})
            send(&bare, e);
        bare.touch_leave_event();
        EXPECT_EQ(bare.inq_canvas(), nullptr);
        EXPECT_EQ(bare.inq_controller(), nullptr);
        QImage img(100, 100, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter painter(&img);
        bare.paint(&painter);
        painter.end();
        EXPECT_EQ(img.pixel(50, 50), qRgba(0, 0, 0, 0));
    }
    {
        Items items(nullptr, QSizeF(0, 0), QSizeF(0, 0));
        items.open(canvasitems::ramp_picture(pic_w, pic_h));
        const QPointF a(1, 1), b(3, 1);
        QTouchEvent begin = touch(QEvent::TouchBegin, {a, b}, {a, b}, Qt::TouchPointPressed);
        send(items.right, &begin);
        QTouchEvent update = touch(QEvent::TouchUpdate, {a, b + QPointF(5, 0)}, {a, b}, Qt::TouchPointMoved);
        send(items.right, &update);
        items.right->inq_controller()->panEvent(VPoint2D(5, 5));
        QMouseEvent press = canvastest::mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton,
                                              Qt::ControlModifier);
        send(items.right, &press);
        QMouseEvent move = canvastest::drag_move(b, Qt::ControlModifier);
        send(items.right, &move);
        for (KYBodyCanvas* item : {items.left, items.right, items.navigator})
            EXPECT_TRUE(finite(Items::view(item)) || Items::view(item).inq_is_empty());
    }
}

// The left overlay paints nothing while only the right canvas shows, and
// its drawables once both do; the navigator always paints.
TEST(KYBodyCanvas, PaintsUnderTheCanvasVisibility)
{
    Zoomed items;
    CallLog log;
    for (KYBodyCanvas* item : {items.left, items.navigator}) {
        const QPointF at = item->inq_canvas()->inq_qtransform().inverted().map(QPointF(40, 40));
        item->inq_canvas()->add(new ProbeDraw(item->objectName().toStdString(), at, Qt::green, &log));
    }
    auto painted = [](KYBodyCanvas* item) {
        QImage img(int(item->width()), int(item->height()), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter painter(&img);
        item->paint(&painter);
        painter.end();
        return QColor::fromRgba(img.pixel(40, 40)) == QColor(Qt::green);
    };
    items.views()->set_canvas_visibility("RIGHT_CANVAS_ONLY");
    EXPECT_FALSE(painted(items.left));
    EXPECT_TRUE(painted(items.navigator));
    items.views()->set_canvas_visibility("BOTH_CANVASES");
    EXPECT_TRUE(painted(items.left));
}

// While the view manager animates, resizing the right canvas does not refit
// its view; at rest it does, and the navigator mode follows.
TEST(KYBodyCanvas, ResizeDuringAnAnimationKeepsTheView)
{
    Zoomed items;
    items.views()->animate_to_canvas_view(VRect(VPoint2D(300, 300), 200, 150, 0.0), false, 500);
    ASSERT_TRUE(items.views()->inq_view_rect_changing());
    items.views()->inq_time_line().setPaused(true);
    const VQViewTransform before = items.right->inq_canvas()->inq_transform();
    items.right->resize_content(200, 300);
    EXPECT_EQ(items.right->inq_canvas()->width(), 200);
    EXPECT_DOUBLE_EQ(items.right->inq_canvas()->inq_transform().inq_scale(), before.inq_scale());
    items.views()->inq_time_line().stop();

    items.right->resize_content(400, 150);
    EXPECT_EQ(items.right->inq_canvas()->height(), 150);
    EXPECT_NE(items.right->inq_canvas()->inq_transform().inq_scale(), before.inq_scale());
    EXPECT_NEAR(items.main->inq_navigator_mode()->inq_view_rect().height, Items::view(items.right).height, 1e-6);
}

// A middle-button press reaches no mode handler and is passed on (ignored),
// yet still hit-tests and starts the drawable's drag; a right press goes to
// the mode as a plain press.
TEST(KYBodyCanvas, MiddlePressIsIgnoredButStillHitTests)
{
    Zoomed items;
    CallLog log;
    const QPointF at(120, 80);
    items.right->inq_canvas()->add(
        new ProbeDraw("probe", items.right->inq_canvas()->inq_qtransform().inverted().map(at), Qt::red, &log));
    QMouseEvent middle = canvastest::mouse(QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton);
    middle.setAccepted(true);
    QCoreApplication::sendEvent(items.right->inq_canvas(), &middle);
    EXPECT_FALSE(middle.isAccepted());
    EXPECT_NE(std::find(log.begin(), log.end(), "probe:start_drag"), log.end());
    EXPECT_FALSE(items.right->inq_controller()->inq_panning());
}

// Releasing after a Ctrl-drag with Ctrl let go restores the original cursor;
// the Ctrl key itself shows the open hand and its release takes it away.
TEST(KYBodyCanvas, CursorsOfTheCtrlKeyAndPan)
{
    Zoomed items;
    KYBodyCursor* cursor = items.main->inq_cursor();
    ASSERT_EQ(cursor->inq_count(), 0);
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    send(items.right, &ctrl);
    EXPECT_EQ(cursor->inq_count(), 1);
    QMouseEvent press = canvastest::mouse(QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton,
                                          Qt::LeftButton, Qt::ControlModifier);
    send(items.right, &press);
    EXPECT_EQ(cursor->inq_count(), 2);
    QMouseEvent release = canvastest::mouse(QEvent::MouseButtonRelease, QPointF(60, 50), Qt::LeftButton,
                                            Qt::NoButton, Qt::NoModifier);
    send(items.right, &release);
    EXPECT_EQ(cursor->inq_count(), 0);

    send(items.right, &ctrl);
    EXPECT_EQ(cursor->inq_count(), 1);
    QKeyEvent ctrl_up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    send(items.right, &ctrl_up);
    EXPECT_EQ(cursor->inq_count(), 0);

    // The navigator, where panning is off, shows no hand for Ctrl.
    send(items.navigator, &ctrl);
    EXPECT_EQ(cursor->inq_count(), 0);
}

// The controller's zooms: s widget pixels per picture pixel about the view's
// centre, by the picture item's pixmap size, the whole picture, the pixmap's
// rectangle, and a new picture rectangle.
TEST(KYBodyCanvas, ControllerZooms)
{
    Zoomed items;
    KYBodyCanvasController* c = items.right->inq_controller();
    const VPoint2D centre = Items::view(items.right).center;
    c->zoom_to_scale(4.0);
    EXPECT_NEAR(items.right->inq_canvas()->inq_transform().inq_scale(), 4.0, 1e-9);
    EXPECT_NEAR(Items::view(items.right).center.x, centre.x, 1e-6);
    EXPECT_NEAR(Items::view(items.right).center.y, centre.y, 1e-6);

    c->zoom_fit();
    EXPECT_NEAR(Items::view(items.right).height, pic_h, 1e-6);

    // The pixmap the mode rendered is 400 x 300: scale 1 shows 400 x 300
    // picture pixels of the 400 x 300 canvas.
    ASSERT_EQ(items.right_image->inq_pixmap().width(), 400);
    c->zoom_to_image_scale(2.0);
    EXPECT_NEAR(Items::view(items.right).height, 150.0, 1e-6);
    c->center_canvas();
    EXPECT_NEAR(Items::view(items.right).center.x, 200.0, 1e-6);
    EXPECT_NEAR(Items::view(items.right).height, 300.0, 1e-6);

    c->zoom_by(2.0);
    EXPECT_NEAR(Items::view(items.right).height, 150.0, 1e-6);
    for (double bad : {0.0, -1.0, std::nan("")}) {
        c->zoom_to_scale(bad);
        c->zoom_by(bad);
        EXPECT_NEAR(Items::view(items.right).height, 150.0, 1e-6) << bad;
    }

    c->new_image(VRect(pic_w, pic_h));
    EXPECT_NEAR(Items::view(items.right).height, pic_h, 1e-6);
    EXPECT_TRUE(items.main->inq_main_mode()->inq_ready_to_draw());
}

// Without a project the display objects are one dark fill of the view.
TEST(KYBodyCanvas, NoProjectShowsTheDarkFill)
{
    Items items;
    items.main->goto_right_mode("MARKUP_SKELETON", true);
    const std::vector<VQDraw*>& draws = items.right->inq_canvas()->inq_draws();
    ASSERT_EQ(draws.size(), 1u);
    auto* fill = dynamic_cast<VQColorDraw*>(draws.front());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->color, QColor(45, 45, 45, 255));
    // Rebuilding replaces it rather than adding another.
    items.right->inq_controller()->update_display_objects();
    EXPECT_EQ(items.right->inq_canvas()->inq_draws().size(), 1u);
}

// Keys reach the mode through the item: "+" zooms every view in by 1.1 and
// "-" out; in the face stage "2" is left unaccepted and zooms nothing.
TEST(KYBodyCanvas, ZoomKeysThroughTheItem)
{
    Zoomed items;
    const double h0 = Items::view(items.right).height;
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, "+");
    send(items.right, &plus);
    EXPECT_NEAR(Items::view(items.right).height, h0 / 1.1, 1e-6);
    EXPECT_NEAR(Items::view(items.left).height, h0 / 1.1, 1e-6);
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, "-");
    send(items.right, &minus);
    EXPECT_NEAR(Items::view(items.right).height, h0, 1e-6);

    Items face;
    face.open(canvasitems::ramp_picture(pic_w, pic_h), "MARKUP_FACE");
    face.views()->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(400, 300), 200, 150, 0.0));
    QKeyEvent two(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2");
    send(face.right, &two);
    EXPECT_FALSE(two.isAccepted());
    EXPECT_FALSE(face.views()->inq_view_rect_changing());
    EXPECT_NEAR(Items::view(face.right).height, 150.0, 1e-6);
}

// Hovering passes a button-less move: the drawable under the pointer is hit
// and not dragged; a hover leave gives the keyboard back to QML.
TEST(KYBodyCanvas, HoverMovesHitAndLeaveReturnsTheKeyboard)
{
    Zoomed items;
    CallLog log;
    const QPointF at(220, 160);
    items.right->inq_canvas()->add(
        new ProbeDraw("probe", items.right->inq_canvas()->inq_qtransform().inverted().map(at), Qt::red, &log));
    QSignalSpy leaves(items.main->inq_signals(), &KYBodySignals::returnKeyboardFocusToQML);
    QHoverEvent enter(QEvent::HoverEnter, at, QPointF(-1, -1));
    send(items.right, &enter);
    QHoverEvent move(QEvent::HoverMove, at, QPointF(0, 0));
    send(items.right, &move);
    EXPECT_NE(std::find(log.begin(), log.end(), "probe:hit"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "probe:drag"), log.end());
    EXPECT_EQ(leaves.count(), 0);
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), at);
    send(items.right, &leave);
    EXPECT_EQ(leaves.count(), 1);
}

// An item initialised without a controller or picture item (as a QML file
// might be run alone) takes every kind of input and paints without a mode;
// a second initialise is refused.
TEST(KYBodyCanvas, InitialisedWithoutAControllerTakesInput)
{
    KYBodyCanvas item;
    item.setSize(QSizeF(120, 90));
    item.initialise(nullptr, nullptr);
    ASSERT_NE(item.inq_canvas(), nullptr);
    VQCanvas* canvas = item.inq_canvas();
    ASSERT_EQ(canvas->inq_draws().size(), 1u);  // the dark fill
    item.initialise(nullptr, nullptr);
    EXPECT_EQ(item.inq_canvas(), canvas);

    QMouseEvent press = canvastest::mouse(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton,
                                          Qt::LeftButton, Qt::ControlModifier);
    QMouseEvent move = canvastest::drag_move(QPointF(30, 10), Qt::ControlModifier);
    QMouseEvent release = canvastest::release(QPointF(30, 10));
    QWheelEvent notch(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QHoverEvent hover(QEvent::HoverMove, QPointF(5, 5), QPointF(4, 4));
    const QPointF a(20, 20), b(60, 20), c(40, 60);
    QTouchEvent pinch = touch(QEvent::TouchBegin, {a, b}, {a, b}, Qt::TouchPointPressed);
    QTouchEvent pan = touch(QEvent::TouchUpdate, {a, b, c}, {a, b, c}, Qt::TouchPointMoved);
    for (QEvent* e : std::initializer_list<QEvent*>{&press, &move, &release, &notch, &key, &hover, &pinch, &pan})
        send(&item, e);
    item.resize_content(200, 100);
    EXPECT_EQ(canvas->width(), 200);
    item.set_pixmap(nullptr, 1.0);
    item.update(QRect());
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    item.paint(&painter);
    painter.end();
    EXPECT_EQ(img.pixel(50, 50), qRgba(0, 0, 0, 0));
}
