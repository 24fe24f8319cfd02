// The shape tools mode on the edit sections' fixture project: the tool
// table, shared sizes and strengths, the brush each step builds, strokes as
// single undo steps, the press time line, the opposite tools, the keys, the
// curve and joint drags and the bulge buster.
#include "Source/EditModes/KYBodyModeEditTools.h"

#include "BodySculpting/Manipulation/MeshBrushRevert.h"
#include "BodySculpting/Manipulation/MeshBrushWarpMove.h"
#include "BodySculpting/Manipulation/MeshBrushWarpMoveRigid.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BulgeInfo.h"
#include "BodySculpting/Model/Bulges.h"
#include "Source/Canvas/KYBodyDrawBulgeBusterPreview.h"
#include "Source/Canvas/KYBodyDrawCircleCursor.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/EditModes/CommandToolsApplyBulgeBuster.h"
#include "Source/EditModes/CommandToolsWarp.h"
#include "Source/EditModes/KYBodyEditCommandIds.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/Session/KYBodySessionInfo.h"
#include "Source/Sliders/KYBodySliderControl.h"
#include "tests/Source/EditModes/ToolsTestSupport.h"

#include <QKeyEvent>
#include <QTest>
#include <QTimeLine>

#include <gtest/gtest.h>

#include <cmath>

using BodySculpting::MeshBrushBase;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using toolstest::ToolsScene;

namespace {

// Returns the greatest distance between points of equal index. The tests use it both ways: a
// result above 1.0 shows that a stroke moved the mesh, and one below 1e-9 shows that an undo
// restored it. Two empty vectors give 0.
double largest_offset_change(const VPoint2DVec& a, const VPoint2DVec& b)
{
    // Vectors of different length have no pairing by index, so they read as a huge change. A
    // near-equality check then fails instead of reading past the end of the shorter one.
    if (a.inq_no_points() != b.inq_no_points())
        return 1e300;
    double worst = 0.0;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        worst = std::max(worst, std::hypot(a[i].x - b[i].x, a[i].y - b[i].y));
    return worst;
}

// The record names the session-data collector holds, in order.
std::vector<std::string> record_names(KYBodyMain* main)
{
    std::vector<std::string> out;
    KYBodySessionInfo* info = main->inq_session_info();
    // A record holds an index into the collector's table of names, not the name itself. A name
    // comes out once per record that refers to it, so counting a name in the result counts its
    // records.
    for (const KYBodySessionInfoCommand& c : info->inq_commands())
        out.push_back(info->inq_command_names()[static_cast<unsigned int>(c.command_index)].to_std_string());
    return out;
}

// Hands a key event straight to the mode's handlers, with no window, focus or event loop involved.
// The modifiers stay empty, so Shift is sent as a key of its own, and a shifted character such as
// ")" is given by its key code and text.
void key(KYBodyModeEditTools* tools, int k, const QString& text = QString(), bool press = true)
{
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, k, Qt::NoModifier, text);
    if (press)
        tools->key_press(&e);
    else
        tools->key_release(&e);
}

}  // namespace

// Pins the names and the pairing of the tools by number. The opposites are mutual (1 and 5, 2 and
// 7, 3 and 6, 4 and 8) and the bulge buster is its own opposite, so taking the opposite twice
// leads back to the first tool. The switching by Shift and right button relies on this.
TEST(KYBodyModeEditToolsTest, ToolTable)
{
    struct Row
    {
        int tool;
        const char* name;
        const char* analytics;
        int opposite;
    };
    // The analytics name replaces the space of "drag rigid" with an underscore, and it is empty
    // for the two curve tools, 3 and 6.
    const Row rows[] = {{0, "bulge_buster", "bulge_buster", 0}, {1, "drag", "drag", 5},
                        {2, "expand", "expand", 7},             {3, "edit body", "", 6},
                        {4, "repair", "repair", 8},             {5, "drag rigid", "drag_rigid", 1},
                        {6, "edit body local", "", 3},          {7, "contract", "contract", 2},
                        {8, "revert", "revert", 4}};
    for (const Row& r : rows) {
        EXPECT_EQ(KYBodyModeEditTools::inq_tool_name(r.tool), QString::fromLatin1(r.name));
        EXPECT_EQ(KYBodyModeEditTools::inq_tool_analytics_name(r.tool), QString::fromLatin1(r.analytics));
        EXPECT_EQ(KYBodyModeEditTools::inq_opposite_tool(r.tool), r.opposite) << r.name;
    }
    // 9 is one past the last tool and must give an empty name.
    EXPECT_EQ(KYBodyModeEditTools::inq_tool_name(9), QString());
}

TEST(KYBodyModeEditToolsTest, SizesAndStrengthsSharedByPairs)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    // Connected before a tool is chosen, so the count of 1 further down also shows that choosing
    // expand did not emit the signal.
    auto radius = modetest::spy(s.tools, &KYBodyModeEditTools::setToolRadius);
    auto strength = modetest::spy(s.tools, &KYBodyModeEditTools::setToolStrength);
    s.tools->set_expand_tool();
    // The slider works in powers of ten: 0.2 stands for a size of 10^0.2, about 1.585. Both tools
    // of the pair must take it.
    s.tools->set_brush_size_from_qml(0.2);
    EXPECT_NEAR(s.tools->inq_tool_radius(KYBodyModeEditTools::TOOL_EXPAND), std::pow(10.0, 0.2), 1e-12);
    EXPECT_NEAR(s.tools->inq_tool_radius(KYBodyModeEditTools::TOOL_CONTRACT), std::pow(10.0, 0.2), 1e-12);
    ASSERT_EQ(radius->count(), 1);
    // The signal names the partner tool, whose slider has to follow, and it carries the slider's
    // value 0.2, not the size 1.585.
    EXPECT_EQ(std::get<0>(radius->calls[0]), QStringLiteral("contract"));
    EXPECT_DOUBLE_EQ(std::get<1>(radius->calls[0]), 0.2);
    EXPECT_NEAR(s.tools->inq_circle_cursor()->inq_cursor_size(), std::pow(10.0, 0.2), 1e-12);

    // The pair also works from its other end: setting the size under revert changes repair. A
    // negative value is a size below 1, here 10^-0.5, about 0.316.
    s.tools->set_revert_tool();
    s.tools->set_brush_size_from_qml(-0.5);
    EXPECT_NEAR(s.tools->inq_tool_radius(KYBodyModeEditTools::TOOL_REPAIR), std::pow(10.0, -0.5), 1e-12);
    EXPECT_EQ(std::get<0>(radius->calls.back()), QStringLiteral("repair"));

    // Drag and drag rigid share the strength, not the size.
    s.tools->set_drag_tool();
    s.tools->set_brush_size_from_qml(0.1);
    // Drag now has the size 10^0.1, about 1.259, while drag rigid keeps the 0.5 it had.
    EXPECT_DOUBLE_EQ(s.tools->inq_tool_radius(KYBodyModeEditTools::TOOL_DRAG_RIGID), 0.5);
    s.tools->set_tool_strength_from_qml(0.3);
    // The stored strength is the slider's value plus 0.001, so 0.3 becomes 0.301 and, below, 0.7
    // becomes 0.701.
    EXPECT_DOUBLE_EQ(s.tools->inq_tool_strength(KYBodyModeEditTools::TOOL_DRAG), 0.301);
    EXPECT_DOUBLE_EQ(s.tools->inq_tool_strength(KYBodyModeEditTools::TOOL_DRAG_RIGID), 0.301);
    EXPECT_EQ(std::get<0>(strength->calls.back()), QStringLiteral("drag rigid"));
    s.tools->set_contract_tool();
    s.tools->set_tool_strength_from_qml(0.7);
    EXPECT_DOUBLE_EQ(s.tools->inq_tool_strength(KYBodyModeEditTools::TOOL_EXPAND), 0.701);
    EXPECT_EQ(std::get<0>(strength->calls.back()), QStringLiteral("expand"));
    // Repair belongs to neither pair whose strength was set above, so it still has its starting
    // strength of 0.5.
    EXPECT_DOUBLE_EQ(s.tools->inq_tool_strength(KYBodyModeEditTools::TOOL_REPAIR), 0.5);

    // A size arriving while the native side sets the slider is its echo.
    const double before = s.tools->inq_brush_size();
    {
        // While the guard lives, both setters must drop their values. The inner block ends its
        // life before the checks, which expect the contract tool's earlier size and its strength
        // of 0.701.
        KYBodyModeEditBase::BusyGuard busy(s.tools);
        s.tools->set_brush_size_from_qml(0.9);
        s.tools->set_tool_strength_from_qml(0.05);
    }
    EXPECT_DOUBLE_EQ(s.tools->inq_brush_size(), before);
    EXPECT_DOUBLE_EQ(s.tools->inq_current_tool_strength(), 0.701);

    // The bulge buster's size sets the search radius from the current face.
    s.tools->set_bulge_buster_tool();
    // The logarithm makes the size exactly 2, so the search radius is 0.15 + 0.03 * 2 = 0.21 face
    // widths. The preview's cursor has to show the same radius in pixels.
    s.tools->set_brush_size_from_qml(std::log10(2.0));
    EXPECT_NEAR(s.tools->inq_bulge_search_radius(), (0.15 + 0.03 * 2.0) * s.face_width(), 1e-9);
    EXPECT_NEAR(s.tools->inq_bulge_preview()->cursor_size, s.tools->inq_bulge_search_radius(), 1e-9);
    EXPECT_DOUBLE_EQ(s.tools->inq_brush_size(), 2.0);
    // A number that is no tool gives the radius 0.
    EXPECT_DOUBLE_EQ(s.tools->inq_tool_radius(42), 0.0);
}

// The brush a step builds, against the brush classes' own constants.
TEST(KYBodyModeEditToolsTest, BrushOfEachTool)
{
    struct Row
    {
        int tool;
        int type;
        // The speeds at full strength and at strength 0. A value of -1 means that the limits are
        // read from the brush itself, so such a row checks how the speed grows with strength and
        // not the limits.
        double largest;
        double smallest;
    };
    using namespace BodySculpting;
    const Row rows[] = {{1, MeshBrushBase::WARP_MOVE, 0.005, 0.0001},
                        {2, MeshBrushBase::WARP_DILATE, -1, -1},
                        {4, MeshBrushBase::RIGID_REVERT, 0.3, 0.001},
                        {5, MeshBrushBase::WARP_MOVE_RIGID, 0.01, 0.0001},
                        {7, MeshBrushBase::WARP_CONTRACT, -1, -1},
                        {8, MeshBrushBase::REVERT, 0.003, 0.0001}};
    const VRect picture(1000.0, 720.0);
    const VPoint2D centre(300, 200);
    const VPoint2D previous(290, 195);
    for (const Row& r : rows) {
        // The arguments after the tool are the radius in pixels, the present and the previous
        // pointer position, the strength 0.6 and the picture's rectangle.
        std::unique_ptr<MeshBrushBase> b = CommandToolsWarp::make_brush(r.tool, 40.0, centre, previous, 0.6, picture);
        ASSERT_NE(b, nullptr) << r.tool;
        EXPECT_EQ(b->inq_brush_type(), r.type);
        EXPECT_DOUBLE_EQ(b->inq_radius(), 40.0);
        EXPECT_EQ(b->inq_centre(), centre);
        const double largest = r.largest > 0 ? r.largest : b->inq_largest_speed();
        const double smallest = r.smallest > 0 ? r.smallest : b->inq_smallest_speed();
        if (r.tool != 5) {
            // The speed grows with the square of the strength, and 0.36 is 0.6 squared. For drag
            // this gives (0.005 - 0.0001) * 0.36 + 0.0001 = 0.001864.
            EXPECT_NEAR(b->inq_effect_speed(), (largest - smallest) * 0.36 + smallest, 1e-15) << r.tool;
        }
        if (r.tool == 1) {
            // A drag needs a direction, so the brush keeps the previous pointer position as its
            // other end. The push here runs from (290, 195) to (300, 200).
            EXPECT_EQ(static_cast<const MeshBrushWarpMove*>(b.get())->inq_other_end(), previous);
        }
        if (r.tool == 5) {
            // The rigid drag holds the previous position in a plain drag brush inside it, so the
            // check goes through that one.
            const auto* drag = static_cast<const MeshBrushWarpMoveRigid*>(b.get())->inq_plain_drag_brush();
            ASSERT_NE(drag, nullptr);
            EXPECT_EQ(drag->inq_other_end(), previous);
        }
        // Repair and revert bring back what was there and do not count as warp brushes. The other
        // four do.
        EXPECT_EQ(b->inq_is_warp_brush(), r.tool != 4 && r.tool != 8);
    }
    // The bulge buster and the curve tool do not work by brush steps, so there is no brush to
    // build for them and the result is null.
    EXPECT_EQ(CommandToolsWarp::make_brush(0, 40.0, centre, previous, 0.6, picture), nullptr);
    EXPECT_EQ(CommandToolsWarp::make_brush(3, 40.0, centre, previous, 0.6, picture), nullptr);
}

TEST(KYBodyModeEditToolsTest, StrokeIsOneUndoStep)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    s.select(KYBodyModeEditTools::TOOL_DRAG);
    const VPoint2DVec offsets0 = s.warper()->inq_image_meshes().inq_brush_offsets();
    // Counts are taken relative to this, so commands that the fixture may already have pushed do
    // not matter. It is also the index of the next command, as the stack counts from 0.
    const int start = s.stack()->count();
    s.stroke({VPoint2D(200, 330), VPoint2D(210, 332), VPoint2D(222, 334), VPoint2D(235, 336)});
    ASSERT_EQ(s.stack()->count(), start + 1);
    EXPECT_EQ(s.stack()->command(start)->id(), kCommandToolsWarp);
    // Four pointer positions make four brush steps, yet the stack grew by one: the steps of one
    // press are merged into a single command.
    EXPECT_EQ(s.tools->inq_no_stroke_steps(), 4);
    const VPoint2DVec offsets1 = s.warper()->inq_image_meshes().inq_brush_offsets();
    EXPECT_GT(largest_offset_change(offsets0, offsets1), 1.0);
    // The radius is the cursor's size in face widths of the first person.
    EXPECT_NEAR(s.tools->inq_brush_radius_in_pixels(), 0.5 * s.face_width(), 1e-9);
    // The session record follows the stroke too: one "WarpTool" entry, not one for each of the
    // four steps.
    const std::vector<std::string> records = record_names(s.main());
    EXPECT_EQ(std::count(records.begin(), records.end(), "WarpTool"), 1);

    // A second press starts another step.
    s.stroke({VPoint2D(240, 400), VPoint2D(250, 400)});
    // The second stroke must not merge into the first. The two undos below then go back one stroke
    // at a time, first to offsets1 and then to offsets0.
    ASSERT_EQ(s.stack()->count(), start + 2);
    s.stack()->undo();
    EXPECT_LT(largest_offset_change(s.warper()->inq_image_meshes().inq_brush_offsets(), offsets1), 1e-9);
    s.stack()->undo();
    EXPECT_LT(largest_offset_change(s.warper()->inq_image_meshes().inq_brush_offsets(), offsets0), 1e-9);
}

// Undo and redo of a stroke of several steps give the mesh of its end, not
// its first step's mesh with the last step's offsets.
TEST(KYBodyModeEditToolsTest, MergedStrokeKeepsItsLastMesh)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    s.select(KYBodyModeEditTools::TOOL_DRAG);
    // Dragging the outline moves the warped curves, so the points after the
    // curve transform change from step to step.
    s.stroke({VPoint2D(160, 330), VPoint2D(150, 330), VPoint2D(140, 330), VPoint2D(130, 330)});
    const VPoint2DVec mesh_end = s.warper()->inq_image_meshes().inq_mesh_points_after_curve_transform();
    const VPoint2DVec offsets_end = s.warper()->inq_image_meshes().inq_brush_offsets();
    // The stroke was the last thing pushed, so the top of the stack is its command, and the cast
    // depends on that.
    const auto* command = static_cast<const CommandToolsWarp*>(s.stack()->command(s.stack()->count() - 1));
    EXPECT_LT(largest_offset_change(command->inq_mesh_points_after(), mesh_end), 1e-9);
    // Redo has to rebuild the mesh from what the command stored, so going back and forth shows
    // whether the merged command kept the state of the last step.
    s.stack()->undo();
    s.stack()->redo();
    EXPECT_LT(largest_offset_change(s.warper()->inq_image_meshes().inq_mesh_points_after_curve_transform(),
                                    mesh_end),
              1e-6);
    EXPECT_LT(largest_offset_change(s.warper()->inq_image_meshes().inq_brush_offsets(), offsets_end), 1e-9);
}

TEST(KYBodyModeEditToolsTest, PressTimelineSteps)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    s.select(KYBodyModeEditTools::TOOL_EXPAND);
    s.move(VPoint2D(200, 330), Qt::NoButton);
    // The press makes the first step itself and starts the time line that adds further ones while
    // the button is held.
    s.press(VPoint2D(200, 330));
    EXPECT_EQ(s.tools->inq_press_timeline()->state(), QTimeLine::Running);
    const int count = s.stack()->count();
    // The ticks are called by hand, so the number of steps does not depend on the machine's speed:
    // one from the press and three from the ticks make four.
    for (int tick = 1; tick <= 3; ++tick)
        s.tools->mouse_pressed_update(tick * 0.0002);
    EXPECT_EQ(s.tools->inq_no_stroke_steps(), 4);
    // The count was taken after the press, so this shows that the ticks push no commands of their
    // own.
    EXPECT_EQ(s.stack()->count(), count);
    s.release(VPoint2D(200, 330));
    EXPECT_EQ(s.tools->inq_press_timeline()->state(), QTimeLine::NotRunning);
    EXPECT_EQ(s.tools->inq_press_timeline()->duration(), 100001);
    // After the release the ticks add nothing.
    s.tools->mouse_pressed_update(0.5);
    EXPECT_EQ(s.tools->inq_no_stroke_steps(), 4);

    // Drag rigid holding still adds steps only after 200 ms.
    s.select(KYBodyModeEditTools::TOOL_DRAG_RIGID);
    s.press(VPoint2D(200, 330));
    QTimeLine* line = s.tools->inq_press_timeline();
    // Paused, the time line does not advance by itself, so the times set below decide alone when a
    // step is due. At 150 ms there is just the step of the press, at 220 ms one more.
    line->setPaused(true);
    // Each time set ticks the time line's slot.
    line->setCurrentTime(150);
    EXPECT_EQ(s.tools->inq_no_stroke_steps(), 1);
    line->setCurrentTime(220);
    EXPECT_EQ(s.tools->inq_no_stroke_steps(), 2);
    s.release(VPoint2D(200, 330));

    // Drag starts no time line.
    s.select(KYBodyModeEditTools::TOOL_DRAG);
    s.press(VPoint2D(200, 330));
    EXPECT_EQ(s.tools->inq_press_timeline()->state(), QTimeLine::NotRunning);
    s.release(VPoint2D(200, 330));
}

// The time line itself: holding expand still for a while adds steps about
// every 20 ms.
TEST(KYBodyModeEditToolsTest, HoldingExpandAddsStepsOverTime)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    s.select(KYBodyModeEditTools::TOOL_EXPAND);
    s.move(VPoint2D(200, 330), Qt::NoButton);
    s.press(VPoint2D(200, 330));
    // The wait keeps the event loop running, which the time line needs in order to tick. A plain
    // sleep would give no steps beyond the press.
    QTest::qWait(300);
    s.release(VPoint2D(200, 330));
    // At most one step per 20 ms tick plus the press; a loaded machine
    // ticks less often but still ticks.
    EXPECT_GE(s.tools->inq_no_stroke_steps(), 3);
    // The upper bound is 18: one step for the press, 300 / 20 = 15 ticks and 2 to spare for a wait
    // that runs long.
    EXPECT_LE(s.tools->inq_no_stroke_steps(), 1 + 300 / 20 + 2);
}

TEST(KYBodyModeEditToolsTest, OppositeToolsByRightButtonAndShift)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    // Records the requests that the mode sends out to have another tool chosen, by tool name.
    auto asked = modetest::spy(s.main()->inq_signals(), &KYBodySignals::setToolsModeTool);
    s.select(KYBodyModeEditTools::TOOL_EXPAND);
    s.move(VPoint2D(200, 330), Qt::NoButton);
    // A right press works with the opposite tool for as long as the button is down. The release
    // must bring expand back, so one click makes exactly two requests, contract and then expand.
    s.press(VPoint2D(200, 330), Qt::RightButton);
    EXPECT_EQ(s.tools->inq_current_tool(), KYBodyModeEditTools::TOOL_CONTRACT);
    EXPECT_TRUE(s.tools->inq_right_button_down());
    s.release(VPoint2D(200, 330), Qt::RightButton);
    EXPECT_EQ(s.tools->inq_current_tool(), KYBodyModeEditTools::TOOL_EXPAND);
    EXPECT_FALSE(s.tools->inq_right_button_down());
    ASSERT_EQ(asked->count(), 2);
    EXPECT_EQ(std::get<0>(asked->calls[0]), QStringLiteral("contract"));
    EXPECT_EQ(std::get<0>(asked->calls[1]), QStringLiteral("expand"));

    // Shift does the same as the right button, on the key's press and release and without a
    // stroke.
    key(s.tools, Qt::Key_Shift);
    EXPECT_EQ(s.tools->inq_current_tool(), KYBodyModeEditTools::TOOL_CONTRACT);
    EXPECT_TRUE(s.tools->inq_shift_down());
    key(s.tools, Qt::Key_Shift, QString(), false);
    EXPECT_EQ(s.tools->inq_current_tool(), KYBodyModeEditTools::TOOL_EXPAND);

    // The curve tools switch at once, natively; the bulge buster has none.
    s.tools->set_curves_tool();
    key(s.tools, Qt::Key_Shift);
    EXPECT_EQ(s.tools->inq_current_tool(), KYBodyModeEditTools::TOOL_CURVES_LOCAL);
    key(s.tools, Qt::Key_Shift, QString(), false);
    EXPECT_EQ(s.tools->inq_current_tool(), KYBodyModeEditTools::TOOL_CURVES);
    s.select(KYBodyModeEditTools::TOOL_BULGE_BUSTER);
    // Taken after the bulge buster is chosen, so requests made before do not count. Its opposite
    // is itself, so Shift must send none.
    const int n = asked->count();
    key(s.tools, Qt::Key_Shift);
    key(s.tools, Qt::Key_Shift, QString(), false);
    EXPECT_EQ(s.tools->inq_current_tool(), KYBodyModeEditTools::TOOL_BULGE_BUSTER);
    EXPECT_EQ(asked->count(), n);
}

TEST(KYBodyModeEditToolsTest, Keys)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    auto strength = modetest::spy(s.tools, &KYBodyModeEditTools::setCurrentToolStrength);
    auto radius = modetest::spy(s.tools, &KYBodyModeEditTools::setCurrentToolRadius);
    auto next = modetest::spy(s.tools, &KYBodyModeEditTools::nextTool);
    s.select(KYBodyModeEditTools::TOOL_DRAG);
    // "9" lowers the strength by 0.05 and ")" raises it by 0.05. Both results start from 0.5,
    // giving 0.45 and 0.55, because the key sends out a proposed value and leaves the stored
    // strength alone.
    key(s.tools, Qt::Key_9, "9");
    key(s.tools, Qt::Key_ParenRight, ")");
    ASSERT_EQ(strength->count(), 2);
    EXPECT_NEAR(std::get<0>(strength->calls[0]), 0.45, 1e-12);
    EXPECT_NEAR(std::get<0>(strength->calls[1]), 0.55, 1e-12);
    // Puts the strength at the top of its range, where another 0.05 would pass 1. The proposed
    // value must stop at 1.0.
    s.tools->set_tool_strength_from_qml(0.999);
    key(s.tools, Qt::Key_0, "0");
    EXPECT_DOUBLE_EQ(std::get<0>(strength->calls.back()), 1.0);
    // The size keys step the slider's value by 0.1, which is a factor of about 1.26 in size. From
    // drag's size 0.5, or -0.301 on the slider, "[" proposes -0.401 and "}" proposes -0.201.
    key(s.tools, Qt::Key_BracketLeft, "[");
    key(s.tools, Qt::Key_BraceRight, "}");
    ASSERT_EQ(radius->count(), 2);
    EXPECT_NEAR(std::get<0>(radius->calls[0]), std::log10(0.5) - 0.1, 1e-12);
    EXPECT_NEAR(std::get<0>(radius->calls[1]), std::log10(0.5) + 0.1, 1e-12);
    key(s.tools, Qt::Key_Tab);
    EXPECT_EQ(next->count(), 1);
    // "C" toggles the curves choice the curve tools restore.
    EXPECT_TRUE(s.tools->inq_stored_show_curves());
    key(s.tools, Qt::Key_C, "c");
    EXPECT_FALSE(s.tools->inq_stored_show_curves());
    // Choosing a curve tool applies the stored choice, so the outlines stay hidden after "C" has
    // switched them off.
    s.tools->set_curves_tool();
    EXPECT_FALSE(s.tools->inq_show_curves());
    // The key changes the stored choice, and choosing the tool again is what applies it here.
    key(s.tools, Qt::Key_C, "c");
    s.tools->set_curves_tool();
    EXPECT_TRUE(s.tools->inq_show_curves());
    EXPECT_TRUE(s.tools->inq_show_skeleton());
}

TEST(KYBodyModeEditToolsTest, ToolUseIsReported)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    auto dragged = modetest::spy(s.tools, &KYBodyModeEditTools::dragToolUsed);
    auto contracted = modetest::spy(s.tools, &KYBodyModeEditTools::contractToolused);
    auto moved = modetest::spy(s.tools, &KYBodyModeEditTools::curveMoved);
    s.select(KYBodyModeEditTools::TOOL_DRAG);
    // Two positions but one press, so the use is reported once.
    s.stroke({VPoint2D(200, 330), VPoint2D(205, 330)});
    s.select(KYBodyModeEditTools::TOOL_CONTRACT);
    // A press and release on one spot is already a use of contract, since the press makes a step
    // without any movement.
    s.stroke({VPoint2D(200, 330)});
    EXPECT_EQ(dragged->count(), 1);
    EXPECT_EQ(contracted->count(), 1);
    // A curve tool release that moved nothing is no curve move.
    s.tools->set_curves_tool();
    s.stroke({VPoint2D(600, 100), VPoint2D(610, 100)});
    EXPECT_EQ(moved->count(), 0);
}

// The header's switch goes through the shape section's command, by its
// rules: not while busy, and only for a change of state.
TEST(KYBodyModeEditToolsTest, SectionSwitchFromTheInterface)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    const int count = s.stack()->count();
    {
        // Under the guard a switch counts as the interface's echo, so even a real change from on
        // to off pushes no command.
        KYBodyModeEditBase::BusyGuard busy(s.tools);
        s.tools->set_section_on_from_qml(false);
    }
    EXPECT_EQ(s.stack()->count(), count);
    // The section is already on, so asking for on is no change and adds no undo step. The repeated
    // off at the end is the same case the other way round.
    s.tools->set_section_on_from_qml(true);
    EXPECT_EQ(s.stack()->count(), count);
    s.tools->set_section_on_from_qml(false);
    ASSERT_EQ(s.stack()->count(), count + 1);
    EXPECT_EQ(s.stack()->command(count)->id(), kCommandWarpingModesSectionOnOff);
    EXPECT_FALSE(s.tools->inq_section_on());
    s.tools->set_section_on_from_qml(false);
    EXPECT_EQ(s.stack()->count(), count + 1);
}

// A press of a curve tool on nothing highlighted keeps the drag's start
// state as it was.
TEST(KYBodyModeEditToolsTest, PressOnNoCurveKeepsTheDragStart)
{
    ToolsScene s;
    ASSERT_NE(s.tools, nullptr);
    s.tools->set_curves_tool();
    // The start state exists as soon as a curve tool is chosen, before the first press. It is kept
    // here to compare the object's address after the stroke.
    const BodySculpting::BodyModels* start = s.tools->inq_drag_start_models();
    ASSERT_NE(start, nullptr);
    const int count = s.stack()->count();
    s.stroke({VPoint2D(700, 100), VPoint2D(720, 110)});
    EXPECT_EQ(s.tools->inq_drag_start_models(), start);
    EXPECT_EQ(s.stack()->count(), count);
}

// A picture without people: every tool's presses, moves and releases with
// either button, the ticks and the keys run without a person to act on;
// the radii fall back to one pixel, 0 and 50.
TEST(KYBodyModeEditToolsTest, PictureWithoutPeople)
{
    modetest::MainFixture f;
    auto items = f.connect_items();
    f.open_picture(400, 300);
    f.main->goto_right_mode(QStringLiteral("EDIT_TOOLS"), true);
    f.main->new_canvas_image(items->right, VRect());
    auto* tools = qobject_cast<KYBodyModeEditTools*>(f.main->inq_right_mode());
    ASSERT_NE(tools, nullptr);
    EXPECT_DOUBLE_EQ(tools->inq_bulge_search_radius(), 0.0);
    EXPECT_DOUBLE_EQ(tools->inq_local_curve_brush_size_in_pixels(), 50.0);
    EXPECT_DOUBLE_EQ(tools->inq_brush_radius_in_pixels(), 1.0);
    // Mouse events carry canvas positions, so the picture positions below are mapped through the
    // view. The transform is read once and serves for the whole loop.
    const QTransform t = tools->inq_drawing_canvas()->inq_qtransform();
    auto send = [&](QEvent::Type type, double x, double y, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, t.map(QPointF(x, y)), b, bs, Qt::NoModifier);
        // Both buttons share the press and move handlers, but the release of the right button has
        // its own. The order of the tests matters: the button is looked at after presses and moves
        // are dealt with.
        if (type == QEvent::MouseButtonPress)
            tools->mouse_press(&e);
        else if (type == QEvent::MouseMove)
            tools->mouse_move(&e);
        else if (b == Qt::RightButton)
            tools->mouse_release_right(&e);
        else
            tools->mouse_release(&e);
    };
    // Goes through all nine tools by number, so that each tool's own path runs without a person.
    for (int tool = 0; tool < KYBodyModeEditTools::no_tools; ++tool) {
        if (tool == KYBodyModeEditTools::TOOL_CURVES)
            tools->set_curves_tool();
        else if (tool == KYBodyModeEditTools::TOOL_CURVES_LOCAL)
            tools->set_curves_local_tool();
        else
            QMetaObject::invokeMethod(tools, QString("set_%1_tool")
                                                 .arg(QStringList{"bulge_buster", "drag", "expand", "", "repair",
                                                                  "drag_rigid", "", "contract", "revert"}[tool])
                                                 .toLatin1()
                                                 .constData());
        // Also catches a setter name that does not resolve, since the call by name would then
        // leave the previous tool in place.
        EXPECT_EQ(tools->inq_current_tool(), tool);
        tools->set_brush_size_from_qml(0.3);
        // One full gesture per button: hover, press, a tick while held, a move with the button
        // down and a release. With the right button the opposite tool is exercised as well.
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
            send(QEvent::MouseMove, 100, 100, Qt::NoButton, Qt::NoButton);
            send(QEvent::MouseButtonPress, 100, 100, b, b);
            tools->mouse_pressed_update(0.01);
            send(QEvent::MouseMove, 130, 120, Qt::NoButton, b);
            send(QEvent::MouseButtonRelease, 130, 120, b, Qt::NoButton);
        }
        QKeyEvent bracket(QEvent::KeyPress, Qt::Key_BracketRight, Qt::NoModifier, "]");
        tools->key_press(&bracket);
    }
    // Whatever the gestures pushed must also be undone without a person. The loop ends because an
    // undo moves the stack one command down.
    while (f.main->inq_undo_stack()->canUndo())
        f.main->inq_undo_stack()->undo();
    EXPECT_FALSE(tools->inq_left_button_down());
}
