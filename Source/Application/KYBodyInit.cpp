/*
 * Runs the program from its first settings object to its shutdown. exec() finds the start-up path
 * and then either exports one project without a window or builds the QML engine and the
 * controller, publishes types and native objects to QML and enters the event loop. While that loop
 * runs, main points at the controller on exec()'s stack, which is how a file-open event reaches
 * it. The static helpers hold no state, but their order counts: the QML names have to be in place
 * before the splash screen is shown.
 */
#include "Source/Application/KYBodyInit.h"

#include "Beautifier/B3Config.h"
#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/Networks/FaceNetworkGraph.h"
#include "HLXVisionLib/Base/VDir.h"
#include "Source/Application/KYBodyABZConfiguration.h"
#include "Source/Application/KYBodyAnalytics.h"
#include "Source/Application/KYBodyAnalyticsPermissionDialog.h"
#include "Source/Application/KYBodyApplication.h"
#include "Source/Application/KYBodyFileDragDrop.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodyPluginMode.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Application/KYBodySplashScreen.h"
#include "Source/Application/KYBodySystemInfo.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceConfig.h"
#include "Source/ConstrainedWarping/DrawConstraintRegion.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterfaceConfig.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Services/ABZ.h"
#include "Source/Services/ABZManager.h"
#include "Source/Services/LanguageManager.h"
#include "Source/Services/LanguageSpec.h"
#include "Source/Services/ZQmlFileDialog.h"
#include "Source/Session/KYBodyCommandLineImageExporter.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialAction.h"
#include "Source/Tutorial/KYBodyTutorialActionCondition.h"
#include "Source/Tutorial/KYBodyTutorialGroup.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "Source/Tutorial/KYBodyTutorialProgress.h"
#include "Source/Tutorial/KYBodyTutorialStep.h"
#include "Source/Tutorial/KYBodyTutorialSteps.h"
#include "Source/Tutorial/KYBodyVideoDownloadManager.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QtQml>

#include <cstdio>
#include <cstdlib>

// The four bundles compiled into the library (rcc -name resources1 ...).
int qInitResources_resources1();
int qInitResources_resources2();
int qInitResources_resources3();
int qInitResources_resources4();
// These match functions that rcc generates in the global namespace, so the declarations must stay
// outside any namespace to link.
int qCleanupResources_resources1();
int qCleanupResources_resources2();
int qCleanupResources_resources3();
int qCleanupResources_resources4();

using HLXVisionLib::VString;

// The configuration exists from the start because exec() lends its raw pointer to ABZ. It is
// released with this object, which is after exec() has called ABZ::shutdown().
KYBodyInit::KYBodyInit() : QObject(nullptr), abz_configuration(std::make_unique<KYBodyABZConfiguration>()) {}

// Defaulted here and not in the header, because the unique_ptr can delete the configuration only
// where its class is fully declared.
KYBodyInit::~KYBodyInit() = default;

QString KYBodyInit::select_render_method(const KYBodySettings*)
{
    return QStringLiteral("linux");
}

QString KYBodyInit::inq_data_folder()
{
    const QByteArray env = qgetenv("KY_DATA_DIR");
    // A relative value is resolved against the current directory: "data" with the program started
    // in /work gives /work/data. The folder is not checked for existence, and an empty variable
    // counts as unset.
    if (!env.isEmpty())
        return QDir(QString::fromLocal8Bit(env)).absolutePath();
    // applicationDirPath() needs the application object, so without the variable this method must
    // not be called before exec() has built it.
    const QDir program(QCoreApplication::applicationDirPath());
    // For a program in /usr/bin this is /usr/bin/../share/kelvary-body, which absolutePath() below
    // shortens to /usr/share/kelvary-body. A plain file of that name does not count.
    const QString installed = program.absoluteFilePath(QStringLiteral("../share/kelvary-body"));
    if (QFileInfo(installed).isDir())
        return QDir(installed).absolutePath();
    // The last choice is returned even when the folder does not exist.
    return QDir(program.absoluteFilePath(QStringLiteral("../data"))).absolutePath();
}

void KYBodyInit::set_data_path()
{
    ZDataPath::set_app_folder_path(ZFileLocation(inq_data_folder(), true));
}

void KYBodyInit::register_resources()
{
    // Resource paths into these bundles resolve only after these calls, so exec() makes them
    // before it builds the controller and the engine.
    qInitResources_resources1();
    qInitResources_resources2();
    qInitResources_resources3();
    qInitResources_resources4();
}

void KYBodyInit::unregister_resources()
{
    qCleanupResources_resources4();
    qCleanupResources_resources3();
    qCleanupResources_resources2();
    qCleanupResources_resources1();
}

void KYBodyInit::find_startup_path(VString& path, bool& plugin_mode, bool& flag, bool& export_request) const
{
    path = VString(path_to_open_at_startup);
    // The outputs are reset first, so the caller's earlier values have no influence on the result.
    plugin_mode = flag = export_request = false;
    const QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty() && arguments.first().contains(QLatin1String("KelvaryBodyVantagePlugin.app")))
        plugin_mode = true;
    // The options count whether or not a file-open event gave the path.
    VString from_command_line;
    KYBodyPluginMode::parse_command_line(from_command_line, plugin_mode, flag, export_request);
    // The parser wrote to a string of its own, so it cannot replace a stored path: with /a.png
    // stored and b.png as argument, the result is /a.png.
    if (path.inq_is_empty())
        path = from_command_line;
}

void KYBodyInit::register_qml_types()
{
    // QML files must import exactly this module name and version 1.0 to see the types below.
    const char* uri = "com.nimbrel.kybody";
    qmlRegisterType<KYBodyCanvas>(uri, 1, 0, "KYBodyCanvas");
    qmlRegisterType<KYBodyImageCanvas>(uri, 1, 0, "KYBodyImageCanvas");
    qmlRegisterType<KYBodyFileDragDrop>(uri, 1, 0, "KYBodyFileDragDrop");
    qmlRegisterType<ZQmlFileDialog>(uri, 1, 0, "ZQmlFileDialog");
    // Interfaces: the name, its pointer type and its list type, as property
    // and argument types only.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qmlRegisterInterface<ConstrainedWarpingInterface>("KYBodyConstrainedWarpingInterface");
    qmlRegisterInterface<ConstrainedWarpingInterfaceConfig>("ConstrainedWarpingInterfaceConfig");
    QT_WARNING_POP
    // A warp-fixer region's drawing, handed to QML by the interface.
    qmlRegisterAnonymousType<DrawConstraintRegion>(uri, 1);
    // The application's controller and configuration, as QML receives them.
    qmlRegisterAnonymousType<KYBodyConstrainedWarpingInterface>(uri, 1);
    qmlRegisterAnonymousType<KYBodyConstrainedWarpingInterfaceConfig>(uri, 1);
    // The text QML reports when it tries to create such a type, for example "LanguageManager
    // cannot be created". Instances come from C++; the registration lets QML name the type.
    auto reason = [](const char* name) { return QString::fromLatin1(name) + QStringLiteral(" cannot be created"); };
    qmlRegisterUncreatableType<LanguageManager>(uri, 1, 0, "LanguageManager", reason("LanguageManager"));
    qmlRegisterUncreatableType<LanguageSpec>(uri, 1, 0, "LanguageSpec", QStringLiteral("LanguageSpecs cannot be created"));
    // Groups and tutorials share one QML name, the group first.
    qmlRegisterUncreatableType<KYBodyTutorialGroup>(uri, 1, 0, "KYBodyTutorial", reason("KYBodyTutorial"));
    qmlRegisterUncreatableType<KYBodyTutorial>(uri, 1, 0, "KYBodyTutorial", reason("KYBodyTutorial"));
    qmlRegisterUncreatableType<KYBodyTutorialSteps>(uri, 1, 0, "KYBodyTutorialSteps", reason("KYBodyTutorialSteps"));
    qmlRegisterUncreatableType<KYBodyTutorialStep>(uri, 1, 0, "KYBodyTutorialStep", reason("KYBodyTutorialStep"));
    qmlRegisterUncreatableType<KYBodyTutorialAction>(uri, 1, 0, "KYBodyTutorialAction", reason("KYBodyTutorialAction"));
    qmlRegisterUncreatableType<KYBodyTutorialActionCondition>(uri, 1, 0, "KYBodyTutorialActionCondition",
                                                              reason("KYBodyTutorialActionCondition"));
    qmlRegisterUncreatableType<KYBodyTutorialProgress>(uri, 1, 0, "KYBodyTutorialProgress",
                                                       reason("KYBodyTutorialProgress"));
    qmlRegisterUncreatableType<ConstrainedRegionsModel>(uri, 1, 0, "ConstrainedRegionsModel",
                                                        reason("ConstrainedRegionsModel"));
}

QString KYBodyInit::folder_url(const QString& local_folder)
{
    QString folder = local_folder;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString text = QUrl::fromLocalFile(folder).toString();
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return text;
}

// With a null controller the names are still set, holding null, so QML finds them defined and can
// test them. Without an engine nothing is set.
void KYBodyInit::set_context_properties(QQmlApplicationEngine* engine, KYBodyMain* main)
{
    if (!engine)
        return;
    QQmlContext* context = engine->rootContext();
    const QString app_data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    context->setContextProperty(QStringLiteral("APPLICATION_DIRECTORY"), folder_url(app_data));
    context->setContextProperty(QStringLiteral("MOVIE_EXTENSION"), QStringLiteral(".mov"));
    // On a first run the folder may not exist yet; it is made here so that QML can use
    // APPLICATION_DIRECTORY. An empty location is skipped.
    if (!app_data.isEmpty() && !HLXVisionLib::VDir::exists(VString(app_data)))
        HLXVisionLib::VDir::mkdir(VString(app_data));
    // The program's own folder stands for the data folder here.
    context->setContextProperty(QStringLiteral("WORKING_DIRECTORY"), folder_url(inq_data_folder()));
    context->setContextProperty(
        QStringLiteral("DOCUMENTS_DIRECTORY"),
        folder_url(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    // This is a text, not a boolean: in JavaScript the non-empty string "false" counts as true, so
    // QML has to compare it with a string.
    context->setContextProperty(QStringLiteral("Z_TARGET_OSX"), QStringLiteral("false"));

    // A context property does not take ownership, so the objects must outlive their use by QML.
    // exec() sees to that for the controller's parts by keeping the controller alive during the
    // event loop.
    auto object = [context](const char* name, QObject* value) {
        context->setContextProperty(QString::fromLatin1(name), value);
    };
    KYBodySession* session = main ? main->inq_session() : nullptr;
    // Modes are looked up by handle. A handle that no mode has gives a null property, not an
    // error.
    auto mode = [main](const char* name) -> QObject* { return main ? main->inq_mode(QString::fromLatin1(name)) : nullptr; };
    object("ky_main", main);
    object("session", session);
    // The controller hands out a const reference, while a context property takes a non-const
    // QObject pointer.
    object("ky_system_info", main ? const_cast<KYBodySystemInfo*>(&main->inq_system_info()) : nullptr);
    object("modal", main ? main->inq_modal_dlg() : nullptr);
    object("ky_signals", main ? main->inq_signals() : nullptr);
    object("ky_settings", main ? main->inq_settings() : nullptr);
    object("view_manager", main ? main->inq_view_manager() : nullptr);
    object("progress", session ? session->inq_mode_progress() : nullptr);
    object("analytics", main ? main->inq_analytics() : nullptr);
    object("markup_face_mode", mode("MARKUP_FACE"));
    object("markup_skeleton_mode", mode("MARKUP_SKELETON"));
    object("markup_adjust_curve_mode", mode("MARKUP_ADJUST_CURVE"));
    object("shape_mode", mode("EDIT_SHAPE"));
    object("constraints_mode", mode("EDIT_CONSTRAINTS"));
    // The concrete type is needed to reach the warping interface. qobject_cast passes null
    // through, so a missing mode ends in a null property.
    auto* constraints = qobject_cast<KYBodyModeEditConstraints*>(mode("EDIT_CONSTRAINTS"));
    object("constrained_warping_interface", constraints ? constraints->inq_constrained_warping_interface() : nullptr);
    object("tools_mode", mode("EDIT_TOOLS"));
    object("face_mode", mode("EDIT_FACE"));
    object("skin_mode", mode("EDIT_SKIN"));
    auto* skin = qobject_cast<KYBodyModeBase*>(mode("EDIT_SKIN"));
    object("skin_markup_mode", skin ? skin->inq_associated_left_mode() : nullptr);
    object("picture_mode", mode("EDIT_PICTURE"));
    object("occlusion_mode", mode("MARKUP_OCCLUSIONS_SINGLE"));
    object("view_maybe_adjust_mode", mode("MARKUP_VIEW_MAYBE_ADJUST"));
    // This and skeleton_mode below are second names for the objects already set as
    // markup_adjust_curve_mode and markup_skeleton_mode.
    object("adjust_curve_mode", mode("MARKUP_ADJUST_CURVE"));
    object("skeleton_mode", mode("MARKUP_SKELETON"));
    object("video_download_manager", main ? main->inq_video_download_manager() : nullptr);
    object("tutorial_manager", main ? main->inq_tutorial_manager() : nullptr);
    LanguageManager* languages = LanguageManager::instance();
    object("language_manager", languages);
    // QML may claim a parentless object that a method returns to it and delete it during garbage
    // collection. Fixing the ownership keeps the shared instance alive.
    if (languages)
        QQmlEngine::setObjectOwnership(languages, QQmlEngine::CppOwnership);
}

int KYBodyInit::exec(int argc, char** argv)
{
    // Held by a raw pointer until the controller takes it over; a path that returns before that
    // has to delete it.
    auto* settings = new KYBodySettings;
    const QString rendering_method = select_render_method(settings);
    // QApplication keeps a reference to argc for its whole life. Here that is exec()'s own
    // parameter, which outlives the application object.
    KYBodyApplication app(this, argc, argv);

    auto* analytics = new KYBodyAnalytics;
    analytics->rendering_method_used(rendering_method);
    // The face-retouch engine never segments hair here.
    B3Config::set_hair_processing_enabled(false);

    LanguageManager* languages = LanguageManager::initialise(QStringLiteral("kelvarybody"));
    for (LanguageSpec* language : {LanguageSpec::EN, LanguageSpec::DE, LanguageSpec::ES, LanguageSpec::FR, LanguageSpec::IT})
        languages->add_language(language);
    // Installed before the modes and the QML interface are built, because a text that tr() has
    // already returned does not change afterwards.
    languages->install_translator(&app);

    ABZ::initialise(abz_configuration.get());
    ABZ::instance()->set_enabled(false);
    ABZ::instance()->upload();

    QSettings store;
    KYBodyAnalyticsPermissionDialog::s_ask_unless_answered(&store);

    register_resources();
    KYBodyPluginMode::on_application_start();
    set_data_path();
    // Delivers the events waiting so far. A file-open event that came with the launch is thereby
    // stored before find_startup_path() reads the stored path; main is still null at this point.
    QCoreApplication::processEvents();

    VString path;
    bool plugin_mode = false, flag = false, export_request = false;
    find_startup_path(path, plugin_mode, flag, export_request);
    // The plug-in's export request ("--plugin-export project.kyw"): the
    // project's picture written beside it as a TIFF, without a window.
    if (plugin_mode && export_request) {
        // No controller is built on this route, so the settings are deleted by hand and ABZ is
        // shut down here as well.
        KYBodyCommandLineImageExporter::export_image(path);
        delete settings;
        ABZ::shutdown();
        return 0;
    }

    // The face markup's detector reads its models while the window loads,
    // and so do the installed face networks.
    HLXFaceLib::VMultiViewFaceDLib::preload(VString(inq_data_folder()));
    HLXFaceLib::FaceNetworkGraph::s_preload_installed(VString(inq_data_folder()));
    // The face editor's face finder (landmark models and the face mesh) is
    // initialised on a thread of its own; its first search waits for it.
    KYFaceFinderEngine::start(VString(inq_data_folder()));

    int result = 0;
    {
        QQmlApplicationEngine engine;
        KYBodyMain controller(settings, analytics, path, plugin_mode);
        // From here on a file-open event goes to the controller and no longer into the stored
        // path.
        main = &controller;

        std::printf("Registering QML Types\n");
        register_qml_types();
        std::printf("Setting context properties\n");
        // The two progress lines come out now even when stdout is buffered, for example into a
        // file.
        std::fflush(stdout);
        set_context_properties(&engine, &controller);

        auto* splash = new KYBodySplashScreen(&engine, &controller);
        // Connected before show(), so that a failure cannot be reported before someone listens.
        // The flag is read after the loop has ended.
        connect(splash, &KYBodySplashScreen::interface_failed, this, [this] { interface_failed = true; });
        splash->show();

        result = QApplication::exec();
        // A failed interface gives 1 whatever exit code the loop returned.
        if (interface_failed)
            result = 1;
        // Cleared while the controller still exists, so that a file-open event during its
        // destruction finds no controller and merely stores its path.
        main = nullptr;
        // The controller goes first (with the settings), then the engine.
    }
    // What the launch started and is still running (a quit in the first
    // moments) is waited for here, while OpenCV and Qt are whole: the face
    // finder's making, the face detector's models, the face graphs.
    KYFaceFinderEngine::end();
    HLXFaceLib::VMultiViewFaceDLib::end_preload();
    HLXFaceLib::FaceNetworkGraph::s_end_reads();
    ABZ::shutdown();
    return result;
}
