// The automatic line constraints as the application runs them, on a 24 MP
// photograph (opencv-doc's building.jpg enlarged to 6000 x 4000, grey):
//   - line detection as the interface runs it (detector, joining, scaling)
//     on the whole photograph, beside OpenCV's line segment detector on the
//     same picture (HoughLinesP on Canny edges where the packaged OpenCV has
//     no LSD); and on the reduced copy the application gives it (a quarter
//     of each side), scaled back;
//   - the estimate after a slider move through the worker: the copies of the
//     regions, estimator and warp, the three rounds on the worker's thread
//     and the take-over, under the constrained warp's benchmark mesh (15 000
//     vertices, 300 control points on a body outline drawn in at the waist),
//     the body's inside excluded (a byte map, as the markup hands it over),
//     at the threshold a slider value of 0.5 gives (0.05), on all cores.
//     Each run starts from no regions.
#include <benchmark/benchmark.h>

#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"

#include <QCoreApplication>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_body_scene.h"

using namespace HLXVisionLib;
using BodySculpting::AutomaticConstraintWorker;
using BodySculpting::ImageWarpConstraintManagerInterface;

namespace {

using benchscene::body_outline;
using benchscene::kH;
using benchscene::kW;
using benchscene::mesh_points;

// The photograph, grey; empty without opencv-doc.
const cv::Mat& photograph()
{
    static const cv::Mat grey = [] {
#ifdef KY_OPENCV_SAMPLES
        const std::string folder = KY_OPENCV_SAMPLES;
#else
        const std::string folder;
#endif
        const cv::Mat small = folder.empty() ? cv::Mat() : cv::imread(folder + "/building.jpg", cv::IMREAD_GRAYSCALE);
        cv::Mat big;
        if (!small.empty())
            cv::resize(small, big, cv::Size(kW, kH), 0, 0, cv::INTER_CUBIC);
        return big;
    }();
    return grey;
}

VImage image_of(const cv::Mat& grey)
{
    return VImage(grey.data, static_cast<unsigned int>(grey.rows), static_cast<unsigned int>(grey.cols), 1u);
}

void BM_DetectLines(benchmark::State& state)
{
    omp_set_num_threads(omp_get_num_procs());
    const cv::Mat& grey = photograph();
    if (grey.empty()) {
        state.SkipWithError("opencv-doc's building.jpg is not installed");
        return;
    }
    // range(0): 1 the whole photograph, 4 the reduced copy of a quarter side.
    const int reduce = static_cast<int>(state.range(0));
    cv::Mat picture = grey;
    if (reduce > 1)
        cv::resize(grey, picture, cv::Size(kW / reduce, kH / reduce), 0, 0, cv::INTER_AREA);
    const VImage image = image_of(picture);
    size_t found = 0;
    for (auto _ : state) {
        const VLineSegment2DVec lines = ImageWarpConstraintManagerInterface::s_find_lines(image, reduce);
        found = lines.inq_size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["lines"] = static_cast<double>(found);
}
BENCHMARK(BM_DetectLines)->ArgNames({"reduced"})->Arg(1)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// OpenCV's segment detector on the whole photograph; HoughLinesP on Canny
// edges where the packaged OpenCV has no LSD.
void BM_OpenCvLines(benchmark::State& state)
{
    const cv::Mat& grey = photograph();
    if (grey.empty()) {
        state.SkipWithError("opencv-doc's building.jpg is not installed");
        return;
    }
    bool lsd = true;
    size_t found = 0;
    for (auto _ : state) {
        std::vector<cv::Vec4f> segments;
        if (lsd) {
            try {
                cv::createLineSegmentDetector()->detect(grey, segments);
            } catch (const cv::Exception&) {
                lsd = false;
            }
        }
        if (!lsd) {
            cv::Mat edges;
            cv::Canny(grey, edges, 50, 150);
            std::vector<cv::Vec4i> hough;
            cv::HoughLinesP(edges, hough, 1, CV_PI / 180, 80, 40, 3);
            found = hough.size();
        } else {
            found = segments.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["lines"] = static_cast<double>(found);
    state.counters["lsd"] = lsd ? 1 : 0;
}
BENCHMARK(BM_OpenCvLines)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The outline drawn in towards the body's middle by up to 15 % at the
// waist, a bell over the height (a warp that no single affine map gives).
VPoint2DVec drawn_in(const VPoint2DVec& outline)
{
    VPoint2DVec moved;
    for (unsigned int k = 0; k < outline.inq_no_points(); ++k) {
        const VPoint2D& p = outline[k];
        const double bell = std::exp(-std::pow((p.y - 2000.0) / 900.0, 2.0));
        moved.push_back(VPoint2D(3000.0 + (p.x - 3000.0) * (1.0 - 0.15 * bell), p.y));
    }
    return moved;
}

void BM_EstimateAfterSliderMove(benchmark::State& state)
{
    omp_set_num_threads(omp_get_num_procs());
    const cv::Mat& grey = photograph();
    if (grey.empty()) {
        state.SkipWithError("opencv-doc's building.jpg is not installed");
        return;
    }
    ImageWarpConstraintManagerInterface constraints(VRect(VPoint2D(kW / 2.0, kH / 2.0), kW, kH, 0));
    cv::Mat reduced;
    cv::resize(grey, reduced, cv::Size(kW / 4, kH / 4), 0, 0, cv::INTER_AREA);
    constraints.install_detected_lines(ImageWarpConstraintManagerInterface::s_find_lines(image_of(reduced), 4.0));
    const VPoint2DVec cps = body_outline();
    cv::Mat inside = cv::Mat::zeros(kH, kW, CV_8UC1);
    std::vector<cv::Point> outline;
    for (unsigned int k = 0; k < cps.inq_no_points(); ++k)
        outline.push_back(cv::Point(static_cast<int>(cps.inq(k).x), static_cast<int>(cps.inq(k).y)));
    cv::fillPoly(inside, std::vector<std::vector<cv::Point>>{outline}, 1);
    // Handed over as the markup hands its map: a byte map shared by the
    // estimator and its copies.
    constraints.set_exclusion_map(std::make_shared<const VImage>(image_of(inside)));
    auto mls = std::make_shared<VTransform2DConstrainedMLSAff>(constraints.inq_warp_constraint_manager());
    mls->set_input_control_points(cps);
    mls->set_input_mesh_points(mesh_points());
    mls->preprocess();
    mls->set_output_control_points(drawn_in(cps));
    mls->inq_output_mesh_points();
    constraints.set_transformation_pointer(mls);
    constraints.set_automatic_constraint_threshold(static_cast<double>(0.05f));
    AutomaticConstraintWorker& worker = constraints.inq_automatic_worker();
    const AutomaticConstraintWorker::State start = worker.inq_state();
    int regions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        worker.restore(start);
        mls->inq_output_mesh_points();
        state.ResumeTiming();
        worker.request_estimate();
        worker.wait_for_estimate();
        state.PauseTiming();
        regions = constraints.inq_warp_constraint_manager()->inq_no_constraints();
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(constraints.inq_detected_lines().inq_size());
    state.counters["regions"] = regions;
}
BENCHMARK(BM_EstimateAfterSliderMove)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // The worker hands its results over through the event queue.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
