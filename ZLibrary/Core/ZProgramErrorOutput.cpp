/*
 * Routes internal-error reports to one current sink. The static do_ calls pick the sink and
 * forward to its virtual _impl methods; the warning and fatal forms build their text and end in
 * show_message, so a sink can redirect both by overriding that one method. do_print goes to
 * print_impl and bypasses show_message.
 */
#include "ZLibrary/Core/ZProgramErrorOutput.h"

#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZUString.h"

#include <cstdio>

namespace {

// Null means the default sink. The default sink is made on first use and
// never destroyed, so reports work during static initialisation and during
// static destruction at exit.
ZProgramErrorOutput* s_current_sink = nullptr;

ZProgramErrorOutput* default_sink()
{
    static ZProgramErrorOutput* const sink = new ZProgramErrorOutput;
    return sink;
}

inline ZProgramErrorOutput* current_sink()
{
    ZProgramErrorOutput* s = s_current_sink;
    // Looked up again at each call, so a newly set sink takes effect with the next report.
    return s ? s : default_sink();
}

}  // namespace

int ZProgramErrorOutput::warn_impl(const ZUString& text, const char* file, int line)
{
    ZUString m("Warning: Internal program error at ");
    m << file << ":" << line;
    if (text.strlen() != 0)
        m << "\n" << text;
    return show_message(m);
}

int ZProgramErrorOutput::fatal_impl(const ZUString& text, const char* file, int line)
{
    ZUString m("Warning: Internal program error.  ");
    m << "The program may crash or become unstable, so you are advised to quit and restart.  ";
    m << "Press Retry or Ignore to attempt to continue.\n";
    m << "(Error at line " << line << " in '" << file << "'";
    if (text.strlen() != 0)
        m << ", " << text;
    m << ").";
    return show_message(m);
}

int ZProgramErrorOutput::show_message(const ZUString& text)
{
    const ZMBString mb(text);
    const char* s = mb;
    // s points into mb, which must stay alive until the write is done. fputs must not get a null
    // pointer, hence the empty string.
    std::fputs(s ? s : "", stdout);
    std::fputc('\n', stdout);
    // Flushed at once so that the report is not lost in the buffer if the program dies soon after.
    std::fflush(stdout);
    return 0;
}

void ZProgramErrorOutput::print_impl(const ZUString& text)
{
    const ZMBString mb(text);
    const char* s = mb;
    std::fputs(s ? s : "", stdout);
    std::fflush(stdout);
}

void ZProgramErrorOutput::set_output(ZProgramErrorOutput* sink)
{
    // Only the pointer is kept, so a sink must stay alive until it is replaced.
    s_current_sink = sink;
}

ZProgramErrorOutput* ZProgramErrorOutput::inq_output()
{
    return current_sink();
}

int ZProgramErrorOutput::do_warn(const ZUString& text, const char* file, int line)
{
    return current_sink()->warn_impl(text, file, line);
}

int ZProgramErrorOutput::do_fatal(const ZUString& text, const char* file, int line)
{
    return current_sink()->fatal_impl(text, file, line);
}

void ZProgramErrorOutput::do_print(const ZUString& text)
{
    current_sink()->print_impl(text);
}
