// Both face classifications of one face (gender and child/adult, from the
// outer eye corners) on astronaut.png as the face editor runs them without
// model files (the face classifier step: the attribute estimator on the
// square about the eyes and on its mirror, side by side when there is a
// team; no age network is installed, so the child/adult classifier refuses
// at once), beside the attribute estimator alone on the same square; with
// one OpenCV thread and with all of them. The step keeps its last answer
// for the same square, so both sides alternate between the picture and a
// copy with one pixel of the square changed: every classification is of a
// face not seen just before. Counters: the share of squares whose mirror
// went to the second estimator's thread, and the share of those the caller
// took back, the thread not having started in time. BM_MirrorGraphMemory gives the heap memory the
// second estimator's graph adds. The networks come from the build's
// data folder; without them the benchmarks report an error and skip.
#include "bench/bench_face_support.h"

#include "HLXFaceLib/FaceFinder/ChildAdultClassifier.h"
#include "HLXFaceLib/FaceFinder/EyeCropAttributes.h"
#include "HLXFaceLib/FaceFinder/FaceClassifierStep.h"
#include "HLXFaceLib/FaceFinder/GenderClassifier.h"
#include "HLXFaceLib/Networks/FaceAttributeEstimator.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"

#include <QtGlobal>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// The astronaut's outer eye corners (about where they were marked by eye).
const VPoint2D left_outer(194.5, 102.0), right_outer(257.0, 102.5);

// The picture and a copy with one pixel changed inside the eyes' square.
std::pair<VImage, VImage> picture_pair(const cv::Mat& rgb)
{
    cv::Mat other = rgb.clone();
    cv::Vec3b& px = other.at<cv::Vec3b>(130, 225);
    px[0] = uchar(px[0] ^ 1);
    return {VImage(rgb, false), VImage(other, false)};
}

// The heap memory in use, in kB (malloc's arenas and mapped blocks).
long heap_in_use_kb()
{
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
}

void BM_BothClassifications(benchmark::State& state)
{
    const cv::Mat rgb = facebench::astronaut_rgb();
    if (!facebench::ready(state, FaceAttributeEstimator::inq_installed(facebench::data_folder()), rgb))
        return;
    const auto pictures = picture_pair(rgb);
    FaceClassifierStep step(facebench::data_folder());
    GenderClassifier& gender = step.inq_gender_classifier();
    ChildAdultClassifier& age = step.inq_age_classifier();
    // The uninitialised child/adult classifier warns on every call: the
    // warnings are dropped while the benchmark runs.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    double sum = gender.classify_gender(pictures.second, 2, left_outer, right_outer);
    bool first = true;
    for (auto _ : state) {
        const VImage& picture = first ? pictures.first : pictures.second;
        first = !first;
        sum += gender.classify_gender(picture, 2, left_outer, right_outer);
        sum += age.classify(picture, 2, left_outer, right_outer);
        benchmark::DoNotOptimize(sum);
    }
    qInstallMessageHandler(previous);
    const std::shared_ptr<EyeCropAttributes>& attributes = gender.inq_estimator();
    if (attributes) {
        state.counters["side_by_side"] =
            double(attributes->inq_side_by_side_runs()) / std::max(1L, attributes->inq_networks_runs());
        state.counters["taken_back"] =
            double(attributes->inq_taken_back_runs()) / std::max(1L, attributes->inq_side_by_side_runs());
    }
}

void BM_AttributeEstimatorAlone(benchmark::State& state)
{
    const cv::Mat rgb = facebench::astronaut_rgb();
    if (!facebench::ready(state, FaceAttributeEstimator::inq_installed(facebench::data_folder()), rgb))
        return;
    const auto pictures = picture_pair(rgb);
    FaceAttributeEstimator estimator(facebench::data_folder());
    // The landmark box whose crop is the classifiers' square.
    const VRect square = EyeCropAttributes::s_eye_square(left_outer, right_outer);
    const double side = square.width / FaceAttributeEstimator::crop_scale;
    const VRect box(square.center, side, side, square.angle);
    estimator.estimate(pictures.second, box);
    bool first = true;
    for (auto _ : state) {
        const VImage& picture = first ? pictures.first : pictures.second;
        first = !first;
        FaceAttributes a = estimator.estimate(picture, box);
        benchmark::DoNotOptimize(a.female_probability);
    }
}

// The heap memory a second estimator adds once its graph has run.
void BM_MirrorGraphMemory(benchmark::State& state)
{
    const cv::Mat rgb = facebench::astronaut_rgb();
    if (!facebench::ready(state, FaceAttributeEstimator::inq_installed(facebench::data_folder()), rgb))
        return;
    const VImage picture(rgb, false);
    const VRect square = EyeCropAttributes::s_eye_square(left_outer, right_outer);
    const double side = square.width / FaceAttributeEstimator::crop_scale;
    const VRect box(square.center, side, side, square.angle);
    FaceAttributeEstimator first(facebench::data_folder());
    first.estimate(picture, box);
    long added = 0;
    for (auto _ : state) {
        const long before = heap_in_use_kb();
        FaceAttributeEstimator second(facebench::data_folder());
        second.keep_quiet_about_age();
        second.estimate(picture, box);
        added = heap_in_use_kb() - before;
        benchmark::DoNotOptimize(added);
    }
    state.counters["added_kB"] = double(added);
}

}  // namespace

BENCHMARK(BM_BothClassifications)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributeEstimatorAlone)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorGraphMemory)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
