// Both face classifications of one face (gender and child/adult, from the
// outer eye corners) on astronaut.png as the face editor runs them without
// model files (the attribute estimator on the square about the eyes and on
// its mirror; no age network is installed, so the child/adult classifier
// refuses at once), beside the attribute estimator alone on the same
// square; with one OpenCV thread and with all of them. The networks come
// from the build's data folder; without them the benchmarks report an
// error and skip.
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

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// The astronaut's outer eye corners (about where they were marked by eye).
const VPoint2D left_outer(194.5, 102.0), right_outer(257.0, 102.5);

void BM_BothClassifications(benchmark::State& state)
{
    const cv::Mat rgb = facebench::astronaut_rgb();
    if (!facebench::ready(state, FaceAttributeEstimator::inq_installed(facebench::data_folder()), rgb))
        return;
    const VImage picture(rgb, false);
    const VString folder = facebench::data_folder() + VString("/c");
    GenderClassifier gender(folder, FaceClassifierStep::s_gender_files());
    ChildAdultClassifier age(folder, FaceClassifierStep::s_age_files());
    // The uninitialised child/adult classifier warns on every call: the
    // warnings are dropped while the benchmark runs.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    double sum = gender.classify_gender(picture, 2, left_outer, right_outer);
    for (auto _ : state) {
        sum += gender.classify_gender(picture, 2, left_outer, right_outer);
        sum += age.classify(picture, 2, left_outer, right_outer);
        benchmark::DoNotOptimize(sum);
    }
    qInstallMessageHandler(previous);
}

void BM_AttributeEstimatorAlone(benchmark::State& state)
{
    const cv::Mat rgb = facebench::astronaut_rgb();
    if (!facebench::ready(state, FaceAttributeEstimator::inq_installed(facebench::data_folder()), rgb))
        return;
    const VImage picture(rgb, false);
    FaceAttributeEstimator estimator(facebench::data_folder());
    // The landmark box whose crop is the classifiers' square.
    const VRect square = EyeCropAttributes::s_eye_square(left_outer, right_outer);
    const double side = square.width / FaceAttributeEstimator::crop_scale;
    const VRect box(square.center, side, side, square.angle);
    estimator.estimate(picture, box);
    for (auto _ : state) {
        FaceAttributes a = estimator.estimate(picture, box);
        benchmark::DoNotOptimize(a.female_probability);
    }
}

}  // namespace

BENCHMARK(BM_BothClassifications)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributeEstimatorAlone)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
