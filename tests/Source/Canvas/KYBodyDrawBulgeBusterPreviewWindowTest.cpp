// The bulge-buster preview in a real Qt Quick window over the tools section
// on the fixture picture: the magnified picture, read back from the window,
// covers exactly the frame's square at display ratios 1 and 2, and the blue
// and red curves are painted where the bulge's magnified outlines map.
// Needs OpenGL: runs under Xvfb (the "window" label) and skips on the
// offscreen platform.
#include "tests/Source/Canvas/BulgePreviewTestSupport.h"
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"

#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "Source/Canvas/VQCubicSplineCurveDraw.h"
#include "Source/Canvas/VQImageRegionDraw.h"
#include "Source/Canvas/VQSquareCornerCursor.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

// Only the given drawables of the canvas visible while it lives.
class OnlyShown
{
public:
    OnlyShown(VQCanvas* canvas, const std::vector<VQDraw*>& shown)
    {
        for (VQDraw* d : canvas->inq_draws()) {
            saved.emplace_back(d, d->m_visible);
            d->m_visible = std::find(shown.begin(), shown.end(), d) != shown.end();
        }
    }
    ~OnlyShown()
    {
        for (auto& [d, v] : saved)
            d->m_visible = v;
    }
    OnlyShown(const OnlyShown&) = delete;
    OnlyShown& operator=(const OnlyShown&) = delete;

private:
    std::vector<std::pair<VQDraw*, bool>> saved;
};

QRect box_of(const QImage& img, const QRect& within, QRgb colour)
{
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

}  // namespace

TEST(KYBodyDrawBulgeBusterPreviewWindow, MagnifiedPictureCoversTheFrameAndCurvesFollowTheOutlines)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label";
    retexturetest::ExemplarFolder exemplars;
    sessiontest::DataFolder data_folder{exemplars.path()};
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(QColor(10, 20, 30));
    window->resize(800, 420);
    auto items = std::make_unique<canvasitems::Items>(window->contentItem());
    ASSERT_TRUE(editmodestest::open_with_fixture_person(items->main->inq_session(), editmodestest::fixture_picture()));
    ASSERT_TRUE(items->main->goto_right_mode(QStringLiteral("EDIT_TOOLS"), true));
    auto* tools = qobject_cast<KYBodyModeEditTools*>(items->main->inq_right_mode());
    ASSERT_NE(tools, nullptr);
    bulgepreviewtest::PreviewRig rig;
    rig.attach(tools, items->main->inq_session()->inq_project(), true);
    ASSERT_NE(rig.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *rig.preview;
    VQCanvas* canvas = rig.canvas;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    auto grab = [&]() {
        items->right->update();
        QTest::qWait(80);
        return window->grabWindow().convertToFormat(QImage::Format_RGB32);
    };
    const VPoint2D at = rig.middle_of(rig.longest_contour());
    const VPoint2D c(std::round(at.x), std::round(at.y));
    // The right canvas: 400 x 300 at (400, 0) in the window.
    const QRect right_canvas(400, 0, 400, 300);
    for (double ratio : {1.0, 2.0}) {
        rig.look_at(c, 0.5);
        canvas->animate_transform_end();
        rig.document->inq_image_data()->resize_displayed_images(VRect(VPoint2D(0, 0), VPoint2D(400, 300)), ratio);
        p.preview_centre.set_flag = false;
        rig.move_to(rig.widget_centre());
        ASSERT_TRUE(p.inq_has_bulge()) << ratio;
        EXPECT_NEAR(p.zoomed_image->devicePixelRatio(), ratio, 1e-9);

        // c +- 2.4 r at half scale: 60 window pixels either side of the
        // canvas centre (600, 150).
        const QRect want(QPoint(540, 90), QPoint(659, 209));
        const QImage shown = *p.zoomed_image;
        QImage solid(shown.size(), QImage::Format_RGB32);
        solid.setDevicePixelRatio(shown.devicePixelRatio());
        solid.fill(QColor(255, 0, 255));
        *p.zoomed_image = solid;
        {
            OnlyShown only(canvas, {p.region_draw});
            const QImage img = grab();
            ASSERT_FALSE(img.isNull());
            EXPECT_EQ(box_of(img, right_canvas, qRgb(255, 0, 255)), want) << "ratio " << ratio;
        }

        // The curves over a black square: their colour at the mapped points.
        solid.fill(Qt::black);
        *p.zoomed_image = solid;
        const QTransform view = canvas->inq_qtransform();
        for (auto [draw, spline, blue] : {std::tuple{p.current_curve_draw, p.current_spline.get(), true},
                                          std::tuple{p.target_curve_draw, p.target_spline.get(), false}}) {
            OnlyShown only(canvas, {p.region_draw, draw});
            const QImage img = grab();
            int checked = 0;
            for (int k = 1; k < 40; ++k) {
                const double u = spline->inq_no_segments() * k / 40.0;
                if (!draw->visibility.inq(u))
                    continue;
                const VPoint2D q = spline->inq_position(u);
                const QPointF w = view.map(QPointF(q.x, q.y)) + QPointF(400, 0);
                // Clear of the square's edge, where the clipped curve ends.
                if (!want.adjusted(4, 4, -4, -4).contains(w.toPoint()))
                    continue;
                // The thin pen: the strongest of the point's 3 x 3 pixels.
                int best = -255;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QRgb px = img.pixel(w.toPoint() + QPoint(dx, dy));
                        best = std::max(best, blue ? qBlue(px) - qRed(px) : qRed(px) - qBlue(px));
                    }
                EXPECT_GT(best, 80) << (blue ? "blue" : "red") << " ratio " << ratio << " u " << u;
                ++checked;
            }
            EXPECT_GT(checked, 5) << ratio;
        }
        *p.zoomed_image = shown;
    }
    rig.preview.reset();
    items.reset();
    window.reset();
}
