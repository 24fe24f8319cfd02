// Shared pieces of the background tests: record bytes through the core
// streams, and the Python reference scripts beside them.
#pragma once

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bgtest {

inline std::vector<unsigned char> bytes_of(const ZData& d)
{
    return std::vector<unsigned char>(d.inq_data(), d.inq_data() + d.inq_nbytes());
}

inline ZData data_of(const std::vector<unsigned char>& b)
{
    return ZData(b.data(), static_cast<int>(b.size()));
}

inline std::vector<unsigned char> from_hex(const std::string& hex)
{
    std::vector<unsigned char> b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// The path of a script in this folder of the tests.
inline QString script(const char* name)
{
    return QString::fromStdString(kytest::source_dir() + "/tests/Beautifier/Background/" + name);
}

// Runs a reference script; its stdout, or an empty string (with the reason
// in *why) when Python or the script fails.
inline std::string run_script(const char* name, const QStringList& args, std::string* why,
                              const QByteArray& input = QByteArray())
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty()) {
        *why = "no Python with numpy";
        return std::string();
    }
    QStringList all{script(name)};
    all << args;
    const visiontest::ProcessResult r = visiontest::run_process(python, all, input);
    if (r.code != 0) {
        *why = "the reference script failed: " + r.err;
        return std::string();
    }
    return r.out;
}

// Lines "NAME HEX" of a reference script, by name.
inline std::map<std::string, std::vector<unsigned char>> named_hex(const std::string& out)
{
    std::map<std::string, std::vector<unsigned char>> cases;
    std::istringstream lines(out);
    std::string name, hex;
    while (lines >> name >> hex)
        cases[name] = from_hex(hex);
    return cases;
}

}  // namespace bgtest
