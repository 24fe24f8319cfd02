// Shared helpers of the shape model tests: the Python of the python3-*
// packages the build found (KY_PYTHON), run on a script with text input.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace shapetest {

inline QString python()
{
#ifdef KY_PYTHON
    return QString::fromUtf8(KY_PYTHON);
#else
    return QString();
#endif
}

inline bool in_ci() { return std::getenv("CI") != nullptr; }

// Runs `python -c script` with input on stdin; the numbers it prints, or
// an empty list when it could not run (err says why).
inline std::vector<double> run_python(const std::string& script, const std::string& input, std::string* err)
{
    std::vector<double> out;
    const QString py = python();
    if (py.isEmpty()) {
        *err = "no Python with numpy found by the build";
        return out;
    }
    QProcess p;
    p.start(py, {"-c", QString::fromStdString(script)});
    if (!p.waitForStarted(10000)) {
        *err = "Python did not start";
        return out;
    }
    p.write(QByteArray::fromStdString(input));
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *err = "Python failed: " + p.readAllStandardError().toStdString();
        return out;
    }
    std::istringstream s(p.readAllStandardOutput().toStdString());
    double v;
    while (s >> v)
        out.push_back(v);
    return out;
}

}  // namespace shapetest

// Skips (fails under CI) when the outside reference cannot run.
#define SHAPETEST_REQUIRE(cond, why)                       \
    do {                                                   \
        if (!(cond)) {                                     \
            if (shapetest::in_ci())                        \
                FAIL() << "reference unavailable: " << why; \
            GTEST_SKIP() << why;                           \
        }                                                  \
    } while (0)
