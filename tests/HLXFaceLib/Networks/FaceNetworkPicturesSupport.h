// Test support of the face networks' checks on sample pictures: the guard
// for the installed networks, the table of faces marked by eye
// (data/face_pictures/marks.json), the pictures it names (python3-skimage,
// opencv-doc's documentation pictures) and dlib's 68-point landmarks of a
// picture's largest face, the outside reference for eye corners and face
// boxes.
#pragma once

#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/Landmarks/VDlibFaceLandmarks.h"
#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"

#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtGlobal>


#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace facepictures {

inline HLXVisionLib::VString data_folder() { return HLXVisionLib::VString(kytest::data_dir()); }

// The marked faces, in the table's order; empty when it cannot be read.
inline QJsonArray marked_faces()
{
    QFile f(QString::fromStdString(kytest::source_dir() + "/tests/HLXFaceLib/Networks/data/face_pictures/marks.json"));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonArray();
    return QJsonDocument::fromJson(f.readAll()).object().value("faces").toArray();
}

// Where the picture's package installed it; empty when it did not.
inline std::string picture_path(const std::string& file, const std::string& package)
{
    if (package == "opencv")
        return visiontest::opencv_sample(file.c_str());
    if (package == "skimage")
        return visiontest::skimage_sample(file.c_str());
#ifdef KY_OPENCV_HTML
    const std::string html = KY_OPENCV_HTML;
    if (package == "opencv-html" && !html.empty())
        return html + "/" + file;
#endif
    return std::string();
}

inline std::string picture_path(const QJsonObject& face)
{
    return picture_path(face.value("file").toString().toStdString(), face.value("package").toString().toStdString());
}

// The picture as 8-bit RGB (VImage, layer 0 red) and as OpenCV's BGR;
// empty when it cannot be read.
struct Picture {
    HLXVisionLib::VImage image;
    cv::Mat bgr;
};

inline Picture read_picture(const std::string& path)
{
    Picture p;
    if (path.empty())
        return p;
    p.bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (!p.bgr.empty())
        p.image = HLXVisionLib::VImage(p.bgr, true);
    return p;
}

// dlib's 68 landmarks of the largest frontal face inside the region
// (picture pixels; the whole picture when empty); empty when dlib finds none
// or its shape predictor is not in the data folder.
inline std::vector<HLXVisionLib::VPoint2D> dlib_landmarks(const cv::Mat& bgr, cv::Rect region = cv::Rect())
{
    static HLXVisionLib::VDlibFaceLandmarks dlib_faces{HLXVisionLib::VString(kytest::data_dir())};
    if (!dlib_faces.inq_installed() || bgr.empty())
        return {};
    if (region.empty())
        region = cv::Rect(0, 0, bgr.cols, bgr.rows);
    region &= cv::Rect(0, 0, bgr.cols, bgr.rows);
    cv::Mat grey;
    cv::cvtColor(bgr(region), grey, cv::COLOR_BGR2GRAY);
    const std::vector<HLXVisionLib::VDlibFaceLandmarks::Face> faces = dlib_faces.find_grey(grey);
    if (faces.empty())
        return {};
    size_t largest = 0;
    for (size_t k = 1; k < faces.size(); ++k)
        if (faces[k].box.area() > faces[largest].box.area())
            largest = k;
    std::vector<HLXVisionLib::VPoint2D> points;
    for (const HLXVisionLib::VPoint2D& p : faces[largest].points)
        points.emplace_back(p.x + region.x, p.y + region.y);
    return points;
}

// An estimator of an empty data folder, preloaded and loaded on first
// use: after the calls (made three times) it is not installed, and the
// warnings that say "not installed" are as many as expected.
template <typename Estimator, typename Calls>
void check_not_installed(int expected_warnings, Calls calls)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const HLXVisionLib::VString folder(empty.path());
    EXPECT_FALSE(Estimator::inq_installed(folder));
    for (const bool preloaded : {true, false}) {
        SCOPED_TRACE(preloaded ? "preloaded" : "loaded on first use");
        Estimator estimator(folder);
        WarningTexts warnings;
        if (preloaded)
            estimator.preload();
        for (int i = 0; i < 3; ++i)
            calls(estimator);
        EXPECT_FALSE(estimator.inq_installed());
        EXPECT_EQ(warnings.count_containing("not installed"), expected_warnings);
    }
}

// The region a marked face is looked for in: its "region" x0 y0 x1 y1, or
// the whole picture.
inline cv::Rect face_region(const QJsonObject& face)
{
    const QJsonArray r = face.value("region").toArray();
    if (r.size() != 4)
        return cv::Rect();
    return cv::Rect(cv::Point(r.at(0).toInt(), r.at(1).toInt()), cv::Point(r.at(2).toInt(), r.at(3).toInt()));
}

// Whether the face box and face mesh networks are installed.
inline bool face_mesh_installed()
{
    return HLXFaceLib::FaceBoxDetector::s_inq_installed(data_folder()) &&
           HLXFaceLib::FaceMeshEstimator::s_inq_installed(data_folder());
}

// The face mesh of the largest face box found whose centre lies in the
// region (the whole picture when empty); an empty mesh when there is none.
inline HLXFaceLib::FaceMesh face_mesh(const HLXVisionLib::VImage& picture, const cv::Rect& region = cv::Rect())
{
    static HLXFaceLib::FaceBoxDetector detector(data_folder());
    static HLXFaceLib::FaceMeshEstimator estimator(data_folder());
    HLXFaceLib::FaceMesh mesh;
    const HLXFaceLib::FaceBox* best = nullptr;
    const std::vector<HLXFaceLib::FaceBox> boxes = detector.detect(picture);
    for (const HLXFaceLib::FaceBox& b : boxes) {
        const cv::Point2d c(b.centre_x, b.centre_y);
        const bool inside = region.empty() || (c.x >= region.x && c.x < region.x + region.width &&
                                               c.y >= region.y && c.y < region.y + region.height);
        if (inside && (!best || b.width * b.height > best->width * best->height))
            best = &b;
    }
    if (!best || !estimator.estimate(picture, *best, mesh))
        mesh.clear();
    return mesh;
}

// dlib's eye corners: the subject's right eye is points 36 (outer) and 39
// (inner), the left eye 45 (outer) and 42 (inner).
constexpr int dlib_right_outer = 36, dlib_right_inner = 39, dlib_left_outer = 45, dlib_left_inner = 42;

}  // namespace facepictures
