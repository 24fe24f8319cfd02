// A save or an open that fails tells the user which file and why: the
// message names the file, then the core library's own text (a
// ZFileException's), and nothing is left behind in the folder. The places
// a user cannot write: a "folder" that is a file, a folder that is not
// there, a folder standing at the project's name, and a read-only folder
// (which the superuser can still write: run as root, that save is made with
// an unprivileged user's file access).
#include "Source/Session/KYBodySession.h"

#include "Source/Application/KYBodySignals.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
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
    // A folder stands where the project file would go.
    ASSERT_TRUE(QDir(s.dir.path()).mkpath("holder/y.kyw"));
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
                {"a project name that is a folder", "holder", false, EISDIR},
                {"a read-only folder", "read-only", true, EACCES}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString folder = s.path(row.folder);
        const QStringList before = listing(s.dir.path());
        const QStringList inside_before = listing(folder);
        // The superuser writes anywhere: the save then runs with the file
        // access of an unprivileged user (this thread's), the folders open
        // to it for reading only.
        std::unique_ptr<kyfiletest::UnprivilegedFileAccess> unprivileged;
        if (row.needs_permissions && superuser) {
            ASSERT_EQ(::chmod(QFile::encodeName(s.dir.path()).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
            unprivileged = std::make_unique<kyfiletest::UnprivilegedFileAccess>();
            KYTEST_REQUIRE(unprivileged->active(folder.toStdString()), "file permissions are not enforced here");
        }
        const QString target = folder + "/y.kyw";
        const QString name_before = s.session()->inq_filename();
        auto dialogs = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showMessageDialog);
        s.session()->set_modified(true);
        EXPECT_FALSE(s.session()->save_project(QUrl::fromLocalFile(target).toString()));
        unprivileged.reset();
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

// The photograph a document was opened from is gone when the project is
// saved with its picture (moved or deleted meanwhile, its disk unplugged):
// a project file would hold no picture and could not be opened again. The
// save and the autosave fail and name the photograph, and the old files
// stay as they were; a save without the picture still goes, and with the
// photograph back the save goes through.
TEST(KYBodySessionFailedWrite, SaveWithThePhotographGoneKeepsTheOldProject)
{
    SessionFixture s;
    ScratchHome home;
    s.make_document(write_picture(s.dir, "gone.png", 400, 320, false));
    ASSERT_TRUE(s.session()->save_project(s.url("gone.kyw")));
    const std::vector<unsigned char> old_project = file_bytes(s.path("gone.kyw"));
    const std::vector<unsigned char> photograph = file_bytes(s.path("gone.png"));
    ASSERT_FALSE(old_project.empty());
    ASSERT_TRUE(QFile::rename(s.path("gone.png"), s.path("moved.png")));

    auto dialogs = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showMessageDialog);
    s.session()->set_modified(true);
    EXPECT_FALSE(s.session()->save_project(s.url("gone.kyw")));
    ASSERT_EQ(dialogs->count(), 1);
    const QString text = std::get<1>(dialogs->calls.back());
    const QString head = "Failed to write project file to " + s.path("gone.kyw") + "\n";
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    EXPECT_TRUE(text.contains(s.path("gone.png"))) << text.toStdString();
    EXPECT_TRUE(file_bytes(s.path("gone.kyw")) == old_project);
    EXPECT_TRUE(s.session()->inq_modified());

    const QString autosave = s.session()->inq_autosave_path(true);
    ASSERT_FALSE(autosave.isEmpty());
    ASSERT_FALSE(QFileInfo::exists(autosave));
    s.session()->autosave_project_if_necessary();
    s.session()->wait_for_autosave();
    ASSERT_EQ(dialogs->count(), 2);
    EXPECT_EQ(std::get<1>(dialogs->calls.back()), "Failed to write project file to " + autosave + "\n");
    EXPECT_FALSE(QFileInfo::exists(autosave));
    EXPECT_EQ(listing(s.dir.path()), (QStringList{"gone.kyw", "moved.png"}));

    // Without the picture nothing is missing.
    EXPECT_TRUE(s.session()->save_project(s.url("bare.kyw"), false));
    EXPECT_TRUE(QFileInfo::exists(s.path("bare.kyw")));
    // The photograph back in its place: the save holds it.
    ASSERT_TRUE(QFile::rename(s.path("moved.png"), s.path("gone.png")));
    EXPECT_TRUE(s.session()->save_project(s.url("gone.kyw")));
    EXPECT_EQ(dialogs->count(), 2);
    const std::vector<unsigned char> saved = file_bytes(s.path("gone.kyw"));
    const std::vector<unsigned char> image_object = payload_of(saved, 0x1100);
    ASSERT_GT(image_object.size(), photograph.size());
    EXPECT_TRUE(std::equal(photograph.begin(), photograph.end(), image_object.end() - photograph.size()));
}
