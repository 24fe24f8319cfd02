// The iris, gender and person-matte networks through their estimators
// beside bare cv::dnn::Net::forward of the same graph from a ready NCHW
// blob, with one OpenCV thread and with all of them (the person matte's
// graph also on the calling thread alone, computing as that team); and the
// whole person matte (network, scaling and guided filter) of astronaut.png
// and of a 12-megapixel enlargement of it. The networks come from the
// build's data folder; without them the benchmarks report an error and skip.
#include "bench/bench_face_support.h"

#include "HLXFaceLib/Networks/FaceAttributeEstimator.h"
#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXFaceLib/Networks/PersonMaskEstimator.h"
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

const VString& networks_data_folder()
{
    return facebench::data_folder();
}

// The astronaut's right eye corners and face box (about where dlib puts them).
const VPoint2D eye_outer(189.0, 101.0), eye_inner(214.0, 102.0);
const VRect face_box(VPoint2D(226.0, 132.5), 92.0, 91.0, 0.0);

cv::Mat astronaut(double scale)
{
    return facebench::astronaut_rgb(scale);
}

using facebench::ready;

// The graph's bare forward of a blob of the given NCHW shape of uniform
// noise in [low, 1] (the network's input range), the graph's outputs asked
// for by name; with alone, each forward runs on the calling thread with the
// outputs of the team OpenCV gives it.
void bare_forward(benchmark::State& state, const char* graph, std::vector<int> shape, double low,
                  const std::vector<std::string>& outputs, bool alone = false)
{
    const bool installed = FaceNetworkFiles::s_check_graph(networks_data_folder(), graph);
    if (!ready(state, installed, cv::Mat(1, 1, CV_8U)))
        return;
    cv::dnn::Net net = cv::dnn::readNetFromTensorflow(
        FaceNetworkFiles::s_folder(networks_data_folder()).to_std_string() + "/" + graph);
    cv::Mat blob(int(shape.size()), shape.data(), CV_32F);
    cv::theRNG().state = 7;
    cv::randu(blob, low, 1.0);
    std::vector<cv::Mat> out;
    const int team = cv::getNumThreads();
    const auto forward = [&] {
        net.setInput(blob);
        if (alone) {
            const HLXVisionLib::VOpenCVThreadBackend::OneThreadAsTeam as_team(team);
            net.forward(out, outputs);
        } else {
            net.forward(out, outputs);
        }
    };
    forward();
    for (auto _ : state) {
        forward();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["team"] = team;
}

void BM_IrisEstimator(benchmark::State& state)
{
    const cv::Mat rgb = astronaut(1.0);
    if (!ready(state, IrisEstimator::inq_installed(networks_data_folder()), rgb))
        return;
    const VImage picture(rgb, false);
    IrisEstimator estimator(networks_data_folder());
    estimator.estimate(picture, eye_outer, eye_inner, FaceMesh::right_side);
    for (auto _ : state) {
        IrisEstimator::Eye eye = estimator.estimate(picture, eye_outer, eye_inner, FaceMesh::right_side);
        benchmark::DoNotOptimize(eye.iris.data());
    }
}

void BM_IrisBareForward(benchmark::State& state)
{
    bare_forward(state, FaceNetworkFiles::iris_graph, {1, 3, 64, 64}, 0.0,
                 {"StatefulPartitionedCall/model/conv_eyes_contours_and_brows/BiasAdd",
                  "StatefulPartitionedCall/model/conv_iris/BiasAdd"});
}

void BM_GenderEstimator(benchmark::State& state)
{
    const cv::Mat rgb = astronaut(1.0);
    if (!ready(state, FaceAttributeEstimator::inq_installed(networks_data_folder()), rgb))
        return;
    const VImage picture(rgb, false);
    FaceAttributeEstimator estimator(networks_data_folder());
    estimator.estimate(picture, face_box);
    for (auto _ : state) {
        FaceAttributes a = estimator.estimate(picture, face_box);
        benchmark::DoNotOptimize(a.female_probability);
    }
}

void BM_GenderBareForward(benchmark::State& state)
{
    bare_forward(state, FaceNetworkFiles::gender_graph, {1, 1, 64, 64}, -1.0,
                 {"StatefulPartitionedCall/model_1/predictions/Softmax"});
}

// The network's own 256 x 256 matte: the squeeze, the input blob and the network.
void BM_PersonMatteNetwork(benchmark::State& state)
{
    const cv::Mat rgb = astronaut(1.0);
    if (!ready(state, PersonMaskEstimator::inq_installed(networks_data_folder()), rgb))
        return;
    const VImage picture(rgb, false);
    PersonMaskEstimator estimator(networks_data_folder());
    estimator.estimate_network_matte(picture);
    for (auto _ : state) {
        cv::Mat matte = estimator.estimate_network_matte(picture);
        benchmark::DoNotOptimize(matte.data);
    }
}

void BM_SelfieBareForward(benchmark::State& state)
{
    bare_forward(state, FaceNetworkFiles::person_matte_graph, {1, 3, 256, 256}, 0.0, {"activation_10"});
}

void BM_SelfieBareForwardAlone(benchmark::State& state)
{
    bare_forward(state, FaceNetworkFiles::person_matte_graph, {1, 3, 256, 256}, 0.0, {"activation_10"}, true);
}

// The whole matte at the picture's size: network, scaling and guided filter.
void BM_PersonMatte(benchmark::State& state, double scale)
{
    const cv::Mat rgb = astronaut(scale);
    if (!ready(state, PersonMaskEstimator::inq_installed(networks_data_folder()), rgb))
        return;
    const VImage picture(rgb, false);
    PersonMaskEstimator estimator(networks_data_folder());
    estimator.estimate(picture);
    for (auto _ : state) {
        cv::Mat matte = estimator.estimate(picture);
        benchmark::DoNotOptimize(matte.data);
    }
    state.counters["megapixels"] = rgb.total() / 1e6;
}

void BM_PersonMatte512(benchmark::State& state) { BM_PersonMatte(state, 1.0); }
// 512 x 6.77 = 3466: 12 megapixels.
void BM_PersonMatte12MP(benchmark::State& state) { BM_PersonMatte(state, 6.77); }

}  // namespace

BENCHMARK(BM_IrisEstimator)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrisBareForward)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenderEstimator)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenderBareForward)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersonMatteNetwork)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelfieBareForward)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelfieBareForwardAlone)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersonMatte512)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersonMatte12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
