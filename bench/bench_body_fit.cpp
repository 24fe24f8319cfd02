// The body fit's own work beside the networks': find_body on maps drawn for
// a person in the 640 x 640 window (a scripted network, so only the fit is
// timed: peaks, hypotheses, the positioner, initial curves, visibility and
// the transform back), and the keypoint networks alone on a picture of the
// window's size when the data folder ($KY_DATA_DIR, else the build's) holds
// them. On messi5.jpg, basketball1.png (the man on the left) and
// astronaut.png, with the face of the forehead and chin marked by eye: the
// whole find_body on the keypoint networks, the networks alone on the same
// network image, the fit alone on the maps they recorded, and the classical
// curve fit on the photograph that the markup runs after it.
//
// The markup as it runs now: the keypoint networks see the photograph (its
// image for vision) once, the fit draws the chosen person in its own frame.
// On the three photographs and on messi5.jpg enlarged to 4000 x 3000
// (12 MP), each on one core and on all: the whole automatic markup
// (preprocess, find_body, the project's person, the classical curves), the
// networks alone on the photograph, the fit's own work with the networks'
// people kept, and each network alone (MoveNet over the photograph and its
// windows, BlazePose, EfficientPose and MoveNet Thunder on the person).
// On dlib's 2008_001009.jpg, the markup of the girl behind and of the
// woman in front, whose face only the square searched about it finds.
//
//   ./bench.sh bench_body_fit
#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/HeatMapNetworkInterface.h"
#include "BodySculpting/Estimation/KeypointHeatmapComputer.h"
#include "BodySculpting/Estimation/PersonPose.h"
#include "BodySculpting/Estimation/PersonPoseEstimator.h"
#include "BodySculpting/Estimation/PoseNetworkFiles.h"
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <benchmark/benchmark.h>

#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
#ifdef KY_DATA_DIR
    return env ? env : KY_DATA_DIR;
#else
    return env ? env : "data";
#endif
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

// The photographs, and the forehead and chin marked on them by eye
// (tests/BodySculpting/Estimation/data/pose_pictures/marks.json).
struct Photo {
    const char* name;
    std::string path;
    VPoint2D forehead, chin;
};

std::string sample(const char* folder, const char* file)
{
    return std::string(folder) + "/" + file;
}

const std::vector<Photo>& photos()
{
    static const std::vector<Photo> all = {
#ifdef KY_OPENCV_SAMPLES
        {"messi5", sample(KY_OPENCV_SAMPLES, "messi5.jpg"), VPoint2D(246, 95), VPoint2D(245, 129)},
        {"basketball1", sample(KY_OPENCV_SAMPLES, "basketball1.png"), VPoint2D(84, 94), VPoint2D(94, 137)},
#endif
#ifdef KY_SKIMAGE_SAMPLES
        {"astronaut", sample(KY_SKIMAGE_SAMPLES, "astronaut.png"), VPoint2D(225, 81), VPoint2D(222, 177)},
#endif
    };
    return all;
}

VImage three_layers(const VImage& picture)
{
    if (picture.inq_no_layers() == 3)
        return picture;
    VImage out(picture.inq_no_rows(), picture.inq_no_cols(), 3);
    const size_t plane = size_t(picture.inq_no_rows()) * picture.inq_no_cols();
    for (unsigned l = 0; l < 3; ++l)
        for (size_t i = 0; i < plane; ++i)
            out.inq_data_ptr()[l * plane + i] = picture.inq_data_ptr()[i];
    return out;
}

// One photograph loaded as the markup has it: the project, its vision image
// and factor, the face rectangle in the vision image.
struct Prepared {
    VImage picture, vision;
    double factor = 1;
    VRect face;
    std::unique_ptr<BodyModelProject> project;
};

// The project over out's picture, its picture for the networks, and the
// face from the forehead and chin marked on the picture.
void set_up_project(const VPoint2D& forehead, const VPoint2D& chin, Prepared* out)
{
    out->project = std::make_unique<BodyModelProject>(out->picture);
    out->vision = out->project->inq_image_data()->inq_image_for_vision();
    out->factor = out->project->inq_image_data()->inq_scale_factor_vision_to_original();
    const VPoint2D f = forehead / out->factor, c = chin / out->factor;
    out->face.set_by_top_bottom_centers(f, c, f.inq_dist(c));
}

bool prepare(int index, Prepared* out, benchmark::State& state)
{
    if (index >= int(photos().size()) || !KeypointHeatmapComputer::inq_installed(VString(data_folder().c_str()))) {
        state.SkipWithError("the sample pictures or the keypoint networks are not installed");
        return false;
    }
    const Photo& photo = photos()[size_t(index)];
    state.SetLabel(photo.name);
    if (!QFile::exists(QString::fromStdString(photo.path))) {
        state.SkipWithError("the sample picture is not installed");
        return false;
    }
    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(data_folder()), true));
    out->picture = three_layers(VImage(VString(photo.path.c_str())));
    if (out->picture.inq_no_cols() == 0) {
        state.SkipWithError("the sample picture cannot be read");
        return false;
    }
    set_up_project(photo.forehead, photo.chin, out);
    return true;
}

std::unique_ptr<BodyModelEstimator> keypoint_estimator()
{
    const VString folder(data_folder().c_str());
    return std::make_unique<BodyModelEstimator>(
        folder, std::make_shared<HeatMapComputer>(std::make_unique<KeypointHeatmapComputer>(folder)), true, 8, 48.0);
}

// The estimator on the keypoint networks after one find_body on the
// photograph.
std::unique_ptr<BodyModelEstimator> fitted_estimator(const Prepared& p)
{
    std::unique_ptr<BodyModelEstimator> estimator = keypoint_estimator();
    estimator->preprocess(p.vision, p.face, p.factor);
    estimator->find_body(false, false);
    return estimator;
}

// Answers with the maps one run of the keypoint networks recorded.
class RecordedNetwork : public HeatMapNetworkInterface
{
public:
    explicit RecordedNetwork(VArray parts) : parts(std::move(parts)) {}
    void preprocess_image_and_run(const VArrayF&, const std::vector<std::string>& names) override
    {
        outputs.assign(names.size(), parts);
    }
    VArray inq_output(unsigned index) const override { return index < outputs.size() ? outputs[index] : VArray(); }
    bool inq_has_output(const std::string& name) const override { return name == HeatMapComputer::k_parts_output; }

private:
    VArray parts;
    std::vector<VArray> outputs;
};

// The whole find_body of the markup on the keypoint networks.
void BM_FindBodyOnPhotograph(benchmark::State& state)
{
    Prepared p;
    if (!prepare(int(state.range(0)), &p, state))
        return;
    const std::unique_ptr<BodyModelEstimator> estimator = keypoint_estimator();
    estimator->run_on_blank_image();
    for (auto _ : state) {
        estimator->preprocess(p.vision, p.face, p.factor);
        benchmark::DoNotOptimize(estimator->find_body(false, false));
    }
}
BENCHMARK(BM_FindBodyOnPhotograph)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The keypoint networks alone on the same network image.
void BM_KeypointNetworksOnTheNetworkImage(benchmark::State& state)
{
    Prepared p;
    if (!prepare(int(state.range(0)), &p, state))
        return;
    const std::unique_ptr<BodyModelEstimator> estimator = keypoint_estimator();
    estimator->run_on_blank_image();
    estimator->preprocess(p.vision, p.face, p.factor);
    const VImage network_image = estimator->inq_network_image();
    HeatMapComputer& computer = *estimator->inq_heat_map_computer();
    for (auto _ : state)
        computer.compute_heatmaps(network_image, false, false, false, false, true);
}
BENCHMARK(BM_KeypointNetworksOnTheNetworkImage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The fit alone, on the part maps the keypoint networks recorded for the
// photograph's network image.
void BM_FitOnRecordedMaps(benchmark::State& state)
{
    Prepared p;
    if (!prepare(int(state.range(0)), &p, state))
        return;
    const std::unique_ptr<BodyModelEstimator> recorder = fitted_estimator(p);
    BodyModelEstimator estimator(
        VString(data_folder().c_str()),
        std::make_shared<HeatMapComputer>(
            std::make_unique<RecordedNetwork>(recorder->inq_heat_map_computer()->inq_part_maps())),
        true, 8, 48.0);
    for (auto _ : state) {
        estimator.preprocess(p.vision, p.face, p.factor);
        benchmark::DoNotOptimize(estimator.find_body(false, false));
    }
}
BENCHMARK(BM_FitOnRecordedMaps)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The classical curve fit on the photograph after the person is handed to
// the project.
void BM_ClassicalCurvesOnPhotograph(benchmark::State& state)
{
    Prepared p;
    if (!prepare(int(state.range(0)), &p, state))
        return;
    const std::unique_ptr<BodyModelEstimator> estimator = fitted_estimator(p);
    const std::shared_ptr<BodyModel> fitted = estimator->inq_body_model();
    for (auto _ : state) {
        state.PauseTiming();
        p.project->initialize_body_model(fitted.get());
        state.ResumeTiming();
        benchmark::DoNotOptimize(estimator->fit_curves_to_photograph(p.project.get()));
    }
}
BENCHMARK(BM_ClassicalCurvesOnPhotograph)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The photographs of the markup benchmarks: the three, then messi5.jpg
// enlarged to 12 MP with its marks.
bool prepare_markup(int index, Prepared* out, benchmark::State& state)
{
    if (index < 3)
        return prepare(index, out, state);
    if (!prepare(0, out, state))
        return false;
    state.SetLabel("messi5 at 4000 x 3000");
    cv::Mat big;
    cv::resize(out->picture.to_cv_mat_uchar(false), big, cv::Size(4000, 3000), 0, 0, cv::INTER_CUBIC);
    const double sx = 4000.0 / out->picture.inq_no_cols(), sy = 3000.0 / out->picture.inq_no_rows();
    out->picture = VImage(big, false);
    const Photo& photo = photos()[0];
    set_up_project(VPoint2D(photo.forehead.x * sx, photo.forehead.y * sy),
                   VPoint2D(photo.chin.x * sx, photo.chin.y * sy), out);
    return true;
}

// One core (range 1 = 1) or all (0) for OpenCV and OpenMP, restored after.
struct Cores {
    explicit Cores(int64_t one) : cv_threads(cv::getNumThreads()), omp_threads(omp_get_max_threads())
    {
        cv::setNumThreads(one ? 1 : cv::getNumberOfCPUs());
        omp_set_num_threads(one ? 1 : omp_get_num_procs());
    }
    ~Cores()
    {
        cv::setNumThreads(cv_threads);
        omp_set_num_threads(omp_threads);
    }
    int cv_threads, omp_threads;
};

std::unique_ptr<BodyModelEstimator> markup_estimator()
{
    return std::make_unique<BodyModelEstimator>(VString(data_folder().c_str()), VString("pe.zsd"), true, 8, 48.0);
}

// One markup of the photograph's person on the estimator.
void markup_once(BodyModelEstimator& estimator, Prepared& p)
{
    estimator.preprocess(p.vision, p.face, p.factor);
    const std::shared_ptr<BodyModel> model = estimator.find_body(false, false);
    p.project->initialize_body_model(model.get());
    benchmark::DoNotOptimize(estimator.fit_curves_to_photograph(p.project.get()));
}

// The markup of p's person timed on one core (range 1 = 1) or all (0), the
// estimator forgetting the photograph before each run.
void time_markup(benchmark::State& state, Prepared& p)
{
    const Cores cores(state.range(1));
    const std::unique_ptr<BodyModelEstimator> estimator = markup_estimator();
    estimator->run_on_blank_image();
    for (auto _ : state) {
        estimator->forget_photograph();
        markup_once(*estimator, p);
    }
}

// The whole automatic markup of the photograph's person.
void BM_MarkupOnPhotograph(benchmark::State& state)
{
    Prepared p;
    if (!prepare_markup(int(state.range(0)), &p, state))
        return;
    time_markup(state, p);
}
BENCHMARK(BM_MarkupOnPhotograph)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// The networks alone on the photograph, as the markup runs them.
void BM_NetworksOnPhotograph(benchmark::State& state)
{
    Prepared p;
    if (!prepare_markup(int(state.range(0)), &p, state))
        return;
    const Cores cores(state.range(1));
    const PersonPoseEstimator networks(PoseNetworkFiles::s_folder(VString(data_folder().c_str())));
    networks.warm_up();
    std::vector<PersonPose> people;
    for (auto _ : state)
        benchmark::DoNotOptimize(networks.estimate(p.vision, true, nullptr, &people));
}
BENCHMARK(BM_NetworksOnPhotograph)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// The markup's own work: the networks' people of the photograph kept.
void BM_MarkupFitAlone(benchmark::State& state)
{
    Prepared p;
    if (!prepare_markup(int(state.range(0)), &p, state))
        return;
    const Cores cores(state.range(1));
    const std::unique_ptr<BodyModelEstimator> estimator = markup_estimator();
    markup_once(*estimator, p);
    for (auto _ : state)
        markup_once(*estimator, p);
}
BENCHMARK(BM_MarkupFitAlone)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// Each network alone on messi5.jpg: 0 MoveNet over the photograph, 1
// BlazePose on the person's square, 2 EfficientPose on its box, 3 MoveNet
// Thunder on the same box (where installed; the estimator runs it only for
// a person whose limb joints the other three leave out).
void BM_EachNetwork(benchmark::State& state)
{
    Prepared p;
    if (!prepare(0, &p, state))
        return;
    const Cores cores(state.range(1));
    const PersonPoseEstimator networks(PoseNetworkFiles::s_folder(VString(data_folder().c_str())));
    networks.warm_up();
    const std::vector<MoveNetMultiPose::Person> found = networks.inq_multipose().detect(p.vision);
    if (found.empty()) {
        state.SkipWithError("no person found");
        return;
    }
    const int which = int(state.range(0));
    static const char* const labels[] = {"MoveNet", "BlazePose full", "EfficientPose", "MoveNet Thunder"};
    state.SetLabel(labels[which]);
    if (which == 3 && !networks.inq_thunder()) {
        state.SkipWithError("MoveNet Thunder is not installed");
        return;
    }
    BlazePoseFull::Pose pose;
    std::array<EfficientPose::Joint2D, EfficientPose::no_joints> joints;
    MoveNetThunder::Pose thunder;
    for (auto _ : state) {
        if (which == 3)
            benchmark::DoNotOptimize(networks.inq_thunder()->estimate(
                p.vision, PersonPoseEstimator::s_efficientpose_crop(found[0]), &thunder));
        else if (which == 0)
            benchmark::DoNotOptimize(networks.inq_multipose().detect(p.vision));
        else if (which == 1)
            benchmark::DoNotOptimize(networks.inq_blazepose().estimate(
                p.vision, PersonPoseEstimator::s_blazepose_crop(found[0]), false, &pose));
        else
            benchmark::DoNotOptimize(networks.inq_efficientpose().estimate(
                p.vision, PersonPoseEstimator::s_efficientpose_crop(found[0]), &joints));
    }
}
BENCHMARK(BM_EachNetwork)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

// The whole markup of each of two people, one behind the other, on dlib's
// 2008_001009.jpg: 0 the girl standing behind (her face matches the one
// person the photograph's search finds), 1 the woman in front, whose face
// matches no person, so that the networks search the square about her face
// too. One core (range 1 = 1) or all (0).
void BM_MarkupOfOneBehindAnother(benchmark::State& state)
{
#ifdef KY_DLIB_FACES
    const std::string path = sample(KY_DLIB_FACES, "2008_001009.jpg");
#else
    const std::string path;
#endif
    if (path.empty() || !QFile::exists(QString::fromStdString(path)) ||
        !KeypointHeatmapComputer::inq_installed(VString(data_folder().c_str()))) {
        state.SkipWithError("dlib's example faces or the keypoint networks are not installed");
        return;
    }
    // The marks' forehead and chin of each.
    const bool woman = state.range(0) == 1;
    state.SetLabel(woman ? "the woman in front" : "the girl behind");
    const VPoint2D forehead = woman ? VPoint2D(172, 199) : VPoint2D(186, 72);
    const VPoint2D chin = woman ? VPoint2D(176, 302) : VPoint2D(189, 158);
    ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(data_folder()), true));
    Prepared p;
    p.picture = three_layers(VImage(VString(path.c_str())));
    set_up_project(forehead, chin, &p);
    time_markup(state, p);
}
BENCHMARK(BM_MarkupOfOneBehindAnother)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
