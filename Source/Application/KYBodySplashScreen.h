// KYBodySplashScreen: the window shown while start-up finishes. Its first
// paint starts a zero-delay timer whose slot initialise() does the second
// start-up phase on the GUI thread: the pose network's warm-up (when an
// estimator exists), the tutorial-video manager, loading the QML window,
// connecting the controller to it, and initialisationCompleted() on the
// signal hub. The window deletes itself when closed.
//
// When the QML window cannot be loaded the installation-error box is shown
// over the splash screen and waits for the user; then the splash screen
// closes, interface_failed() is emitted and the event loop is left with
// code 1.
#pragma once

#include <QSplashScreen>
#include <QTimer>

class KYBodyMain;
class QQmlApplicationEngine;

class KYBodySplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    KYBodySplashScreen(QQmlApplicationEngine* engine, KYBodyMain* main);
    ~KYBodySplashScreen() override;

    static const char* const s_main_qml;  // "qrc:/Qml/Main/main.qml"
    static QString inq_version_text();    // "v3.5.1.0"
    bool inq_timer_started() const { return timer_started; }

signals:
    void interface_failed();

public slots:
    void initialise();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QQmlApplicationEngine* engine;
    KYBodyMain* main;
    QTimer timer;
    bool timer_started = false;
};
