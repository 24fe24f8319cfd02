// Probes that run this test executable again in a child process (a process
// ending at a chosen moment), and the count of the process's threads.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <random>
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

// Runs `test` in `runs` children, `side_by_side` at a time, each with the
// environment variable `wait_variable` set to a wait in microseconds drawn
// evenly from 0 to `max_wait_us` (from `seed`). Gives the count of children
// that exited 0; each other one's wait, exit code and output go to
// `failures`.
inline int run_children_at_random_waits(const std::string& test, const QString& wait_variable, long long max_wait_us,
                                        unsigned seed, int runs, int side_by_side, std::string* failures)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> wait(0, max_wait_us);
    int clean = 0;
    for (int done = 0; done < runs; done += side_by_side) {
        std::vector<ChildTest> children(static_cast<size_t>(side_by_side));
        std::vector<long long> waits;
        for (ChildTest& child : children) {
            waits.push_back(wait(random));
            child.start(test, {{wait_variable, QString::number(waits.back())}});
        }
        for (size_t k = 0; k < children.size(); ++k) {
            std::string output;
            const int code = children[k].finish(&output);
            if (code == 0)
                ++clean;
            else
                *failures += "wait " + std::to_string(waits[k]) + " us: exit " + std::to_string(code) + "\n" + output +
                             "\n";
        }
    }
    return clean;
}

}  // namespace kytest
