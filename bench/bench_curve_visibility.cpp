// Curve visibility of a four-person project (BodyModelsCurveVisibilitySetter
// under the global order, as the project runs it after every change of the
// order): four overlapping persons in different poses with faces, one of
// them leaving the picture. Beside it, Boost.Geometry's within of the same
// sample points a brute-force check would test: every curve sampled at
// parameter steps of 0.005, each sample against the occluders that reach
// its bones (nearer overlapping bone polygons, the torso for arms behind a
// spine, the middle-joint polygons of sets further forward, the faces, the
// rectangles around the picture), stopping at the first that holds it.
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsCurveVisibilitySetter.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Graphs/VPriority.h"

#include <boost/geometry.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// Bones are numbered through all persons: bone b of person p has the global index p * bones + b,
// so person 2's bone 8 is 38. The polygons, the order and the occluder lists below all rely on
// this numbering.
constexpr int persons = 4;
constexpr int bones = 15;

using Point = boost::geometry::model::d2::point_xy<double>;
using Polygon = boost::geometry::model::polygon<Point>;

// Returns the 16 joints of person k. Each k bends other limbs away from a common standing pose,
// and the whole figure is then shifted, so the persons overlap without coinciding.
std::vector<VPoint2D> pose(int k)
{
    std::vector<VPoint2D> p = {
        {200, 100}, {200, 160}, {200, 200}, {250, 205}, {265, 290}, {275, 370}, {150, 205}, {135, 290},
        {125, 370}, {200, 380}, {232, 390}, {238, 510}, {242, 630}, {168, 390}, {162, 510}, {158, 630},
    };
    if (k == 0) {
        p[4] = VPoint2D(315, 190);
        p[5] = VPoint2D(370, 140);
    } else if (k == 1) {
        p[7] = VPoint2D(150, 290);
        p[8] = VPoint2D(235, 255);
    } else if (k == 2) {
        p[11] = VPoint2D(270, 500);
        p[12] = VPoint2D(300, 610);
        p[8] = VPoint2D(105, 360);
    } else {
        p[4] = VPoint2D(262, 330);
        p[5] = VPoint2D(250, 520);
        p[7] = VPoint2D(138, 330);
        p[8] = VPoint2D(150, 520);
    }
    // The common pose spans x from 125 to 275, which is 150 wide, so a step of 110 makes
    // neighbours overlap. Joint 0 of person 2 moves from (200, 100) to (420, 116).
    for (VPoint2D& q : p)
        q = VPoint2D(q.x + 110.0 * k, q.y + 8.0 * k);
    return p;
}

// Persons, depth order and picture rectangle. Each benchmark constructs its own, and the inputs
// and the seed are fixed, so both work on the same persons under the same order.
struct Scene {
    BodyModels models;
    VPriority order;
    VRect image;

    Scene()
    {
        for (int k = 0; k < persons; ++k) {
            auto* m = new BodyModel(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(pose(k))), nullptr);
            m->init_curve_sets();
            m->compute_curve_stats();
            m->update_curve_sets();
            // The face is a seven-sided outline about the midpoint of joints 0 and 1, with half
            // axes 17 and 24. For person 0 the centre is (200, 130) and the first point (217,
            // 130).
            const VPoint2D c = (m->inq_skeleton()->inq_vertex_position(0) + m->inq_skeleton()->inq_vertex_position(1)) * 0.5;
            VPoint2DVec f;
            for (int i = 0; i < 7; ++i)
                f.push_back(VPoint2D(c.x + 17.0 * std::cos(2.0 * M_PI * i / 7), c.y + 24.0 * std::sin(2.0 * M_PI * i / 7)));
            m->set_face_feature_points(f);
            models.push_back(m);
        }
        // The order is a permutation of the 60 global bone indices. The shuffle mixes bones of
        // different persons, so a person can be in front with one limb and behind with another.
        std::vector<double> items(persons * bones);
        for (int i = 0; i < persons * bones; ++i)
            items[static_cast<size_t>(i)] = i;
        std::mt19937 rng(7u);
        std::shuffle(items.begin(), items.end(), rng);
        order = VPriority(VArray(items));
        // Four persons give a width of 110 * 3 + 240 = 570, centred so that the rectangle starts
        // at the origin. Joints at y = 630 and beyond lie below its lower edge at 600, which
        // brings the surrounding rectangles into play.
        const double w = 110.0 * (persons - 1) + 240.0, h = 600.0;
        image = VRect(VPoint2D(w / 2, h / 2), w, h, 0.0);
    }
};

// Boost's default polygon is closed and clockwise, so the first point is appended again and
// correct() turns the ring if needed; within() relies on both. An empty contour gives an empty
// polygon, which holds no point.
Polygon boost_polygon(const VContour& c)
{
    Polygon p;
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        boost::geometry::append(p.outer(), Point(c.inq_point(i).x, c.inq_point(i).y));
    if (c.inq_no_points() > 0)
        boost::geometry::append(p.outer(), Point(c.inq_point(0).x, c.inq_point(0).y));
    boost::geometry::correct(p);
    return p;
}

// Every curve's samples with the occluders that reach its bones.
struct Samples {
    // points and occluders run in parallel, with one entry per curve at the same index; count is
    // the sum of all the sample numbers.
    std::vector<std::vector<Point>> points;
    std::vector<std::vector<Polygon>> occluders;
    long count = 0;

    explicit Samples(Scene& s)
    {
        const VContourVec polys = s.models.inq_bone_polygons();
        const int n = static_cast<int>(polys.inq_size());
        // pos inverts the order: it gives a global bone index its place, and a later place is
        // nearer the viewer. If the order starts with 17, pos[17] is 0 and that bone lies behind
        // all others.
        std::vector<int> pos(static_cast<size_t>(n), -1);
        for (size_t p = 0; p < s.order.inq_order().size(); ++p)
            pos[static_cast<size_t>(s.order.inq_order()[p])] = static_cast<int>(p);
        std::vector<std::vector<Polygon>> of(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            const size_t uk = static_cast<size_t>(k);
            // The overlap test keeps out polygons that could not hold a sample near bone k, which
            // spares the timed loop useless tests.
            for (int l = 0; l < n; ++l)
                if (l != k && pos[static_cast<size_t>(l)] > pos[uk] && polys[uk].inq_polygons_overlap(polys[static_cast<unsigned int>(l)]))
                    of[uk].push_back(boost_polygon(polys[static_cast<unsigned int>(l)]));
            // Bones 4 to 7 are the arms and bone 8 is the spine. The spine's owner q may be the
            // arm's own person, so a torso also hides its own arms when they are further back.
            if (k % bones >= 4 && k % bones <= 7)
                for (int q = 0; q < persons; ++q)
                    if (pos[uk] < pos[static_cast<size_t>(q * bones + 8)])
                        of[uk].push_back(
                            boost_polygon(s.models[static_cast<unsigned int>(q)]->inq_curve_set(2)->inq_bone_polygons_extended(0.0, 0.1)[0]));
            for (int q = 0; q < persons; ++q) {
                BodyModel* other = s.models[static_cast<unsigned int>(q)];
                for (const BodyCurveSet* set : other->inq_curve_sets()) {
                    // A set stands as far forward as its foremost bone. With bones at places 12
                    // and 40, front is 40, and a bone at 30 counts as behind the joint polygon.
                    // The flag lets the first bone set the value; a set without bones keeps 0 and
                    // hides nothing.
                    int front = 0;
                    bool any = false;
                    for (const SkeletonEdge* e : set->inq_bones()) {
                        const int at = pos[static_cast<size_t>(q * bones + other->inq_skeleton()->inq_edge_index(e->name))];
                        front = any ? std::max(front, at) : at;
                        any = true;
                    }
                    const VContour joint = set->inq_intervening_polygon();
                    // Fewer than three points enclose no area, so such a joint polygon is left
                    // out.
                    if (pos[uk] < front && joint.inq_no_points() >= 3)
                        of[uk].push_back(boost_polygon(joint));
                }
                // Faces are taken without regard to the order: a bone that overlaps a face, even
                // its own person's, gets it as an occluder.
                const VContour face = other->inq_face()->inq_face_boundary();
                if (polys[uk].inq_polygons_overlap(face))
                    of[uk].push_back(boost_polygon(face));
            }
            // Four rectangles of twice the picture's size frame it. Here big is 1140 x 1200; the
            // upper one is centred at y = 300 - 900 = -600 and reaches from -1200 to 0, just
            // touching the picture's edge.
            const VRect big = s.image.inq_rescale_height_width(2.0);
            for (const VPoint2D& d : {VPoint2D(0, -0.75 * big.height), VPoint2D(0, 0.75 * big.height),
                                      VPoint2D(-0.75 * big.width, 0), VPoint2D(0.75 * big.width, 0)}) {
                VRect r = big;
                r.center = VPoint2D(big.center.x + d.x, big.center.y + d.y);
                const VContour side(r);
                if (polys[uk].inq_polygons_overlap(side))
                    of[uk].push_back(boost_polygon(side));
            }
        }
        for (int p = 0; p < persons; ++p) {
            BodyModel* m = s.models[static_cast<unsigned int>(p)];
            for (BodyCurve* c : m->inq_curves()) {
                std::vector<Polygon> occ;
                // A curve collects the occluders of each bone that lists it. Two bones sharing an
                // occluder add it twice.
                for (int b = 0; b < bones; ++b) {
                    const std::vector<BodyCurve*> reach = m->inq_curves(static_cast<unsigned int>(b), false);
                    if (std::find(reach.begin(), reach.end(), c) != reach.end())
                        for (const Polygon& q : of[static_cast<size_t>(p * bones + b)])
                            occ.push_back(q);
                }
                std::vector<Point> pts;
                // Samples sit in the middle of their steps: the first at 0.0025, the last of a
                // single spline at 0.9975. None falls on a whole parameter value.
                for (int i = 0; i < 200 * c->params.no_splines; ++i) {
                    const VPoint2D q = c->spline.inq_position((i + 0.5) * 0.005);
                    pts.push_back(Point(q.x, q.y));
                }
                count += static_cast<long>(pts.size());
                points.push_back(pts);
                occluders.push_back(occ);
            }
        }
    }
};

void BM_CurveVisibilityFourPersons(benchmark::State& state)
{
    Scene s;
    for (auto _ : state) {
        // The setter receives just the models, the order and the rectangle, so finding the
        // occluders is part of the measured time, unlike in the Boost benchmark.
        BodyModelsCurveVisibilitySetter::update_curve_visibility(&s.models, s.order, s.image, 0.3, 0.0);
        benchmark::DoNotOptimize(s.models[0u]->inq_curves()[0]->visibility);
    }
    state.counters["curves"] = static_cast<double>(s.models.inq_curves().size());
}
BENCHMARK(BM_CurveVisibilityFourPersons)->Unit(benchmark::kMillisecond);

void BM_BoostWithinOfTheSamples(benchmark::State& state)
{
    Scene s;
    // Sampling and polygon building stay outside the timed loop, which measures containment tests
    // alone.
    const Samples samples(s);
    for (auto _ : state) {
        long hidden = 0;
        for (size_t c = 0; c < samples.points.size(); ++c)
            for (const Point& p : samples.points[c])
                for (const Polygon& q : samples.occluders[c])
                    if (boost::geometry::within(p, q)) {
                        // A hidden sample ends at its first hit, while a visible one is tested
                        // against its whole list and so costs the most.
                        ++hidden;
                        break;
                    }
        benchmark::DoNotOptimize(hidden);
    }
    state.counters["samples"] = static_cast<double>(samples.count);
}
BENCHMARK(BM_BoostWithinOfTheSamples)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
