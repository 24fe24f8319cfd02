/*
 * Turns the process's argument list into a path and two flags. The scan takes the list as a
 * parameter, so it also runs on a list that did not come from the application object.
 */
#include "Source/Application/KYBodyPluginMode.h"

#include <QCoreApplication>

const char* const KYBodyPluginMode::s_plugin_option = "--plugin-mode";
const char* const KYBodyPluginMode::s_export_option = "--plugin-export";

void KYBodyPluginMode::on_application_start() {}

void KYBodyPluginMode::parse_command_line(HLXVisionLib::VString& path, bool& plugin_mode, bool&, bool& export_request)
{
    parse_arguments(QCoreApplication::arguments(), path, plugin_mode, export_request);
}

void KYBodyPluginMode::parse_arguments(const QStringList& arguments, HLXVisionLib::VString& path, bool& plugin_mode,
                                       bool& export_request)
{
    bool have_path = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String(s_plugin_option)) {
            plugin_mode = true;
        } else if (argument == QLatin1String(s_export_option)) {
            // The export option is enough by itself, since it switches plug-in mode on too.
            plugin_mode = true;
            export_request = true;
        } else if (!have_path && (argument.isEmpty() || !argument.startsWith(QLatin1Char('-')))) {
            // An empty argument takes the slot as well: with "" and then a.jpg, the path stays
            // empty and a.jpg is ignored.
            path = HLXVisionLib::VString(argument);
            have_path = true;
        }
    }
}
