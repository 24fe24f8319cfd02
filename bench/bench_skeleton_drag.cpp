// One step of a joint drag in the skeleton markup stage, as every mouse
// move costs it: the joint move command (two skeleton copies, the joint
// pinned, the positioner's update of the unpinned joints), its redo
// (merged into the open step on the undo stack), and the repaint of the
// skeleton overlay into a 2560 x 1440 picture of the view of a 24 MP
// photograph. Peers in the same run: the bare positioner update and the
// bare overlay paint. And the click search of the face markup on a
// faceless picture of messi5's size enlarged twice (as the stage searches
// it), so that every candidate size is tried, against dlib's detector run
// bare on the same 133 x 133 crops.
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/KYBodyDrawSkeleton.h"
#include "Source/Modes/CommandSkeletonMoveVertex.h"
#include "Source/Modes/KYBodyModeMarkupSkeleton.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "bench/bench_qt_main.h"

#include <benchmark/benchmark.h>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUndoStack>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

using BodySculpting::Skeleton;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

constexpr int widget_w = 2560, widget_h = 1440;
constexpr int picture_w = 6000, picture_h = 4000;

struct Scene {
    std::unique_ptr<KYBodyMain> main;
    std::unique_ptr<KYBodyModeMarkupSkeleton> mode;
    std::unique_ptr<VQCanvas> canvas;
    KYBodyDrawSkeleton* overlay = nullptr;
    QImage target{widget_w, widget_h, QImage::Format_ARGB32_Premultiplied};
    VPoint2D elbow;
};

std::unique_ptr<Scene>& scene_holder()
{
    return benchqt::scene_holder<Scene>();
}

Scene& scene()
{
    std::unique_ptr<Scene>& held = scene_holder();
    if (held)
        return *held;
    held = std::make_unique<Scene>();
    Scene& sc = *held;
    sc.main = std::make_unique<KYBodyMain>(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false);
    cv::Mat picture(picture_h, picture_w, CV_8UC3);
    cv::randu(picture, cv::Scalar(40, 40, 40), cv::Scalar(200, 200, 200));
    sc.main->inq_session()->set_project(
        std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(picture, true)));
    HLXFaceLib::VFaceResult face;
    face.rect = VRect(VPoint2D(3000, 800), 360, 360, 0.0);
    sc.main->inq_session()->inq_project()->add_new_body(face);
    sc.mode = std::make_unique<KYBodyModeMarkupSkeleton>(sc.main.get());
    sc.elbow = sc.main->inq_session()->inq_current_skeleton()->inq_vertex_position(4);
    sc.canvas = std::make_unique<VQCanvas>();
    sc.canvas->resize(widget_w, widget_h);
    sc.canvas->set_view_bounds(QRectF(0, 0, picture_w, picture_h));
    sc.canvas->fit_bounds_to_view();
    sc.overlay = new KYBodyDrawSkeleton();
    sc.overlay->set_editable(true);
    sc.overlay->image_rect = VRect::image_rect(picture_w, picture_h);
    sc.canvas->add(sc.overlay);
    return sc;
}

void paint_overlay(Scene& sc)
{
    const BodySculpting::BodyModel* body = sc.main->inq_session()->inq_current_body_model();
    sc.overlay->set_skeleton(*body->inq_skeleton());
    sc.overlay->belly_button = body->inq_belly_button();
    sc.target.fill(Qt::transparent);
    QPainter painter(&sc.target);
    sc.canvas->paint(&painter);
}

void BM_SkeletonDragStep(benchmark::State& state)
{
    Scene& sc = scene();
    QUndoStack* stack = sc.main->inq_undo_stack();
    stack->clear();
    int k = 0;
    for (auto _ : state) {
        const double a = 0.05 * (k++ % 100);
        const VPoint2D to = sc.elbow + VPoint2D(40.0 * std::cos(a), 40.0 * std::sin(a));
        stack->push(new CommandSkeletonMoveVertex(sc.mode.get(), 4, to, false));
        paint_overlay(sc);
        benchmark::DoNotOptimize(sc.target.constBits());
    }
    state.counters["steps"] = stack->count();
}
BENCHMARK(BM_SkeletonDragStep)->Unit(benchmark::kMillisecond);

void BM_UpdateSkeletonPointsPeer(benchmark::State& state)
{
    Scene& sc = scene();
    const BodySculpting::BodyModelProject* project = sc.main->inq_session()->inq_project();
    const Skeleton start = *sc.main->inq_session()->inq_current_skeleton();
    const VRect rect = project->inq_image_data()->inq_original_image_rect();
    int k = 0;
    for (auto _ : state) {
        Skeleton s = start;
        const double a = 0.05 * (k++ % 100);
        s.set_vertex_position_pinned(4, sc.elbow + VPoint2D(40.0 * std::cos(a), 40.0 * std::sin(a)));
        benchmark::DoNotOptimize(project->inq_skeleton_positioner()->update_skeleton_points(s, rect));
    }
}
BENCHMARK(BM_UpdateSkeletonPointsPeer)->Unit(benchmark::kMillisecond);

void BM_OverlayPaintPeer(benchmark::State& state)
{
    Scene& sc = scene();
    for (auto _ : state) {
        paint_overlay(sc);
        benchmark::DoNotOptimize(sc.target.constBits());
    }
}
BENCHMARK(BM_OverlayPaintPeer)->Unit(benchmark::kMillisecond);

// --- The click search ----------------------------------------------------------------

struct Faces {
    cv::Mat search;
    std::unique_ptr<HLXFaceLib::VMultiViewFaceDLib> detector;
    // The centre: eight candidate sizes fit around it.
    VPoint2D click{548.0, 342.0};
};

Faces* faces()
{
    static std::unique_ptr<Faces> f;
    if (f)
        return f.get();
    f = std::make_unique<Faces>();
    f->search = cv::Mat(684, 1096, CV_8UC3);
    cv::randu(f->search, cv::Scalar(0, 0, 0), cv::Scalar(255, 255, 255));
    cv::GaussianBlur(f->search, f->search, cv::Size(0, 0), 2.0);
    try {
        f->detector = std::make_unique<HLXFaceLib::VMultiViewFaceDLib>(KY_DATA_DIR);
    } catch (...) {
        f.reset();
        return nullptr;
    }
    return f.get();
}

void BM_ClickSearch(benchmark::State& state)
{
    Faces* f = faces();
    if (!f) {
        state.SkipWithError("no shape predictor");
        return;
    }
    const HLXVisionLib::VImage image(f->search, true);
    const VPoint2D click = f->click;
    for (auto _ : state) {
        VRect guess;
        const HLXFaceLib::VFaceResult r = f->detector->find_face_from_click(image, click, 80, &guess);
        if (!r.inq_is_empty())
            state.SkipWithError("a face in the noise: the crops differ from the peer's");
        benchmark::DoNotOptimize(r);
    }
    state.counters["sizes"] = static_cast<double>(f->detector->inq_search_sizes(image.inq_no_cols(), image.inq_no_rows(), click, 80).size());
}
BENCHMARK(BM_ClickSearch)->Unit(benchmark::kMillisecond);

void BM_DlibOnTheSameCropsPeer(benchmark::State& state)
{
    Faces* f = faces();
    if (!f) {
        state.SkipWithError("no shape predictor");
        return;
    }
    const HLXVisionLib::VImage image(f->search, true);
    const VPoint2D click = f->click;
    const std::vector<int> sizes = f->detector->inq_search_sizes(image.inq_no_cols(), image.inq_no_rows(), click, 80);
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    cv::Mat grey;
    cv::cvtColor(f->search, grey, cv::COLOR_BGR2GRAY);
    for (auto _ : state) {
        for (int s : sizes) {
            const double k = 133.0 / s;
            cv::Mat m = (cv::Mat_<double>(2, 3) << k, 0.0, 66.0 - k * click.x, 0.0, k, 66.0 - k * click.y);
            cv::Mat crop;
            cv::warpAffine(grey, crop, m, cv::Size(133, 133));
            dlib::cv_image<unsigned char> img(crop);
            std::vector<dlib::rect_detection> dets;
            detector(img, dets, -2.0);
            benchmark::DoNotOptimize(dets.data());
        }
    }
}
BENCHMARK(BM_DlibOnTheSameCropsPeer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // A scratch settings store, and the build's data folder.
    QTemporaryDir settings_dir;
    const auto prepare = [&settings_dir] {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName("Nimbrel");
        QCoreApplication::setApplicationName("KelvaryBodyBench");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromUtf8(KY_DATA_DIR), true));
    };
    // The canvas is a widget and the controller owns QObjects: both go
    // before the application.
    return benchqt::run(argc, argv, [] { scene_holder().reset(); }, prepare);
}
