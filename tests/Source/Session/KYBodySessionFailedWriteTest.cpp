// A save or an open that fails tells the user which file and why: the
// message names the file, then the core library's own text (a
// ZFileException's), and nothing is left behind in the folder. The places
// a user cannot write: a "folder" that is a file, a folder that is not
// there, and a read-only folder (which the superuser can still write, so
// that row is left out when the tests run as root).
#include "Source/Session/KYBodySession.h"

#include "Source/Application/KYBodySignals.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

using namespace sessiontest;

namespace {

QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

}  // namespace

TEST(KYBodySessionFailedWrite, SaveIntoAPlaceThatCannotBeWrittenNamesTheFileAndTheCause)
{
    SessionFixture s;
    ScratchHome home;
    write_picture(s.dir, "y.png", 400, 320, false);
    ASSERT_TRUE(s.session()->open(s.url("y.png")));
    {
        QFile blocker(s.path("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }
    ASSERT_TRUE(QDir(s.dir.path()).mkdir("read-only"));
    ASSERT_TRUE(QFile::setPermissions(s.path("read-only"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool superuser = geteuid() == 0;
    // The system's error for each, as strerror words it.
    const struct {
        const char* what;
        const char* folder;
        bool needs_permissions;
        int error;
    } rows[] = {{"a folder that is a file", "blocker", false, ENOTDIR},
                {"a folder that is not there", "missing", false, ENOENT},
                {"a read-only folder", "read-only", true, EACCES}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needs_permissions && superuser) {
            ::testing::Test::RecordProperty("read_only_folder", "left out: the superuser writes there");
            continue;
        }
        const QString folder = s.path(row.folder);
        const QStringList before = listing(s.dir.path());
        const QStringList inside_before = listing(folder);
        const QString target = folder + "/y.kyw";
        const QString name_before = s.session()->inq_filename();
        auto dialogs = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showMessageDialog);
        s.session()->set_modified(true);
        EXPECT_FALSE(s.session()->save_project(QUrl::fromLocalFile(target).toString()));
        ASSERT_EQ(dialogs->count(), 1);
        EXPECT_EQ(std::get<0>(dialogs->calls.back()), "Error");
        const QString text = std::get<1>(dialogs->calls.back());
        const QString head = "Failed to write project file to " + target + "\n";
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        const QString cause = text.mid(head.size());
        EXPECT_TRUE(cause.startsWith("ZCrtErrorException: ") || cause.startsWith("ZFileException: "))
            << text.toStdString();
        EXPECT_TRUE(cause.contains(QString::fromLocal8Bit(std::strerror(row.error)))) << text.toStdString();
        // Nothing written, the document still unsaved under its old name.
        EXPECT_EQ(listing(s.dir.path()), before);
        EXPECT_EQ(listing(folder), inside_before);
        EXPECT_TRUE(s.session()->inq_modified());
        EXPECT_EQ(s.session()->inq_filename(), name_before);
    }
    QFile::setPermissions(s.path("read-only"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The same document saves where it can.
    EXPECT_TRUE(s.session()->save_project(s.url("y.kyw")));
    EXPECT_TRUE(QFileInfo::exists(s.path("y.kyw")));
}

// A project that is no longer there: the message names the file and the
// cause (damaged files give the reader's result, see the open tests).
TEST(KYBodySessionFailedWrite, OpenOfAMissingProjectNamesTheFileAndTheCause)
{
    SessionFixture s;
    for (const char* name : {"gone.kyw"}) {
        SCOPED_TRACE(name);
        auto dialogs = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showMessageDialog);
        EXPECT_FALSE(s.session()->open(s.url(name)));
        ASSERT_EQ(dialogs->count(), 1);
        const QString text = std::get<1>(dialogs->calls.back());
        const QString head = "Failed to read project file from: " + s.path(name) + "\n";
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        // The core library's report of the system's error (its text as
        // strerror gives it) and the file.
        const QString cause = text.mid(head.size());
        EXPECT_TRUE(cause.startsWith("ZCrtErrorException: ")) << text.toStdString();
        EXPECT_TRUE(cause.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << text.toStdString();
        EXPECT_TRUE(cause.contains(name)) << text.toStdString();
    }
}
