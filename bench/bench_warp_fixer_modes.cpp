// The warp fixer's modes on a 6000 x 4000 photograph with one person
// (the test body's standing figure scaled by 6), on 1 thread and on all
// cores:
//   BM_InsideBodyMap              the inside-body map (the persons' body
//                                 polygons grown by 1.2 pixels, filled, the
//                                 one-pixel frame set) handed to the line
//                                 estimator as its exclusion mask
//   BM_InsideBodyMapFillPolyOpenCV cv::fillPoly of the same grown polygons
//                                 and the frame, the floor for that work
//   BM_PatchCommandRecalculation  one brush patch pushed with 20 regions in
//                                 place: the model update, the warp solved
//                                 again and the right canvas rendered
//   BM_BrushReset                 the controller's reset after a brush
//                                 command with 20 regions in place (the
//                                 index map refreshed, the body's mask
//                                 set); "copied_MB" counts the index map
//                                 bytes copied per reset
//   BM_BrushResetIndexMapCopy     a plain copy of the same index map (what
//                                 each reset paid when it copied the map)
//   BM_RegionContourTrace         a region drawing retracing its contours
//                                 (two blobs, one with a hole)
//   BM_RegionContourFindContoursOpenCV cv::findContours (RETR_CCOMP,
//                                 CHAIN_APPROX_NONE) of the same mask
#include "Source/ConstrainedWarping/CommandAddBrushPatch.h"
#include "Source/ConstrainedWarping/DrawConstraintRegion.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"
#include "Source/Session/KYBodySession.h"

#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"
#include "bench/bench_edit_scene.h"
#include "bench/bench_qt_main.h"

#include <QUndoStack>

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;

void use_threads(const benchmark::State& state)
{
    omp_set_num_threads(state.range(0) ? omp_get_num_procs() : 1);
}

HLXVisionLib::VCharCompressedArray mask_of(const cv::Mat& m)
{
    const HLXVisionLib::VImage image(m.data, static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols), 1);
    return HLXVisionLib::VCharCompressedArray(image, HLXVisionLib::VRect::image_rect(m.cols, m.rows));
}

cv::Mat box(cv::Rect r)
{
    cv::Mat m = cv::Mat::zeros(kH, kW, CV_8UC1);
    cv::rectangle(m, r, 255, cv::FILLED);
    return m;
}

// A controller on a scratch settings store with its canvas items and the
// photograph with its person as the open document.
struct Scene : benchedit::EditScene
{
    KYBodyModeEditConstraints* mode = nullptr;

    Scene() : benchedit::EditScene(QSizeF(1200, 800))
    {
        cv::Mat picture(kH, kW, CV_8UC3);
        for (int y = 0; y < kH; ++y)
            picture.row(y).setTo(cv::Scalar(40 + (y / 7) % 200, 90, 140));
        open_picture_with_person(picture, 50.0, false);
    }

    KYBodyModeEditConstraints* enter()
    {
        if (mode)
            return mode;
        mode = enter_right_mode<KYBodyModeEditConstraints>("EDIT_CONSTRAINTS");
        main->new_canvas_image(main->inq_left_canvas(), HLXVisionLib::VRect());
        return mode;
    }

    ~Scene()
    {
        if (mode)
            mode->end_mode(HLXVisionLib::VString("EDIT_SHAPE"));
    }
};

std::unique_ptr<Scene>& scene_holder()
{
    return benchqt::scene_holder<Scene>();
}

Scene& scene()
{
    if (!scene_holder())
        scene_holder().reset(new Scene());
    return *scene_holder();
}

void BM_InsideBodyMap(benchmark::State& state)
{
    use_threads(state);
    KYBodyModeEditConstraintsMarkup markup(scene().main.get());
    for (auto _ : state) {
        markup.calculate_inside_body_polygon_map();
        benchmark::DoNotOptimize(markup.inq_inside_body_map().inq_data_ptr());
    }
    state.counters["inside"] = static_cast<double>(cv::countNonZero(markup.inq_inside_body_map().to_cv_mat_uchar(false)));
}
BENCHMARK(BM_InsideBodyMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_InsideBodyMapFillPolyOpenCV(benchmark::State& state)
{
    use_threads(state);
    HLXVisionLib::VContourVec contours;
    for (const HLXVisionLib::VContourVec& person :
         scene().main->inq_session()->inq_project()->inq_body_models()->inq_body_polygons())
        for (const HLXVisionLib::VContour& c : person)
            contours.push_back(c);
    std::vector<std::vector<cv::Point>> polygons;
    for (const HLXVisionLib::VContour& c : contours.inq_dilate_contours(1.2)) {
        std::vector<cv::Point> poly;
        for (unsigned int i = 0; i < c.inq_no_points(); ++i)
            poly.emplace_back(cvRound(c.inq_point(i).x), cvRound(c.inq_point(i).y));
        if (poly.size() >= 3)
            polygons.push_back(poly);
    }
    cv::Mat map(kH, kW, CV_8UC1);
    for (auto _ : state) {
        map.setTo(0);
        for (const auto& poly : polygons)
            cv::fillPoly(map, std::vector<std::vector<cv::Point>>{poly}, 1);
        cv::rectangle(map, cv::Rect(0, 0, kW, kH), 1, 1);
        benchmark::DoNotOptimize(map.data);
    }
    state.counters["inside"] = static_cast<double>(cv::countNonZero(map));
}
BENCHMARK(BM_InsideBodyMapFillPolyOpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PatchCommandRecalculation(benchmark::State& state)
{
    use_threads(state);
    Scene& s = scene();
    KYBodyModeEditConstraints* mode = s.enter();
    if (!mode) {
        state.SkipWithError("the warp fixer did not start");
        return;
    }
    KYBodyConstrainedWarpingInterface* interface = mode->inq_constrained_warping_interface();
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* constraints = interface->inq_warp_constraint_manager_interface();
    // 20 regions: boxes in a band across the top and right of the picture.
    while (interface->inq_constraint_count() < 20) {
        const int k = interface->inq_constraint_count();
        constraints->add_constraint(mask_of(box(cv::Rect(100 + (k % 10) * 560, 100 + (k / 10) * 400, 300, 250))));
    }
    interface->update_model();
    const HLXVisionLib::VCharCompressedArray stroke = mask_of(box(cv::Rect(4500, 2500, 400, 300)));
    QUndoStack* stack = s.main->inq_undo_stack();
    for (auto _ : state) {
        interface->push_wrapped_command(new CommandAddBrushPatch(interface, {}, stroke));
        state.PauseTiming();
        stack->undo();
        state.ResumeTiming();
    }
    state.counters["regions"] = interface->inq_constraint_count();
}
BENCHMARK(BM_PatchCommandRecalculation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The scene's controller with 20 regions, null when the warp fixer did
// not start.
KYBodyConstrainedWarpingInterface* interface_with_regions()
{
    KYBodyModeEditConstraints* mode = scene().enter();
    if (!mode)
        return nullptr;
    KYBodyConstrainedWarpingInterface* interface = mode->inq_constrained_warping_interface();
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* constraints = interface->inq_warp_constraint_manager_interface();
    while (interface->inq_constraint_count() < 20) {
        const int k = interface->inq_constraint_count();
        constraints->add_constraint(mask_of(box(cv::Rect(100 + (k % 10) * 560, 100 + (k / 10) * 400, 300, 250))));
    }
    interface->update_model();
    return interface;
}

void BM_BrushReset(benchmark::State& state)
{
    use_threads(state);
    KYBodyConstrainedWarpingInterface* interface = interface_with_regions();
    if (!interface) {
        state.SkipWithError("the warp fixer did not start");
        return;
    }
    const std::shared_ptr<HLXVisionLib::VWarpConstraintManager> manager =
        interface->inq_warp_constraint_manager_interface()->inq_warp_constraint_manager();
    double copied = 0.0, map_bytes = 0.0;
    for (auto _ : state) {
        interface->reset_exclusion_mask();
        const HLXVisionLib::VArray& held = interface->inq_constraint_index_map();
        const HLXVisionLib::VArray& live = manager->inq_constraint_index_map();
        map_bytes = static_cast<double>(live.inq_no_rows()) * live.inq_no_cols() * sizeof(double);
        if (held.inq_data_ptr() != live.inq_data_ptr())
            copied += static_cast<double>(held.inq_no_rows()) * held.inq_no_cols() * sizeof(double);
        benchmark::DoNotOptimize(held.inq_data_ptr());
    }
    state.counters["copied_MB"] = copied / 1e6 / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["map_MB"] = map_bytes / 1e6;
}
BENCHMARK(BM_BrushReset)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BrushResetIndexMapCopy(benchmark::State& state)
{
    use_threads(state);
    KYBodyConstrainedWarpingInterface* interface = interface_with_regions();
    if (!interface) {
        state.SkipWithError("the warp fixer did not start");
        return;
    }
    const HLXVisionLib::VArray& live =
        interface->inq_warp_constraint_manager_interface()->inq_warp_constraint_manager()->inq_constraint_index_map();
    for (auto _ : state) {
        HLXVisionLib::VArray copy = live;
        benchmark::DoNotOptimize(copy.inq_data_ptr());
    }
    state.counters["map_MB"] = static_cast<double>(live.inq_no_rows()) * live.inq_no_cols() * sizeof(double) / 1e6;
}
BENCHMARK(BM_BrushResetIndexMapCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Two blobs, the larger with a hole.
cv::Mat region_mask()
{
    cv::Mat m = cv::Mat::zeros(kH, kW, CV_8UC1);
    cv::ellipse(m, cv::Point(2000, 2000), cv::Size(900, 1300), 20, 0, 360, 255, cv::FILLED);
    cv::circle(m, cv::Point(2000, 2000), 300, 0, cv::FILLED);
    cv::rectangle(m, cv::Rect(4200, 800, 1200, 900), 255, cv::FILLED);
    return m;
}

void BM_RegionContourTrace(benchmark::State& state)
{
    use_threads(state);
    const cv::Mat m = region_mask();
    auto region = HLXVisionLib::VConstrainedWarpRegionBase::create_constraint(mask_of(m), "Translation");
    DrawConstraintRegion drawing(region, nullptr);
    for (auto _ : state) {
        drawing.constrained_region_changed();
        benchmark::DoNotOptimize(drawing.inq_external_contours().inq_size());
    }
    state.counters["outer"] = drawing.inq_external_contours().inq_size();
}
BENCHMARK(BM_RegionContourTrace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RegionContourFindContoursOpenCV(benchmark::State& state)
{
    use_threads(state);
    const cv::Mat m = region_mask();
    for (auto _ : state) {
        std::vector<std::vector<cv::Point>> found;
        std::vector<cv::Vec4i> hierarchy;
        cv::Mat work = m.clone();
        cv::findContours(work, found, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_RegionContourFindContoursOpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The controller and its canvases go before the application.
    return benchqt::run(argc, argv, [] { scene_holder().reset(); });
}
