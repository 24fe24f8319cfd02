// The priority-ordered curve warper: bone by bone, the curves on a bone
// take the target's shape and the rest of the body follows an affine MLS
// warp from that bone's points, checked against the Eigen reference of
// BodyModelWarperSupport.h; unchanged bones, the constant torso and its
// offset bound.
#include "BodySculpting/Model/BodyModelWarperByPriority.h"

#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"
#include "tests/BodySculpting/Model/BodyModelWarperSupport.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;
using namespace warptest;

namespace {

const int left_upper_leg = 11;
const int spine_bone = 8;

std::unique_ptr<BodyModel> visible_standing()
{
    auto m = standing_model();
    make_visible(m.get());
    return m;
}

VPriority identity_order()
{
    VPriority p;
    p.initialise(15);
    return p;
}

// The source with the curves of one bone bent by delta across the bone
// (added to the prior mean of those curves) and laid out again.
std::unique_ptr<BodyModel> bent_copy(const BodyModel& source, int bone, double delta)
{
    auto target = std::make_unique<BodyModel>(source);
    for (BodyCurveSet* set : target->inq_curve_sets()) {
        BodyCurveSetPositioner* pos = set->inq_curve_positioner();
        VArray mean = pos->inq_gaussian().inq_mean();
        bool touched = false;
        for (unsigned int c = 0; c < set->inq_no_curves(); ++c) {
            if (target->inq_bone_index(set->inq_curve(c)) != bone)
                continue;
            touched = true;
            const int first = pos->inq_no_spline_positions_before(static_cast<int>(c));
            const int n = set->inq_curve(c)->inq_no_splines();
            for (int j = 0; j <= n; ++j)
                mean.inq_data_ptr()[first + j] += delta * std::sin(M_PI * j / n);
        }
        if (touched) {
            pos->set_mean(mean);
            pos->update_curve_set();
        }
    }
    return target;
}

std::vector<VPoint2D> curve_points(const std::vector<BodyCurve*>& curves, bool with_joints)
{
    std::vector<VPoint2D> p;
    if (with_joints) {
        p.push_back(curves[0]->inq_bone()->inq_vertex1_position());
        p.push_back(curves[0]->inq_bone()->inq_vertex2_position());
    }
    for (const BodyCurve* c : curves)
        for (int j = 0; j <= c->inq_no_splines(); ++j)
            if (c->inq_visible(j))
                p.push_back(c->inq_curve_posn_in_image(j));
    return p;
}

// Face points, then each set's joints unless it uses the bone, and its
// Bezier points.
std::vector<VPoint2D> mesh_of(const BodyModel& m, const VString& bone)
{
    std::vector<VPoint2D> mesh = face_points(m);
    for (const BodyCurveSet* s : m.inq_curve_sets()) {
        if (!s->inq_bone_used(bone))
            append(&mesh, s->inq_skeleton_points());
        append(&mesh, s->inq_bezier_curve_points());
    }
    return mesh;
}

std::vector<VPoint2D> frame_of(const std::vector<VPoint2D>& points)
{
    VRect r(VPoint2DVec(points), true);
    r.rescale_height_width(2.0);
    r.square_max();
    return plain(VPoint2DVec::edge_points_vector(r, 20));
}

// The result's written points against the moved mesh: the warp's own
// output, joints, forehead and chin within 1e-9, the knots laid out again
// within 1e-6 of the moved Bezier knots.
void check_result(const BodyModelWarperByPriority& warper, const BodyModel& result, const VString& bone,
                  const std::vector<VPoint2D>& moved)
{
    const auto* mls = dynamic_cast<const VTransform2DMLSAff*>(&warper.inq_transform());
    ASSERT_NE(mls, nullptr);
    VTransform2DMLSAff copy = *mls;
    EXPECT_LT(largest_gap(copy.inq_output_mesh_points(), moved), 1e-9);
    const std::vector<VPoint2D> face = face_joints(moved[0], moved[1]);
    EXPECT_LT(largest_gap({result.inq_skeleton()->inq_vertex_position(0), result.inq_skeleton()->inq_vertex_position(1)},
                          face),
              1e-9);
    size_t at = 2;
    double knots_gap = 0;
    for (const BodyCurveSet* s : result.inq_curve_sets()) {
        if (!s->inq_bone_used(bone)) {
            const size_t nj = s->inq_no_skeleton_points();
            EXPECT_LT(largest_gap(plain(s->inq_skeleton_points()),
                                  std::vector<VPoint2D>(moved.begin() + at, moved.begin() + at + nj)),
                      1e-9);
            at += nj;
        }
        const size_t nb = static_cast<size_t>(s->inq_no_bezier_curve_points_for_transform());
        knots_gap = std::max(knots_gap, largest_gap(knots(*s), knots_of_bezier(*s, std::vector<VPoint2D>(
                                                                                      moved.begin() + at,
                                                                                      moved.begin() + at + nb))));
        at += nb;
    }
    EXPECT_EQ(at, moved.size());
    EXPECT_LT(knots_gap, 1e-6);
}

}  // namespace

namespace {

// Bends one bone of the source by delta, warps with warp_curves and checks
// the result against the Eigen warp of that bone's points.
void check_one_bone(const BodyModel& source, int bone, double delta, double alpha, const VStringVector& names)
{
    auto target = bent_copy(source, bone, delta);
    const std::vector<BodyCurve*> before = source.inq_curves(static_cast<unsigned int>(bone), true);
    const std::vector<BodyCurve*> after = target->inq_curves(static_cast<unsigned int>(bone), true);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_TRUE(BodyModelWarperByPriority::inq_curves_have_changed(before, after));
    const VString name = before[0]->inq_bone()->inq_name();

    std::vector<VPoint2D> from = curve_points(before, true);
    std::vector<VPoint2D> to = curve_points(after, true);
    if (names.inq_no_strings() > 0) {
        append(&from, source.inq_skeleton()->inq_vertex_position_vector_not_attached(names));
        append(&to, source.inq_skeleton()->inq_vertex_position_vector_not_attached(names));
    }
    const std::vector<VPoint2D> frame = frame_of(from);
    from.insert(from.end(), frame.begin(), frame.end());
    to.insert(to.end(), frame.begin(), frame.end());
    const std::vector<VPoint2D> mesh = mesh_of(source, name);

    BodyModelWarperByPriority warper(alpha);
    const BodyModel result = warper.warp_curves(target.get(), &source, identity_order(), names);
    // Only that bone was warped: its points are the transform's input.
    const auto* mls = dynamic_cast<const VTransform2DMLSAff*>(&warper.inq_transform());
    ASSERT_NE(mls, nullptr);
    EXPECT_EQ(largest_gap(mls->inq_input_control_points(), from), 0.0);
    // The points after are the target's knots, mapped through the bone
    // frame of the model being built (a round trip of about 1e-8).
    const std::vector<VPoint2D> to_used = mls->inq_output_control_points();
    EXPECT_LT(largest_gap(to_used, to), 1e-6);
    const std::vector<VPoint2D> moved = as_points(eigen_affine_mls(mesh, from, to_used, alpha));
    check_result(warper, result, name, moved);
    EXPECT_GT(largest_gap(moved, mesh), 0.5);
    EXPECT_FALSE(result.inq_has_skin_map());
}

}  // namespace

TEST(BodyModelWarperByPriority, ChangedBoneDrivesTheEigenWarpOfTheRest)
{
    auto source = visible_standing();
    {
        SCOPED_TRACE("no names");
        check_one_bone(*source, left_upper_leg, 0.4, 1.5, VStringVector());
    }
    {
        SCOPED_TRACE("names");
        check_one_bone(*source, left_upper_leg, 0.4, 1.5,
                       VStringVector(VString("left_upper_leg"), VString("left_lower_leg")));
    }
}

TEST(BodyModelWarperByPriority, RandomPosesAndBendsFollowTheEigenWarp)
{
    // The bones with curves: the arms' and legs' upper and lower bones and
    // the spine.
    const std::vector<int> bones = {4, 5, 6, 7, 8, 11, 12, 13, 14};
    std::mt19937 rng(7031);
    std::uniform_int_distribution<size_t> pick(0, bones.size() - 1);
    std::uniform_real_distribution<double> delta(-0.5, 0.5);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        auto source = table_model(jittered_skeleton(rng, 12.0));
        make_visible(source.get());
        const int bone = bones[pick(rng)];
        const VStringVector names =
            round % 2 ? VStringVector(source->inq_skeleton()->inq_edge(static_cast<unsigned int>(bone))->inq_name())
                      : VStringVector();
        visiontest::Messages quiet;
        double d = delta(rng);
        d += d < 0 ? -0.2 : 0.2;
        check_one_bone(*source, bone, d, round % 3 ? 1.0 : 2.0, names);
    }
}

TEST(BodyModelWarperByPriority, UnchangedBonesSkippedByTheOrderedWarpAndWarpedStillWithConstantTorso)
{
    auto source = visible_standing();
    const BodyModel same(*source);
    BodyModelWarperByPriority warper(1.0);
    const BodyModel plain_result = warper.warp_curves(&same, source.get(), identity_order(), VStringVector());
    const auto* mls = dynamic_cast<const VTransform2DMLSAff*>(&warper.inq_transform());
    ASSERT_NE(mls, nullptr);
    EXPECT_TRUE(mls->inq_input_control_points().empty());
    EXPECT_EQ(largest_gap(plain(plain_result.inq_skeleton()->inq_vertex_position_vector()),
                          plain(source->inq_skeleton()->inq_vertex_position_vector())),
              0.0);
    for (unsigned int s = 0; s < 5; ++s)
        EXPECT_EQ(largest_gap(knots(*plain_result.inq_curve_set(s)), knots(*source->inq_curve_set(s))), 0.0);

    // The constant-torso form warps every bone, with zero displacement (up
    // to the bone frame's round trip of the points after): the last step is
    // the spine's, and nothing moves.
    visiontest::Messages msg;
    const BodyModel torso = warper.warp_curves_const_torso(&same, source.get(), identity_order(), VStringVector());
    EXPECT_FALSE(mls->inq_input_control_points().empty());
    EXPECT_FALSE(msg.has("Not warping with torso\n"));
    EXPECT_LT(largest_gap(plain(torso.inq_skeleton()->inq_vertex_position_vector()),
                          plain(source->inq_skeleton()->inq_vertex_position_vector())),
              1e-6);
    for (unsigned int s = 0; s < 5; ++s)
        EXPECT_LT(largest_gap(knots(*torso.inq_curve_set(s)), knots(*source->inq_curve_set(s))), 1e-6);
}

TEST(BodyModelWarperByPriority, ConstantTorsoBringsTheSpineBackAndNamesFilterTheBones)
{
    auto source = visible_standing();
    auto target = bent_copy(*source, spine_bone, 0.5);
    target = bent_copy(*target, left_upper_leg, 0.4);
    BodyModelWarperByPriority warper(1.0);
    // Only the left upper leg is named: the spine's own change is not
    // taken, and the spine step brings the torso back to the source's.
    const BodyModel result = warper.warp_curves_const_torso(target.get(), source.get(), identity_order(),
                                                            VStringVector(VString("left_upper_leg")));
    EXPECT_LT(largest_gap(knots(*result.inq_curve_set(spine_curve_set)), knots(*source->inq_curve_set(spine_curve_set))),
              0.05);
    // The leg went most of the way to its new shape (a warped mesh point
    // only nears its control point: the weights are capped).
    const double bent = largest_gap(curve_points(source->inq_curves(left_upper_leg, true), false),
                                    curve_points(target->inq_curves(left_upper_leg, true), false));
    EXPECT_GT(bent, 3.0);
    EXPECT_LT(largest_gap(curve_points(result.inq_curves(left_upper_leg, true), false),
                          curve_points(target->inq_curves(left_upper_leg, true), false)),
              0.5 * bent);
    // The ordered warp takes the spine's change.
    const BodyModel ordered = warper.warp_curves(target.get(), source.get(), identity_order(), VStringVector());
    EXPECT_GT(largest_gap(knots(*ordered.inq_curve_set(spine_curve_set)), knots(*source->inq_curve_set(spine_curve_set))),
              3.0);
}

TEST(BodyModelWarperByPriority, TorsoStepStandsUpToAnOffsetOfTen)
{
    // The bound itself: exactly 10 stands.
    auto m = visible_standing();
    BodyCurve* c = m->inq_curve_set(spine_curve_set)->inq_curve(0);
    VArray offsets = c->transform.inq_offsets();
    offsets.inq_data_ptr()[3] = -10.0;
    c->transform.set_offsets(offsets);
    EXPECT_EQ(BodyModelWarperByPriority::inq_largest_offset(*m), 10.0);
    EXPECT_EQ(BodyModelWarperByPriority::largest_torso_offset, 10.0);

    // A spine curve slid along its bone by 12.5 knots (half the bone) keeps
    // that offset through every step: the torso step is undone; by 5 it
    // stands.
    for (double slide : {0.5, 0.2}) {
        SCOPED_TRACE(slide);
        auto source = visible_standing();
        BodyCurveSet* spine = source->inq_curve_set(spine_curve_set);
        const VPoint2D along = (spine->inq_curve(0)->inq_bone()->inq_vertex2_position() -
                                spine->inq_curve(0)->inq_bone()->inq_vertex1_position()) *
                               slide;
        VPoint2DVec b = spine->inq_bezier_curve_points();
        for (unsigned int i = 0; i < 3 * 25 + 1; ++i)
            b[i] = b[i] + along;
        spine->set_bezier_curve_points(b);
        spine->update_curves_from_splines();
        EXPECT_NEAR(BodyModelWarperByPriority::inq_largest_offset(*source), 25 * slide, 1e-6);
        const BodyModel same(*source);
        BodyModelWarperByPriority warper(1.0);
        visiontest::Messages msg;
        const BodyModel result = warper.warp_curves_const_torso(&same, source.get(), identity_order(), VStringVector());
        EXPECT_EQ(msg.has("Not warping with torso\n"), slide > 0.4);
        // Offsets leave limited to 3.
        EXPECT_LE(BodyModelWarperByPriority::inq_largest_offset(result), 3.0);
    }
}

TEST(BodyModelWarperByPriority, FirstCurveDecidesWhichBoneIsCompared)
{
    auto source = visible_standing();
    BodyModel target(*source);
    Skeleton s = *target.inq_skeleton();
    s.set_vertex_position(5, VPoint2D(280, 372));  // the left wrist moves; no spline does
    target.set_skeleton(s);
    BodyCurve* upper = source->inq_curves(4, true)[0];
    BodyCurve* lower = source->inq_curves(6, true)[0];
    BodyCurve* upper_t = target.inq_curves(4, true)[0];
    BodyCurve* lower_t = target.inq_curves(6, true)[0];
    EXPECT_FALSE(BodyModelWarperByPriority::inq_curves_have_changed({upper, lower}, {upper_t, lower_t}));
    EXPECT_TRUE(BodyModelWarperByPriority::inq_curves_have_changed({lower, upper}, {lower_t, upper_t}));
    EXPECT_FALSE(BodyModelWarperByPriority::inq_curves_have_changed({}, {}));
    // The points before start with the first curve's joints.
    const VPoint2DVec p = BodyModelWarperByPriority::inq_points_before({lower, upper});
    EXPECT_EQ(p[0], source->inq_skeleton()->inq_vertex_position(4));
    EXPECT_EQ(p[1], source->inq_skeleton()->inq_vertex_position(5));
    EXPECT_EQ(p.inq_no_points(), 2u + 16u + 16u);
    // Hidden knots are left out.
    lower->visibility.init(false);
    EXPECT_EQ(BodyModelWarperByPriority::inq_points_before({lower, upper}).inq_no_points(), 2u + 16u);
}

TEST(BodyModelWarperByPriority, BadInputWarnsAndGivesTheSourceBack)
{
    auto source = visible_standing();
    BodyModelWarperByPriority warper(1.0);
    {
        visiontest::Messages msg;
        const BodyModel none = warper.warp_curves(source.get(), nullptr, identity_order(), VStringVector());
        EXPECT_EQ(none.inq_no_curve_sets(), 0u);
        const BodyModel copy = warper.warp_curves(nullptr, source.get(), identity_order(), VStringVector());
        EXPECT_EQ(largest_gap(knots(*copy.inq_curve_set(0)), knots(*source->inq_curve_set(0))), 0.0);
        EXPECT_EQ(msg.count(), 2u);
    }
    // A target without curve sets cannot be matched bone by bone.
    const BodyModel bare(*source->inq_skeleton(), nullptr);
    {
        visiontest::Messages msg;
        const BodyModel r = warper.warp_curves(&bare, source.get(), identity_order(), VStringVector());
        EXPECT_GT(msg.count(), 0u);
        EXPECT_EQ(largest_gap(knots(*r.inq_curve_set(2)), knots(*source->inq_curve_set(2))), 0.0);
    }
    // An order with unknown items and a target with joints that are not
    // numbers: no crash.
    BodyModel nan_target(*source);
    Skeleton s = *nan_target.inq_skeleton();
    s.set_vertex_position(11, VPoint2D(std::nan(""), 500));
    nan_target.set_skeleton(s);
    VPriority odd(VArray(std::vector<double>{20, -3, 11, 12}));
    visiontest::Messages quiet;
    warper.warp_curves(&nan_target, source.get(), odd, VStringVector());
    warper.warp_curves_const_torso(&nan_target, source.get(), odd, VStringVector(VString("left_upper_leg")));
}

TEST(BodyModelWarperByPriority, ManagerConstructorKeepsNoManager)
{
    BodyModelWarperByPriority warper(static_cast<VWarpConstraintManager*>(nullptr));
    EXPECT_TRUE(warper.inq_external_manager());
    const auto* mls = dynamic_cast<const VTransform2DMLSAff*>(&warper.inq_transform());
    ASSERT_NE(mls, nullptr);
    EXPECT_EQ(mls->inq_alpha(), 1.0);
    BodyModelWarperByPriority own(2.0);
    EXPECT_FALSE(own.inq_external_manager());
}
