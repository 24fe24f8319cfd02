// The curve table: the five sets' layout on the standing person, the pose
// rules (bends at elbows and knees, flipped shoulders and hips, a shoulder
// profile view) and the unit distances from the scale estimate.
#include "BodySculpting/Curves/BodyCurveSetInitialiser.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

struct Expected {
    const char* bone;
    bool left;
    BodyCurveType type;
    double start;
    double end;
    int splines;
    double mean;
    double max;
};

void expect_rows(const BodyCurveSet* set, const std::vector<Expected>& rows, const char* what)
{
    ASSERT_EQ(set->inq_no_curves(), rows.size()) << what;
    for (size_t i = 0; i < rows.size(); ++i) {
        const BodyCurveParams& p = set->inq_curve(static_cast<unsigned int>(i))->params;
        SCOPED_TRACE(std::string(what) + " curve " + std::to_string(i));
        EXPECT_EQ(std::string(p.bone_name.to_char()), rows[i].bone);
        EXPECT_EQ(p.left_of_bone, rows[i].left);
        EXPECT_EQ(p.type, rows[i].type);
        EXPECT_NEAR(p.start_parameter, rows[i].start, 1e-12);
        EXPECT_NEAR(p.end_parameter, rows[i].end, 1e-12);
        EXPECT_EQ(p.no_splines, rows[i].splines);
        EXPECT_DOUBLE_EQ(p.mean_dist, rows[i].mean);
        EXPECT_DOUBLE_EQ(p.max_dist, rows[i].max);
        // The positioner records the same parameters.
        EXPECT_EQ(set->inq_curve_positioner()->inq_params(static_cast<int>(i)), p);
    }
}

}  // namespace

TEST(BodyCurveSetInitialiser, StandingPersonGetsTheTableLayout)
{
    // The standing person's limbs are bent a little outwards; the rows with
    // their bend terms are checked against angles measured here from the
    // joint positions.
    auto m = standing_model(false);
    ASSERT_EQ(m->inq_no_curve_sets(), 5u);
    const std::vector<int> counts = {4, 4, 2, 4, 4};
    const std::vector<int> positions = {64, 64, 52, 64, 64};
    for (unsigned int s = 0; s < 5; ++s) {
        EXPECT_EQ(m->inq_curve_set(s)->inq_no_curves(), static_cast<unsigned int>(counts[s]));
        EXPECT_EQ(m->inq_curve_set(s)->inq_no_spline_positions(), positions[s]);
        EXPECT_EQ(m->inq_curve_set(s)->inq_body_model(), m.get());
    }
    // Bend terms from the joints: the angle at the middle joint between the
    // upper and lower bone, measured counter-clockwise in the image from the
    // upper bone back to the shoulder/hip (left side) and the other way.
    auto bend = [](VPoint2D top, VPoint2D mid, VPoint2D end, double* dl, double* dr) {
        const VPoint2D a = top - mid, b = end - mid;
        double left = std::atan2(b.y, b.x) - std::atan2(a.y, a.x);
        while (left < 0)
            left += 2 * M_PI;
        const double right = 2 * M_PI - left;
        *dl = 0.1 * std::max((M_PI - left) / M_PI, 0.0);
        *dr = 0.1 * std::max((M_PI - right) / M_PI, 0.0);
    };
    const std::vector<VPoint2D> p = standing_points();
    double l = 0, r = 0;
    bend(p[6], p[7], p[8], &l, &r);
    EXPECT_GT(l + r, 0.0);  // the arm is not straight
    expect_rows(m->inq_curve_set(0),
                {{"right_lower_arm", true, end_only_perp, 0.1 - l, 1.0, 15, 0.3, 2.0},
                 {"right_lower_arm", false, end_only_perp, 0.1 - r, 1.0, 15, 0.3, 2.0},
                 {"right_upper_arm", true, start_only_perp, 0.1, 0.9 + l, 15, 0.3, 2.0},
                 {"right_upper_arm", false, start_only_perp, 0.0, 0.9 + r, 15, 0.3, 2.0}},
                "right arm");
    bend(p[3], p[4], p[5], &l, &r);
    expect_rows(m->inq_curve_set(1),
                {{"left_lower_arm", true, end_only_perp, 0.1 - l, 1.0, 15, 0.3, 2.0},
                 {"left_lower_arm", false, end_only_perp, 0.1 - r, 1.0, 15, 0.3, 2.0},
                 {"left_upper_arm", true, start_only_perp, 0.0, 0.9 + l, 15, 0.3, 2.0},
                 {"left_upper_arm", false, start_only_perp, 0.1, 0.9 + r, 15, 0.3, 2.0}},
                "left arm");
    expect_rows(m->inq_curve_set(2),
                {{"spine", true, both_ends_perp, 0.1, 1.1, 25, 0.7, 3.0},
                 {"spine", false, both_ends_perp, 0.1, 1.1, 25, 0.7, 3.0}},
                "spine");
    bend(p[13], p[14], p[15], &l, &r);
    expect_rows(m->inq_curve_set(3),
                {{"right_lower_leg", true, end_only_perp, 0.1 - l, 0.9, 15, 0.3, 2.0},
                 {"right_lower_leg", false, end_only_perp, 0.1 - r, 0.9, 15, 0.3, 2.0},
                 {"right_upper_leg", true, start_only_perp, 0.2, 0.9 + l, 15, 0.3, 5.0},
                 {"right_upper_leg", false, start_only_perp, 0.1, 0.9 + r, 15, 0.3, 5.0}},
                "right leg");
    bend(p[10], p[11], p[12], &l, &r);
    expect_rows(m->inq_curve_set(4),
                {{"left_lower_leg", true, end_only_perp, 0.1 - l, 0.9, 15, 0.3, 2.0},
                 {"left_lower_leg", false, end_only_perp, 0.1 - r, 0.9, 15, 0.3, 2.0},
                 {"left_upper_leg", true, start_only_perp, 0.1, 0.9 + l, 15, 0.3, 5.0},
                 {"left_upper_leg", false, start_only_perp, 0.2, 0.9 + r, 15, 0.3, 5.0}},
                "left leg");
}

TEST(BodyCurveSetInitialiser, UnitDistancesAreBoneLengthEstimatesTimesMeanDistance)
{
    auto m = standing_model(false);
    Skeleton* s = m->inq_skeleton();
    const SkeletonScaleEstimate est = s->inq_scale_estimate(false);
    ASSERT_FALSE(est.inq_is_empty());
    int checked = 0;
    for (unsigned int set = 0; set < 5; ++set)
        for (BodyCurve* c : m->inq_curve_set(set)->inq_curves()) {
            // The bone by name in the skeleton's own order, and the curve
            // pointing at that bone of the model's skeleton.
            const int k = s->inq_edge_index(c->params.bone_name);
            ASSERT_GE(k, 0);
            EXPECT_EQ(c->inq_bone(), s->inq_edge(static_cast<unsigned int>(k)));
            const double factor = set == 2 ? 0.7 : 0.3;
            EXPECT_GT(est.inq_bone_length(static_cast<unsigned int>(k)), 0.0);
            EXPECT_NEAR(c->inq_unit_distance_from_bone(), est.inq_bone_length(static_cast<unsigned int>(k)) * factor,
                        1e-9);
            ++checked;
        }
    EXPECT_EQ(checked, 18);
}

TEST(BodyCurveSetInitialiser, BendRulesAtTheElbow)
{
    // The right upper arm straight down from the shoulder (150, 205) to the
    // elbow (150, 290); the wrist straight on, or at a right angle to either
    // side. Wrist to the image right: the left-side angle is pi/2 (d_L =
    // 0.05), the right-side one 3 pi/2 (d_R = 0).
    struct Case {
        VPoint2D wrist;
        double dl;
        double dr;
    };
    const std::vector<Case> cases = {
        {VPoint2D(150, 375), 0.0, 0.0}, {VPoint2D(235, 290), 0.05, 0.0}, {VPoint2D(65, 290), 0.0, 0.05}};
    for (const Case& c : cases) {
        auto m = table_model(skeleton_with({{6, VPoint2D(150, 205)}, {7, VPoint2D(150, 290)}, {8, c.wrist}}), false);
        const BodyCurveSet* arm = m->inq_curve_set(0);
        SCOPED_TRACE(c.wrist.x);
        EXPECT_NEAR(arm->inq_curve(0)->params.start_parameter, 0.1 - c.dl, 1e-12);
        EXPECT_NEAR(arm->inq_curve(1)->params.start_parameter, 0.1 - c.dr, 1e-12);
        EXPECT_NEAR(arm->inq_curve(2)->params.end_parameter, 0.9 + c.dl, 1e-12);
        EXPECT_NEAR(arm->inq_curve(3)->params.end_parameter, 0.9 + c.dr, 1e-12);
    }
}

TEST(BodyCurveSetInitialiser, FlippedShouldersAndHipsExchangeTheUpperStarts)
{
    // Shoulders exchanged: the right arm's left upper curve now starts at
    // the shoulder, the left arm's right one too.
    auto shoulders = table_model(skeleton_with({{3, VPoint2D(150, 205)}, {6, VPoint2D(250, 205)}}), false);
    EXPECT_DOUBLE_EQ(shoulders->inq_curve_set(0)->inq_curve(2)->params.start_parameter, 0.0);
    EXPECT_DOUBLE_EQ(shoulders->inq_curve_set(0)->inq_curve(3)->params.start_parameter, 0.1);
    EXPECT_DOUBLE_EQ(shoulders->inq_curve_set(1)->inq_curve(2)->params.start_parameter, 0.1);
    EXPECT_DOUBLE_EQ(shoulders->inq_curve_set(1)->inq_curve(3)->params.start_parameter, 0.0);
    // The legs keep their frontal rule.
    EXPECT_DOUBLE_EQ(shoulders->inq_curve_set(3)->inq_curve(2)->params.start_parameter, 0.2);

    auto hips = table_model(skeleton_with({{10, VPoint2D(168, 390)}, {13, VPoint2D(232, 390)}}), false);
    EXPECT_DOUBLE_EQ(hips->inq_curve_set(3)->inq_curve(2)->params.start_parameter, 0.1);
    EXPECT_DOUBLE_EQ(hips->inq_curve_set(3)->inq_curve(3)->params.start_parameter, 0.2);
    EXPECT_DOUBLE_EQ(hips->inq_curve_set(4)->inq_curve(2)->params.start_parameter, 0.2);
    EXPECT_DOUBLE_EQ(hips->inq_curve_set(4)->inq_curve(3)->params.start_parameter, 0.1);
    EXPECT_DOUBLE_EQ(hips->inq_curve_set(0)->inq_curve(2)->params.start_parameter, 0.1);
}

TEST(BodyCurveSetInitialiser, ShoulderProfileViewStartsOneSpineCurveAtTheChest)
{
    // Collars foreshortened to 0.4 of the spine's: an angle of about 66
    // degrees, a side view. With no bone order the shoulders face left; an
    // order with the left upper arm behind the spine and the spine behind
    // the right upper arm faces them right.
    Skeleton turned = standing_skeleton();
    set_foreshortening(&turned, 1.0, {{2, 0.4}, {3, 0.4}});
    auto left = table_model(turned, false);
    EXPECT_DOUBLE_EQ(left->inq_curve_set(2)->inq_curve(0)->params.start_parameter, 0.0);
    EXPECT_DOUBLE_EQ(left->inq_curve_set(2)->inq_curve(1)->params.start_parameter, 0.1);

    BodyModel right(turned, nullptr);
    std::vector<double> order = {0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 8, 5};  // back to front
    right.set_bone_priorities(VPriority(VArray(order)));
    ASSERT_TRUE(right.init_curve_sets());
    EXPECT_DOUBLE_EQ(right.inq_curve_set(2)->inq_curve(0)->params.start_parameter, 0.1);
    EXPECT_DOUBLE_EQ(right.inq_curve_set(2)->inq_curve(1)->params.start_parameter, 0.0);

    // Below the threshold (0.9 of the spine's: about 26 degrees) both
    // start at 0.1.
    Skeleton frontal = standing_skeleton();
    set_foreshortening(&frontal, 1.0, {{2, 0.9}, {3, 0.9}});
    auto front = table_model(frontal, false);
    EXPECT_DOUBLE_EQ(front->inq_curve_set(2)->inq_curve(0)->params.start_parameter, 0.1);
    EXPECT_DOUBLE_EQ(front->inq_curve_set(2)->inq_curve(1)->params.start_parameter, 0.1);
}

TEST(BodyCurveSetInitialiser, FlippedSetOrderIsAnInvolution)
{
    const VArrayInt order = BodyCurveSetInitialiser::inq_flipped_curve_set_order();
    ASSERT_EQ(order.inq_no_elements(), 5u);
    const std::vector<int> expected = {1, 0, 2, 4, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(order.inq(i), expected[static_cast<size_t>(i)]);
        EXPECT_EQ(order.inq(order.inq(i)), i);
    }
}

TEST(BodyCurveSetInitialiser, SkeletonWithoutTheTableBonesGivesNoSets)
{
    BodyModel empty(nullptr);
    EXPECT_TRUE(BodyCurveSetInitialiser().init_curves(&empty).empty());
    EXPECT_TRUE(BodyCurveSetInitialiser().init_curves(nullptr).empty());
}
