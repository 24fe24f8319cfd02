/*
 * Sends every message through emit_text, which hands it to qDebug and then, while log_file_pointer
 * is set, to the log file. The printf-style functions first format into a buffer on the stack. The
 * functions that start logging all go through open_log, which closes the current log before it
 * opens another, so at most one is open.
 */
#include "HLXVisionLib/Base/VWarn.h"

#include "HLXVisionLib/Base/VQuietWarnings.h"

#include <QDebug>
#include <QFile>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The one log file of the process; null while logging is off.
std::FILE* log_file_pointer = nullptr;

constexpr int message_buffer_size = 16384;

// Needs an open file, so open_log calls it only after fopen has succeeded. In append mode it marks
// where each session begins.
void write_log_header()
{
    std::fputs("========================\n", log_file_pointer);
    std::fputs(HLXVisionLib::VString::inq_date_time().to_std_string().c_str(), log_file_pointer);
    std::fputs("========================\n\n", log_file_pointer);
    std::fflush(log_file_pointer);
}

void open_log(const HLXVisionLib::VString& name, const char* mode)
{
    // The assignment below would lose the handle of a log still open. If fopen then fails, the
    // pointer is null and logging stays off.
    logging_off();
    // The C library gets the path in the file system's encoding.
    const QByteArray path = QFile::encodeName(name.to_q_string());
    log_file_pointer = std::fopen(path.constData(), mode);
    if (log_file_pointer)
        write_log_header();
}

}  // namespace

namespace HLXVisionLib {
namespace output_detail {

void emit_text(kind_t kind, const char* text)
{
    // A warning held back reaches neither the debug output nor the log; the other kinds never ask.
    if (kind == warn_kind && VQuietWarnings::hold_back())
        return;
    qDebug().noquote() << QString::fromUtf8(text);
    if (log_file_pointer) {
        std::fwrite(text, 1, std::strlen(text), log_file_pointer);
        if (kind == printr_kind)
            std::fputc('\n', log_file_pointer);
        // Flushing after each message keeps the log complete up to the last one if the process
        // ends abnormally.
        std::fflush(log_file_pointer);
    }
}

void emit_formatted(kind_t kind, const char* format, ...)
{
    char buffer[message_buffer_size];
    buffer[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        // A negative result means the formatting failed; the message is then emitted empty.
        if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0)
            buffer[0] = '\0';
        va_end(args);
    }
    emit_text(kind, buffer);
}

}  // namespace output_detail
}  // namespace HLXVisionLib

using HLXVisionLib::output_detail::emit_text;

void logging_on()
{
    const int seconds = static_cast<int>(std::time(nullptr));
    logging_on(HLXVisionLib::VString::format("Log_%d.txt", seconds));
}

void logging_on(const HLXVisionLib::VString& name)
{
    open_log(name, "w");
}

void logging_on_append()
{
    logging_on_append(HLXVisionLib::VString("log.txt"));
}

void logging_on_append(const HLXVisionLib::VString& name)
{
    open_log(name, "a");
}

void logging_off()
{
    if (log_file_pointer) {
        std::fclose(log_file_pointer);
        log_file_pointer = nullptr;
    }
}

void VPrint(const char* format, ...)
{
    char buffer[message_buffer_size];
    buffer[0] = '\0';
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0)
        buffer[0] = '\0';
    va_end(args);
    emit_text(HLXVisionLib::output_detail::print_kind, buffer);
}

void VPrint(const std::vector<HLXVisionLib::VString>& strings)
{
    // The strings bypass formatting, so a "%" stays as it is and the buffer's length limit does
    // not apply.
    for (const HLXVisionLib::VString& s : strings)
        emit_text(HLXVisionLib::output_detail::print_kind, (s.to_std_string() + "\n").c_str());
}

void VPrintr(const char* format, ...)
{
    char buffer[message_buffer_size];
    buffer[0] = '\0';
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0)
        buffer[0] = '\0';
    va_end(args);
    emit_text(HLXVisionLib::output_detail::printr_kind, buffer);
}

void VWarn(const char* text)
{
    // emit_text takes the length with strlen and so cannot be given null.
    emit_text(HLXVisionLib::output_detail::warn_kind, text ? text : "");
}
