// Small helpers shared by the test executables.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

// Skips the test with the reason when what it needs is missing (a package's
// pictures, the networks, or data the build makes from them), but fails it
// under CI=true, where everything is installed.
#define KYTEST_REQUIRE(present, what)                                      \
    do {                                                                  \
        if (!(present)) {                                                 \
            const char* ky_ci = std::getenv("CI");                        \
            if (ky_ci && std::string(ky_ci) == "true")                    \
                FAIL() << what;                                           \
            GTEST_SKIP() << what;                                         \
        }                                                                 \
    } while (0)

namespace kytest {

// The tree the test executable was built from, and the data folder of its
// build (both generated at configure time).
std::string built_source_dir();
std::string built_data_dir();

// The source tree, for tests that read committed data (fuzz corpora,
// fixtures): $KY_SOURCE_DIR, or the tree the test was built from.
inline std::string source_dir()
{
    if (const char* env = std::getenv("KY_SOURCE_DIR"))
        return env;
    return built_source_dir();
}

// The build tree's data folder (the data files the build writes or
// installs): $KY_DATA_DIR, or the one of the build the test came from.
inline std::string data_dir()
{
    if (const char* env = std::getenv("KY_DATA_DIR"))
        return env;
    return built_data_dir();
}

// The files directly inside a folder (a fuzz corpus, say), by name, as
// absolute paths; none when the folder does not exist.
inline std::vector<std::string> files_in(const std::string& folder)
{
    std::vector<std::string> files;
    QDir dir(QString::fromStdString(folder));
    if (!dir.exists())
        return files;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name))
        files.push_back(info.absoluteFilePath().toStdString());
    return files;
}

// Remembers an environment variable when made and puts it back (value, or
// absence) when it dies; set() changes it in between.
class EnvRestorer
{
public:
    explicit EnvRestorer(const char* name) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
    }
    ~EnvRestorer()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    EnvRestorer(const EnvRestorer&) = delete;
    EnvRestorer& operator=(const EnvRestorer&) = delete;

    void set(const std::string& value) { setenv(m_name.c_str(), value.c_str(), 1); }

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// A fresh folder that is removed with its contents when the object dies.
class ScratchDir
{
public:
    ScratchDir() : m_dir(QDir::tempPath() + "/kytest-XXXXXX") {}
    bool ok() const { return m_dir.isValid(); }
    std::string path() const { return m_dir.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

private:
    QTemporaryDir m_dir;
};

}  // namespace kytest
