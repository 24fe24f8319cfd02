// The automatic line constraints in a real Qt Quick window: a light
// photograph with a straight dark line 5 px wide (x 368..372) beside the
// fixture person, away from its body polygons, the right canvas zoomed
// onto it. With the warp fixer's threshold slider at 0.9, "slim" moved to
// its end while a mouse button is held bends the line on the right canvas
// and no estimate is taken; once the button is released the estimate holds the
// line: its largest deviation from straight (the line's dark centres row
// by row against cv::fitLine's line) drops to at most half. Needs OpenGL:
// runs under Xvfb (the "window" label) and skips on the offscreen platform.
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"

#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/ConstrainedWarping/WarpFixerWindowSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int line_x = 370;
constexpr int line_top = 60;
constexpr int line_bottom = 660;
using warpfixerwindow::canvas_h;

cv::Mat line_picture()
{
    cv::Mat picture(editmodestest::picture_height, editmodestest::picture_width, CV_8UC3, cv::Scalar(200, 205, 210));
    cv::rectangle(picture, cv::Rect(line_x - 2, line_top, 5, line_bottom - line_top), cv::Scalar(20, 20, 20),
                  cv::FILLED);
    return picture;
}

struct WindowScene : warpfixerwindow::WindowScene
{
    WindowScene() : warpfixerwindow::WindowScene(line_picture(), line_x, line_top, line_bottom) {}

    BodySculpting::AutomaticConstraintWorker& worker() const
    {
        return items->main->inq_image_manipulator()
            ->inq_image_warper()
            ->inq_warp_constraint_manager_interface()
            ->inq_automatic_worker();
    }
};

}  // namespace

TEST(KYBodyModeEditConstraintsMarkupWindow, TheLineIsHeldWhenTheDragEnds)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    ASSERT_TRUE(propertiestest::ensure_properties());
    WindowScene scene;
    scene.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
    // The warp fixer prepared (the lines found), its threshold as the
    // section's slider at 0.9 sets it (0.01: the unwarped picture bends
    // nothing by that much).
    auto* fixer = scene.enter<KYBodyModeEditConstraints>("EDIT_CONSTRAINTS");
    ASSERT_NE(fixer, nullptr);
    scene.worker().wait_for_lines();
    fixer->set_auto_constraint_threshold(0.9);
    scene.worker().wait_for_estimate();
    auto* shape = scene.enter<KYBodyModeEditShape>("EDIT_SHAPE");
    ASSERT_NE(shape, nullptr);
    const double straight = scene.deviation(scene.grab_right());

    // A drag: the button held below the canvases while "slim" moves.
    const QPoint aside(20, canvas_h + 60);
    QTest::mousePress(scene.window.get(), Qt::LeftButton, Qt::NoModifier, aside);
    ASSERT_NE(QGuiApplication::mouseButtons(), Qt::NoButton);
    const int applied = scene.worker().inq_no_estimates_applied();
    shape->slider_changed(QStringLiteral("slim"), 1.0);
    shape->update_canvas_image();
    shape->draw();
    QTest::qWait(400);
    const double bent = scene.deviation(scene.grab_right());
    EXPECT_EQ(scene.worker().inq_no_estimates_applied(), applied) << "an estimate was taken during the drag";
    EXPECT_GT(bent, straight + 1.0) << "straight " << straight << ", slimmed " << bent;

    // The release: the estimate comes, the right canvas shows it.
    QTest::mouseRelease(scene.window.get(), Qt::LeftButton, Qt::NoModifier, aside);
    QTest::qWait(50);
    // The release started it (nothing starts here without a request).
    scene.worker().wait_for_estimate();
    QTest::qWait(50);
    EXPECT_GT(scene.worker().inq_no_estimates_applied(), applied);
    const double held = scene.deviation(scene.grab_right());
    std::printf("deviation: straight %.2f, slimmed during the drag %.2f, held after it %.2f canvas pixels\n", straight,
                bent, held);
    EXPECT_LE(held, bent / 2.0);
}
