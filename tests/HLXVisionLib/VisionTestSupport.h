// Helpers of the vision-library tests: the debug messages a block emits, the
// bytes of files, a working directory that is put back.
#pragma once

#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

namespace visiontest {

// The texts of the debug messages emitted while the object lives.
class Messages
{
public:
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const spinetest::LoggedMessage& m : capture.messages())
            if (m.type == QtDebugMsg)
                out.push_back(m.text);
        return out;
    }
    size_t count() const { return texts().size(); }
    // True when some message equals text.
    bool has(const std::string& text) const
    {
        for (const std::string& t : texts())
            if (t == text)
                return true;
        return false;
    }

private:
    spinetest::QtLogCapture capture;
};

inline QByteArray file_bytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool put_file_bytes(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Makes a folder the working directory while the object lives.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const std::string& path) : old(QDir::currentPath())
    {
        QDir::setCurrent(QString::fromStdString(path));
    }
    ~WorkingDirectory() { QDir::setCurrent(old); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    QString old;
};

}  // namespace visiontest
