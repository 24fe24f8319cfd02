// The face finder's search of all faces (the session's find_faces) and its
// parts, beside the face box network plus the face mesh on the same faces
// (the pair the finder's detection and initialiser stand in for). Frames:
// astronaut.png itself (range(0) 2), chelsea.png (3, a cat: no face, so
// that the search runs every pass and sweep and verifies what the filters
// take for faces there), and 1000 x 1000 (0) and 6000 x 4000
// (1) grey-noise frames holding range(1) copies of the astronaut's face (a
// 160-pixel square around her forehead and chin, enlarged to a quarter of
// the shorter side for one face, a tenth for five). range(2) is OpenCV's
// threads (0: all). Parts: the detection (the verified multi-view search of
// a detector kept from search to search, as the engine keeps its
// detectors), the initialiser (the face mesh on each detection), the
// cascade (the landmark session from the initialiser's points, given) and
// the completion (the side model). Beside them, the making of a detector
// (its bank and networks read), which the engine pays once, not per
// search.
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/FaceFinder/FaceFinderResults.h"
#include "HLXFaceLib/FaceFinder/VFFInitFaceMesh.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFile.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelBase.h"
#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Image/VImage.h"

#include "bench/bench_face_support.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;

namespace {

const VString data_folder(KY_DATA_DIR);

// The frame of the arguments, BGR; empty without the picture.
cv::Mat frame(int size, int faces)
{
    if (size < 2)
        return facebench::astronaut_face_frame(size, faces);
    const std::string folder = KY_SKIMAGE_SAMPLES;
    return folder.empty() ? cv::Mat() : cv::imread(folder + (size == 2 ? "/astronaut.png" : "/chelsea.png"));
}

// The frames' pictures, made once each.
const VImage& picture(benchmark::State& state)
{
    static std::map<std::pair<int, int>, VImage> made;
    const auto key = std::make_pair(int(state.range(0)), int(state.range(1)));
    auto it = made.find(key);
    if (it == made.end()) {
        const cv::Mat bgr = frame(key.first, key.second);
        it = made.emplace(key, bgr.empty() ? VImage() : VImage(bgr, true)).first;
    }
    return it->second;
}

std::shared_ptr<VFaceFinderBase> engine()
{
    static std::shared_ptr<VFaceFinderBase> e = [] {
        auto made = VFaceFinderBase::create_face_finder(data_folder.to_z_u_string());
        made->init();
        return made;
    }();
    return e;
}

bool ready(benchmark::State& state)
{
    const int threads = int(state.range(2));
    cv::setNumThreads(threads > 0 ? threads : cv::getNumberOfCPUs());
    state.counters["threads"] = threads > 0 ? threads : cv::getNumberOfCPUs();
    if (picture(state).inq_is_empty()) {
        state.SkipWithError("astronaut.png or chelsea.png (python3-skimage) is missing");
        return false;
    }
    if (engine()->inq_init_status() != 0) {
        state.SkipWithError("the face finder's models or the face networks are not installed");
        return false;
    }
    return true;
}

// The verified detections of the frame, found once.
const std::vector<VFaceResult>& detections(benchmark::State& state)
{
    static std::map<std::pair<int, int>, std::vector<VFaceResult>> found;
    const auto key = std::make_pair(int(state.range(0)), int(state.range(1)));
    auto it = found.find(key);
    if (it == found.end()) {
        VMultiViewFaceDLib d(data_folder);
        it = found.emplace(key, d.find_faces_mview_verify(picture(state), -0.25, 0.0, true)).first;
    }
    return it->second;
}

// Answers the points computed beforehand for each rectangle.
class GivenPoints : public VFFInitBase
{
public:
    VFeaturesResultBase init_points(const VImage&, const HLXVisionLib::VRect& rect) const override
    {
        for (const auto& p : points)
            if (p.first.center == rect.center)
                return p.second;
        return VFeaturesResultBase();
    }
    using VFFInitBase::init_points;
    std::vector<std::pair<HLXVisionLib::VRect, VFeaturesResultBase>> points;
};

void BM_FindFaces(benchmark::State& state)
{
    if (!ready(state))
        return;
    auto image = std::make_shared<const VImage>(picture(state));
    int found = 0;
    for (auto _ : state) {
        auto session = engine()->new_session(image);
        FaceFinderResults results;
        session->find_faces(&results);
        found = results.inq_n_faces();
    }
    state.counters["faces_found"] = found;
}

void BM_PartDetection(benchmark::State& state)
{
    if (!ready(state))
        return;
    static VMultiViewFaceDLib d(data_folder);
    std::size_t found = 0;
    for (auto _ : state)
        found = d.find_faces_mview_verify(picture(state), -0.25, 0.0, true).size();
    state.counters["faces_found"] = double(found);
}

// Once per engine: a detector made on the data folder.
void BM_DetectorMade(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        VMultiViewFaceDLib d(data_folder);
        benchmark::DoNotOptimize(d.inq_no_filters());
    }
}

void BM_PartInitialiser(benchmark::State& state)
{
    if (!ready(state))
        return;
    static VFFInitFaceMesh mesh(data_folder);
    static bool loaded = (mesh.init(), mesh.inq_ready());
    if (!loaded) {
        state.SkipWithError("the face mesh is not installed");
        return;
    }
    const auto& faces = detections(state);
    for (auto _ : state)
        for (const VFaceResult& f : faces)
            benchmark::DoNotOptimize(mesh.init_points(picture(state), f.rect));
    state.counters["faces_found"] = double(faces.size());
}

void BM_PartCascade(benchmark::State& state)
{
    if (!ready(state))
        return;
    static VFFInitFaceMesh mesh(data_folder);
    static bool loaded = (mesh.init(), mesh.inq_ready());
    const auto models = VCascadedRegressionModelFile::load_models(data_folder + "/cr/cr_refine_mp_jr_mr_er.bin.bin");
    if (!loaded || models.empty()) {
        state.SkipWithError("the face mesh or the landmark cascade is not installed");
        return;
    }
    auto given = std::make_shared<GivenPoints>();
    for (const VFaceResult& f : detections(state))
        given->points.emplace_back(f.rect, mesh.init_points(picture(state), f.rect));
    std::vector<std::shared_ptr<VCascadedRegressionModelBase>> refiners(models.begin() + 1, models.end());
    auto image = std::make_shared<const VImage>(picture(state));
    VCascadedRegressionSession session(models[0], image, given, refiners);
    for (auto _ : state)
        for (const VFaceResult& f : detections(state))
            benchmark::DoNotOptimize(session.inq_face_result(f, 999));
    state.counters["faces_found"] = double(detections(state).size());
}

void BM_PartCompletion(benchmark::State& state)
{
    if (!ready(state))
        return;
    std::shared_ptr<VFaceShapeModelBase> side;
    try {
        side = VFaceShapeModelBase::create_from_file(data_folder + "/cr/sm51.bin");
    } catch (const std::exception&) {
    }
    static VFFInitFaceMesh mesh(data_folder);
    static bool loaded = (mesh.init(), mesh.inq_ready());
    if (!side || !loaded) {
        state.SkipWithError("the side shape model or the face mesh is not installed");
        return;
    }
    std::vector<HLXVisionLib::VPoint2DVec> starts;
    for (const VFaceResult& f : detections(state)) {
        HLXVisionLib::VPoint2DVec p = mesh.init_points(picture(state), f.rect).features;
        p.resize(51);
        starts.push_back(p);
    }
    for (auto _ : state)
        for (const auto& p : starts)
            benchmark::DoNotOptimize(side->inq_fill_missing(p, 7));
    state.counters["faces_found"] = double(starts.size());
}

// The reference pair: the face box network's search and the face mesh on
// each box it finds.
void BM_FaceBoxesAndMesh(benchmark::State& state)
{
    if (!ready(state))
        return;
    static FaceBoxDetector boxes(data_folder);
    static FaceMeshEstimator mesh(data_folder);
    if (!boxes.load() || !mesh.load()) {
        state.SkipWithError("the face networks are not installed");
        return;
    }
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<FaceBox> b = boxes.detect(picture(state));
        for (const FaceBox& box : b) {
            FaceMesh m;
            mesh.estimate(picture(state), box, m);
            benchmark::DoNotOptimize(m);
        }
        found = b.size();
    }
    state.counters["faces_found"] = double(found);
}

void frames(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 0}) {
        b->Args({2, 1, threads});
        b->Args({0, 1, threads});
        b->Args({0, 5, threads});
        b->Args({1, 1, threads});
        b->Args({1, 5, threads});
        b->Args({3, 0, threads});
    }
    b->ArgNames({"frame", "faces", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_FindFaces)->Apply(frames);
BENCHMARK(BM_PartDetection)->Apply(frames);
BENCHMARK(BM_DetectorMade)->Args({2, 1, 1})->ArgNames({"frame", "faces", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PartInitialiser)->Apply(frames);
BENCHMARK(BM_PartCascade)->Apply(frames);
BENCHMARK(BM_PartCompletion)->Apply(frames);
BENCHMARK(BM_FaceBoxesAndMesh)->Apply(frames);
BENCHMARK_MAIN();
