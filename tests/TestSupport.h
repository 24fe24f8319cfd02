// Small helpers shared by the test executables.
#pragma once

#include <QTemporaryDir>
#include <QString>
#include <string>

namespace kytest {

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
