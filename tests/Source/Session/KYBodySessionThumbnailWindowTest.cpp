// A saved project's thumbnail on the home page: the session writes it into
// the application data folder under the recent-file slot's name, and the
// home page's recent-file item, given the folder as the program's context
// gives it, shows it. Checked on the screen against the thumbnail file as
// OpenCV reads and reduces it. Needs OpenGL: runs under Xvfb (the "window"
// label) and skips on the offscreen platform.
#include "Source/Application/KYBodyInit.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <memory>

using namespace sessiontest;

namespace {

bool on_window_platform()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define KY_NEEDS_WINDOW()                                                                   \
    if (!on_window_platform())                                                              \
    GTEST_SKIP() << "paints through OpenGL: runs under Xvfb with the window test label"

}  // namespace

// y.png (400 x 320, colour ramps) opened and saved as y.kyw, its thumbnail
// written for slot rf_0.png: the recent-file item loads it, and the picture
// it paints (at the item's opacity 0.9 over a black window) matches the
// file reduced to the painted size by OpenCV within 12 levels on average.
TEST(KYBodySessionThumbnailWindow, TheSavedProjectsThumbnailShowsOnTheHomePage)
{
    KY_NEEDS_WINDOW();
    SessionFixture s;
    ScratchHome home;
    write_picture(s.dir, "y.png", 400, 320, false);
    ASSERT_TRUE(s.session()->open(s.url("y.png")));
    s.session()->set_modified(true);
    ASSERT_TRUE(s.session()->save_project(s.url("y.kyw")));
    s.session()->save_thumbnail(QStringLiteral("rf_0.png"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const std::string thumbnail_file = (folder + "/rf_0.png").toStdString();
    const cv::Mat thumbnail = cv::imread(thumbnail_file, cv::IMREAD_COLOR);
    ASSERT_FALSE(thumbnail.empty()) << thumbnail_file;

    QQmlEngine engine;
    engine.rootContext()->setContextProperty("APPLICATION_DIRECTORY", KYBodyInit::folder_url(folder));
    const QString qml = QString::fromStdString(kytest::source_dir()) + "/Qml";
    QQmlComponent component(&engine);
    component.setData(("import QtQuick 2.15\n"
                       "import \"" + QUrl::fromLocalFile(qml + "/Main").toString() + "\"\n"
                       "import \"" + QUrl::fromLocalFile(qml + "/HomePage").toString() + "\"\n"
                       "Item {\n"
                       "  width: 300; height: 300\n"
                       "  ApplicationProperties { id: properties }\n"
                       "  KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }\n"
                       "  HomePageRecentFile { objectName: \"recent\"; name: \"y.kyw\"; icon_file: \"rf_0.png\" }\n"
                       "}\n").toUtf8(),
                      QUrl::fromLocalFile(qml + "/HomePage/recent_file_window_test.qml"));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();

    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(300, 300);
    auto* item = qobject_cast<QQuickItem*>(root.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(window.contentItem());
    auto* picture = root->findChild<QQuickItem*>("recent_picture");
    ASSERT_NE(picture, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Image.Ready is 1, Image.Error 3.
    for (int i = 0; i < 200 && picture->property("status").toInt() != 1; ++i)
        QTest::qWait(10);
    ASSERT_EQ(picture->property("status").toInt(), 1)
        << "source " << picture->property("source").toUrl().toString().toStdString();
    QTest::qWait(100);
    const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);

    // Fitted and centred in the item's square.
    const double painted_w = picture->property("paintedWidth").toDouble();
    const double painted_h = picture->property("paintedHeight").toDouble();
    ASSERT_GT(painted_w, 20.0);
    ASSERT_GT(painted_h, 20.0);
    const QPointF corner = picture->mapToScene(
        QPointF((picture->width() - painted_w) / 2.0, (picture->height() - painted_h) / 2.0));
    const int x0 = static_cast<int>(std::ceil(corner.x())), y0 = static_cast<int>(std::ceil(corner.y()));
    const int w = static_cast<int>(painted_w) - 2, h = static_cast<int>(painted_h) - 2;
    cv::Mat expected;
    cv::resize(thumbnail, expected, cv::Size(static_cast<int>(std::lround(painted_w)),
                                             static_cast<int>(std::lround(painted_h))),
               0, 0, cv::INTER_AREA);
    double total = 0.0;
    long n = 0;
    // The border pixels, which smoothing shares with the background, are left out.
    for (int y = 1; y < h; ++y)
        for (int x = 1; x < w; ++x) {
            const QRgb got = shot.pixel(x0 + x, y0 + y);
            const cv::Vec3b want = expected.at<cv::Vec3b>(y, x);
            total += std::abs(qBlue(got) - 0.9 * want[0]) + std::abs(qGreen(got) - 0.9 * want[1]) +
                     std::abs(qRed(got) - 0.9 * want[2]);
            ++n;
        }
    ASSERT_GT(n, 0);
    EXPECT_LE(total / (3.0 * n), 12.0);
    // Not the empty black an unread picture leaves.
    double lit = 0.0;
    for (int y = 1; y < h; ++y)
        for (int x = 1; x < w; ++x)
            lit += qGray(shot.pixel(x0 + x, y0 + y));
    EXPECT_GT(lit / n, 30.0);
    root.reset();
}
