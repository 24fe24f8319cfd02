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
#include "Source/Canvas/VQCanvas.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

constexpr int line_x = 370;
constexpr int line_top = 60;
constexpr int line_bottom = 660;
constexpr int canvas_w = 600;
constexpr int canvas_h = 520;

cv::Mat line_picture()
{
    cv::Mat picture(editmodestest::picture_height, editmodestest::picture_width, CV_8UC3, cv::Scalar(200, 205, 210));
    cv::rectangle(picture, cv::Rect(line_x - 2, line_top, 5, line_bottom - line_top), cv::Scalar(20, 20, 20),
                  cv::FILLED);
    return picture;
}

struct WindowScene
{
    ZFileLocation saved_data = ZDataPath::inq_app_folder_path();
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<canvasitems::Items> items;

    WindowScene()
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(10, 20, 30));
        window->resize(2 * canvas_w, canvas_h + 120);
        items = std::make_unique<canvasitems::Items>(window->contentItem(), QSizeF(canvas_w, canvas_h));
        EXPECT_TRUE(editmodestest::open_with_fixture_person(items->main->inq_session(), line_picture()));
        items->main->goto_navigator_mode("NAVIGATOR");
    }
    ~WindowScene()
    {
        if (auto* fixer = qobject_cast<KYBodyModeEditConstraints*>(items->main->inq_right_mode()))
            fixer->end_mode(HLXVisionLib::VString("EDIT_SHAPE"));
        items.reset();
        window.reset();
        ZDataPath::set_app_folder_path(saved_data);
    }

    template <typename Mode>
    Mode* enter(const char* handle)
    {
        items->main->goto_right_mode(QString::fromLatin1(handle), true);
        auto* mode = qobject_cast<Mode*>(items->main->inq_right_mode());
        if (!mode)
            return nullptr;
        items->views()->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(line_x, 360.0), 300.0, 640.0, 0.0));
        items->right->inq_canvas()->animate_transform_end();
        QEvent leave(QEvent::Leave);
        mode->leave_event(&leave);
        mode->update_canvas_image();
        mode->draw();
        return mode;
    }

    BodySculpting::AutomaticConstraintWorker& worker() const
    {
        return items->main->inq_image_manipulator()
            ->inq_image_warper()
            ->inq_warp_constraint_manager_interface()
            ->inq_automatic_worker();
    }

    QImage grab_right()
    {
        QTest::qWait(150);
        const QImage all = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        return all.copy(canvas_w, 0, canvas_w, canvas_h);
    }

    // The largest distance of the dark line's centre, row by row, from the
    // straight line cv::fitLine puts through the centres, in canvas pixels.
    double deviation(const QImage& shot) const
    {
        const QTransform t = items->right->inq_canvas()->inq_qtransform();
        const QRectF line = t.mapRect(QRectF(QPointF(line_x - 3, line_top + 30), QPointF(line_x + 3, line_bottom - 30)));
        std::vector<cv::Point2f> centres;
        for (int y = std::max(0, static_cast<int>(line.top())); y < std::min(shot.height(), static_cast<int>(line.bottom()));
             ++y) {
            double sum = 0.0;
            int n = 0;
            for (int x = std::max(0, static_cast<int>(line.center().x()) - 40);
                 x < std::min(shot.width(), static_cast<int>(line.center().x()) + 40); ++x)
                if (qGray(shot.pixel(x, y)) < 110) {
                    sum += x;
                    ++n;
                }
            if (n > 0)
                centres.emplace_back(static_cast<float>(sum / n), static_cast<float>(y));
        }
        EXPECT_GT(centres.size(), 100u);
        if (centres.size() < 2)
            return 0.0;
        cv::Vec4f fit;
        cv::fitLine(centres, fit, cv::DIST_L2, 0, 0.01, 0.01);
        double worst = 0.0;
        for (const cv::Point2f& p : centres)
            worst = std::max(worst, std::fabs(static_cast<double>((p.x - fit[2]) * fit[1] - (p.y - fit[3]) * fit[0])));
        return worst;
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
    EXPECT_GT(scene.worker().inq_no_estimates_applied(), applied);
    const double held = scene.deviation(scene.grab_right());
    std::printf("deviation: straight %.2f, slimmed during the drag %.2f, held after it %.2f canvas pixels\n", straight,
                bent, held);
    EXPECT_LE(held, bent / 2.0);
}
