// The person's outlines and polygons: the warp contour list (its order and
// counts are what bulge records index), the legs joined to the torso, the
// twenty body polygons, the full body polygon and the overlap test, with
// areas, intersections, unions and containment checked against Shapely.
#include "BodySculpting/Model/BodyModel.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

void show_all(BodyModel& m)
{
    for (BodyCurve* c : m.inq_curves())
        c->reset_visibility_partition();
}

std::unique_ptr<BodyModel> shown(std::unique_ptr<BodyModel> m)
{
    show_all(*m);
    m->init_bone_priorities();
    return m;
}

// The standing person with the left hand on the belly: the left lower arm
// lies across the torso.
bodytest::Skeleton hand_on_belly()
{
    return bodytest::skeleton_with({{5, VPoint2D(205, 300)}});
}

void expect_same_points(const VContour& a, const VContour& b)
{
    ASSERT_EQ(a.inq_no_points(), b.inq_no_points());
    for (unsigned int i = 0; i < a.inq_no_points(); ++i) {
        EXPECT_NEAR(a.inq_point(i).x, b.inq_point(i).x, 1e-12);
        EXPECT_NEAR(a.inq_point(i).y, b.inq_point(i).y, 1e-12);
    }
}

VContour points_of(const VContour& c, unsigned int first, unsigned int count)
{
    VContour out(false);
    for (unsigned int i = first; i < first + count; ++i)
        out.add_point(c.inq_point(i));
    return out;
}

// What one warp contour is made of: curve n of set s (its whole contour),
// or the bridge between two curves of set s.
struct Piece {
    unsigned int set;
    int curve;  // -1: the bridge over the middle joint
    unsigned int points;
};

std::string wkt(const VContour& c)
{
    std::ostringstream o;
    o.precision(17);
    o << "POLYGON ((";
    for (unsigned int i = 0; i <= c.inq_no_points(); ++i) {
        const VPoint2D& p = c.inq_point(i % c.inq_no_points());
        o << (i ? ", " : "") << p.x << " " << p.y;
    }
    o << "))";
    return o.str();
}

bool share_vertex(const VContour& a, const VContour& b)
{
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        for (unsigned int j = 0; j < b.inq_no_points(); ++j)
            if (a.inq_point(i) == b.inq_point(j))
                return true;
    return false;
}

double rel(double a, double b)
{
    return std::fabs(a - b) / std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

}  // namespace

TEST(BodyModelOutlines, WarpContoursInTheirFixedOrder)
{
    auto m = shown(bodytest::standing_model());
    const VContourVec w = m->inq_body_contours_for_warp(nullptr);
    // Left arm L, R; right arm L, R; spine L, R; left leg L, R; right leg L,
    // R. Every limb side runs upper curve, bridge, lower curve; the spine's
    // sides carry the upper leg curves joined on (so the left leg's left
    // list and the right leg's right list lose their first contour).
    const std::vector<Piece> golden = {
        {1, 2, 16}, {1, -1, 10}, {1, 0, 16}, {1, 3, 16}, {1, -1, 10}, {1, 1, 16},
        {0, 2, 16}, {0, -1, 10}, {0, 0, 16}, {0, 3, 16}, {0, -1, 10}, {0, 1, 16},
        {2, 0, 43}, {2, 1, 43},
        {4, -1, 10}, {4, 0, 16}, {4, 3, 16}, {4, -1, 10}, {4, 1, 16},
        {3, 2, 16}, {3, -1, 10}, {3, 0, 16}, {3, -1, 10}, {3, 1, 16},
    };
    ASSERT_EQ(w.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i) {
        SCOPED_TRACE(i);
        const Piece& g = golden[i];
        EXPECT_FALSE(w[i].inq_closed());
        ASSERT_EQ(w[i].inq_no_points(), g.points);
        if (g.curve >= 0) {
            const VContour c = m->inq_curve_set(g.set)->inq_curve(g.curve)->inq_contour();
            expect_same_points(points_of(w[i], 0, c.inq_no_points()), c);
        }
    }
    // The spine's left outline runs on, after the gap's midpoint, into the
    // left leg's left upper curve; its right one into the right leg's right
    // upper curve.
    const VContour spine_left = m->inq_curve_set(2)->inq_curve(0)->inq_contour();
    const VContour leg_left = m->inq_curve_set(4)->inq_curve(2)->inq_contour();
    const VPoint2D mid = (spine_left.inq_last_point() + leg_left.inq_point(0)) / 2.0;
    EXPECT_NEAR(w[12].inq_point(26).x, mid.x, 1e-12);
    EXPECT_NEAR(w[12].inq_point(26).y, mid.y, 1e-12);
    expect_same_points(points_of(w[12], 27, 16), leg_left);
    expect_same_points(points_of(w[13], 27, 16), m->inq_curve_set(3)->inq_curve(3)->inq_contour());
    // The bridges are the sets' own.
    expect_same_points(w[1], m->inq_curve_set(1)->inq_body_contours_for_warp(true)[1]);
    // A copy gives the same list.
    const BodyModel copy(*m);
    EXPECT_EQ(copy.inq_body_contours_for_warp(nullptr), w);
}

TEST(BodyModelOutlines, LegJoinsFollowTheHipsAndTheVisibility)
{
    auto m = shown(bodytest::standing_model());
    // Hips of a reference skeleton that are flipped: the left leg's right
    // outline continues the spine's right one, the right leg's left outline
    // its left one.
    const bodytest::Skeleton flipped = bodytest::skeleton_with({{10, VPoint2D(168, 390)}, {13, VPoint2D(232, 390)}});
    const VContourVec f = m->inq_body_contours_for_warp(&flipped);
    ASSERT_EQ(f.size(), 24u);
    ASSERT_EQ(f[12].inq_no_points(), 43u);
    expect_same_points(points_of(f[12], 27, 16), m->inq_curve_set(3)->inq_curve(2)->inq_contour());
    expect_same_points(points_of(f[13], 27, 16), m->inq_curve_set(4)->inq_curve(3)->inq_contour());
    // Left leg L keeps 3 contours, its R loses one; the right leg the other
    // way round.
    EXPECT_EQ(f[14].inq_no_points(), 16u);
    EXPECT_EQ(f[17].inq_no_points(), 10u);

    // The end of the spine's right curve hidden: join A does not happen, the
    // right leg's right outline keeps its first contour; join B still does.
    m->inq_curve_set(2)->inq_curve(1)->visibility.set_negative_region(24.0, 25.0);
    const VContourVec h = m->inq_body_contours_for_warp(nullptr);
    ASSERT_EQ(h.size(), 25u);
    EXPECT_EQ(h[12].inq_no_points(), 43u);
    EXPECT_EQ(h[13].inq_no_points(), 25u);
    expect_same_points(h[22], m->inq_curve_set(3)->inq_curve(3)->inq_contour());

    // A hidden start of the left leg's left upper curve stops join B too.
    m->inq_curve_set(4)->inq_curve(2)->visibility.set_negative_region(0.0, 1.0);
    const VContourVec both = m->inq_body_contours_for_warp(nullptr);
    EXPECT_EQ(both[12].inq_no_points(), 26u);

    // Without curve sets: nothing, and the model's warning.
    BodyModel bare(bodytest::standing_skeleton(), nullptr);
    visiontest::Messages msg;
    EXPECT_EQ(bare.inq_body_contours_for_warp(nullptr).size(), 0u);
    EXPECT_TRUE(msg.has("BodyModel::inq_curve -- curve index is not valid"));
    EXPECT_EQ(bare.inq_body_polygons().size(), 20u);
    EXPECT_EQ(bare.inq_full_body_polygon().inq_no_points(), 0u);
}

TEST(BodyModelOutlines, TwentyBodyPolygons)
{
    auto m = shown(bodytest::standing_model());
    const VContourVec p = m->inq_body_polygons();
    ASSERT_EQ(p.size(), 20u);
    // Bones 2 .. 14: the collar and pelvis bones (2, 3, 9, 10) carry no
    // curves.
    for (unsigned int bone = 2; bone <= 14; ++bone) {
        SCOPED_TRACE(bone);
        const bool curved = !(bone == 2 || bone == 3 || bone == 9 || bone == 10);
        EXPECT_EQ(p[bone - 2].inq_no_points() > 0, curved);
        if (curved)
            expect_same_points(p[bone - 2], m->inq_bone_polygon(bone, false, false));
    }
    for (unsigned int s = 0; s < 5; ++s)
        expect_same_points(p[13 + s], m->inq_curve_set(s)->inq_intervening_polygon());
    EXPECT_EQ(p[15].inq_no_points(), 0u);
    // Upper torso: the hull holds the face rectangle's corners 2 and 4 and
    // the arms' upper curve starts.
    const VContour& upper = p[18];
    EXPECT_TRUE(upper.inq_closed());
    EXPECT_TRUE(upper.inq_contains_point(m->inq_face()->inq_face_rect().inq_corner2()));
    EXPECT_TRUE(upper.inq_contains_point(m->inq_curve_set(0)->inq_curve(3)->inq_contour().inq_point(0)));
    EXPECT_TRUE(upper.inq_contains_point(m->inq_curve_set(2)->inq_curve(1)->inq_contour().inq_point(0)));
    const VContour& lower = p[19];
    EXPECT_TRUE(lower.inq_contains_point(m->inq_curve_set(2)->inq_curve(0)->inq_contour().inq_last_point()));
    EXPECT_TRUE(lower.inq_contains_point(m->inq_curve_set(4)->inq_curve(2)->inq_contour().inq_point(0)));

    // An invalid bone that carries no folded limb gives an empty polygon,
    // unless forced.
    m->inq_skeleton()->inq_edge(6u)->valid = false;
    EXPECT_EQ(m->inq_body_polygons()[4].inq_no_points(), 0u);
    EXPECT_EQ(m->inq_body_polygons().size(), 20u);
    EXPECT_GT(m->inq_bone_polygon(6, true, false).inq_no_points(), 0u);
    EXPECT_FALSE(m->inq_skeleton()->inq_edge(6u)->valid);
    EXPECT_GT(m->inq_bone_polygon(6, true, true).inq_no_points(), 0u);
    EXPECT_FALSE(m->inq_skeleton()->inq_edge(6u)->valid);
    EXPECT_EQ(m->inq_bone_polygons(false).size(), 15u);
}

TEST(BodyModelOutlines, FullBodyPolygonOfAConnectedPersonCoversEveryPiece)
{
    // A person whose pieces all meet is one outline around every piece (the
    // grouping itself is checked against Shapely below).
    auto m = shown(bodytest::standing_model());
    const VContour full = m->inq_full_body_polygon();
    ASSERT_GT(full.inq_no_points(), 0u);
    EXPECT_TRUE(full.inq_closed());
    for (const VContour& p : m->inq_body_polygons())
        if (p.inq_no_points() > 0) {
            EXPECT_GT(full.inq_intersection_area(p), 0.999 * p.inq_area());
        }
}

TEST(BodyModelOutlines, OverlapTestIsStrict)
{
    auto m = shown(bodytest::table_model(hand_on_belly()));
    const VContourVec p = m->inq_bone_polygons(false);
    // The left lower arm (6) over the spine (8).
    const double shared = p[6].inq_intersection_area(p[8]);
    ASSERT_GT(shared, 0.0);
    const double prop = std::max(shared / p[6].inq_area(), shared / p[8].inq_area());
    EXPECT_TRUE(m->inq_bone_polygons_overlap(6, 8, 1, prop * (1.0 - 1e-9)));
    EXPECT_FALSE(m->inq_bone_polygons_overlap(6, 8, 1, prop));
    EXPECT_FALSE(m->inq_bone_polygons_overlap(6, 8, 100, 0.0));
    // Bones far apart, or out of range.
    EXPECT_FALSE(m->inq_bone_polygons_overlap(7, 13, 0, -1.0));
    visiontest::Messages msg;
    EXPECT_FALSE(m->inq_bone_polygons_overlap(6, 15, 0, -1.0));
    EXPECT_EQ(msg.count(), 1u);
}

TEST(BodyModelOutlines, PolygonMeasuresAgainstShapely)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    // The standing person: its arms lie over the wide torso of the unit
    // prior, every polygon and dilated polygon is simple (as the overlay of
    // both libraries needs).
    auto m = shown(bodytest::standing_model());
    const VContourVec body = m->inq_body_polygons();
    const VContour full = m->inq_full_body_polygon();
    ASSERT_GT(full.inq_no_points(), 2u);
    for (const VContour& c : body) {
        ASSERT_FALSE(c.inq_self_intersects());
        ASSERT_FALSE(c.inq_dilate(1.0).inq_self_intersects());
    }

    kytest::ScratchDir dir;
    const std::string path = dir.path() + "/polygons.txt";
    std::ofstream out(path);
    std::vector<unsigned int> used;
    for (unsigned int i = 0; i < body.size(); ++i)
        if (body[i].inq_no_points() >= 3) {
            used.push_back(i);
            out << "P " << i << " " << wkt(body[i]) << "\n";
            out << "G " << i << " " << wkt(body[i].inq_dilate(1.0)) << "\n";
        }
    out << "F " << wkt(full) << "\n";
    const VRect box = full.inq_bounding_box();
    std::vector<VPoint2D> probes;
    for (int a = 0; a < 40; ++a)
        for (int b = 0; b < 40; ++b)
            probes.push_back(VPoint2D(box.inq_min_x() - 5 + (box.inq_max_x() - box.inq_min_x() + 10) * (a + 0.37) / 40,
                                      box.inq_min_y() - 5 + (box.inq_max_y() - box.inq_min_y() + 10) * (b + 0.61) / 40));
    char line[128];
    for (const VPoint2D& q : probes) {
        std::snprintf(line, sizeof line, "X %.17g %.17g\n", q.x, q.y);
        out << line;
    }
    out.close();
    ASSERT_GE(used.size(), 15u);

    const std::string script = kytest::source_dir() + "/tests/BodySculpting/Model/body_polygons_shapely.py";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {QString::fromStdString(script), QString::fromStdString(path)});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    std::string kind;
    int areas = 0, pairs = 0, inside = 0, merged = 0, overlapping = 0;
    while (in >> kind) {
        if (kind == "A") {
            unsigned int i;
            double a;
            in >> i >> a;
            EXPECT_LT(rel(body[i].inq_area(), a), 1e-6) << i;
            ++areas;
        } else if (kind == "I" || kind == "U") {
            unsigned int i, j;
            double a;
            in >> i >> j >> a;
            const double mine = kind == "I" ? body[i].inq_intersection_area(body[j]) : body[i].inq_union_area(body[j]);
            // Polygons that share a vertex (a leg polygon and the lower torso
            // hull through that leg curve's first point): there the overlay
            // differs from the exact clip by about 1.3e-6 (GEOS agrees with
            // the exact area to 1e-16), so those pairs get 1e-5.
            const double tol = share_vertex(body[i], body[j]) ? 1e-5 : 1e-6;
            EXPECT_LT(rel(mine, a), tol) << kind << " " << i << " " << j << ": " << mine << " vs " << a;
            if (kind == "I" && a > 1.0) {
                ++overlapping;
                // The overlap proportion of the two polygons.
                const double prop = std::max(a / body[i].inq_area(), a / body[j].inq_area());
                const double mine_prop = std::max(mine / body[i].inq_area(), mine / body[j].inq_area());
                EXPECT_LT(rel(mine_prop, prop), tol);
            }
            ++pairs;
        } else if (kind == "C") {
            int k, c;
            in >> k >> c;
            EXPECT_EQ(full.inq_point_inside(probes[k]), c == 1) << probes[k].x << " " << probes[k].y;
            inside += c;
        } else if (kind == "M") {
            double a;
            in >> a;
            EXPECT_LT(rel(full.inq_area(), a), 1e-6) << full.inq_area() << " vs " << a;
            ++merged;
        }
    }
    EXPECT_EQ(areas, static_cast<int>(used.size()));
    EXPECT_EQ(pairs, static_cast<int>(used.size() * (used.size() - 1)));
    EXPECT_EQ(merged, 1);
    EXPECT_GT(inside, 100);
    EXPECT_LT(inside, 1500);
    EXPECT_GT(overlapping, 5);

    // The overlap test measures the same polygons: bone polygons 6 and 8
    // (left lower arm, spine) are body polygons 4 and 6.
    const VContourVec bones = m->inq_bone_polygons(false);
    expect_same_points(bones[6], body[4]);
    expect_same_points(bones[8], body[6]);
}

TEST(BodyModelOutlines, DegeneratePeopleGiveFiniteOrEmptyResults)
{
    // Every joint on one point (no bone has a length, no curve a frame), and
    // a person whose curves lost their splines.
    std::vector<std::unique_ptr<BodyModel>> people;
    people.push_back(shown(bodytest::table_model(bodytest::skeleton_with({
        {0, VPoint2D(100, 100)}, {1, VPoint2D(100, 100)}, {2, VPoint2D(100, 100)}, {3, VPoint2D(100, 100)},
        {4, VPoint2D(100, 100)}, {5, VPoint2D(100, 100)}, {6, VPoint2D(100, 100)}, {7, VPoint2D(100, 100)},
        {8, VPoint2D(100, 100)}, {9, VPoint2D(100, 100)}, {10, VPoint2D(100, 100)}, {11, VPoint2D(100, 100)},
        {12, VPoint2D(100, 100)}, {13, VPoint2D(100, 100)}, {14, VPoint2D(100, 100)}, {15, VPoint2D(100, 100)}}))));
    people.push_back(shown(bodytest::standing_model()));
    for (BodyCurve* c : people.back()->inq_curves())
        c->spline = VCubicSplineCurve2D();
    for (const auto& m : people) {
        const auto finite = [](const VContour& c) {
            for (unsigned int i = 0; i < c.inq_no_points(); ++i)
                if (!std::isfinite(c.inq_point(i).x) || !std::isfinite(c.inq_point(i).y))
                    return false;
            return true;
        };
        for (const VContour& c : m->inq_body_contours_for_warp(nullptr))
            EXPECT_TRUE(finite(c));
        for (const VContour& c : m->inq_additional_contours_for_warp(nullptr))
            EXPECT_TRUE(finite(c));
        const VContourVec body = m->inq_body_polygons();
        EXPECT_EQ(body.size(), 20u);
        for (const VContour& c : body)
            EXPECT_TRUE(finite(c));
        EXPECT_TRUE(finite(m->inq_full_body_polygon()));
        for (int a = 0; a < 15; ++a) {
            EXPECT_TRUE(finite(m->inq_bone_polygon(a, true, true)));
            for (int b = 0; b < 15; ++b)
                m->inq_bone_polygons_overlap(a, b, 1, 0.1);
        }
        for (BodyCurveSet* s : m->inq_curve_sets()) {
            for (const VContour& c : s->inq_bone_polygons_extended(0.1, 0.1))
                EXPECT_TRUE(finite(c));
            for (SkeletonEdge* bone : s->inq_bones())
                EXPECT_TRUE(finite(s->inq_bone_polygon_for_display(bone)));
            for (const VContour& c : s->inq_body_contours_intervening())
                EXPECT_TRUE(finite(c));
        }
    }
}

TEST(BodyModelOutlines, FullBodyPolygonLeavesOutAGroupThatMeetsNothingLater)
{
    // The left arm stretched out sideways, its upper arm's left curve
    // invalid: the upper arm and the elbow polygon are empty, the lower arm's
    // polygon (body polygon 4) lies apart from everything after it.
    auto m = shown(bodytest::table_model(bodytest::skeleton_with({{4, VPoint2D(450, 205)}, {5, VPoint2D(600, 205)}})));
    m->inq_curve_set(1)->inq_curve(2)->curve_valid = false;
    const VContourVec body = m->inq_body_polygons();
    ASSERT_EQ(body[2].inq_no_points(), 0u);
    ASSERT_EQ(body[14].inq_no_points(), 0u);
    ASSERT_GT(body[4].inq_no_points(), 0u);
    for (unsigned int k = 5; k < 20; ++k)
        ASSERT_FALSE(body[4].inq_dilate(1.0).inq_polygons_overlap(body[k].inq_dilate(1.0))) << k;
    const VContour full = m->inq_full_body_polygon();
    const VPoint2D forearm = m->inq_skeleton()->inq_edge(6u)->inq_line_segment().inq_midpoint();
    EXPECT_TRUE(body[4].inq_contains_point(forearm));
    EXPECT_FALSE(full.inq_contains_point(forearm));
    // Everything else is one group: the torso with its straight sides (whose
    // dilated outline has hull vertices on one line up to rounding) is in it.
    // Its orientation is the shoelace sum's, so its area is positive and its
    // unions are made.
    const VContour torso = body[6].inq_dilate(1.0);
    double twice = 0.0;
    for (unsigned int i = 0; i < torso.inq_no_points(); ++i) {
        const VPoint2D& a = torso.inq_point(i);
        const VPoint2D& b = torso.inq_point((i + 1) % torso.inq_no_points());
        twice += a.x * b.y - b.x * a.y;
    }
    EXPECT_EQ(torso.inq_is_clockwise(), twice < 0);
    EXPECT_NEAR(torso.inq_area(), std::fabs(twice) / 2, 1e-6 * std::fabs(twice));
    EXPECT_GT(full.inq_area(), body[6].inq_area());
    EXPECT_TRUE(full.inq_contains_point(m->inq_skeleton()->inq_vertex_position("chest")));
    EXPECT_TRUE(full.inq_contains_point(m->inq_skeleton()->inq_vertex_position("pelvis")));
    EXPECT_TRUE(full.inq_contains_point(m->inq_skeleton()->inq_vertex_position("left_knee")));
    // The last group stays even when it is alone: only the forearm left.
    for (BodyCurve* c : m->inq_curves())
        if (c->inq_bone() != m->inq_skeleton()->inq_edge(6u))
            c->curve_valid = false;
    m->inq_face()->set_face_rect(VRect());
    const VContour alone = m->inq_full_body_polygon();
    EXPECT_TRUE(alone.inq_contains_point(forearm));
    EXPECT_NEAR(alone.inq_area(), body[4].inq_dilate(1.0).inq_area(), 1e-9 * alone.inq_area());
}

// Crossing edges and their loops cut out. A bow tie crosses at its middle
// and keeps one of its two equal triangles; a square whose top edge a small
// twist crosses keeps the square less the twist's triangle (by hand: the
// twist (40, 100), (50, 110) crosses back at (53 1/3, 100)); a simple
// polygon is left as it is.
TEST(BodyModelOutlines, CrossingLoopsAreCutOut)
{
    const VContour bow(std::vector<VPoint2D>{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true);
    EXPECT_TRUE(BodyModel::s_edges_cross(bow));
    const VContour tie = BodyModel::s_cut_crossing_loops(bow);
    EXPECT_FALSE(BodyModel::s_edges_cross(tie));
    EXPECT_EQ(tie.inq_no_points(), 3u);
    EXPECT_NEAR(std::fabs(tie.inq_area()), 25.0, 1e-9);

    const VContour twisted(
        std::vector<VPoint2D>{{0, 0}, {100, 0}, {100, 100}, {40, 100}, {50, 110}, {55, 95}, {0, 100}}, true);
    EXPECT_TRUE(BodyModel::s_edges_cross(twisted));
    const VContour cut = BodyModel::s_cut_crossing_loops(twisted);
    EXPECT_FALSE(BodyModel::s_edges_cross(cut));
    // The kept ring: (55, 95), (0, 100), (0, 0), (100, 0), (100, 100),
    // (53 1/3, 100); its area by the shoelace sum.
    const std::vector<VPoint2D> want{{55, 95}, {0, 100}, {0, 0}, {100, 0}, {100, 100}, {160.0 / 3.0, 100}};
    double twice = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const VPoint2D& p = want[i];
        const VPoint2D& q = want[(i + 1) % want.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    ASSERT_EQ(cut.inq_no_points(), want.size());
    EXPECT_NEAR(std::fabs(cut.inq_area()), std::fabs(twice) / 2, 1e-9);
    for (const VPoint2D& w : want) {
        bool found = false;
        for (unsigned i = 0; i < cut.inq_no_points(); ++i)
            found = found || cut.inq_point(i).inq_dist(w) < 1e-9;
        EXPECT_TRUE(found) << w.x << ", " << w.y;
    }

    const VContour square(std::vector<VPoint2D>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
    EXPECT_FALSE(BodyModel::s_edges_cross(square));
    EXPECT_EQ(BodyModel::s_cut_crossing_loops(square).inq_no_points(), 4u);
    // A vertex touching a far edge counts as a crossing; repeated points do
    // not; too few points give nothing.
    EXPECT_TRUE(BodyModel::s_edges_cross(
        VContour(std::vector<VPoint2D>{{0, 0}, {4, 0}, {2, 4}, {2, 0}, {1, 5}}, true)));
    EXPECT_FALSE(BodyModel::s_edges_cross(
        VContour(std::vector<VPoint2D>{{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, true)));
    EXPECT_EQ(BodyModel::s_cut_crossing_loops(VContour(std::vector<VPoint2D>{{0, 0}, {1, 1}}, true)).inq_no_points(),
              0u);
}

// Where the first crossing lies, by hand: the bow's diagonals meet at
// (5, 5); in the twisted square the first pair in ring order is the top
// edge (100, 100)-(40, 100) and the twist's way back (50, 110)-(55, 95),
// which meet at (53 1/3, 100); a simple ring leaves the point alone.
TEST(BodyModelOutlines, FirstCrossingPoint)
{
    VPoint2D at(-1, -1);
    EXPECT_TRUE(BodyModel::s_first_crossing(VContour(std::vector<VPoint2D>{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true),
                                            &at));
    EXPECT_NEAR(at.x, 5.0, 1e-12);
    EXPECT_NEAR(at.y, 5.0, 1e-12);
    const VContour twisted(
        std::vector<VPoint2D>{{0, 0}, {100, 0}, {100, 100}, {40, 100}, {50, 110}, {55, 95}, {0, 100}}, true);
    ASSERT_TRUE(BodyModel::s_first_crossing(twisted, &at));
    EXPECT_NEAR(at.x, 160.0 / 3.0, 1e-9);
    EXPECT_NEAR(at.y, 100.0, 1e-9);
    at = VPoint2D(-1, -1);
    EXPECT_FALSE(BodyModel::s_first_crossing(VContour(std::vector<VPoint2D>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true), &at));
    EXPECT_EQ(at.x, -1.0);
    EXPECT_EQ(at.y, -1.0);
    EXPECT_TRUE(BodyModel::s_first_crossing(twisted, nullptr));
}

// Random rings of eight corners, most of them crossing: the crossing test
// agrees with Shapely's is_simple ring by ring, and every ring with its
// loops cut out is simple by Shapely, of Shapely's area.
TEST(BodyModelOutlines, CrossingTestAgreesWithShapely)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    std::mt19937 random(116);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    std::vector<VContour> rings, cut;
    for (int k = 0; k < 60; ++k) {
        std::vector<VPoint2D> points;
        for (int i = 0; i < 8; ++i)
            points.emplace_back(coordinate(random), coordinate(random));
        rings.emplace_back(points, true);
        cut.push_back(BodyModel::s_cut_crossing_loops(rings.back()));
    }
    kytest::ScratchDir dir;
    const std::string path = dir.path() + "/rings.txt";
    {
        std::ofstream out(path);
        out.precision(17);
        const auto write = [&out](size_t index, const VContour& c) {
            out << "R " << index;
            for (unsigned i = 0; i < c.inq_no_points(); ++i)
                out << " " << c.inq_point(i).x << " " << c.inq_point(i).y;
            out << "\n";
        };
        for (size_t k = 0; k < rings.size(); ++k) {
            write(k, rings[k]);
            ASSERT_GE(cut[k].inq_no_points(), 3u) << k;
            write(rings.size() + k, cut[k]);
        }
    }
    const std::string script = kytest::source_dir() + "/tests/BodySculpting/Model/simple_rings_shapely.py";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {QString::fromStdString(script), QString::fromStdString(path)});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    std::string kind;
    size_t index = 0, answers = 0, crossing = 0;
    int simple = 0;
    double area = 0;
    while (in >> kind >> index >> simple >> area) {
        ASSERT_EQ(kind, "S");
        ++answers;
        if (index < rings.size()) {
            EXPECT_EQ(BodyModel::s_edges_cross(rings[index]), simple == 0) << "ring " << index;
            crossing += simple == 0;
        } else {
            const size_t k = index - rings.size();
            EXPECT_EQ(simple, 1) << "ring " << k << " with its loops cut out";
            EXPECT_NEAR(std::fabs(cut[k].inq_area()), area, 1e-6 * std::max(1.0, area)) << k;
            EXPECT_GT(area, 0.0) << k;
        }
    }
    EXPECT_EQ(answers, 2 * rings.size());
    // The set holds both kinds.
    EXPECT_GT(crossing, 10u);
    EXPECT_LT(crossing, rings.size());
}
