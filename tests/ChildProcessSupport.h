// Probes that run this test executable again in a child process (a process
// ending at a chosen moment), and the count of the process's threads.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kytest {

// The threads of this process now (the entries of /proc/self/task).
inline int thread_count()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// This executable run on one test with the environment given, offscreen;
// `finish` gives its exit code (-1 when it crashed, -2 when it did not end
// within two minutes, and then it is killed) and the end of its output.
struct ChildTest
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    void start(const std::string& test, const std::vector<std::pair<QString, QString>>& environment)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& kv : environment)
            env.insert(kv.first, kv.second);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + test)});
    }

    int finish(std::string* output)
    {
        const bool finished = process->waitForFinished(120000);
        if (!finished) {
            process->kill();
            process->waitForFinished(5000);
        }
        *output = process->readAll().right(3000).toStdString();
        if (!finished)
            return -2;
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }
};

}  // namespace kytest
