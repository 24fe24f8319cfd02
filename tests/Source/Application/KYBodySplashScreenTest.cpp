// The splash screen: its picture (the logo drawn from our SVG on the splash
// colour, the version centred at the bottom) and the second start-up phase
// run once from the first paint.
#include "Source/Application/KYBodyInit.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Application/KYBodySplashScreen.h"
#include "tests/Source/Application/SettingsTestSupport.h"
#include "tests/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

int channel_distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

}  // namespace

TEST(KYBodySplashScreenTest, LogoOnTheSplashColourWithTheVersionCentredAtTheBottom)
{
    KYBodyInit::register_resources();
    auto* splash = new KYBodySplashScreen(nullptr, nullptr);
    const QPixmap logo(":/Resources/Images/Logo/splash.png");
    ASSERT_FALSE(logo.isNull()) << "bundle 1 holds the splash logo";
    EXPECT_EQ(splash->size(), logo.size());
    auto* label = splash->findChild<QLabel*>("version_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "v3.5.1.0");

    const QImage shot = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int w = shot.width(), h = shot.height();
    const QRgb background = QColor("#2d2d2d").rgb();
    for (QPoint p : {QPoint(2, 2), QPoint(w - 3, 2), QPoint(2, h / 2), QPoint(w - 3, h / 2)})
        EXPECT_LE(channel_distance(shot.pixel(p), background), 1) << p.x() << "," << p.y();

    // The logo: our SVG drawn by Qt's SVG renderer, as the reference.
    QSvgRenderer renderer(kytest::source_dir().empty() ? QString()
                                                       : QString::fromStdString(kytest::source_dir()) +
                                                             "/Resources/Images/Logo/splash.svg");
    ASSERT_TRUE(renderer.isValid());
    QImage reference(shot.size(), QImage::Format_RGB32);
    reference.fill(background);
    {
        QPainter painter(&reference);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    int logo_pixels = 0, mismatches = 0, compared = 0;
    for (int y = 0; y < h - 60; ++y)
        for (int x = 0; x < w; ++x) {
            ++compared;
            if (channel_distance(reference.pixel(x, y), background) > 10)
                ++logo_pixels;
            if (channel_distance(reference.pixel(x, y), shot.pixel(x, y)) > 8)
                ++mismatches;
        }
    EXPECT_GT(logo_pixels, compared / 50) << "the logo covers part of the picture";
    EXPECT_LT(mismatches, compared / 500) << "the logo is the SVG drawn on the splash colour";

    // White text in the bottom band: the message at the left, the version
    // centred.
    double sum_x = 0;
    int white = 0;
    for (int y = h - 40; y < h; ++y)
        for (int x = w / 4; x < w; ++x)
            if (channel_distance(shot.pixel(x, y), qRgb(255, 255, 255)) < 60) {
                sum_x += x;
                ++white;
            }
    ASSERT_GT(white, 10) << "white version pixels at the bottom";
    EXPECT_NEAR(sum_x / white, w / 2.0, w * 0.03);
    delete splash;
}

// The loaded window shows itself when start-up completes: OpenGL, so it
// runs under Xvfb with the window tests.
TEST(KYBodySplashScreenWindow, FirstPaintStartsTheSecondPhaseOnce)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "shows the main window through OpenGL: runs under Xvfb with the window test label";
    kytest::ScratchSettings scratch;
    KYBodyInit::register_resources();
    KYBodyInit::register_qml_types();
    QQmlApplicationEngine engine;
    KYBodyMain main(new KYBodySettings, nullptr, HLXVisionLib::VString(""), false);
    KYBodyInit::set_context_properties(&engine, &main);
    QSignalSpy completed(main.inq_signals(), &KYBodySignals::initialisationCompleted);

    QPointer<KYBodySplashScreen> splash = new KYBodySplashScreen(&engine, &main);
    // A splash left over by a failed check must not outlive the controller
    // its timer calls.
    struct DeleteLeftOver {
        QPointer<KYBodySplashScreen>& splash;
        ~DeleteLeftOver() { delete splash.data(); }
    } left_over{splash};
    EXPECT_FALSE(splash->inq_timer_started());
    splash->show();
    // On a busy X server the window is mapped some time after show(), and
    // an unmapped window does not paint: wait for it, then for the first
    // paint.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(splash.data(), 10000));
    splash->repaint();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !splash || splash->inq_timer_started(); }, 10000));
    ASSERT_TRUE(splash && splash->inq_timer_started());
    splash->repaint();
    for (int i = 0; i < 200 && completed.count() == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(splash.isNull()) << "closed and deleted";
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    EXPECT_EQ(engine.rootObjects().size(), 1) << "the window is loaded once";
}
