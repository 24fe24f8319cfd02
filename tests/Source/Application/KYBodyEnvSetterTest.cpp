// The launcher hooks: no environment work on this platform, the relaunch
// of a program that exists (detached) and the failure box for one that
// does not; the data folder start-up hands to the core library.
#include "Source/Application/KYBodyEnvSetter.h"
#include "Source/Application/KYBodyInit.h"
#include "tests/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

TEST(KYBodyEnvSetterTest, NothingToDoOnThisPlatform)
{
    // argv needs writable characters and a closing null pointer, so the name is an array and not a
    // string literal.
    char program[] = "KelvaryBody";
    char* argv[] = {program, nullptr};
    EXPECT_FALSE(KYBodyEnvSetter::inq_exit_required(1, argv));
    EXPECT_TRUE(KYBodyEnvSetter::test_environment_variables());
}

TEST(KYBodyEnvSetterTest, RelaunchStartsAnExistingProgramAndReportsAMissingOne)
{
    // The program "true" exits at once and ignores its arguments, so it can be started for real
    // without leaving anything running.
    const QString truth = QStandardPaths::findExecutable("true");
    ASSERT_FALSE(truth.isEmpty());
    // The argument array points into these strings, so they have to outlive the call.
    std::string program = truth.toStdString(), option = "--ignored";
    char* argv[] = {&program[0], &option[0], nullptr};
    EXPECT_TRUE(KYBodyEnvSetter::start_new_application(2, argv));

    kytest::ScratchDir dir;
    std::string missing = dir.path() + "/KelvaryBody";
    char* missing_argv[] = {&missing[0], nullptr};
    QString title, text;
    QTimer timer;
    // The failure box blocks start_new_application until it is closed. The timer therefore has to
    // be running before the call: it fires inside the box's own event loop, returns while no
    // visible box is found, then copies the texts and closes it.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        title = box->windowTitle();
        text = box->text();
        timer.stop();
        box->close();
    });
    timer.start(20);
    EXPECT_FALSE(KYBodyEnvSetter::start_new_application(1, missing_argv));
    EXPECT_EQ(title, "Kelvary Body Launcher");
    EXPECT_EQ(text, "Kelvary Body Launcher: failed to find Kelvary Body application at:\n\"" +
                        QString::fromStdString(missing) + "\"");
    // The verb is a parameter, so "find" and "launch" failures share one sentence.
    EXPECT_EQ(KYBodyEnvSetter::failure_text("launch", "/x/y"),
              "Kelvary Body Launcher: failed to launch Kelvary Body application at:\n\"/x/y\"");
}

TEST(KYBodyEnvSetterTest, DataFolderFromTheEnvironmentElseBesideTheProgram)
{
    kytest::EnvRestorer env("KY_DATA_DIR");
    kytest::ScratchDir dir;
    // The path goes through ".." on purpose: "data/../data" has to come back as plain "data".
    env.set(dir.path() + "/data/../data");
    EXPECT_EQ(KYBodyInit::inq_data_folder(), QDir(QString::fromStdString(dir.path()) + "/data").absolutePath());

    unsetenv("KY_DATA_DIR");
    const QDir program(QCoreApplication::applicationDirPath());
    // With the variable unset, the installed share folder wins if it exists. Otherwise the data
    // folder next to the program's own folder is expected, so the test holds in both layouts.
    const QString installed = program.absoluteFilePath("../share/kelvary-body");
    const QString expected = QFileInfo(installed).isDir() ? QDir(installed).absolutePath()
                                                          : QDir(program.absoluteFilePath("../data")).absolutePath();
    EXPECT_EQ(KYBodyInit::inq_data_folder(), expected);
    EXPECT_FALSE(KYBodyInit::inq_data_folder().endsWith("/"));
}
