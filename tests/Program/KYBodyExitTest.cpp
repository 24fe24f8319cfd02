// The program quit in its first moments, as soon as its event loop runs,
// or a little later: the program as exec runs it, in child processes with
// scratch settings, each quit a while after its application object is made,
// with what the launch started on threads of its own (the face finder's
// making, the face detector's models, the face graphs) ended on the way out.
// Each must end by itself with 0.
#include "Source/Application/KYBodyInit.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

int quit_after_ms = 0;

// Called when the program's application object is made: from the wait on,
// the event loop is told to end every 5 ms (a quit before the loop runs
// would be lost).
void arm_quit()
{
    auto* clock = new QElapsedTimer;
    clock->start();
    auto* again = new QTimer(QCoreApplication::instance());
    QObject::connect(again, &QTimer::timeout, [] { QCoreApplication::quit(); });
    QTimer::singleShot(0, QCoreApplication::instance(), [clock] {
        std::printf("first event at %lld ms\n", static_cast<long long>(clock->elapsed()));
        std::fflush(stdout);
    });
    QTimer::singleShot(quit_after_ms, QCoreApplication::instance(), [again, clock] {
        std::printf("quit from %lld ms\n", static_cast<long long>(clock->elapsed()));
        std::fflush(stdout);
        delete clock;
        again->start(5);
        QCoreApplication::quit();
    });
}

// A home of its own for one child: its settings say usage statistics were
// already answered (no question box at start).
std::unique_ptr<kytest::ScratchDir> scratch_home()
{
    auto home = std::make_unique<kytest::ScratchDir>();
    const QString folder = QString::fromStdString(home->path()) + "/config/Nimbrel";
    QDir().mkpath(folder);
    QFile conf(folder + "/KelvaryBody.conf");
    if (conf.open(QIODevice::WriteOnly))
        conf.write("[General]\nAnalyticsEnabled=false\n");
    return home;
}

}  // namespace

TEST(KYBodyExit, AProgramQuitInItsFirstMomentsEndsCleanly)
{
    if (const char* wait_ms = std::getenv("KY_EXIT_CHILD_QUIT_MS")) {
        quit_after_ms = std::atoi(wait_ms);
        qAddPreRoutine(&arm_quit);
        int argc = 1;
        char program[] = "KelvaryBody";
        char* argv[] = {program, nullptr};
        KYBodyInit init;
        EXPECT_EQ(init.exec(argc, argv), 0);
        return;
    }
    // This executable makes no application object of its own; the parent's
    // is a plain one, for the child processes.
    int argc = 1;
    char name[] = "ProgramTests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::string data = kytest::data_dir();
    KYTEST_REQUIRE(QFile::exists(QString::fromStdString(data + "/face_networks/manifest.txt")),
                   "the face networks are not installed in " + data);
    std::mt19937 random(20270105);
    // The window takes about three seconds to load on an idle machine; the
    // loop (and with it the quit) runs only then.
    std::uniform_int_distribution<int> wait(0, 3000);
    const int runs = 4, side_by_side = 4;
    int clean = 0;
    std::string failures, timings;
    for (int done = 0; done < runs; done += side_by_side) {
        std::vector<std::unique_ptr<kytest::ScratchDir>> homes;
        std::vector<std::unique_ptr<QProcess>> children;
        std::vector<int> waits;
        for (int k = 0; k < side_by_side; ++k) {
            homes.push_back(scratch_home());
            const QString home = QString::fromStdString(homes.back()->path());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            waits.push_back(wait(random));
            env.insert("KY_EXIT_CHILD_QUIT_MS", QString::number(waits.back()));
            env.insert("KY_DATA_DIR", QString::fromStdString(data));
            env.insert("HOME", home);
            env.insert("XDG_CONFIG_HOME", home + "/config");
            env.insert("XDG_DATA_HOME", home + "/data");
            // Off the screen, the window drawn by Qt Quick's software
            // renderer (the offscreen platform has no OpenGL).
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("QT_QUICK_BACKEND", "software");
            // Under LeakSanitizer: the software scene graph's nodes hang from
            // the QML engine's registrations, which stay until exit (this
            // executable's own suppressions cover those, not the nodes).
            const QString suppressions = home + "/lsan.supp";
            QFile supp(suppressions);
            if (supp.open(QIODevice::WriteOnly))
                supp.write("leak:libQt5Quick\n");
            supp.close();
            const QString lsan = env.value("LSAN_OPTIONS");
            env.insert("LSAN_OPTIONS", (lsan.isEmpty() ? QString() : lsan + ":") + "suppressions=" + suppressions);
            auto child = std::make_unique<QProcess>();
            child->setProcessEnvironment(env);
            child->setProcessChannelMode(QProcess::MergedChannels);
            child->start(QCoreApplication::applicationFilePath(),
                         {"--gtest_filter=KYBodyExit.AProgramQuitInItsFirstMomentsEndsCleanly"});
            children.push_back(std::move(child));
        }
        for (size_t k = 0; k < children.size(); ++k) {
            QProcess& child = *children[k];
            const bool finished = child.waitForFinished(120000);
            if (!finished) {
                child.kill();
                child.waitForFinished(5000);
            }
            const std::string output = child.readAll().toStdString();
            const bool ok = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                            output.find("[  PASSED  ] 1 test") != std::string::npos;
            clean += ok ? 1 : 0;
            for (const char* mark : {"first event at", "quit from"}) {
                const size_t at = output.find(mark);
                if (at != std::string::npos)
                    timings += output.substr(at, output.find('\n', at) - at) + "; ";
            }
            timings += "\n";
            if (!ok)
                failures += "quit after " + std::to_string(waits[k]) + " ms" + (finished ? "" : " (did not end)") +
                            ", exit " + std::to_string(child.exitCode()) + ":\n" +
                            output.substr(output.size() > 3000 ? output.size() - 3000 : 0) + "\n";
        }
    }
    EXPECT_EQ(clean, runs) << failures;
    std::printf("%s", timings.c_str());
}
