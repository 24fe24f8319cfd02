// The warp fixer's commands on the application's undo stack against the
// project stream (without the picture): each patch command, pushed in the
// application's wrapping step, and both section commands take the stream
// from P0 to P1; undo gives P0 back byte for byte and redo P1. The
// constraint object (0x2103) must change for every patch command.
#include "Source/ConstrainedWarping/CommandAddBrushPatch.h"
#include "Source/ConstrainedWarping/CommandAddLinePatch.h"
#include "Source/ConstrainedWarping/CommandConstraintsSectionOnOff.h"
#include "Source/ConstrainedWarping/CommandConstraintsSetAutoConstraintThreshold.h"
#include "Source/ConstrainedWarping/CommandMergeRegions.h"
#include "Source/ConstrainedWarping/CommandRemoveBrushPatch.h"
#include "Source/ConstrainedWarping/CommandRemoveLinePatch.h"
#include "Source/ConstrainedWarping/CommandRemoveRegion.h"
#include "Source/ConstrainedWarping/CommandSplitRegion.h"
#include "Source/ConstrainedWarping/CommandUpdateBrushPatch.h"
#include "Source/ConstrainedWarping/CommandUpdateLinePatch.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "HLXVisionLib/Warping/ConstraintLinePatch.h"
#include "tests/HLXVisionLib/Warping/WarpConstraintTestSupport.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

using Bytes = std::vector<unsigned char>;

// Paints the box as 255 on a zero mask as large as the fixture picture, so the coordinates are
// picture pixels. OpenCV clips the rectangle at the picture's edge.
HLXVisionLib::VCharCompressedArray box_mask(cv::Rect box)
{
    cv::Mat m = cv::Mat::zeros(editmodestest::picture_height, editmodestest::picture_width, CV_8UC1);
    cv::rectangle(m, box, 255, cv::FILLED);
    return warptest::mask_of(m);
}

// The commands are built from indices and masks that fit this exact arrangement of regions, so a
// changed box or line here has to be checked against the cases below. When entering the mode
// fails, mode and interface stay null, and each test asserts mode before it uses the rest.
struct Scene : editmodestest::EditModesFixture
{
    KYBodyModeEditConstraints* mode = nullptr;
    KYBodyConstrainedWarpingInterface* interface = nullptr;
    int first = 0;  // the index of the scene's first own region

    // The warp fixer entered, then two brushed boxes beside the person and
    // a region of two lines, as three undo steps.
    Scene()
    {
        // The cast gives null for a missing mode or one of another type. A constructor cannot end
        // the test with an ASSERT, so it returns early and leaves the check to the test.
        mode = qobject_cast<KYBodyModeEditConstraints*>(enter("EDIT_CONSTRAINTS"));
        if (!mode)
            return;
        main()->new_canvas_image(items->left, HLXVisionLib::VRect());
        interface = mode->inq_constrained_warping_interface();
        // Read before the first push, so regions the manager already holds keep the lower indices.
        // With 3 of them, box a is region 3, box b is 4 and the lines are 5.
        first = interface->inq_warp_constraint_manager_interface()->inq_no_constraints();
        interface->push_wrapped_command(new CommandAddBrushPatch(interface, {}, box_mask(cv::Rect(600, 100, 60, 60))));
        interface->push_wrapped_command(new CommandAddBrushPatch(interface, {}, box_mask(cv::Rect(800, 300, 60, 60))));
        auto* line = new ConstraintLinePatch(VPoint2D(500, 500), VPoint2D(900, 520), 20, {});
        interface->push_wrapped_command(new CommandAddLinePatch(interface, {}, line));
        // The line just added is the last region. Naming it in the next command puts the second
        // line into the same region, which gives the split, remove and update cases line indices 0
        // and 1.
        const int last = interface->inq_warp_constraint_manager_interface()->inq_no_constraints() - 1;
        auto* second = new ConstraintLinePatch(VPoint2D(500, 600), VPoint2D(900, 610), 20, {});
        interface->push_wrapped_command(new CommandAddLinePatch(interface, {last}, second));
    }
    // Runs before the base fixture is torn down, so the controller still exists. The mode is ended
    // only if it is still the current right mode.
    ~Scene()
    {
        if (mode && main()->inq_right_mode() == mode)
            mode->end_mode(VString("EDIT_SHAPE"));
    }
    // The scene's regions: first (box), first + 1 (box), first + 2 (two lines).
    int box_a() const { return first; }
    // These indices hold for the scene as constructed. The cases read them while building their
    // command, before its push can merge, split or remove regions.
    int box_b() const { return first + 1; }
    int lines() const { return first + 2; }
};

struct StreamCase
{
    const char* name;
    // Must add exactly one step to the undo stack, which the test asserts before it undoes
    // anything.
    std::function<void(Scene&)> push;
    bool patch_command;  // the constraint object changes
};

}  // namespace

TEST(KYBodyWarpFixerUndoStream, EveryCommandUndoesAndRedoesTheProjectStream)
{
    // Turns a function that makes a command into one that also pushes it. The command is made only
    // when the case runs, because it needs the interface of that case's own Scene. The maker is
    // captured by value, so it outlives this call.
    auto wrapped = [](std::function<QUndoCommand*(Scene&)> make) {
        return [make](Scene& s) { s.interface->push_wrapped_command(make(s)); };
    };
    const std::vector<StreamCase> cases = {
        {"add brush beside everything", wrapped([](Scene& s) {
             // Covers x 700..739 and y 50..89, clear of box a (600..659, 100..159) and box b
             // (800..859, 300..359), so no region index is passed.
             return new CommandAddBrushPatch(s.interface, {}, box_mask(cv::Rect(700, 50, 40, 40)));
         }), true},
        {"add brush over box a", wrapped([](Scene& s) {
             // Starts at (640, 140) and so shares the 20 by 20 corner x 640..659, y 140..159 with
             // box a, whose index is passed along.
             return new CommandAddBrushPatch(s.interface, {s.box_a()}, box_mask(cv::Rect(640, 140, 50, 50)));
         }), true},
        {"add line", wrapped([](Scene& s) {
             return new CommandAddLinePatch(s.interface, {}, new ConstraintLinePatch(VPoint2D(450, 50), VPoint2D(450, 250), 15, {}));
         }), true},
        {"merge the boxes", wrapped([](Scene& s) { return new CommandMergeRegions(s.interface, {s.box_a(), s.box_b()}); }), true},
        {"remove box b", wrapped([](Scene& s) { return new CommandRemoveRegion(s.interface, s.box_b()); }), true},
        {"remove the brush of box a", wrapped([](Scene& s) { return new CommandRemoveBrushPatch(s.interface, s.box_a()); }), true},
        {"remove line 0", wrapped([](Scene& s) { return new CommandRemoveLinePatch(s.interface, s.lines(), 0); }), true},
        {"split the lines", wrapped([](Scene& s) { return new CommandSplitRegion(s.interface, s.lines()); }), true},
        {"update the brush of box b", wrapped([](Scene& s) {
             // The new mask, x 810..829 and y 310..329, lies inside the old box b, so the update
             // shrinks the brushed area.
             return new CommandUpdateBrushPatch(s.interface, s.box_b(), box_mask(cv::Rect(810, 310, 20, 20)));
         }), true},
        {"update line 1", wrapped([](Scene& s) {
             // A local that is gone before the command is pushed, so the command must take what it
             // needs from it in its constructor.
             ConstraintLinePatch edited(VPoint2D(480, 640), VPoint2D(920, 660), 30, {{40.0, 60.0}});
             return new CommandUpdateLinePatch(s.interface, s.lines(), 1, &edited);
         }), true},
        {"section off", [](Scene& s) { s.mode->set_section_on_from_qml(false); }, false},
        {"automatic threshold", [](Scene& s) { s.mode->set_auto_constraint_threshold(0.5); }, false},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        ASSERT_NE(s.mode, nullptr);
        QUndoStack* stack = s.stack();
        // The scene's own setup is already on the stack, so the count is compared relative to this
        // value.
        const int steps = stack->count();
        const Bytes p0 = s.stream(false);
        const Bytes c0 = sessiontest::payload_of(p0, 0x2103);
        c.push(s);
        // With no new step, the undo below would take back part of the scene's setup; with two, a
        // single undo would not reach p0.
        ASSERT_EQ(stack->count(), steps + 1);
        EXPECT_TRUE(s.session()->inq_modified());
        const Bytes p1 = s.stream(false);
        if (c.patch_command) {
            EXPECT_FALSE(sessiontest::payload_of(p1, 0x2103) == c0);
        }
        stack->undo();
        EXPECT_TRUE(s.stream(false) == p0) << "undo";
        stack->redo();
        EXPECT_TRUE(s.stream(false) == p1) << "redo";
        // The second undo shows that redo left the command able to restore the old state again,
        // not just once.
        stack->undo();
        EXPECT_TRUE(s.stream(false) == p0) << "second undo";
    }
}

TEST(KYBodyWarpFixerUndoStream, TheThresholdStepReachesTheManager)
{
    Scene s;
    ASSERT_NE(s.mode, nullptr);
    // Taken from the image warper and not from the mode, so the test sees the value that arrived
    // in the manager.
    BodySculpting::ImageWarpConstraintManagerInterface* constraints =
        s.main()->inq_image_manipulator()->inq_image_warper()->inq_warp_constraint_manager_interface();
    const double before = constraints->inq_automatic_constraint_threshold();
    s.mode->set_auto_constraint_threshold(0.5);
    // The mode's 0.5 becomes 0.05 in the manager, held in single precision. 0.05f widened to
    // double differs slightly from 0.05, so an exact comparison needs this cast.
    EXPECT_EQ(constraints->inq_automatic_constraint_threshold(), static_cast<double>(0.05f));
    // The same value again pushes nothing.
    const int steps = s.stack()->count();
    s.mode->set_auto_constraint_threshold(0.5);
    EXPECT_EQ(s.stack()->count(), steps);
    // Since the repeated value added no step, one undo takes back the first call.
    s.stack()->undo();
    EXPECT_EQ(constraints->inq_automatic_constraint_threshold(), before);
}
