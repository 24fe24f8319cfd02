// The application's wrapping step of the warp fixer's patch commands: the
// wrapped command runs inside it, the project is marked modified both ways,
// and undo brings back the tool-brush offsets of the edit's first redo.
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterfaceWrappingCommand.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"
#include "Source/Session/KYBodySession.h"
#include "tests/Source/ConstrainedWarping/WarpFixerMainSupport.h"
#include "tests/Source/ConstrainedWarping/WarpFixerTestSupport.h"

#include <gtest/gtest.h>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

// Appends to a log instead of counting, so the tests can check the order of the calls as well as
// their number.
struct RecordingCommand : QUndoCommand
{
    explicit RecordingCommand(std::vector<std::string>* log) : log(log) {}
    void redo() override { log->push_back("redo"); }
    void undo() override { log->push_back("undo"); }
    std::vector<std::string>* log;
};

// Takes only the number of points from base, not their values: point i becomes (dx + i % 7, dy - i
// % 5). With dx 3 and dy -2, point 8 is (3 + 1, -2 - 3) = (4, -5). Neighbouring points differ, so
// offsets restored in the wrong order would be noticed.
VPoint2DVec shifted(const VPoint2DVec& base, double dx, double dy)
{
    VPoint2DVec out;
    for (unsigned int i = 0; i < base.inq_no_points(); ++i)
        out.push_back(VPoint2D(dx + i % 7, dy - static_cast<double>(i % 5)));
    return out;
}

}  // namespace

TEST(KYBodyConstrainedWarpingInterfaceWrappingCommand, UndoRestoresTheBrushOffsetsOfTheFirstRedo)
{
    modetest::MainFixture f;
    warpfixertest::open_person_picture(f);
    KYBodyModeEditConstraintsMarkup mode(f.main.get());
    KYBodyModeEditConstraintsMarkup* markup = &mode;
    BodySculpting::ImageWarper* warper = f.main->inq_image_manipulator()->inq_image_warper();
    ASSERT_NE(warper, nullptr);
    BodySculpting::ImageMeshes& meshes = warper->inq_image_meshes();
    warper->apply_curve_transformation();
    const unsigned int n = meshes.inq_brush_offsets().inq_no_points();
    // With no points the comparison loop below would check nothing and still pass.
    ASSERT_GT(n, 0u);

    const VPoint2DVec at_edit = shifted(meshes.inq_brush_offsets(), 3.0, -2.0);
    meshes.set_brush_offsets(at_edit, true);

    warpfixertest::TestInterface interface;
    std::vector<std::string> log;
    // The command is driven directly, not through a stack, so redo and undo run only where the
    // test calls them.
    KYBodyConstrainedWarpingInterfaceWrappingCommand command(&interface, new RecordingCommand(&log), markup);
    // Cleared before each direction, so the flag read afterwards can only have been set by that
    // one call.
    f.main->inq_session()->set_modified(false);
    command.redo();
    EXPECT_EQ(log, std::vector<std::string>{"redo"});
    EXPECT_TRUE(f.main->inq_session()->inq_modified());
    ASSERT_EQ(command.inq_brush_offsets_snapshot().inq_no_points(), n);

    // A tools stroke after the edit moves the offsets on.
    meshes.set_brush_offsets(shifted(at_edit, -9.0, 4.0), true);
    f.main->inq_session()->set_modified(false);
    // Point 0 now stands at (-9, 4) and has to return to (3, -2), its place at the first redo.
    command.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"redo", "undo"}));
    EXPECT_TRUE(f.main->inq_session()->inq_modified());
    const VPoint2DVec& restored = meshes.inq_brush_offsets();
    ASSERT_EQ(restored.inq_no_points(), n);
    for (unsigned int i = 0; i < n; ++i) {
        EXPECT_DOUBLE_EQ(restored[i].x, at_edit[i].x) << i;
        EXPECT_DOUBLE_EQ(restored[i].y, at_edit[i].y) << i;
    }

    // The snapshot is taken once: a second redo and undo keep the first one.
    meshes.set_brush_offsets(shifted(at_edit, 20.0, 20.0), true);
    // If this redo took a new snapshot, the undo after it would leave point 0 at x 20 and not at
    // 3.
    command.redo();
    command.undo();
    EXPECT_DOUBLE_EQ(meshes.inq_brush_offsets()[0].x, at_edit[0].x);
}

TEST(KYBodyConstrainedWarpingInterfaceWrappingCommand, WithoutAPictureOnlyTheWrappedCommandRuns)
{
    modetest::MainFixture f;
    KYBodyModeEditConstraintsMarkup mode(f.main.get());
    KYBodyModeEditConstraintsMarkup* markup = &mode;
    warpfixertest::TestInterface interface;
    std::vector<std::string> log;
    KYBodyConstrainedWarpingInterfaceWrappingCommand command(&interface, new RecordingCommand(&log), markup);
    command.redo();
    command.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"redo", "undo"}));
    // An empty snapshot shows that no offsets were recorded, though the wrapped command ran both
    // ways.
    EXPECT_EQ(command.inq_brush_offsets_snapshot().inq_no_points(), 0u);

    // Without a markup mode the wrapping has to pass both calls on just the same. The log is
    // shared with the first command, so its two entries grow to four.
    KYBodyConstrainedWarpingInterfaceWrappingCommand bare(&interface, new RecordingCommand(&log), nullptr);
    bare.redo();
    bare.undo();
    EXPECT_EQ(log.size(), 4u);
}
