// Test support of the face-finder checks on photographs: the faces marked by
// eye (tests/HLXFaceLib/data/face_marks.json: outer and inner eye corners,
// nose tip and mouth corners, the picture's left and right), the pictures
// they name, the guard for the installed face finder (face networks,
// landmark cascade and side shape model in the build's data folder) and
// the distances the checks measure.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// Skips (or fails, under CI=true) unless the data folder holds the face
// finder's files.
#define REQUIRE_FACE_FINDER()                                                                                   \
    do {                                                                                                        \
        const std::string missing = facemarks::missing_face_finder_file(kytest::data_dir());                    \
        KYTEST_REQUIRE(missing.empty(), missing << " is not installed in " << kytest::data_dir()                \
                                                << " (the build makes it from the face networks it fetches)");  \
    } while (0)

// The same for what a face found on a photograph needs beyond the finder:
// the shape model data of every face class (gender and turn), which the
// finder fits to the found points.
#define REQUIRE_FACE_CLASS_MODELS()                                                                             \
    do {                                                                                                        \
        REQUIRE_FACE_FINDER();                                                                                  \
        const std::string missing_model = facemarks::missing_face_class_model_file(kytest::data_dir());         \
        KYTEST_REQUIRE(missing_model.empty(), missing_model << " is not installed in " << kytest::data_dir()    \
                                                            << " (target face_model_data_files makes it)");     \
    } while (0)

namespace facemarks {

// The marked points in the order of a face's seven marks.
enum Mark { left_eye_outer, left_eye_inner, right_eye_inner, right_eye_outer, nose_tip, mouth_left, mouth_right };
constexpr int no_marks = 7;
// The landmark id (the external scheme) of each mark.
constexpr int landmark_of_mark[no_marks] = {0, 1, 7, 6, 22, 23, 24};

struct MarkedFace
{
    std::string file, package;
    bool frontal = false;
    std::array<HLXVisionLib::VPoint2D, no_marks> points;

    HLXVisionLib::VPoint2D left_eye_centre() const
    {
        return HLXVisionLib::VPoint2D(0.5 * (points[left_eye_outer].x + points[left_eye_inner].x),
                                      0.5 * (points[left_eye_outer].y + points[left_eye_inner].y));
    }
    HLXVisionLib::VPoint2D right_eye_centre() const
    {
        return HLXVisionLib::VPoint2D(0.5 * (points[right_eye_outer].x + points[right_eye_inner].x),
                                      0.5 * (points[right_eye_outer].y + points[right_eye_inner].y));
    }
    // The distance between the eye centres.
    double iod() const
    {
        const HLXVisionLib::VPoint2D a = left_eye_centre(), b = right_eye_centre();
        return std::hypot(a.x - b.x, a.y - b.y);
    }
};

inline std::vector<MarkedFace> marked_faces()
{
    std::vector<MarkedFace> out;
    QFile f(QString::fromStdString(kytest::source_dir() + "/tests/HLXFaceLib/data/face_marks.json"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    static const char* const keys[no_marks] = {"left_eye_outer", "left_eye_inner", "right_eye_inner", "right_eye_outer",
                                               "nose_tip",       "mouth_left",     "mouth_right"};
    for (const QJsonValue v : QJsonDocument::fromJson(f.readAll()).object().value("faces").toArray()) {
        const QJsonObject o = v.toObject();
        MarkedFace m;
        m.file = o.value("file").toString().toStdString();
        m.package = o.value("package").toString().toStdString();
        m.frontal = o.value("frontal").toBool();
        for (int k = 0; k < no_marks; ++k) {
            const QJsonArray p = o.value(keys[k]).toArray();
            m.points[size_t(k)] = HLXVisionLib::VPoint2D(p.at(0).toDouble(), p.at(1).toDouble());
        }
        out.push_back(m);
    }
    return out;
}

inline MarkedFace marked_face(const std::string& file)
{
    for (const MarkedFace& m : marked_faces())
        if (m.file == file)
            return m;
    return MarkedFace();
}

// Where the picture's package installed it (facepictures::picture_path).
using facepictures::picture_path;

// The first face-finder file missing from the data folder; empty when all
// are there.
inline std::string missing_face_finder_file(const std::string& data)
{
    for (const char* f : {"face_networks/facemesh-192.pb", "face_networks/facemesh-lips.pb",
                          "face_networks/facemesh-left-eye.pb", "face_networks/facemesh-right-eye.pb",
                          "cr/cr_refine_mp_jr_mr_er.bin.bin", "cr/sm51.bin", "data"})
        if (!QFileInfo::exists(QString::fromStdString(data + "/" + f)))
            return f;
    return std::string();
}

// The first face class's shape model file (data/<gender><turn>.zb)
// missing from the data folder; empty when all are there.
inline std::string missing_face_class_model_file(const std::string& data)
{
    for (const char* gender : {"female", "male", "child"})
        for (const char* turn : {"profileleft", "left", "", "right", "profileright"}) {
            const std::string f = std::string("data/") + gender + turn + ".zb";
            if (!QFileInfo(QString::fromStdString(data + "/" + f)).isFile())
                return f;
        }
    return std::string();
}

inline double distance(const HLXVisionLib::VPoint2D& a, const HLXVisionLib::VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace facemarks
