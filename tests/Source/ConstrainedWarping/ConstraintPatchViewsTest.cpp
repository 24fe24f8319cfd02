// Patch views and line handles: colours and layers, the segment polygons
// that follow the gaps, sub-patch views that come and go with the patch,
// the handles' grab distance, width limits and gaps, and an offscreen
// paint of the canvas checked pixel by pixel.
#include "Source/Canvas/VQCircleDraw.h"
#include "Source/Canvas/VQContourDraw.h"
#include "Source/Canvas/VQPaletteRegionDraw.h"
#include "Source/Canvas/VQPolygonDraw.h"
#include "Source/ConstrainedWarping/ConstraintBrushPatchView.h"
#include "Source/ConstrainedWarping/ConstraintCompositePatchView.h"
#include "Source/ConstrainedWarping/ConstraintLinePatchEndHandleView.h"
#include "Source/ConstrainedWarping/ConstraintLinePatchStartHandleView.h"
#include "Source/ConstrainedWarping/ConstraintLinePatchView.h"
#include "Source/ConstrainedWarping/ConstraintLinePatchWidthHandleView.h"
#include "tests/Source/ConstrainedWarping/WarpFixerTestSupport.h"

#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace warpfixertest;

namespace {

// Members are destroyed in reverse order of declaration, so the interface goes first while the
// canvas and the manager still exist. Keep that order: the interface is given only a raw manager
// pointer, and the tests hand raw pointers to the canvas to their views.
struct Fixture
{
    Fixture()
    {
        manager = make_manager();
        interface.set_warp_constraint_manager_interface(manager.get());
        interface.initialise_interface();
    }
    // The destructor body runs before any member is destroyed, so the interface is finalised with
    // its manager still alive.
    ~Fixture() { interface.finalise_interface(); }
    std::unique_ptr<warptest::RecordingConstraintInterface> manager;
    std::unique_ptr<VQCanvas> canvas = make_canvas();
    TestInterface interface;
};

QImage paint(VQCanvas& canvas)
{
    // The image has the canvas test size, so a pixel coordinate can be compared directly with a
    // patch coordinate. A new QImage holds undefined pixels, and the opaque black fill gives
    // blending a known base: a colour drawn at alpha a comes out scaled by a / 255.
    QImage image(kW, kH, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0));
    QPainter painter(&image);
    canvas.paint(&painter);
    // The painter is ended before the return, so the image is no longer being painted on when it
    // is handed over.
    painter.end();
    return image;
}

}  // namespace

TEST(ConstraintPatchViews, ColoursAlphaAndLayers)
{
    EXPECT_EQ(ConstraintPatchViewBase::inq_color(true), QColor(0, 255, 0, 130));
    EXPECT_EQ(ConstraintPatchViewBase::inq_color(false), QColor(0, 255, 0, 80));
    EXPECT_EQ(ConstraintPatchViewBase::create_color(true), ConstraintPatchViewBase::inq_color(true));

    Fixture f;
    // A line without gaps is one solid piece, which gives one fill and one segment outline besides
    // the outline of the whole line.
    ConstraintLinePatch line(VPoint2D(40, 75), VPoint2D(160, 75), 20, {});
    ConstraintLinePatchView view(&f.interface, &line);
    view.add_draw_items(f.canvas.get());
    ASSERT_EQ(view.inq_segment_fills().size(), 1u);
    EXPECT_EQ(view.inq_outline()->color, QColor(127, 0, 0));
    // The layers rise from the fill (1) through the segment outline (2) to the whole outline (3).
    // The other tests here pin the rest of the order: brush region 0, bounding box 4, handle dot
    // 5.
    EXPECT_EQ(view.inq_outline()->inq_layer(), 3);
    EXPECT_EQ(view.inq_segment_outlines()[0]->inq_layer(), 2);
    EXPECT_EQ(view.inq_segment_fills()[0]->inq_layer(), 1);
    EXPECT_EQ(view.inq_segment_outlines()[0]->brush_pattern, Qt::NoBrush);
    EXPECT_FALSE(view.inq_segment_fills()[0]->outline);
    EXPECT_EQ(view.inq_segment_fills()[0]->color.alpha(), 80);
    // Selecting the patch is enough to recolour the drawables already on the canvas; the view gets
    // no call from the test. Alpha goes from 80 to 130 for the fill and for its segment outline.
    line.set_selected(true);
    EXPECT_EQ(view.inq_segment_fills()[0]->color.alpha(), 130);
    EXPECT_EQ(view.inq_segment_outlines()[0]->color.alpha(), 130);
    EXPECT_EQ(view.inq_outline()->color, QColor(127, 0, 0)) << "the outline keeps its colour";
    for (VQDraw* d : f.canvas->inq_draws())
        EXPECT_FALSE(d->m_hit_enabled);
    view.remove_draw_items();
    EXPECT_TRUE(f.canvas->inq_draws().empty());
}

TEST(ConstraintPatchViews, SegmentPairsFollowTheGaps)
{
    Fixture f;
    // Gaps are distances along the line from its start. This line is 120 long, so the gap from 40
    // to 60 leaves the pieces 0 to 40 and 60 to 120. Two pieces make two fill and outline pairs,
    // and with the whole outline that is five drawables.
    ConstraintLinePatch line(VPoint2D(40, 75), VPoint2D(160, 75), 20, {{40, 60}});
    ConstraintLinePatchView view(&f.interface, &line);
    view.add_draw_items(f.canvas.get());
    ASSERT_EQ(view.inq_segment_fills().size(), 2u);
    EXPECT_EQ(f.canvas->inq_draws().size(), 5u);
    // The second gap splits the piece from 60 to 120 into 60 to 80 and 100 to 120, which makes
    // three pieces. The view keeps its two pairs until a call that notifies comes along.
    line.add_gap(80, 100, true);
    EXPECT_EQ(view.inq_segment_fills().size(), 2u) << "add_gap itself does not notify";
    // The width really changes here, from 20 to 22, and that notification also brings the view up
    // to date with the earlier gap. One outline and three pairs make seven drawables.
    line.set_width(22);
    ASSERT_EQ(view.inq_segment_fills().size(), 3u);
    EXPECT_EQ(f.canvas->inq_draws().size(), 7u) << "the new pair is put on the canvas";
    ConstraintLinePatch solid(VPoint2D(40, 75), VPoint2D(160, 75), 22, {});
    // Taking over the gapless shape has to shrink the view as well: from seven drawables to one
    // outline and one pair.
    line.update(&solid);
    ASSERT_EQ(view.inq_segment_fills().size(), 1u);
    EXPECT_EQ(f.canvas->inq_draws().size(), 3u) << "two pairs taken off";
    const HLXVisionLib::VContour c = line.inq_line_segment_contour(0);
    EXPECT_EQ(view.inq_segment_fills()[0]->inq_contour().inq_no_points(), c.inq_no_points());
}

TEST(ConstraintPatchViews, CompositeViewFollowsItsSubPatches)
{
    Fixture f;
    // The region starts with a line only, so the composite view has no brush view to begin with,
    // and its bounding box stays hidden until the composite is selected.
    auto region = line_region({{VPoint2D(40, 30), VPoint2D(160, 30), 10, {}}});
    f.interface.inq_regions_model()->add_region(region);
    ConstraintCompositePatch* composite = region->inq_composite_patch();
    ConstraintCompositePatchView view(&f.interface, composite);
    view.add_draw_items(f.canvas.get());
    EXPECT_EQ(view.inq_brush_patch_view(), nullptr);
    EXPECT_FALSE(view.inq_bounding_box_draw()->m_visible);
    EXPECT_EQ(view.inq_bounding_box_draw()->color, QColor(127, 127, 0));
    EXPECT_EQ(view.inq_bounding_box_draw()->inq_layer(), 4);
    composite->set_selected(true);
    EXPECT_TRUE(view.inq_bounding_box_draw()->m_visible);

    // The view is already on the canvas when the brush patch arrives, so it must both create the
    // sub-view and put its drawable on the canvas without another add_draw_items call.
    composite->add_brushed_region(rect_mask(cv::Rect(20, 80, 40, 40)));
    ASSERT_NE(view.inq_brush_patch_view(), nullptr) << "a brush patch added later";
    VQPaletteRegionDraw* fill = view.inq_brush_patch_view()->inq_region_draw();
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(f.canvas->inq_item_in_canvas(fill));
    EXPECT_EQ(fill->inq_layer(), 0);
    // The bounding box now reaches the brush.
    const HLXVisionLib::VRect box(view.inq_bounding_box_draw()->inq_contour());
    // The mask covers x 20 to 59 and y 80 to 119, while the line lies at y = 30 and starts at x =
    // 40. Only the brush can pull the box this far left and down; the limits leave one pixel of
    // slack for how the contour is traced.
    EXPECT_LE(box.inq_min_x(), 21);
    EXPECT_GE(box.inq_max_y(), 118);

    ConstraintLinePatch* line = composite->inq_line_patch(0);
    ASSERT_NE(view.inq_line_patch_view(line), nullptr);
    // The new patch is handed over as a raw pointer, and the test neither keeps nor deletes it. It
    // is looked up again by its index, 1.
    composite->add_line_patch(new ConstraintLinePatch(VPoint2D(40, 60), VPoint2D(160, 60), 10, {}));
    EXPECT_NE(view.inq_line_patch_view(composite->inq_line_patch(1)), nullptr);
    const size_t on_canvas = f.canvas->inq_draws().size();
    composite->remove_line_patch(0);
    // A gapless line accounts for three drawables: its outline and one fill and outline pair.
    // Exactly those must go when the patch does.
    EXPECT_EQ(f.canvas->inq_draws().size(), on_canvas - 3);
    composite->remove_brush_patch();
    EXPECT_EQ(view.inq_brush_patch_view(), nullptr);
    EXPECT_FALSE(f.canvas->inq_item_in_canvas(fill));
    view.remove_draw_items();
    EXPECT_TRUE(f.canvas->inq_draws().empty());
}

TEST(ConstraintPatchViews, HandlesGrabWithinFourteenPixelsAndClampWidths)
{
    Fixture f;
    ConstraintLinePatch line(VPoint2D(50, 75), VPoint2D(150, 75), 20, {});
    ConstraintLinePatchEndHandleView end(&f.interface, &line);
    struct Grab
    {
        QPointF at;
        bool grabs;
    };
    // The end point is at (150, 75). Along each axis a press 14 pixels away grabs and one 15
    // pixels away does not, so the limit itself still counts as a hit.
    for (const Grab& g : {Grab{QPointF(164, 75), true}, Grab{QPointF(165, 75), false}, Grab{QPointF(150, 61), true},
                          Grab{QPointF(150, 60), false}}) {
        QMouseEvent e = mouse(QEvent::MouseButtonPress, g.at);
        // Qt creates events as accepted. The flag is cleared first, so that a true value
        // afterwards can only come from the handle.
        e.setAccepted(false);
        end.mouse_press(g.at, &e);
        EXPECT_EQ(e.isAccepted(), g.grabs) << g.at.x() << "," << g.at.y();
        EXPECT_EQ(end.is_dragging(), g.grabs);
        // The drag is dropped and the end point put back, so each case starts from an idle handle
        // at the same position.
        end.reset();
        line.set_end(VPoint2D(150, 75), false);
    }

    end.add_draw_items(f.canvas.get());
    VQCircleDraw* dot = end.inq_handle_draw();
    EXPECT_EQ(dot->color, QColor(0, 200, 0));
    EXPECT_TRUE(dot->filled);
    EXPECT_TRUE(dot->screen_radius);
    // The dot is drawn with radius 5, much smaller than the 14 pixel grab distance, so a press
    // that misses the visible dot can still take hold.
    EXPECT_EQ(dot->radius, 5.0);
    EXPECT_EQ(dot->line_width, 3.0);
    EXPECT_EQ(dot->inq_layer(), 5);
    line.set_end(VPoint2D(140, 80), false);
    EXPECT_EQ(dot->center, QPointF(140, 80)) << "the handle follows the line";
    line.set_end(VPoint2D(150, 75), false);
    end.remove_draw_items();

    // Width: twice the distance to the line, clamped to [10, 40]; a pointer
    // across the axis from the handle changes nothing.
    ConstraintLinePatchWidthHandleView side(&f.interface, &line, true);
    ConstraintLinePatchWidthHandleView other(&f.interface, &line, false);
    // The width handle sits beside the middle of the line, half a width away: x = 100 and y = 65
    // or 85.
    const VPoint2D h = side.inq_model_point();
    EXPECT_NEAR(std::abs(h.y - 75), 10, 1e-9);
    EXPECT_NEAR(h.x, 100, 1e-9);
    EXPECT_NEAR(other.inq_model_point().y, 150 - h.y, 1e-9) << "opposite sides";
    // The sign is read from the handle's position, so the test does not depend on which side the
    // flag true stands for.
    const double out = h.y > 75 ? 1.0 : -1.0;
    struct Width
    {
        double offset;
        double width;
    };
    // An offset of 15 gives 30, 30 would give 60 and stops at 40, and 2 would give 4 and stops at
    // 10. The row with -8 expects the 10 left by the row before it; an unsigned distance would
    // give 16. The order of the rows therefore matters.
    for (const Width& w : {Width{15, 30}, Width{30, 40}, Width{2, 10}, Width{-8, 10}, Width{12, 24}}) {
        side.set_model_point(VPoint2D(100, 75 + out * w.offset));
        EXPECT_NEAR(line.inq_width(), w.width, 1e-9) << w.offset;
    }
}

TEST(ConstraintPatchViews, AModifierHeldWhileDraggingTheEndAddsOneGrowingGap)
{
    Fixture f;
    ConstraintLinePatch line(VPoint2D(50, 75), VPoint2D(100, 75), 20, {});
    ConstraintLinePatchEndHandleView end(&f.interface, &line);
    QSignalSpy gap(&end, &ConstraintLinePatchEndPointBaseHandleView::gapStarted);
    // Sends one event to the handle as the controller would and tells whether the handle accepted
    // it, with the accepted flag cleared beforehand.
    auto send = [&](QEvent::Type t, QPointF p, Qt::KeyboardModifiers m) {
        QMouseEvent e = mouse(t, p, m);
        e.setAccepted(false);
        if (t == QEvent::MouseButtonPress)
            end.mouse_press(p, &e);
        else if (t == QEvent::MouseMove)
            end.mouse_move(p, &e);
        else
            end.mouse_release(p, &e);
        return e.isAccepted();
    };
    // Pressing with the modifier held only arms a gap and emits the signal; the gap takes its
    // extent from the moves that follow.
    EXPECT_TRUE(send(QEvent::MouseButtonPress, QPointF(100, 75), Qt::ShiftModifier));
    EXPECT_EQ(gap.count(), 1);
    // The line began 50 long. Moving its end from x = 100 to 120 makes it 70 long, and the added
    // stretch from 50 to 70 becomes the gap.
    send(QEvent::MouseMove, QPointF(120, 75), Qt::ShiftModifier);
    ASSERT_EQ(line.inq_gap_count(), 1);
    EXPECT_NEAR(line.inq_gap(0).first, 50, 1e-9);
    EXPECT_NEAR(line.inq_gap(0).second, 70, 1e-9);
    send(QEvent::MouseMove, QPointF(140, 75), Qt::ShiftModifier);
    ASSERT_EQ(line.inq_gap_count(), 1) << "the same gap grows";
    EXPECT_NEAR(line.inq_gap(0).second, 90, 1e-9);
    // The modifier is released in mid-drag. The end moves on to x = 160, so the length is 110, and
    // the stretch from 90 to 110 is solid while the gap stays closed at 90.
    send(QEvent::MouseMove, QPointF(160, 75), Qt::NoModifier);
    ASSERT_EQ(line.inq_gap_count(), 1) << "without the modifier the line grows solid";
    EXPECT_NEAR(line.inq_gap(0).second, 90, 1e-9);
    EXPECT_NEAR(line.inq_length(), 110, 1e-9);
    send(QEvent::MouseMove, QPointF(170, 75), Qt::ShiftModifier);
    EXPECT_EQ(gap.count(), 2) << "pressed again, a new gap is armed";
    send(QEvent::MouseMove, QPointF(180, 75), Qt::ShiftModifier);
    EXPECT_EQ(line.inq_gap_count(), 2);
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, QPointF(180, 75), Qt::NoModifier));
    EXPECT_FALSE(end.is_dragging());

    // The start handle keeps its gap at the start.
    ConstraintLinePatch other(VPoint2D(50, 30), VPoint2D(150, 30), 20, {});
    ConstraintLinePatchStartHandleView start(&f.interface, &other);
    // Dragging the start outwards from x = 50 to 30 adds 20 at the front of the line. Distances
    // count from the new start, so the gap runs from 0 to 20.
    QMouseEvent p = mouse(QEvent::MouseButtonPress, QPointF(50, 30), Qt::ShiftModifier);
    start.mouse_press(QPointF(50, 30), &p);
    QMouseEvent m = mouse(QEvent::MouseMove, QPointF(30, 30), Qt::ShiftModifier);
    start.mouse_move(QPointF(30, 30), &m);
    ASSERT_EQ(other.inq_gap_count(), 1);
    EXPECT_NEAR(other.inq_gap(0).first, 0, 1e-9);
    EXPECT_NEAR(other.inq_gap(0).second, 20, 1e-9);
}

TEST(ConstraintPatchViews, AnOffscreenPaintShowsThePatchColours)
{
    Fixture f;
    cv::Rect box(20, 20, 40, 40);
    auto brushed = brush_region(box);
    // The line starts at x = 80, so its gap from 40 to 70 lies at x 120 to 150. Width 20 around y
    // = 100 puts the long edges at y = 90 and 110.
    auto lined = line_region({{VPoint2D(80, 100), VPoint2D(190, 100), 20, {{40, 70}}}});
    f.interface.inq_regions_model()->add_region(brushed);
    f.interface.inq_regions_model()->add_region(lined);
    ConstraintCompositePatchView a(&f.interface, brushed->inq_composite_patch());
    ConstraintCompositePatchView b(&f.interface, lined->inq_composite_patch());
    a.add_draw_items(f.canvas.get());
    b.add_draw_items(f.canvas.get());

    const QImage unselected = paint(*f.canvas);
    // Green at alpha 80 over black: 255 x 80 / 255.
    const QColor inside = unselected.pixelColor(40, 40);
    EXPECT_EQ(inside.red(), 0);
    EXPECT_NEAR(inside.green(), 80, 2);
    EXPECT_EQ(unselected.pixelColor(70, 40), QColor(0, 0, 0)) << "outside the brush";
    // Only the brush patch is selected, not its composite, and the second paint must show the new
    // alpha: 255 x 130 / 255 = 130.
    brushed->inq_composite_patch()->inq_brush_patch()->set_selected(true);
    const QImage selected = paint(*f.canvas);
    EXPECT_NEAR(selected.pixelColor(40, 40).green(), 130, 2);

    // The line's long edge at y = 90 in dark red; no fill inside the gap
    // (x from 120 to 150), the pattern's fill in the first piece.
    bool red_edge = false;
    // Column 100 crosses the first solid piece. Five rows are searched, so the test does not fix
    // the exact row on which the edge is drawn.
    for (int y = 88; y <= 92; ++y) {
        const QColor c = selected.pixelColor(100, y);
        red_edge = red_edge || (std::abs(c.red() - 127) <= 3 && c.green() <= 3 && c.blue() <= 3);
    }
    EXPECT_TRUE(red_edge);
    // Both samples are 10 columns by 13 rows, well inside the long edges, at x 130 to 139 in the
    // gap and 95 to 104 in the first piece. The gap must have no green at all; the piece needs
    // only more than 20 of its 130 pixels, because a pattern leaves some uncovered.
    int gap_green = 0, piece_green = 0;
    for (int y = 94; y <= 106; ++y)
        for (int dx = 0; dx < 10; ++dx) {
            gap_green += selected.pixelColor(130 + dx, y).green() > 0;
            piece_green += selected.pixelColor(95 + dx, y).green() > 0;
        }
    EXPECT_EQ(gap_green, 0);
    EXPECT_GT(piece_green, 20);
    a.remove_draw_items();
    b.remove_draw_items();
}
