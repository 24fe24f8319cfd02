// ZProgramErrorOutput: the process-wide, replaceable sink for internal-error
// reports. Callers pass the bare source name and a line and go on after the
// report returns. The default sink prints to standard output.
#pragma once

#include "ZLibrary/Core/ZUString.h"

class ZProgramErrorOutput
{
public:
    ZProgramErrorOutput() = default;
    virtual ~ZProgramErrorOutput() = default;

    // "Warning: Internal program error at file:line", then "\n" and the text
    // when it is not empty; passed to show_message.
    virtual int warn_impl(const ZUString& text, const char* file, int line);
    // The long warning of a fatal report; passed to show_message.
    virtual int fatal_impl(const ZUString& text, const char* file, int line);
    // Writes the text and a new line to standard output; returns 0.
    virtual int show_message(const ZUString& text);
    // Writes the text alone to standard output.
    virtual void print_impl(const ZUString& text);

    // Installs a sink (the caller keeps ownership); null restores the
    // default sink.
    static void set_output(ZProgramErrorOutput* sink);
    static ZProgramErrorOutput* inq_output();

    static int do_warn(const ZUString& text, const char* file, int line);
    // Like do_warn with a stronger text; neither ends the program nor throws.
    static int do_fatal(const ZUString& text, const char* file, int line);
    static void do_print(const ZUString& text);
};
