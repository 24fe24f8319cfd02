// The controller when QML deletes the canvas items first: a window closed
// and deleted while the right canvas is rendering a picture. The controller
// keeps no pointer to the deleted items, ends the modes that were bound to
// them while they still existed, and goes without touching them (under
// AddressSanitizer a dangling pointer fails the run). These need OpenGL: they
// run under Xvfb (the "window" label) and skip on the offscreen platform.
#include "tests/Source/Canvas/CanvasItemsTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <string>

namespace {

bool on_window_platform()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define KY_NEEDS_WINDOW()                                                                   \
    if (!on_window_platform())                                                              \
    GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label"

// The item pointers the fixture would delete once more are dropped: the
// window took its items with it.
void forget_items(canvasitems::Items& items)
{
    items.left = items.right = items.navigator = nullptr;
    items.left_image = items.right_image = items.navigator_image = nullptr;
}

}  // namespace

// The window goes while a frame of messi5.jpg's edit section is being made
// (the deletion is queued from the window's own frame signal): the six items
// read back null, no mode stays current, and the controller's own work and
// its destruction run without the items.
TEST(KYBodyMainWindow, WindowDeletedDuringARenderLeavesNoDanglingItems)
{
    KY_NEEDS_WINDOW();
    const std::string path = std::string(KY_OPENCV_SAMPLES) + "/messi5.jpg";
    auto* window = new QQuickWindow;
    window->resize(800, 420);
    auto items = std::make_unique<canvasitems::Items>(window->contentItem());
    items->open(HLXVisionLib::VImage(HLXVisionLib::VString(path)), "EDIT_SHAPE");
    KYBodyMain* main = items->main.get();
    ASSERT_NE(main->inq_right_canvas(), nullptr);
    ASSERT_NE(main->inq_right_mode(), nullptr);
    ASSERT_EQ(main->inq_right_mode()->inq_canvas(), items->right);

    std::atomic<bool> deleted{false};
    QObject::connect(window, &QQuickWindow::beforeRendering, window, [window, &deleted] {
        if (!deleted.exchange(true))
            QTimer::singleShot(0, window, [window] { delete window; });
    }, Qt::DirectConnection);
    QPointer<QQuickWindow> watched(window);
    window->show();
    items->right->update();
    for (int i = 0; i < 200 && watched; ++i)
        QTest::qWait(10);
    ASSERT_TRUE(deleted) << "no frame was rendered";
    ASSERT_FALSE(watched) << "the window was not deleted";
    forget_items(*items);

    EXPECT_EQ(main->inq_left_canvas(), nullptr);
    EXPECT_EQ(main->inq_right_canvas(), nullptr);
    EXPECT_EQ(main->inq_navigator_canvas(), nullptr);
    EXPECT_EQ(main->inq_left_image_canvas(), nullptr);
    EXPECT_EQ(main->inq_right_image_canvas(), nullptr);
    EXPECT_EQ(main->inq_navigator_image_canvas(), nullptr);
    EXPECT_EQ(main->inq_qml_root(), nullptr);
    EXPECT_EQ(main->inq_right_mode(), nullptr);
    EXPECT_EQ(main->inq_left_mode(), nullptr);
    EXPECT_EQ(main->inq_navigator_mode(), nullptr);
    // Every mode was unbound from its canvas before the canvas went.
    for (KYBodyModeBase* mode : main->inq_modes())
        EXPECT_EQ(mode->inq_canvas(), nullptr) << mode->inq_handle().toStdString();

    // What the controller does on its own reaches no item.
    main->new_canvas_image(main->inq_right_canvas(), HLXVisionLib::VRect());
    main->update_undo_redo_menu();
    EXPECT_EQ(main->find_qml_object("right_canvas"), nullptr);
    items->main->inq_session()->close();
    items.reset();
}

// A window deleted without a render (never shown) gives the same: the modes
// were ended on the items while they were still there.
TEST(KYBodyMainWindow, WindowDeletedBeforeItsFirstFrame)
{
    KY_NEEDS_WINDOW();
    auto* window = new QQuickWindow;
    window->resize(800, 420);
    auto items = std::make_unique<canvasitems::Items>(window->contentItem());
    items->open(canvasitems::ramp_picture(160, 120), "MARKUP_SKELETON");
    ASSERT_NE(items->main->inq_right_mode(), nullptr);
    delete window;
    forget_items(*items);
    EXPECT_EQ(items->main->inq_right_canvas(), nullptr);
    EXPECT_EQ(items->main->inq_right_mode(), nullptr);
    for (KYBodyModeBase* mode : items->main->inq_modes())
        EXPECT_EQ(mode->inq_canvas(), nullptr) << mode->inq_handle().toStdString();
    items.reset();
}
