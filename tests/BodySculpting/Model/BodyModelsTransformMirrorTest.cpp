// The left-right mirror of whole persons: twice with one width gives the
// person back (skeleton, sets, curves, flags, bone order, positioners,
// face), one mirror puts the right side's sets and curves where the left
// ones were with the names of their new side, the positioners follow their
// curves (so re-laying the curves from the Gaussians reproduces the
// mirrored outline, constraints included), the face moves with the
// skeleton, and input that cannot be mirrored warns and stays.
#include "BodySculpting/Model/BodyModelsTransform.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonVertex.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

// A prior for one set whose blocks differ from curve to curve in mean and
// in covariance (variances growing with the global position), so that an
// exchange of blocks shows.
VProbModelMVarGauss distinct_prior(const BodyCurveSet* set, double shift)
{
    // The segment counts of the set's own curves, so that the prior fits the layout of its
    // positioner.
    std::vector<int> segments;
    for (const BodyCurve* c : set->inq_curves())
        segments.push_back(c->params.no_splines);
    const VProbModelMVarGauss base = smooth_prior(segments);
    const unsigned int n = base.inq_no_dims();
    VArray mean = base.inq_mean();
    VArray cov = base.inq_covariance();
    // Position a raises the mean by shift + 0.02 * a, and entry (a, b) of the covariance is scaled
    // by a factor for a times a factor for b. Scaling rows and columns alike keeps the matrix
    // symmetric and positive definite. At position 26 the mean rises by shift + 0.52 and the
    // variance grows by 1.26 * 1.26 = 1.5876, so equal places in two blocks no longer hold equal
    // values.
    for (unsigned int a = 0; a < n; ++a) {
        *mean.inq_data_ptr(a, 0u) += shift + 0.02 * a;
        for (unsigned int b = 0; b < n; ++b)
            *cov.inq_data_ptr(a, b) *= (1.0 + 0.01 * a) * (1.0 + 0.01 * b);
    }
    return VProbModelMVarGauss(mean, cov);
}

// The standing person, leaning so that nothing is symmetric, with its own
// prior in every set, constraints on two curves, face feature points and a
// yaw, a set belly button and a bone order.
std::unique_ptr<BodyModel> mirror_model()
{
    // The lean moves a point 0.08 pixels sideways for each pixel below y = 100, 18.4 at y = 330.
    // The sine adds up to 3 pixels that differ from point to point, so the left and right sides do
    // not match by accident.
    std::vector<VPoint2D> p = standing_points();
    for (size_t i = 0; i < p.size(); ++i)
        p[i].x += 0.08 * (p[i].y - 100.0) + 3.0 * std::sin(1.7 * i);
    auto m = table_model(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)));
    // The shift of 0.07 * s makes the sets differ from one another, so a mix-up between an arm and
    // a leg shows as well. The curves are laid out last, from the Gaussian just set.
    for (unsigned int s = 0; s < 5; ++s) {
        BodyCurveSetPositioner* pos = m->inq_curve_set(s)->inq_curve_positioner();
        pos->set_gaussian(distinct_prior(m->inq_curve_set(s), 0.07 * s));
        pos->copy_gaussian_to_original();
        pos->update_curve_set();
    }
    // Constraints through points a little off the laid-out curves.
    BodyCurve* c0 = m->inq_curve_set(0)->inq_curve(0);
    // The point is chosen in the curve's own coordinates and turned into image coordinates, which
    // needs the curve to be laid out already. The first index is the curve's place in its set, 0
    // here and 3 for the leg below.
    EXPECT_TRUE(m->inq_curve_set(0)->inq_curve_positioner()->set_image_point(
        c0->inq_image_coords(VPoint2D(6.5, 1.3)), 0, 1, 2, nullptr));
    BodyCurve* c3 = m->inq_curve_set(3)->inq_curve(3);
    EXPECT_TRUE(m->inq_curve_set(3)->inq_curve_positioner()->set_image_point(
        c3->inq_image_coords(VPoint2D(9.25, 0.8)), 3, 1, 2, nullptr));
    VPoint2DVec features;
    // Six points from x = 190 to 210 whose heights go 120, 123, 126 and round again, so reversed
    // or reordered points can be told from the originals.
    for (int k = 0; k < 6; ++k)
        features.push_back(VPoint2D(190.0 + 4.0 * k, 120.0 + 3.0 * (k % 3)));
    m->set_face_feature_points(features);
    // Not zero, so that a change of sign can be seen.
    m->inq_face()->set_face_yaw(0.35);
    m->set_belly_button(VPoint2D(230.5, 330.25), true);
    // Holds each of the bones 0 to 14 once. It starts with two bones that have a partner on the
    // other side, 14 and 2, and one that has none, 8.
    std::vector<double> order = {14, 2, 8, 0, 1, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13};
    m->set_bone_priorities(VPriority(VArray(order)));
    return m;
}

// Everything the mirror touches, as comparable values.
struct Snapshot {
    std::vector<std::string> joint_names, bone_names, curve_names;
    std::vector<VPoint2D> joints, knots, constrained, features;
    std::vector<bool> pinned, sides, param_sides;
    // The positioner keeps curve parameters of its own beside those of the curves. Both are
    // recorded, since the mirror has to change them together.
    std::vector<std::string> param_names;
    // Addresses for comparing identity, held as void pointers so that they cannot be followed by
    // mistake. The other members are values and stay as they were when the person changes later.
    std::vector<const void*> sets, curves;
    std::vector<int> order;
    std::vector<VArray> means, covs, original_means;
    std::vector<VPoint2DVec> constraints;
    VRect face;
    double yaw = 0.0;
    VPoint2D belly;

    explicit Snapshot(const BodyModel& m)
    {
        for (const SkeletonVertex* v : m.inq_skeleton()->inq_vertices()) {
            // The std::string makes a copy, so a later renaming of the joint does not reach the
            // snapshot.
            joint_names.push_back(v->name.to_char());
            joints.push_back(v->position);
            pinned.push_back(v->pinned_flag);
        }
        for (const SkeletonEdge* e : m.inq_skeleton()->inq_edges())
            bone_names.push_back(e->name.to_char());
        for (const BodyCurveSet* s : m.inq_curve_sets()) {
            sets.push_back(s);
            const BodyCurveSetPositioner* pos = s->inq_curve_positioner();
            // Flattened in set order and then curve order, so two snapshots can be compared entry
            // by entry only if the sets keep their sizes.
            for (int i = 0; i < pos->inq_no_curves(); ++i) {
                param_names.push_back(pos->inq_params(i).bone_name.to_char());
                param_sides.push_back(pos->inq_params(i).left_of_bone);
            }
            means.push_back(pos->inq_gaussian().inq_mean());
            covs.push_back(pos->inq_gaussian().inq_covariance());
            original_means.push_back(pos->inq_original_gaussian().inq_mean());
            constraints.push_back(pos->inq_mult_curve_gauss().inq_constraints_2D());
        }
        for (const BodyCurve* c : m.inq_curves()) {
            curves.push_back(c);
            curve_names.push_back(c->params.bone_name.to_char());
            sides.push_back(c->params.left_of_bone);
            // Knots of all curves run together without a mark between them; comparing them relies
            // on the curves having the same numbers of knots.
            for (const VPoint2D& q : c->spline.inq_points())
                knots.push_back(q);
            for (unsigned int k = 0; k < c->constrained_points.inq_no_points(); ++k)
                constrained.push_back(c->constrained_points[k]);
        }
        order = m.inq_bone_priorities().inq_order();
        // The face is followed without a check, so a snapshot may only be taken of a person that
        // has one.
        const VPoint2DVec f = m.inq_face()->inq_feature_points();
        for (unsigned int k = 0; k < f.inq_no_points(); ++k)
            features.push_back(f[k]);
        face = m.inq_face()->inq_face_rect();
        yaw = m.inq_face()->inq_face_yaw();
        belly = m.inq_belly_button();
    }
};

// The set flags have to agree exactly, whatever the tolerance is. With tol 0.0 the coordinates
// have to be equal too. A failed ASSERT leaves this helper but not the test that called it.
void expect_near(const std::vector<VPoint2D>& a, const std::vector<VPoint2D>& b, double tol, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, tol) << what << " " << i;
        EXPECT_NEAR(a[i].y, b[i].y, tol) << what << " " << i;
        EXPECT_EQ(a[i].set_flag, b[i].set_flag) << what << " " << i;
    }
}

void expect_arrays_near(const VArray& a, const VArray& b, double tol, const char* what)
{
    // The shapes are checked first, because the loop takes its bounds from a alone and reads b at
    // the same places.
    ASSERT_EQ(a.inq_no_rows(), b.inq_no_rows()) << what;
    ASSERT_EQ(a.inq_no_cols(), b.inq_no_cols()) << what;
    for (unsigned int r = 0; r < a.inq_no_rows(); ++r)
        for (unsigned int c = 0; c < a.inq_no_cols(); ++c)
            EXPECT_NEAR(a.inq_new(r, c), b.inq_new(r, c), tol) << what << " " << r << " " << c;
}

// Brings an angle into the range from -pi to pi, so that two angles a whole turn apart have the
// difference 0 and not 2 pi.
double wrapped(double angle)
{
    return std::remainder(angle, 2.0 * M_PI);
}

// The first position of curve i of a set.
int block_start(const BodyCurveSet* set, unsigned int i)
{
    // A curve of n splines takes n + 1 positions, so the start of curve i is the sum over the
    // curves before it. In the spine set, with 25 splines to a curve, curve 1 starts at 26.
    int s = 0;
    for (unsigned int k = 0; k < i; ++k)
        s += set->inq_curve(k)->params.no_splines + 1;
    return s;
}

}  // namespace

// The mirror takes x to width - x, and width - (width - x) is x again, whatever the width. An
// even, an odd and a negative width are tried: with -40 a joint at 100 goes to -140 and comes back
// to 100.
TEST(BodyModelsTransformMirror, TwiceWithOneWidthGivesThePersonBack)
{
    for (int width : {800, 777, -40}) {
        SCOPED_TRACE(width);
        auto m = mirror_model();
        const Snapshot before(*m);
        // Makes sure that both constraints of mirror_model were accepted; otherwise the
        // comparisons of constraints further down would have nothing to compare.
        ASSERT_EQ(before.constrained.size(), 2u);
        BodyModelsTransform::flip_x(m.get(), width);
        const Snapshot once(*m);
        // One mirror has to change something. Without these two checks a flip that did nothing
        // would pass the whole test.
        EXPECT_NE(once.sets, before.sets);
        EXPECT_NE(once.order, before.order);
        BodyModelsTransform::flip_x(m.get(), width);
        const Snapshot twice(*m);

        EXPECT_EQ(twice.joint_names, before.joint_names);
        EXPECT_EQ(twice.bone_names, before.bone_names);
        EXPECT_EQ(twice.pinned, before.pinned);
        expect_near(twice.joints, before.joints, 1e-9, "joints");
        // Compared by address: the second mirror brings the same set objects back to their places,
        // so none was rebuilt on the way.
        EXPECT_EQ(twice.sets, before.sets);
        EXPECT_EQ(twice.curves, before.curves);
        EXPECT_EQ(twice.curve_names, before.curve_names);
        EXPECT_EQ(twice.sides, before.sides);
        expect_near(twice.knots, before.knots, 1e-9, "knots");
        expect_near(twice.constrained, before.constrained, 1e-9, "constrained points");
        EXPECT_EQ(twice.order, before.order);
        EXPECT_EQ(twice.param_names, before.param_names);
        EXPECT_EQ(twice.param_sides, before.param_sides);
        // Tolerance zero: the Gaussians' entries change places and are not recalculated, so no
        // rounding may creep in. The joints and knots go through two subtractions and are allowed
        // 1e-9.
        for (size_t s = 0; s < before.means.size(); ++s) {
            expect_arrays_near(twice.means[s], before.means[s], 0.0, "mean");
            expect_arrays_near(twice.covs[s], before.covs[s], 0.0, "covariance");
            expect_arrays_near(twice.original_means[s], before.original_means[s], 0.0, "original mean");
            // Copied into plain vectors, which is the form expect_near takes.
            std::vector<VPoint2D> a, b;
            for (unsigned int k = 0; k < twice.constraints[s].inq_no_points(); ++k)
                a.push_back(twice.constraints[s][k]);
            for (unsigned int k = 0; k < before.constraints[s].inq_no_points(); ++k)
                b.push_back(before.constraints[s][k]);
            expect_near(a, b, 1e-12, "constraints");
        }
        expect_near(twice.features, before.features, 1e-9, "feature points");
        EXPECT_NEAR(twice.face.center.x, before.face.center.x, 1e-9);
        EXPECT_NEAR(twice.face.center.y, before.face.center.y, 1e-9);
        EXPECT_NEAR(twice.face.width, before.face.width, 1e-9);
        // Two mirrors may bring the angle back a whole turn away, which is the same rectangle.
        EXPECT_NEAR(wrapped(twice.face.angle - before.face.angle), 0.0, 1e-9);
        EXPECT_DOUBLE_EQ(twice.yaw, before.yaw);
        EXPECT_NEAR(twice.belly.x, before.belly.x, 1e-9);
        EXPECT_TRUE(twice.belly.set_flag);
    }
}

TEST(BodyModelsTransformMirror, OneMirrorPutsTheRightSideWhereTheLeftWas)
{
    auto m = mirror_model();
    const Snapshot before(*m);
    // Addresses from before the mirror. The test follows these objects to their new places, so it
    // would also notice sets that had been made anew.
    const std::vector<BodyCurveSet*> sets = m->inq_curve_sets();
    const std::vector<BodyCurve*> spine = sets[2]->inq_curves();
    // Joints and knots are copied by value here, because the mirror changes them in place.
    const VPoint2D left_wrist = m->inq_skeleton()->inq_vertex_position("left_wrist");
    BodyCurve* leg_curve = sets[4]->inq_curve(1);
    const std::vector<VPoint2D> leg_knots = leg_curve->spline.inq_points();
    ASSERT_EQ(sets[0]->inq_curve(0)->constrained_points.inq_no_points(), 1u);
    const VPoint2D arm_constraint = sets[0]->inq_curve(0)->constrained_points[0];
    BodyModelsTransform::flip_x(m.get(), 800);

    // Sets: the arms and the legs change places, the spine stays.
    const std::vector<BodyCurveSet*> now = m->inq_curve_sets();
    ASSERT_EQ(now.size(), 5u);
    // Sets 0 and 1 are the arms and sets 3 and 4 the legs, with the right side first in both
    // cases; set 2 has no partner.
    EXPECT_EQ(now[0], sets[1]);
    EXPECT_EQ(now[1], sets[0]);
    EXPECT_EQ(now[2], sets[2]);
    EXPECT_EQ(now[3], sets[4]);
    EXPECT_EQ(now[4], sets[3]);
    // The objects now in places 0 and 3 belonged to the left side a moment ago, so moving them is
    // not enough: their curves have to be renamed too.
    for (unsigned int s : {0u, 3u})
        for (const BodyCurve* c : now[s]->inq_curves())
            EXPECT_TRUE(c->params.bone_name.inq_contains("right")) << s;
    for (unsigned int s : {1u, 4u})
        for (const BodyCurve* c : now[s]->inq_curves())
            EXPECT_TRUE(c->params.bone_name.inq_contains("left")) << s;
    // Every pair is (left of bone, right of bone) again, on one bone.
    for (const BodyCurveSet* s : now)
        for (unsigned int i = 0; i + 1 < s->inq_no_curves(); i += 2) {
            // A mirror turns the curve left of a bone into the one right of it. To keep the left
            // one at the even place, the two curves of a pair have to be exchanged as well as
            // their flags turned.
            EXPECT_TRUE(s->inq_curve(i)->params.left_of_bone);
            EXPECT_FALSE(s->inq_curve(i + 1)->params.left_of_bone);
            EXPECT_EQ(s->inq_curve(i)->params.bone_name, s->inq_curve(i + 1)->params.bone_name);
        }
    // The spine's curves change places and keep their bone.
    ASSERT_EQ(now[2]->inq_no_curves(), 2u);
    // The same objects in reverse order: the spine set keeps its place while its pair is
    // exchanged.
    EXPECT_EQ(now[2]->inq_curve(0), spine[1]);
    EXPECT_EQ(now[2]->inq_curve(1), spine[0]);
    EXPECT_EQ(now[2]->inq_curve(0)->params.bone_name, VString("spine"));
    // Every curve points at the bone its name gives, in the own skeleton.
    for (const BodyCurve* c : m->inq_curves())
        EXPECT_EQ(c->inq_bone(), m->inq_skeleton()->inq_edge(c->params.bone_name));
    // The person's left wrist is the old right wrist, mirrored.
    const VPoint2D right_wrist_before = before.joints[8];
    // Joint 8 is the right wrist. Position and name change together: the left wrist is found where
    // the mirror image of the right one falls.
    EXPECT_NEAR(m->inq_skeleton()->inq_vertex_position("left_wrist").x, 800.0 - right_wrist_before.x, 1e-12);
    EXPECT_NEAR(m->inq_skeleton()->inq_vertex_position("right_wrist").x, 800.0 - left_wrist.x, 1e-12);
    // Bone order: entries renamed, places kept.
    const std::vector<int> expected = {13, 3, 8, 0, 1, 2, 5, 4, 7, 6, 10, 9, 12, 11, 14};
    // The partners are 2 and 3, 4 and 5, 6 and 7, 9 and 10, 11 and 12, 13 and 14, while 0, 1 and 8
    // stay. The order that began 14, 2, 8 therefore begins 13, 3, 8: a bone's rank passes to its
    // partner.
    EXPECT_EQ(m->inq_bone_priorities().inq_order(), expected);
    EXPECT_NEAR(m->inq_belly_button().x, 800.0 - 230.5, 1e-12);
    EXPECT_EQ(m->inq_belly_button().y, 330.25);
    EXPECT_TRUE(m->inq_belly_button().set_flag);
    // Spline knots and constrained points: x -> 800 - x, y kept. The left
    // leg's right curve is now the right leg's left curve.
    ASSERT_EQ(now[3]->inq_curve(0), leg_curve);
    // The same curve object that was curve 1 of set 4, now curve 0 of set 3. Both indices have
    // changed, because the sets and the curves in a pair were exchanged.
    const std::vector<VPoint2D> k = leg_curve->spline.inq_points();
    ASSERT_EQ(k.size(), leg_knots.size());
    for (size_t i = 0; i < k.size(); ++i) {
        EXPECT_DOUBLE_EQ(k[i].x, 800.0 - leg_knots[i].x) << i;
        EXPECT_DOUBLE_EQ(k[i].y, leg_knots[i].y) << i;
    }
    // Likewise the constraint of curve 0 in set 0 has travelled with its curve to curve 1 of set
    // 1.
    ASSERT_EQ(now[1]->inq_curve(1)->constrained_points.inq_no_points(), 1u);
    EXPECT_DOUBLE_EQ(now[1]->inq_curve(1)->constrained_points[0].x, 800.0 - arm_constraint.x);
}

// A positioner holds its parameters, Gaussian and constraints by position and not by curve. When
// the curves change places these have to be exchanged in the same way, or the next layout would
// put one curve's shape on the other.
TEST(BodyModelsTransformMirror, PositionersFollowTheirCurves)
{
    auto m = mirror_model();
    // Each curve's Gaussian block before the mirror, by curve object.
    std::vector<std::pair<const BodyCurve*, VArray>> blocks;
    // The address of the curve serves as the key, because its set and its index both change in the
    // mirror.
    for (const BodyCurveSet* s : m->inq_curve_sets())
        for (unsigned int i = 0; i < s->inq_no_curves(); ++i)
            blocks.push_back({s->inq_curve(i), s->inq_curve_positioner()->inq_gaussian_mean(static_cast<int>(i))});
    const VArray spine_cov_before = m->inq_curve_set(2)->inq_curve_positioner()->inq_gaussian().inq_covariance();

    BodyModelsTransform::flip_x(m.get(), 640);
    std::vector<std::vector<VPoint2D>> mirrored;
    std::vector<VPoint2DVec> mirrored_constraints;
    // The outline right after the mirror, before any layout. It is the reference for the curves
    // laid out again further down.
    for (const BodyCurve* c : m->inq_curves()) {
        mirrored.push_back(c->spline.inq_points());
        mirrored_constraints.push_back(c->constrained_points);
    }
    for (BodyCurveSet* s : m->inq_curve_sets()) {
        const BodyCurveSetPositioner* pos = s->inq_curve_positioner();
        ASSERT_EQ(pos->inq_no_curves(), static_cast<int>(s->inq_no_curves()));
        for (unsigned int i = 0; i < s->inq_no_curves(); ++i) {
            const BodyCurve* c = s->inq_curve(i);
            EXPECT_EQ(pos->inq_params(static_cast<int>(i)).bone_name, c->params.bone_name);
            EXPECT_EQ(pos->inq_params(static_cast<int>(i)).left_of_bone, c->params.left_of_bone);
            // Finds the block recorded for this very curve, wherever it stands now. The block has
            // to arrive unchanged, not even with a turned sign.
            for (const auto& b : blocks)
                if (b.first == c)
                    expect_arrays_near(pos->inq_gaussian_mean(static_cast<int>(i)), b.second, 0.0, "block");
        }
    }
    // The spine's covariance: the two curves' blocks exchanged, rows and
    // columns (26 positions each).
    const VArray spine_cov = m->inq_curve_set(2)->inq_curve_positioner()->inq_gaussian().inq_covariance();
    // The start of the second curve is also the length of the first, here 26, and the matrix has
    // to be exactly twice that size.
    const unsigned int half = static_cast<unsigned int>(block_start(m->inq_curve_set(2), 1));
    ASSERT_EQ(spine_cov.inq_no_rows(), 2 * half);
    // Adding half and wrapping at 52 exchanges the halves in both directions. Entry (0, 30) has to
    // be the old (26, 4), so the covariances between the two curves move along with those within
    // each curve.
    for (unsigned int a = 0; a < 2 * half; ++a)
        for (unsigned int b = 0; b < 2 * half; ++b)
            ASSERT_EQ(spine_cov.inq_new(a, b), spine_cov_before.inq_new((a + half) % (2 * half), (b + half) % (2 * half)))
                << a << " " << b;

    // Laying the curves out again from the exchanged Gaussians and
    // constraints gives the mirrored outline and constrained points back.
    for (BodyCurveSet* s : m->inq_curve_sets())
        s->inq_curve_positioner()->update_curve_set();
    const std::vector<BodyCurve*> curves = m->inq_curves();
    // Counts the points that were really compared; the constraints of the arm and of the leg have
    // to make 2.
    size_t with_constraints = 0;
    for (size_t i = 0; i < curves.size(); ++i) {
        // Wider than the tolerances of the mirror itself, because the knots are computed anew from
        // the Gaussians and the constraints.
        expect_near(curves[i]->spline.inq_points(), mirrored[i], 1e-6, "re-laid knots");
        std::vector<VPoint2D> a, b;
        for (unsigned int k = 0; k < curves[i]->constrained_points.inq_no_points(); ++k)
            a.push_back(curves[i]->constrained_points[k]);
        for (unsigned int k = 0; k < mirrored_constraints[i].inq_no_points(); ++k)
            b.push_back(mirrored_constraints[i][k]);
        expect_near(a, b, 1e-6, "re-laid constrained points");
        with_constraints += b.size();
    }
    EXPECT_EQ(with_constraints, 2u);
    // The constraint of the right arm's lower left curve is now on the left
    // arm's lower right curve.
    EXPECT_EQ(m->inq_curve_set(1)->inq_curve(1)->constrained_points.inq_no_points(), 1u);
    // The positioner's own count has to agree with the constrained point on the curve: one
    // constraint, now in the left arm's set.
    EXPECT_EQ(m->inq_curve_set(1)->inq_curve_positioner()->inq_no_constraints(), 1);
}

// The face rectangle is not mirrored as it stands when the skeleton has a face bone. It is made
// again from the mirrored forehead and chin, and its former size is lost.
TEST(BodyModelsTransformMirror, FaceFollowsTheMirroredSkeleton)
{
    auto m = mirror_model();
    // A detector's rectangle that differs from the skeleton's.
    VRect detected = m->inq_face()->inq_face_rect();
    // Wider by 1.3 and no longer square, so a rectangle that was merely mirrored would fail the
    // check of the width below.
    detected.width *= 1.3;
    m->inq_face()->set_face_rect(detected);
    const VPoint2DVec features = m->inq_face()->inq_feature_points();
    // Joint 0 is the forehead and joint 1 the chin. Both are read before the mirror moves them.
    const VPoint2D forehead = m->inq_skeleton()->inq_vertex_position(0);
    const VPoint2D chin = m->inq_skeleton()->inq_vertex_position(1);
    BodyModelsTransform::flip_x(m.get(), 800);

    // The square on the mirrored face bone: top edge centred on the
    // mirrored forehead, bottom edge on the mirrored chin.
    const VRect r = m->inq_face()->inq_face_rect();
    // The side of the square is the length of the face bone, and its centre lies in the middle of
    // that bone.
    const double side = std::hypot(chin.x - forehead.x, chin.y - forehead.y);
    EXPECT_NEAR(r.width, side, 1e-9);
    EXPECT_NEAR(r.height, side, 1e-9);
    EXPECT_NEAR(r.center.x, 800.0 - 0.5 * (forehead.x + chin.x), 1e-9);
    EXPECT_NEAR(r.center.y, 0.5 * (forehead.y + chin.y), 1e-9);
    // Corners 1 and 3 are the ends of the top edge, so their middle has to be the forehead. This
    // catches a square that is in the right place but upside down.
    const VPoint2D top = (r.inq_corner1() + r.inq_corner3()) * 0.5;
    EXPECT_NEAR(top.x, 800.0 - forehead.x, 1e-9);
    EXPECT_NEAR(top.y, forehead.y, 1e-9);
    const VPoint2DVec f = m->inq_face()->inq_feature_points();
    ASSERT_EQ(f.inq_no_points(), features.inq_no_points());
    for (unsigned int k = 0; k < f.inq_no_points(); ++k) {
        EXPECT_EQ(f[k].x, 800.0 - features[k].x);
        EXPECT_EQ(f[k].y, features[k].y);
    }
    // Mirroring turns a look to one side into a look to the other, so the yaw of 0.35 changes its
    // sign and keeps its size.
    EXPECT_EQ(m->inq_face()->inq_face_yaw(), -0.35);

    // Without a chin the rectangle itself is mirrored.
    auto n = mirror_model();
    // Without the chin there is no face bone to build the square on, so the former rectangle is
    // the only source left.
    n->inq_skeleton()->set_vertex_position(1, VPoint2D());
    // Read after the chin was removed, so that the comparison covers the mirror alone.
    const VRect before = n->inq_face()->inq_face_rect();
    BodyModelsTransform::flip_x(n.get(), 500);
    EXPECT_NEAR(n->inq_face()->inq_face_rect().center.x, 500.0 - before.center.x, 1e-9);
    EXPECT_NEAR(n->inq_face()->inq_face_rect().width, before.width, 1e-12);
}

// Parts a person does not have are passed over without a warning, while the parts it does have are
// still mirrored.
TEST(BodyModelsTransformMirror, UnsetBellyButtonAndPersonsWithoutCurveSets)
{
    auto m = mirror_model();
    m->set_belly_button(VPoint2D(50.0, 60.0), false);
    BodyModelsTransform::flip_x(m.get(), 800);
    // An unset point keeps its coordinates: x stays at 50 and does not become 800 - 50 = 750, and
    // the flag stays off.
    EXPECT_FALSE(m->inq_belly_button().set_flag);
    EXPECT_EQ(m->inq_belly_button().x, 50.0);
    EXPECT_EQ(m->inq_belly_button().y, 60.0);

    // A person just made from a face: skeleton, face and order only.
    BodyModel bare(standing_skeleton(), nullptr);
    bare.init_bone_priorities();
    visiontest::Messages msg;
    BodyModelsTransform::flip_x(&bare, 400);
    // Having no curve sets is an allowed state and not a failure, so no message may be given.
    EXPECT_EQ(msg.count(), 0u);
    EXPECT_EQ(bare.inq_no_curve_sets(), 0u);
    // The right shoulder stood at 150, and its mirror image at 250 now bears the name of the left
    // one.
    EXPECT_EQ(bare.inq_skeleton()->inq_vertex_position("left_shoulder").x, 400.0 - 150.0);
    const std::vector<int> mirrored = {0, 1, 3, 2, 5, 4, 7, 6, 8, 10, 9, 12, 11, 14, 13};
    // The initial order 0 to 14 with the partners exchanged; 0, 1 and 8 keep their places.
    EXPECT_EQ(bare.inq_bone_priorities().inq_order(), mirrored);
    EXPECT_NEAR(bare.inq_face()->inq_face_rect().center.x, 200.0, 1e-9);
}

// Each case pairs the warning with a check that nothing was altered. A mirror that stopped half
// way would leave names, positions and curves that contradict one another.
TEST(BodyModelsTransformMirror, InputThatCannotBeMirroredWarnsAndStays)
{
    // A skeleton other than the standard one.
    {
        auto m = mirror_model();
        // One renamed joint is enough for the skeleton to count as a different one.
        m->inq_skeleton()->inq_vertex(3)->set_name("shoulder");
        const Snapshot before(*m);
        visiontest::Messages msg;
        BodyModelsTransform::flip_x(m.get(), 800);
        EXPECT_EQ(msg.count(), 1u);
        const Snapshot after(*m);
        // The sets, joints, knots and bone order are all as before, so the skeleton has to be
        // judged before the first step changes anything.
        EXPECT_EQ(after.sets, before.sets);
        expect_near(after.joints, before.joints, 0.0, "joints");
        expect_near(after.knots, before.knots, 0.0, "knots");
        EXPECT_EQ(after.order, before.order);
    }
    // A bone order naming no bone.
    {
        auto m = mirror_model();
        // The bones end at 14, so 15 names none. The entries 3 and 2 in front of it are partners:
        // renaming them one by one until the bad entry was met would leave 2, 3, 15.
        std::vector<double> order = {3, 2, 15};
        m->set_bone_priorities(VPriority(VArray(order)));
        visiontest::Messages msg;
        flip_priorities_x(m.get());
        EXPECT_EQ(msg.count(), 1u);
        const std::vector<int> kept = {3, 2, 15};
        EXPECT_EQ(m->inq_bone_priorities().inq_order(), kept);
    }
    // A set whose curves are not in pairs.
    {
        auto m = mirror_model();
        BodyCurveSet odd(m.get());
        // A single curve, which has no partner to change places with.
        odd.add_curve(m->inq_skeleton()->inq_edge(8u), BodyCurveParams());
        BodyCurve* c = odd.inq_curve(0);
        // Borrowed from the spine so that the curve has knots; with an empty spline there would be
        // nothing to see moving.
        c->spline = m->inq_curve_set(2)->inq_curve(0)->spline;
        const std::vector<VPoint2D> knots = c->spline.inq_points();
        visiontest::Messages msg;
        flip_curve_set_x(&odd, 800);
        EXPECT_EQ(msg.count(), 1u);
        expect_near(c->spline.inq_points(), knots, 0.0, "odd set");
        // The side flag has to stay as well as the knots, since a turned flag alone would already
        // put the curve on the wrong side of its bone.
        EXPECT_TRUE(c->params.left_of_bone);
    }
    // Null pointers.
    BodyModelsTransform::flip_x(static_cast<BodyModel*>(nullptr), 800);
    // The cast picks the overload, as a bare nullptr would fit the one for a person and the one
    // for a collection equally well. These calls pass by returning at all.
    BodyModelsTransform::flip_x(static_cast<BodyModels*>(nullptr), 800);
    flip_curve_x(nullptr, 800);
    flip_curve_set_x(nullptr, 800);
    flip_priorities_x(nullptr);
}

TEST(BodyModelsTransformMirror, AddFlippedAppendsMirroredCopiesWithWidth800)
{
    BodyModels models;
    fill_persons(&models, 3);
    // fill_persons sets no bone order itself, so one is given to each person here before the
    // copies are made.
    for (unsigned int i = 0; i < 3; ++i)
        models[i]->init_bone_priorities();
    std::vector<std::unique_ptr<BodyModel>> expected;
    std::vector<std::vector<VPoint2D>> originals;
    for (unsigned int i = 0; i < 3; ++i) {
        originals.push_back(Snapshot(*models[i]).joints);
        // The expected result is built by hand: a deep copy, mirrored alone at the width 800. The
        // copy has to be made first, because the mirror works in place and the original must stay.
        expected.push_back(std::make_unique<BodyModel>(*models[i]));
        flip_body_model_x(expected.back().get(), 800);
    }
    models.add_flipped();
    ASSERT_EQ(models.inq_no_body_models(), 6u);
    // The mirrored persons are appended behind the originals in the same order, so the image of
    // person i stands at i + 3.
    for (unsigned int i = 0; i < 3; ++i) {
        expect_near(Snapshot(*models[i]).joints, originals[i], 0.0, "originals");
        const Snapshot got(*models[i + 3]), want(*expected[i]);
        // Tolerance zero, since both sides come from the same calculation on the same numbers.
        expect_near(got.joints, want.joints, 0.0, "mirrored joints");
        expect_near(got.knots, want.knots, 0.0, "mirrored knots");
        EXPECT_EQ(got.curve_names, want.curve_names);
        EXPECT_EQ(got.order, want.order);
    }
    // The left shoulder of person 0 at x = 250 is the right shoulder of
    // person 3 at 550.
    EXPECT_EQ(models[0]->inq_skeleton()->inq_vertex_position("left_shoulder").x, 250.0);
    // 800 - 250 = 550: the place is mirrored and the name changes sides.
    EXPECT_EQ(models[3]->inq_skeleton()->inq_vertex_position("right_shoulder").x, 550.0);

    // With no persons to copy, the call has to leave the collection empty.
    BodyModels empty;
    empty.add_flipped();
    EXPECT_EQ(empty.inq_no_body_models(), 0u);
}
