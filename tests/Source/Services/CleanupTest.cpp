// Old temporary files: only regular files directly in the temporary folder,
// with the prefix and at least a week old, go; links, folders and what they
// hold stay, and so do the files another running copy holds; a clean-up
// runs at most once a week.
#include "Source/Services/Cleanup.h"

#include "BodySculpting/Project/ImageData.h"
#include "ZLibrary/Core/ZData.h"
#include "tests/ChildProcessSupport.h"
#include "tests/Source/Application/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QThread>

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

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

// A file of the folder given its modification time days ago.
void back_date(const QString& path, double days)
{
    const double when = double(QDateTime::currentSecsSinceEpoch()) - days * 86400.0;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// A colour picture as PNG bytes, of the smallest size the program opens.
ZData png_bytes()
{
    cv::Mat m(300, 320, CV_8UC3);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y), uchar(x + y));
    std::vector<uchar> bytes;
    cv::imencode(".png", m, bytes);
    ZData data(static_cast<int>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        data.inq_data()[i] = bytes[i];
    return data;
}

// The names of the folder's "KYB-" files, in order, one a line.
std::string files_with_prefix(const QString& folder)
{
    return QDir(folder).entryList({"KYB-*"}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name).join('\n').toStdString();
}

// Another running copy of the program with a project open (its photograph
// read from the project file) and a photograph exported over (its original
// kept apart): the two "KYB-" copies it holds stay through a clean-up,
// however old they are, while an old file nobody holds goes. Once that copy
// has died (killed, so nothing of its own removes them) they go as well.
// The other copy is this test run again in a child process.
TEST_F(CleanupTest, TheFilesAnotherRunningCopyHoldsStayUntilItEnds)
{
    if (const char* folder = std::getenv("KY_CLEANUP_HOLDER_FOLDER")) {
        // The other copy.
        tmpdir.set(folder);
        ASSERT_EQ(QDir(QDir::tempPath()).canonicalPath(), QDir(folder).canonicalPath());
        BodySculpting::ImageData read(nullptr);
        int status = -1;
        ASSERT_TRUE(read.set_original_image_data(png_bytes(), HLXVisionLib::VString("png"), &status));
        ASSERT_TRUE(read.inq_original_image_exists());
        BodySculpting::ImageData exported(nullptr);
        exported.set_original_image(HLXVisionLib::VString(QString::fromLocal8Bit(std::getenv("KY_CLEANUP_HOLDER_PHOTO"))));
        ASSERT_TRUE(exported.inq_original_image_exists());
        ASSERT_TRUE(exported.keep_original_file_apart());
        const QString ready = QString(folder) + "/ready";
        {
            QFile list(ready + ".part");
            ASSERT_TRUE(list.open(QIODevice::WriteOnly));
            list.write(files_with_prefix(folder).c_str());
        }
        ASSERT_TRUE(QFile::rename(ready + ".part", ready));
        QThread::sleep(120);
        return;
    }

    const QString photo = QString::fromStdString(root.file("photo.png"));
    {
        const ZData bytes = png_bytes();
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.inq_data()), bytes.inq_nbytes());
    }
    kytest::ChildTest other;
    other.start("CleanupTest.TheFilesAnotherRunningCopyHoldsStayUntilItEnds",
                {{"KY_CLEANUP_HOLDER_FOLDER", temp}, {"KY_CLEANUP_HOLDER_PHOTO", photo}});
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(in_temp("ready")) && waited.elapsed() < 120000)
        if (other.process->waitForFinished(20))
            break;
    if (!QFileInfo::exists(in_temp("ready"))) {
        std::string output;
        other.finish(&output);
        FAIL() << "the other copy did not get ready:\n" << output;
    }
    QFile list(in_temp("ready"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const std::string held = list.readAll().toStdString();
    const QStringList names = QString::fromStdString(held).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(names.size(), 2) << held;
    EXPECT_EQ(files_with_prefix(temp), held);
    for (const QString& name : names)
        back_date(in_temp(name), 30);
    make_file(in_temp("KYB-unheld.png"), 30);

    EXPECT_EQ(Cleanup::delete_temporary_files("KYB-", false), 1);
    EXPECT_EQ(files_with_prefix(temp), held);

    other.process->kill();
    std::string output;
    EXPECT_EQ(other.finish(&output), -1) << output;
    EXPECT_EQ(files_with_prefix(temp), held);
    EXPECT_EQ(Cleanup::delete_temporary_files("KYB-", false), 2);
    EXPECT_EQ(files_with_prefix(temp), "");
}

}  // namespace

