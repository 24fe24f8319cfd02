// The keypoint heat-map computer: drawing people as part maps and a mask as
// logits (target under 2 ms for six people on a 640 x 640 input), and the
// whole computer through HeatMapComputer (parts and mask) on basketball1.png,
// one 640 window with two people, with one OpenCV thread and with all of
// them. The networks come from the build's data folder and the picture from
// opencv-doc; without them those benchmarks report an error and skip.
#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/KeypointHeatmapComputer.h"
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "HLXVisionLib/Image/VImage.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <QFile>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace {

std::vector<PersonPose> six_people()
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> at(40.0, 600.0), conf(0.4, 1.0), jitter(-60.0, 60.0);
    std::vector<PersonPose> people(6);
    for (PersonPose& p : people) {
        const double x = at(rng), y = at(rng);
        for (int j = 0; j < PersonPose::no_joints; ++j) {
            p.joints[size_t(j)] = VPoint2D(x + jitter(rng), y + jitter(rng));
            p.confidence[size_t(j)] = conf(rng);
        }
    }
    return people;
}

void render_parts(benchmark::State& state)
{
    const std::vector<PersonPose> people = six_people();
    for (auto _ : state) {
        HLXVisionLib::VArray maps = PoseHeatmapRenderer::s_render_parts(people, 640, 640);
        benchmark::DoNotOptimize(maps.inq_data_ptr());
    }
}
BENCHMARK(render_parts)->Unit(benchmark::kMillisecond);

void render_mask(benchmark::State& state)
{
    HLXVisionLib::VArrayF probability(640, 640, 1);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> p(0.0f, 1.0f);
    for (unsigned i = 0; i < probability.inq_no_elements(); ++i)
        probability.inq_data_ptr()[i] = p(rng);
    for (auto _ : state) {
        HLXVisionLib::VArray mask = PoseHeatmapRenderer::s_render_mask(probability);
        benchmark::DoNotOptimize(mask.inq_data_ptr());
    }
}
BENCHMARK(render_mask)->Unit(benchmark::kMillisecond);

// basketball1.png in three layers.
bool basketball(HLXVisionLib::VImage* picture)
{
    const std::string folder = KY_OPENCV_SAMPLES;
    const std::string path = folder + "/basketball1.png";
    if (folder.empty() || !QFile::exists(QString::fromStdString(path)))
        return false;
    const HLXVisionLib::VImage grey{VString(path)};
    *picture = HLXVisionLib::VImage(grey.inq_no_rows(), grey.inq_no_cols(), 3);
    const size_t plane = size_t(grey.inq_no_rows()) * grey.inq_no_cols();
    for (unsigned l = 0; l < 3; ++l)
        for (size_t i = 0; i < plane; ++i)
            picture->inq_data_ptr()[l * plane + i] =
                grey.inq_data_ptr()[std::min(l, grey.inq_no_layers() - 1) * plane + i];
    return true;
}

void whole_computer(benchmark::State& state)
{
    if (!KeypointHeatmapComputer::inq_installed(VString(KY_DATA_DIR))) {
        state.SkipWithError("the pose networks are not installed");
        return;
    }
    HLXVisionLib::VImage picture;
    if (!basketball(&picture)) {
        state.SkipWithError("basketball1.png (opencv-doc) is not installed");
        return;
    }
    const int threads = state.range(0) > 0 ? int(state.range(0)) : cv::getNumberOfCPUs();
    cv::setNumThreads(threads);
    auto network = std::make_unique<KeypointHeatmapComputer>(VString(KY_DATA_DIR));
    const KeypointHeatmapComputer* keypoints = network.get();
    HeatMapComputer computer(std::move(network));
    // The first run warms the three graphs up.
    computer.compute_heatmaps(picture, false, false, false, true, true);
    for (auto _ : state) {
        computer.compute_heatmaps(picture, false, false, false, true, true);
        benchmark::DoNotOptimize(computer.inq_part_maps().inq_data_ptr());
    }
    state.counters["threads"] = threads;
    state.counters["people"] = double(keypoints->inq_people().size());
}
BENCHMARK(whole_computer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
