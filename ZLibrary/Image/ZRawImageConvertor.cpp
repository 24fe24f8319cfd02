/*
 * Drives the external RAW converter as a child process: each request looks up the program, starts
 * it with a switch (-c to convert, -e for extensions, -v for the version) and blocks until it ends
 * or the wait limit passes. Conversion reports failure by exception, while the two queries return
 * null when a run fails. Query results are taken from standard output and cached in the object, so
 * a success is asked for once and a failure is tried again on the next call. The cached arrays die
 * with the object, and its members are changed without locking.
 */
#include "ZLibrary/Image/ZRawImageConvertor.h"

#include "ZLibrary/Core/ZBase64Encoder.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Image/ZRawImageException.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <cstring>

namespace {

// After a kill, how long to wait for the process to be gone.
constexpr int k_reap_ms = 5000;

// The Base64 argument of a path: its UTF-8 bytes, lines of 76 characters.
QString path_argument(const ZFileLocation& location)
{
    const ZMBString bytes(location.inq_path());
    const ZString encoded = ZBase64Encoder::encode(bytes, true);
    const char* text = encoded;
    return QString::fromLatin1(text ? text : "");
}

// Starts the converter with the arguments and waits at most wait_ms.
// True when it finished in time; otherwise it has been killed.
bool run_converter(QProcess* process, const QString& program, const QStringList& args, int wait_ms)
{
    process->start(program, args, QIODevice::ReadWrite);
    if (process->waitForFinished(wait_ms))
        return true;
    // A false wait means either that the program never started or that time ran out; only in the
    // second case is there a process to kill. The kill merely requests the end, hence the second
    // wait.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(k_reap_ms);
    }
    return false;
}

bool finished_with_zero(const QProcess& process)
{
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

ZRawImageConvertor::ZRawImageConvertor() : version_text(nullptr), raw_exts(nullptr), wait_ms(s_default_wait_ms) {}

ZRawImageConvertor::~ZRawImageConvertor()
{
    delete[] version_text;
    free_raw_exts();
}

void ZRawImageConvertor::free_raw_exts()
{
    if (raw_exts == nullptr)
        return;
    // The closing null entry is the only record of the length, so an array without it must not
    // reach raw_exts.
    for (wchar_t** p = raw_exts; *p != nullptr; ++p)
        delete[] *p;
    delete[] raw_exts;
    raw_exts = nullptr;
}

void ZRawImageConvertor::set_wait_ms(int ms)
{
    // QProcess takes a negative wait as no limit at all; -1 is stored as 1, which keeps every run
    // bounded.
    wait_ms = ms < 1 ? 1 : ms;
}

QString ZRawImageConvertor::find_raw_loader_path()
{
    QString app;
    const ZFileLocation data_path = ZDataPath::inq_app_folder_path();
    if (!data_path.inq_is_empty())
        app = ZStringQt(data_path.inq_path());
    else
        app = QCoreApplication::applicationDirPath();
    const QDir app_dir(QDir(app).absolutePath());
    const QString sub = app_dir.absolutePath() + "/zrawloader/";
    // The folder alone decides: its path is returned even if the program is not in it, which
    // callers notice by their own existence check or by a failed start.
    if (QDir(sub).exists())
        return sub + "ZRawLoader";
    return app_dir.absoluteFilePath("ZRawLoader");
}

void ZRawImageConvertor::convert_raw_to_tiff(const ZFileLocation& raw, const ZFileLocation& tiff)
{
    const QString program = find_raw_loader_path();
    if (!QFileInfo::exists(program))
        throw ZRawImageException(err_raw_loader_not_found);

    const QStringList args{QStringLiteral("-c"), path_argument(raw), path_argument(tiff)};
    QProcess process;
    if (!run_converter(&process, program, args, wait_ms))
        throw ZRawImageException(raw, err_raw_loader_failed);
    if (process.exitStatus() != QProcess::NormalExit)
        throw ZRawImageException(raw, err_raw_loader_failed);
    const int code = process.exitCode();
    // Exit code 11 arrives as err_read_raw_failed; a code without an enumerator, such as 57, is
    // passed on as a plain number.
    if (code != 0)
        throw ZRawImageException(raw, static_cast<err_t>(code));
}

const wchar_t* const* ZRawImageConvertor::inq_raw_exts()
{
    if (raw_exts != nullptr)
        return raw_exts;
    const QString program = find_raw_loader_path();
    if (!QFileInfo::exists(program))
        throw ZRawImageException(err_raw_loader_not_found);

    QProcess process;
    if (!run_converter(&process, program, QStringList{QStringLiteral("-e")}, wait_ms))
        return nullptr;
    if (!finished_with_zero(process))
        return nullptr;

    QList<QByteArray> lines;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        // Also strips a carriage return: the output "cr2\r\nnef\n\n" gives two entries and an
        // array of three pointers.
        const QByteArray ext = line.simplified();
        if (!ext.isEmpty())
            lines.append(ext);
    }
    wchar_t** exts = new wchar_t*[lines.size() + 1];
    int n = 0;
    for (const QByteArray& ext : lines) {
        wchar_t* w = new wchar_t[ext.size() + 1];
        // Each byte is one character.
        for (int i = 0; i < ext.size(); ++i)
            w[i] = static_cast<wchar_t>(static_cast<unsigned char>(ext[i]));
        w[ext.size()] = L'\0';
        exts[n++] = w;
    }
    exts[n] = nullptr;
    // Set only now that the closing null is in place. A run that printed nothing still stores an
    // array, holding just that null, and is not repeated.
    raw_exts = exts;
    return raw_exts;
}

bool ZRawImageConvertor::find_is_raw_file(const ZFileLocation& location)
{
    // "Photo.CR2" goes from ".CR2" to ".cr2" to "cr2". A name without an extension stays empty and
    // matches nothing, as blank entries were dropped from the list.
    ZUString ext = location.inq_extension();
    ext.to_lower();
    const int n = ext.inq_nchars();
    if (n > 0)
        ext = ext.substr(1, n - 1);   // without the full stop
    const wchar_t* const* exts = inq_raw_exts();
    if (exts == nullptr)
        return false;
    for (const wchar_t* const* p = exts; *p != nullptr; ++p) {
        if (ext == *p)
            return true;
    }
    return false;
}

const char* ZRawImageConvertor::inq_raw_loader_version()
{
    if (version_text != nullptr)
        return version_text;
    QProcess process;
    // There is no existence check here: a missing program fails to start and gives null, where
    // inq_raw_exts would throw.
    if (!run_converter(&process, find_raw_loader_path(), QStringList{QStringLiteral("-v")}, wait_ms))
        return nullptr;
    if (!finished_with_zero(process))
        return nullptr;
    const QByteArray out = process.readAllStandardOutput();
    // Up to the first zero byte.
    const size_t n = ::strnlen(out.constData(), static_cast<size_t>(out.size()));
    char* text = new char[n + 1];
    std::memcpy(text, out.constData(), n);
    text[n] = '\0';
    version_text = text;
    return version_text;
}
