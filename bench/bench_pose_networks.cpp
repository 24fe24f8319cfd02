// The pose networks through their wrappers (PoseNetworkModel::run_network:
// normalisation, the session's layout changes and output checks) beside
// bare cv::dnn::Net::forward of the same graph from a ready NCHW blob, with
// one OpenCV thread and with all of them. The networks come from the build's
// data folder; without them the benchmarks report an error and skip.
#include "BodySculpting/Estimation/BlazePoseFull.h"
#include "BodySculpting/Estimation/EfficientPose.h"
#include "BodySculpting/Estimation/MoveNetMultiPose.h"
#include "BodySculpting/Estimation/PoseNetworkFiles.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <memory>
#include <string>
#include <vector>

using namespace BodySculpting;

namespace {

HLXVisionLib::VString folder()
{
    return PoseNetworkFiles::s_folder(HLXVisionLib::VString(KY_DATA_DIR));
}

// A fixed noisy picture of the network's size.
cv::Mat picture(int size)
{
    cv::Mat m(size, size, CV_8UC3);
    cv::RNG rng(12345);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

int threads_of(int arg)
{
    return arg > 0 ? arg : cv::getNumberOfCPUs();
}

template <class Model>
void wrapper(benchmark::State& state)
{
    if (!PoseNetworkFiles::s_inq_installed(folder())) {
        state.SkipWithError("the pose networks are not installed");
        return;
    }
    cv::setNumThreads(threads_of(int(state.range(0))));
    const Model model(folder());
    const cv::Mat input = picture(model.inq_input_size());
    std::vector<NetworkTensor> answers;
    model.warm_up();
    for (auto _ : state) {
        model.run_network(input, &answers);
        benchmark::DoNotOptimize(answers.data());
    }
    state.counters["threads"] = threads_of(int(state.range(0)));
}

// The same graph, input and outputs straight through OpenCV.
void bare(benchmark::State& state, const char* graph, const char* input_name, int size, double scale, double offset)
{
    if (!PoseNetworkFiles::s_inq_installed(folder())) {
        state.SkipWithError("the pose networks are not installed");
        return;
    }
    cv::setNumThreads(threads_of(int(state.range(0))));
    cv::dnn::Net net = cv::dnn::readNetFromTensorflow(folder().to_std_string() + "/" + graph);
    cv::Mat values;
    picture(size).convertTo(values, CV_32FC3, scale, offset);
    const cv::Mat blob = cv::dnn::blobFromImage(values);
    const std::vector<std::string> names = net.getUnconnectedOutLayersNames();
    std::vector<cv::Mat> outs;
    net.setInput(blob, input_name);
    net.forward(outs, names);
    for (auto _ : state) {
        net.setInput(blob, input_name);
        net.forward(outs, names);
        benchmark::DoNotOptimize(outs.data());
    }
    state.counters["threads"] = threads_of(int(state.range(0)));
}

void BM_MultiPoseWrapper(benchmark::State& s) { wrapper<MoveNetMultiPose>(s); }
void BM_MultiPoseDnn(benchmark::State& s)
{
    bare(s, PoseNetworkFiles::multipose_graph, "StatefulPartitionedCall/sub_1", 256, 1 / 127.5, -1);
}
void BM_BlazePoseWrapper(benchmark::State& s) { wrapper<BlazePoseFull>(s); }
void BM_BlazePoseDnn(benchmark::State& s) { bare(s, PoseNetworkFiles::blazepose_graph, "input_1", 256, 1 / 255.0, 0); }
void BM_EfficientPoseWrapper(benchmark::State& s) { wrapper<EfficientPose>(s); }
void BM_EfficientPoseDnn(benchmark::State& s)
{
    bare(s, PoseNetworkFiles::efficientpose_graph, "input_1_0", 368, 1 / 127.5, -1);
}

}  // namespace

// Argument: OpenCV threads, 0 for all processors.
BENCHMARK(BM_MultiPoseWrapper)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MultiPoseDnn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlazePoseWrapper)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlazePoseDnn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EfficientPoseWrapper)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EfficientPoseDnn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
