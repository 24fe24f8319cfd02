/*
 * Shows the splash window and runs the rest of start-up from inside the event loop. The
 * constructor only prepares the look and the timer, the first paint starts the timer, and its
 * timeout runs initialise. There the QML must be loaded before the controller can connect to its
 * root object, and completion is announced last, when those connections exist.
 */
#include "Source/Application/KYBodySplashScreen.h"

#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "Source/Application/ApplicationProperties.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Tutorial/KYBodyVideoDownloadManager.h"

#include <Eigen/Core>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QVBoxLayout>
#include <QtDebug>

const char* const KYBodySplashScreen::s_main_qml = "qrc:/Qml/Main/main.qml";

QString KYBodySplashScreen::inq_version_text()
{
    return QStringLiteral("v") + QStringLiteral("3.5.1.0");
}

KYBodySplashScreen::KYBodySplashScreen(QQmlApplicationEngine* e, KYBodyMain* m)
    : QSplashScreen(QPixmap(), Qt::WindowFlags()), engine(e), main(m)
{
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setBrush(group, QPalette::Window, QColor(QStringLiteral("#2d2d2d")));
    setAutoFillBackground(true);
    setPalette(colours);

    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setPixmap(QPixmap(QStringLiteral(":/Resources/Images/Logo/splash.png")));

    auto* version = new QLabel(inq_version_text(), this);
    version->setObjectName(QStringLiteral("version_label"));
    version->setStyleSheet(QStringLiteral("QLabel { color : white; font: 10pt; }"));
    auto* layout = new QVBoxLayout;
    // The stretch takes up the free height and so pushes the version label to the bottom edge.
    layout->addStretch(1);
    layout->addWidget(version, 0, Qt::AlignHCenter);
    setLayout(layout);

    connect(&timer, &QTimer::timeout, this, &KYBodySplashScreen::initialise);
    timer.setSingleShot(true);
    // Closing deletes the object, so it must be created with new and its pointer must not be used
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);

    showMessage(tr("Initializing") + QStringLiteral("..."), Qt::AlignLeft | Qt::AlignBottom, Qt::white);
}

KYBodySplashScreen::~KYBodySplashScreen() = default;

void KYBodySplashScreen::paintEvent(QPaintEvent* event)
{
    QSplashScreen::paintEvent(event);
    // The window can be painted many times, for instance after being uncovered; only the first
    // paint may start the second phase.
    if (!timer_started) {
        timer_started = true;
        // A zero delay queues initialise behind the current paint event instead of running it
        // inside, so the picture is drawn before the long work blocks the thread.
        timer.start(0);
    }
}

void KYBodySplashScreen::initialise()
{
    Eigen::initParallel();

    // Without the pose network there is no estimator to warm up.
    if (main && main->inq_session()) {
        // The local shared pointer keeps the estimator alive for the whole run.
        const std::shared_ptr<BodySculpting::BodyModelEstimator> estimator =
            main->inq_session()->inq_body_model_estimator();
        if (estimator)
            estimator->run_on_blank_image();
    }
    if (main && main->inq_video_download_manager())
        main->inq_video_download_manager()->initialise();

    qDebug() << "Loading QML";
    if (engine)
        engine->load(QUrl(QString::fromLatin1(s_main_qml)));
    // load() returns nothing, so an empty list of root objects is the sign that it failed. A
    // missing engine takes the same path.
    if (!engine || engine->rootObjects().isEmpty()) {
        // The box comes first and waits for the user, over the splash
        // screen, so the program does not end before it was read.
        QPointer<KYBodySplashScreen> self(this);
        // The box lives on the stack and has no parent: as a child of the splash screen it would
        // be deleted a second time if that window went away during exec.
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        tr("Application installation error - could not load qml."), QMessageBox::Ok, nullptr);
        box.setObjectName(QStringLiteral("installation_error"));
        box.exec();
        QCoreApplication::exit(1);
        // exec runs an event loop of its own, in which the splash screen can be closed and
        // deleted. Members may be touched only while the guarded pointer is still set.
        if (self) {
            emit interface_failed();
            close();
        }
        return;
    }

    QObject* root = engine->rootObjects().first();
    ApplicationProperties::initialise(root->findChild<QObject*>(QStringLiteral("properties")));

    qDebug() << "Initializing QML connections";
    if (main) {
        main->init_qml_connections(root);
        if (KYBodyCanvas* left = main->inq_left_canvas())
            left->resize_content();
        if (KYBodyCanvas* right = main->inq_right_canvas())
            right->resize_content();
    }
    // Copied before close(), which gives this object up for deletion, so that the last signal does
    // not depend on a member.
    KYBodyMain* controller = main;
    close();
    if (controller && controller->inq_signals())
        emit controller->inq_signals()->initialisationCompleted();
}
