// The picture items in a real Qt Quick window, painted through their OpenGL
// framebuffers and read back from the window: the picture a mode renders
// for a view against OpenCV's area resize of the same region, the row order,
// grey levels, device pixel ratios and the hidden canvas of a one-canvas
// layout, and a tap through the window's touch delivery. These need OpenGL: they run under Xvfb (the "window" label) and
// skip on the offscreen platform.
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"
#include "tests/Source/Canvas/CanvasTestSupport.h"

#include "Source/Application/KYBodySignals.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTouchDevice>

#include <memory>
#include <string>

using canvasitems::Items;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

const QColor background(10, 20, 30);

// A window of 800 x 420 holding the six items: left (0, 0) and right
// (400, 0), 400 x 300 each, the navigator 160 x 120 at (0, 300).
struct Window {
    Window()
    {
        window = std::make_unique<QQuickWindow>();
        window->setColor(background);
        window->resize(800, 420);
        items = std::make_unique<Items>(window->contentItem());
    }
    ~Window()
    {
        items.reset();
        window.reset();
    }
    QImage shown()
    {
        if (!window->isVisible()) {
            window->show();
            if (!QTest::qWaitForWindowExposed(window.get()))
                return QImage();
        }
        QTest::qWait(50);
        return window->grabWindow().convertToFormat(QImage::Format_RGB32);
    }
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<Items> items;
};

bool on_window_platform()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define KY_NEEDS_WINDOW()                                                                   \
    if (!on_window_platform())                                                              \
    GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label"

QColor at(const QImage& img, int x, int y)
{
    return QColor::fromRgb(img.pixel(x, y));
}

// A map of w x h bgra8 pixels of one colour.
ZGeneralPixelMap filled(int w, int h, QColor c)
{
    ZGeneralPixelMap m(w, h, zpf_bgra8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = m.inq_pixel(x, y);
            p[0] = (unsigned char)c.blue(), p[1] = (unsigned char)c.green(), p[2] = (unsigned char)c.red(), p[3] = 255;
        }
    return m;
}

}  // namespace

// The right picture item shows messi5.jpg for the view the mode renders:
// within 3 levels on average of cv::resize (INTER_AREA) of the same region
// in an edit section; in a markup stage, which dims the picture, within 4
// of that reduction greyed by cv::cvtColor, scaled by 200/255 and mixed
// 0.2 / 0.8 with the colours.
TEST(KYBodyCanvasWindow, RightItemShowsTheRenderedView)
{
    KY_NEEDS_WINDOW();
    const std::string path = std::string(KY_OPENCV_SAMPLES) + "/messi5.jpg";
    const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty()) << path;
    cv::Mat colour;
    cv::resize(photo(cv::Rect(122, 57, 304, 228)), colour, cv::Size(400, 300), 0, 0, cv::INTER_AREA);
    cv::Mat grey, grey3, dimmed;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
    cv::addWeighted(colour, 0.2, grey3, 0.8 * 200.0 / 255.0, 0.0, dimmed);

    const struct {
        const char* mode;
        const cv::Mat* want;
        double tolerance;
    } cases[] = {{"EDIT_SHAPE", &colour, 3.0}, {"MARKUP_SKELETON", &dimmed, 4.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Window w;
        w.items->open(HLXVisionLib::VImage(HLXVisionLib::VString(path)), c.mode);
        // 304 x 228 picture pixels from (122, 57): the canvas's 4:3 aspect.
        w.items->views()->set_view_rect(CHANGED_BY_VIEW_MANAGER, VRect(VPoint2D(274, 171), 304, 228, 0.0));
        const QImage img = w.shown();
        ASSERT_FALSE(img.isNull());
        double total = 0.0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const QColor got = at(img, 400 + x, y);
                const cv::Vec3b ref = c.want->at<cv::Vec3b>(y, x);
                total += std::abs(got.blue() - ref[0]) + std::abs(got.green() - ref[1]) +
                         std::abs(got.red() - ref[2]);
            }
        EXPECT_LE(total / (400.0 * 300.0 * 3.0), c.tolerance);
    }
}

// A map whose first stored row is red and last blue shows blue at the top;
// grey 255 shows white.
TEST(KYBodyCanvasWindow, RowOrderAndGreyLevels)
{
    KY_NEEDS_WINDOW();
    Window w;
    ZGeneralPixelMap colour = filled(400, 300, QColor(0, 128, 0));
    for (int x = 0; x < 400; ++x) {
        unsigned char* first = colour.inq_pixel(x, 0);
        first[0] = 0, first[1] = 0, first[2] = 255;
        unsigned char* last = colour.inq_pixel(x, 299);
        last[0] = 255, last[1] = 0, last[2] = 0;
    }
    w.items->right_image->set_pixmap(&colour, 1.0);
    ZGeneralPixelMap grey(160, 120, zpf_y8);
    for (int y = 0; y < 120; ++y)
        std::memset(grey.inq_row(y), 255, 160);
    w.items->navigator_image->set_pixmap(&grey, 1.0);

    const QImage img = w.shown();
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(at(img, 600, 0), QColor(0, 0, 255));
    EXPECT_EQ(at(img, 600, 299), QColor(255, 0, 0));
    EXPECT_EQ(at(img, 600, 150), QColor(0, 128, 0));
    EXPECT_EQ(at(img, 80, 360), QColor(255, 255, 255));
}

// At a device pixel ratio of 2 a 200 x 100 map fills a 100 x 50 item,
// painted 1:1 from its top-left corner.
TEST(KYBodyCanvasWindow, DevicePixelRatioTwoFillsHalfTheSize)
{
    KY_NEEDS_WINDOW();
    Window w;
    w.items->right_image->setSize(QSizeF(100, 50));
    w.items->right->setSize(QSizeF(100, 50));
    ZGeneralPixelMap map = filled(200, 100, QColor(200, 0, 200));
    w.items->right_image->set_pixmap(&map, 2.0);
    const QImage img = w.shown();
    ASSERT_FALSE(img.isNull());
    for (auto [x, y] : {std::pair{400, 0}, {499, 0}, {400, 49}, {499, 49}, {450, 25}})
        EXPECT_EQ(at(img, x, y), QColor(200, 0, 200)) << x << ", " << y;
    EXPECT_EQ(at(img, 500, 25), background);
    EXPECT_EQ(at(img, 450, 50), background);
}

// With only the right canvas shown the left picture item paints nothing:
// its framebuffer stays clear, which the opaque item shows black; with only
// the left one shown the right item is the one left clear.
TEST(KYBodyCanvasWindow, HiddenCanvasPaintsNothing)
{
    KY_NEEDS_WINDOW();
    Window w;
    ZGeneralPixelMap left = filled(400, 300, QColor(0, 200, 0));
    ZGeneralPixelMap right = filled(400, 300, QColor(200, 200, 0));
    w.items->left_image->set_pixmap(&left, 1.0);
    w.items->right_image->set_pixmap(&right, 1.0);
    w.items->views()->set_canvas_visibility("RIGHT_CANVAS_ONLY");
    QImage img = w.shown();
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(at(img, 200, 150), QColor(0, 0, 0));
    EXPECT_EQ(at(img, 600, 150), QColor(200, 200, 0));

    w.items->views()->set_canvas_visibility("LEFT_CANVAS_ONLY");
    w.items->left_image->QQuickPaintedItem::update();
    w.items->right_image->QQuickPaintedItem::update();
    img = w.shown();
    EXPECT_EQ(at(img, 200, 150), QColor(0, 200, 0));
    EXPECT_EQ(at(img, 600, 150), QColor(0, 0, 0));
}

// A tap through the window's own touch delivery (QTest::touchEvent at
// window coordinates): a press and a release on the drawable under the
// finger in the right canvas, then a leave a second later.
TEST(KYBodyCanvasWindow, TapThroughTheWindowsTouchDelivery)
{
    KY_NEEDS_WINDOW();
    Window w;
    w.items->open(canvasitems::ramp_picture(800, 600));
    ASSERT_FALSE(w.shown().isNull());
    canvastest::CallLog log;
    const QPointF local(100, 120);
    KYBodyCanvas* right = w.items->right;
    right->inq_canvas()->add(new canvastest::ProbeDraw(
        "probe", right->inq_canvas()->inq_qtransform().inverted().map(local), Qt::red, &log));
    QSignalSpy leaves(w.items->main->inq_signals(), &KYBodySignals::returnKeyboardFocusToQML);
    static QTouchDevice* device = QTest::createTouchDevice();

    const QPoint in_window = right->mapToScene(local).toPoint();
    QTest::touchEvent(w.window.get(), device).press(0, in_window, w.window.get());
    QTest::touchEvent(w.window.get(), device).release(0, in_window, w.window.get());
    QCoreApplication::processEvents();
    EXPECT_NE(std::find(log.begin(), log.end(), "probe:start_drag"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "probe:end_drag"), log.end());
    const int before = leaves.count();
    EXPECT_TRUE(leaves.wait(1500));
    EXPECT_EQ(leaves.count(), before + 1);
}
