// The warp fixer's controller: radii, tool switching, key routing, the
// pointer hint, new brushes and their exclusion mask, the commands it
// builds for grouping, splitting and edited lines, and what it leaves to
// the configuration.
#include "Source/Canvas/VQBrushDraw.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/ConstrainedWarping/ConstraintMode.h"
#include "Source/ConstrainedWarping/ConstraintModeLine.h"
#include "tests/Source/ConstrainedWarping/WarpFixerTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace warpfixertest;

namespace {

// The interface tests' scene: the line tool current, regions 1 and 3
// brushed, 2 a line.
struct Fixture : WarpFixerScene
{
};

}  // namespace

// Both radii are held between 10 and 110, and a signal is sent when the stored value changes, not
// whenever a setter is called.
TEST(ConstrainedWarpingInterface, RadiiClampAndSignalOnlyOnChange)
{
    Fixture f;
    EXPECT_EQ(f.interface.inq_brush_radius(), 10.0) << "the minimum after initialising";
    EXPECT_EQ(f.interface.inq_eraser_radius(), 10.0);
    QSignalSpy brush(&f.interface, &ConstrainedWarpingInterface::brush_radius_changed);
    QSignalSpy eraser(&f.interface, &ConstrainedWarpingInterface::eraser_radius_changed);
    // One call of the setter: the value passed, the value expected afterwards, and whether a
    // signal is due. The steps build on each other, since whether a signal is due depends on the
    // radius the previous step left.
    struct Step
    {
        double in;
        double stored;
        bool signalled;
    };
    // 5 is raised to 10, which is already stored, so it is silent; 500 is cut to 110 and signals;
    // 110 again is silent; -3 falls back to 10 and signals. NaN must not be stored: it is unequal
    // even to itself, so it would pass for a change each time.
    const Step steps[] = {{5.0, 10.0, false}, {50.0, 50.0, true}, {50.0, 50.0, false}, {500.0, 110.0, true},
                          {110.0, 110.0, false}, {-3.0, 10.0, true}, {std::nan(""), 10.0, false}};
    for (const Step& s : steps) {
        // The spy adds up over all steps, so each step compares against the count taken just
        // before its own call.
        const int before = brush.count();
        f.interface.set_brush_radius(s.in);
        EXPECT_EQ(f.interface.inq_brush_radius(), s.stored) << s.in;
        EXPECT_EQ(brush.count() - before, s.signalled ? 1 : 0) << s.in;
        if (s.signalled) {
            // The signal carries the clamped radius, not the requested one: after asking for 500
            // the listener receives 110.
            EXPECT_EQ(brush.last().at(0).toDouble(), s.stored);
        }
    }
    f.interface.set_eraser_radius(200.0);
    EXPECT_EQ(f.interface.inq_eraser_radius(), 110.0);
    EXPECT_EQ(eraser.count(), 1);
    EXPECT_EQ(f.interface.inq_brush_radius(), 10.0) << "the eraser has its own radius";
}

TEST(ConstrainedWarpingInterface, ToolsSwitchResetAndKeys)
{
    Fixture f;
    EXPECT_EQ(f.interface.inq_current_constraint_mode()->inq_name(), QStringLiteral("line"));
    QStringList names = f.interface.inq_constraint_mode_names();
    // Sorted because the order in which the interface lists its tools is not part of what is
    // tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{"brush", "line", "select", "subtract"}));
    QSignalSpy changed(&f.interface, &ConstrainedWarpingInterface::constraint_mode_changed);
    f.interface.set_constraint_mode("brush");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("brush"));
    EXPECT_FALSE(f.interface.inq_constraint_mode("line")->is_active());
    EXPECT_TRUE(f.interface.inq_constraint_mode("brush")->is_active());

    // The current tool again resets it without a signal: a stroke is dropped.
    press(f.interface, QPointF(100, 60));
    // The press above has begun a stroke with the brush. Choosing the same tool takes the reset
    // path, so the release that follows finds nothing to finish and pushes no command.
    f.interface.set_constraint_mode("brush");
    EXPECT_EQ(changed.count(), 1);
    release(f.interface, QPointF(100, 60));
    EXPECT_EQ(f.interface.pushes, 0) << "the reset dropped the stroke";

    QSignalSpy next(&f.interface, &ConstrainedWarpingInterface::next_tool);
    // Tab is taken by the interface itself and becomes next_tool. An accepted key and an emitted
    // signal are checked apart, because the bracket key below is accepted too, but by the current
    // tool and without next_tool.
    EXPECT_TRUE(key(f.interface, Qt::Key_Tab));
    EXPECT_EQ(next.count(), 1);
    EXPECT_FALSE(key(f.interface, Qt::Key_A, "a")) << "other keys stay unaccepted";
    EXPECT_EQ(next.count(), 1);
    EXPECT_TRUE(key(f.interface, Qt::Key_BracketRight, "]")) << "the brush takes its own keys";
    EXPECT_EQ(next.count(), 1);
}

TEST(ConstrainedWarpingInterface, MouseTextIsFontWrappedAndFollowsTheFlags)
{
    Fixture f;
    VQLabelHTMLDraw* label = f.interface.inq_mouse_text_label();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(f.canvas->inq_item_in_canvas(label));
    EXPECT_FALSE(label->m_visible);
    EXPECT_EQ(label->background_alpha, 128);
    f.interface.show_mouse_text("hint");
    // The text is wrapped in a white font tag before it reaches the label, so a comparison with
    // the plain hint would fail.
    EXPECT_EQ(label->text.to_std_string(), "<font color=\"#ffffff\">hint</font>");
    EXPECT_TRUE(label->m_visible);
    QEvent leave(QEvent::Leave);
    // Leaving the canvas hides the label but keeps the wish to show it, which inq_mouse_text_shown
    // still reports. That is how entering again can bring the hint back without another
    // show_mouse_text.
    f.interface.leave_event(&leave);
    EXPECT_FALSE(label->m_visible);
    EXPECT_TRUE(f.interface.inq_mouse_text_shown());
    QEvent enter(QEvent::Enter);
    f.interface.enter_event(&enter);
    EXPECT_TRUE(label->m_visible);
    f.interface.hide_mouse_text();
    EXPECT_FALSE(label->m_visible);
    f.interface.set_mouse_text_enabled(false);
    // While the hint is disabled, a call neither shows the label nor replaces its text, so the
    // earlier "hint" is still stored.
    f.interface.show_mouse_text("other");
    EXPECT_FALSE(label->m_visible);
    EXPECT_EQ(label->text.to_std_string(), "<font color=\"#ffffff\">hint</font>");
}

TEST(ConstrainedWarpingInterface, NewBrushesUseTheExclusionMaskOnlyWhenItFits)
{
    Fixture f;
    f.interface.set_brush_radius(12.0);
    // Height rows by width columns, (x, y) at y * width + x: protect x < 100.
    HLXVisionLib::VImage mask(kH, kW);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            *mask.inq_data_ptr(static_cast<unsigned int>(y), static_cast<unsigned int>(x), 0u) = x < 100 ? 255 : 0;
    f.interface.set_exclusion_mask(mask);
    // The caller owns the brush that create_new_brush returns, hence the unique_ptr. The mask must
    // be set beforehand, as it is taken into account for brushes made afterwards.
    std::unique_ptr<VQBrushDraw> brush(f.interface.create_new_brush("Translation", true));
    EXPECT_EQ(brush->inq_brush_radius(), 12.0);
    EXPECT_EQ(brush->maximum_alpha, 120);
    // The colour is that of the type passed in, #153dbc for Translation, with an alpha of 120 that
    // matches maximum_alpha.
    EXPECT_EQ(brush->inq_color(), QColor(0x15, 0x3d, 0xbc, 120));
    EXPECT_EQ(brush->image.width(), kW);
    EXPECT_EQ(brush->image.height(), kH);
    // With radius 12 the dab reaches from x = 88 to 112, across the mask's edge at 100. The two
    // points read below both lie 5 from the centre, so nothing but the mask can make them differ.
    brush->draw_at_point(QPointF(100, 75));
    EXPECT_EQ(brush->inq_brush_value(VPoint2D(95, 75)), 0) << "protected";
    EXPECT_EQ(brush->inq_brush_value(VPoint2D(105, 75)), 255);

    // The mask is still set on the interface; passing false alone makes this brush paint over the
    // protected side.
    std::unique_ptr<VQBrushDraw> unmasked(f.interface.create_new_brush("Translation", false));
    unmasked->draw_at_point(QPointF(100, 75));
    EXPECT_EQ(unmasked->inq_brush_value(VPoint2D(95, 75)), 255) << "the flag off";

    // A mask of the wrong size (width and height swapped) is not used.
    HLXVisionLib::VImage wrong(kW, kH);
    // The swapped mask holds just as many pixels as the right one, so comparing totals would not
    // tell them apart; rows and columns have to match one by one. Filled with 255, it would block
    // the whole dab if it were used.
    for (unsigned int i = 0; i < static_cast<unsigned int>(kW * kH); ++i)
        wrong.inq_data_ptr()[i] = 255;
    f.interface.set_exclusion_mask(wrong);
    std::unique_ptr<VQBrushDraw> sized(f.interface.create_new_brush("Translation", true));
    sized->draw_at_point(QPointF(100, 75));
    EXPECT_EQ(sized->inq_brush_value(VPoint2D(95, 75)), 255);
}

TEST(ConstrainedWarpingInterface, ColoursTypesAndCounts)
{
    Fixture f;
    struct Colour
    {
        const char* type;
        QColor colour;
    };
    const Colour table[] = {{"Vector", QColor("#ff7f00")},      {"Rigid", QColor("#056300")},
                            {"Affine", QColor("#c91172")},      {"Translation", QColor("#153dbc")},
                            {"Fixed", QColor("#ffffff")},       {"VectorGlobal", QColor("#ffffff")},
                            {"constrained", QColor(100, 100, 100)}, {"Similarity", QColor(0, 0, 255)}};
    // Colours are answered for types that this configuration does not offer, whereas the list of
    // types below holds Translation alone. Fixed and VectorGlobal share white, so a colour cannot
    // be turned back into a type.
    for (const Colour& c : table)
        EXPECT_EQ(f.interface.inq_constraint_color(c.type), c.colour) << c.type;
    EXPECT_EQ(f.interface.inq_constraint_colors(), QStringList{"#153dbc"});
    EXPECT_EQ(f.interface.inq_constraint_type_count(), 1);
    EXPECT_EQ(f.interface.inq_constraint_type_string(0), QStringLiteral("Translation"));
    // Indices on either side of the valid range give an empty string, so callers need not check
    // the range first.
    EXPECT_EQ(f.interface.inq_constraint_type_string(1), QString());
    EXPECT_EQ(f.interface.inq_constraint_type_string(-1), QString());
    EXPECT_EQ(f.interface.inq_default_constraint_type().to_std_string(), "Translation");
    // The two counts differ by the border: the model holds 4 regions including index 0, the
    // interface reports 3. An index into the model must not be checked against the interface's
    // count.
    EXPECT_EQ(f.interface.inq_constraint_count(), 3) << "the border region is not counted";
    EXPECT_EQ(f.interface.inq_regions_model()->inq_region_count(), 4);
    EXPECT_EQ(f.interface.inq_region_index(QPointF(20, 20)), -1);
}

TEST(ConstrainedWarpingInterface, GroupingSplittingAndDeletingPushWhatTheSelectionAsks)
{
    Fixture f;
    ConstrainedRegionsModel* model = f.interface.inq_regions_model();
    model->set_selected_indices({1});
    f.interface.group_selected_composite_patches();
    EXPECT_EQ(f.interface.pushes, 0) << "one region is not grouped";
    model->set_selected_indices({1, 3});
    f.interface.group_selected_composite_patches();
    EXPECT_EQ(f.interface.pushes, 1);
    EXPECT_EQ(model->inq_region_count(), 3);
    // Grouping 1 and 3 turned four regions into three with a single push, so a single undo brings
    // the fourth back.
    f.interface.stack.undo();
    EXPECT_EQ(model->inq_region_count(), 4);

    model->deselect_all();
    // Deleting and ungrouping treat an empty selection differently: the first still pushes a
    // command, taking the count from 1 to 2, the second pushes nothing and leaves it at 2.
    f.interface.delete_selected_patches();
    EXPECT_EQ(f.interface.pushes, 2) << "an empty step also when nothing is selected";
    f.interface.ungroup_selected_regions();
    EXPECT_EQ(f.interface.pushes, 2);
    EXPECT_EQ(f.interface.inq_selected_region_indices(), QList<int>{});
}

TEST(ConstrainedWarpingInterface, AnEditedLineOntoTwoRegionsIsOneStepThatUpdatesAndMerges)
{
    Fixture f;
    ConstrainedRegionsModel* model = f.interface.inq_regions_model();
    ConstraintCompositePatch* composite = model->inq_composite_patch(2);
    ConstraintLinePatch* old_line = composite->inq_line_patch(0);
    // The manager's stored content is kept as text, so the comparison after the undo covers the
    // regions as a whole and not just the fields read here.
    const std::string s0 = stored(*f.manager);
    // The edited line runs from region 1 across to region 3.
    ConstraintLinePatch edited(VPoint2D(25, 25), VPoint2D(75, 100), 10, {});
    f.interface.update_line_patch(composite, old_line, &edited);
    EXPECT_EQ(f.interface.pushes, 1);
    // Regions 1, 2 and 3 become one, which with the border leaves two. The merged region therefore
    // sits at index 1.
    ASSERT_EQ(model->inq_region_count(), 2);
    ConstraintCompositePatch* merged = model->inq_composite_patch(1);
    EXPECT_TRUE(merged->has_brush_patch());
    // One line, not two: the edited line has replaced the old one and does not sit beside it. The
    // start at x = 25 confirms which of them is left, as the old line started at 60.
    ASSERT_EQ(merged->inq_line_patch_count(), 1);
    EXPECT_EQ(merged->inq_line_patch(0)->inq_start().x, 25.0);
    // One point from each of the former brushed regions: (15, 15) from region 1 and (80, 110) from
    // region 3. Both must be covered by the merged one.
    EXPECT_TRUE(merged->region_contains(QPointF(15, 15)));
    EXPECT_TRUE(merged->region_contains(QPointF(80, 110)));
    // One undo has to reverse the line's update and the merge together, since they were pushed as
    // one step.
    f.interface.stack.undo();
    EXPECT_EQ(stored(*f.manager), s0);
    EXPECT_EQ(model->inq_composite_patch(2)->inq_line_patch(0)->inq_start().x, 60.0);

    // A line edited within empty canvas updates alone.
    ConstraintLinePatch alone(VPoint2D(120, 60), VPoint2D(190, 60), 10, {});
    // Region and line are fetched again by index. The pointers taken at the start of the test date
    // from before the merge and its undo, and need not be the objects the model now holds.
    f.interface.update_line_patch(model->inq_composite_patch(2), model->inq_composite_patch(2)->inq_line_patch(0), &alone);
    EXPECT_EQ(model->inq_region_count(), 4);
    EXPECT_EQ(model->inq_composite_patch(2)->inq_line_patch(0)->inq_end().x, 190.0);
}

namespace {

// Counts of the index map's values -1, 0, 1, 2 (anything else in the last).
std::vector<long long> index_counts(const HLXVisionLib::VArray& map)
{
    // Slot k counts the value k - 1, so slot 0 is the pixels without a region. Slot 4 takes
    // whatever is left, NaN included, and the expected 0 there shows that no stray value occurs.
    std::vector<long long> counts(5, 0);
    const double* m = map.inq_data_ptr();
    // The rows are widened before multiplying, so the product is formed in size_t and not in the
    // narrower type of the two counts.
    const size_t n = static_cast<size_t>(map.inq_no_rows()) * map.inq_no_cols();
    for (size_t i = 0; i < n; ++i) {
        const double v = m[i];
        const int k = v == -1.0 ? 0 : v == 0.0 ? 1 : v == 1.0 ? 2 : v == 2.0 ? 3 : 4;
        ++counts[static_cast<size_t>(k)];
    }
    return counts;
}

}  // namespace

TEST(ConstrainedWarpingInterface, TheIndexMapIsSharedAndHeldUntilTheNextRefresh)
{
    // Region 0 a box, region 1 a box overlapping it by 10 x 10 pixels.
    const cv::Rect a(10, 10, 40, 30), b(40, 30, 50, 20), c(120, 80, 20, 25);
    auto manager = make_manager();
    manager->add_constraint(brush_region(a));
    manager->add_constraint(brush_region(b));
    TestInterface interface;
    EXPECT_TRUE(interface.inq_constraint_index_map().inq_is_empty()) << "no refresh yet";
    interface.set_warp_constraint_manager_interface(manager.get());
    interface.initialise_interface();
    // This call is what refreshes the interface's index map, despite being named after the mask;
    // the checks below rely on it each time they expect a new map.
    interface.reset_exclusion_mask();

    const HLXVisionLib::VArray& held = interface.inq_constraint_index_map();
    ASSERT_EQ(held.inq_no_rows(), static_cast<unsigned int>(kH));
    ASSERT_EQ(held.inq_no_cols(), static_cast<unsigned int>(kW));
    const long long overlap = (a & b).area();
    // The boxes overlap in x 40 to 49 and y 30 to 39, 100 pixels, and the lower index owns them:
    // region 0 keeps all its 1200, region 1 has 1000 - 100 = 900, and the remaining kW * kH - 2100
    // are -1.
    const std::vector<long long> two = {kW * kH - a.area() - b.area() + overlap, a.area(), b.area() - overlap, 0, 0};
    EXPECT_EQ(index_counts(held), two);
    // Equal data pointers prove the sharing; equal contents would also be found in a copy.
    EXPECT_EQ(held.inq_data_ptr(), manager->manager->inq_constraint_index_map().inq_data_ptr())
        << "the manager's map itself, not a copy";

    // A third region: the manager makes a new map, the interface keeps its
    // own until it is refreshed.
    manager->add_constraint(brush_region(c));
    // The third box touches neither of the others, so its 500 pixels move from the -1 slot to the
    // slot for index 2 and the other counts stay.
    const std::vector<long long> three = {two[0] - c.area(), a.area(), b.area() - overlap, c.area(), 0};
    EXPECT_EQ(index_counts(manager->manager->inq_constraint_index_map()), three);
    // The manager has already moved on to three regions, so the interface must be holding the
    // older map itself. Code that compares the two between refreshes can see different indices for
    // the same pixel.
    EXPECT_EQ(index_counts(interface.inq_constraint_index_map()), two);
    interface.reset_exclusion_mask();
    EXPECT_EQ(index_counts(interface.inq_constraint_index_map()), three);
    EXPECT_EQ(interface.inq_constraint_index_map().inq_data_ptr(),
              manager->manager->inq_constraint_index_map().inq_data_ptr());

    // Refreshing twice without a change shares the same map again.
    const double* before = interface.inq_constraint_index_map().inq_data_ptr();
    // With no region changed in between, the refresh must hand out the same storage again and not
    // build an equal map at a new address.
    interface.reset_exclusion_mask();
    EXPECT_EQ(interface.inq_constraint_index_map().inq_data_ptr(), before);

    // Without a manager the map is empty, the held one released.
    manager->drop_manager();
    // The interface still has its manager interface, but there is no manager behind it. The
    // refresh has to replace the held map with an empty one; the address kept in before is not
    // read after this.
    interface.reset_exclusion_mask();
    EXPECT_TRUE(interface.inq_constraint_index_map().inq_is_empty());
    interface.finalise_interface();
}
