// The curve handles of the curve markup: the handle tables, positions on the
// curve and at the user's constraint, the foreshortening test, stepping
// over the usable handles, and the possible regions checked with
// Boost.Geometry on the standing person, synthetic poses and a very short
// bone, with degenerate curve priors ending their loops.
#include "Source/Modes/KYBodyMarkupCurveHandle.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "tests/Source/Modes/CurveMarkupTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using BodySculpting::BodyCurve;
using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;

namespace {

KYBodyMarkupCurveHandle handle_of(KYBodySession* session, int i)
{
    KYBodyMarkupCurveHandle h;
    h.initialise(session);
    h.set_handle_index(i);
    return h;
}

BodyCurve* curve_of(const curvetest::Body& b, const KYBodyMarkupCurveHandle& h)
{
    return b.body()->inq_curve_set(h.inq_current_curve_set_index())->inq_curve(h.inq_current_curve_index());
}

// Every handle's region: a simple, valid quadrilateral of positive area
// whose rising sides reach half the bone's length.
void check_regions(curvetest::Body& b, const char* what)
{
    for (int i = 0; i < KYBodyMarkupCurveHandle::no_handles; ++i) {
        KYBodyMarkupCurveHandle h = handle_of(b.session(), i);
        const VContour r = h.inq_possible_region(i);
        ASSERT_EQ(r.inq_no_points(), 4u) << what << " handle " << i;
        EXPECT_TRUE(r.inq_closed());
        const curvetest::BgPolygon poly = curvetest::to_polygon(r);
        EXPECT_TRUE(curvetest::bg::is_simple(poly)) << what << " handle " << i;
        std::string reason;
        EXPECT_TRUE(curvetest::bg::is_valid(poly, reason)) << what << " handle " << i << ": " << reason;
        EXPECT_GT(std::fabs(curvetest::bg::area(poly)), 0.0) << what << " handle " << i;
        const BodySculpting::SkeletonEdge* bone = curve_of(b, h)->inq_bone();
        const double half = 0.5 * (bone->inq_vertex2_position() - bone->inq_vertex1_position()).inq_length();
        EXPECT_GE((r.inq_point(1) - r.inq_point(0)).inq_length(), half - 1e-9) << what << " handle " << i;
        EXPECT_GE((r.inq_point(3) - r.inq_point(2)).inq_length(), half - 1e-9) << what << " handle " << i;
    }
}

}  // namespace

TEST(KYBodyMarkupCurveHandleTest, LookupTable)
{
    // handle, set, curve, along, bone-x range, model curve index.
    struct Row {
        int handle, set, curve, along;
        double min, max;
        int model_curve;
    };
    const Row rows[] = {
        {0, 0, 3, 0, 0.0, 3.9, 3},     {6, 0, 0, 2, 11.1, 14.9, 0},   {11, 0, 2, 0, 0.0, 3.9, 2},
        {12, 1, 2, 0, 0.0, 3.9, 6},    {27, 2, 0, 3, 15.1, 18.9, 8},  {28, 2, 0, 4, 20.1, 24.9, 8},
        {29, 2, 1, 4, 20.1, 24.9, 9},  {32, 2, 1, 1, 5.1, 8.9, 9},    {33, 2, 1, 0, 0.0, 3.9, 9},
        {34, 3, 3, 0, 0.0, 3.9, 13},   {40, 3, 0, 2, 11.1, 14.9, 10}, {50, 4, 0, 1, 5.1, 9.9, 14},
        {57, 4, 3, 0, 0.0, 3.9, 17},
    };
    KYBodyMarkupCurveHandle h;
    EXPECT_EQ(h.handle_index, -1);
    EXPECT_EQ(h.max_handle_index, -1);
    EXPECT_FALSE(h.position.inq_is_set());
    for (const Row& r : rows) {
        h.set_handle_index(r.handle);
        EXPECT_EQ(h.inq_current_curve_set_index(), r.set) << r.handle;
        EXPECT_EQ(h.inq_current_curve_index(), r.curve) << r.handle;
        EXPECT_EQ(h.inq_handle_along_curve_index(), r.along) << r.handle;
        EXPECT_DOUBLE_EQ(h.inq_min_bone_x(), r.min) << r.handle;
        EXPECT_DOUBLE_EQ(h.inq_max_bone_x(), r.max) << r.handle;
        EXPECT_EQ(h.inq_model_curve_index(r.handle), r.model_curve) << r.handle;
    }
    // The largest index set so far is kept.
    h.set_handle_index(3);
    EXPECT_EQ(h.max_handle_index, 57);
    // Every limb curve carries three handles, every spine curve five.
    std::vector<int> per_model_curve(18, 0);
    for (int i = 0; i < 58; ++i)
        ++per_model_curve[h.inq_model_curve_index(i)];
    for (int c = 0; c < 18; ++c)
        EXPECT_EQ(per_model_curve[c], c == 8 || c == 9 ? 5 : 3) << c;
}

TEST(KYBodyMarkupCurveHandleTest, PositionAtTheMiddleOrAtTheConstraint)
{
    curvetest::Body b(bodytest::standing_skeleton());
    KYBodyMarkupCurveHandle h = handle_of(b.session(), 1);  // right upper arm, along 1
    EXPECT_TRUE(h.inq_valid());
    h.update_position_from_curve();
    ASSERT_TRUE(h.position.inq_is_set());
    EXPECT_DOUBLE_EQ(h.position.x, 7.5);
    BodyCurve* curve = curve_of(b, h);
    // The grip lies on the curve: the spline point at the same parameter.
    const VPoint2D on_curve = curve->inq_curve_posn_in_image(7.5);
    EXPECT_LT((h.inq_canvas_position() - on_curve).inq_length(), 1.0);
    // A constraint inside the stretch moves the handle to it; the curve now
    // passes through the constrained point.
    const VPoint2D target = curve->inq_image_coords(VPoint2D(6.0, 1.3));
    ASSERT_TRUE(curve->inq_curve_set()->inq_curve_positioner()->set_image_point(target, 3, 1, 2, nullptr));
    h.update_position_from_curve();
    EXPECT_GT(h.position.x, 5.0);
    EXPECT_LT(h.position.x, 7.0);
    EXPECT_LT((h.inq_canvas_position() - target).inq_length(), 1.5);
    // A handle of another stretch stays in the middle of its own.
    KYBodyMarkupCurveHandle far = handle_of(b.session(), 2);
    far.update_position_from_curve();
    EXPECT_DOUBLE_EQ(far.position.x, 13.0);
}

TEST(KYBodyMarkupCurveHandleTest, ForeshorteningKeepsTheEndHandles)
{
    curvetest::Body b(bodytest::standing_skeleton());
    BodySculpting::Skeleton* s = b.session()->inq_current_skeleton();
    const int upper_arm = s->inq_edge_index("right_upper_arm");
    ASSERT_GE(upper_arm, 0);
    // Handles 0, 1, 2 are along 0, 1, 2 of the right upper arm's curve 3.
    bodytest::set_foreshortening(s, 1.0, {{upper_arm, 0.29}});
    KYBodyMarkupCurveHandle h = handle_of(b.session(), 0);
    EXPECT_TRUE(h.test_foreshortening(0));
    EXPECT_FALSE(h.test_foreshortening(1));
    EXPECT_TRUE(h.test_foreshortening(2));
    EXPECT_TRUE(h.test_foreshortening(3));  // the lower arm is not foreshortened
    bodytest::set_foreshortening(s, 1.0, {{upper_arm, 0.3}});
    for (int i : {0, 1, 2})
        EXPECT_TRUE(h.test_foreshortening(i)) << i;
    // The stepping skips the foreshortened middle handle.
    bodytest::set_foreshortening(s, 1.0, {{upper_arm, 0.1}});
    EXPECT_EQ(h.inq_next_handle(0), 2);
    EXPECT_EQ(h.inq_prev_handle(2), 0);
}

TEST(KYBodyMarkupCurveHandleTest, SteppingEndsAtBothEnds)
{
    curvetest::Body b(bodytest::standing_skeleton());
    KYBodyMarkupCurveHandle h = handle_of(b.session(), 0);
    h.init_handle_index();
    EXPECT_EQ(h.handle_index, 0);
    EXPECT_EQ(h.max_handle_index, 0);
    EXPECT_EQ(h.possible_region.inq_no_points(), 4u);
    EXPECT_FALSE(h.prev_handle());
    EXPECT_EQ(h.handle_index, 0);
    h.set_handle_index(57);
    EXPECT_FALSE(h.next_handle());
    EXPECT_EQ(h.handle_index, 57);
    EXPECT_EQ(h.inq_next_handle(57), -1);
    EXPECT_EQ(h.inq_prev_handle(0), -1);
    EXPECT_EQ(h.inq_next_handle(10), 11);
    // An invalid bone is skipped and its handles are not valid.
    b.body()->inq_skeleton()->inq_edge(b.body()->inq_skeleton()->inq_edge_index("right_lower_arm"))->valid = false;
    h.set_handle_index(2);
    EXPECT_TRUE(h.next_handle());
    EXPECT_EQ(h.handle_index, 9);  // handles 3-8 lie on the lower arm
    EXPECT_EQ(h.max_handle_index, 57);
    EXPECT_TRUE(h.prev_handle());
    EXPECT_EQ(h.handle_index, 2);
    h.set_handle_index(4);
    EXPECT_FALSE(h.inq_valid());
}

TEST(KYBodyMarkupCurveHandleTest, RegionsOfStandingSyntheticAndShortBones)
{
    {
        curvetest::Body b(bodytest::standing_skeleton());
        check_regions(b, "standing");
    }
    {
        // The right elbow a few pixels from the shoulder.
        curvetest::Body b(bodytest::skeleton_with({{7, VPoint2D(147, 209)}}));
        check_regions(b, "short bone");
    }
    BodySculpting::SyntheticPoseGenerator gen(20270101);
    for (const BodySculpting::SyntheticPose& pose : gen.generate(3)) {
        curvetest::Body b(BodySculpting::SkeletonInitialiser::make_skeleton_from_points(pose.points),
                          static_cast<int>(pose.width), static_cast<int>(pose.height));
        check_regions(b, "synthetic");
    }
}

TEST(KYBodyMarkupCurveHandleTest, DegeneratePriorsEndTheLoops)
{
    curvetest::Body b(bodytest::standing_skeleton());
    BodySculpting::BodyCurveSetPositioner* p = b.body()->inq_curve_set(0)->inq_curve_positioner();
    const HLXVisionLib::VArray mean = p->inq_gaussian().inq_mean();
    modetest::WarningRecorder warnings;
    // A mean of 0: the height never grows; the steps stop and warn.
    ASSERT_TRUE(p->set_mean(mean * 0.0));
    KYBodyMarkupCurveHandle h = handle_of(b.session(), 0);
    const VContour zero = h.inq_possible_region(0);
    EXPECT_EQ(zero.inq_no_points(), 4u);
    EXPECT_EQ(warnings.count("region kept after 60 steps"), 1);
    // An undefined mean: no region at all, and the handle is not usable.
    ASSERT_TRUE(p->set_mean(mean * std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(h.inq_possible_region(0).inq_no_points(), 0u);
    EXPECT_EQ(warnings.count("has no finite region"), 1);
    EXPECT_FALSE(h.inq_possible_region_in_image(0, 2));
    // Without a body model nothing is valid and the position stays unset.
    b.project()->inq_body_models()->delete_body_model(0);
    KYBodyMarkupCurveHandle none = handle_of(b.session(), 5);
    EXPECT_FALSE(none.inq_valid());
    none.update_position_from_curve();
    EXPECT_FALSE(none.position.inq_is_set());
    EXPECT_EQ(none.inq_possible_region(5).inq_no_points(), 0u);
    EXPECT_EQ(none.inq_next_handle(0), -1);
}
