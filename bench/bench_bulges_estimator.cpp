// The bulge tracer on a 4000 x 3000 photograph: a blurred random texture
// with filled figures over it. Two workloads, each on 1, 2, 4 and 8 threads
// (the run on 1 thread is the serial run the others are measured against):
//   - TenContours: 10 open contours of 30 segments (80 pixels each) down the
//     edges of 10 wavy bands, traced by trace_contour over the OpenMP team
//     with a static schedule, the loop trace_all_contours runs per person;
//   - Person: trace_all_contours on the standing person enlarged 4 times and
//     drawn from its own body polygons (its whole warp outline), the warped
//     model's bulges cleared before each pass.
// Wall-clock time; the counter "segments" gives the segments traced per
// pass.
#include <benchmark/benchmark.h>

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BulgesEstimator.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

constexpr int kW = 4000, kH = 3000;

cv::Mat texture()
{
    cv::Mat m(kH, kW, CV_8UC3);
    cv::RNG rng(7);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(m, m, cv::Size(0, 0), 4.0);
    return m;
}

void fill(cv::Mat* image, const VContour& polygon)
{
    std::vector<cv::Point> p;
    for (unsigned int k = 0; k < polygon.inq_no_points(); ++k)
        p.emplace_back(static_cast<int>(std::lround(polygon.inq_point(k).x * 16.0)),
                       static_cast<int>(std::lround(polygon.inq_point(k).y * 16.0)));
    if (p.size() >= 3)
        cv::fillPoly(*image, std::vector<std::vector<cv::Point>>{p}, cv::Scalar(120, 160, 215), cv::LINE_8, 4);
}

// The wavy right edge of band i.
double band_edge(int i, double y)
{
    return 300.0 + 360.0 * i + 14.0 * std::sin(y / 90.0 + i);
}

struct TenContours {
    ImageData data{nullptr};
    std::vector<VContour> contours;
    TenContours()
    {
        cv::Mat picture = texture();
        for (int i = 0; i < 10; ++i) {
            VContour band(true), contour(false);
            band.add_point(VPoint2D(band_edge(i, 0.0) - 180.0, 0.0));
            for (double y = 0.0; y <= kH; y += 4.0)
                band.add_point(VPoint2D(band_edge(i, y), y));
            band.add_point(VPoint2D(band_edge(i, kH) - 180.0, kH));
            fill(&picture, band);
            for (int k = 0; k <= 30; ++k)
                contour.add_point(VPoint2D(300.0 + 360.0 * i, 200.0 + 80.0 * k));
            contours.push_back(contour);
        }
        data.set_original_image(VImage(picture, true));
    }
};

// The standing person of the tests, enlarged 4 times.
std::vector<VPoint2D> person_points()
{
    std::vector<VPoint2D> p{{200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370},
                            {150, 205}, {135, 290}, {125, 370}, {200, 380}, {232, 390}, {238, 510},
                            {242, 630}, {168, 390}, {162, 510}, {158, 630}};
    for (VPoint2D& q : p)
        q = VPoint2D(4.0 * q.x + 1000.0, 4.0 * q.y);
    return p;
}

struct Person {
    ImageData data{nullptr};
    BodyModels originals, warped;
    int segments = 0;
    Person()
    {
        auto* model =
            new BodyModel(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(person_points())), nullptr);
        model->init_curve_sets();
        model->compute_curve_stats();
        model->update_curve_sets();
        for (BodyCurve* c : model->inq_curves())
            c->reset_visibility_partition();
        originals.push_back(model);
        warped.push_back(model->clone_to_new_without_skin_map());
        cv::Mat picture = texture();
        const VContourVec polygons = model->inq_body_polygons();
        for (unsigned int i = 0; i < polygons.inq_size(); ++i)
            fill(&picture, polygons[i]);
        data.set_original_image(VImage(picture, true));
        for (const VContour& c : model->inq_body_contours_for_warp())
            segments += c.inq_no_points() > 1 ? static_cast<int>(c.inq_no_points()) - 1 : 0;
    }
};

TenContours& ten_contours()
{
    static TenContours scene;
    return scene;
}

Person& person()
{
    static Person scene;
    return scene;
}

void BM_TenContours(benchmark::State& state)
{
    TenContours& scene = ten_contours();
    const BulgesEstimator estimator(&scene.data, nullptr, nullptr);
    const int before = VInqMaxThreads();
    VSetThreadNumber(static_cast<unsigned int>(state.range(0)));
    const int n = static_cast<int>(scene.contours.size());
    for (auto _ : state) {
        std::vector<VContour> markup(n), estimated(n);
        std::vector<VArray> distances(n), positions(n);
#pragma omp parallel for schedule(static)
        for (int j = 0; j < n; ++j)
            estimator.trace_contour(scene.contours[j], &markup[j], &estimated[j], &distances[j], &positions[j]);
        benchmark::DoNotOptimize(estimated.data());
    }
    VSetThreadNumber(static_cast<unsigned int>(before));
    state.counters["segments"] = 300;
}

void BM_Person(benchmark::State& state)
{
    Person& scene = person();
    BulgesEstimator estimator(&scene.data, &scene.originals, &scene.warped);
    const int before = VInqMaxThreads();
    VSetThreadNumber(static_cast<unsigned int>(state.range(0)));
    for (auto _ : state) {
        scene.warped[0]->inq_bulges()->clear();
        estimator.trace_all_contours();
        benchmark::DoNotOptimize(scene.warped[0]->inq_bulges()->inq_size());
    }
    VSetThreadNumber(static_cast<unsigned int>(before));
    state.counters["segments"] = scene.segments;
}

}  // namespace

BENCHMARK(BM_TenContours)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Person)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
