// The face detector's searches beside the detectors it stands with, on the
// same frames: 1000 x 1000 and 6000 x 4000 grey-noise frames holding 0, 1
// or 5 copies of the astronaut's face (an 160-pixel square cut around her
// marked forehead and chin, enlarged to a quarter of the shorter side for
// one face, to a tenth for five). Beside them: the face box network's
// any-roll search, dlib's frontal detector, OpenCV's Haar frontal cascade
// (detectMultiScale), and one filter of the bank against dlib's detector
// of that filter on the same picture. The verified search and the click
// search (at the frame's centre) run on the same frames. range(0) is the frame (0: 1000 x
// 1000, 1: 6000 x 4000), range(1) the faces, range(2) the OpenCV threads
// (0: all). The detector's own searches run on the caller's thread.
#include "HLXFaceLib/Detection/VFaceDetectorFileCode.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"

#include "bench/bench_face_support.h"

#include <benchmark/benchmark.h>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>
#include <dlib/serialize.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <memory>
#include <string>
#include <vector>

using HLXFaceLib::VFaceResult;
using HLXFaceLib::VMultiViewFaceDLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VString;

namespace {

const char* const cascade_path = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

bool ready(benchmark::State& state, const cv::Mat& picture)
{
    const int threads = int(state.range(2));
    cv::setNumThreads(threads > 0 ? threads : cv::getNumberOfCPUs());
    if (picture.empty()) {
        state.SkipWithError("astronaut.png (python3-skimage) is missing");
        return false;
    }
    return true;
}

std::unique_ptr<VMultiViewFaceDLib> detector(benchmark::State& state)
{
    try {
        return std::make_unique<VMultiViewFaceDLib>(VString(KY_DATA_DIR));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

void counters(benchmark::State& state, std::size_t found)
{
    state.counters["faces_found"] = static_cast<double>(found);
    state.counters["threads"] = state.range(2) > 0 ? state.range(2) : cv::getNumberOfCPUs();
}

// A search of the detector on the frame of the state's arguments, in
// colour or made grey beforehand.
template <typename Search>
void run_search(benchmark::State& state, Search search, bool grey = false)
{
    cv::Mat bgr = facebench::astronaut_face_frame(int(state.range(0)), int(state.range(1)));
    if (!ready(state, bgr))
        return;
    auto d = detector(state);
    if (!d)
        return;
    if (grey)
        cv::cvtColor(bgr, bgr, cv::COLOR_BGR2GRAY);
    const VImage picture(bgr, !grey);
    std::size_t found = 0;
    for (auto _ : state)
        found = search(*d, picture).size();
    counters(state, found);
}

void BM_FindFacesMview(benchmark::State& state)
{
    run_search(state, [](VMultiViewFaceDLib& d, const VImage& p) { return d.find_faces_mview(p, -0.25); });
}

// The face finder sessions' search: verified, rectangles improved.
void BM_FindFacesMviewVerify(benchmark::State& state)
{
    run_search(state,
               [](VMultiViewFaceDLib& d, const VImage& p) { return d.find_faces_mview_verify(p, -0.25, 0.0, true); });
}

// The face markup's click search at the frame's centre (the face of one,
// the middle face of five).
void BM_FindFaceFromClick(benchmark::State& state)
{
    run_search(state, [](VMultiViewFaceDLib& d, const VImage& p) {
        const HLXVisionLib::VPoint2D centre(p.inq_no_cols() / 2.0, p.inq_no_rows() / 2.0);
        std::vector<VFaceResult> out;
        const VFaceResult r = d.find_face_from_click(p, centre, 0, nullptr);
        if (!r.inq_is_empty())
            out.push_back(r);
        return out;
    });
}

void BM_FindFacesThorough(benchmark::State& state)
{
    run_search(state, [](VMultiViewFaceDLib& d, const VImage& p) { return d.find_faces_thorough(p, -0.5, -1000); });
}

void BM_FaceBoxNetwork(benchmark::State& state)
{
    const cv::Mat bgr = facebench::astronaut_face_frame(int(state.range(0)), int(state.range(1)));
    if (!ready(state, bgr))
        return;
    if (!HLXFaceLib::FaceBoxDetector::s_inq_installed(VString(KY_DATA_DIR))) {
        state.SkipWithError("the face networks are not installed");
        return;
    }
    HLXFaceLib::FaceBoxDetector boxes{VString(KY_DATA_DIR)};
    const VImage picture(bgr, true);
    boxes.detect(picture);
    std::size_t found = 0;
    for (auto _ : state)
        found = boxes.detect(picture).size();
    counters(state, found);
}

void BM_DlibFrontal(benchmark::State& state)
{
    const cv::Mat bgr = facebench::astronaut_face_frame(int(state.range(0)), int(state.range(1)));
    if (!ready(state, bgr))
        return;
    dlib::frontal_face_detector frontal = dlib::get_frontal_face_detector();
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    std::size_t found = 0;
    for (auto _ : state)
        found = frontal(dlib::cv_image<unsigned char>(grey)).size();
    counters(state, found);
}

void BM_HaarCascade(benchmark::State& state)
{
    const cv::Mat bgr = facebench::astronaut_face_frame(int(state.range(0)), int(state.range(1)));
    if (!ready(state, bgr))
        return;
    cv::CascadeClassifier cascade;
    if (!cascade.load(cascade_path)) {
        state.SkipWithError("no Haar frontal cascade (opencv-data)");
        return;
    }
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Rect> found;
    for (auto _ : state)
        cascade.detectMultiScale(grey, found, 1.1, 3, 0, cv::Size(40, 40));
    counters(state, found.size());
}

// One filter of the bank (F at 0) on a grey picture, pyramid included.
void BM_OneFilterScan(benchmark::State& state)
{
    run_search(
        state,
        [](VMultiViewFaceDLib& d, const VImage& p) {
            std::vector<dlib::rect_detection> found;
            d.process_image(p);
            d.find_faces_internal(&found, "F", 0, 0.0, 1.0, 0);
            return found;
        },
        true);
}

// dlib's detector of the same filter file on the same picture.
void BM_OneFilterDlib(benchmark::State& state)
{
    const cv::Mat bgr = facebench::astronaut_face_frame(int(state.range(0)), int(state.range(1)));
    if (!ready(state, bgr))
        return;
    HLXFaceLib::VFaceDetectorComponent::Detector one;
    try {
        dlib::deserialize(std::string(KY_DATA_DIR) + "/data/" + HLXFaceLib::VFaceDetectorFileCode::s_file_name("F", 0)) >>
            one;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    std::vector<dlib::rect_detection> found;
    for (auto _ : state)
        one(dlib::cv_image<unsigned char>(grey), found, 0.0);
    counters(state, found.size());
}

void frames(benchmark::internal::Benchmark* b)
{
    for (const int size : {0, 1})
        for (const int faces : {0, 1, 5})
            for (const int threads : {1, 0})
                b->Args({size, faces, threads});
    b->Unit(benchmark::kMillisecond)->MinTime(0.05);
}

}  // namespace

BENCHMARK(BM_FindFacesMview)->Apply(frames);
BENCHMARK(BM_FindFacesMviewVerify)->Apply(frames);
BENCHMARK(BM_FindFacesThorough)->Apply(frames);
BENCHMARK(BM_FindFaceFromClick)->Apply(frames);
BENCHMARK(BM_FaceBoxNetwork)->Apply(frames);
BENCHMARK(BM_DlibFrontal)->Apply(frames);
BENCHMARK(BM_HaarCascade)->Apply(frames);
BENCHMARK(BM_OneFilterScan)->Apply(frames);
BENCHMARK(BM_OneFilterDlib)->Apply(frames);
BENCHMARK_MAIN();
