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
    // does not begin with "-"; later ones are ignored. Two options set the
    // flags (anywhere on the line, other options are ignored):
    //   --plugin-mode     plug-in mode: the photograph given is edited and
    //                     written back over itself on "Save and Return";
    //   --plugin-export   the plug-in's export request, in plug-in mode: the
    //                     project given (".kyw") is written as a TIFF of the
    //                     same name beside it, without a window.
    // ("--plugin" would be Qt's own option, which takes the next word as a
    // plug-in to load.) Flags no option names are left as the caller set
    // them.
    static void parse_command_line(HLXVisionLib::VString& path, bool& plugin_mode, bool& flag, bool& export_request);
    static void parse_arguments(const QStringList& arguments, HLXVisionLib::VString& path, bool& plugin_mode,
                                bool& export_request);

    static const char* const s_plugin_option;
    static const char* const s_export_option;
};
