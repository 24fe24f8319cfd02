// Small helpers shared by the test executables.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

namespace kytest {

// The source tree, for tests that read committed data (fuzz corpora,
// fixtures): $KY_SOURCE_DIR, or the tree the test was built from.
inline std::string source_dir()
{
    if (const char* env = std::getenv("KY_SOURCE_DIR"))
        return env;
#ifdef KY_SOURCE_DIR_DEFAULT
    return KY_SOURCE_DIR_DEFAULT;
#else
    return ".";
#endif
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
