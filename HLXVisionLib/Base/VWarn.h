// Message output of the vision library: warnings and printed listings go to
// Qt's debug output as one message each and, while the log file is open,
// are appended to it. The output and log-file functions are global.
//
//   VWarn("VClass::method -- what is wrong\n");            // text as it is
//   VWarn("VClass::method -- bad index %d\n", i);          // printf-style
//   VWarn(VString("VClass::method -- ") + name + "\n");    // printf-style
//
// Formatted texts are cut after 16383 bytes. The output functions may be
// called from any thread; opening and closing the log file may not run
// while another thread prints.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <type_traits>
#include <vector>

namespace HLXVisionLib {
namespace output_detail {

enum kind_t { print_kind = 0, printr_kind = 1, warn_kind = 2 };

// Formats into the message buffer and emits it.
void emit_formatted(kind_t kind, const char* format, ...);
// Emits the UTF-8 text unchanged.
void emit_text(kind_t kind, const char* text);

template <typename S>
using if_vstring = std::enable_if_t<std::is_same<std::decay_t<S>, VString>::value, int>;

}  // namespace output_detail
}  // namespace HLXVisionLib

// The log file: "Log_" with the time in seconds and ".txt" in the working
// directory, or the name given; the file is emptied first.
void logging_on();
void logging_on(const HLXVisionLib::VString& name);
// "log.txt", or the name given, appended to.
void logging_on_append();
void logging_on_append(const HLXVisionLib::VString& name);
void logging_off();

void VPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One message per string: its text followed by a line end.
void VPrint(const std::vector<HLXVisionLib::VString>& strings);
// As VPrint; in the log file a line end follows the text.
void VPrintr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text unchanged, "%" included.
void VWarn(const char* text);

template <typename... Args>
void VWarn(const char* format, Args... args)
{
    HLXVisionLib::output_detail::emit_formatted(HLXVisionLib::output_detail::warn_kind, format, args...);
}

namespace HLXVisionLib {
namespace output_detail {

// A string given without arguments is emitted as it is: a "%" in a name or
// path taken into the text must not be read as a conversion.
template <typename... Args>
void emit_string(kind_t kind, const VString& format, Args... args)
{
    const std::string utf8 = format.to_std_string();
    if (sizeof...(Args) == 0)
        emit_text(kind, utf8.c_str());
    else
        emit_formatted(kind, utf8.c_str(), args...);
}

}  // namespace output_detail
}  // namespace HLXVisionLib

// The VString forms take the string's UTF-8 text as the format.
template <typename S, typename... Args, HLXVisionLib::output_detail::if_vstring<S> = 0>
void VPrint(const S& format, Args... args)
{
    HLXVisionLib::output_detail::emit_string(HLXVisionLib::output_detail::print_kind, format, args...);
}

template <typename S, typename... Args, HLXVisionLib::output_detail::if_vstring<S> = 0>
void VPrintr(const S& format, Args... args)
{
    HLXVisionLib::output_detail::emit_string(HLXVisionLib::output_detail::printr_kind, format, args...);
}

template <typename S, typename... Args, HLXVisionLib::output_detail::if_vstring<S> = 0>
void VWarn(const S& format, Args... args)
{
    HLXVisionLib::output_detail::emit_string(HLXVisionLib::output_detail::warn_kind, format, args...);
}
