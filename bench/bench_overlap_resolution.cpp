// The overlap resolution of four persons (BodyModelsPrioritiesSetter built
// from a project, without a stored order: bone polygons, every overlap
// within a person and between persons, sorting, graphs and the side-view
// rule). Beside it, Boost.Geometry's intersection and area of the same
// polygon pairs: every pair of valid bone polygons of one person, the pairs
// the setter examines, with the polygons built beforehand.
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

using BPoint = boost::geometry::model::d2::point_xy<double>;
using BPolygon = boost::geometry::model::polygon<BPoint>;

// Four persons, the first two close enough to overlap, the third with its
// forearms crossed, the fourth seen from the side; their curves laid out by
// the unit prior.
std::unique_ptr<BodyModelProject> make_project()
{
    const std::vector<VPoint2D> standing = {
        {200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370}, {150, 205}, {135, 290},
        {125, 370}, {200, 380}, {232, 390}, {238, 510}, {242, 630}, {168, 390}, {162, 510}, {158, 630},
    };
    auto project = std::make_unique<BodyModelProject>(VImage(800, 1700, 3));
    const double offsets[] = {0.0, 150.0, 600.0, 1100.0};
    for (int k = 0; k < 4; ++k) {
        std::vector<VPoint2D> p = standing;
        if (k == 2) {
            p[4] = VPoint2D(230, 290);
            p[5] = VPoint2D(160, 300);
            p[7] = VPoint2D(170, 290);
            p[8] = VPoint2D(240, 300);
        } else if (k == 3) {
            p[3] = VPoint2D(225, 205);
            p[4] = VPoint2D(228, 290);
            p[5] = VPoint2D(232, 370);
            p[6] = VPoint2D(205, 205);
            p[7] = VPoint2D(200, 290);
            p[8] = VPoint2D(196, 370);
        }
        for (VPoint2D& q : p)
            q = VPoint2D(q.x + offsets[k], q.y + 10.0 * k);
        auto m = std::make_unique<BodyModel>(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)),
                                             project.get());
        m->init_curve_sets();
        m->compute_curve_stats();
        m->update_curve_sets();
        project->inq_body_models()->push_back(m.release());
    }
    return project;
}

BPolygon to_boost(const VContour& c)
{
    BPolygon out;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        boost::geometry::append(out.outer(), BPoint(c.inq_point(i).x, c.inq_point(i).y));
    boost::geometry::correct(out);
    return out;
}

void BM_OverlapResolution_FourPersons(benchmark::State& state)
{
    auto project = make_project();
    int found = 0;
    for (auto _ : state) {
        BodyModelsPrioritiesSetter setter(project.get(), false);
        found = setter.inq_no_pairwise_intersections();
        benchmark::DoNotOptimize(found);
    }
    state.counters["intersections"] = found;
}
BENCHMARK(BM_OverlapResolution_FourPersons)->Unit(benchmark::kMillisecond);

void BM_BoostIntersectionArea_SamePairs(benchmark::State& state)
{
    auto project = make_project();
    std::vector<std::vector<BPolygon>> persons;
    for (unsigned int p = 0; p < project->inq_no_body_models(); ++p) {
        const BodyModel* m = project->inq_body_model(p);
        std::vector<BPolygon> valid;
        for (unsigned int b = 0; b < 15; ++b) {
            const VContour c = m->inq_bone_polygon(b, false, false);
            if (c.inq_no_points() >= 3 && m->inq_skeleton()->inq_edge(b)->valid)
                valid.push_back(to_boost(c));
        }
        persons.push_back(valid);
    }
    int pairs = 0;
    for (auto _ : state) {
        double total = 0.0;
        pairs = 0;
        for (const std::vector<BPolygon>& valid : persons)
            for (size_t i = 0; i < valid.size(); ++i)
                for (size_t j = i + 1; j < valid.size(); ++j) {
                    std::vector<BPolygon> out;
                    boost::geometry::intersection(valid[i], valid[j], out);
                    for (const BPolygon& q : out)
                        total += boost::geometry::area(q);
                    ++pairs;
                }
        benchmark::DoNotOptimize(total);
    }
    state.counters["pairs"] = pairs;
}
BENCHMARK(BM_BoostIntersectionArea_SamePairs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
