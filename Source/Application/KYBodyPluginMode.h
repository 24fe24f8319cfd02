// KYBodyPluginMode: the photo-editor plug-in's start hook and the
// command-line parser of start-up.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <QStringList>

class KYBodyPluginMode
{
public:
    // Nothing to do on this platform.
    static void on_application_start();
    // The path: the first argument after the program path that is empty or
    // does not begin with "-"; later ones are ignored. The three flags are
    // left as the caller set them (no option sets them).
    static void parse_command_line(HLXVisionLib::VString& path, bool& plugin_mode, bool& flag, bool& export_request);
    static void parse_arguments(const QStringList& arguments, HLXVisionLib::VString& path);
};
