// KYBodyInit: the start-up object of the program. exec() builds every
// long-lived object in a fixed order (settings, application object,
// analytics, languages, A/B tests, the first-run consent question, the
// resource bundles, the start-up path, the QML engine and the controller),
// shows the splash screen, whose first paint finishes start-up inside the
// event loop, runs the loop and tears everything down again.
//
// A file-open event that arrives before the controller exists is kept here
// (set_path_to_open_at_startup) and wins over the command line. GUI thread.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class KYBodyABZConfiguration;
class KYBodyMain;
class KYBodySettings;
class QQmlApplicationEngine;

class KYBodyInit : public QObject
{
    Q_OBJECT

public:
    KYBodyInit();
    ~KYBodyInit() override;

    KYBodyInit(const KYBodyInit&) = delete;
    KYBodyInit& operator=(const KYBodyInit&) = delete;

    // The whole run; the event loop's result, 1 when the interface could
    // not be loaded, 0 after a command-line export.
    int exec(int argc, char** argv);

    // "linux" on this platform, whatever "RenderingMethod" holds (the
    // renderer is Qt's choice; the setting only records the user's wish).
    static QString select_render_method(const KYBodySettings* settings);

    // The data folder of the core library: $KY_DATA_DIR when set, else
    // "../share/kelvary-body" beside the executable when it exists, else
    // the build tree's "../data".
    static void set_data_path();
    static QString inq_data_folder();

    // The start-up path and plug-in flag from the program's arguments: the
    // stored file-open path when there is one, else the first argument
    // after the program that does not begin with "-". Plug-in mode when
    // the program path contains "KelvaryBodyVantagePlugin.app" or an option
    // asks for it ("--plugin-mode", "--plugin-export", see KYBodyPluginMode);
    // the export request with "--plugin-export".
    void find_startup_path(HLXVisionLib::VString& path, bool& plugin_mode, bool& flag, bool& export_request) const;

    void set_path_to_open_at_startup(const QString& path) { path_to_open_at_startup = path; }
    const QString& inq_path_to_open_at_startup() const { return path_to_open_at_startup; }

    // Null until exec has built the controller; never owned.
    KYBodyMain* inq_main() const { return main; }
    void set_main(KYBodyMain* controller) { main = controller; }

    KYBodyABZConfiguration* inq_abz_configuration() const { return abz_configuration.get(); }

    // The module "com.nimbrel.kybody" 1.0: four creatable types, the
    // interfaces and the uncreatable types of the interface.
    static void register_qml_types();
    // The root context's directory values and native objects.
    static void set_context_properties(QQmlApplicationEngine* engine, KYBodyMain* main);
    // A local folder as a file URL text ending in exactly one "/".
    static QString folder_url(const QString& local_folder);

    // Registers (true) or unregisters the four compiled-in bundles.
    static void register_resources();
    static void unregister_resources();

private:
    KYBodyMain* main = nullptr;
    QString path_to_open_at_startup;
    std::unique_ptr<KYBodyABZConfiguration> abz_configuration;
    bool interface_failed = false;
};
