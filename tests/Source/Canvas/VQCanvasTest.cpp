// The drawable canvas: its list and ownership of drawables, the hit search,
// the paint order (painted into a picture and read back by pixels) and the
// controller's drag protocol.
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQCanvasController.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace canvastest;

namespace {

// A drawable with nothing but the required overrides.
class BareDraw : public VQDraw
{
public:
    void paint(QPainter&, const QTransform&) override {}
    void update(const QTransform&) override {}
    int inq_type() override { return 0; }
};

}  // namespace

// Ownership moves back and forth in this test: add gives a drawable to the canvas, while remove
// and release_from_canvas return it to the caller. The deletion flags show at the end who was left
// to delete what.
TEST(VQCanvas, HoldsEachDrawableOnceAndOwnsIt)
{
    auto canvas = make_canvas(100, 100);
    CallLog log;
    bool a_deleted = false, b_deleted = false, c_deleted = false;
    auto* a = new ProbeDraw("a", QPointF(0, 0), Qt::red, &log, &a_deleted);
    auto* b = new ProbeDraw("b", QPointF(0, 0), Qt::red, &log, &b_deleted);
    auto* c = new ProbeDraw("c", QPointF(0, 0), Qt::red, &log, &c_deleted);
    // Null pointers and repeats go in through both overloads. Of the six pointers offered here
    // (null, a, a, b, null, b) two distinct drawables must remain, so the list can be walked
    // without null checks and no drawable is deleted twice.
    canvas->add(nullptr);
    canvas->add(a);
    canvas->add(a);
    canvas->add(std::vector<VQDraw*>{b, nullptr, b});
    ASSERT_EQ(canvas->inq_draws().size(), 2u);
    EXPECT_EQ(a->inq_canvas(), canvas.get());
    EXPECT_TRUE(canvas->inq_item_in_canvas(b));
    EXPECT_FALSE(canvas->inq_item_in_canvas(c));

    // Removing hands the drawable back; one not held gives null.
    EXPECT_EQ(canvas->remove(c), nullptr);
    // The list form answers with one slot per request, in the order asked, so a caller can match
    // results to requests by index. Here {c, b} gives {null, b}, because c was never added.
    const std::vector<VQDraw*> removed = canvas->remove(std::vector<VQDraw*>{c, b});
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0], nullptr);
    EXPECT_EQ(removed[1], b);
    // Removal must also clear the drawable's pointer back to the canvas, since the drawable may
    // now outlive it.
    EXPECT_EQ(b->inq_canvas(), nullptr);
    EXPECT_FALSE(b_deleted);

    // release_from_canvas: never added, or given back, leaves the caller
    // the owner.
    EXPECT_TRUE(c->release_from_canvas());
    // The second call takes the other path: c is held this time, so the release has to take it out
    // of the list before the caller may delete it.
    canvas->add(c);
    EXPECT_TRUE(c->release_from_canvas());
    EXPECT_FALSE(canvas->inq_item_in_canvas(c));
    EXPECT_FALSE(c_deleted);
    // Both are the test's own again at this point and the canvas no longer lists them, so deleting
    // them here does not clash with the canvas's own deletion of a.
    delete b;
    delete c;

    // The canvas deletes what it still holds when it goes.
    canvas.reset();
    // The canvas is reset by hand so that the flag can still be read. Left to the end of the
    // scope, the canvas would go after the flags, which are declared later.
    EXPECT_TRUE(a_deleted);
}

TEST(VQCanvas, ClearingDeletesEveryDrawable)
{
    auto canvas = make_canvas(100, 100);
    RecordingController controller;
    controller.attach(canvas.get());
    // The test gives pointer positions and drawable positions in the same numbers, which relies on
    // this view.
    canvas->set_transform(identity_view(100, 100));
    bool deleted[3] = {false, false, false};
    std::vector<ProbeDraw*> draws;
    for (int i = 0; i < 3; ++i) {
        // The probes sit at x = 20, 40 and 60. At scale 1 the hit distance is 8, so a pointer on
        // the first one is out of reach of the other two.
        draws.push_back(new ProbeDraw(std::to_string(i), QPointF(20 + 20 * i, 20), Qt::red, nullptr, &deleted[i]));
        canvas->add(draws.back());
    }
    QMouseEvent e = hover(QPointF(20, 20));
    controller.hit_test(&e);
    EXPECT_EQ(controller.inq_hit_draw(), draws[0]);
    // Clearing goes through the controller while it still has a hit drawable, which is the case
    // where a pointer to a deleted object could stay behind.
    controller.clear_canvas();
    EXPECT_TRUE(deleted[0] && deleted[1] && deleted[2]);
    EXPECT_TRUE(canvas->inq_draws().empty());
    // Looks at the stored pointer itself, which must be null now that the drawable it named has
    // been deleted.
    EXPECT_EQ(controller.raw_hit_draw(), nullptr);
}

// Layer is compared before distance, and distance before list order, but only among drawables that
// are visible, hit-enabled and nearer than 8 / scale. Each row of the table changes one of these
// conditions.
TEST(VQCanvas, HitSearch)
{
    // Two drawables 3 and 5 canvas units from the point (a at 3, b at 5);
    // pointer at the origin of a canvas at the given scale.
    struct Case {
        const char* what;
        double scale;
        double da, db;
        int la, lb;
        bool a_visible, a_hit_enabled;
        const char* expected;  // "a", "b" or "" for none
    };
    // The limit is strict and shrinks in canvas units as the view is magnified: 8 / 0.5 = 16 and 8
    // / 4 = 2. In the two threshold rows b lies exactly on the limit and has the higher layer, so
    // it would win if the comparison let equality through. The negative and not-a-number rows give
    // a the higher layer for the same reason.
    const Case cases[] = {
        {"nearer wins at equal layer", 1.0, 3, 5, 0, 0, true, true, "a"},
        {"higher layer wins though farther", 1.0, 3, 5, 0, 1, true, true, "b"},
        {"higher layer wins though farther (a)", 1.0, 5, 3, 2, 1, true, true, "a"},
        {"equal layer and distance keep list order", 1.0, 4, 4, 0, 0, true, true, "a"},
        {"invisible is never hit", 1.0, 3, 5, 0, 0, false, true, "b"},
        {"hit-disabled is never hit", 1.0, 3, 5, 5, 0, true, false, "b"},
        {"threshold 16 at scale 0.5", 0.5, 15.9, 16.0, 0, 1, true, true, "a"},
        {"threshold 2 at scale 4", 4.0, 1.99, 2.0, 0, 1, true, true, "a"},
        {"exactly 8 / scale is not hit", 1.0, 8.0, 8.5, 0, 0, true, true, ""},
        {"below 8 is hit", 1.0, 7.999, 8.5, 0, 0, true, true, "a"},
        {"a negative distance is never hit", 1.0, -2.0, 5.0, 3, 0, true, true, "b"},
        {"a distance that is not a number is never hit", 1.0, std::nan(""), 5.0, 3, 0, true, true, "b"},
    };
    for (const Case& c : cases) {
        auto canvas = make_canvas(100, 100);
        VQViewTransform t;
        t.scale = c.scale;
        canvas->set_transform(t);
        auto* a = new ProbeDraw("a", QPointF(), Qt::red, nullptr);
        auto* b = new ProbeDraw("b", QPointF(), Qt::red, nullptr);
        // With fixed distances the drawables' positions play no part, so a row can state its
        // distances directly, including ones no real position would give.
        a->use_fixed_distance = b->use_fixed_distance = true;
        a->fixed_distance = c.da;
        b->fixed_distance = c.db;
        a->set_layer(c.la);
        b->set_layer(c.lb);
        a->m_visible = c.a_visible;
        a->m_hit_enabled = c.a_hit_enabled;
        // The order of adding matters to the row with distances 4 and 4 on equal layers: a is
        // first in the list and must win the tie.
        canvas->add(a);
        canvas->add(b);
        EXPECT_DOUBLE_EQ(canvas->inq_hit_distance(), 8.0 / c.scale) << c.what;
        VQDraw* h = canvas->find_hit(QPointF(0, 0));
        // Turns the found pointer into the name used in the table. Null matches neither drawable
        // and becomes the empty string.
        const std::string got = h == a ? "a" : h == b ? "b" : "";
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // A drawable without its own distance is never hit, whatever its flags.
    auto canvas = make_canvas(100, 100);
    // BareDraw leaves the distance at what the base class answers, and that answer must not count
    // as a hit, even at the origin.
    canvas->add(new BareDraw);
    EXPECT_EQ(canvas->find_hit(QPointF(0, 0)), nullptr);
}

// Three squares over one another at one widget spot: the colour left there
// is the one painted last.
TEST(VQCanvas, PaintsInLayerOrderTheHitDrawableLast)
{
    // Index 0, 1 and 2 of the arrays stand for the drawables a, b and c, which are also added in
    // that order.
    struct Case {
        const char* what;
        int layers[3];
        int hit;  // index under the pointer, -1 for none
        bool draw_hit_last;
        bool visible[3];
        const char* order;  // expected paint order by name
    };
    // Layers {2, 0, 1} put b at 0, c at 1 and a at 2, hence "bca". With layers {0, 1, 2} the plain
    // order is "abc", and hitting a moves it behind c, which again gives "bca".
    const Case cases[] = {
        {"ascending layer", {2, 0, 1}, -1, true, {true, true, true}, "bca"},
        {"equal layers keep insertion order", {0, 0, 0}, -1, true, {true, true, true}, "abc"},
        {"hit drawable last though lowest", {0, 1, 2}, 0, true, {true, true, true}, "bca"},
        {"hit drawable in its place when not drawn last", {0, 1, 2}, 0, false, {true, true, true}, "abc"},
        {"invisible not painted", {0, 1, 2}, -1, true, {true, true, false}, "ab"},
        {"invisible hit drawable not painted", {0, 1, 2}, 0, true, {false, true, true}, "bc"},
    };
    const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    for (const Case& c : cases) {
        auto canvas = make_canvas(60, 40);
        canvas->set_transform(identity_view(60, 40));
        canvas->m_draw_hit_last = c.draw_hit_last;
        RecordingController controller;
        controller.attach(canvas.get());
        CallLog log;
        ProbeDraw* draws[3];
        for (int i = 0; i < 3; ++i) {
            draws[i] = new ProbeDraw(std::string(1, char('a' + i)), QPointF(30, 20), colours[i], &log);
            draws[i]->set_layer(c.layers[i]);
            // Only the chosen one answers the hover.
            draws[i]->use_fixed_distance = true;
            // A distance of 0 is a hit and a negative one never is, so the row's choice is hit
            // even where another drawable has a higher layer.
            draws[i]->fixed_distance = i == c.hit ? 0.0 : -1.0;
            canvas->add(draws[i]);
        }
        if (c.hit >= 0) {
            QMouseEvent e = hover(QPointF(30, 20));
            // The hit test runs while all three are still visible, because an invisible drawable
            // cannot be hit. The row with a hidden hit drawable depends on hiding it afterwards.
            ASSERT_EQ(controller.hit_test(&e), draws[c.hit]) << c.what;
            // The hit drawable may be hidden after it was hit.
            draws[c.hit]->m_visible = c.visible[c.hit];
        }
        // Visibility is applied to all three here, after the hit, so rows without a hit get their
        // hidden drawables too.
        for (int i = 0; i < 3; ++i)
            draws[i]->m_visible = c.visible[i];
        // The hover above has logged entries of its own. Clearing them leaves just what painting
        // adds.
        log.clear();
        const QImage img = paint_canvas(*canvas);
        std::string order;
        // Entries have the form "a:paint", so the first characters strung together spell the paint
        // order.
        for (const std::string& s : log)
            order += s.substr(0, 1);
        EXPECT_EQ(order, c.order) << c.what;
        // Converts the last letter of the expected order to a colour index: "bca" ends in 'a',
        // which gives 0 and so red. The squares share one centre, so the pixel there shows the one
        // painted last.
        const int last = c.order[std::strlen(c.order) - 1] - 'a';
        EXPECT_EQ(pixel(img, 30, 20), colours[last]) << c.what;
        // Away from the squares nothing was painted.
        EXPECT_EQ(pixel(img, 5, 5).alpha(), 0) << c.what;
    }
}

// Smoothing is switched on by paint itself, whatever state the painter arrives in, and is left out
// while the transform is animated.
TEST(VQCanvas, PaintingSetsAntialiasingUnlessAnimating)
{
    auto canvas = make_canvas(40, 40);
    QImage img = blank(40, 40);
    {
        // The painter lives in its own block because a paint device takes one active painter at a
        // time, and the same image is painted again below.
        QPainter painter(&img);
        // Switched off first, so that finding it on afterwards can only be the work of paint.
        painter.setRenderHint(QPainter::Antialiasing, false);
        canvas->paint(&painter);
        EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
        EXPECT_TRUE(painter.testRenderHint(QPainter::TextAntialiasing));
    }
    VQViewTransform target;
    target.scale = 2.0;
    // No events are processed in this test, so the time line cannot run out and the animation is
    // still in progress at the second paint.
    canvas->animate_transform(target);
    ASSERT_TRUE(canvas->inq_animate_transform_in_progress());
    {
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing, false);
        canvas->paint(&painter);
        EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
    }
    canvas->animate_transform_end();
    EXPECT_FALSE(canvas->inq_animate_transform_in_progress());
}

// Sets up two drawables 100 units apart, far beyond the hit distance of 8, so a pointer near one
// never competes with the other. Both write to one log, which makes the order of calls across them
// testable.
class VQCanvasDrag : public ::testing::Test
{
protected:
    void SetUp() override
    {
        canvas = make_canvas(200, 100);
        canvas->set_transform(identity_view(200, 100));
        controller.attach(canvas.get());
        a = new ProbeDraw("a", QPointF(50, 50), Qt::red, &log);
        b = new ProbeDraw("b", QPointF(150, 50), Qt::green, &log);
        canvas->add(a);
        canvas->add(b);
    }

    // Declared before the controller, so the controller is destroyed first, while the canvas still
    // exists.
    std::unique_ptr<VQCanvas> canvas;
    RecordingController controller;
    CallLog log;
    // Plain pointers to drawables the canvas owns. A test that removes one from the canvas has to
    // delete it.
    ProbeDraw* a = nullptr;
    ProbeDraw* b = nullptr;
};

TEST_F(VQCanvasDrag, HoverHitsAndUnhits)
{
    QMouseEvent on_a = hover(QPointF(52, 50)), on_a_again = hover(QPointF(51, 51)), on_b = hover(QPointF(150, 52)),
                nowhere = hover(QPointF(100, 10));
    EXPECT_EQ(controller.on_mouse_move(&on_a), a);
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    // Still on a, which keeps its hit, so this move adds neither a log entry nor a hit change.
    EXPECT_EQ(controller.on_mouse_move(&on_a_again), a);
    EXPECT_EQ(controller.on_mouse_move(&on_b), b);
    EXPECT_EQ(controller.on_mouse_move(&nowhere), nullptr);
    EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(controller.on_mouse_move(&nowhere), nullptr);
    EXPECT_EQ(log, (CallLog{"a:hit", "a:unhit", "b:hit", "b:unhit"}));
    // Passing straight from a to b counts as one change, although the log shows an unhit and a
    // hit. The second move over empty space adds nothing.
    EXPECT_EQ(controller.hit_changes, (std::vector<VQDraw*>{a, b, nullptr}));

    // A drawable that does not keep its hit is unhit and hit again.
    log.clear();
    // With keep_hit off, a second move on the same drawable sends it a fresh unhit and hit pair,
    // which suits a drawable whose parts are hit separately.
    a->keep_hit = false;
    controller.on_mouse_move(&on_a);
    controller.on_mouse_move(&on_a_again);
    EXPECT_EQ(log, (CallLog{"a:hit", "a:unhit", "a:hit"}));
}

// A press both hits and starts the drag, moves are delivered as drags, and the release sends its
// own position as a drag before the end, so the final position is not lost.
TEST_F(VQCanvasDrag, ReleaseDeliversALastDragThenEndsIt)
{
    QMouseEvent p = press(QPointF(50, 50)), m1 = drag_move(QPointF(60, 55)),
                m2 = drag_move(QPointF(70, 58), Qt::AltModifier), r = release(QPointF(80, 60));
    EXPECT_EQ(controller.on_mouse_press(&p), a);
    EXPECT_TRUE(controller.inq_dragging());
    // During a drag the return value is null even though the drawable did receive the move, as the
    // next check shows.
    EXPECT_EQ(controller.on_mouse_move(&m1), nullptr);
    EXPECT_EQ(a->last_drag, QPointF(60, 55));
    EXPECT_TRUE(a->last_snap);
    // Alt held during a move turns snapping off for that move.
    controller.on_mouse_move(&m2);
    EXPECT_FALSE(a->last_snap);
    EXPECT_EQ(controller.on_mouse_release(&r), a);
    EXPECT_EQ(a->last_drag, QPointF(80, 60));
    EXPECT_FALSE(controller.inq_dragging());
    // The three drags come from the two moves and the release at (80, 60).
    EXPECT_EQ(log, (CallLog{"a:hit", "a:start_drag", "a:drag", "a:drag", "a:drag", "a:end_drag"}));
    // The drawable stays hit.
    EXPECT_EQ(controller.inq_hit_draw(), a);

    // The same through the widget's own event handlers.
    log.clear();
    // The earlier drag left a hit, so the press on b must unhit a first. There is no move in
    // between, and the one drag logged comes from the release.
    QMouseEvent p2 = press(QPointF(150, 50)), r2 = release(QPointF(151, 51));
    QCoreApplication::sendEvent(canvas.get(), &p2);
    QCoreApplication::sendEvent(canvas.get(), &r2);
    EXPECT_EQ(log, (CallLog{"a:unhit", "b:hit", "b:start_drag", "b:drag", "b:end_drag"}));
}

TEST_F(VQCanvasDrag, EscapeAbortsWithoutEnding)
{
    QMouseEvent p = press(QPointF(50, 50)), m = drag_move(QPointF(60, 50)), r = release(QPointF(70, 50));
    controller.on_mouse_press(&p);
    controller.on_mouse_move(&m);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    controller.on_key_press(&other);
    // A key event starts out accepted, so this shows that the controller explicitly ignored it,
    // leaving the key to other handlers.
    EXPECT_FALSE(other.isAccepted());
    EXPECT_TRUE(controller.inq_dragging());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape ends the drag with abort_drag in place of end_drag and drops the hit drawable without
    // an unhit call. The release that follows finds no drag and adds nothing to the log.
    canvas->process_key_press_event(&escape);
    EXPECT_FALSE(controller.inq_dragging());
    EXPECT_EQ(controller.inq_hit_draw(), nullptr);
    controller.on_mouse_release(&r);
    EXPECT_EQ(log, (CallLog{"a:hit", "a:start_drag", "a:drag", "a:abort_drag"}));
    // Escape without a drag does nothing.
    controller.on_key_press(&escape);
    EXPECT_EQ(log.size(), 4u);
}

// The caller may delete a drawable as soon as remove returns it, so the controller must let go of
// it at once and send it neither drag nor end_drag.
TEST_F(VQCanvasDrag, ADrawableRemovedWhileDraggedEndsTheDrag)
{
    QMouseEvent p = press(QPointF(50, 50)), m = drag_move(QPointF(60, 50)), r = release(QPointF(70, 50));
    controller.on_mouse_press(&p);
    // The test owns a from here on, hence the delete at its end.
    ASSERT_EQ(canvas->remove(a), a);
    controller.on_mouse_move(&m);
    EXPECT_EQ(controller.on_mouse_release(&r), nullptr);
    EXPECT_EQ(controller.inq_hit_draw(), nullptr);
    EXPECT_FALSE(controller.inq_dragging());
    EXPECT_EQ(log, (CallLog{"a:hit", "a:start_drag"}));
    // Painting does not reach the removed drawable either.
    paint_canvas(*canvas);
    EXPECT_EQ(log.back(), "b:paint");
    delete a;
}

TEST_F(VQCanvasDrag, ProgramStartedDragsRefuseASecond)
{
    visiontest::Messages messages;
    // A drag started by the program makes a the hit drawable without calling its hit, so the log
    // begins with start_drag.
    controller.start_dragging(a);
    EXPECT_TRUE(controller.inq_dragging());
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    // Refused because a hit drawable is set. This check comes before the one for a running drag,
    // so the second message needs the hit cleared first.
    controller.start_dragging(b);
    EXPECT_TRUE(messages.has("VQCanvasController::m_hit_draw already set\n"));
    EXPECT_EQ(controller.inq_hit_draw(), a);
    // Dragging with no hit drawable left.
    controller.set_hit(nullptr, true);
    controller.start_dragging(b);
    EXPECT_TRUE(messages.has("VQCanvasController::already dragging\n"));
    EXPECT_EQ(messages.count(), 2u);
    // Neither refused call reached b.
    EXPECT_EQ(log, (CallLog{"a:start_drag", "a:unhit"}));
}

// The link between canvas and controller has a pointer on both sides. A refused attach must leave
// the existing pair as it was, and either side going away must clear the other's pointer.
TEST(VQCanvasController, AttachingTwiceAndDetachingNothingWarn)
{
    visiontest::Messages messages;
    auto canvas = make_canvas(10, 10), other = make_canvas(10, 10);
    RecordingController first, second;
    first.detach();
    EXPECT_TRUE(messages.has("VQCanvasController::Canvas not attached\n"));
    first.attach(canvas.get());
    first.attach(other.get());
    EXPECT_TRUE(messages.has("VQCanvasController::attach -- a canvas is already attached\n"));
    EXPECT_EQ(first.inq_canvas(), canvas.get());
    // This time the canvas refuses, since it already has a controller, and the first one stays in
    // place.
    second.attach(canvas.get());
    EXPECT_TRUE(messages.has("VQCanvas::attach_controller -- the controller is already set\n"));
    EXPECT_EQ(canvas->inq_controller(), &first);
    other->detach_controller();
    EXPECT_TRUE(messages.has("VQCanvas::detach_controller -- the controller is not set\n"));
    // One warning for each of the four misuses, so the valid attach above was silent.
    EXPECT_EQ(messages.count(), 4u);
    first.detach();
    EXPECT_EQ(canvas->inq_controller(), nullptr);
    EXPECT_EQ(first.inq_canvas(), nullptr);
    // A controller outlived by nothing: the canvas going detaches it.
    first.attach(other.get());
    other.reset();
    EXPECT_EQ(first.inq_canvas(), nullptr);
}

namespace {

// Records which handler of the controller the canvas called.
class ForwardingRecorder : public VQCanvasController
{
public:
    void mouseMoveEvent(QMouseEvent*) override { calls.push_back("move"); }
    void mousePressEvent(QMouseEvent*) override { calls.push_back("press"); }
    void mouseReleaseEvent(QMouseEvent*) override { calls.push_back("release"); }
    void mouseDoubleClickEvent(QMouseEvent*) override { calls.push_back("double"); }
    // The angle is part of the entry, which shows that the event itself was passed on and not just
    // the call.
    void wheelEvent(QWheelEvent* e) override { calls.push_back("wheel " + std::to_string(e->angleDelta().y())); }
    void keyPressEvent(QKeyEvent*) override { calls.push_back("key"); }
    void keyReleaseEvent(QKeyEvent*) override { calls.push_back("key up"); }
    void panEvent(HLXVisionLib::VPoint2D d) override { calls.push_back("pan " + std::to_string(int(d.x))); }
    void pinchZoomEvent(HLXVisionLib::VPoint2D, double f) override
    {
        // Scaled by ten to keep one decimal in a whole number: 1.5 becomes "pinch 15".
        calls.push_back("pinch " + std::to_string(int(f * 10)));
    }
    std::vector<std::string> calls;
};

}  // namespace

TEST(VQCanvas, PassesItsInputToTheController)
{
    auto canvas = make_canvas(50, 50);
    // Without a controller nothing happens.
    QMouseEvent p = press(QPointF(5, 5));
    // The canvas has no controller yet, so both calls must cope with a null one. The same press
    // event is sent again later, when it has to arrive.
    QCoreApplication::sendEvent(canvas.get(), &p);
    canvas->panEvent(HLXVisionLib::VPoint2D(1, 1));

    ForwardingRecorder recorder;
    recorder.attach(canvas.get());
    // A move with a button held: the hidden widget does not track the mouse.
    QMouseEvent m = drag_move(QPointF(5, 5)), r = release(QPointF(5, 5)),
                d = mouse(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    QWheelEvent w(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QKeyEvent k(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier), ku(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    // sendEvent delivers before it returns, so the recorded order is exactly the order of these
    // lines.
    QCoreApplication::sendEvent(canvas.get(), &m);
    QCoreApplication::sendEvent(canvas.get(), &p);
    QCoreApplication::sendEvent(canvas.get(), &r);
    QCoreApplication::sendEvent(canvas.get(), &d);
    QCoreApplication::sendEvent(canvas.get(), &w);
    // Keys, pan and pinch are handed to the canvas by direct calls, not sent as widget events.
    canvas->process_key_press_event(&k);
    canvas->process_key_release_event(&ku);
    canvas->panEvent(HLXVisionLib::VPoint2D(7, 0));
    canvas->pinchZoomEvent(HLXVisionLib::VPoint2D(1, 1), 1.5);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"move", "press", "release", "double", "wheel 120", "key",
                                                        "key up", "pan 7", "pinch 15"}));
}

TEST(VQCanvas, SavesWhatItPaintsAsAnImage)
{
    auto canvas = make_canvas(40, 30);
    canvas->set_transform(identity_view(40, 30));
    canvas->add(new ProbeDraw("a", QPointF(10, 10), QColor(0, 200, 0), nullptr));
    const HLXVisionLib::VImage img = canvas->save_to_image();
    const QImage back = img.to_q_pixmap().toImage();
    // The image has the size of the widget. The pixel reads below need that size, so a mismatch
    // stops the test here.
    ASSERT_EQ(back.width(), 40);
    ASSERT_EQ(back.height(), 30);
    EXPECT_EQ(QColor(back.pixel(10, 10)).green(), 200);
    EXPECT_EQ(QColor(back.pixel(10, 10)).red(), 0);
}
