#include "ZLibrary/Core/ZFile.h"

#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZStringQt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

QString to_q(const ZUString& s)
{
    QString out;
    ZStringQt::convert(s, &out);
    return out;
}

QString path_of(const ZFileLocation& loc)
{
    return to_q(loc.inq_path());
}

// A location without file name stands for its folder: tested without the
// trailing separator so that a link is seen as a link.
QString entry_of(const ZFileLocation& loc)
{
    if (loc.inq_filename().inq_nchars() == 0)
        return to_q(loc.inq_folder_path());
    return to_q(loc.inq_path());
}

constexpr int kCompareBlock = 65536;

// Moves a file across file systems: the bytes are copied to a fresh file
// in the target's folder, which then replaces the target in one step.
bool move_across_devices(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QString folder = QFileInfo(to).absolutePath();
    QTemporaryFile out(folder + QStringLiteral("/.zmove-XXXXXX"));
    if (!out.open())
        return false;
    std::vector<char> block(kCompareBlock);
    for (;;) {
        const qint64 n = in.read(block.data(), kCompareBlock);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(block.data(), n) != n)
            return false;
    }
    if (!out.flush())
        return false;
    out.setPermissions(in.permissions());
    const QByteArray tmp_name = QFile::encodeName(out.fileName());
    const QByteArray to_name = QFile::encodeName(to);
    if (std::rename(tmp_name.constData(), to_name.constData()) != 0)
        return false;
    out.setAutoRemove(false);
    in.close();
    return QFile::remove(from);
}

}  // namespace

ZFile::ZFile(const ZFileLocation& loc) : location(loc) {}

bool ZFile::inq_exists(const ZFileLocation& loc)
{
    const QString p = entry_of(loc);
    if (p.isEmpty())
        return false;
    return QFileInfo::exists(p);
}

bool ZFile::inq_is_file(const ZFileLocation& loc)
{
    return QFileInfo(path_of(loc)).isFile();
}

bool ZFile::inq_is_folder(const ZFileLocation& loc)
{
    const QString p = path_of(loc);
    if (p.isEmpty())
        return false;
    return QFileInfo(p).isDir();
}

bool ZFile::inq_is_symlink(const ZFileLocation& loc)
{
    const QString p = entry_of(loc);
    if (p.isEmpty())
        return false;
    return QFileInfo(p).isSymLink();
}

bool ZFile::inq_has_read_access(const ZFileLocation& loc)
{
    return QFileInfo(path_of(loc)).isReadable();
}

bool ZFile::inq_has_readwrite_access(const ZFileLocation& loc)
{
    const QFileInfo info(path_of(loc));
    return info.isReadable() && info.isWritable();
}

uint32_t ZFile::inq_modified_date(const ZFileLocation& loc)
{
    const QFileInfo info(path_of(loc));
    if (!info.exists())
        return 0;
    const QDateTime t = info.lastModified();
    if (!t.isValid())
        return 0;
    return static_cast<uint32_t>(t.toSecsSinceEpoch());
}

bool ZFile::set_has_readwrite_access(const ZFileLocation& loc)
{
    const QString p = path_of(loc);
    if (!QFileInfo::exists(p))
        return false;
    const QFileDevice::Permissions extra(0x6600);
    return QFile::setPermissions(p, QFile::permissions(p) | extra);
}

bool ZFile::delete_file(const ZFileLocation& loc)
{
    const QString p = path_of(loc);
    if (p.isEmpty())
        return false;
    return QFile::remove(p);
}

bool ZFile::make_folder(const ZFileLocation& loc)
{
    const QString p = to_q(loc.inq_folder_path());
    if (p.isEmpty())
        return false;
    // Something that is not a folder already stands there: it is kept, and
    // the folder cannot be made.
    const QFileInfo info(p);
    if ((info.exists() || info.isSymLink()) && !info.isDir())
        return false;
    return QDir().mkpath(p);
}

bool ZFile::rename_to(const ZFileLocation& target)
{
    const QString from = path_of(location);
    const QString to = path_of(target);
    if (from.isEmpty() || to.isEmpty())
        return false;
    if (!QFile::rename(from, to))
        return false;
    location = target;
    return true;
}

bool ZFile::rename_to_ex(const ZFileLocation& target, bool overwrite)
{
    if (!overwrite) {
        if (!rename_to(target))
            throw ZFileException(location, ZFileException::rename_failed);
        return true;
    }
    // rename(2) replaces an existing target atomically: there is no moment at
    // which neither the old nor the new file is present.
    const ZMBString from(location.inq_path());
    const ZMBString to(target.inq_path());
    const char* f = static_cast<const char*>(from);
    const char* t = static_cast<const char*>(to);
    bool ok = false;
    if (f != nullptr && t != nullptr && *f != 0 && *t != 0) {
        if (std::rename(f, t) == 0)
            ok = true;
        else if (errno == EXDEV)
            ok = move_across_devices(path_of(location), path_of(target));
    }
    if (!ok)
        throw ZFileException(location, ZFileException::rename_failed);
    location = target;
    return true;
}

bool ZFile::copy_to(const ZFileLocation& target) const
{
    const QString from = path_of(location);
    const QString to = path_of(target);
    if (from.isEmpty() || to.isEmpty())
        return false;
    return QFile::copy(from, to);
}

bool ZFile::compare_with(const ZFileLocation& other) const
{
    QFile a(path_of(location));
    QFile b(path_of(other));
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    std::vector<char> block_a(kCompareBlock);
    std::vector<char> block_b(kCompareBlock);
    for (;;) {
        const qint64 na = a.read(block_a.data(), kCompareBlock);
        const qint64 nb = b.read(block_b.data(), kCompareBlock);
        if (na != nb || na < 0)
            return false;
        if (na == 0)
            return true;
        if (std::memcmp(block_a.data(), block_b.data(), static_cast<size_t>(na)) != 0)
            return false;
        if (na < kCompareBlock)
            return true;
    }
}
