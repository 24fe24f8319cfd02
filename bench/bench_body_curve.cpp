// A body curve's two coordinate conversions over 10,000 points, point by
// point and as one list, with the bone frame cached, beside cv::perspectiveTransform applying the frame's
// homography to the same points. The curve lies on a tilted bone with both
// ends joined to their neighbours (a true projective quad) and a knot table
// taken from an unevenly spaced spline, so the inverse table lookup is
// exercised too.
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <random>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

const int no_points = 10000;

struct Scene {
    Skeleton skeleton;
    BodyCurve curve{nullptr};
    std::vector<VPoint2D> image_points;
    std::vector<VPoint2D> bone_points;
    std::vector<cv::Point2d> cv_points;
    cv::Mat to_unit;
    cv::Mat from_unit;

    Scene()
    {
        skeleton.add_vertex("a", VPoint2D(120, 140), true);
        skeleton.add_vertex("b", VPoint2D(230, 260), true);
        skeleton.add_vertex("c", VPoint2D(250, 420), true);
        skeleton.add_vertex("d", VPoint2D(300, 520), true);
        skeleton.add_edge("upper", "a", "b");
        skeleton.add_edge("lower", "b", "c");
        skeleton.add_edge("foot", "c", "d");
        BodyCurveParams p;
        p.bone_name = "lower";
        p.no_splines = 15;
        p.left_of_bone = true;
        p.type = neither_perp;
        p.start_parameter = -0.05;
        p.end_parameter = 1.05;
        curve.initialise(skeleton.inq_edge("lower"), p);
        curve.set_unit_distance_from_bone_by_bone_length(skeleton.inq_edge("lower")->inq_length());
        std::vector<VPoint2D> knots;
        for (int i = 0; i <= 15; ++i)
            knots.push_back(curve.inq_image_coords(VPoint2D(15.0 * std::pow(i / 15.0, 1.3), 1.0 + 0.1 * std::sin(i))));
        curve.spline = VCubicSplineCurve2D(knots, false);
        curve.update_offsets_from_spline();

        std::mt19937 rng(3);
        std::uniform_real_distribution<double> along(-1.0, 16.0), across(-0.5, 2.0);
        for (int i = 0; i < no_points; ++i) {
            bone_points.emplace_back(along(rng), across(rng));
            image_points.push_back(curve.inq_image_coords(bone_points.back()));
            cv_points.emplace_back(image_points.back().x, image_points.back().y);
        }
        to_unit = homography(curve.inq_transform_to_unit_square());
        from_unit = homography(curve.inq_transform_from_unit_square());
    }

    static cv::Mat homography(const VTransform2DProj& t)
    {
        cv::Mat h(3, 3, CV_64F);
        const VArray m = t.inq_homography_matrix();
        for (int i = 0; i < 9; ++i)
            h.at<double>(i / 3, i % 3) = m.inq_data_ptr()[i];
        return h;
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_BoneCoords(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        double sum = 0.0;
        for (const VPoint2D& p : s.image_points) {
            const VPoint2D uv = s.curve.inq_bone_coords(p);
            sum += uv.x + uv.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * no_points);
}
BENCHMARK(BM_BoneCoords);

void BM_ImageCoords(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        double sum = 0.0;
        for (const VPoint2D& uv : s.bone_points) {
            const VPoint2D p = s.curve.inq_image_coords(uv);
            sum += p.x + p.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * no_points);
}
BENCHMARK(BM_ImageCoords);

// The list forms, which refresh the frame once and reuse the output's
// storage.
void BM_BoneCoordsList(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<VPoint2D> uv;
    for (auto _ : state) {
        s.curve.inq_bone_coords(s.image_points, &uv);
        benchmark::DoNotOptimize(uv.data());
    }
    state.SetItemsProcessed(state.iterations() * no_points);
}
BENCHMARK(BM_BoneCoordsList);

void BM_ImageCoordsList(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<VPoint2D> points;
    for (auto _ : state) {
        s.curve.inq_image_coords(s.bone_points, &points);
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * no_points);
}
BENCHMARK(BM_ImageCoordsList);

// The peer: one homography applied to every point, into a reused buffer.
void BM_CvPerspectiveTransform(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<cv::Point2d> out(s.cv_points.size());
    for (auto _ : state) {
        cv::perspectiveTransform(s.cv_points, out, s.to_unit);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * no_points);
}
BENCHMARK(BM_CvPerspectiveTransform);

}  // namespace

BENCHMARK_MAIN();
