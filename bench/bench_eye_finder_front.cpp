// The eye finder front end per face on the two test people (face:0
// astronaut.png from python3-skimage, face:1 faceDetection.png from
// opencv-doc's HTML pictures), guesses from the committed eye marks, one
// thread (threads:1) and all cores (threads:0):
//   find_eyes, the face editor's set-up (half    beside OpenCV's eye cascade
//     set, no eye detection, sparse maps;          (opencv-data) on the same
//     set:0) and the default chain from            eye region, and the iris
//     nothing (set:1)                              network alone on both eyes
//                                                  (time only)
// (target: the set-up under 40 ms per face on 8 cores). trees:1 runs the
// tree files the build trains (the data folder's eif/); trees:0 small
// hand-made trees (stumps and leaves written to a temporary folder), whose
// walks cost less than trained trees: there the feature pyramids, maps,
// votes and fits are the work.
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

// A test person's picture and eye corners as marked
// (tests/HLXFaceLib/Eyes/data/eye_marks.json).
struct Person {
    const char* file;
    VPoint2D left_outer, left_inner, right_inner, right_outer;
};

const Person kPeople[2] = {
    {"astronaut.png", {192.5, 100.0}, {212.0, 101.0}, {235.5, 103.0}, {258.0, 103.5}},
    {"faceDetection.png", {249.5, 271.5}, {285.0, 277.5}, {320.5, 276.5}, {350.5, 271.0}},
};

// The person's picture, empty without its package.
const cv::Mat& picture_of(int face)
{
#ifdef KY_SKIMAGE_SAMPLES
    const std::string skimage = KY_SKIMAGE_SAMPLES;
#else
    const std::string skimage;
#endif
#ifdef KY_OPENCV_HTML
    const std::string html = KY_OPENCV_HTML;
#else
    const std::string html;
#endif
    const auto read = [](const std::string& folder, const char* file) {
        return folder.empty() ? cv::Mat() : cv::imread(folder + "/" + file, cv::IMREAD_COLOR);
    };
    static const cv::Mat pictures[2] = {read(skimage, kPeople[0].file), read(html, kPeople[1].file)};
    return pictures[face == 1 ? 1 : 0];
}

std::string data_folder()
{
#ifdef KY_DATA_DIR
    return KY_DATA_DIR;
#else
    return "";
#endif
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
    const int face = static_cast<int>(state.range(3));
    const Person& p = kPeople[face];
    if (picture_of(face).empty()) {
        state.SkipWithError((std::string("no ") + p.file).c_str());
        return;
    }
    const bool editor = state.range(1) == 0;
    const bool installed = state.range(2) != 0;
    VEyeFinder finder;
    finder.interpolate_feature_maps = editor;
    finder.set_use_half_trees(editor);
    finder.set_skip_eye_detection(editor);
    if (!finder.load_trees(installed ? data_folder() + "/eif" : tree_folder(), false)) {
        state.SkipWithError(installed ? "the tree files are not installed (target eye_tree_files)"
                                      : "the hand-made trees did not load");
        return;
    }
    const VImage picture(picture_of(face), true);
    // One call first: buffers and pools are made on the first one.
    bool found = finder.find_eyes(picture, p.left_outer, p.right_outer, p.left_inner, p.right_inner, false).inq_status();
    for (auto _ : state) {
        const HLXVisionApps::VEyeResults r =
            finder.find_eyes(picture, p.left_outer, p.right_outer, p.left_inner, p.right_inner, false);
        found = r.inq_status();
        benchmark::DoNotOptimize(r.points.data());
    }
    // Whether both eyes were found (a chain that gives up early is cheaper).
    state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_FindEyes)
    ->ArgNames({"threads", "set", "trees", "face"})
    ->ArgsProduct({{1, 0}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The eye region find_eyes cuts out for these guesses (widened by 0.4 and
// 0.8 of the guess distance), in grey.
cv::Mat eye_region_grey(int face)
{
    const Person& p = kPeople[face];
    const cv::Mat& picture = picture_of(face);
    const double d = p.left_outer.inq_dist(p.right_outer);
    HLXVisionLib::VRect region(p.left_outer, p.right_outer);
    region.width += 0.4 * d;
    region.height += 0.8 * d;
    region.align_to_pixel_grid();
    const VPoint2D c = region.inq_corner1();
    const cv::Rect r = cv::Rect(static_cast<int>(c.x), static_cast<int>(c.y), static_cast<int>(region.width),
                                static_cast<int>(region.height)) &
                       cv::Rect(0, 0, picture.cols, picture.rows);
    cv::Mat grey;
    cv::cvtColor(picture(r), grey, cv::COLOR_BGR2GRAY);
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
    const int face = static_cast<int>(state.range(1));
    if (!loaded || picture_of(face).empty()) {
        state.SkipWithError("no haarcascade_eye.xml (opencv-data) or no picture");
        return;
    }
    const cv::Mat grey = eye_region_grey(face);
    for (auto _ : state) {
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(grey, found);
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_CvEyeCascadeRegion)
    ->ArgNames({"threads", "face"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_IrisNetworkBothEyes(benchmark::State& state)
{
    const Team team(state);
    const int face = static_cast<int>(state.range(1));
    const Person& p = kPeople[face];
    const std::string data = data_folder();
    if (picture_of(face).empty() || data.empty() || !HLXFaceLib::IrisEstimator::inq_installed(data)) {
        state.SkipWithError("no iris network in the data folder or no picture");
        return;
    }
    HLXFaceLib::IrisEstimator estimator(data);
    const VImage picture(picture_of(face), true);
    // The network loads on the first call.
    benchmark::DoNotOptimize(estimator.estimate(picture, p.left_outer, p.left_inner, HLXFaceLib::FaceMesh::right_side).radius);
    for (auto _ : state) {
        const auto a = estimator.estimate(picture, p.left_outer, p.left_inner, HLXFaceLib::FaceMesh::right_side);
        const auto b = estimator.estimate(picture, p.right_outer, p.right_inner, HLXFaceLib::FaceMesh::left_side);
        benchmark::DoNotOptimize(a.radius + b.radius);
    }
}
BENCHMARK(BM_IrisNetworkBothEyes)
    ->ArgNames({"threads", "face"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
