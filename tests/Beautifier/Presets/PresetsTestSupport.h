// Shared helpers of the presets tests: zout captured line by line, files
// written by Python, and string conversions.
#pragma once

#include "ZLibrary/Core/ZOut.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "tests/Beautifier/Shape/ShapeTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace presetstest {

inline std::string to_std(const ZUString& s)
{
    return s.is_null() ? std::string() : QString(ZStringQt(s)).toStdString();
}

inline std::string read_all(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

// Runs a Python script that writes its files into `folder` (given to it as
// the variable `folder`); false when it could not run.
inline bool python_files(const QString& folder, const std::string& body, std::string* err)
{
    const std::string script = "import os, struct, sys, zlib\nfolder = " + std::string("'") +
                               folder.toStdString() + "'\n" + body + "\nprint(0)\n";
    return !shapetest::run_python(script, "", err).empty();
}

class LineRecorder : public ZOutOutputBase
{
public:
    void print_line(const ZString& line) override
    {
        const char* s = line;
        lines.emplace_back(s ? s : "");
    }
    std::vector<std::string> lines;
};

// Puts a recorder behind zout for one test.
class ZOutCapture
{
public:
    ZOutCapture() : recorder(new LineRecorder), previous(ZOut::swap_backend(recorder)) {}
    ~ZOutCapture() { delete ZOut::swap_backend(previous); }
    ZOutCapture(const ZOutCapture&) = delete;
    ZOutCapture& operator=(const ZOutCapture&) = delete;
    const std::vector<std::string>& lines() const { return recorder->lines; }

private:
    LineRecorder* recorder;
    ZOutOutputBase* previous;
};

}  // namespace presetstest
