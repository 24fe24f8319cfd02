// The pose-indexed SIFT tests' outside reference: descriptors computed by
// pose_indexed_sift_reference.py (OpenCV's Sobel and integral, numpy) on
// the same grey picture, and the grey face crop of astronaut.png they use.
#pragma once

#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace siftref {

struct Query {
    std::vector<std::pair<double, double>> points;
    double size = 16;
    bool bilinear = true;
    bool mirror = false;
    bool sqrt = false;
    std::vector<int> mask;  // empty: none
};

// The astronaut's face, grey (OpenCV's conversion), cut at column x0 and
// row y0, side pixels; empty when the picture is not installed.
inline cv::Mat astronaut_face(int x0 = 150, int y0 = 40, int side = 140)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    if (path.empty())
        return cv::Mat();
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (grey.empty())
        return cv::Mat();
    return grey(cv::Rect(x0, y0, side, side)).clone();
}

inline HLXVisionLib::VImage to_vimage(const cv::Mat& grey) { return HLXVisionLib::VImage(grey, false); }

inline std::string script_path()
{
#ifdef KY_FACE_TEST_SOURCE
    return std::string(KY_FACE_TEST_SOURCE) + "/Landmarks/pose_indexed_sift_reference.py";
#else
    return std::string();
#endif
}

// One value column per query; empty with *error set when the reference
// could not run.
inline std::vector<std::vector<double>> reference(const std::string& png, const std::vector<Query>& queries,
                                                  std::string* error)
{
    QJsonArray qs;
    for (const Query& q : queries) {
        QJsonObject o;
        QJsonArray pts;
        for (const auto& p : q.points)
            pts.append(QJsonArray{p.first, p.second});
        o["points"] = pts;
        o["size"] = q.size;
        o["bilinear"] = q.bilinear;
        o["mirror"] = q.mirror;
        o["sqrt"] = q.sqrt;
        if (!q.mask.empty()) {
            QJsonArray m;
            for (int b : q.mask)
                m.append(b);
            o["mask"] = m;
        }
        qs.append(o);
    }
    QJsonObject req;
    req["image"] = QString::fromStdString(png);
    req["queries"] = qs;
    const visiontest::ProcessResult r =
        visiontest::run_process(visiontest::python_with_numpy(), {QString::fromStdString(script_path())},
                                QJsonDocument(req).toJson(QJsonDocument::Compact));
    std::vector<std::vector<double>> out;
    if (!r.started || r.code != 0) {
        *error = "reference script failed: " + r.err;
        return out;
    }
    const QJsonArray arr = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
    for (const QJsonValue& col : arr) {
        std::vector<double> v;
        for (const QJsonValue& x : col.toArray())
            v.push_back(x.toDouble());
        out.push_back(v);
    }
    if (out.size() != queries.size())
        *error = "reference answered " + std::to_string(out.size()) + " columns";
    return out;
}

}  // namespace siftref
