// The body fit's own work beside the networks': find_body on maps drawn for
// a person in the 640 x 640 window (a scripted network, so only the fit is
// timed: peaks, hypotheses, the positioner, initial curves, visibility and
// the transform back), and the keypoint networks alone on a picture of the
// window's size when the data folder ($KY_DATA_DIR, else ./data) holds them.
//
//   ./bench.sh bench_body_fit
#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/HeatMapNetworkInterface.h"
#include "BodySculpting/Estimation/KeypointHeatmapComputer.h"
#include "BodySculpting/Estimation/PersonPose.h"
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "BodySculpting/Model/SkeletonPositionerBase.h"
#include "BodySculpting/Model/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace BodySculpting;
using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

std::string data_folder()
{
    const char* env = std::getenv("KY_DATA_DIR");
    return env ? env : "data";
}

// Answers with the part maps of one standing person drawn where the face
// sits in the window, whatever the input.
class DrawnNetwork : public HeatMapNetworkInterface
{
public:
    void preprocess_image_and_run(const VArrayF& image, const std::vector<std::string>& names) override
    {
        PersonPose p;
        static const double xy[16][2] = {{0, 0},      {0, 1},      {0, 1.45},   {0.95, 1.55},  {1.25, 2.85},
                                         {1.4, 4.0},  {-0.95, 1.55}, {-1.25, 2.85}, {-1.4, 4.0}, {0, 3.85},
                                         {0.55, 3.9}, {0.65, 5.5}, {0.7, 7.1},  {-0.55, 3.9}, {-0.65, 5.5},
                                         {-0.7, 7.1}};
        for (int j = 0; j < 16; ++j) {
            p.joints[size_t(j)] = VPoint2D(320 + 48 * xy[j][0], 76 + 48 * xy[j][1], true);
            p.confidence[size_t(j)] = 1.0;
        }
        outputs.clear();
        for (size_t i = 0; i < names.size(); ++i)
            outputs.push_back(PoseHeatmapRenderer::s_render_parts({p}, image.inq_no_cols(), image.inq_no_rows()));
    }
    VArray inq_output(unsigned index) const override { return index < outputs.size() ? outputs[index] : VArray(); }
    bool inq_has_output(const std::string& name) const override { return name == HeatMapComputer::k_parts_output; }

private:
    std::vector<VArray> outputs;
};

struct Scratch {
    Scratch()
    {
        SyntheticPoseGenerator g(3);
        const auto poses = g.generate(500);
        const std::string folder = dir.path().toStdString();
        SkeletonPositionerBase::write_training_data(VString((folder + "/skeletons.bin").c_str()),
                                                    SyntheticPoseGenerator::inq_bodies(poses),
                                                    SyntheticPoseGenerator::inq_image_sizes(poses));
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(folder), true));
    }
    QTemporaryDir dir;
};

void BM_FitOnDrawnMaps(benchmark::State& state)
{
    static Scratch scratch;
    BodyModelEstimator estimator(VString(data_folder().c_str()),
                                 std::make_shared<HeatMapComputer>(std::make_unique<DrawnNetwork>()), true, 8, 48.0);
    const VImage picture(900, 1200, 3);
    const VRect face(VPoint2D(600, 300), 48, 48, 0);
    for (auto _ : state) {
        estimator.preprocess(picture, face, 1.0);
        benchmark::DoNotOptimize(estimator.find_body(false, false));
    }
}
BENCHMARK(BM_FitOnDrawnMaps)->Unit(benchmark::kMillisecond);

void BM_KeypointNetworksOnTheWindow(benchmark::State& state)
{
    const VString folder(data_folder().c_str());
    if (!KeypointHeatmapComputer::inq_installed(folder)) {
        state.SkipWithError("the keypoint networks are not installed in the data folder");
        return;
    }
    HeatMapComputer computer(std::make_unique<KeypointHeatmapComputer>(folder));
    VImage picture = VImage::color_image(640, 640, 120, 110, 100);
    for (auto _ : state)
        computer.compute_heatmaps(picture, false, false, false, false, true);
}
BENCHMARK(BM_KeypointNetworksOnTheWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
