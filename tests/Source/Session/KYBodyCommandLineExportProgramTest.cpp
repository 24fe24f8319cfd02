// The plug-in's export request from the command line, end to end: the
// program itself started as "KelvaryBody --plugin-export walk.kyw" writes
// walk.tiff beside the project, without a window, and ends with status 0;
// its pixels are those the in-process export writes (read back by OpenCV).
// A project that cannot be read writes nothing and still ends with 0.
#include "Source/Session/KYBodyCommandLineImageExporter.h"

#include "Source/Session/KYBodySession.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

using namespace sessiontest;

namespace {

// The program run offscreen over scratch settings that already hold the
// consent answer (the question would wait for a user) and the data folder;
// its exit status, or -1 when it crashed or ran past a minute.
int run_program(const QStringList& arguments, const QString& data_folder, std::string* output)
{
    QTemporaryDir home;
    const QString config = home.filePath("config/Nimbrel");
    QDir().mkpath(config);
    QFile store(config + "/KelvaryBody.conf");
    if (!store.open(QIODevice::WriteOnly))
        return -1;
    store.write("[General]\nAnalyticsEnabled=false\nno_times_run=5\n");
    store.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KY_DATA_DIR", data_folder);
    // As the program's screenshot test runs it: its leak check off (the
    // program carries no suppressions for what Qt's modules keep past exit);
    // any other sanitizer report still ends it with a failure status.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + ":detect_leaks=0");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KY_PROGRAM), arguments);
    if (!program.waitForStarted(10000))
        return -1;
    const bool finished = program.waitForFinished(60000);
    *output = program.readAll().toStdString();
    if (!finished) {
        program.kill();
        program.waitForFinished(5000);
        return -1;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

}  // namespace

TEST(KYBodyCommandLineExportProgram, PluginExportWritesTheTiffBesideTheProject)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "cli.png", 400, 320, false));
    ASSERT_TRUE(s.session()->save_project(s.url("walk.kyw")));
    s.session()->close();
    // The in-process export of the same project, as the reference.
    ASSERT_TRUE(QDir(s.dir.path()).mkdir("reference"));
    ASSERT_TRUE(QFile::copy(s.path("walk.kyw"), s.path("reference/walk.kyw")));
    ASSERT_TRUE(KYBodyCommandLineImageExporter::try_export_image(HLXVisionLib::VString(s.path("reference/walk.kyw"))));
    const cv::Mat want = cv::imread(s.path("reference/walk.tiff").toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(want.empty());

    // The program reads the exemplar files from the fixture's data folder,
    // as the in-process export did.
    const QString data = s.exemplars.path().to_q_string();
    std::string output;
    EXPECT_EQ(run_program({"--plugin-export", s.path("walk.kyw")}, data, &output), 0) << output;
    ASSERT_TRUE(QFileInfo::exists(s.path("walk.tiff"))) << output;
    const cv::Mat got = cv::imread(s.path("walk.tiff").toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(got.type(), want.type());
    EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0);
    EXPECT_EQ(got.cols, 400);
    EXPECT_EQ(got.rows, 320);

    // A damaged project: no picture, still status 0.
    const std::vector<unsigned char> whole = file_bytes(s.path("walk.kyw"));
    write_file(s.path("cut.kyw"), std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 3));
    EXPECT_EQ(run_program({"--plugin-export", s.path("cut.kyw")}, data, &output), 0) << output;
    EXPECT_FALSE(QFileInfo::exists(s.path("cut.tiff")));
}
