// What the face-network benchmarks share: the build's data folder, the
// sample picture they run on and the check that both are there.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>

namespace facebench {

inline const HLXVisionLib::VString& data_folder()
{
    static const HLXVisionLib::VString folder(KY_DATA_DIR);
    return folder;
}

// OpenCV's threads for a benchmark argument: the number, or 0 for all.
inline int threads_of(int arg)
{
    return arg > 0 ? arg : cv::getNumberOfCPUs();
}

// astronaut.png as RGB, scaled by the factor; empty when python3-skimage is
// missing.
inline cv::Mat astronaut_rgb(double scale = 1.0)
{
    const std::string folder = KY_SKIMAGE_SAMPLES;
    cv::Mat bgr = folder.empty() ? cv::Mat() : cv::imread(folder + "/astronaut.png");
    if (bgr.empty())
        return bgr;
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    if (scale != 1.0)
        cv::resize(rgb, rgb, cv::Size(), scale, scale, cv::INTER_LINEAR);
    return rgb;
}

// Whether the networks and the picture are there (the benchmark reports an
// error otherwise); sets OpenCV's threads from the first argument.
inline bool ready(benchmark::State& state, bool installed, const cv::Mat& picture)
{
    cv::setNumThreads(threads_of(int(state.range(0))));
    if (!installed) {
        state.SkipWithError("the face networks are not installed");
        return false;
    }
    if (picture.empty()) {
        state.SkipWithError("astronaut.png (python3-skimage) is missing");
        return false;
    }
    return true;
}

// A frame of astronaut.png's face on blurred noise, BGR: 1000 x 1000 for
// size 0, 6000 x 4000 otherwise, with one face a quarter of the shorter
// side or several of a tenth; empty when python3-skimage is missing.
inline cv::Mat astronaut_face_frame(int size, int faces)
{
    const std::string folder = KY_SKIMAGE_SAMPLES;
    const cv::Mat astronaut = folder.empty() ? cv::Mat() : cv::imread(folder + "/astronaut.png");
    if (astronaut.empty())
        return cv::Mat();
    const int w = size == 0 ? 1000 : 6000, h = size == 0 ? 1000 : 4000;
    cv::Mat out(h, w, CV_8UC3);
    cv::RNG rng(7);
    rng.fill(out, cv::RNG::UNIFORM, 60, 190);
    cv::GaussianBlur(out, out, cv::Size(0, 0), 2.0);
    // Forehead (225, 81) and chin (222, 177): a square of 160 around them.
    const cv::Mat face = astronaut(cv::Rect(143, 49, 160, 160));
    const int side = faces == 1 ? std::min(w, h) / 4 : std::min(w, h) / 10;
    cv::Mat scaled;
    cv::resize(face, scaled, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    for (int i = 0; i < faces; ++i) {
        const int x = (i + 1) * w / (faces + 1) - side / 2, y = h / 2 - side / 2 + (i % 2) * side;
        scaled.copyTo(out(cv::Rect(x, y, side, side)));
    }
    return out;
}

}  // namespace facebench
