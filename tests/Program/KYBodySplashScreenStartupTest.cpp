// The second start-up phase when the interface cannot be loaded (bundle 1
// gone): the installation-error box is shown over the splash screen and
// waits for the user; then the event loop ends with 1 and start-up is not
// announced. In the program's own application object, as exec runs it.
#include "Source/Application/KYBodyApplication.h"
#include "Source/Application/KYBodyInit.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Application/KYBodySplashScreen.h"
#include "tests/Source/Application/SettingsTestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

int qCleanupResources_resources1();
int qInitResources_resources1();

namespace {

// Answers the first message box that shows with OK and keeps its text.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            text = box->text();
            title = box->windowTitle();
            splash_visible_meanwhile = splash && splash->isVisible();
            timer.stop();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->accept();
        });
        timer.start(20);
    }
    QTimer timer;
    QString text;
    QString title;
    QPointer<QWidget> splash;
    bool splash_visible_meanwhile = false;
};

}  // namespace

TEST(KYBodySplashScreenStartupTest, InterfaceThatCannotLoadWaitsForTheUserThenTheLoopEndsWithOne)
{
    int argc = 1;
    char program[] = "/opt/kelvary/KelvaryBody";
    char* argv[] = {program, nullptr};
    KYBodyInit init;
    KYBodyApplication app(&init, argc, argv);
    kytest::ScratchSettings scratch;

    KYBodyInit::register_resources();
    KYBodyInit::register_qml_types();
    qCleanupResources_resources1();
    QQmlApplicationEngine engine;
    KYBodyMain main(new KYBodySettings, nullptr, HLXVisionLib::VString(""), false);
    init.set_main(&main);
    KYBodyInit::set_context_properties(&engine, &main);
    QSignalSpy completed(main.inq_signals(), &KYBodySignals::initialisationCompleted);

    QPointer<KYBodySplashScreen> splash = new KYBodySplashScreen(&engine, &main);
    QSignalSpy failed(splash.data(), &KYBodySplashScreen::interface_failed);
    BoxAnswerer answer;
    answer.splash = splash.data();
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
    splash->show();
    const int rc = QApplication::exec();
    qInitResources_resources1();

    EXPECT_EQ(rc, 1);
    EXPECT_EQ(answer.text, "Application installation error - could not load qml.");
    EXPECT_EQ(answer.title, QCoreApplication::applicationName());
    EXPECT_TRUE(answer.splash_visible_meanwhile) << "the box is shown before the splash screen goes";
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(completed.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
    EXPECT_TRUE(engine.rootObjects().isEmpty());
    init.set_main(nullptr);
}
