#include "Source/Services/Cleanup.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZTmpPath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const char* const k_last_cleanup_key = "TemporaryFilesCleaned";
}

int Cleanup::delete_temporary_files(const QString& prefix, bool check_interval)
{
    if (prefix.isEmpty() || prefix.contains('/') || prefix.contains(QChar('\0')) || prefix == "." ||
        prefix == "..") {
        VWarn("Cleanup::delete_temporary_files -- refused prefix\n");
        return 0;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QSettings settings;
    if (check_interval) {
        const QDateTime last = settings.value(k_last_cleanup_key).toDateTime();
        if (last.isValid() && last <= now && last.addDays(s_interval_days) > now)
            return 0;
    }
    const QDir temp(QDir::tempPath());
    const QString temp_canonical = temp.canonicalPath();
    if (temp_canonical.isEmpty())
        return 0;
    const QDateTime cutoff = now.addDays(-s_age_days);
    int removed = 0;
    const QStringList names =
        temp.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!name.startsWith(prefix))
            continue;
        const QFileInfo info(temp.filePath(name));
        // Checked again on the entry itself: a regular file, not a link, whose
        // folder is the temporary folder itself.
        if (info.isSymLink() || !info.isFile() || info.absoluteDir().canonicalPath() != temp_canonical)
            continue;
        if (info.lastModified().toUTC() > cutoff)
            continue;
        // A file that another running copy holds (its copy of a project's
        // photograph, kept for as long as the project stays open) is not
        // old, however long ago it was written.
        if (ZTmpPath::remove_unless_held(ZFileLocation(info.absoluteFilePath(), false)) == ZTmpPath::removed)
            ++removed;
    }
    settings.setValue(k_last_cleanup_key, now);
    return removed;
}
