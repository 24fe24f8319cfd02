// Photographs for the image-data tests, made at test time from OpenCV's
// messi5.jpg with ImageMagick's convert and exiftool into a scratch folder,
// small camera RAW (DNG) files written with libtiff, and stand-in RAW
// converters. Tests skip when a tool or the sample is missing.
#pragma once

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace imagetest {

// The picture of an 8-bit colour map as OpenCV holds it: top row first,
// blue, green, red.
inline cv::Mat to_bgr(const ZGeneralPixelMap& map)
{
    if (map.inq_pixelformat() != zpf_bgra8)
        return cv::Mat();
    cv::Mat out(map.inq_height(), map.inq_width(), CV_8UC3);
    for (int r = 0; r < map.inq_height(); ++r) {
        const uint8_t* src = map.inq_row(map.inq_height() - 1 - r);
        uint8_t* dst = out.ptr<uint8_t>(r);
        for (int c = 0; c < map.inq_width(); ++c)
            for (int k = 0; k < 3; ++k)
                dst[3 * c + k] = src[4 * c + k];
    }
    return out;
}

// The largest difference of two pictures of one size and type; -1 when
// they differ in either.
inline double max_abs_difference(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return -1;
    double worst = 0;
    cv::Mat d;
    cv::absdiff(a, b, d);
    cv::minMaxLoc(d.reshape(1), nullptr, &worst);
    return worst;
}

inline std::string messi()
{
    return visiontest::opencv_sample("messi5.jpg");
}

// Runs ImageMagick's convert (or another tool on PATH) with the arguments;
// true when it exited with 0.
inline bool run_tool(const char* tool, const QStringList& arguments)
{
    const QString program = visiontest::find_tool(tool);
    if (program.isEmpty())
        return false;
    const visiontest::ProcessResult r = visiontest::run_process(program, arguments);
    return r.started && r.code == 0;
}

inline bool have_tools()
{
    return !messi().empty() && !visiontest::find_tool("convert").isEmpty() &&
           !visiontest::find_tool("exiftool").isEmpty();
}

// messi5.jpg resized to exactly width x height into path (the extension
// chooses the format), with any further convert options before the output.
inline bool make_photo(const std::string& path, int width, int height, const QStringList& options = {})
{
    QStringList args{QString::fromStdString(messi()), "-resize",
                     QString("%1x%2!").arg(width).arg(height)};
    args << options << QString::fromStdString(path);
    return run_tool("convert", args);
}

// Sets the EXIF/TIFF Orientation tag of the file in place.
inline bool set_orientation(const std::string& path, int orientation)
{
    return run_tool("exiftool", {"-q", "-n", QString("-Orientation=%1").arg(orientation), "-overwrite_original",
                                 QString::fromStdString(path)});
}

inline bool write_bytes(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray read_bytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The build tree, which holds the RAW converter in its "zrawloader" folder.
inline std::string binary_dir()
{
    if (const char* env = std::getenv("KY_BINARY_DIR"))
        return env;
    return QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toStdString();
}

// A stand-in RAW converter: a shell script with the body at
// folder/zrawloader/ZRawLoader, made executable.
inline bool write_converter(const std::string& folder, const std::string& body)
{
    const QString dir = QString::fromStdString(folder + "/zrawloader");
    if (!QDir().mkpath(dir))
        return false;
    QFile f(dir + "/ZRawLoader");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = QByteArray("#!/bin/sh\n") + QByteArray::fromStdString(body) + "\n";
    if (f.write(text) != text.size())
        return false;
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The names in a folder that start with prefix.
inline QStringList files_starting(const std::string& folder, const QString& prefix)
{
    return QDir(QString::fromStdString(folder)).entryList({prefix + "*"}, QDir::Files | QDir::Hidden);
}

}  // namespace imagetest
