// The overlap resolution: which overlaps are found and how they are sorted,
// the graphs and their invariants, seeding from a stored order, the
// side-view rule, the image test for small overlaps, the cursor of the
// occlusion markup, the completed depth orders (also on a cycle), scripted
// and randomised markup runs, and the overlaps and their automatic
// decisions checked against Shapely.
#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Graphs/VGraph.h"
#include "HLXVisionLib/Graphs/VGraphEdge.h"
#include "HLXVisionLib/Graphs/VGraphVertex.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

const char* const kGradientWarning = "VPreProcGradient::inq_gradient_mag_or -- is not defined";
const char* const kRedecideWarning =
    "BodyModelsPrioritiesSetter::set_intersection_priority - setting the priority for an intersection that has "
    "been set before";

size_t count_containing(const visiontest::Messages& log, const std::string& text)
{
    size_t n = 0;
    for (const std::string& t : log.texts())
        if (t.find(text) != std::string::npos)
            ++n;
    return n;
}

using Joints = std::vector<VPoint2D>;

Joints moved(Joints p, double dx, double dy = 0.0)
{
    for (VPoint2D& q : p)
        q = VPoint2D(q.x + dx, q.y + dy);
    return p;
}

Joints with(Joints p, const std::vector<std::pair<unsigned int, VPoint2D>>& moves)
{
    for (const auto& m : moves)
        p[m.first] = m.second;
    return p;
}

// The standing person: the unit prior's wide torso lies under both arms
// (4-8, 5-8, 6-8, 7-8) and the upper legs touch (11-12, about 0.024).
Joints standing() { return bodytest::standing_points(); }

// Arms stretched out and legs apart: the torso overlaps the upper arms by
// about 0.114 and the upper legs by about 0.035; the spine has no outline
// point inside an upper leg, each upper leg three inside the torso.
Joints t_pose()
{
    return with(standing(), {{3, VPoint2D(250, 205)}, {4, VPoint2D(340, 190)}, {5, VPoint2D(430, 180)},
                             {6, VPoint2D(150, 205)}, {7, VPoint2D(60, 190)}, {8, VPoint2D(-30, 180)},
                             {11, VPoint2D(300, 500)}, {12, VPoint2D(360, 610)}, {14, VPoint2D(100, 500)},
                             {15, VPoint2D(40, 610)}});
}

// Arms raised: the right upper arm overlaps the torso by about 0.053 with
// six outline points inside it and none of the torso's inside the arm.
Joints arms_up()
{
    return with(standing(), {{3, VPoint2D(250, 205)}, {4, VPoint2D(360, 150)}, {5, VPoint2D(470, 100)},
                             {6, VPoint2D(150, 205)}, {7, VPoint2D(40, 150)}, {8, VPoint2D(-70, 100)},
                             {11, VPoint2D(320, 490)}, {12, VPoint2D(400, 600)}, {14, VPoint2D(80, 490)},
                             {15, VPoint2D(0, 600)}});
}

// Seen from the side: the shoulders close together, nearer the left spine
// curve (d0 < d1), so that the upper arms overlap each other (4-5), the
// lower arms too (6-7), and both arms the torso.
Joints side_view()
{
    return with(standing(), {{3, VPoint2D(225, 205)}, {4, VPoint2D(228, 290)}, {5, VPoint2D(232, 370)},
                             {6, VPoint2D(205, 205)}, {7, VPoint2D(200, 290)}, {8, VPoint2D(196, 370)}});
}

// The forearms crossed in front of the belly.
Joints crossed_arms()
{
    return with(standing(), {{4, VPoint2D(230, 290)}, {5, VPoint2D(160, 300)}, {7, VPoint2D(170, 290)},
                             {8, VPoint2D(240, 300)}});
}

// A person of the curve table laid out under the unit prior; the spine set's
// outline at spine_width times its distance from the spine.
std::unique_ptr<BodyModel> person(const Joints& joints, double spine_width = 1.0)
{
    auto m = bodytest::table_model(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(joints)));
    if (spine_width != 1.0) {
        BodyCurveSetPositioner* positioner = m->inq_curve_set(2)->inq_curve_positioner();
        VProbModelMVarGauss g = positioner->inq_gaussian();
        g.set_mean(g.inq_mean() * spine_width);
        positioner->set_gaussian(g);
        positioner->copy_gaussian_to_original();
        positioner->update_curve_set();
    }
    return m;
}

// A project of a black photograph of width x height with the persons.
std::unique_ptr<BodyModelProject> project_with(int width, int height, std::vector<std::unique_ptr<BodyModel>> persons)
{
    visiontest::Messages quiet;
    auto project = std::make_unique<BodyModelProject>(VImage(height, width, 3));
    for (auto& p : persons) {
        p->set_project(project.get());
        project->inq_body_models()->push_back(p.release());
    }
    return project;
}

std::vector<std::unique_ptr<BodyModel>> persons_of(std::unique_ptr<BodyModel> a)
{
    std::vector<std::unique_ptr<BodyModel>> out;
    out.push_back(std::move(a));
    return out;
}

std::vector<std::unique_ptr<BodyModel>> persons_of(std::unique_ptr<BodyModel> a, std::unique_ptr<BodyModel> b)
{
    std::vector<std::unique_ptr<BodyModel>> out;
    out.push_back(std::move(a));
    out.push_back(std::move(b));
    return out;
}

// The list index of the overlap of bones (or persons) first and second in
// graph; -1 when there is none.
int find(const BodyModelsPrioritiesSetter& s, int graph, int first, int second)
{
    const std::vector<PairwiseIntersection>& list = s.inq_pairwise_intersections();
    for (int k = 0; k < static_cast<int>(list.size()); ++k)
        if (list[k].graph_index == graph && list[k].first_index == first && list[k].second_index == second)
            return k;
    return -1;
}

std::vector<int> values(const VArray& a)
{
    std::vector<int> out;
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        out.push_back(static_cast<int>(a.inq_data_ptr()[i]));
    return out;
}

std::vector<int> descending(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i >= to; --i)
        out.push_back(i);
    return out;
}

// The edges of a graph as (from, to) pairs.
std::multiset<std::pair<int, int>> edges_of(const VGraph* g)
{
    std::multiset<std::pair<int, int>> out;
    for (unsigned int i = 0; i < g->inq_no_edges(); ++i)
        out.insert({static_cast<int>(g->inq_edge(i)->vertex1->index), static_cast<int>(g->inq_edge(i)->vertex2->index)});
    return out;
}

// Kahn's algorithm on the graph's edges.
bool acyclic(const VGraph* g)
{
    const int n = static_cast<int>(g->inq_no_vertices());
    std::vector<int> indegree(n, 0);
    std::vector<std::vector<int>> out(n);
    for (const auto& e : edges_of(g)) {
        out[e.first].push_back(e.second);
        ++indegree[e.second];
    }
    std::deque<int> ready;
    for (int v = 0; v < n; ++v)
        if (indegree[v] == 0)
            ready.push_back(v);
    int seen = 0;
    while (!ready.empty()) {
        const int v = ready.front();
        ready.pop_front();
        ++seen;
        for (int w : out[v])
            if (--indegree[w] == 0)
                ready.push_back(w);
    }
    return seen == n;
}

// A path from -> ... -> to of at least two edges (the direct edge does not
// count), by a depth-first walk over the graph's edge list.
bool indirect_path(const VGraph* g, int from, int to)
{
    const int n = static_cast<int>(g->inq_no_vertices());
    std::vector<std::vector<int>> out(n);
    for (const auto& e : edges_of(g))
        out[e.first].push_back(e.second);
    std::vector<bool> seen(n, false);
    std::vector<int> stack;
    for (int w : out[from])
        if (w != to && !seen[w]) {
            seen[w] = true;
            stack.push_back(w);
        }
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        for (int w : out[v]) {
            if (w == to)
                return true;
            if (!seen[w]) {
                seen[w] = true;
                stack.push_back(w);
            }
        }
    }
    return false;
}

// Between the two parts of every overlap there is one edge exactly when it
// is decided, from the part in front; the graphs hold no other edges and no
// cycle.
void expect_invariants(const BodyModelsPrioritiesSetter& s)
{
    std::vector<std::multiset<std::pair<int, int>>> expected(s.inq_no_graphs());
    for (const PairwiseIntersection& x : s.inq_pairwise_intersections()) {
        ASSERT_LT(x.first_index, x.second_index);
        ASSERT_TRUE(x.priority == 0 || x.priority == 1 || x.priority == -1);
        if (x.priority == -1)
            expected[x.graph_index].insert({x.first_index, x.second_index});
        else if (x.priority == 1)
            expected[x.graph_index].insert({x.second_index, x.first_index});
    }
    for (int g = 0; g < s.inq_no_graphs(); ++g) {
        EXPECT_EQ(edges_of(s.inq_graph(g)), expected[g]) << "graph " << g;
        EXPECT_TRUE(acyclic(s.inq_graph(g))) << "graph " << g;
    }
}

// The order holds every bone of every person once, each person's bones as
// one block, and every decided overlap with the part in front further
// forward.
void expect_complete_order(const BodyModelsPrioritiesSetter& s, int persons)
{
    const VPriority order = s.inq_priority();
    ASSERT_EQ(order.inq_no_items(), 15 * persons);
    std::vector<int> items = order.inq_order();
    std::vector<int> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 15 * persons; ++i)
        ASSERT_EQ(sorted[i], i);
    for (int block = 0; block < persons; ++block) {
        const int p = items[15 * block] / 15;
        for (int k = 1; k < 15; ++k)
            ASSERT_EQ(items[15 * block + k] / 15, p) << "block " << block;
    }
    for (const PairwiseIntersection& x : s.inq_pairwise_intersections()) {
        if (x.priority == 0)
            continue;
        const int front = x.priority == -1 ? x.first_index : x.second_index;
        const int back = x.priority == -1 ? x.second_index : x.first_index;
        if (x.graph_index == 0) {
            EXPECT_GT(order.inq_priority(15 * front), order.inq_priority(15 * back));
        } else {
            const int base = 15 * (x.graph_index - 1);
            EXPECT_GT(order.inq_priority(base + front), order.inq_priority(base + back));
        }
    }
}

// The occlusion markup's loop with the answers given by answer(index).
template <class Answer>
int run_markup(BodyModelsPrioritiesSetter* s, Answer answer)
{
    int asked = 0;
    while (s->increment_occlusion())
        if (!s->resolve_automatically()) {
            ++asked;
            s->set_current_intersection_priority(answer(s->inq_current_intersection_index()));
        }
    return asked;
}

void expect_same_points(const VContour& a, const VContour& b)
{
    ASSERT_EQ(a.inq_no_points(), b.inq_no_points());
    EXPECT_EQ(a.inq_closed(), b.inq_closed());
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        EXPECT_TRUE(a.inq_point(i) == b.inq_point(i)) << i;
}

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

}  // namespace

TEST(PairwiseIntersection, CompareSortsByGraphThenLargerOverlap)
{
    struct Case {
        PairwiseIntersection a, b;
        bool before;
    };
    const std::vector<Case> cases = {
        {{0, 0, 1, 1.0}, {1, 2, 3, 0.9}, true},   // persons before bones
        {{1, 2, 3, 0.9}, {0, 0, 1, 1.0}, false},
        {{1, 4, 8, 0.2}, {2, 4, 8, 0.9}, true},   // person 0 before person 1
        {{1, 4, 8, 0.9}, {1, 5, 8, 0.2}, true},   // larger overlap first
        {{1, 4, 8, 0.2}, {1, 5, 8, 0.9}, false},
        {{1, 4, 8, 0.5}, {1, 5, 8, 0.5}, false},  // equal keys: neither
        {{0, 0, 1, 1.0}, {0, 1, 2, 1.0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PairwiseIntersection::compare(c.a, c.b), c.before)
            << c.a.graph_index << "/" << c.a.overlap << " vs " << c.b.graph_index << "/" << c.b.overlap;
        EXPECT_EQ(c.a.priority, 0);
    }
}

TEST(BodyModelsPrioritiesSetter, NoPersonsGiveNoIntersectionsAndAnEmptyOrder)
{
    auto project = project_with(800, 800, {});
    BodyModelsPrioritiesSetter s(project.get(), true);
    EXPECT_EQ(s.inq_no_pairwise_intersections(), 0);
    EXPECT_EQ(s.inq_no_manual_pairwise_intersections(), 0);
    EXPECT_EQ(s.inq_no_graphs(), 1);
    EXPECT_EQ(s.inq_current_intersection_index(), -1);
    EXPECT_EQ(s.inq_priority().inq_no_items(), 0);
    EXPECT_FALSE(s.increment_occlusion());
    EXPECT_EQ(s.inq_current_intersection_index(), 0);

    // Without a project: a warning, and the same empty setter.
    visiontest::Messages log;
    BodyModelsPrioritiesSetter none(nullptr, true);
    EXPECT_EQ(none.inq_no_pairwise_intersections(), 0);
    EXPECT_EQ(none.inq_priority().inq_no_items(), 0);
    EXPECT_GE(log.count(), 1u);
}

TEST(BodyModelsPrioritiesSetter, OnePersonWithoutOverlapsGivesReverseBoneOrderInvalidBonesAtTheBack)
{
    auto project = project_with(800, 800, persons_of(person(moved(t_pose(), 100), 0.4)));
    {
        BodyModelsPrioritiesSetter s(project.get(), false);
        EXPECT_EQ(s.inq_no_pairwise_intersections(), 0);
        EXPECT_EQ(values(s.inq_priority(1)), descending(14, 0));
        EXPECT_EQ(s.inq_priority().inq_order(), descending(14, 0));
    }
    project->inq_body_model(0)->inq_skeleton()->inq_edge(3)->valid = false;
    BodyModelsPrioritiesSetter s(project.get(), false);
    const std::vector<int> expected = {3, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 2, 1, 0};
    EXPECT_EQ(values(s.inq_priority(1)), expected);
    EXPECT_EQ(s.inq_priority().inq_order(), expected);
    // An unknown graph.
    visiontest::Messages log;
    EXPECT_TRUE(s.inq_priority(2).inq_is_empty());
    EXPECT_TRUE(s.inq_priority(-1).inq_is_empty());
    EXPECT_EQ(log.count(), 2u);
}

TEST(BodyModelsPrioritiesSetter, FindsBoneOverlapsSortedByOverlapAndPersonOverlapsFirst)
{
    // Persons 0 and 1 overlap each other, person 2 stands apart.
    auto project = project_with(1400, 800, {});
    project->inq_body_models()->push_back(person(standing()).release());
    project->inq_body_models()->push_back(person(moved(standing(), 150)).release());
    project->inq_body_models()->push_back(person(moved(t_pose(), 800), 0.4).release());
    BodyModelsPrioritiesSetter s(project.get(), false);
    const std::vector<PairwiseIntersection>& list = s.inq_pairwise_intersections();
    ASSERT_EQ(s.inq_no_pairwise_intersections(), 11);
    EXPECT_EQ(s.inq_no_graphs(), 4);
    EXPECT_EQ(list[0].graph_index, 0);
    EXPECT_EQ(list[0].first_index, 0);
    EXPECT_EQ(list[0].second_index, 1);
    EXPECT_EQ(list[0].overlap, 1.0);
    for (int g = 1; g <= 2; ++g) {
        const std::vector<int> mine = s.inq_pairwise_intersections_indices(g - 1);
        ASSERT_EQ(mine.size(), 5u);
        std::set<std::pair<int, int>> pairs;
        for (size_t k = 0; k < mine.size(); ++k) {
            EXPECT_EQ(list[mine[k]].graph_index, g);
            pairs.insert({list[mine[k]].first_index, list[mine[k]].second_index});
            if (k > 0) {
                EXPECT_GE(list[mine[k - 1]].overlap, list[mine[k]].overlap);
                EXPECT_EQ(mine[k], mine[k - 1] + 1);
            }
        }
        EXPECT_EQ(pairs, (std::set<std::pair<int, int>>{{4, 8}, {5, 8}, {6, 8}, {7, 8}, {11, 12}}));
        // The legs touch least.
        EXPECT_EQ(list[mine.back()].first_index, 11);
        EXPECT_NEAR(list[mine.back()].overlap, 0.0245, 0.001);
    }
    EXPECT_TRUE(s.inq_pairwise_intersections_indices(2).empty());
    int first = 0, second = 0;
    s.inq_intersection_bone_indices(0, &first, &second);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
    s.inq_intersection_bone_indices(list.size() - 1, &first, &second);
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 12);
    visiontest::Messages log;
    s.inq_intersection_bone_indices(11, &first, &second);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(log.count(), 1u);
}

TEST(BodyModelsPrioritiesSetter, EqualOverlapsKeepTheOrderInWhichTheyWereFound)
{
    // Four persons each overlapping the next: every person-to-person overlap
    // has overlap 1.0, so they stay in the order found, (c, d) by c then d.
    std::vector<std::unique_ptr<BodyModel>> persons;
    for (int k = 0; k < 4; ++k)
        persons.push_back(person(moved(standing(), 120.0 * k)));
    auto project = project_with(1200, 800, std::move(persons));
    BodyModelsPrioritiesSetter s(project.get(), false);
    std::vector<std::pair<int, int>> found;
    for (const PairwiseIntersection& x : s.inq_pairwise_intersections())
        if (x.graph_index == 0)
            found.push_back({x.first_index, x.second_index});
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}};
    EXPECT_EQ(found, expected);
    // They lead the list.
    for (size_t k = 0; k < found.size(); ++k)
        EXPECT_EQ(s.inq_pairwise_intersections()[k].graph_index, 0);
}

TEST(BodyModelsPrioritiesSetter, OverlapQueriesGiveWhatTheContourOperationsGive)
{
    // Hand-made cases (the same square twice, one square inside another,
    // squares sharing an edge, a far one, an open contour across one), then
    // the bone polygons of jittered persons partly outside the photograph.
    auto square = [](double x, double y, double w) {
        return VContour(VPoint2DVec(std::vector<VPoint2D>{{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}}), true);
    };
    std::vector<VContour> hand = {square(0, 0, 10), square(0, 0, 10), square(2, 2, 2), square(100, 100, 5),
                                  square(10, 0, 10),
                                  VContour(VPoint2DVec(std::vector<VPoint2D>{{-5, 5}, {5, 6}, {15, 5}}), false)};
    std::vector<std::vector<VContour>> sets = {hand};
    std::vector<VArray> validities = {VArray::ones_array(static_cast<unsigned int>(hand.size()), 1, 1)};
    std::mt19937 rng(77);
    auto project = project_with(700, 700, {});
    BodyModelsPrioritiesSetter probe(project.get(), false);
    const VRect rect = project->inq_image_data()->inq_original_image_rect();
    for (int k = 0; k < 4; ++k) {
        visiontest::Messages quiet;
        auto m = bodytest::table_model(bodytest::jittered_skeleton(rng, 40.0));
        std::vector<VContour> polygons;
        const VArray validity = probe.inq_polygons_validity(m.get(), rect.inq_translate(VPoint2D(-150.0 * k, 0)) , &polygons);
        ASSERT_EQ(polygons.size(), 15u);
        ASSERT_EQ(validity.inq_no_elements(), 15u);
        for (unsigned int b = 0; b < 15; ++b) {
            const bool expected = m->inq_skeleton()->inq_edge(b)->valid &&
                                  polygons[b].inq_polygons_overlap(VContour(rect.inq_translate(VPoint2D(-150.0 * k, 0))));
            EXPECT_EQ(validity.inq_data_ptr()[b], expected ? 1.0 : 0.0) << k << " " << b;
            EXPECT_TRUE(polygons[b].inq_point_vec() == m->inq_bone_polygon(b, false, false).inq_point_vec());
        }
        sets.push_back(polygons);
        validities.push_back(validity);
    }
    int overlapping = 0, touching = 0;
    for (size_t set = 0; set < sets.size(); ++set) {
        const std::vector<VContour>& polygons = sets[set];
        BodyModelsPrioritiesSetter s(project.get(), false);
        visiontest::Messages log;
        s.find_body_intersections(polygons, validities[set], 7);
        std::vector<PairwiseIntersection> expected;
        for (unsigned int i = 0; i < polygons.size(); ++i)
            for (unsigned int j = i + 1; j < polygons.size(); ++j) {
                if (validities[set].inq_data_ptr()[i] == 0.0 || validities[set].inq_data_ptr()[j] == 0.0 ||
                    !polygons[i].inq_polygons_overlap(polygons[j]))
                    continue;
                const double smaller = std::min(polygons[i].inq_area(), polygons[j].inq_area());
                double prop = polygons[i].inq_intersection_area(polygons[j]) / smaller;
                if (!(smaller > 0.0) || !std::isfinite(prop))
                    prop = 0.0;
                expected.push_back(PairwiseIntersection(7, i, j, prop));
            }
        const std::vector<PairwiseIntersection>& found = s.inq_pairwise_intersections();
        ASSERT_EQ(found.size(), expected.size()) << set;
        for (size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].first_index, expected[k].first_index);
            EXPECT_EQ(found[k].second_index, expected[k].second_index);
            EXPECT_EQ(found[k].graph_index, 7);
            EXPECT_EQ(found[k].overlap, expected[k].overlap) << set << ": " << found[k].first_index << "-"
                                                             << found[k].second_index;
            ++overlapping;
            touching += found[k].overlap == 0.0;
        }
        // Every pair of the sets against each other.
        for (size_t other = 0; other < sets.size(); ++other) {
            bool any = false;
            for (unsigned int i = 0; i < polygons.size() && !any; ++i)
                for (unsigned int j = 0; j < sets[other].size() && !any; ++j)
                    any = validities[set].inq_data_ptr()[i] != 0.0 && validities[other].inq_data_ptr()[j] != 0.0 &&
                          polygons[i].inq_polygons_overlap(sets[other][j]);
            EXPECT_EQ(s.inq_bodies_intersect(polygons, validities[set], sets[other], validities[other]), any)
                << set << " vs " << other;
        }
        if (set == 0) {
            // 0-1 (equal), 0-2 (inside), 0-4 and 1-4 (a shared edge), 0-5,
            // 1-5 and 4-5 (open, without area: a warning each), 1-2.
            EXPECT_EQ(found.size(), 8u);
            EXPECT_EQ(count_containing(log, "overlap without area"), 3u);
        }
    }
    EXPECT_GT(overlapping, 20);
    EXPECT_GE(touching, 5);
}

TEST(BodyModelsPrioritiesSetter, AnOverlapEqualToTheThresholdGoesToTheUserABelowOneToTheImage)
{
    auto project = project_with(800, 800, persons_of(person(standing())));
    BodyModelsPrioritiesSetter s(project.get(), false);
    const int legs = find(s, 1, 11, 12);
    ASSERT_EQ(legs, s.inq_no_pairwise_intersections() - 1);
    const double overlap = s.inq_pairwise_intersections()[legs].overlap;
    EXPECT_EQ(s.inq_no_manual_pairwise_intersections(), 4);

    s.set_small_intersections_th(overlap);
    EXPECT_EQ(s.inq_no_manual_pairwise_intersections(), 5);
    // Everything goes to the user, the legs last.
    std::vector<int> asked;
    run_markup(&s, [&](int index) {
        asked.push_back(index);
        return true;
    });
    EXPECT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked.back(), legs);

    // Just above the overlap: the image test settles the legs (both have
    // outline points inside the other), without a warning; the first bone
    // goes in front.
    s.set_current_intersection_index(legs);
    s.set_small_intersections_th(std::nextafter(overlap, 1.0));
    EXPECT_EQ(s.inq_current_intersection_priority(), 0);
    visiontest::Messages log;
    EXPECT_TRUE(s.resolve_automatically());
    EXPECT_EQ(s.inq_current_intersection_priority(), -1);
    EXPECT_EQ(count_containing(log, kGradientWarning), 0u);
    EXPECT_FALSE(s.increment_occlusion());
    expect_invariants(s);
}

TEST(BodyModelsPrioritiesSetter, ImageTestCountsPointsWhenOneSideHasNone)
{
    struct Case {
        const char* name;
        Joints joints;
        int first, second;
        int priority;
    };
    // With arms out the spine has no outline point inside an upper leg: the
    // leg goes in front. With arms up the right upper arm has points inside
    // the torso and the torso none in it: the arm (first) stays in front.
    const std::vector<Case> cases = {
        {"t-pose left leg", t_pose(), 8, 11, +1},
        {"t-pose right leg", t_pose(), 8, 12, +1},
        {"arms up right arm", arms_up(), 5, 8, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = project_with(900, 800, persons_of(person(moved(c.joints, 200))));
        BodyModelsPrioritiesSetter s(project.get(), false);
        const int k = find(s, 1, c.first, c.second);
        ASSERT_GE(k, 0);
        ASSERT_LT(s.inq_pairwise_intersections()[k].overlap, 0.1);
        s.set_current_intersection_index(k);
        visiontest::Messages log;
        EXPECT_TRUE(s.resolve_automatically());
        EXPECT_EQ(s.inq_intersection_priority(k), c.priority);
        // The point count decides without looking at the image.
        EXPECT_EQ(count_containing(log, kGradientWarning), 0u);
        expect_invariants(s);
    }
}

TEST(BodyModelsPrioritiesSetter, ImageTestWithoutPointsInThePhotographPutsTheFirstBoneInFront)
{
    // The person stands above the photograph with only the legs from the
    // thighs down inside it: the legs' overlap at the hips lies outside, so
    // neither leg keeps an outline point and the first goes in front.
    auto project = project_with(800, 800, persons_of(person(moved(standing(), 0, -485))));
    BodyModelsPrioritiesSetter s(project.get(), false);
    ASSERT_EQ(s.inq_no_pairwise_intersections(), 1);
    ASSERT_EQ(find(s, 1, 11, 12), 0);
    ASSERT_TRUE(s.increment_occlusion());
    visiontest::Messages log;
    EXPECT_TRUE(s.resolve_current_intersection());
    EXPECT_EQ(s.inq_intersection_priority(0), -1);
    EXPECT_EQ(count_containing(log, kGradientWarning), 0u);
}

TEST(BodyModelsPrioritiesSetter, SeedingFromTheStoredOrderLeavesPersonOverlapsOpen)
{
    auto project = project_with(1000, 800, persons_of(person(standing()), person(moved(crossed_arms(), 150))));
    BodyModelsBonePriorities* stored = project->inq_bone_priorities();
    // Person 0 in reverse bone order, person 1 with its spine in front.
    std::vector<double> items = {};
    for (int b = 14; b >= 0; --b)
        items.push_back(b);
    for (int b = 0; b < 15; ++b)
        if (b != 8)
            items.push_back(15 + b);
    items.push_back(23);
    stored->set(VPriority(VArray(items)), true);
    ASSERT_TRUE(stored->inq_is_initialised());

    BodyModelsPrioritiesSetter s(project.get(), true);
    const std::vector<PairwiseIntersection>& list = s.inq_pairwise_intersections();
    ASSERT_GT(s.inq_no_pairwise_intersections(), 8);
    for (int p = 0; p < 2; ++p) {
        const VPriority order = stored->inq(p);
        for (int k : s.inq_pairwise_intersections_indices(p)) {
            const bool first_higher = order.inq_priority(list[k].first_index) > order.inq_priority(list[k].second_index);
            EXPECT_EQ(list[k].priority, first_higher ? -1 : 1) << p << ": " << list[k].first_index << "-"
                                                               << list[k].second_index;
        }
    }
    // Person 0: the lower bone index is further forward, so first in front;
    // person 1: the spine in front of both arms.
    EXPECT_EQ(list[find(s, 1, 4, 8)].priority, -1);
    EXPECT_EQ(list[find(s, 2, 4, 8)].priority, 1);
    EXPECT_EQ(list[find(s, 2, 6, 7)].priority, 1);
    expect_invariants(s);

    // Only the persons' overlap is left, and it is the user's.
    EXPECT_EQ(list[0].graph_index, 0);
    EXPECT_EQ(list[0].priority, 0);
    ASSERT_TRUE(s.increment_occlusion());
    EXPECT_EQ(s.inq_current_intersection_index(), 0);
    EXPECT_FALSE(s.resolve_automatically());
    s.set_current_intersection_priority(false);
    EXPECT_FALSE(s.increment_occlusion());
    EXPECT_EQ(s.inq_current_intersection_index(), s.inq_no_pairwise_intersections());
    expect_complete_order(s, 2);
    // Person 1 in front: its block comes last.
    EXPECT_EQ(s.inq_priority().inq_item(29) / 15, 1);

    // Without the flag nothing is seeded.
    BodyModelsPrioritiesSetter fresh(project.get(), false);
    for (const PairwiseIntersection& x : fresh.inq_pairwise_intersections())
        EXPECT_EQ(x.priority, 0);
}

TEST(BodyModelsPrioritiesSetter, APersonMissingFromTheStoredOrderIsSeededSecondInFront)
{
    auto project = project_with(1200, 800, persons_of(person(standing()), person(moved(standing(), 600))));
    // An order over the first person only: the second person's share is
    // empty and every position is -1.
    visiontest::Messages log;
    project->inq_bone_priorities()->set(VPriority(15), false);
    BodyModelsPrioritiesSetter s(project.get(), true);
    const std::vector<int> second = s.inq_pairwise_intersections_indices(1);
    ASSERT_EQ(second.size(), 5u);
    for (int k : second)
        EXPECT_EQ(s.inq_intersection_priority(k), 1);
    // Person 0 follows the identity order: the higher bone index in front.
    for (int k : s.inq_pairwise_intersections_indices(0))
        EXPECT_EQ(s.inq_intersection_priority(k), 1);
    EXPECT_EQ(s.inq_intersection_priority(find(s, 1, 4, 8)), 1);
    expect_invariants(s);
    EXPECT_FALSE(s.increment_occlusion());
    expect_complete_order(s, 2);
}

TEST(BodyModelsPrioritiesSetter, SideViewRuleDecidesLimbsAndSpineFromAgreeingCues)
{
    // The shoulders lie nearer the left spine curve (d0 < d1); a belly
    // button left of the spine in the picture (cross value above 0) agrees:
    // the left limbs in front of the spine, the spine in front of the right
    // limbs. The belly button's set flag is not looked at.
    auto m = person(side_view());
    m->set_belly_button(VPoint2D(150, 300), false);
    auto project = project_with(800, 800, persons_of(std::move(m)));
    BodyModelsPrioritiesSetter s(project.get(), false);
    struct Expect {
        int first, second, priority;
    };
    const std::vector<Expect> expected = {
        {4, 5, -1}, {4, 8, -1}, {5, 8, 1}, {6, 7, -1}, {6, 8, -1}, {7, 8, 1}, {11, 12, -1},
    };
    ASSERT_EQ(s.inq_no_pairwise_intersections(), static_cast<int>(expected.size()));
    for (const Expect& e : expected) {
        const int k = find(s, 1, e.first, e.second);
        ASSERT_GE(k, 0) << e.first << "-" << e.second;
        EXPECT_EQ(s.inq_intersection_priority(k), e.priority) << e.first << "-" << e.second;
    }
    expect_invariants(s);
    EXPECT_FALSE(s.increment_occlusion());
    const VPriority order = s.inq_priority();
    EXPECT_GT(order.inq_priority(4), order.inq_priority(8));
    EXPECT_GT(order.inq_priority(8), order.inq_priority(5));

    // The belly button on the other side: the spine in front of the left
    // limbs would need the right spine curve nearer; the cues disagree and
    // nothing is decided.
    project->inq_body_model(0)->set_belly_button(VPoint2D(250, 300), true);
    BodyModelsPrioritiesSetter disagreeing(project.get(), false);
    for (const PairwiseIntersection& x : disagreeing.inq_pairwise_intersections())
        EXPECT_EQ(x.priority, 0);
}

TEST(BodyModelsPrioritiesSetter, DisagreeingSideViewCuesStopTheRuleForLaterPersons)
{
    auto agree = [](double dx) {
        auto m = person(moved(side_view(), dx));
        m->set_belly_button(VPoint2D(150 + dx, 300), true);
        return m;
    };
    auto disagree = [](double dx) {
        auto m = person(moved(side_view(), dx));
        m->set_belly_button(VPoint2D(250 + dx, 300), true);
        return m;
    };
    std::vector<std::unique_ptr<BodyModel>> persons;
    persons.push_back(agree(0));
    persons.push_back(disagree(450));
    persons.push_back(agree(900));
    auto project = project_with(1400, 800, std::move(persons));
    BodyModelsPrioritiesSetter s(project.get(), false);
    ASSERT_EQ(s.inq_pairwise_intersections_indices(0).size(), 7u);
    for (int k : s.inq_pairwise_intersections_indices(0))
        EXPECT_NE(s.inq_intersection_priority(k), 0);
    for (int p = 1; p < 3; ++p) {
        ASSERT_EQ(s.inq_pairwise_intersections_indices(p).size(), 7u);
        for (int k : s.inq_pairwise_intersections_indices(p))
            EXPECT_EQ(s.inq_intersection_priority(k), 0) << p;
    }
    expect_invariants(s);
}

TEST(BodyModelsPrioritiesSetter, ImpliedDecisionsAndToggleValidityFollowThePathTest)
{
    // Crossed forearms: 6-8 and 7-8 come first (overlap 1), then the upper
    // arms over the torso, the forearms over each other (6-7), the small
    // arm crossings and the legs.
    auto project = project_with(800, 800, persons_of(person(crossed_arms())));
    BodyModelsPrioritiesSetter s(project.get(), false);
    const int k68 = find(s, 1, 6, 8), k78 = find(s, 1, 7, 8), k67 = find(s, 1, 6, 7), k1112 = find(s, 1, 11, 12);
    ASSERT_TRUE(k68 >= 0 && k78 >= 0 && k67 >= 0 && k1112 >= 0);
    ASSERT_LT(k78, k67);
    ASSERT_LT(k68, k67);
    // The user puts the left forearm in front of the torso and the torso in
    // front of the right forearm; 6-7 then follows by the path 6 -> 8 -> 7.
    std::map<int, bool> answers = {{k68, true}, {k78, false}};
    std::vector<int> asked;
    run_markup(&s, [&](int index) {
        asked.push_back(index);
        const auto a = answers.find(index);
        return a == answers.end() ? true : a->second;
    });
    EXPECT_EQ(std::count(asked.begin(), asked.end(), k67), 0);
    EXPECT_EQ(s.inq_intersection_priority(k67), -1);
    expect_invariants(s);

    VGraph* g = s.inq_graph(1);
    EXPECT_TRUE(s.exists_path(g, 6, 7));
    EXPECT_FALSE(s.exists_path(g, 7, 6));
    // A direct edge alone is no path: the legs overlap nothing else.
    ASSERT_NE(s.inq_intersection_priority(k1112), 0);
    EXPECT_FALSE(s.exists_path(g, 11, 12));
    EXPECT_FALSE(s.exists_path(g, 12, 11));
    EXPECT_FALSE(s.exists_path(nullptr, 6, 8));
    EXPECT_FALSE(s.exists_path(g, 6, 15));
    EXPECT_FALSE(s.exists_path(g, -1, 6));

    for (int k = 0; k < s.inq_no_pairwise_intersections(); ++k) {
        const PairwiseIntersection& x = s.inq_pairwise_intersections()[k];
        const bool forward = indirect_path(g, x.first_index, x.second_index);
        const bool backward = indirect_path(g, x.second_index, x.first_index);
        const bool expected = x.priority == 1 ? !backward : x.priority == -1 ? !forward : !forward && !backward;
        EXPECT_EQ(s.inq_is_intersection_valid(k), expected) << k;
    }
    // Reopening 6-7: both answers are not free, the path decides it.
    s.set_current_intersection_index(k67);
    EXPECT_EQ(s.inq_current_intersection_index(), k67);
    EXPECT_EQ(s.inq_intersection_priority(k67), 0);
    EXPECT_FALSE(s.inq_is_intersection_valid(k67));
    EXPECT_TRUE(s.resolve_automatically());
    EXPECT_EQ(s.inq_intersection_priority(k67), -1);
    // Reopening the legs: nothing implies them, either answer is free.
    const int legs = s.inq_intersection_priority(k1112);
    s.set_current_intersection_index(k1112);
    EXPECT_TRUE(s.inq_is_intersection_valid(k1112));
    s.set_current_intersection_priority(legs == 1);
    EXPECT_EQ(s.inq_intersection_priority(k1112), -legs);
    expect_invariants(s);
    EXPECT_FALSE(s.inq_is_intersection_valid(-1));
    EXPECT_FALSE(s.inq_is_intersection_valid(s.inq_no_pairwise_intersections()));
}

TEST(BodyModelsPrioritiesSetter, CursorAndDecisionGuards)
{
    auto project = project_with(800, 800, persons_of(person(standing())));
    BodyModelsPrioritiesSetter s(project.get(), false);
    const int n = s.inq_no_pairwise_intersections();
    ASSERT_EQ(n, 5);
    {
        // Nothing current yet.
        visiontest::Messages log;
        EXPECT_FALSE(s.resolve_automatically());
        EXPECT_FALSE(s.resolve_current_intersection());
        s.set_current_intersection_priority(true);
        EXPECT_EQ(s.inq_current_intersection_priority(), 0);
        s.set_intersection_priority(n, true);
        s.set_intersection_priority(-1, true);
        EXPECT_EQ(log.count(), 6u);
        expect_invariants(s);
    }
    // Out-of-range indices leave the cursor.
    s.set_current_intersection_index(-3);
    s.set_current_intersection_index(n);
    EXPECT_EQ(s.inq_current_intersection_index(), -1);
    // Decided intersections are skipped.
    s.set_intersection_priority(0, true);
    s.set_intersection_priority(2, false);
    ASSERT_TRUE(s.increment_occlusion());
    EXPECT_EQ(s.inq_current_intersection_index(), 1);
    ASSERT_TRUE(s.increment_occlusion());
    EXPECT_EQ(s.inq_current_intersection_index(), 3);
    // Deciding again warns and replaces the decision: one edge remains.
    {
        visiontest::Messages log;
        s.set_intersection_priority(2, true);
        EXPECT_EQ(count_containing(log, kRedecideWarning), 1u);
        EXPECT_EQ(s.inq_intersection_priority(2), -1);
        expect_invariants(s);
    }
    // The polygons to show.
    VContour a, b;
    s.inq_current_intersection_polygons(&a, &b);
    const PairwiseIntersection& x = s.inq_pairwise_intersections()[3];
    const BodyModel* m = project->inq_body_model(0);
    const BodyCurveSet* set_a = m->inq_curve_set_from_edge(x.first_index);
    const BodyCurveSet* set_b = m->inq_curve_set_from_edge(x.second_index);
    const VContour da = set_a->inq_bone_polygon_for_display(m->inq_skeleton()->inq_edge(x.first_index));
    const VContour db = set_b->inq_bone_polygon_for_display(m->inq_skeleton()->inq_edge(x.second_index));
    ASSERT_GT(da.inq_no_points(), 2u);
    expect_same_points(a, da);
    expect_same_points(b, db);
    VContour untouched_a(VPoint2D(1, 1), VPoint2D(2, 2), true), untouched_b = untouched_a;
    s.inq_intersection_polygons(n, &untouched_a, &untouched_b);
    EXPECT_EQ(untouched_a.inq_no_points(), 2u);
    EXPECT_EQ(untouched_b.inq_no_points(), 2u);

    // Past the end: false, and the cursor lies beyond the last one.
    ASSERT_TRUE(s.increment_occlusion());
    EXPECT_EQ(s.inq_current_intersection_index(), 4);
    EXPECT_FALSE(s.increment_occlusion());
    EXPECT_EQ(s.inq_current_intersection_index(), n);
    EXPECT_FALSE(s.increment_occlusion());
    EXPECT_EQ(s.inq_current_intersection_index(), n + 1);
}

TEST(BodyModelsPrioritiesSetter, PersonOverlapPolygonsAreTheFullBodyPolygons)
{
    auto project = project_with(1000, 800, persons_of(person(standing()), person(moved(standing(), 150))));
    BodyModelsPrioritiesSetter s(project.get(), true);
    VContour a, b;
    s.inq_intersection_polygons(0, &a, &b);
    const VContour fa = project->inq_body_model(0)->inq_full_body_polygon();
    const VContour fb = project->inq_body_model(1)->inq_full_body_polygon();
    ASSERT_GT(fa.inq_no_points(), 2u);
    expect_same_points(a, fa);
    expect_same_points(b, fb);
}

TEST(BodyModelsPrioritiesSetter, ManualCountIsOneWhenNoIntersectionIsManual)
{
    auto project = project_with(800, 800, persons_of(person(standing())));
    BodyModelsPrioritiesSetter s(project.get(), false);
    s.set_small_intersections_th(0.0);
    EXPECT_EQ(s.inq_no_manual_pairwise_intersections(), 5);
    s.set_small_intersections_th(0.9);
    EXPECT_EQ(s.inq_no_manual_pairwise_intersections(), 2);
    s.set_small_intersections_th(1.5);
    EXPECT_EQ(s.inq_no_manual_pairwise_intersections(), 1);
    // Then every overlap goes to the image test.
    EXPECT_EQ(run_markup(&s, [](int) { return true; }), 0);
    expect_complete_order(s, 1);
}

TEST(BodyModelsPrioritiesSetter, OrderCompletionEndsOnACycle)
{
    auto project = project_with(1200, 800, persons_of(person(moved(t_pose(), 100), 0.4), person(moved(t_pose(), 650), 0.4)));
    BodyModelsPrioritiesSetter s(project.get(), false);
    ASSERT_EQ(s.inq_no_pairwise_intersections(), 0);
    // 0 in front of 1, 1 in front of 2, 2 in front of 0; 5 behind 2.
    VGraph* g = s.inq_graph(1);
    g->add_directed_edge(0, 1);
    g->add_directed_edge(1, 2);
    g->add_directed_edge(2, 0);
    g->add_directed_edge(2, 5);
    // The first pass places 3, 4, 6 ... 14 from the front; then nothing is
    // free, the lowest (0) is placed, then 1, 2 and 5 in one pass.
    const std::vector<int> expected = {5, 2, 1, 0, 14, 13, 12, 11, 10, 9, 8, 7, 6, 4, 3};
    EXPECT_EQ(values(s.inq_priority(1)), expected);
    // A cycle between persons too.
    s.inq_graph(0)->add_directed_edge(0, 1);
    s.inq_graph(0)->add_directed_edge(1, 0);
    EXPECT_EQ(values(s.inq_priority(0)), (std::vector<int>{1, 0}));
    const VPriority all = s.inq_priority();
    ASSERT_EQ(all.inq_no_items(), 30);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(all.inq_item(i), 15 + 14 - i);
        EXPECT_EQ(all.inq_item(15 + i), expected[i]);
    }
}

TEST(BodyModelsPrioritiesSetter, ScriptedMarkupEndsWithACompleteConsistentOrder)
{
    // Random poses close to standing, persons close enough to overlap,
    // random answers and random toggles of earlier answers as the markup
    // stage makes them (a toggle that is not free is put back at once).
    std::mt19937 rng(3217);
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        const int persons = 1 + run % 4;
        std::vector<std::unique_ptr<BodyModel>> list;
        std::uniform_real_distribution<double> gap(90.0, 260.0);
        double x = 50.0;
        for (int p = 0; p < persons; ++p) {
            Joints j;
            for (const VPoint2D& q : standing()) {
                std::uniform_real_distribution<double> d(-45.0, 45.0);
                j.push_back(VPoint2D(q.x + x + d(rng), q.y + d(rng)));
            }
            visiontest::Messages quiet;
            auto m = person(j, std::uniform_real_distribution<double>(0.4, 1.2)(rng));
            m->set_belly_button(VPoint2D(200 + x + std::uniform_real_distribution<double>(-60.0, 60.0)(rng), 300),
                                rng() % 2 == 0);
            list.push_back(std::move(m));
            x += gap(rng);
        }
        auto project = project_with(1400, 800, std::move(list));
        const bool seeded = run % 3 == 0;
        if (seeded)
            project->inq_bone_priorities()->initialise_spines_to_back(true);
        visiontest::Messages quiet;
        BodyModelsPrioritiesSetter s(project.get(), seeded);
        expect_invariants(s);
        run_markup(&s, [&](int) { return rng() % 2 == 0; });
        for (const PairwiseIntersection& y : s.inq_pairwise_intersections())
            ASSERT_NE(y.priority, 0);
        expect_invariants(s);
        expect_complete_order(s, persons);

        const int n = s.inq_no_pairwise_intersections();
        if (n == 0)
            continue;
        for (int t = 0; t < 3 * n; ++t) {
            const int k = static_cast<int>(rng() % n);
            const int old = s.inq_intersection_priority(k);
            s.set_current_intersection_index(k);
            if (s.inq_is_intersection_valid(k))
                s.set_current_intersection_priority(old == 1);
            else
                s.set_current_intersection_priority(old == -1);
            ASSERT_NE(s.inq_intersection_priority(k), 0);
        }
        expect_invariants(s);
        expect_complete_order(s, persons);
    }
}

TEST(BodyModelsPrioritiesSetter, RandomPosesAndNonFiniteJointsAlwaysEndWithAPermutation)
{
    std::mt19937 rng(9911);
    std::uniform_real_distribution<double> anywhere(-200.0, 1000.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        const int persons = 1 + run % 3;
        std::vector<std::unique_ptr<BodyModel>> list;
        for (int p = 0; p < persons; ++p) {
            Joints j;
            for (int k = 0; k < 16; ++k)
                j.push_back(VPoint2D(anywhere(rng), anywhere(rng)));
            if (run % 2 == 1) {
                j[rng() % 16].x = nan;
                j[rng() % 16].y = run % 4 == 1 ? inf : nan;
            }
            visiontest::Messages quiet;
            list.push_back(person(j));
        }
        auto project = project_with(800, 800, std::move(list));
        visiontest::Messages quiet;
        BodyModelsPrioritiesSetter s(project.get(), false);
        for (const PairwiseIntersection& x : s.inq_pairwise_intersections()) {
            ASSERT_TRUE(std::isfinite(x.overlap));
            ASSERT_GE(x.overlap, 0.0);
        }
        run_markup(&s, [&](int) { return rng() % 2 == 0; });
        expect_invariants(s);
        expect_complete_order(s, persons);
    }
}

TEST(BodyModelsPrioritiesSetter, PolygonsWithPointsThatAreNotFiniteAreInvalid)
{
    // A knot of the left forearm's outer curve that is not a number: the
    // forearm's polygon does not count and no overlap involves it.
    auto m = person(crossed_arms());
    BodyCurve* curve = m->inq_curve_set(1)->inq_curve(0);
    VPoint2DVec bezier = curve->inq_bezier_curve_points();
    ASSERT_GT(bezier.inq_no_points(), 4u);
    bezier[3] = VPoint2D(std::numeric_limits<double>::quiet_NaN(), bezier[3].y);
    ASSERT_TRUE(curve->set_bezier_curve_points(bezier));
    auto project = project_with(800, 800, persons_of(std::move(m)));
    visiontest::Messages log;
    BodyModelsPrioritiesSetter s(project.get(), false);
    EXPECT_GE(count_containing(log, "has a point that is not finite"), 1u);
    std::vector<VContour> polygons;
    const VArray validity = s.inq_polygons_validity(project->inq_body_model(0),
                                                    project->inq_image_data()->inq_original_image_rect(), &polygons);
    std::vector<int> invalid;
    for (unsigned int b = 0; b < 15; ++b) {
        bool finite = true;
        for (unsigned int i = 0; i < polygons[b].inq_no_points(); ++i)
            finite = finite && std::isfinite(polygons[b].inq_point(i).x) && std::isfinite(polygons[b].inq_point(i).y);
        if (!finite) {
            invalid.push_back(b);
            EXPECT_EQ(validity.inq_data_ptr()[b], 0.0) << b;
        }
    }
    ASSERT_FALSE(invalid.empty());
    for (const PairwiseIntersection& x : s.inq_pairwise_intersections())
        for (int b : invalid)
            EXPECT_TRUE(x.first_index != b && x.second_index != b) << b;
    EXPECT_EQ(invalid, std::vector<int>{6});
    // The other arm still overlaps the torso and the forearms.
    EXPECT_GE(find(s, 1, 5, 8), 0);
    EXPECT_GE(find(s, 1, 7, 8), 0);
    run_markup(&s, [](int) { return false; });
    expect_invariants(s);
    expect_complete_order(s, 1);
}

TEST(BodyModelsPrioritiesSetter, OverlapsAndAutomaticDecisionsAgreeWithShapely)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    // Five persons of different poses, two of them overlapping each other,
    // one reaching over the photograph's right edge.
    std::vector<std::unique_ptr<BodyModel>> list;
    list.push_back(person(standing()));
    list.push_back(person(moved(side_view(), 140)));
    list.push_back(person(moved(crossed_arms(), 520)));
    list.push_back(person(moved(t_pose(), 900)));
    list.push_back(person(moved(arms_up(), 1420), 0.8));
    auto project = project_with(1750, 800, std::move(list));
    const int persons = 5;
    const double threshold = 0.1;
    BodyModelsPrioritiesSetter s(project.get(), false);
    s.set_small_intersections_th(threshold);

    kytest::ScratchDir dir;
    const std::string path = dir.path() + "/overlaps.txt";
    std::ofstream out(path);
    out << "R " << wkt(VContour(project->inq_image_data()->inq_original_image_rect())) << "\n";
    char line[160];
    for (int p = 0; p < persons; ++p) {
        const BodyModel* m = project->inq_body_model(p);
        for (int b = 0; b < 15; ++b) {
            const VContour polygon = m->inq_bone_polygon(b, false, false);
            if (polygon.inq_no_points() < 3)
                continue;
            ASSERT_FALSE(polygon.inq_self_intersects()) << p << " " << b;
            out << "P " << p << " " << b << " " << (m->inq_skeleton()->inq_edge(b)->valid ? 1 : 0) << " "
                << wkt(polygon) << "\n";
            const BodyCurveSet* set = m->inq_curve_set_from_edge(b);
            for (const BodyCurve* c : set->inq_curves_associated(m->inq_skeleton()->inq_edge(b))) {
                const int n = c->inq_no_splines();
                for (int j = 0; j <= n; ++j) {
                    const VPoint2D q = c->inq_curve_posn_in_image(VClipDouble(j, 0.01, n - 0.01));
                    std::snprintf(line, sizeof line, "S %d %d %.17g %.17g\n", p, b, q.x, q.y);
                    out << line;
                }
            }
        }
    }
    out.close();
    const std::string script = kytest::source_dir() + "/tests/BodySculpting/Model/overlaps_shapely.py";
    const visiontest::ProcessResult r = visiontest::run_process(
        python, {QString::fromStdString(script), QString::fromStdString(path), QString::number(threshold, 'g', 17)});
    ASSERT_EQ(r.code, 0) << r.err;

    std::map<std::tuple<int, int, int>, double> proportions;
    std::map<std::tuple<int, int, int>, int> decisions;
    std::set<std::pair<int, int>> person_pairs;
    std::istringstream in(r.out);
    std::string kind;
    int counted = 0;
    while (in >> kind) {
        if (kind == "V") {
            int p, b, v;
            in >> p >> b >> v;
            counted += v;
        } else if (kind == "O") {
            int p, i, j;
            double prop;
            in >> p >> i >> j >> prop;
            proportions[{p, i, j}] = prop;
        } else if (kind == "D") {
            int p, i, j, d;
            in >> p >> i >> j >> d;
            decisions[{p, i, j}] = d;
        } else if (kind == "Q") {
            int c, d;
            in >> c >> d;
            person_pairs.insert({c, d});
        }
    }
    ASSERT_GT(counted, 40);
    ASSERT_GE(proportions.size(), 25u);
    // Some of each: user decisions, image-test decisions of both signs.
    ASSERT_GT(std::count_if(decisions.begin(), decisions.end(), [](const auto& d) { return d.second == 0; }), 5);
    ASSERT_GT(std::count_if(decisions.begin(), decisions.end(), [](const auto& d) { return d.second == 1; }), 1);
    ASSERT_GT(std::count_if(decisions.begin(), decisions.end(), [](const auto& d) { return d.second == -1; }), 1);
    ASSERT_EQ(person_pairs.count({0, 1}), 1u);

    std::map<std::tuple<int, int, int>, double> mine;
    std::set<std::pair<int, int>> my_person_pairs;
    for (const PairwiseIntersection& x : s.inq_pairwise_intersections()) {
        if (x.graph_index == 0)
            my_person_pairs.insert({x.first_index, x.second_index});
        else
            mine[{x.graph_index - 1, x.first_index, x.second_index}] = x.overlap;
    }
    EXPECT_EQ(my_person_pairs, person_pairs);
    ASSERT_EQ(mine.size(), proportions.size());
    for (const auto& p : proportions) {
        const auto m = mine.find(p.first);
        ASSERT_NE(m, mine.end()) << std::get<0>(p.first) << ": " << std::get<1>(p.first) << "-" << std::get<2>(p.first);
        // Relative on the proportions' unit scale: Boost's overlay (1.74,
        // rescaling its input to integers) differs from GEOS by up to about
        // 1.5e-6 of a small intersection area.
        EXPECT_LE(std::fabs(m->second - p.second), 1e-6 * std::max(1.0, p.second))
            << std::get<0>(p.first) << ": " << std::get<1>(p.first) << "-" << std::get<2>(p.first);
    }

    // Each overlap on its own (every decision removed first): the persons'
    // overlap and the reference's user decisions are not settled
    // automatically, the small overlaps get the reference's image-test
    // decision.
    const int n = s.inq_no_pairwise_intersections();
    for (int k = 0; k < n; ++k)
        s.set_current_intersection_index(k);
    for (int k = 0; k < n; ++k) {
        const PairwiseIntersection x = s.inq_pairwise_intersections()[k];
        s.set_current_intersection_index(k);
        visiontest::Messages quiet;
        const bool automatic = s.resolve_automatically();
        if (x.graph_index == 0) {
            EXPECT_FALSE(automatic);
        } else {
            const std::tuple<int, int, int> key{x.graph_index - 1, x.first_index, x.second_index};
            const int d = decisions.at(key);
            EXPECT_EQ(automatic, d != 0) << std::get<0>(key) << ": " << std::get<1>(key) << "-" << std::get<2>(key);
            EXPECT_EQ(s.inq_intersection_priority(k), d) << std::get<0>(key) << ": " << std::get<1>(key) << "-"
                                                         << std::get<2>(key);
        }
        s.set_current_intersection_index(k);
        expect_invariants(s);
    }
}
