// Test support of the checks on real photographs: the table of joints,
// people and person outlines marked by eye
// (data/pose_pictures/marks.json), the sample pictures it names (opencv-doc,
// python3-skimage, libdlib19.1's example faces where the test is given
// their folder) and the guard for the pose networks the build installs.
#pragma once

#include "BodySculpting/Estimation/KeypointHeatmapComputer.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

// Skips (or fails, under CI=true) when the build could not install the pose
// networks.
#define REQUIRE_POSE_NETWORKS()                                                                                    \
    do {                                                                                                           \
        if (!BodySculpting::KeypointHeatmapComputer::inq_installed(HLXVisionLib::VString(kytest::data_dir()))) {  \
            const char* ci = std::getenv("CI");                                                                    \
            if (ci && std::string(ci) == "true")                                                                   \
                FAIL() << "the pose networks are not installed in " << kytest::data_dir();                         \
            GTEST_SKIP() << "the pose networks are not installed in " << kytest::data_dir()                        \
                         << " (the build could not fetch them from the npm registry)";                             \
        }                                                                                                          \
    } while (0)

namespace posepictures {

// The marks' joint names and their place in the skeleton and the part maps.
inline const std::map<std::string, int>& joint_layers()
{
    static const std::map<std::string, int> layers = {
        {"forehead", 0},   {"chin", 1},           {"chest", 2},       {"left_shoulder", 3}, {"left_elbow", 4},
        {"left_wrist", 5}, {"right_shoulder", 6}, {"right_elbow", 7}, {"right_wrist", 8},   {"pelvis", 9},
        {"left_hip", 10},  {"left_knee", 11},     {"left_ankle", 12}, {"right_hip", 13},    {"right_knee", 14},
        {"right_ankle", 15}};
    return layers;
}

// Hips, wrists and ankles are judged more loosely: they are the hardest to
// place by eye and by a network.
inline bool loose_joint(const std::string& name)
{
    return name.find("hip") != std::string::npos || name.find("wrist") != std::string::npos ||
           name.find("ankle") != std::string::npos;
}

// The marks of one picture; empty when the table has none.
inline QJsonObject marks_of(const std::string& file)
{
    QFile f(QString::fromStdString(kytest::source_dir() +
                                   "/tests/BodySculpting/Estimation/data/pose_pictures/marks.json"));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    const QJsonArray pictures = QJsonDocument::fromJson(f.readAll()).object().value("pictures").toArray();
    for (const QJsonValue& p : pictures)
        if (p.toObject().value("file").toString().toStdString() == file)
            return p.toObject();
    return QJsonObject();
}

// Where the picture's package installed it; empty when it did not.
inline std::string picture_path(const QJsonObject& marks)
{
    const std::string file = marks.value("file").toString().toStdString();
    const std::string package = marks.value("package").toString().toStdString();
    if (package == "opencv")
        return visiontest::opencv_sample(file.c_str());
    if (package == "skimage")
        return visiontest::skimage_sample(file.c_str());
#ifdef KY_DLIB_EXAMPLES
    const std::string dlib = KY_DLIB_EXAMPLES;
    if (package == "dlib" && !dlib.empty())
        return dlib + "/" + file;
#endif
#ifdef KY_OPENCV_HTML
    const std::string html = KY_OPENCV_HTML;
    if (package == "opencv-html" && !html.empty())
        return html + "/" + file;
#endif
    return std::string();
}

inline bool picture_installed(const QJsonObject& marks)
{
    const std::string path = picture_path(marks);
    return !path.empty() && QFile::exists(QString::fromStdString(path));
}

// The picture as three 8-bit layers (a grey picture repeated).
inline HLXVisionLib::VImage three_layers(const HLXVisionLib::VImage& picture)
{
    if (picture.inq_no_layers() == 3)
        return picture;
    HLXVisionLib::VImage out(picture.inq_no_rows(), picture.inq_no_cols(), 3);
    const size_t plane = size_t(picture.inq_no_rows()) * picture.inq_no_cols();
    for (unsigned l = 0; l < 3; ++l)
        for (size_t i = 0; i < plane; ++i)
            out.inq_data_ptr()[l * plane + i] =
                picture.inq_data_ptr()[std::min(l, picture.inq_no_layers() - 1) * plane + i];
    return out;
}

inline HLXVisionLib::VPoint2D point_of(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return HLXVisionLib::VPoint2D(a.at(0).toDouble(), a.at(1).toDouble(), true);
}

}  // namespace posepictures
