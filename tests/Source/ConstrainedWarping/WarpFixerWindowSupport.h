// The warp fixer's window tests' scene: a photograph with the fixture
// person and a straight dark vertical line, in a real Qt Quick window of
// two canvases (600 x 520 each), the right one zoomed onto the line; the
// right canvas grabbed, and the line's largest deviation from straight on
// it (its dark centres row by row against cv::fitLine's line).
#pragma once

#include "Source/Canvas/VQCanvas.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace warpfixerwindow {

constexpr int canvas_w = 600;
constexpr int canvas_h = 520;

struct WindowScene
{
    // The line, in photograph pixels.
    int column, top, bottom;
    ZFileLocation saved_data = ZDataPath::inq_app_folder_path();
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<canvasitems::Items> items;

    // The picture holds the dark line at x line_x from line_top to line_bottom.
    WindowScene(const cv::Mat& picture, int line_x, int line_top, int line_bottom)
        : column(line_x), top(line_top), bottom(line_bottom)
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(kytest::data_dir()), true));
        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(10, 20, 30));
        window->resize(2 * canvas_w, canvas_h + 120);
        items = std::make_unique<canvasitems::Items>(window->contentItem(), QSizeF(canvas_w, canvas_h));
        EXPECT_TRUE(editmodestest::open_with_fixture_person(items->main->inq_session(), picture));
        items->main->goto_navigator_mode("NAVIGATOR");
    }
    ~WindowScene()
    {
        if (KYBodyModeBase* right = items->main->inq_right_mode())
            if (right->inq_handle() == QLatin1String("EDIT_CONSTRAINTS"))
                right->end_mode(HLXVisionLib::VString("EDIT_SHAPE"));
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
        // The view on the line and the body's right side, without overlays.
        items->views()->set_view_rect(CHANGED_BY_VIEW_MANAGER,
                                      HLXVisionLib::VRect(HLXVisionLib::VPoint2D(column, 360.0), 300.0, 640.0, 0.0));
        items->right->inq_canvas()->animate_transform_end();
        QEvent leave(QEvent::Leave);
        mode->leave_event(&leave);
        mode->update_canvas_image();
        mode->draw();
        return mode;
    }

    QImage grab_right()
    {
        QTest::qWait(150);
        const QImage all = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        return all.copy(canvas_w, 0, canvas_w, canvas_h);
    }

    // In canvas pixels.
    double deviation(const QImage& shot) const
    {
        const QTransform t = items->right->inq_canvas()->inq_qtransform();
        const QRectF line = t.mapRect(QRectF(QPointF(column - 3, top + 30), QPointF(column + 3, bottom - 30)));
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

}  // namespace warpfixerwindow
