/*
 * Reads and writes files through Qt in one of two ways: binary modes store fixed-size
 * little-endian values and length-prefixed UTF-8 strings, text modes pass strings through a
 * QTextStream on top of the file. The file pointer is non-null only while a file is open, and the
 * text stream exists only in the text modes; the methods test these and the mode before they touch
 * data. Opening reports failure by an exception, whereas reads and writes return false. The static
 * helpers work on paths alone and share no state with an open file.
 */
#include "HLXVisionLib/InputOutput/VFile.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QtEndian>

#include <cstdio>
#include <cstring>

namespace HLXVisionLib {

VFile::VFile() = default;

VFile::VFile(const VString& path, VFileMode m)
{
    open(path, m);
}

VFile::~VFile()
{
    close();
}

// An object can be reused: whatever was open is closed first, even if the new file then cannot be
// opened.
void VFile::open(const VString& path, VFileMode m)
{
    close();
    QIODevice::OpenMode open_mode = QIODevice::ReadOnly;
    switch (m) {
    case READ: open_mode = QIODevice::ReadOnly; break;
    case WRITE: open_mode = QIODevice::WriteOnly | QIODevice::Truncate; break;
    case APPEND: open_mode = QIODevice::WriteOnly | QIODevice::Append; break;
    // The Text flag makes Qt translate line ends to the platform's form. The binary modes leave it
    // out, since a translated byte would corrupt stored numbers.
    case WRITE_TEXT: open_mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text; break;
    case READ_TEXT: open_mode = QIODevice::ReadOnly | QIODevice::Text; break;
    }
    file = new QFile(path.to_q_string());
    mode = m;
    if (!file->open(open_mode)) {
        // The file is released before the throw because a constructor that throws never gets its
        // destructor run, and the null pointer leaves a reused object properly closed.
        delete file;
        file = nullptr;
        throw VException(VString("Failed to open file: ") + path);
    }
    if (mode == WRITE_TEXT || mode == READ_TEXT)
        text_stream = new QTextStream(file);
}

// The text stream has to go while the file is still open, as its destructor writes what it has
// buffered. Calling this twice is harmless, so the destructor may follow an explicit close.
void VFile::close()
{
    if (!file)
        return;
    delete text_stream;  // flushes pending text
    text_stream = nullptr;
    file->close();
    delete file;
    file = nullptr;
}

// There are two buffers in text mode: the stream's is emptied into the file first, then the file's
// own is handed to the system. In the other order the pending text would stay behind.
bool VFile::flush()
{
    if (!file)
        return false;
    if (text_stream) {
        text_stream->flush();
        if (text_stream->status() != QTextStream::Ok)
            return false;
    }
    return file->flush();
}

bool VFile::inq_is_open() const
{
    return file && file->isOpen();
}

bool VFile::seek(long pos)
{
    if (!file) {
        VWarn("VFile::seek - file is not open\n");
        return false;
    }
    // The text stream keeps its own buffer: it has to move with the file.
    if (text_stream)
        text_stream->seek(pos);
    else
        file->seek(pos);
    return true;
}

long VFile::inq_pos() const
{
    if (!file) {
        VWarn("VFile::inq_pos - file is not open\n");
        return 0;
    }
    // The text stream reads ahead, so the file's own position may lie beyond the text handed out
    // so far.
    if (text_stream)
        return static_cast<long>(text_stream->pos());
    return static_cast<long>(file->pos());
}

long long VFile::inq_nbytes_left() const
{
    if (!file)
        return 0;
    const long long left = file->size() - file->pos();
    // A position past the end of the file counts as nothing left, never as a negative number.
    return left > 0 ? left : 0;
}

// Only READ passes. A file opened with READ_TEXT is refused here, so the string overload of read
// has to handle that mode before it calls this.
bool VFile::can_read()
{
    if (!file) {
        VWarn("VFile::read - file is not open\n");
        return false;
    }
    if (mode != READ) {
        VWarn("VFile::read - file is not in read mode\n");
        return false;
    }
    return true;
}

bool VFile::can_write()
{
    if (!file) {
        VWarn("VFile::write - file is not open\n");
        return false;
    }
    if (mode != WRITE && mode != APPEND) {
        // The bytes still go to the file: a read-only file refuses them, a
        // text file takes them past its text stream.
        VWarn("VFile::write - file is not in write mode\n");
        // Text still in the stream's buffer goes out first, so the raw bytes land after it and the
        // order of the calls is kept.
        if (text_stream)
            text_stream->flush();
    }
    return true;
}

// The caller must have made sure that the file is open, normally through can_write. Zero bytes
// succeed without looking at data, and a partial write counts as failure.
bool VFile::write_bytes(const void* data, long long n)
{
    if (n == 0)
        return true;
    return file->write(static_cast<const char*>(data), n) == n;
}

// Needs an open file, like write_bytes. A short read returns false, but the bytes it did get are
// already consumed and the position has moved.
bool VFile::read_bytes(void* data, long long n)
{
    if (n == 0)
        return true;
    return file->read(static_cast<char*>(data), n) == n;
}

bool VFile::write(const void* data, unsigned int size, unsigned int count)
{
    if (!can_write())
        return false;
    // One factor is widened before the multiplication; in 32 bits 65536 x 65536 would wrap to 0
    // and nothing would be written.
    return write_bytes(data, static_cast<long long>(size) * count);
}

bool VFile::read(void* data, unsigned int size, unsigned int count)
{
    if (!can_read())
        return false;
    return read_bytes(data, static_cast<long long>(size) * count);
}

bool VFile::write(bool value)
{
    if (!can_write())
        return false;
    // A bool takes four bytes, the same as an int, so true is stored as 01 00 00 00.
    const qint32 v = qToLittleEndian<qint32>(value ? 1 : 0);
    return write_bytes(&v, 4);
}

bool VFile::write(char value)
{
    if (!can_write())
        return false;
    return write_bytes(&value, 1);
}

bool VFile::write(int value)
{
    if (!can_write())
        return false;
    const qint32 v = qToLittleEndian<qint32>(value);
    return write_bytes(&v, 4);
}

bool VFile::write(unsigned int value)
{
    if (!can_write())
        return false;
    const quint32 v = qToLittleEndian<quint32>(value);
    return write_bytes(&v, 4);
}

bool VFile::write(double value)
{
    if (!can_write())
        return false;
    // The bytes are reordered as an integer: a swapped pattern is not a meaningful double, and
    // memcpy copies the bits without breaking the aliasing rules.
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    bits = qToLittleEndian(bits);
    return write_bytes(&bits, 8);
}

// In binary mode the text is stored as a byte count and the UTF-8 bytes without a terminator; the
// count is of bytes, not characters, so a single "é" stores 2 and takes six bytes in all. Text
// mode writes the characters alone and adds no line end. Unlike the number overloads, this one
// writes nothing in a reading mode.
bool VFile::write(const VString& text)
{
    if (!file) {
        VWarn("VFile::write - file is not open");
        return false;
    }
    if (mode == WRITE || mode == APPEND) {
        const QByteArray utf8 = text.to_q_string().toUtf8();
        const qint32 n = qToLittleEndian<qint32>(utf8.size());
        if (!write_bytes(&n, 4))
            return false;
        return write_bytes(utf8.constData(), utf8.size());
    }
    if (mode == WRITE_TEXT) {
        *text_stream << text.to_q_string();
        // The text may still sit in the stream's buffer, so true does not mean it has reached the
        // file; flush() tells that.
        return true;
    }
    VWarn("VFile::write - file is not in write mode");
    return false;
}

bool VFile::read(bool* value)
{
    if (!can_read())
        return false;
    // Reading into a local first leaves the caller's value untouched on failure. Any non-zero
    // number counts as true.
    qint32 v;
    if (!read_bytes(&v, 4))
        return false;
    *value = qFromLittleEndian(v) != 0;
    return true;
}

bool VFile::read(char* value)
{
    if (!can_read())
        return false;
    return read_bytes(value, 1);
}

bool VFile::read(int* value)
{
    if (!can_read())
        return false;
    qint32 v;
    if (!read_bytes(&v, 4))
        return false;
    *value = qFromLittleEndian(v);
    return true;
}

bool VFile::read(unsigned int* value)
{
    if (!can_read())
        return false;
    quint32 v;
    if (!read_bytes(&v, 4))
        return false;
    *value = qFromLittleEndian(v);
    return true;
}

bool VFile::read(double* value)
{
    if (!can_read())
        return false;
    quint64 bits;
    if (!read_bytes(&bits, 8))
        return false;
    bits = qFromLittleEndian(bits);
    std::memcpy(value, &bits, 8);
    return true;
}

// In text mode each call gives one line without its line end, and false at the end of the file, so
// an empty line is still a success. Since write adds no line ends, two texts written one after the
// other come back as one line unless they carry their own.
bool VFile::read(VString* text)
{
    if (file && mode == READ_TEXT) {
        if (text_stream->atEnd())
            return false;
        text->from_q_string(text_stream->readLine());
        return true;
    }
    if (!can_read())
        return false;
    qint32 n;
    if (!read_bytes(&n, 4))
        return false;
    // The count must be in host order before it is compared. If it is refused, its four bytes have
    // already been read and the position stays behind them.
    n = qFromLittleEndian(n);
    // A count the file cannot hold is refused before anything is allocated.
    if (n < 0 || n > inq_nbytes_left())
        return false;
    QByteArray bytes(n, Qt::Uninitialized);
    if (!read_bytes(bytes.data(), n))
        return false;
    text->from_q_string(QString::fromUtf8(bytes));
    return true;
}

// Asks whether the file can be opened for reading, so a file that is present but not readable
// gives false here, while exists() gives true.
bool VFile::VFileExists(const VString& path)
{
    const QByteArray name = QFile::encodeName(path.to_q_string());
    std::FILE* f = std::fopen(name.constData(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool VFile::exists(const VString& path)
{
    return QFile::exists(path.to_q_string());
}

bool VFile::remove_file(const VString& path)
{
    return QFile::remove(path.to_q_string());
}

bool VFile::copy_file(const VString& src, const VString& dst, bool overwrite)
{
    const QString from = src.to_q_string();
    const QString to = dst.to_q_string();
    if (QFile::exists(to)) {
        if (!overwrite)
            return false;
        // Removing the destination must not lose the only copy: refuse a
        // missing source and a destination that is the source itself.
        const QFileInfo from_info(from);
        const QFileInfo to_info(to);
        // Canonical paths have links and ".." resolved, so two spellings of one file compare as
        // equal.
        if (!from_info.exists() || from_info.canonicalFilePath() == to_info.canonicalFilePath())
            return false;
        // QFile::copy does not overwrite, so the old destination has to be gone before the copy.
        if (!QFile::remove(to))
            return false;
    }
    return QFile::copy(from, to);
}

bool VFile::move_file(const VString& src, const VString& dst, bool overwrite)
{
    const bool copied = copy_file(src, dst, overwrite);
    // The source is removed only after the copy has succeeded, so a failed move leaves it in
    // place.
    if (copied)
        remove_file(src);
    return copied;
}

// Gives what follows the last dot, without the dot: "a.tar.gz" gives "gz".
VString VFile::inq_extension(const VString& path)
{
    return VString(QFileInfo(path.to_q_string()).suffix());
}

// Stops at the first dot, so "a.tar.gz" gives "a"; joined with inq_extension this does not rebuild
// such a name.
VString VFile::inq_basename(const VString& path)
{
    return VString(QFileInfo(path.to_q_string()).baseName());
}

VString VFile::inq_filename_without_extension(const VString& path)
{
    return inq_basename(path);
}

VString VFile::inq_filename(const VString& path)
{
    return VString(QFileInfo(path.to_q_string()).fileName());
}

// For a link this is the directory of the file it points to. The closing slash lets a file name be
// appended directly.
VString VFile::inq_directory(const VString& path)
{
    // A missing file has no canonical name, so no directory: "/".
    const QString canonical = QFileInfo(path.to_q_string()).canonicalFilePath();
    if (canonical.isEmpty())
        return VString("/");
    return VString(QFileInfo(canonical).path() + QStringLiteral("/"));
}

// Works from the path alone, so the file need not exist and links are not followed, in contrast to
// inq_directory.
VString VFile::inq_directory_absolute_path(const VString& path)
{
    return VString(QFileInfo(path.to_q_string()).absolutePath() + QStringLiteral("/"));
}

namespace {

// Lower-casing here makes the type tests below ignore case, so "A.JPG" counts as a JPEG.
QString lower_extension(const VString& path)
{
    return QFileInfo(path.to_q_string()).suffix().toLower();
}

}  // namespace

bool VFile::inq_is_jpg(const VString& path)
{
    const QString e = lower_extension(path);
    return e == QLatin1String("jpg") || e == QLatin1String("jpeg");
}

bool VFile::inq_is_png(const VString& path)
{
    return lower_extension(path) == QLatin1String("png");
}

bool VFile::inq_is_tiff(const VString& path)
{
    return lower_extension(path) == QLatin1String("tiff");
}

bool VFile::inq_is_xml(const VString& path)
{
    return lower_extension(path) == QLatin1String("xml");
}

// Goes by the name only; the file is not opened and need not exist.
bool VFile::inq_is_image(const VString& path)
{
    static const char* const kinds[] = {"png", "jpg", "jpeg", "ppm", "pgm", "tiff", "gif"};
    const QString e = lower_extension(path);
    for (const char* k : kinds)
        if (e == QLatin1String(k))
            return true;
    return false;
}

bool VFile::inq_is_movie(const VString& path)
{
    static const char* const kinds[] = {"mov", "mpg", "avi", "mpeg", "mp4"};
    const QString e = lower_extension(path);
    for (const char* k : kinds)
        if (e == QLatin1String(k))
            return true;
    return false;
}

// Replaces the whole content of an existing file. A path that cannot be opened throws from the
// constructor, and close() is what pushes the buffered text into the file.
void VFile::write_text_file(const VString& path, const VString& text)
{
    VFile file(path, WRITE_TEXT);
    file.write(text);
    file.close();
}

}  // namespace HLXVisionLib
