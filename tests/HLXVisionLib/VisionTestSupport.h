// Helpers of the vision-library tests: the debug messages a block emits, the
// bytes of files, a working directory that is put back, a thread count that
// is put back, a grid mesh.
#pragma once

#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <omp.h>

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

// Sets OpenMP's thread count while the object lives.
class Threads
{
public:
    explicit Threads(int n) : old(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~Threads() { omp_set_num_threads(old); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

private:
    int old;
};

// A mesh over a w x h picture: its four corners first, then the other
// points of an (nx + 1) x (ny + 1) grid row by row, triangulated.
inline HLXVisionLib::VMesh grid_mesh(double w, double h, int nx, int ny)
{
    using HLXVisionLib::VPoint2D;
    std::vector<VPoint2D> p = {VPoint2D(0, 0), VPoint2D(w, 0), VPoint2D(w, h), VPoint2D(0, h)};
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            if ((i != 0 && i != nx) || (j != 0 && j != ny))
                p.emplace_back(w * i / nx, h * j / ny);
    HLXVisionLib::VMesh m(p);
    m.update_if_necessary();
    return m;
}

}  // namespace visiontest
