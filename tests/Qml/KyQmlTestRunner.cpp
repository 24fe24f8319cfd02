// The Qt Quick Test runner of the QML tests that use the application's
// module: the native types are registered under "com.nimbrel.kybody" 1.0 as
// the program registers them, and the root context gets the program's
// values and native objects, from a controller made for the run, before any
// test file is loaded. Settings and data folders are scratch ones.
#include "HLXVisionLib/Base/VString.h"
#include "Source/Application/KYBodyInit.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Services/LanguageManager.h"
#include "tests/LeakSuppressions.h"

#include <QCoreApplication>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

// Under LeakSanitizer: besides the libraries every test entry names, Qt
// Quick and its QML engine keep a window's scene objects past exit.
extern "C" const char* __lsan_default_suppressions()
{
    return KY_SYSTEM_LEAK_SUPPRESSIONS
           "leak:libQt5Quick\n"
           "leak:libQt5Qml\n";
}

class KyQmlTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("KelvaryBodyQmlTests"));
        QCoreApplication::setApplicationName(QStringLiteral("KelvaryBodyQmlTests"));
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());
        KYBodyInit::register_qml_types();
        LanguageManager::initialise(QStringLiteral("kelvarybody"));
        main.reset(new KYBodyMain(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false));
    }

    // The program sets its context on its own application engine; the test
    // engine takes the same names and values from one made for the purpose.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QQmlApplicationEngine program_engine;
        KYBodyInit::set_context_properties(&program_engine, main.get());
        static const char* const names[] = {
            "APPLICATION_DIRECTORY", "MOVIE_EXTENSION", "WORKING_DIRECTORY", "DOCUMENTS_DIRECTORY", "Z_TARGET_OSX",
            "ky_main", "session", "ky_system_info", "modal", "ky_signals", "ky_settings", "view_manager", "progress",
            "analytics", "markup_face_mode", "markup_skeleton_mode", "markup_adjust_curve_mode", "shape_mode",
            "constraints_mode", "constrained_warping_interface", "tools_mode", "face_mode", "skin_mode",
            "skin_markup_mode", "picture_mode", "occlusion_mode", "view_maybe_adjust_mode", "adjust_curve_mode",
            "skeleton_mode", "video_download_manager", "tutorial_manager", "language_manager"};
        for (const char* name : names) {
            const QString key = QString::fromLatin1(name);
            engine->rootContext()->setContextProperty(key, program_engine.rootContext()->contextProperty(key));
        }
    }

    // Before the application object goes: the controller's objects are
    // Qt objects of the GUI.
    void cleanupTestCase()
    {
        main.reset();
    }

private:
    QTemporaryDir scratch;
    std::unique_ptr<KYBodyMain> main;
};

QUICK_TEST_MAIN_WITH_SETUP(KyQml, KyQmlTestSetup)

#include "KyQmlTestRunner.moc"
