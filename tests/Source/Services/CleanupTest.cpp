// Old temporary files: only regular files directly in the temporary folder,
// with the prefix and at least a week old, go; links, folders and what they
// hold stay; a clean-up runs at most once a week.
#include "Source/Services/Cleanup.h"

#include "tests/Source/Application/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

class CleanupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(QString::fromStdString(root.path())).mkpath("tmp"));
        temp = QString::fromStdString(root.file("tmp"));
        tmpdir.set(temp.toStdString());
        ASSERT_EQ(QDir(QDir::tempPath()).canonicalPath(), QDir(temp).canonicalPath());
    }

    // A file of the given age in days.
    static void make_file(const QString& path, double age_days)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write("x");
        f.flush();
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(qint64(-age_days * 86400.0));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
        f.close();
    }
    QString in_temp(const QString& name) const { return temp + '/' + name; }

    kytest::ScratchSettings scratch;
    kytest::ScratchDir root;
    kytest::EnvRestorer tmpdir{"TMPDIR"};
    QString temp;
};

TEST_F(CleanupTest, OnlyOldRegularFilesWithThePrefixDirectlyInTheFolder)
{
    const QString outside = QString::fromStdString(root.file("KYB-outside"));
    make_file(outside, 30);
    make_file(in_temp("KYB-old.tmp"), 8);
    make_file(in_temp("KYB-older"), 400);
    make_file(in_temp("KYB-new.tmp"), 0);
    make_file(in_temp("KYB-six-days"), 6);
    make_file(in_temp("other-old"), 30);
    make_file(in_temp("xKYB-old"), 30);
    make_file(in_temp("kyb-lower-case"), 30);
    ASSERT_TRUE(QFile::link(outside, in_temp("KYB-link")));
    ASSERT_TRUE(QDir(temp).mkdir("KYB-folder"));
    make_file(in_temp("KYB-folder/KYB-inside"), 30);

    EXPECT_EQ(Cleanup::delete_temporary_files("KYB-", true), 2);
    struct Row
    {
        QString path;
        bool kept;
    };
    for (const Row& row : {Row{in_temp("KYB-old.tmp"), false}, Row{in_temp("KYB-older"), false},
                           Row{in_temp("KYB-new.tmp"), true}, Row{in_temp("KYB-six-days"), true},
                           Row{in_temp("other-old"), true}, Row{in_temp("xKYB-old"), true},
                           Row{in_temp("kyb-lower-case"), true}, Row{in_temp("KYB-folder/KYB-inside"), true},
                           Row{outside, true}})
        EXPECT_EQ(QFileInfo::exists(row.path), row.kept) << row.path.toStdString();
    EXPECT_TRUE(QFileInfo(in_temp("KYB-link")).isSymLink());
    EXPECT_TRUE(QFileInfo(in_temp("KYB-folder")).isDir());
}

TEST_F(CleanupTest, AtMostOnceAWeekUnlessTheIntervalIsIgnored)
{
    make_file(in_temp("KYB-a"), 10);
    EXPECT_EQ(Cleanup::delete_temporary_files("KYB-", true), 1);
    EXPECT_TRUE(QSettings().contains("TemporaryFilesCleaned"));
    make_file(in_temp("KYB-b"), 10);
    EXPECT_EQ(Cleanup::delete_temporary_files("KYB-", true), 0);
    EXPECT_TRUE(QFileInfo::exists(in_temp("KYB-b")));

    // Eight days later it runs again.
    QSettings().setValue("TemporaryFilesCleaned", QDateTime::currentDateTimeUtc().addDays(-8));
    EXPECT_EQ(Cleanup::delete_temporary_files("KYB-", true), 1);
    // A time in the future (the clock was set back) does not block it.
    make_file(in_temp("KYB-c"), 10);
    QSettings().setValue("TemporaryFilesCleaned", QDateTime::currentDateTimeUtc().addDays(3));
    EXPECT_EQ(Cleanup::delete_temporary_files("KYB-", true), 1);
    make_file(in_temp("KYB-d"), 10);
    EXPECT_EQ(Cleanup::delete_temporary_files("KYB-", false), 1);
}

TEST_F(CleanupTest, PrefixesThatAreNoFileNameStartAreRefused)
{
    make_file(in_temp("old"), 30);
    make_file(in_temp("..old"), 30);
    for (const char* prefix : {"", "/", "../", "tmp/", ".", ".."})
        EXPECT_EQ(Cleanup::delete_temporary_files(prefix, false), 0) << prefix;
    EXPECT_TRUE(QFileInfo::exists(in_temp("old")));
    EXPECT_TRUE(QFileInfo::exists(in_temp("..old")));
}

}  // namespace
