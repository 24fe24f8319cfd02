// Feeds arbitrary bytes to the tutorial folder's description files and the
// settings the tutorials' progress is read from, then builds the tutorial
// manager from them. The bytes are cut at NULs: the first part is
// TutorialData/tutorials.json, the second (when there is one) the
// tutorial.json of the tutorials "markup1" and "overview", the third (when
// there is one) the settings file. Whatever is accepted must be what the
// manager promises: at least two groups, every tutorial once, with a plain id
// and plain file names inside its own folder, a known session type, a
// permutation for a depth order, and a progress within its steps. Shared by
// the libFuzzer harness and the regression test over its corpus; any
// inconsistency aborts.
#pragma once

#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialGroup.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "Source/Tutorial/KYBodyTutorialManagerCreator.h"
#include "Source/Tutorial/KYBodyTutorialMarkup.h"
#include "Source/Tutorial/KYBodyTutorialProgress.h"
#include "Source/Tutorial/KYBodyTutorialSteps.h"
#include "fuzz/fuzz_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline void fuzz_tutorial_data_silence()
{
    qInstallMessageHandler(fuzz_support::quiet_messages);
}

namespace fuzz_tutorial_data {

inline void write(const QString& path, const std::string& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    fuzz_support::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    fuzz_support::check(file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()));
}

inline bool plain(const QString& name, int longest, bool dots)
{
    const QRegularExpression pattern(dots ? "^[A-Za-z0-9_.-]+$" : "^[A-Za-z0-9_-]+$");
    return !name.isEmpty() && name.size() <= longest && pattern.match(name).hasMatch() && name != "." &&
           name != "..";
}

}  // namespace fuzz_tutorial_data

// folder: a scratch folder of the caller's. The settings are the
// application's native ones under the folder; the caller's organisation and
// application names are put back after, and the settings path goes back to
// Qt's own default.
inline void fuzz_tutorial_data_one(const uint8_t* data, size_t size, const std::string& folder)
{
    using fuzz_support::check;
    using fuzz_tutorial_data::plain;
    using fuzz_tutorial_data::write;

    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back().push_back(char(data[i]));
    }
    const QDir root(QString::fromStdString(folder));
    const QString tutorials = root.filePath("TutorialData");
    QDir(tutorials).removeRecursively();
    write(QDir(tutorials).filePath("tutorials.json"), parts[0]);
    if (parts.size() > 1)
        for (const char* id : {"markup1", "overview"})
            write(QDir(tutorials).filePath(QString(id) + "/tutorial.json"), parts[1]);

    // One settings file, which Qt keeps once read and reads again only when
    // its size or time stamp changed: every input's file has a time stamp of
    // its own.
    static qint64 serial = 0;
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath("config"));
    QCoreApplication::setOrganizationName("KelvaryTutorialFuzz");
    QCoreApplication::setApplicationName("TutorialFuzz");
    const QString settings_file = QSettings().fileName();
    QFile::remove(settings_file);
    if (parts.size() > 2) {
        write(settings_file, parts[2]);
        QFile file(settings_file);
        check(file.open(QIODevice::ReadWrite) &&
              file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++serial, Qt::UTC),
                               QFileDevice::FileModificationTime));
    }

    std::unique_ptr<KYBodyTutorialManager> manager(KYBodyTutorialManagerCreator::create(tutorials));
    check(manager != nullptr && manager->inq_no_tutorial_groups() >= 2);
    QSet<QString> ids;
    for (int g = 0; g < manager->inq_no_tutorial_groups(); ++g) {
        const KYBodyTutorialGroup* group = manager->inq_tutorial_group(g);
        check(group != nullptr);
        for (int t = 0; t < group->inq_no_tutorials(); ++t) {
            const KYBodyTutorial* tutorial = group->inq_tutorial(t);
            check(tutorial != nullptr);
            const QString id = tutorial->inq_id();
            check(plain(id, 64, false) && !ids.contains(id));
            ids.insert(id);
            check(manager->inq_tutorial(id) == tutorial);
            const QString own = QDir::cleanPath(QDir(tutorials).filePath(id));
            check(QDir::cleanPath(tutorial->inq_folder()) == own);
            check(tutorial->inq_session_type() == 0 || tutorial->inq_session_type() == 1);
            if (tutorial->inq_session_type() != 0)
                check(plain(tutorial->inq_session_filename(), 128, true));
            else
                check(tutorial->inq_session_filepath().isEmpty());
            for (const QString& path : {tutorial->inq_video_filepath(), tutorial->inq_session_filepath(),
                                        tutorial->get_override_model_filepath()})
                check(path.isEmpty() || (QDir::cleanPath(QFileInfo(path).absolutePath()) == own &&
                                         plain(QFileInfo(path).fileName(), 128, true)));
            check(tutorial->inq_video_duration() >= 0);
            if (tutorial->inq_markup().has_priority())
                check(tutorial->inq_markup().inq_priority().inq_no_items() <= KYBodyTutorialMarkup::max_items);
            const KYBodyTutorialProgress* progress = tutorial->inq_progress();
            check(progress != nullptr && tutorial->inq_steps() != nullptr);
            const int steps = tutorial->inq_steps()->inq_no_steps();
            check(progress->inq_steps_completed() >= 0 && progress->inq_steps_completed() <= steps);
            check(tutorial->inq_session_type() != 0 || progress->inq_steps_completed() == 0);
            const double fraction = progress->inq_fraction();
            check(std::isfinite(fraction) && fraction >= 0.0 && fraction <= 1.0);
            // A project that is not there never passes the check of an opened tutorial.
            check(!manager->validate_tutorial(id, root.filePath("no such project.kyw")));
        }
    }
    manager.reset();
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(application);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}
