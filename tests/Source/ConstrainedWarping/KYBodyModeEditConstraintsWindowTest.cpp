// The warp fixer in a real Qt Quick window: a photograph with a straight
// dark line beside the person, the right canvas zoomed onto the line.
// "slim" at 0.2 bends the line on the right canvas; after a line patch is
// drawn over it in the warp fixer, the line's largest deviation from
// straight on the right canvas is at most half of what it was. Needs
// OpenGL: runs under Xvfb (the "window" label) and skips on the offscreen
// platform.
#include "Source/ConstrainedWarping/CommandAddLinePatch.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"

#include "HLXVisionLib/Warping/ConstraintLinePatch.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/ConstrainedWarping/LinePictureTestSupport.h"
#include "tests/Source/ConstrainedWarping/WarpFixerWindowSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>

using HLXVisionLib::VPoint2D;

namespace {

using linepicturetest::line_bottom;
using linepicturetest::line_top;
using linepicturetest::line_x;

struct WindowScene : warpfixerwindow::WindowScene
{
    WindowScene() : warpfixerwindow::WindowScene(linepicturetest::line_picture(), line_x, line_top, line_bottom) {}
};

}  // namespace

TEST(KYBodyModeEditConstraintsWindow, ALinePatchHoldsTheLineSlimBendsOnTheRightCanvas)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    WindowScene scene;
    auto* shape = scene.enter<KYBodyModeEditShape>("EDIT_SHAPE");
    ASSERT_NE(shape, nullptr);
    scene.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    const double straight = scene.deviation(scene.grab_right());

    shape->slider_changed(QStringLiteral("slim"), 0.2);
    shape->update_canvas_image();
    shape->draw();
    const double bent = scene.deviation(scene.grab_right());
    EXPECT_GT(bent, straight + 1.0) << "straight " << straight << ", slimmed " << bent;

    auto* fixer = scene.enter<KYBodyModeEditConstraints>("EDIT_CONSTRAINTS");
    ASSERT_NE(fixer, nullptr);
    KYBodyConstrainedWarpingInterface* interface = fixer->inq_constrained_warping_interface();
    auto* line = new ConstraintLinePatch(VPoint2D(line_x, line_top), VPoint2D(line_x, line_bottom), 20.0, {});
    interface->push_wrapped_command(new CommandAddLinePatch(interface, {}, line));
    const double held = scene.deviation(scene.grab_right());
    std::printf("deviation: straight %.2f, slimmed %.2f, with the patch %.2f canvas pixels\n", straight, bent, held);
    EXPECT_LE(held, bent / 2.0);
}
