// Pictures, files and reference runs shared by the swatch model tool's tests.
#pragma once

#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"
#include "tools/swatch_model/SwatchSkinSampler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Skips (or fails, under CI=true) when what the test needs is missing.
#define REQUIRE_SWATCH_INPUT(present, what) KYTEST_REQUIRE(present, (what) << " is missing")

namespace swatchtooltest {

// astronaut.png of python3-skimage, 8-bit BGR; empty without the package.
inline cv::Mat astronaut()
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    return path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
}

// The skin model the build writes.
inline std::string colour_model_file()
{
    return kytest::data_dir() + "/data/col.zd";
}

inline bool file_exists(const std::string& path)
{
    return std::ifstream(path).good();
}

// One sampler over the build's data folder for all the tests of a run (the
// shape predictor is read once).
inline SwatchModelTool::SwatchSkinSampler& sampler()
{
    static SwatchModelTool::SwatchSkinSampler shared(HLXVisionLib::VString(kytest::data_dir().c_str()));
    return shared;
}

// The face points of astronaut.png (the picture given) by the tool's
// sampler, found once; empty when the picture or the shape predictor is
// missing or the sampler finds other than one face.
inline std::vector<HLXVisionLib::VPoint2D> astronaut_points(const cv::Mat& picture)
{
    static const std::vector<HLXVisionLib::VPoint2D> points = [&picture]() {
        if (picture.empty())
            return std::vector<HLXVisionLib::VPoint2D>();
        const std::vector<std::vector<HLXVisionLib::VPoint2D>> faces = sampler().find_faces(picture);
        return faces.size() == 1 ? faces[0] : std::vector<HLXVisionLib::VPoint2D>();
    }();
    return points;
}

// Runs a reference script of this folder with the arguments (the last one
// usually an output file of dir); false with the message in *error.
inline bool run_script(const char* script, const QStringList& arguments, std::string* error)
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty()) {
        *error = "no Python with numpy";
        return false;
    }
    const QString path = QString::fromStdString(kytest::source_dir() + "/tests/tools/swatch_model/" + script);
    const visiontest::ProcessResult r = visiontest::run_process(python, QStringList{path} + arguments);
    if (r.code != 0) {
        *error = "reference failed: " + r.err;
        return false;
    }
    return true;
}

// The keyword lines of a reference's text output: the numbers after each
// keyword, by keyword (a keyword met again gets the next entry), and every
// line's words in order.
struct KeywordLines {
    std::map<std::string, std::vector<std::vector<double>>> numbers;
    std::vector<std::vector<std::string>> lines;
};

inline KeywordLines read_keyword_lines(const std::string& path)
{
    KeywordLines out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        std::vector<double> v;
        for (size_t i = 1; i < w.size(); ++i) {
            char* end = nullptr;
            const double x = std::strtod(w[i].c_str(), &end);
            if (end && *end == '\0')
                v.push_back(x);
        }
        out.numbers[w[0]].push_back(v);
        out.lines.push_back(w);
    }
    return out;
}

}  // namespace swatchtooltest
