// The brush cursors of the edit modes, driven through a test mode on a
// canvas: the brush size relative to the face, following the pointer, the
// outline shown at the canvas centre and faded after a size change while
// the pointer is away, leaving and entering, and the square's alpha.
#include "Source/Canvas/KYBodyDrawCircleCursor.h"
#include "Source/Canvas/KYBodyDrawSquareCursor.h"
#include "Source/Canvas/VQCircleCursor.h"
#include "Source/Canvas/VQSquareCornerCursor.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "tests/Source/Canvas/CanvasTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QEasingCurve>
#include <QTimeLine>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// A mode of the right canvas whose drawing canvas is the test's own.
class CursorMode : public KYBodyModeBase
{
public:
    CursorMode(KYBodyMain* main, VQCanvas* c) : KYBodyModeBase(main) { drawing_canvas = c; }
    QString inq_handle() const override { return QStringLiteral("TEST_CURSOR"); }
    void draw() override { ++draws; }
    void unbind() { drawing_canvas = nullptr; }
    int draws = 0;
};

struct Scene
{
    modetest::MainFixture f;
    std::unique_ptr<VQCanvas> canvas = canvastest::make_canvas(321, 241);
    CursorMode mode{f.main.get(), canvas.get()};

    Scene() { canvas->set_transform(canvastest::identity_view(321, 241)); }

    // A project whose first person has a face 200 picture pixels wide.
    void add_person()
    {
        f.open_picture(400, 300);
        HLXFaceLib::VFaceResult face;
        face.rect = VRect(VPoint2D(200, 120), 200, 230, 0);
        ASSERT_TRUE(f.main->inq_session()->inq_project()->add_new_body(face));
    }
};

// Waits until the condition holds, at most the time given; the result is
// the condition's last value.
template <typename Condition>
bool wait_for(Condition c, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!c() && clock.elapsed() < ms)
        QTest::qWait(20);
    return c();
}

}  // namespace

TEST(KYBodyDrawCursorTest, BrushSizeFollowsTheFace)
{
    Scene s;
    KYBodyDrawCircleCursor cursor(&s.mode);
    EXPECT_DOUBLE_EQ(cursor.inq_cursor_size(), 0.5);
    // No project: one picture pixel whatever the size.
    EXPECT_DOUBLE_EQ(cursor.inq_brush_size_in_pixels(), 1.0);
    cursor.set_cursor_size_in_pixels(50, true);
    EXPECT_DOUBLE_EQ(cursor.inq_cursor_size(), 50.0);
    s.f.open_picture(400, 300);
    EXPECT_DOUBLE_EQ(cursor.inq_brush_size_in_pixels(), 1.0);

    s.add_person();
    cursor.set_cursor_size(0.5, true);
    EXPECT_DOUBLE_EQ(cursor.inq_brush_size_in_pixels(), 100.0);
    cursor.set_cursor_size_in_pixels(50, true);
    EXPECT_DOUBLE_EQ(cursor.inq_cursor_size(), 0.25);
    EXPECT_DOUBLE_EQ(cursor.inq_brush_size_in_pixels(), 50.0);
    cursor.set_cursor_size(0.0, true);
    EXPECT_DOUBLE_EQ(cursor.inq_brush_size_in_pixels(), 0.0);

    // The time line: one second, ease-in, 20 ms steps.
    EXPECT_EQ(cursor.inq_fade_timeline()->duration(), 1000);
    EXPECT_EQ(cursor.inq_fade_timeline()->easingCurve().type(), QEasingCurve::InCurve);
    EXPECT_EQ(cursor.inq_fade_timeline()->updateInterval(), 20);
}

TEST(KYBodyDrawCursorTest, OutlineFollowsThePointer)
{
    Scene s;
    s.add_person();
    KYBodyDrawCircleCursor cursor(&s.mode);
    // Without the drawable only the size is kept; the rest does nothing.
    cursor.set_cursor_size(0.3, false);
    cursor.set_inner_radius(0.5);
    cursor.fade_cursor_update(0.5);
    cursor.set_invisible();
    EXPECT_DOUBLE_EQ(cursor.inq_cursor_size(), 0.3);
    EXPECT_EQ(s.mode.draws, 0);
    EXPECT_TRUE(s.canvas->inq_draws().empty());

    cursor.add_display_object();
    ASSERT_NE(cursor.cursor_draw, nullptr);
    ASSERT_EQ(s.canvas->inq_draws().size(), 1u);
    VQCircleCursor* d = cursor.cursor_draw;
    EXPECT_EQ(s.canvas->inq_draws()[0], d);
    EXPECT_EQ(d->inq_layer(), 10);
    EXPECT_DOUBLE_EQ(d->radius, 60.0);
    EXPECT_EQ(d->alpha, 255);
    EXPECT_DOUBLE_EQ(d->line_width, 1.0);
    EXPECT_EQ(d->color.to_q_color(), QColor(0, 0, 0));
    EXPECT_TRUE(d->m_visible);
    EXPECT_FALSE(d->position.inq_is_set());

    QMouseEvent move = canvastest::hover(QPointF(100, 80));
    cursor.mouse_move(&move);
    EXPECT_TRUE(cursor.inq_visible());
    EXPECT_DOUBLE_EQ(cursor.inq_cursor_position().x, 100);
    EXPECT_DOUBLE_EQ(cursor.inq_cursor_position().y, 80);
    EXPECT_EQ(s.mode.draws, 1);

    // Painted on the canvas: the ring 60 pixels either side of the pointer
    // and nothing between.
    const QImage img = canvastest::paint_canvas(*s.canvas, Qt::white);
    std::vector<int> dark;
    for (int x = 0; x < 321; ++x)
        if (qRed(img.pixel(x, 80)) < 200)
            dark.push_back(x);
    ASSERT_FALSE(dark.empty());
    for (int x : dark)
        EXPECT_LE(std::min(std::abs(x - 40), std::abs(x - 160)), 1) << x;

    // Leaving hides it; entering shows it with the current radius.
    cursor.leave_event();
    EXPECT_FALSE(cursor.inq_visible());
    cursor.set_cursor_size(0.2, true);  // the pointer is on the canvas: no fade
    EXPECT_TRUE(cursor.inq_visible());
    EXPECT_NE(cursor.inq_fade_timeline()->state(), QTimeLine::Running);
    cursor.leave_event();
    cursor.enter_event();
    EXPECT_TRUE(cursor.inq_visible());
    EXPECT_DOUBLE_EQ(d->radius, 40.0);
    cursor.set_visible(false);
    EXPECT_FALSE(cursor.inq_visible());

    // set_position moves without resizing.
    cursor.cursor_size = 0.9;
    cursor.set_position(VPoint2D(10, 20));
    EXPECT_TRUE(cursor.inq_visible());
    EXPECT_DOUBLE_EQ(d->position.x, 10);
    EXPECT_DOUBLE_EQ(d->radius, 40.0);

    // The inner circle.
    cursor.set_inner_radius(0.25);
    EXPECT_TRUE(d->show_inner_circle);
    EXPECT_DOUBLE_EQ(d->inner_radius_ratio, 0.25);

    cursor.clear_display_object();
    EXPECT_EQ(cursor.cursor_draw, nullptr);
    EXPECT_EQ(s.canvas->inq_draws().size(), 1u);  // the canvas keeps it
}

TEST(KYBodyDrawCursorTest, SizeChangeAwayFromTheCanvasShowsAndFades)
{
    Scene s;
    s.add_person();
    KYBodyDrawCircleCursor cursor(&s.mode);
    cursor.add_display_object();
    VQCircleCursor* d = cursor.cursor_draw;
    cursor.set_visible(false);

    cursor.set_cursor_size(0.5, false);
    EXPECT_TRUE(d->m_visible);
    EXPECT_EQ(d->alpha, 255);
    EXPECT_DOUBLE_EQ(d->radius, 100.0);
    // The centre pixel of the 321 x 241 widget, (160, 120), in the canvas.
    EXPECT_DOUBLE_EQ(d->position.x, 160);
    EXPECT_DOUBLE_EQ(d->position.y, 120);
    EXPECT_EQ(cursor.inq_fade_timeline()->state(), QTimeLine::Running);
    EXPECT_EQ(s.mode.draws, 0);  // the caller redraws

    // A step of the fade: alpha (1 - value) x 255, and a redraw.
    cursor.fade_cursor_update(0.5);
    EXPECT_EQ(d->alpha, 127);
    EXPECT_EQ(s.mode.draws, 1);
    // A size change during the fade restores full alpha; the fade goes on.
    cursor.set_cursor_size(0.4, false);
    EXPECT_EQ(d->alpha, 255);
    EXPECT_EQ(cursor.inq_fade_timeline()->state(), QTimeLine::Running);

    // About a second later the outline is hidden and the mode has redrawn.
    const int before = s.mode.draws;
    EXPECT_TRUE(wait_for([&] { return !d->m_visible; }, 5000));
    EXPECT_GT(s.mode.draws, before);
    EXPECT_NE(cursor.inq_fade_timeline()->state(), QTimeLine::Running);

    // A move during a fade stops it at full alpha at the pointer.
    cursor.set_cursor_size(0.5, false);
    ASSERT_EQ(cursor.inq_fade_timeline()->state(), QTimeLine::Running);
    QMouseEvent move = canvastest::hover(QPointF(30, 40));
    cursor.mouse_move(&move);
    EXPECT_NE(cursor.inq_fade_timeline()->state(), QTimeLine::Running);
    EXPECT_EQ(d->alpha, 255);
    EXPECT_DOUBLE_EQ(d->position.x, 30);

    // A size change while shown leaves the outline where it is, unfaded.
    cursor.set_cursor_size(0.1, false);
    EXPECT_DOUBLE_EQ(d->position.x, 30);
    EXPECT_NE(cursor.inq_fade_timeline()->state(), QTimeLine::Running);
    EXPECT_DOUBLE_EQ(d->radius, 20.0);

    // An inner-radius change of a hidden outline shows it at the centre.
    cursor.set_visible(false);
    cursor.set_inner_radius(0.5);
    EXPECT_TRUE(d->m_visible);
    EXPECT_DOUBLE_EQ(d->position.x, 160);
    EXPECT_EQ(cursor.inq_fade_timeline()->state(), QTimeLine::Running);
    // A release stops the fade where it is.
    cursor.fade_cursor_update(0.9);
    cursor.mouse_release(nullptr);
    EXPECT_NE(cursor.inq_fade_timeline()->state(), QTimeLine::Running);
    EXPECT_EQ(d->alpha, 25);

    // Without a canvas a size change only stores the size.
    s.mode.unbind();
    cursor.set_visible(false);
    cursor.set_cursor_size(0.7, false);
    EXPECT_DOUBLE_EQ(cursor.inq_cursor_size(), 0.7);
    EXPECT_FALSE(d->m_visible);
}

TEST(KYBodyDrawCursorTest, SquareCursorAlpha)
{
    Scene s;
    s.add_person();
    KYBodyDrawSquareCursor cursor(&s.mode);
    EXPECT_DOUBLE_EQ(cursor.emphasis, 0.0);
    cursor.add_display_object();
    VQSquareCornerCursor* d = cursor.cursor_draw;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->alpha, 80);
    EXPECT_EQ(d->inq_layer(), 10);
    EXPECT_DOUBLE_EQ(d->radius, 100.0);
    EXPECT_DOUBLE_EQ(cursor.inq_brush_size_in_pixels(), 100.0);

    QMouseEvent move = canvastest::hover(QPointF(50, 60));
    cursor.mouse_move(&move);
    EXPECT_EQ(d->alpha, 80);
    EXPECT_DOUBLE_EQ(d->position.y, 60);
    cursor.set_cursor_size(0.25, true);
    EXPECT_EQ(d->alpha, 255);
    EXPECT_DOUBLE_EQ(d->radius, 50.0);
    cursor.set_position(VPoint2D(5, 5));
    EXPECT_EQ(d->alpha, 80);
    cursor.set_inner_radius(0.3);
    EXPECT_EQ(d->alpha, 80);
    EXPECT_TRUE(d->show_inner_square);
    EXPECT_DOUBLE_EQ(d->inner_ratio, 0.3);
    cursor.fade_cursor_update(0.2);
    EXPECT_EQ(d->alpha, 204);

    cursor.emphasis = 1.0;
    cursor.mouse_move(&move);
    EXPECT_EQ(d->alpha, 255);
    EXPECT_STREQ(cursor.metaObject()->className(), "KYBodyDrawSquareCursor");
}
