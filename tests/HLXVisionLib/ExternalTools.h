// Outside programs the vision tests check against: the Python of the
// python3-* packages (KY_PYTHON, chosen by the build) and command-line
// tools found on PATH.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <string>

namespace visiontest {

struct ProcessResult {
    bool started = false;
    // The exit code; -1 after a crash or a time-out.
    int code = -1;
    std::string out;
    std::string err;
};

inline ProcessResult run_process(const QString& program, const QStringList& arguments,
                                 const QByteArray& input = QByteArray())
{
    ProcessResult r;
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return r;
    r.started = true;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// The interpreter that imports numpy; empty when the build found none.
inline QString python_with_numpy()
{
#ifdef KY_PYTHON
    return QString::fromUtf8(KY_PYTHON);
#else
    return QString();
#endif
}

// The program's path on PATH; empty when it is not installed.
inline QString find_tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromUtf8(name));
}

}  // namespace visiontest

namespace visiontest {

// A picture of a package's sample folder (OpenCV's examples/data, or
// scikit-image's data); empty when the package is not installed.
inline std::string opencv_sample(const char* name)
{
#ifdef KY_OPENCV_SAMPLES
    const std::string folder = KY_OPENCV_SAMPLES;
    return folder.empty() ? std::string() : folder + "/" + name;
#else
    (void)name;
    return std::string();
#endif
}

inline std::string skimage_sample(const char* name)
{
#ifdef KY_SKIMAGE_SAMPLES
    const std::string folder = KY_SKIMAGE_SAMPLES;
    return folder.empty() ? std::string() : folder + "/" + name;
#else
    (void)name;
    return std::string();
#endif
}

}  // namespace visiontest
