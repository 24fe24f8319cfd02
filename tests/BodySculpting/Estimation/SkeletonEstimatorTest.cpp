// The skeleton estimator on part maps drawn from known joints by the
// heat-map renderer, and the rules of its hypotheses, left and right choice,
// pose pass, confidences and repair operations on small hand-made peak sets.
#include "BodySculpting/Estimation/SkeletonEstimator.h"

#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Base/VDisplay.h"
#include "HLXVisionLib/Features/VPalette.h"
#include "tests/BodySculpting/Estimation/BodyFitTestSupport.h"
#include "tests/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

using namespace BodySculpting;
using HLXVisionLib::VArray;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

class SkeletonEstimatorTest : public ::testing::Test
{
protected:
    bodyfit::BuiltDataFolder data;
    SkeletonEstimator estimator{VString(kytest::data_dir().c_str()), 8, 48};
};

VPoint2D cells(const VPoint2D& pixels)
{
    return VPoint2D(pixels.x / 8.0 - 0.5, pixels.y / 8.0 - 0.5, true);
}

// Peak lists indexed by channel (41), from (channel, x, y) in cells.
std::vector<VPoint2DVec> peak_lists(const std::vector<std::vector<double>>& entries)
{
    std::vector<VPoint2DVec> peaks(41);
    for (const auto& e : entries)
        peaks[size_t(e[0])].push_back(VPoint2D(e[1], e[2], true));
    return peaks;
}

VArray flat_maps(unsigned rows, unsigned cols, unsigned layers, double v)
{
    VArray a(rows, cols, layers);
    a += v;
    return a;
}

BodyPartHypothesis part(double x0, double y0, double x1, double y1, double score, int first, int last)
{
    BodyPartHypothesis h;
    h.segment = VLineSegment2D(VPoint2D(x0, y0, true), VPoint2D(x1, y1, true));
    h.score = score;
    h.first_channel = first;
    h.last_channel = last;
    return h;
}

}  // namespace

// A person drawn into the part maps comes back as the skeleton of its
// joints: within a quarter cell times the stride, the chest and pelvis at
// their peaks without the half-cell shift, in heat-map cells in the model.
TEST_F(SkeletonEstimatorTest, DrawnPersonGivesItsSkeleton)
{
    const PersonPose person = bodyfit::standing_person(VPoint2D(300, 120, true));
    const unsigned W = 640, H = 640;
    const VArray maps = PoseHeatmapRenderer::s_render_parts({person}, W, H);
    ASSERT_EQ(maps.inq_no_layers(), 41u);
    auto model = std::make_shared<BodyModel>();
    const VRect valid(VPoint2D(W / 2.0, H / 2.0, true), W, H, 0);
    estimator.estimate_pose(maps, valid, bodyfit::face_rect_of(person), model);

    EXPECT_EQ(estimator.inq_no_other_faces(), 0);
    const Skeleton* s = model->inq_skeleton();
    for (int j = 0; j < 16; ++j) {
        SCOPED_TRACE(j);
        VPoint2D want = person.joints[size_t(j)];
        if (j == 2 || j == 9)
            want = want - VPoint2D(4, 4);  // the peak's cell corner
        const VPoint2D got = s->inq_vertex_position(j) * 8.0;
        EXPECT_LT(got.inq_dist(want), 0.25 * 8) << got.x << "," << got.y << " vs " << want.x << "," << want.y;
        EXPECT_TRUE(s->inq_vertex(unsigned(j))->pinned_flag);
    }
    // No belly-button peak is drawn: a quarter of the way from the
    // positioner's pelvis to its chest, near the drawn ones'.
    const VPoint2D chest = s->inq_vertex_position(2), pelvis = s->inq_vertex_position(9);
    EXPECT_LT(model->inq_belly_button().inq_dist(pelvis + (chest - pelvis) * 0.25), 0.5);
    EXPECT_TRUE(model->inq_belly_button().inq_is_set());
    // The model face follows the skeleton's forehead and chin.
    const VRect face = model->inq_face()->inq_face_rect();
    EXPECT_NEAR(face.height, person.joints[0].inq_dist(person.joints[1]) / 8.0, 0.25);

    // Drawn joints score near the renderer's peak height 4 at their points
    // (bilinear reads between the cells of a paraboloid lose up to a quarter,
    // a quarter-cell miss as much again).
    const VArray& jc = estimator.inq_joint_confidences();
    for (int j : {0, 1, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}) {
        EXPECT_GT(jc.inq_data_ptr()[j], 3.45) << j;
        EXPECT_LE(jc.inq_data_ptr()[j], 4.0) << j;
    }
    // Limb bones with all three samples near the drawn points.
    for (int b : {4, 5, 6, 7, 11, 12, 13, 14}) {
        EXPECT_GT(estimator.inq_bone_confidences().inq_data_ptr()[b], 3.45) << b;
        EXPECT_LE(estimator.inq_bone_confidences().inq_data_ptr()[b], 4.0) << b;
    }
}

// The edge cases of the hypotheses, the choice of sides and the pose pass.
TEST_F(SkeletonEstimatorTest, HypothesisRules)
{
    const VArray maps = flat_maps(40, 40, 41, 0.0);
    const VRect any;
    const std::vector<VArray> no_values;
    // Left upper arm: channels 3, 25, 17, 26, 4.
    struct Case {
        const char* what;
        std::vector<std::vector<double>> peaks;
        size_t count;
    } cases[] = {
        {"peaks in one channel only", {{3, 5, 5}, {3, 10, 5}}, 0},
        {"two agreeing channels", {{3, 5, 5}, {4, 5, 13}}, 1},
        {"all five channels", {{3, 5, 5}, {25, 5, 7}, {17, 5, 9}, {26, 5, 11}, {4, 5, 13}}, 1},
        {"23.9 cells long", {{3, 5, 5}, {4, 5, 28.9}}, 1},
        {"24 cells long", {{3, 5, 5}, {4, 5, 29}}, 0},
        {"two shoulders far apart", {{3, 5, 5}, {3, 20, 5}, {4, 5, 13}, {4, 20, 13}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = estimator.find_possible_parts(maps, peak_lists(c.peaks), no_values, any, 3, 25, 17, 26, 4);
        EXPECT_EQ(found.size(), c.count);
        for (const BodyPartHypothesis& h : found) {
            EXPECT_GE(h.support, 2);
            EXPECT_EQ(h.first_channel, 3);
            EXPECT_EQ(h.last_channel, 4);
        }
    }

    // All five: the full support, no cost, the segment on the joints.
    const auto five = estimator.find_possible_parts(
        maps, peak_lists({{3, 5, 5}, {25, 5, 7}, {17, 5, 9}, {26, 5, 11}, {4, 5, 13}}), no_values, any, 3, 25, 17,
        26, 4);
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].support, 5);
    EXPECT_NEAR(five[0].cost, 0.0, 1e-12);
    EXPECT_NEAR(five[0].segment.point_1.inq_dist(VPoint2D(5, 5)), 0.0, 1e-12);
    EXPECT_NEAR(five[0].segment.point_2.inq_dist(VPoint2D(5, 13)), 0.0, 1e-12);

    // Two candidates whose ends lie within a cell merge, the higher score kept:
    // a second elbow 0.5 cells off, stronger in the end channel.
    VArray scored = flat_maps(40, 40, 41, 0.0);
    for (unsigned r = 0; r < 40; ++r)
        for (unsigned c = 0; c < 40; ++c)
            *scored.inq_data_ptr(r, c, 4) = c >= 6 ? 3.0 : 0.0;
    const auto merged = estimator.find_possible_parts(
        scored, peak_lists({{3, 5, 5}, {4, 5, 13}, {4, 5.5, 13}}), no_values, any, 3, 25, 17, 26, 4);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_NEAR(merged[0].segment.point_2.x, 5.5, 1e-12);
}

// A limb joins only the 32 best-scoring hypotheses of each part: with 40
// upper and 40 lower bones, each lower one under its own upper one, the
// weakest eight upper bones (the first ones) and the weakest eight lower
// bones (the last ones) join nothing, and the others join as before.
TEST_F(SkeletonEstimatorTest, LimbsJoinOnlyTheStrongestHypothesesOfEachPart)
{
    const VArray maps = flat_maps(130, 130, 41, 0.0);
    std::vector<BodyPartHypothesis> upper, lower;
    for (int k = 0; k < 40; ++k) {
        const double x = 2.0 + 3.0 * k;
        upper.push_back(part(x, 5, x, 12, 1.0 + k, 3, 4));
        lower.push_back(part(x, 12, x, 19, 100.0 - k, 4, 5));
    }
    ASSERT_EQ(SkeletonEstimator::max_parts_per_limb, 32u);
    const auto limbs = estimator.find_possible_limbs(maps, upper, lower);
    EXPECT_EQ(limbs.size(), 24u);
    for (const BodyLimbHypothesis& l : limbs) {
        const double k = (l.inq_start().x - 2.0) / 3.0;
        EXPECT_GE(k, 7.99) << l.inq_start().x;
        EXPECT_LE(k, 31.01) << l.inq_start().x;
        EXPECT_NEAR(l.inq_end().x, l.inq_start().x, 1e-12);
    }
}

TEST_F(SkeletonEstimatorTest, LimbsAndSides)
{
    const VArray maps = flat_maps(40, 40, 41, 0.0);
    const std::vector<BodyPartHypothesis> none;
    const BodyPartHypothesis lu = part(10, 5, 10, 12, 5, 3, 4), ll = part(10, 12.4, 10, 19, 5, 4, 5);
    const BodyPartHypothesis ru = part(20, 5, 20, 12, 4, 6, 7), rl = part(20, 12, 20, 19, 4, 7, 8);

    // A lower bone without candidates: the upper one extrapolated.
    const auto extrapolated = estimator.find_possible_limbs(maps, {lu}, none);
    ASSERT_EQ(extrapolated.size(), 1u);
    EXPECT_TRUE(extrapolated[0].extrapolated);
    EXPECT_NEAR(extrapolated[0].lower_segment.point_2.y, 19.0, 1e-12);
    EXPECT_NEAR(extrapolated[0].cost, 5.0, 1e-12);
    // Joined: the middle joint at the midpoint of the two ends, counted once.
    const auto joined = estimator.find_possible_limbs(maps, {lu}, {ll});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_FALSE(joined[0].extrapolated);
    EXPECT_NEAR(joined[0].inq_middle().y, 12.2, 1e-12);
    EXPECT_NEAR(joined[0].cost, 0.4, 1e-12);
    EXPECT_NEAR(joined[0].score, 10.0, 1e-12);
    // Ends a cell or more apart do not join; no upper bone, no limb.
    EXPECT_TRUE(estimator.find_possible_limbs(maps, {lu}, {part(10, 13.1, 10, 19, 5, 4, 5)}).empty());
    EXPECT_TRUE(estimator.find_possible_limbs(maps, none, {ll}).empty());

    // Sides: an arm with its lower bone missing gives start, elbow, unset wrist.
    const VPoint2DVec one = estimator.find_coherent_hypotheses(maps, {lu}, none, none, none);
    ASSERT_EQ(one.inq_no_points(), 6u);
    EXPECT_TRUE(one[0].inq_is_set());
    EXPECT_TRUE(one[1].inq_is_set());
    EXPECT_FALSE(one[2].inq_is_set());
    for (unsigned i = 3; i < 6; ++i)
        EXPECT_FALSE(one[i].inq_is_set());
    const VPoint2DVec nothing = estimator.find_coherent_hypotheses(maps, none, none, none, none);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_FALSE(nothing[i].inq_is_set());
    const VPoint2DVec both = estimator.find_coherent_hypotheses(maps, {lu}, {ll}, {ru}, {rl});
    EXPECT_NEAR(both[2].y, 19, 1e-12);
    EXPECT_NEAR(both[3].x, 20, 1e-12);
    EXPECT_NEAR(both[5].y, 19, 1e-12);

    // The overlap penalty keeps a left and a right candidate off the same
    // place: with the left arm the strongest, the right candidate on it
    // loses to a weaker one apart.
    const BodyPartHypothesis lu_strong = part(10, 5, 10, 12, 10, 3, 4), ll_strong = part(10, 12, 10, 19, 10, 4, 5);
    const BodyPartHypothesis ru_on_left = part(10, 5, 10, 12, 6, 6, 7), rl_on_left = part(10, 12, 10, 19, 6, 7, 8);
    const VPoint2DVec apart =
        estimator.find_coherent_hypotheses(maps, {lu_strong}, {ll_strong}, {ru, ru_on_left}, {rl, rl_on_left});
    EXPECT_NEAR(apart[3].x, 20, 1e-12);
    EXPECT_NEAR(apart[0].x, 10, 1e-12);
    // When a right limb beats every left one it stays, and the left is
    // chosen against it.
    const VPoint2DVec right_first = estimator.find_coherent_hypotheses(
        maps, {lu, part(20, 5, 20, 12, 4.5, 3, 4)}, {ll, part(20, 12.2, 20, 19, 4.5, 4, 5)}, {ru_on_left},
        {rl_on_left});
    EXPECT_NEAR(right_first[3].x, 10, 1e-12);
    EXPECT_NEAR(right_first[0].x, 20, 1e-12);
}

// Several people: the starts must lie near where the positioner expects
// them; a pair may win on total while its left start is too far, and the
// left side then keeps its earlier choice (none here).
TEST_F(SkeletonEstimatorTest, SeveralPeopleKeepsSidesNearThePrediction)
{
    const PersonPose person = bodyfit::standing_person(VPoint2D(160, 40, true));
    const VRect valid(VPoint2D(160, 160, true), 320, 320, 0);
    VPoint2DVec head(17);
    head[0] = person.joints[0];
    head[1] = person.joints[1];
    estimator.set_pose(head);
    VPoint2DVec predicted = head;
    estimator.update_pose_vector(predicted, valid);
    const double ref = 48;
    const VArray maps = flat_maps(40, 40, 41, 0.0);
    auto arm = [](const VPoint2D& start_pixels, double score, int a, int b) {
        const VPoint2D s = cells(start_pixels);
        return part(s.x, s.y, s.x, s.y + 6, score, a, b);
    };
    // The right arm where the positioner expects it; a left arm 2 face
    // lengths from the expected left shoulder, scoring high.
    const BodyPartHypothesis ru = arm(predicted[6] + VPoint2D(4, 4), 5, 6, 7);
    const BodyPartHypothesis lu_far = arm(predicted[3] + VPoint2D(-2 * ref + 4, 4), 50, 3, 4);
    const VPoint2DVec out = estimator.find_coherent_hypotheses_multiple_people(maps, {lu_far}, {}, {ru}, {}, 3, 6, valid);
    EXPECT_FALSE(out[0].inq_is_set());
    EXPECT_TRUE(out[3].inq_is_set());
    // A near left arm is taken.
    const BodyPartHypothesis lu_near = arm(predicted[3] + VPoint2D(4, 4), 5, 3, 4);
    const VPoint2DVec near =
        estimator.find_coherent_hypotheses_multiple_people(maps, {lu_near}, {}, {ru}, {}, 3, 6, valid);
    EXPECT_TRUE(near[0].inq_is_set());
    EXPECT_TRUE(near[3].inq_is_set());
    // One side only: its start must be within 1.5 face lengths.
    EXPECT_FALSE(estimator.find_coherent_hypotheses_multiple_people(maps, {lu_far}, {}, {}, {}, 3, 6, valid)[0]
                     .inq_is_set());
    EXPECT_TRUE(estimator.find_coherent_hypotheses_multiple_people(maps, {}, {}, {ru}, {}, 3, 6, valid)[3]
                    .inq_is_set());
}

TEST_F(SkeletonEstimatorTest, PosePassRules)
{
    const unsigned W = 320, H = 320;
    const VRect valid(VPoint2D(W / 2.0, H / 2.0, true), W, H, 0);
    const PersonPose person = bodyfit::standing_person(VPoint2D(160, 30, true));
    auto model = std::make_shared<BodyModel>();

    // No face rectangle and one forehead and one chin peak: one face.
    estimator.estimate_pose(PoseHeatmapRenderer::s_render_parts({person}, W, H), valid, VRect(), model);
    EXPECT_EQ(estimator.inq_no_other_faces(), 0);
    EXPECT_LT(estimator.inq_pose()[0].inq_dist(person.joints[0]), 2.0);

    // Two people, no face rectangle: two chin and two forehead peaks.
    const PersonPose other = bodyfit::standing_person(VPoint2D(60, 30, true), 30);
    estimator.estimate_pose(PoseHeatmapRenderer::s_render_parts({person, other}, W, H), valid, VRect(), model);
    EXPECT_GE(estimator.inq_no_other_faces(), 2);

    // Without forehead or chin peaks the head goes to (0.5, 0.2) and (0.5, 0.3)
    // of the valid rectangle.
    VArray headless = PoseHeatmapRenderer::s_render_parts({person}, W, H);
    for (unsigned r = 0; r < headless.inq_no_rows(); ++r)
        for (unsigned c = 0; c < headless.inq_no_cols(); ++c)
            *headless.inq_data_ptr(r, c, 0) = -4;
    estimator.estimate_pose(headless, valid, VRect(), model);
    EXPECT_LT(estimator.inq_pose()[0].inq_dist(VPoint2D(160, 64)), 1e-9);
    EXPECT_LT(estimator.inq_pose()[1].inq_dist(VPoint2D(160, 96)), 1e-9);

    // A chest peak more than two face widths from the predicted chest is
    // ignored: the chest is the positioner's; a near one is taken.
    PersonPose far_chest = person;
    far_chest.joints[2] = person.joints[2] + VPoint2D(2.5 * 48, 0);
    estimator.estimate_pose(PoseHeatmapRenderer::s_render_parts({far_chest}, W, H), valid,
                            bodyfit::face_rect_of(person), model);
    EXPECT_GT(model->inq_skeleton()->inq_vertex_position(2).inq_dist(cells(far_chest.joints[2])), 5.0);
    PersonPose near_chest = person;
    near_chest.joints[2] = person.joints[2] + VPoint2D(12, 0);
    estimator.estimate_pose(PoseHeatmapRenderer::s_render_parts({near_chest}, W, H), valid,
                            bodyfit::face_rect_of(person), model);
    EXPECT_LT((model->inq_skeleton()->inq_vertex_position(2) * 8).inq_dist(near_chest.joints[2] - VPoint2D(4, 4)),
              2.0);

    // Part maps of another layer count throw, the model unchanged.
    const VPoint2D before = model->inq_skeleton()->inq_vertex_position(5);
    EXPECT_THROW(estimator.estimate_pose(flat_maps(40, 40, 24, 0), valid, VRect(), model), std::runtime_error);
    EXPECT_EQ(model->inq_skeleton()->inq_vertex_position(5), before);

    // Cells that are not numbers count as the floor: a map of NaN and
    // infinities gives a finite pose.
    VArray bad = PoseHeatmapRenderer::s_render_parts({person}, W, H);
    for (unsigned i = 0; i < bad.inq_no_elements(); i += 3)
        bad.inq_data_ptr()[i] = i % 2 ? std::numeric_limits<double>::quiet_NaN()
                                      : (i % 5 ? std::numeric_limits<double>::infinity()
                                               : -std::numeric_limits<double>::infinity());
    estimator.estimate_pose(bad, valid, bodyfit::face_rect_of(person), model);
    for (int j = 0; j < 16; ++j) {
        const VPoint2D p = model->inq_skeleton()->inq_vertex_position(j);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << j;
    }
}

TEST_F(SkeletonEstimatorTest, Confidences)
{
    const unsigned W = 320, H = 320;
    const PersonPose person = bodyfit::standing_person(VPoint2D(160, 30, true));
    // The valid rectangle ends above the ankles: they keep -2 and their lower
    // legs average with it.
    const VRect valid(VPoint2D(W / 2.0, 150, true), W, 300, 0);
    auto model = std::make_shared<BodyModel>();
    const VArray maps = PoseHeatmapRenderer::s_render_parts({person}, W, H);
    estimator.estimate_pose(maps, valid, bodyfit::face_rect_of(person), model);
    const double* jc = estimator.inq_joint_confidences().inq_data_ptr();
    const double* bc = estimator.inq_bone_confidences().inq_data_ptr();
    EXPECT_EQ(jc[12], -2.0);
    EXPECT_EQ(jc[15], -2.0);
    EXPECT_EQ(jc[20], -2.0);  // midpoints are not measured
    const double knee = jc[11];
    EXPECT_GT(knee, 3.5);
    // Left lower leg, 41 layers: 0.4 * mean(knee, -2) + 0.2 * three samples
    // (the last one, at three quarters, below the rectangle counts -2).
    const VPoint2D k = model->inq_skeleton()->inq_vertex_position(11), a = model->inq_skeleton()->inq_vertex_position(12);
    const VRect cells_rect = valid / 8.0;
    double want = 0.4 * 0.5 * (knee - 2);
    const int ch[3] = {35, 22, 36};
    const double at[3] = {0.25, 0.5, 0.75};
    for (int i = 0; i < 3; ++i) {
        const VPoint2D x = k + (a - k) * at[i];
        want += 0.2 * (cells_rect.inq_contains_point(x) ? maps.inq_bilin_clip(x, ch[i]) : -2.0);
    }
    EXPECT_NEAR(bc[13], want, 1e-9);

    // 25 layers: the limb bones' confidences are plain means.
    const VArray short_maps = maps.inq_layers(0, 24);
    estimator.estimate_pose(short_maps, valid, bodyfit::face_rect_of(person), model);
    const double* jc25 = estimator.inq_joint_confidences().inq_data_ptr();
    const double* bc25 = estimator.inq_bone_confidences().inq_data_ptr();
    EXPECT_EQ(estimator.inq_joint_confidences().inq_no_elements(), 25u);
    EXPECT_NEAR(bc25[4], 0.5 * (jc25[3] + jc25[4]), 1e-12);
    EXPECT_NEAR(bc25[13], 0.5 * (jc25[11] + jc25[12]), 1e-12);
}

TEST_F(SkeletonEstimatorTest, RepairOperations)
{
    const unsigned W = 320, H = 320;
    const PersonPose person = bodyfit::standing_person(VPoint2D(160, 30, true));
    const VArray maps = PoseHeatmapRenderer::s_render_parts({person}, W, H);

    // The nearest strong maximum wins; distance is free up to two face
    // heights. Point and answer in cells, the answer at its cell centre.
    const VPoint2D wrist = cells(person.joints[5]);
    const VPoint2D got = estimator.predict_skeleton_point(maps, wrist + VPoint2D(3.5, 3.5), 5);
    EXPECT_LT(got.inq_dist(wrist + VPoint2D(0.5, 0.5)), 0.05);
    // A channel without maxima gives the point back.
    VArray empty = maps;
    for (unsigned r = 0; r < empty.inq_no_rows(); ++r)
        for (unsigned c = 0; c < empty.inq_no_cols(); ++c)
            *empty.inq_data_ptr(r, c, 5) = -3;
    EXPECT_EQ(estimator.predict_skeleton_point(empty, VPoint2D(7, 9), 5), VPoint2D(7, 9));

    // Self-consistent limbs raise their joints' confidences to 5.
    VPoint2DVec points(25);
    for (int j = 0; j < 16; ++j)
        points[unsigned(j)] = person.joints[size_t(j)];
    points[17] = (points[3] + points[4]) * 0.5;
    VArray confidences(41, 1);
    confidences += -2;
    estimator.set_joint_confidences(confidences);
    estimator.update_confidence_if_self_consistent(points, 3, 17, 4, VRect());
    EXPECT_EQ(estimator.inq_joint_confidences().inq_data_ptr()[3], 5.0);
    EXPECT_EQ(estimator.inq_joint_confidences().inq_data_ptr()[4], 5.0);
    points[19] = points[6] + VPoint2D(20, 0);  // a midpoint well off the bone
    estimator.update_confidence_if_self_consistent(points, 6, 19, 7, VRect());
    EXPECT_EQ(estimator.inq_joint_confidences().inq_data_ptr()[6], -2.0);

    // A point outside the rectangle is extrapolated from the midpoint when
    // the joint and the midpoint are trusted.
    const VRect rect(VPoint2D(160, 100, true), 320, 200, 0);
    VArray trusted(41, 1);
    trusted += 3;
    estimator.set_joint_confidences(trusted);
    VPoint2DVec pts(25);
    pts[4] = VPoint2D(100, 150, true);
    pts[18] = VPoint2D(100, 190, true);
    pts[5] = VPoint2D(100, 260, true);
    estimator.improve_out_of_image(pts, 4, 18, 5, rect);
    EXPECT_LT(pts[5].inq_dist(VPoint2D(100, 230)), 1e-9);
    VArray doubtful = trusted;
    doubtful.inq_data_ptr()[18] = -2;
    estimator.set_joint_confidences(doubtful);
    pts[5] = VPoint2D(100, 260, true);
    estimator.improve_out_of_image(pts, 4, 18, 5, rect);
    EXPECT_EQ(pts[5], VPoint2D(100, 260));

    // Colliding ankles: both points on the right ankle, whose peak is the
    // strongest in both layers; the left ankle's layer has a weaker maximum
    // apart, and the pair of the two distinct maxima wins.
    PersonPose left_only, right_only;
    left_only.joints[12] = VPoint2D(100, 200, true);
    left_only.confidence[12] = 0.8;
    right_only.joints[12] = VPoint2D(180, 204, true);
    right_only.joints[15] = VPoint2D(180, 204, true);
    right_only.confidence[12] = right_only.confidence[15] = 1.0;
    const VArray ankles = PoseHeatmapRenderer::s_render_parts({left_only, right_only}, W, H);
    VPoint2DVec colliding(25);
    colliding[12] = VPoint2D(181, 203, true);
    colliding[15] = VPoint2D(179, 205, true);
    estimator.reassess_duplicates(ankles, colliding, 12, 15);
    EXPECT_LT(colliding[12].inq_dist(left_only.joints[12]), 1.0);
    EXPECT_LT(colliding[15].inq_dist(right_only.joints[15]), 1.0);
    // Points a face quarter or more apart are left alone.
    VPoint2DVec apart(25);
    apart[12] = VPoint2D(150, 203, true);
    apart[15] = VPoint2D(179, 205, true);
    estimator.reassess_duplicates(ankles, apart, 12, 15);
    EXPECT_EQ(apart[12], VPoint2D(150, 203));

    // The joints left doubtful are predicted from the trusted ones.
    VArray some(41, 1);
    some += 3;
    some.inq_data_ptr()[5] = -2;
    estimator.set_joint_confidences(some);
    VPoint2DVec with_gap = points;
    with_gap[5] = VPoint2D(0, 0, true);
    estimator.predict_points_from_gaussian(with_gap, VRect(VPoint2D(160, 160, true), 320, 320, 0));
    EXPECT_LT(with_gap[5].inq_dist(person.joints[5]), 48.0);
    EXPECT_LT(with_gap[4].inq_dist(points[4]), 1e-9);
}

// Maps of noise have hundreds of maxima: a channel keeps its strongest 16.
TEST(SkeletonEstimatorPeaks, StrongestSixteenPerChannel)
{
    VArray noise(30, 30, 1);
    std::vector<double> heights;
    for (unsigned r = 1; r < 29; r += 3)
        for (unsigned c = 1; c < 29; c += 3) {
            const double h = 0.01 * (r * 30 + c);
            *noise.inq_data_ptr(r, c, 0) = h;
            heights.push_back(h);
        }
    noise += -1.0;
    const VPoint2DVec all = noise.inq_maxima(-2.0);
    ASSERT_GT(all.inq_no_points(), 16u);
    VArray values;
    const VPoint2DVec kept = SkeletonEstimator::s_layer_maxima(noise, 0, &values);
    ASSERT_EQ(kept.inq_no_points(), 16u);
    std::sort(heights.begin(), heights.end(), std::greater<double>());
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_NEAR(values.inq_data_ptr()[i], heights[i] - 1.0, 1e-12) << i;
}

// The developer display: with the debug display on, the stored network
// image at zoom 2 gets each hypothesis of positive score as its segment
// times the stride in palette colour index + 1, then the peaks of the five
// channels times the stride in the next five colours, written by show into
// the log folder; the hypotheses are printed either way.
TEST_F(SkeletonEstimatorTest, PartHypothesesAreDrawnAndPrinted)
{
    using HLXVisionLib::VDisplay;
    const bool was_on = VDisplay::inq_debug_on();
    const VString was_folder = VDisplay::inq_log_folder();
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    VDisplay::set_log_folder(VString(dir.path()));
    const QDir folder(QString::fromStdString(dir.path()));

    estimator.set_image(HLXVisionLib::VImage(40, 50, 3));  // black, 40 x 50 network pixels
    std::vector<BodyPartHypothesis> hypotheses = {part(2, 1, 2, 4, 1.0, 0, 4), part(4, 1, 4, 4, 0.0, 0, 4),
                                                  part(1, 0.5, 5, 0.5, 2.0, 0, 4)};
    hypotheses[0].cost = 0.25;
    hypotheses[0].support = 3;
    std::vector<VPoint2DVec> peaks(3);
    peaks[0].push_back(VPoint2D(1, 3, true));
    peaks[2].push_back(VPoint2D(5, 4, true));

    // Off: printed, nothing written.
    VDisplay::set_debug_on(false);
    ::testing::internal::CaptureStdout();
    estimator.draw_part_hypotheses(hypotheses, peaks, 0, 1, 2, 3, 4);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Hypothesis 0: Dist = 0.250000, LogProb = 1.000000, No Agree = 3\n"), std::string::npos);
    EXPECT_NE(printed.find("Hypothesis 2: Dist = 0.000000, LogProb = 2.000000, No Agree = 0\n"), std::string::npos);
    EXPECT_EQ(printed.find("Hypothesis 1:"), std::string::npos);
    EXPECT_TRUE(folder.entryList(QDir::Files).isEmpty());

    VDisplay::set_debug_on(true);
    ::testing::internal::CaptureStdout();
    estimator.draw_part_hypotheses(hypotheses, peaks, 0, 1, 2, 3, 4);
    ::testing::internal::GetCapturedStdout();
    const QStringList files = folder.entryList(QDir::Files);
    VDisplay::set_debug_on(was_on);
    VDisplay::set_log_folder(was_folder);
    ASSERT_EQ(files.size(), 1);
    const cv::Mat shown = cv::imread(dir.file(files[0].toStdString()), cv::IMREAD_COLOR);
    ASSERT_EQ(shown.rows, 80);
    ASSERT_EQ(shown.cols, 100);

    const HLXVisionLib::VPalette palette = HLXVisionLib::VPalette::distinguishable_256();
    auto colour = [&](int index) {
        const HLXVisionLib::VRgb c = palette[static_cast<unsigned int>(index)];
        return cv::Vec3b(c.inq_b(), c.inq_g(), c.inq_r());
    };
    // Display pixel = cell * stride 8 * zoom 2.
    struct Case
    {
        int row, col, colour;  // colour -1: black
    };
    const Case cases[] = {
        {16, 32, 1}, {40, 32, 1}, {64, 32, 1}, {40, 31, -1}, {40, 33, -1},  // hypothesis 0, colour 1
        {40, 64, -1}, {20, 64, -1},                                          // hypothesis 1 has no score
        {8, 16, 3},  {8, 50, 3},  {8, 80, 3},  {7, 50, -1},  {9, 50, -1},    // hypothesis 2, colour 3
        {48, 16, 4}, {46, 16, 4}, {48, 18, 4}, {48, 19, -1},                 // peak of channel 0: colour 4
        {64, 80, 6}, {66, 80, 6}, {64, 77, -1},                              // peak of channel 2: colour 6
        {0, 0, -1},  {79, 99, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.row << "," << k.col);
        const cv::Vec3b got = shown.at<cv::Vec3b>(k.row, k.col);
        EXPECT_EQ(got, k.colour < 0 ? cv::Vec3b(0, 0, 0) : colour(k.colour));
    }
}
