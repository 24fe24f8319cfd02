// The progress overlay on a real X display, read back from the X server the
// way a user sees it: the caller of show_dialog goes on working on the GUI
// thread (here it sleeps and handles no events), and the overlay's box must
// be on the screen meanwhile. Needs OpenGL: runs under Xvfb (the "window"
// label) and skips on the offscreen platform.
#include "Source/Application/KYBodyModalDlg.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <cstdlib>
#include <memory>

namespace {

bool on_window_platform()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define KY_NEEDS_WINDOW()                                                                   \
    if (!on_window_platform())                                                              \
    GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label"

// What the X server holds of the window now (no event is handled for it).
QImage on_screen(QQuickWindow& window)
{
    QScreen* screen = window.screen();
    if (!screen)
        return QImage();
    return screen->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of the rectangle's pixels within 8 levels of the colour.
double share_near(const QImage& image, const QRect& rect, QColor colour)
{
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return 0.0;
    long near = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            near += std::abs(qRed(p) - colour.red()) <= 8 && std::abs(qGreen(p) - colour.green()) <= 8 &&
                    std::abs(qBlue(p) - colour.blue()) <= 8;
        }
    return double(near) / double(r.width() * r.height());
}

}  // namespace

// The shell's overlay item over a black window, driven by the native object
// as the program sets it ("modal"). Before any message the middle of the
// window is black; right after show_dialog, with the caller then busy for
// 400 ms without handling events, the X server shows the box in the
// overlay's colour ("MODAL_COLOR", #3d3d3d) over most of its middle, and
// the same after a second message with a percentage. After hide_dialog (and
// the events it leads to) the middle is black again.
TEST(KYBodyModalDlgWindow, TheBoxIsOnScreenWhileTheCallerWorks)
{
    KY_NEEDS_WINDOW();
    KYBodyModalDlg modal;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("modal", &modal);
    const QString qml = QString::fromStdString(kytest::source_dir()) + "/Qml";
    QQmlComponent component(&engine);
    component.setData(("import QtQuick 2.15\n"
                       "import \"" + QUrl::fromLocalFile(qml + "/Main").toString() + "\"\n"
                       "Item {\n"
                       "  width: 600; height: 400\n"
                       "  ApplicationProperties { id: properties }\n"
                       "  KYBodyScaling { id: dpi; pixel_density: 3.0; qmlScaling: 1.0 }\n"
                       "  ModalDialog { objectName: \"overlay\" }\n"
                       "}\n").toUtf8(),
                      QUrl::fromLocalFile(qml + "/Main/modal_window_test.qml"));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();

    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(600, 400);
    auto* item = qobject_cast<QQuickItem*>(root.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(window.contentItem());
    auto* box = root->findChild<QQuickItem*>("modal_box");
    ASSERT_NE(box, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);

    const QColor box_colour(QStringLiteral("#3d3d3d"));
    // The middle of the window, well inside the box of 100 x 40 scaled
    // units (300 x 120 pixels here).
    const QRect middle(300 - 60, 200 - 20, 120, 40);
    EXPECT_LT(share_near(on_screen(window), middle, box_colour), 0.05);

    modal.show_dialog(HLXVisionLib::VString("analyzing image"), -1.0);
    QThread::msleep(400);
    EXPECT_TRUE(box->isVisible());
    EXPECT_GT(share_near(on_screen(window), middle, box_colour), 0.5) << "no overlay while the caller works";

    modal.show_dialog(HLXVisionLib::VString("recalculating"), 50.0);
    QThread::msleep(400);
    const QRect above_bar(300 - 60, box->mapToScene(QPointF(0, 0)).toPoint().y() + 4, 120, 8);
    EXPECT_GT(share_near(on_screen(window), above_bar, box_colour), 0.5);

    modal.hide_dialog();
    QTest::qWait(300);
    EXPECT_LT(share_near(on_screen(window), middle, box_colour), 0.05);
    root.reset();
}
