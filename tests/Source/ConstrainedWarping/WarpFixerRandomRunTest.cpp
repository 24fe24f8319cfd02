// A seeded random run of the warp fixer: presses, moves, releases with and
// without modifiers, keys, tool switches, radius changes, undo and redo
// over a manager with five regions. Nothing crashes; the model always
// counts the manager's regions; every non-empty viewable region has a view;
// undoing everything gives the first stored form byte for byte.
#include "Source/ConstrainedWarping/ConstrainedRegionsView.h"
#include "tests/Source/ConstrainedWarping/WarpFixerTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace warpfixertest;

// Every seed starts from a new manager, canvas and interface. The generator's sequence is fixed by
// the standard, but the real distributions and the order in which a point's two arguments are
// drawn are not, so a failing step repeats reliably only with the same toolchain.
TEST(WarpFixerRandomRun, SeededEventsKeepModelViewAndUndoConsistent)
{
    for (unsigned int seed : {781u, 782u, 783u}) {
        auto manager = make_manager();
        add_border(manager.get());
        manager->add_constraint(brush_region(cv::Rect(10, 10, 40, 30)));
        manager->add_constraint(line_region({{VPoint2D(60, 20), VPoint2D(160, 30), 12, {{30, 50}}},
                                             {VPoint2D(60, 60), VPoint2D(150, 60), 10, {}}}));
        // Gives the fourth region both a brushed box and a line, so the run also meets a mixed
        // region.
        cv::Rect box(20, 90, 30, 30);
        manager->add_constraint(line_region({{VPoint2D(60, 130), VPoint2D(180, 130), 14, {{10, 20}, {60, 80}}}}, &box));
        manager->add_constraint(brush_region(cv::Rect(120, 80, 50, 30)));
        auto canvas = make_canvas();
        TestInterface interface;
        interface.set_warp_constraint_manager_interface(manager.get());
        interface.initialise_interface();
        interface.set_canvas(canvas.get());
        interface.add_display_objects();
        // Taken after the interface is set up and before the first event, so it is the state that
        // undoing everything must reach.
        const std::string first = stored(*manager);

        std::mt19937 rng(seed);
        // Points fall up to 30 pixels outside the photograph on each side, and radii from 0 to 130
        // go past both ends of the configured 10 to 110.
        std::uniform_real_distribution<double> x(-30, kW + 30), y(-30, kH + 30), radius(0, 130);
        const char* tools[] = {"line", "select", "brush", "subtract"};
        const int keys[] = {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_BracketLeft,
                            Qt::Key_BracketRight, Qt::Key_A};
        // Runs parallel to keys: entry k is the text sent with key k, so both arrays and the 7 in
        // the draw below change together.
        const char* texts[] = {"", "", "", "\t", "[", "]", "a"};
        const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier};
        for (int step = 0; step < 400; ++step) {
            // Of 20 values, 4 press, 6 move, 3 release and 7 do one other action each. Nothing
            // pairs them, so a tool switch or an undo can fall between a press and its release.
            const int what = static_cast<int>(rng() % 20);
            const QPointF p(x(rng), y(rng));
            const Qt::KeyboardModifiers m = mods[rng() % 4];
            if (what < 4)
                press(interface, p, m);
            else if (what < 10)
                move(interface, p, m);
            else if (what < 13)
                release(interface, p, m);
            else if (what == 13) {
                const size_t k = rng() % 7;
                key(interface, keys[k], texts[k]);
            } else if (what == 14)
                interface.set_constraint_mode(tools[rng() % 4]);
            else if (what == 15)
                (rng() % 2 ? interface.set_brush_radius(radius(rng)) : interface.set_eraser_radius(radius(rng)));
            else if (what == 16)
                interface.stack.undo();
            else if (what == 17)
                interface.stack.redo();
            else if (what == 18)
                interface.split_selected_composite_patches();
            else
                interface.group_selected_composite_patches();

            ConstrainedRegionsModel* model = interface.inq_regions_model();
            // Checked after each step, so a failure names the step that caused it. A failed ASSERT
            // leaves the whole test, including the remaining seeds.
            ASSERT_EQ(model->inq_region_count(), manager->inq_no_constraints()) << "seed " << seed << " step " << step;
            ConstrainedRegionsView* view = interface.inq_regions_view();
            ASSERT_NE(view, nullptr);
            for (int i = 0; i < model->inq_region_count(); ++i) {
                // Fetched again at each step, since the views are looked up by patch pointer and a
                // step may have changed the regions.
                ConstraintCompositePatch* c = model->inq_composite_patch(i);
                if (model->is_viewable(i) && !c->is_empty()) {
                    ASSERT_NE(view->inq_composite_patch_view(c), nullptr) << "seed " << seed << " step " << step;
                }
            }
        }
        // The random steps can end after a press without its release, so Escape is sent before the
        // undoing starts.
        key(interface, Qt::Key_Escape);
        while (interface.stack.canUndo())
            interface.stack.undo();
        EXPECT_EQ(stored(*manager), first) << "seed " << seed;
        // Taken down while manager and canvas still exist, in the same order as in WarpFixerScene.
        interface.finalise_interface();
        interface.clear_display_objects();
        canvas->remove_all();
    }
}
