#include "ZLibrary/Core/ZFileSystem.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZStringQt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

QString to_q(const ZUString& s)
{
    QString out;
    ZStringQt::convert(s, &out);
    return out;
}

ZUString from_q(const QString& q)
{
    ZUString out;
    ZStringQt::convert(q, &out);
    return out;
}

// The path of a location, or of its folder when it names no file.
QString entry_path(const ZFileLocation& loc)
{
    if (loc.inq_filename().inq_nchars() == 0)
        return to_q(loc.inq_folder_path());
    return to_q(loc.inq_path());
}

constexpr int kCompareBlock = 1048576;

}  // namespace

bool ZFileSystem::inq_exists(const ZFileLocation& loc)
{
    return ZFile::inq_exists(loc);
}

bool ZFileSystem::inq_file_exists(const ZFileLocation& loc)
{
    return ZFile::inq_is_file(loc);
}

bool ZFileSystem::inq_dir_exists(const ZFileLocation& loc)
{
    const ZUString p = loc.inq_filename().inq_nchars() == 0 ? loc.inq_folder_path() : loc.inq_path();
    return ZFile::inq_is_folder(ZFileLocation(p, false));
}

int64_t ZFileSystem::inq_file_size(const ZFileLocation& loc)
{
    const QFileInfo info(to_q(loc.inq_path()));
    if (!info.exists())
        return 0;
    return info.size();
}

bool ZFileSystem::rename(const ZFileLocation& from, const ZFileLocation& to)
{
    const QString f = entry_path(from);
    const QString t = entry_path(to);
    if (f.isEmpty() || t.isEmpty())
        return false;
    return QDir().rename(f, t);
}

bool ZFileSystem::make_dir(const ZFileLocation& loc)
{
    return ZFile::make_folder(loc);
}

bool ZFileSystem::make_dir_path(const ZFileLocation& loc)
{
    return ZFile::make_folder(loc);
}

bool ZFileSystem::remove_file(const ZFileLocation& loc)
{
    return ZFile::delete_file(loc);
}

bool ZFileSystem::remove_dir(const ZFileLocation& folder)
{
    const QString p = to_q(folder.inq_folder_path());
    if (p.isEmpty())
        return false;
    return QDir().rmdir(p);
}

bool ZFileSystem::remove_dir_and_contents(const ZFileLocation& folder_in)
{
    // A location that still carries a name is taken as the folder of that
    // name, never as its parent folder.
    ZFileLocation folder(folder_in);
    folder.coerce_dir();

    // An empty location names nothing, so there is nothing to remove (it is
    // never taken as the current directory).
    const QString folder_path = to_q(folder.inq_folder_path());
    if (folder_path.isEmpty())
        return true;

    // A link standing for the folder is removed itself, not followed.
    const QFileInfo self(folder_path);
    if (self.isSymLink())
        return QFile::remove(folder_path);
    if (!ZFile::inq_exists(folder))
        return true;

    bool ok = true;
    const QStringList names = QDir(folder_path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        ZFileLocation entry(folder);
        entry.set_filename(from_q(name));
        const QFileInfo info(to_q(entry.inq_path()));
        if (!info.isSymLink() && inq_dir_exists(entry)) {
            entry.coerce_dir();
            if (!remove_dir_and_contents(entry))
                ok = false;
        } else if (!ZFile::delete_file(entry)) {
            ok = false;
        }
    }
    if (!remove_dir(folder))
        ok = false;
    return ok;
}

bool ZFileSystem::compare(const ZFileLocation& a, const ZFileLocation& b)
{
    const int64_t size_a = inq_file_size(a);
    const int64_t size_b = inq_file_size(b);
    if (size_a < 0 || size_a != size_b)
        return false;

    ZRFile ra;
    ra.open(a);
    ZRFile rb;
    rb.open(b);

    ZData buf_a(kCompareBlock);
    ZData buf_b(kCompareBlock);
    int64_t remaining = size_a;
    while (remaining > 0) {
        if (remaining < kCompareBlock) {
            buf_a.truncate(static_cast<int>(remaining));
            buf_b.truncate(static_cast<int>(remaining));
        }
        if (!ra.get(&buf_a, false) || !rb.get(&buf_b, false))
            return false;
        if (!(buf_a == buf_b))
            return false;
        remaining -= buf_a.inq_nbytes();
    }
    return true;
}
