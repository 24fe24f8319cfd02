// One step of a face slider in the face section, as every move of the
// slider costs it in the engine: the control set on the subject's face and
// the face effects rendered for the right canvas's 2560 x 1440 view of a
// 6000 x 4000 photograph (the face into the retextured picture, the
// retextured picture's changed rows, the warped display picture), on 1
// thread and on all cores. Reported only: the face editor here is the
// least one, so the figure is mostly the display warp of the view.
#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Model/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModelProject.h"
#include "BodySculpting/Model/ImageData.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/core.hpp>

#include <memory>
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

}  // namespace

BENCHMARK_MAIN();
