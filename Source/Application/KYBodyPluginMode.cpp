#include "Source/Application/KYBodyPluginMode.h"

#include <QCoreApplication>

void KYBodyPluginMode::on_application_start() {}

void KYBodyPluginMode::parse_command_line(HLXVisionLib::VString& path, bool&, bool&, bool&)
{
    parse_arguments(QCoreApplication::arguments(), path);
}

void KYBodyPluginMode::parse_arguments(const QStringList& arguments, HLXVisionLib::VString& path)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.isEmpty() || !argument.startsWith(QLatin1Char('-'))) {
            path = HLXVisionLib::VString(argument);
            return;
        }
    }
}
