// The eye finder front end per face on the astronaut (python3-skimage),
// guesses from the committed eye marks, one thread (threads:1) and all
// cores (threads:0):
//   find_eyes, the face editor's set-up (half    beside OpenCV's eye cascade
//     set, no eye detection, sparse maps;          (opencv-data) on the same
//     set:0) and the default chain from            eye region, and the iris
//     nothing (set:1)                              network alone on both eyes
//                                                  (time only)
// (target: the set-up under 40 ms per face on 8 cores). No trained tree
// files exist: the finder runs on small hand-made trees (stumps and leaves
// written to a temporary folder), so the tree walks cost less than trained
// trees would; the feature pyramids, maps, votes and fits are the real work.
#include "bench/bench_thread_team.h"

#include <benchmark/benchmark.h>

#include "HLXFaceLib/Eyes/VEyeFinder.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using HLXVisionApps::VEyeFinder;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using benchteam::Team;

namespace {

// The astronaut's eye corners as marked (tests/HLXFaceLib/Eyes/data).
const VPoint2D kLeftOuter(192.5, 100.0), kLeftInner(212.0, 101.0), kRightInner(235.5, 103.0),
    kRightOuter(258.0, 103.5);

const cv::Mat& astronaut()
{
    static const cv::Mat picture = [] {
#ifdef KY_SKIMAGE_SAMPLES
        const std::string folder = KY_SKIMAGE_SAMPLES;
        if (!folder.empty())
            return cv::imread(folder + "/astronaut.png", cv::IMREAD_COLOR);
#endif
        return cv::Mat();
    }();
    return picture;
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every set of the default and the half configuration in a temporary
// folder: a neutral roll, dark spots as eyes (grey mean of level 0), neutral
// corner and iris offsets, a constant eye map, dark pixels as iris, a
// constant radius and pupil.
const std::string& tree_folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/bench-eye-trees-XXXXXX";
        const char* made = mkdtemp(name);
        const std::string f = made ? made : "/tmp";
        const std::vector<unsigned char> neutral16 = {0, 0, 127}, neutral = {0, 127};
        const std::vector<unsigned char> dark = {52, 100, 0, 255, 0, 0};
        const auto set = [&](const std::string& prefix, const std::vector<std::string>& axes, int count,
                             const std::vector<unsigned char>& bytes) {
            for (int i = 0; i < count; ++i)
                for (const std::string& a : axes)
                    write_file(f + "/" + prefix + a + std::to_string(i) + ".tree", bytes);
        };
        set("orientation", {"X", "Y"}, 3, neutral16);
        set("eyesDetection", {""}, 4, dark);
        set("eyeCorner", {"OX", "OY", "IX", "IY"}, 2, neutral);
        set("eyeSegmentation", {""}, 3, {0, 204});
        set("irisSegmentation", {""}, 3, dark);
        set("irisCenter", {"DX", "DY"}, 2, neutral);
        set("irisRadius", {""}, 2, neutral);
        set("pupil", {""}, 2, {0, 77});
        return f;
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            if (std::system(("rm -rf '" + tree_folder() + "'").c_str()) != 0)
                std::fprintf(stderr, "could not remove the tree folder\n");
        });
        return true;
    }();
    (void)cleanup;
    return folder;
}

void BM_FindEyes(benchmark::State& state)
{
    const Team team(state);
    if (astronaut().empty()) {
        state.SkipWithError("no astronaut.png (python3-skimage)");
        return;
    }
    const bool editor = state.range(1) == 0;
    VEyeFinder finder;
    finder.interpolate_feature_maps = editor;
    finder.set_use_half_trees(editor);
    finder.set_skip_eye_detection(editor);
    if (!finder.load_trees(tree_folder(), false)) {
        state.SkipWithError("the hand-made trees did not load");
        return;
    }
    const VImage picture(astronaut(), true);
    for (auto _ : state) {
        const HLXVisionApps::VEyeResults r =
            finder.find_eyes(picture, kLeftOuter, kRightOuter, kLeftInner, kRightInner, false);
        benchmark::DoNotOptimize(r.points.data());
    }
}
BENCHMARK(BM_FindEyes)->ArgNames({"threads", "set"})->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMillisecond);

// The eye region find_eyes cuts out for these guesses (widened by 0.4 and
// 0.8 of the guess distance), in grey.
cv::Mat eye_region_grey()
{
    const double d = kLeftOuter.inq_dist(kRightOuter);
    HLXVisionLib::VRect region(kLeftOuter, kRightOuter);
    region.width += 0.4 * d;
    region.height += 0.8 * d;
    region.align_to_pixel_grid();
    const VPoint2D c = region.inq_corner1();
    const cv::Rect r = cv::Rect(static_cast<int>(c.x), static_cast<int>(c.y), static_cast<int>(region.width),
                                static_cast<int>(region.height)) &
                       cv::Rect(0, 0, astronaut().cols, astronaut().rows);
    cv::Mat grey;
    cv::cvtColor(astronaut()(r), grey, cv::COLOR_BGR2GRAY);
    return grey;
}

void BM_CvEyeCascadeRegion(benchmark::State& state)
{
    const Team team(state);
    static cv::CascadeClassifier cascade;
#ifdef KY_EYE_CASCADE
    static const bool loaded = cascade.load(KY_EYE_CASCADE);
#else
    static const bool loaded = false;
#endif
    if (!loaded || astronaut().empty()) {
        state.SkipWithError("no haarcascade_eye.xml (opencv-data) or no astronaut.png");
        return;
    }
    const cv::Mat grey = eye_region_grey();
    for (auto _ : state) {
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(grey, found);
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_CvEyeCascadeRegion)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_IrisNetworkBothEyes(benchmark::State& state)
{
    const Team team(state);
#ifdef KY_DATA_DIR
    const std::string data = KY_DATA_DIR;
#else
    const std::string data;
#endif
    if (astronaut().empty() || data.empty() || !HLXFaceLib::IrisEstimator::inq_installed(data)) {
        state.SkipWithError("no iris network in the data folder or no astronaut.png");
        return;
    }
    HLXFaceLib::IrisEstimator estimator(data);
    const VImage picture(astronaut(), true);
    for (auto _ : state) {
        const auto a = estimator.estimate(picture, kLeftOuter, kLeftInner, HLXFaceLib::FaceMesh::right_side);
        const auto b = estimator.estimate(picture, kRightOuter, kRightInner, HLXFaceLib::FaceMesh::left_side);
        benchmark::DoNotOptimize(a.radius + b.radius);
    }
}
BENCHMARK(BM_IrisNetworkBothEyes)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
