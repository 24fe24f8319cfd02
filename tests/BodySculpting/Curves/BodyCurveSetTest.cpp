// Curve sets of the standing person: position and control-point counts, the
// Bezier round trip, bones and joints, bone validity, copies, and the three
// stored forms with the refusals of records that do not fit the set.
#include "BodySculpting/Curves/BodyCurveSet.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/BodySculpting/Curves/BodyCurveSetTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// Maps (u, v) of one curve to an image point, the inverse of inq_bone_coords. Here u counts spline
// segments along the curve, so knot k lies at u = k, and v is the distance from the bone in the
// curve's own unit.
VPoint2D at(BodyCurve* c, double u, double v)
{
    return c->inq_image_coords(VPoint2D(u, v));
}

// The knots and the mid-segment points of every curve's spline.
std::vector<VPoint2D> spline_samples(const BodyCurveSet& s)
{
    // A spline of 15 segments gives 2 * 15 + 1 = 31 samples at 0, 0.5, 1, ... 15. Even k falls on
    // a knot and odd k in the middle of a segment, so a change of shape between unchanged knots
    // shows too.
    std::vector<VPoint2D> p;
    for (const BodyCurve* c : s.inq_curves())
        for (unsigned int k = 0; k < 2 * c->spline.inq_no_segments() + 1; ++k)
            p.push_back(c->spline.inq_position(0.5 * k));
    return p;
}

void expect_same_splines(const BodyCurveSet& a, const BodyCurveSet& b, double tolerance)
{
    const std::vector<VPoint2D> pa = spline_samples(a), pb = spline_samples(b);
    // The size check keeps the index into pb in range, and the check for zero stops two empty sets
    // from passing without a comparison. A failed ASSERT leaves only this helper; the calling test
    // runs on.
    ASSERT_EQ(pa.size(), pb.size());
    ASSERT_GT(pa.size(), 0u);
    for (size_t i = 0; i < pa.size(); ++i) {
        EXPECT_NEAR(pa[i].x, pb[i].x, tolerance) << i;
        EXPECT_NEAR(pa[i].y, pb[i].y, tolerance) << i;
    }
}

// Exactly the samples taken before.
void expect_unchanged(const BodyCurveSet& s, const std::vector<VPoint2D>& before)
{
    // Compares without tolerance and stops at the first differing sample. The snapshot must be
    // taken before the call under test, because the set keeps no earlier state to compare with.
    const std::vector<VPoint2D> now = spline_samples(s);
    ASSERT_EQ(now.size(), before.size());
    ASSERT_GT(now.size(), 0u);
    for (size_t i = 0; i < now.size(); ++i) {
        ASSERT_EQ(now[i].x, before[i].x) << i;
        ASSERT_EQ(now[i].y, before[i].y) << i;
    }
}

ZData stream_of(const BodyCurveSet& s)
{
    ZData data;
    // The writer appends to data, which must therefore be declared first and outlive it.
    ZWMemory out(&data);
    s.write_to_stream(out);
    return data;
}

bool read_stream(const ZData& data, BodyCurveSet* s)
{
    ZRMemory in(data);
    const bool ok = s->read_from_stream(in);
    // Every read through this helper also checks that the result and the stream agree: a refused
    // record must leave the stream in a failed state, an accepted one in a good state.
    EXPECT_EQ(ok, in.is_good());
    return ok;
}

// The stream form with its leading count replaced.
ZData with_count(const ZData& data, int count)
{
    // The count is the first four bytes, highest byte first: 5 becomes 00 00 00 05 and -1 becomes
    // ff ff ff ff. The cast to unsigned keeps the shift free of sign bits. The rest of the record
    // stays as it was, so it still holds its original curves.
    std::vector<unsigned char> bytes(data.inq_data(), data.inq_data() + data.inq_nbytes());
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>((static_cast<unsigned int>(count) >> (24 - 8 * i)) & 0xff);
    return ZData(bytes.data(), static_cast<int>(bytes.size()));
}

// A second, differently shaped arm: every curve pushed out by a local edit.
std::unique_ptr<bodytest::CurveScene> edited_arm()
{
    // The edits are fixed, so two calls build equal arms. Several tests rely on this and use one
    // arm as the reference for another.
    auto s = bodytest::right_arm_scene();
    // The four edits lie at u = 4, 5, 6 and 7, one on each curve, all at v = 1.6.
    for (int i = 0; i < 4; ++i)
        s->positioner()->set_image_point_local(at(s->curve(i), 4.0 + i, 1.6), i, nullptr, 30.0);
    s->positioner()->set_image_point(at(s->curve(1), 9.5, 0.6), 1, 1, 2, nullptr);
    return s;
}

}  // namespace

TEST(BodyCurveSet, ArmAndSpineCountPositionsAndBezierPoints)
{
    auto arm = bodytest::right_arm_scene();
    EXPECT_EQ(arm->set->inq_no_curves(), 4u);
    // Four curves of 15 segments have 4 * 16 = 64 knots. As a chain of cubic Beziers each has 3 *
    // 15 + 1 = 46 control points, which makes 184.
    EXPECT_EQ(arm->set->inq_no_spline_positions(), 64);
    EXPECT_EQ(arm->set->inq_no_bezier_curve_points_for_transform(), 184);
    EXPECT_EQ(arm->set->inq_bezier_curve_points().inq_no_points(), 184u);
    auto spine = bodytest::spine_scene();
    // The same formulas hold here: with S segments on C curves, S + C = 52 and 3S + C = 152 give S
    // = 50 and C = 2.
    EXPECT_EQ(spine->set->inq_no_spline_positions(), 52);
    EXPECT_EQ(spine->set->inq_no_bezier_curve_points_for_transform(), 152);
    EXPECT_EQ(spine->set->inq_bezier_curve_points().inq_no_points(), 152u);
    // A set without curves answers both counts with 0, so callers can size buffers without asking
    // first whether it is filled.
    EXPECT_EQ(BodyCurveSet().inq_no_bezier_curve_points_for_transform(), 0);
    EXPECT_EQ(BodyCurveSet().inq_no_spline_positions(), 0);
}

TEST(BodyCurveSet, BezierRoundTripLeavesSplinesUnchanged)
{
    // Both arms get the same edits; b goes through the conversion and a stays as the reference.
    auto a = edited_arm();
    auto b = edited_arm();
    ASSERT_TRUE(b->set->set_bezier_curve_points(b->set->inq_bezier_curve_points()));
    // Rounding of the conversions only: 1e-7 px on coordinates of a few
    // hundred.
    expect_same_splines(*a->set, *b->set, 1e-7);

    // Moving one control point moves only its own curve.
    VPoint2DVec points = b->set->inq_bezier_curve_points();
    // The points are stored curve after curve, 46 to a curve, so index 56 is point 10 of curve 1.
    // As 10 = 3 * 3 + 1, it is an inner control point and not a knot.
    points[46 + 10] = points[46 + 10] + VPoint2D(5, -3);
    ASSERT_TRUE(b->set->set_bezier_curve_points(points));
    // The moved point has to come back exactly, with no rounding allowed.
    EXPECT_EQ(b->set->inq_bezier_curve_points()[56].x, points[56].x);
    // Curves 0 and 2 own the blocks just before and after the changed one, so a block offset that
    // is wrong by one curve would show here.
    for (unsigned int k = 0; k <= 15; ++k) {
        EXPECT_NEAR(b->curve(0)->spline.inq_position(k).x, a->curve(0)->spline.inq_position(k).x, 1e-9);
        EXPECT_NEAR(b->curve(2)->spline.inq_position(k).y, a->curve(2)->spline.inq_position(k).y, 1e-9);
    }

    // The collector is created only now, so that the count below covers the refused call alone.
    visiontest::Messages m;
    points.push_back(VPoint2D(1, 1));
    // Taken after the control point was moved: the refusal of 185 points for 184 places must keep
    // that edit, not bring back the first shape.
    const std::vector<VPoint2D> before = spline_samples(*b->set);
    EXPECT_FALSE(b->set->set_bezier_curve_points(points));
    EXPECT_EQ(m.count(), 1u);
    expect_unchanged(*b->set, before);
}

TEST(BodyCurveSet, BonesAndJoints)
{
    auto arm = bodytest::right_arm_scene();
    // Each bone appears once although two curves run along it, in the order of the curves: curves
    // 0 and 1 belong to the lower arm, 2 and 3 to the upper arm.
    const std::vector<SkeletonEdge*> bones = arm->set->inq_bones();
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_EQ(bones[0]->inq_name(), VString("right_lower_arm"));
    EXPECT_EQ(bones[1]->inq_name(), VString("right_upper_arm"));
    const std::vector<VString> names = arm->set->inq_bone_names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], VString("right_lower_arm"));
    // The question can be asked by name or by edge pointer; both forms are tried.
    EXPECT_TRUE(arm->set->inq_bone_used(VString("right_upper_arm")));
    EXPECT_FALSE(arm->set->inq_bone_used(VString("spine")));
    EXPECT_TRUE(arm->set->inq_bone_used(bones[0]));
    EXPECT_EQ(arm->set->inq_curves(bones[1]).size(), 2u);
    EXPECT_EQ(arm->set->inq_curves(bones[1])[0], arm->curve(2));

    // Three joints: elbow and wrist of the lower arm, then the shoulder.
    EXPECT_EQ(arm->set->inq_no_skeleton_points(), 3u);
    const VPoint2DVec joints = arm->set->inq_skeleton_points();
    // This is the vertex index in the skeleton, not the place in the joints vector, which has an
    // order of its own.
    const int shoulder = static_cast<int>(arm->skeleton.inq_vertex("right_shoulder")->index);
    EXPECT_TRUE(arm->set->inq_contains_skeleton_vertex(shoulder));
    EXPECT_FALSE(arm->set->inq_contains_skeleton_vertex(
        static_cast<int>(arm->skeleton.inq_vertex("left_shoulder")->index)));
    // The setter assigns by position, so the vector must keep the getter's order. Starting from a
    // copy of joints does that.
    VPoint2DVec moved = joints;
    for (unsigned int i = 0; i < moved.inq_no_points(); ++i)
        moved[i] = moved[i] + VPoint2D(3, 4);
    EXPECT_TRUE(arm->set->set_skeleton_points(moved));
    // The setter writes through to the skeleton itself: the shoulder's x goes from 150 to 153 and
    // the wrist's y from 370 to 374.
    EXPECT_DOUBLE_EQ(arm->skeleton.inq_vertex_position("right_shoulder").x, 153.0);
    EXPECT_DOUBLE_EQ(arm->skeleton.inq_vertex_position("right_wrist").y, 374.0);
    visiontest::Messages m;
    // This part of joints holds fewer than the three points needed. It also holds the old
    // positions, so the shoulder's x must still read 153 afterwards, not 150.
    EXPECT_FALSE(arm->set->set_skeleton_points(joints.inq(0, 1)));
    EXPECT_TRUE(m.has("BodyCurveSet::set_skeleton_points -- wrong number of skeleton points\n"));
    EXPECT_DOUBLE_EQ(arm->skeleton.inq_vertex_position("right_shoulder").x, 153.0);

    // The elbow's narrower angle against atan2 of the two bone directions.
    const VPoint2D s = arm->skeleton.inq_vertex_position("right_shoulder");
    const VPoint2D e = arm->skeleton.inq_vertex_position("right_elbow");
    const VPoint2D w = arm->skeleton.inq_vertex_position("right_wrist");
    // Both directions start at the elbow, so a straight arm gives pi. The raw difference can reach
    // 2 pi and is folded back: directions of 3.0 and -3.0 differ by 6.0, which becomes 2 pi - 6.0,
    // about 0.283.
    double a = std::fabs(std::atan2(s.y - e.y, s.x - e.x) - std::atan2(w.y - e.y, w.x - e.x));
    a = std::min(a, 2 * M_PI - a);
    EXPECT_NEAR(arm->set->inq_angle_between_bones(), a, 1e-12);
    EXPECT_DOUBLE_EQ(bodytest::spine_scene()->set->inq_angle_between_bones(), M_PI);
}

TEST(BodyCurveSet, BoneValidityFollowsRectangleAndVisibleLength)
{
    // Neither joint of the lower arm inside: invalid whatever the threshold.
    for (double threshold : {0.0, 0.5, -1.0}) {
        // Each threshold needs a new scene, because the result is written to the skeleton's edges
        // and a bone once marked invalid is not made valid again.
        auto arm = bodytest::right_arm_scene();
        // With every curve fully visible, only the rectangle can make a bone invalid.
        for (BodyCurve* c : arm->set->inq_curves())
            c->visibility = VPartition(true);
        arm->set->update_bone_validity(VRect(VPoint2D(150, 230), 60, 60, 0), threshold);
        EXPECT_FALSE(arm->skeleton.inq_edge("right_lower_arm")->valid) << threshold;
        // The elbow is a joint of the lower arm too and so lies outside. The upper arm stays valid
        // through its shoulder alone: one joint inside is enough.
        EXPECT_TRUE(arm->skeleton.inq_edge("right_upper_arm")->valid) << threshold;
        EXPECT_TRUE(arm->set->inq_at_least_one_bone_valid());
        EXPECT_FALSE(arm->set->inq_all_bones_valid());
    }
    // Large enough to hold the whole arm, so that from here on visibility decides.
    const VRect everything(VPoint2D(200, 400), 1000, 1000, 0);
    // Visible over 7 of 15 segments (under half) on both lower curves: the
    // bone goes; 9 of 15 (60 percent) on one of them keeps it.
    VArray seven = VArray::zeros_array(15, 1), nine = VArray::zeros_array(15, 1);
    for (unsigned int k = 0; k < 9; ++k) {
        nine.inq_data_ptr()[k] = 1;
        if (k < 7)
            seven.inq_data_ptr()[k] = 1;
    }
    {
        auto arm = bodytest::right_arm_scene();
        arm->curve(0)->visibility = VPartition(seven);
        arm->curve(1)->visibility = VPartition(seven);
        // The best curve of a bone counts, not the average. Curve 2 has 0.6 and curve 3 has 0,
        // which would average 0.3 and fail at 0.5, yet the upper arm is kept.
        arm->curve(2)->visibility = VPartition(nine);
        arm->curve(3)->visibility = VPartition(false);
        arm->set->update_bone_validity(everything, 0.5);
        EXPECT_FALSE(arm->skeleton.inq_edge("right_lower_arm")->valid);
        EXPECT_TRUE(arm->skeleton.inq_edge("right_upper_arm")->valid);
        // With threshold 0 the same visibility keeps both.
        auto again = bodytest::right_arm_scene();
        again->curve(0)->visibility = VPartition(seven);
        again->curve(1)->visibility = VPartition(seven);
        again->set->update_bone_validity(everything, 0.0);
        EXPECT_TRUE(again->skeleton.inq_edge("right_lower_arm")->valid);
    }
    {
        // An invalid bone stays invalid even when fully visible.
        auto arm = bodytest::right_arm_scene();
        // The flag is an input as well as a result: the update can clear it but does not set it.
        arm->skeleton.inq_edge("right_upper_arm")->valid = false;
        for (int i = 0; i < 4; ++i)
            arm->curve(i)->visibility = VPartition(true);
        arm->set->update_bone_validity(everything, 0.5);
        EXPECT_FALSE(arm->skeleton.inq_edge("right_upper_arm")->valid);
        EXPECT_TRUE(arm->skeleton.inq_edge("right_lower_arm")->valid);
    }
    auto arm = bodytest::right_arm_scene();
    EXPECT_TRUE(arm->set->inq_at_least_one_bone_in_image(everything));
    EXPECT_FALSE(arm->set->inq_at_least_one_bone_in_image(VRect(VPoint2D(600, 600), 10, 10, 0)));
}

TEST(BodyCurveSet, AssignmentCopiesCurvesAndPositionerByIdentity)
{
    auto a = edited_arm();
    // The pointers are remembered so that self-assignment can be checked for identity. Curves that
    // were deleted and rebuilt would have equal shapes but leave callers with dangling pointers.
    const std::vector<BodyCurve*> curves = a->set->inq_curves();
    BodyCurveSetPositioner* positioner = a->positioner();
    BodyCurveSet& self = *a->set;
    *a->set = self;
    EXPECT_EQ(a->set->inq_curves(), curves);
    EXPECT_EQ(a->positioner(), positioner);

    BodyCurveSet copy;
    copy = *a->set;
    ASSERT_EQ(copy.inq_no_curves(), 4u);
    for (unsigned int i = 0; i < 4; ++i) {
        // The copy owns new curves that point back to it, while the bones are shared with the
        // source. The copy thus still refers to the source's skeleton.
        EXPECT_NE(copy.inq_curve(i), a->curve(i));
        EXPECT_EQ(copy.inq_curve(i)->inq_curve_set(), &copy);
        EXPECT_EQ(copy.inq_curve(i)->inq_bone(), a->curve(i)->inq_bone());
    }
    EXPECT_EQ(copy.inq_curve_positioner()->inq_curve_set(), &copy);
    EXPECT_EQ(copy.inq_curve_positioner()->inq_no_constraints(), a->positioner()->inq_no_constraints());
    // A tolerance of 0 demands equal numbers: the splines are copied, not derived anew.
    expect_same_splines(copy, *a->set, 0.0);
    // The copy's positioner moves the copy's curves only.
    ASSERT_TRUE(copy.inq_curve_positioner()->set_image_point(at(copy.inq_curve(2), 6.5, 1.9), 2, 1, 2, nullptr));
    // Knot 6 lies beside the edit at u = 6.5. If the copied positioner still worked on the
    // source's curves, the two values would not differ in this way.
    EXPECT_NE(copy.inq_curve(2)->spline.inq_position(6u).x, a->curve(2)->spline.inq_position(6u).x);

    // Two sets without curves: the positioner is copied all the same.
    BodyCurveSet empty_source(*a->set);
    // Clearing removes the curves but leaves the positioner with its tables for 4 curves and 64
    // knots, so a set without curves can still carry something to copy.
    empty_source.clear_up();
    BodyCurveSet empty_target;
    empty_target = empty_source;
    EXPECT_EQ(empty_target.inq_curve_positioner()->inq_no_curves(), 4);
    EXPECT_EQ(empty_target.inq_curve_positioner()->inq_gaussian().inq_no_dims(), 64u);
    EXPECT_EQ(empty_target.inq_curve_positioner()->inq_curve_set(), &empty_target);

    const BodyCurveSet copied(*a->set);
    // The plain copy constructor does not take over a body model.
    EXPECT_EQ(copied.inq_body_model(), nullptr);
    EXPECT_EQ(copied.inq_no_curves(), 4u);
}

TEST(BodyCurveSet, PlaceInItsBodyModel)
{
    BodyModel model(bodytest::standing_skeleton(), nullptr);
    // The constructor alone is not relied on for the sets; this call sets up the five that are
    // checked below.
    model.init_curve_sets();
    ASSERT_EQ(model.inq_no_curve_sets(), 5u);
    for (unsigned int i = 0; i < 5; ++i) {
        EXPECT_EQ(model.inq_curve_set(i)->inq_curve_set_index(), static_cast<int>(i));
        EXPECT_EQ(model.inq_curve_set(i)->inq_body_model(), &model);
        EXPECT_EQ(model.inq_curve_set(i)->inq_project(), nullptr);
        EXPECT_EQ(model.inq_curve_set(i)->inq_curve(0u)->inq_body_model(), &model);
    }
    // A copy of a set belongs to no model; given the model it is still not
    // one of the model's sets.
    const BodyCurveSet detached(*model.inq_curve_set(3));
    // The index is found by identity, not by content: a copy of set 3 answers -1, and giving it
    // the model as owner does not change that.
    EXPECT_EQ(detached.inq_curve_set_index(), -1);
    const BodyCurveSet attached(*model.inq_curve_set(3), &model);
    EXPECT_EQ(attached.inq_curve_set_index(), -1);
    EXPECT_EQ(attached.inq_body_model(), &model);
    EXPECT_EQ(BodyCurveSet().inq_project(), nullptr);
}

TEST(BodyCurveSet, CurveIndexWarnings)
{
    auto arm = bodytest::right_arm_scene();
    visiontest::Messages m;
    // Index 4 is one past the last curve. The call warns and returns null, so callers have to
    // check the pointer. The unsigned literal selects the overload by index, as there is another
    // one that takes a point.
    EXPECT_EQ(arm->set->inq_curve(4u), nullptr);
    EXPECT_TRUE(m.has("BodyCurveSet::inq_curve -- curve set index out of range\n"));
    EXPECT_EQ(arm->curve(3)->inq_curve_index_in_set(), 3);
}

TEST(BodyCurveSet, NearestCurveFromOutside)
{
    auto arm = bodytest::right_arm_scene();
    // Outside the upper arm's left curve, near the shoulder.
    const VPoint2D upper = at(arm->curve(2), 3.0, 1.3);
    EXPECT_EQ(arm->set->inq_curve(upper), arm->curve(2));
    // Outside the lower arm's right curve: the upper arm's right curve is
    // nearer in its own distance unit, and nothing bounds the place along a
    // curve from above, so it wins although the point lies beyond its end.
    const VPoint2D lower = at(arm->curve(1), 7.0, 1.2);
    const VPoint2D uv3 = arm->curve(3)->inq_bone_coords(lower);
    // These two checks secure the premise of the case: in curve 3's coordinates the point lies
    // past the last knot at u = 15, yet has a smaller v than the 1.2 it has for curve 1. A changed
    // test skeleton would fail here first.
    EXPECT_GT(uv3.x, 15.0);
    EXPECT_LT(uv3.y, 1.2);
    EXPECT_EQ(arm->set->inq_curve(lower), arm->curve(3));
    // A point far away from every bone is no candidate (V above n + 3).
    EXPECT_EQ(arm->set->inq_curve(VPoint2D(5000, -4000)), nullptr);
    // With no curves there is no candidate, and the answer is null as well.
    EXPECT_EQ(BodyCurveSet().inq_curve(upper), nullptr);
}

TEST(BodyCurveSet, UpdatingFromSplinesGivesThePositionerTheKnotValues)
{
    auto a = edited_arm();
    // The expected knot values are read before the update, which replaces the positioner's mean.
    VCubicSplineMultCurve1DGauss g = a->positioner()->inq_mult_curve_gauss();
    const VArray values = g.inq_curve_values_regular(false);
    a->set->update_curves_from_splines();
    const VArray mean = a->positioner()->inq_gaussian().inq_mean();
    ASSERT_EQ(mean.inq_no_elements(), 64u);
    for (unsigned int i = 0; i < 64; ++i)
        EXPECT_NEAR(mean.inq_data_ptr()[i], values.inq_data_ptr()[i], 1e-9) << i;

    // Through a small circle around curve 0's knot 5 only curve 0 is
    // re-derived; the others keep the positioner's mean.
    auto b = edited_arm();
    const VArray before = b->positioner()->inq_gaussian().inq_mean();
    // The circle has a radius of 2 around a single knot, so it touches curve 0 only.
    b->set->update_curves_from_splines(VCircle(b->curve(0)->spline.inq_position(5u), 2.0));
    const VArray after = b->positioner()->inq_gaussian().inq_mean();
    for (unsigned int i = 0; i < 64; ++i) {
        // Entries 0 to 15 are the knots of curve 0. They can be compared with values taken from a
        // because b was given the same edits; the other 48 must still equal b's own earlier mean.
        if (i < 16)
            EXPECT_NEAR(after.inq_data_ptr()[i], values.inq_data_ptr()[i], 1e-9) << i;
        else
            EXPECT_DOUBLE_EQ(after.inq_data_ptr()[i], before.inq_data_ptr()[i]) << i;
    }
}

// --- Stored forms -------------------------------------------------------------------

TEST(BodyCurveSet, StreamRoundTripInFloats)
{
    auto a = edited_arm();
    auto b = bodytest::right_arm_scene();
    ASSERT_TRUE(read_stream(stream_of(*a->set), b->set.get()));
    // The stream stores floats. Between 256 and 512 neighbouring floats are about 3e-5 apart, so
    // 1e-3 leaves room for rounding while still catching a wrong curve.
    expect_same_splines(*a->set, *b->set, 1e-3);
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_EQ(b->curve(i)->constrained_points.inq_no_points(), a->curve(i)->constrained_points.inq_no_points());
        EXPECT_FLOAT_EQ(static_cast<float>(b->curve(i)->inq_unit_distance_from_bone()),
                        static_cast<float>(a->curve(i)->inq_unit_distance_from_bone()));
        EXPECT_EQ(b->curve(i)->transform.inq_no_entries(), 16u);
    }
    // The stream reader leaves the positioner alone.
    EXPECT_EQ(b->positioner()->inq_no_constraints(), 0);
}

TEST(BodyCurveSet, FileRoundTripBringsTablesBackFromTheSplines)
{
    kytest::ScratchDir dir;
    const VString path(dir.file("set.bin").c_str());
    auto a = edited_arm();
    {
        // The inner scope closes the writer before the same path is opened for reading.
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(a->set->write_binary(f));
    }
    auto b = bodytest::right_arm_scene();
    {
        VFile f(path, VFile::READ);
        ASSERT_TRUE(b->set->read_binary(f, true));
    }
    // Much tighter than the stream's 1e-3, which values rounded to float could not meet.
    expect_same_splines(*a->set, *b->set, 1e-9);
    VCubicSplineMultCurve1DGauss g = a->positioner()->inq_mult_curve_gauss();
    const VArray values = g.inq_curve_values_regular(false);
    const VArray mean = b->positioner()->inq_gaussian().inq_mean();
    for (unsigned int i = 0; i < 4; ++i) {
        BodyCurve* c = b->curve(i);
        for (unsigned int k = 0; k <= 15; ++k) {
            const VPoint2D uv = c->inq_bone_coords(c->spline.inq_position(k));
            EXPECT_NEAR(uv.x, k, 1e-9);
            // The mean holds 16 values per curve, so knot 3 of curve 2 is entry 16 * 2 + 3 = 35.
            // Each must equal the v of that knot, measured from the spline just read.
            EXPECT_NEAR(mean.inq_data_ptr()[16 * i + k], uv.y, 1e-9);
            EXPECT_NEAR(mean.inq_data_ptr()[16 * i + k], values.inq_data_ptr()[16 * i + k], 1e-9);
        }
        // The constrained points stay and the positioner takes them up.
        EXPECT_EQ(c->constrained_points.inq_no_points(), a->curve(i)->constrained_points.inq_no_points());
    }
    EXPECT_EQ(b->positioner()->inq_no_constraints(), a->positioner()->inq_no_constraints());
}

TEST(BodyCurveSet, XmlRoundTrip)
{
    auto a = edited_arm();
    VXmlDoc doc;
    doc.set_root(a->set->write_to_xml(doc));
    EXPECT_EQ(doc.inq_root().inq_name(), VString("body_curve_set"));
    int count = 0;
    EXPECT_TRUE(doc.inq_root().inq_prop_val("number_of_curves", &count));
    EXPECT_EQ(count, 4);
    auto b = bodytest::right_arm_scene();
    // With false as the second argument the constrained points are read and handed to the
    // positioner; with true, further down, only the splines count and both are left empty.
    ASSERT_TRUE(b->set->read_from_xml(doc.inq_root(), false));
    expect_same_splines(*a->set, *b->set, 1e-6);
    EXPECT_EQ(b->curve(1)->constrained_points.inq_no_points(), a->curve(1)->constrained_points.inq_no_points());
    EXPECT_EQ(b->positioner()->inq_no_constraints(), a->positioner()->inq_no_constraints());

    // From the splines: the knot values become the mean, no constraints.
    auto c = bodytest::right_arm_scene();
    ASSERT_TRUE(c->set->read_from_xml(doc.inq_root(), true));
    EXPECT_EQ(c->set->inq_no_constrained_positions(), 0);
    EXPECT_EQ(c->positioner()->inq_no_constraints(), 0);
    VCubicSplineMultCurve1DGauss g = a->positioner()->inq_mult_curve_gauss();
    const VArray values = g.inq_curve_values_regular(false);
    for (unsigned int i = 0; i < 64; ++i)
        EXPECT_NEAR(c->positioner()->inq_gaussian().inq_mean().inq_data_ptr()[i], values.inq_data_ptr()[i], 1e-6);

    const BodyCurveSet built(doc.inq_root(), nullptr);
    // The record holds four curves, yet the new set has none: reading fills curves that already
    // exist and does not create them. A set must be given its curves before it is read.
    EXPECT_EQ(built.inq_no_curves(), 0u);
}

TEST(BodyCurveSet, StoredCountsAboveTheSetFailBeforeAnyCurveIsRead)
{
    auto a = edited_arm();
    const ZData data = stream_of(*a->set);
    visiontest::Messages m;
    {
        auto b = bodytest::right_arm_scene();
        const std::vector<VPoint2D> before = spline_samples(*b->set);
        // One above the set's four, a negative count and the largest int are all refused. They run
        // on the same set, and the comparison afterwards covers all three.
        EXPECT_FALSE(read_stream(with_count(data, 5), b->set.get()));
        EXPECT_FALSE(read_stream(with_count(data, -1), b->set.get()));
        EXPECT_FALSE(read_stream(with_count(data, 0x7fffffff), b->set.get()));
        expect_unchanged(*b->set, before);
    }
    {
        // A smaller count reads that many curves and keeps the rest.
        auto b = bodytest::right_arm_scene();
        auto built = bodytest::right_arm_scene();
        // The read succeeds although the data of curves 2 and 3 is left unread in the stream.
        EXPECT_TRUE(read_stream(with_count(data, 2), b->set.get()));
        for (unsigned int k = 0; k <= 15; ++k) {
            EXPECT_NEAR(b->curve(1)->spline.inq_position(k).x, a->curve(1)->spline.inq_position(k).x, 1e-3);
            // An untouched curve must equal a newly built one exactly, while the curve that was
            // read may differ by float rounding.
            EXPECT_EQ(b->curve(2)->spline.inq_position(k).x, built->curve(2)->spline.inq_position(k).x);
        }
    }
    {
        // The vision file: the same rules.
        kytest::ScratchDir dir;
        const VString path(dir.file("set.bin").c_str());
        {
            VFile f(path, VFile::WRITE);
            ASSERT_TRUE(a->set->write_binary(f));
        }
        auto small = bodytest::make_scene(bodytest::standing_skeleton(),
                                          {bodytest::right_arm_rows(bodytest::standing_skeleton())[0]});
        const std::vector<VPoint2D> before = spline_samples(*small->set);
        VFile f(path, VFile::READ);
        // The file holds four curves and this set has one, so the count alone is enough for the
        // refusal.
        EXPECT_FALSE(small->set->read_binary(f, true));
        expect_unchanged(*small->set, before);
    }
    {
        // XML: five curve children for a set of four.
        VXmlDoc doc;
        VXmlNode root = a->set->write_to_xml(doc);
        // The number_of_curves property still says 4 after this, so the refusal has to come from
        // counting the children.
        root.add_child(a->curve(0)->write_to_xml(doc));
        doc.set_root(root);
        auto b = bodytest::right_arm_scene();
        const std::vector<VPoint2D> before = spline_samples(*b->set);
        EXPECT_FALSE(b->set->read_from_xml(doc.inq_root(), false));
        expect_unchanged(*b->set, before);
        // Two children read two curves.
        VXmlDoc two;
        VXmlNode r2(two, "body_curve_set");
        r2.add_property("number_of_curves", 2);
        r2.add_child(a->curve(0)->write_to_xml(two));
        r2.add_child(a->curve(1)->write_to_xml(two));
        two.set_root(r2);
        auto built = bodytest::right_arm_scene();
        // The refused read above left b as built, so it can be used again here, and curve 3 can be
        // compared with a new arm.
        EXPECT_TRUE(b->set->read_from_xml(two.inq_root(), false));
        EXPECT_NEAR(b->curve(1)->spline.inq_position(4u).y, a->curve(1)->spline.inq_position(4u).y, 1e-6);
        EXPECT_EQ(b->curve(3)->spline.inq_position(4u).y, built->curve(3)->spline.inq_position(4u).y);
    }
}

TEST(BodyCurveSet, RecordsOfOtherCurvesAreRefused)
{
    // The spine's curves, the arm's curves in another order, and an arm set
    // whose lower curves have other segment counts.
    auto spine = bodytest::spine_scene();
    const Skeleton s = bodytest::standing_skeleton();
    std::vector<BodyCurveParams> swapped = bodytest::right_arm_rows(s);
    // Rows 0 and 1 are the two sides of the same bone. Curve count and bone names still fit, so
    // only the side tells the records apart.
    std::swap(swapped[0], swapped[1]);
    std::vector<BodyCurveParams> finer = bodytest::right_arm_rows(s);
    // Bone and side fit here; only the 20 segments against 15 give the record away.
    finer[0].no_splines = 20;
    auto swapped_arm = bodytest::make_scene(s, swapped);
    auto finer_arm = bodytest::make_scene(s, finer);
    kytest::ScratchDir dir;
    const VString path(dir.file("set.bin").c_str());
    visiontest::Messages m;
    // The spine has fewer curves than the arm, so its count is acceptable and the refusal must
    // come from the curves themselves.
    for (const bodytest::CurveScene* source : {spine.get(), swapped_arm.get(), finer_arm.get()}) {
        auto b = bodytest::right_arm_scene();
        const std::vector<VPoint2D> before = spline_samples(*b->set);
        EXPECT_FALSE(read_stream(stream_of(*source->set), b->set.get()));
        {
            VFile f(path, VFile::WRITE);
            ASSERT_TRUE(source->set->write_binary(f));
        }
        {
            VFile f(path, VFile::READ);
            EXPECT_FALSE(b->set->read_binary(f, true));
        }
        VXmlDoc doc;
        doc.set_root(source->set->write_to_xml(doc));
        EXPECT_FALSE(b->set->read_from_xml(doc.inq_root(), true));
        expect_unchanged(*b->set, before);
        // A refused record must not leave its parameters behind either: curve 0 keeps its own bone
        // and side.
        EXPECT_EQ(b->curve(0)->params.bone_name, VString("right_lower_arm"));
        EXPECT_TRUE(b->curve(0)->params.left_of_bone);
    }
    // Three sources in three stored forms make nine refusals, with at least that many messages in
    // total. More are allowed, since one refusal may report at several levels.
    EXPECT_GE(m.count(), 9u);
}
