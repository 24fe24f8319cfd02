// The occlusion estimator: the comparison arrays of an order, the search for
// an order agreeing with the comparisons (checked against an exhaustive
// count of the pairs an order gets wrong), and the whole estimate on a body
// model whose priority maps favour a known order.
#include "BodySculpting/Estimation/OcclusionEstimator.h"

#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "tests/BodySculpting/Estimation/BodyFitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VPriority;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

const int bones[9] = {4, 5, 6, 7, 8, 11, 12, 13, 14};

// Pairs (list indices c < j) that the comparisons say are ordered "c in
// front of j" (front) or "j in front of c".
struct Pair {
    int c, j;
    bool c_in_front;
};

void tables(const std::vector<Pair>& pairs, VArray* D, VArray* G)
{
    *D = VArray(9, 9);
    *G = VArray(9, 9);
    for (const Pair& p : pairs) {
        *D->inq_data_ptr(unsigned(p.c), unsigned(p.j)) = 1;
        *G->inq_data_ptr(unsigned(p.c), unsigned(p.j)) = p.c_in_front ? 1 : 0;
    }
}

// The pairs the order gets wrong, counted from the positions directly.
int wrong_pairs(const std::vector<Pair>& pairs, const VPriority& order)
{
    int wrong = 0;
    for (const Pair& p : pairs) {
        const bool c_front = order.inq_priority(bones[p.c]) > order.inq_priority(bones[p.j]);
        wrong += c_front != p.c_in_front;
    }
    return wrong;
}

bool is_permutation_of_bones(const VPriority& order)
{
    std::vector<int> items = order.inq_order();
    std::sort(items.begin(), items.end());
    for (int i = 0; i < 15; ++i)
        if (items.size() != 15 || items[size_t(i)] != i)
            return false;
    return true;
}

}  // namespace

TEST(OcclusionEstimator, ComparisonArrayOfAnOrder)
{
    const VPriority identity(15);
    const VArray M = OcclusionEstimator::inq_comparison_array_from_priority(identity);
    // In number order a later list bone lies in front: nothing behind.
    for (unsigned i = 0; i < 9; ++i)
        for (unsigned j = 0; j < 9; ++j)
            EXPECT_EQ(*M.inq_data_ptr(i, j), 0.0);
    VPriority order(15);
    order.set(14, 0);  // right lower leg to the back
    order.set(4, 14);  // left upper arm to the front
    const VArray N = OcclusionEstimator::inq_comparison_array_from_priority(order);
    for (unsigned i = 0; i + 1 < 9; ++i)
        for (unsigned j = i; j < 9; ++j) {
            const double want = order.inq_priority(bones[j]) < order.inq_priority(bones[i]) ? 1 : 0;
            EXPECT_EQ(*N.inq_data_ptr(i, j), want) << i << "," << j;
        }
    EXPECT_EQ(*N.inq_data_ptr(0, 8), 1.0);
    EXPECT_EQ(*N.inq_data_ptr(0, 1), 1.0);
    // The last row is never filled.
    EXPECT_EQ(*N.inq_data_ptr(8, 8), 0.0);
}

TEST(OcclusionEstimator, SearchAgreesWithTheComparisons)
{
    struct Case {
        const char* what;
        std::vector<Pair> pairs;
        int least_wrong;  // the fewest pairs any order gets wrong
    } cases[] = {
        {"no overlaps", {}, 0},
        {"the number order already agrees", {{0, 1, false}, {2, 5, false}}, 0},
        {"one pair favouring the bone behind", {{0, 1, true}}, 0},
        {"a chain", {{0, 2, true}, {2, 4, true}, {4, 8, true}}, 0},
        {"a contradictory cycle", {{0, 1, true}, {1, 2, true}, {0, 2, false}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VArray D, G;
        tables(c.pairs, &D, &G);
        HLXVisionLib::VSRand(7);
        const VPriority order = OcclusionEstimator::inq_priority_from_comparison_array(D, G);
        EXPECT_TRUE(is_permutation_of_bones(order));
        EXPECT_EQ(wrong_pairs(c.pairs, order), c.least_wrong);
        EXPECT_EQ(OcclusionEstimator::inq_error(D, G, order), c.least_wrong);
        if (c.pairs.empty()) {
            EXPECT_EQ(order.inq_order(), VPriority(15).inq_order());
        }
        // The same seed gives the same order.
        HLXVisionLib::VSRand(7);
        EXPECT_EQ(OcclusionEstimator::inq_priority_from_comparison_array(D, G).inq_order(), order.inq_order());
    }
}

// A person with the arms across the torso whose priority maps put each list
// bone at a known depth: every pair that overlaps comes out in that order.
TEST(OcclusionEstimator, PriorityMapsOfAKnownOrder)
{
    bodyfit::BuiltDataFolder data;
    // A person in heat-map cells with the arms crossing the torso.
    BodySculpting::PersonPose p = bodyfit::standing_person(VPoint2D(20, 4, true), 6.0);
    p.joints[5] = VPoint2D(22, 20, true);  // left wrist across the belly
    p.joints[8] = VPoint2D(18, 21, true);  // right wrist across it too
    VPoint2DVec joints;
    for (const VPoint2D& j : p.joints)
        joints.push_back(j);
    auto model = std::make_shared<BodyModel>();
    model->set_skeleton(SkeletonInitialiser::make_skeleton_from_points(joints));
    BodyCurveSetComputeStats stats(VString((kytest::data_dir() + "/body_models_male_array.bin").c_str()), true);
    ASSERT_TRUE(model->init_curve_sets(&stats));
    model->update_curve_sets();

    // List order; the number order agrees except for the spine, behind the
    // arms: one move, found in the first round that draws the spine (with
    // this seed, the tenth).
    const double depth[9] = {0, 1, 2, 3, -1, 6, 7, 8, 9};
    VArray maps(48, 40, 9);
    for (unsigned l = 0; l < 9; ++l)
        for (unsigned r = 0; r < 48; ++r)
            for (unsigned c = 0; c < 40; ++c)
                *maps.inq_data_ptr(r, c, l) = depth[l];
    HLXVisionLib::VSRand(3);
    OcclusionEstimator estimator(8);
    estimator.estimate_occlusions(maps, VRect(), model);
    const VPriority order = model->inq_bone_priorities();
    ASSERT_TRUE(is_permutation_of_bones(order));
    int overlapping = 0;
    for (int i = 0; i < 9; ++i)
        for (int j = i + 1; j < 9; ++j) {
            // Overlapping by more than a cell (the masks are at cell size).
            const HLXVisionLib::VContour a = model->inq_bone_polygon(unsigned(bones[i]), true, true);
            const HLXVisionLib::VContour b = model->inq_bone_polygon(unsigned(bones[j]), true, true);
            double shared = 0;
            for (const HLXVisionLib::VContour& piece : a.inq_intersection(b))
                shared += std::fabs(piece.inq_area());
            if (shared < 1.0)
                continue;
            ++overlapping;
            EXPECT_EQ(order.inq_priority(bones[i]) > order.inq_priority(bones[j]), depth[i] > depth[j])
                << bones[i] << " vs " << bones[j];
        }
    EXPECT_GE(overlapping, 3);

    // Maps of another layer count leave the default order, with a warning.
    model->set_bone_priorities(VPriority(3));
    estimator.estimate_occlusions(VArray(48, 40, 8), VRect(), model);
    EXPECT_EQ(model->inq_bone_priorities().inq_no_items(), 15);

    // Cells that are not numbers count as the floor: a result, a permutation.
    VArray bad = maps;
    for (unsigned i = 0; i < bad.inq_no_elements(); i += 2)
        bad.inq_data_ptr()[i] = std::numeric_limits<double>::quiet_NaN();
    estimator.estimate_occlusions(bad, VRect(), model);
    EXPECT_TRUE(is_permutation_of_bones(model->inq_bone_priorities()));
}
