// Shared by the hair tests: the 77 internal points of a real face read off
// the face mesh (astronaut.png, the portrait 227943776_1.jpg of OpenCV's
// documentation), and the run of a reference script in Debian's Python.
#pragma once

#include "HLXFaceLib/Landmarks/VFaceMeshPoints.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace hairtest {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

inline std::string source_folder()
{
    return std::string(KY_FACE_TEST_SOURCE) + "/Hair";
}

inline std::string astronaut_path()
{
    return visiontest::skimage_sample("astronaut.png");
}

inline std::string portrait_path()
{
    const std::string folder = KY_OPENCV_HTML;
    return folder.empty() ? std::string() : folder + "/227943776_1.jpg";
}

// The picture (RGB layers) and the face mesh's internal points of its
// largest face; no points when the picture or the face is missing.
struct Face {
    VImage picture;
    VPoint2DVec points;
};

inline Face read_face(const std::string& path)
{
    Face f;
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return f;
    f.picture = VImage(bgr, true);
    const HLXFaceLib::FaceMesh mesh = facepictures::face_mesh(f.picture);
    if (mesh.inq_is_valid())
        f.points = HLXVisionLib::VFaceMeshPoints::inq_internal_points(mesh);
    return f;
}

// The same, read once per picture and kept for the test run.
inline const Face& face_of(const std::string& path)
{
    static std::map<std::string, Face> faces;
    auto it = faces.find(path);
    if (it == faces.end())
        it = faces.emplace(path, read_face(path)).first;
    return it->second;
}

inline void write_points(const std::string& path, const VPoint2DVec& p)
{
    std::ofstream out(path);
    out.precision(17);
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        out << p[i].x << " " << p[i].y << "\n";
}

// The numbers of each line the script printed, by the line's first word.
struct ScriptOutput {
    bool ok = false;
    std::string error;
    std::map<std::string, std::vector<double>> records;
    const std::vector<double>& at(const std::string& key) const
    {
        static const std::vector<double> none;
        auto it = records.find(key);
        return it == records.end() ? none : it->second;
    }
};

inline ScriptOutput run_script(const std::string& script, const QStringList& arguments)
{
    ScriptOutput r;
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty()) {
        r.error = "no python3 with numpy";
        return r;
    }
    QStringList args;
    args << QString::fromStdString(source_folder() + "/" + script) << arguments;
    const visiontest::ProcessResult p = visiontest::run_process(python, args);
    if (p.code != 0) {
        r.error = "reference script failed: " + p.err;
        return r;
    }
    std::istringstream lines(p.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        std::vector<double> v;
        double x = 0;
        while (fields >> x)
            v.push_back(x);
        r.records[key] = v;
    }
    r.ok = !r.records.empty();
    if (!r.ok)
        r.error = "reference script printed nothing";
    return r;
}

}  // namespace hairtest

// Skips without the reference's Python, fails under CI=true.
#define REQUIRE_REFERENCE(output)                                                                          \
    do {                                                                                                   \
        if (!(output).ok) {                                                                                \
            const char* ci = std::getenv("CI");                                                            \
            if (ci && std::string(ci) == "true")                                                           \
                FAIL() << (output).error;                                                                  \
            GTEST_SKIP() << (output).error;                                                                \
        }                                                                                                  \
    } while (0)
