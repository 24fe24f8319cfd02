// One step of a face slider in the face section, as every move of the
// slider costs it:
// - BM_FaceSliderStep: the control set on the subject's face and the face
//   effects rendered for the right canvas's 2560 x 1440 view of a 6000 x
//   4000 photograph (the face into the retextured picture, the retextured
//   picture's changed rows, the warped display picture), on 1 thread and on
//   all cores; the face there is a plain record (no face found), so it
//   renders as the photograph and the figure is mostly the display warp.
// - BM_FaceEditorStep: the face editor's own step on a real face found by
//   the face finder: astronaut.png enlarged to 4000 x 4000 in a 6000 x 4000
//   frame (a face about 800 pixels wide), the control moved and the face
//   region rendered through the retouch engine, for "smooth skin" (1001)
//   and "jaw" (1257), on 1 render thread and on one per core. Target: under
//   120 ms per step on all cores.
// - BM_BilateralFloor: cv::bilateralFilter (d 9) over the same face region,
//   the floor the step is measured against.
#include "Beautifier/FaceEditor/AutoMarkupDlgNoUi.h"
#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/FaceEditor/KYSimpleFaceFinder.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "tests/Beautifier/RealFaceEngineSupport.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

constexpr int kW = 6000, kH = 4000;
constexpr int kViewW = 2560, kViewH = 1440;
constexpr int kSmoothSkin = 1001;

struct Scene
{
    std::unique_ptr<BodyModelProject> project;
    std::unique_ptr<ImageManipulator> manipulator;
    VRect view;
};

Scene& scene()
{
    static Scene s = [] {
        HLXVisionLib::VQuietWarnings quiet;
        Scene out;
        cv::Mat picture(kH, kW, CV_8UC3);
        cv::randu(picture, cv::Scalar(30, 30, 30), cv::Scalar(220, 220, 220));
        out.project = std::make_unique<BodyModelProject>(HLXVisionLib::VImage(picture, true));
        std::vector<VPoint2D> p = bodytest::standing_points();
        for (VPoint2D& q : p)
            q = VPoint2D(3000 + 6.0 * (q.x - 200), 300 + 5.5 * q.y);
        auto person = bodytest::table_model(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)));
        for (BodyCurve* c : person->inq_curves())
            c->reset_visibility_partition();
        out.project->add_new_body(person.get());
        out.project->initialise_warped_body_models(false);
        out.manipulator = std::make_unique<ImageManipulator>(out.project.get());
        // One face in the face editor at the person's face rectangle (the
        // face editor counts rows from the bottom).
        const VRect face = out.project->inq_body_model(0)->inq_face()->inq_face_rect();
        KYSimpleFaceEditor::Face f;
        const double cx = face.center.x, cy = kH - face.center.y;
        f.rect = ZIntRect(ZIntVector2(int(cx - face.width / 2), int(cy - face.height / 2)),
                          ZIntVector2(int(cx + face.width / 2), int(cy + face.height / 2)));
        for (int k = 0; k < KYSimpleFaceEditor::no_points; ++k)
            f.points[k] = ZVector2(cx - 0.3 * face.width + (k % 7) * 0.1 * face.width,
                                   cy + 0.25 * face.height - (k / 7) * 0.2 * face.height);
        f.mesh_points = {ZVector2(cx - 20, cy), ZVector2(cx + 20, cy), ZVector2(cx, cy - 30), ZVector2(cx, cy + 30)};
        f.nonrigid = {true, true, true, true};
        f.inner_mouth = {0, 1};
        f.outer_mouth = {2};
        FaceManipulator* faces = out.manipulator->inq_face_manipulator();
        if (faces && faces->inq_face_editor())
            faces->inq_face_editor()->add_face(f);
        // The whole picture in the 2560 x 1440 view.
        const double scale = double(kViewH) / kH;
        out.project->inq_image_data()->resize_displayed_images(VRect(kViewW, kViewH), 1.0);
        out.view = VRect(VPoint2D(kW / 2.0, kH / 2.0), kViewW / scale, kViewH / scale, 0.0);
        out.manipulator->apply_photometric_pipeline_to_original_image(true, false, true, 0);
        return out;
    }();
    return s;
}

void BM_FaceSliderStep(benchmark::State& state)
{
    Scene& sc = scene();
    FaceManipulator* faces = sc.manipulator->inq_face_manipulator();
    if (!faces || !faces->inq_ky_face_editor_initialised() || !sc.manipulator->inq_image_warper()) {
        state.SkipWithError("no face or no warper");
        return;
    }
    const int previous = omp_get_max_threads();
    omp_set_num_threads(state.range(0) > 0 ? int(state.range(0)) : omp_get_num_procs());
    int value = 10;
    for (auto _ : state) {
        value = value >= 90 ? 10 : value + 1;
        faces->set_slider_value(0, kSmoothSkin, value);
        sc.manipulator->apply_ky_effects_for_display(sc.view, 0);
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(previous);
}
BENCHMARK(BM_FaceSliderStep)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The enlarged astronaut with her face found, in two face editors (one
// render thread, one per core), each rendered once (the engine set up),
// with hair processing off as the program runs it.
struct EditorScene
{
    // Hair processing off, as the program runs the engine.
    std::unique_ptr<realface::HairOff> hair_off = std::make_unique<realface::HairOff>();
    std::unique_ptr<realface::AppFolder> app;
    cv::Mat bgr;
    std::array<std::unique_ptr<KYSimpleFaceEditor>, 2> editors;
    ZIntRect region;
    std::string error;
};

EditorScene& editor_scene()
{
    static EditorScene s = [] {
        HLXVisionLib::VQuietWarnings quiet;
        EditorScene out;
        const std::string data = KY_DATA_DIR;
        out.error = realface::missing_data(data);
        if (!out.error.empty())
            return out;
        const cv::Mat small = cv::imread(std::string(KY_SKIMAGE_SAMPLES) + "/astronaut.png", cv::IMREAD_COLOR);
        if (small.empty()) {
            out.error = "astronaut.png is not installed";
            return out;
        }
        cv::Mat large;
        cv::resize(small, large, cv::Size(4000, 4000), 0, 0, cv::INTER_CUBIC);
        out.bgr = cv::Mat(kH, kW, CV_8UC3, cv::Scalar(128, 128, 128));
        large.copyTo(out.bgr(cv::Rect(1000, 0, 4000, 4000)));
        auto picture = std::make_shared<ZGeneralPixelMap>(kW, kH, zpf_bgra8);
        for (int y = 0; y < kH; ++y) {
            const cv::Vec3b* src = out.bgr.ptr<cv::Vec3b>(kH - 1 - y);
            unsigned char* dst = picture->inq_row(y);
            for (int x = 0; x < kW; ++x, dst += 4)
                dst[0] = src[x][0], dst[1] = src[x][1], dst[2] = src[x][2], dst[3] = 255;
        }
        out.app = std::make_unique<realface::AppFolder>(data);
        KYFaceFinderEngine::start(HLXVisionLib::VString(data));
        const HLXVisionLib::VImage image(*picture);
        HLXFaceLib::VMultiViewFaceDLib detector{HLXVisionLib::VString(data)};
        const std::vector<HLXFaceLib::VFaceResult> faces = detector.find_faces_mview_verify(image, -0.25, 0.0, true);
        if (faces.empty()) {
            out.error = "no face detected";
            return out;
        }
        for (int all = 0; all < 2; ++all) {
            auto editor = std::make_unique<KYSimpleFaceEditor>(beautyculture_western);
            editor->set_data_folder(ZFileLocation(QString::fromStdString(data), true));
            editor->set_no_render_threads(all ? omp_get_num_procs() : 1);
            editor->load_image(picture);
            KYSimpleFaceFinder finder(editor.get());
            AutoMarkupDlgNoUi reporter;
            if (!finder.find_features(reporter, faces[0], true)) {
                out.error = "the face finder found no features";
                return out;
            }
            editor->set_is_female(true);
            // The face region: the face's rectangle grown by a quarter.
            const ZIntRect f = editor->inq_face(0)->rect;
            const int gx = f.inq_width() / 4, gy = f.inq_height() / 4;
            out.region = ZIntRect(ZIntVector2(std::max(0, f.x0 - gx), std::max(0, f.y0 - gy)),
                                  ZIntVector2(std::min(kW, f.x1 + gx), std::min(kH, f.y1 + gy)));
            ZIntRect r = out.region;
            editor->render(r, 0, true, false, -1);
            if (!editor->inq_engine_holds_current_face()) {
                out.error = "the engine could not be set up on the face";
                return out;
            }
            out.editors[std::size_t(all)] = std::move(editor);
        }
        std::printf("face region %d x %d\n", out.region.inq_width(), out.region.inq_height());
        return out;
    }();
    return s;
}

// Args: the control id, 1 for one thread (0: all cores).
void BM_FaceEditorStep(benchmark::State& state)
{
    EditorScene& s = editor_scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const int id = int(state.range(0));
    const bool one = state.range(1) != 0;
    KYSimpleFaceEditor& editor = *s.editors[one ? 0 : 1];
    omp_set_num_threads(one ? 1 : omp_get_num_procs());
    int value = 40;
    for (auto _ : state) {
        value = value == 40 ? 60 : 40;
        editor.set_slider_value(id, value, 0);
        ZIntRect r = s.region;
        const std::shared_ptr<ZGeneralPixelMap> out = editor.render(r, 0, true, false, -1);
        benchmark::DoNotOptimize(out.get());
    }
    editor.set_slider_value(id, 0, 0);
    state.counters["target_ms"] = one ? 0.0 : 120.0;
}
BENCHMARK(BM_FaceEditorStep)
    ->ArgNames({"control", "one_thread"})
    ->Args({1001, 1})
    ->Args({1001, 0})
    ->Args({1257, 1})
    ->Args({1257, 0})
    ->Unit(benchmark::kMillisecond);

void BM_BilateralFloor(benchmark::State& state)
{
    EditorScene& s = editor_scene();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const int threads = state.range(0) ? 1 : omp_get_num_procs();
    cv::setNumThreads(threads);
    const ZIntRect& r = s.region;
    const cv::Mat face = s.bgr(cv::Rect(r.x0, kH - r.y1, r.inq_width(), r.inq_height()));
    cv::Mat out;
    for (auto _ : state) {
        cv::bilateralFilter(face, out, 9, 30.0, 9.0);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(-1);
}
BENCHMARK(BM_BilateralFloor)->ArgName("one_thread")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
