// The curve warper: while one curve set changes, the joints and Bezier
// control points of every other set of every person, and each person's
// forehead and chin, follow one affine MLS warp from the set's warp contours
// (plus the frame's edge points). The moved points are checked against the
// Eigen reference of BodyModelWarperSupport.h.
#include "BodySculpting/Model/BodyModelWarper.h"

#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModels.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"
#include "tests/BodySculpting/Model/BodyModelWarperSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;
using namespace warptest;

namespace {

const VRect frame(VPoint2D(400, 400), 900, 800, 0.0);

// The warp's mesh and control points as the test reads them off the
// bodies before the drag: face points, then each other set's joints and
// Bezier points.
struct Layout {
    std::vector<VPoint2D> mesh;
    std::vector<VPoint2D> control;
};

Layout layout(const std::vector<BodyModel*>& models, const BodyCurveSet* edited, const VRect& rect)
{
    Layout l;
    for (BodyModel* m : models) {
        const std::vector<VPoint2D> f = face_points(*m);
        l.mesh.insert(l.mesh.end(), f.begin(), f.end());
        for (BodyCurveSet* s : m->inq_curve_sets()) {
            if (s == edited)
                continue;
            append(&l.mesh, s->inq_skeleton_points());
            append(&l.mesh, s->inq_bezier_curve_points());
        }
    }
    append(&l.control, VPoint2DVec(edited->inq_body_contours_for_warp()));
    append(&l.control, VPoint2DVec::edge_points_vector(rect, 20));
    return l;
}

std::vector<VPoint2D> control_now(const BodyCurveSet* edited, const VRect& rect)
{
    std::vector<VPoint2D> c;
    append(&c, VPoint2DVec(edited->inq_body_contours_for_warp()));
    append(&c, VPoint2DVec::edge_points_vector(rect, 20));
    return c;
}

// Checks every written point of the bodies against the expected moved mesh
// (in the layout that leaves out the edited set): the warp's own output, the
// joints and the forehead and chin within 1e-9. The curves are laid out
// again from their warped splines (bone frame and positioner round trip),
// so their knots are held to 1e-6 of the moved Bezier knots.
void check_against(const BodyModelWarper& warper, const std::vector<BodyModel*>& models,
                   const BodyCurveSet* skipped, const std::vector<VPoint2D>& moved)
{
    VTransform2DMLSAff copy = warper.inq_transform();
    EXPECT_LT(largest_gap(copy.inq_output_mesh_points(), moved), 1e-9);
    double joints_gap = 0, knots_gap = 0;
    size_t at = 0;
    for (BodyModel* m : models) {
        const std::vector<VPoint2D> face = face_joints(moved[at], moved[at + 1]);
        at += 2;
        joints_gap = std::max(joints_gap, largest_gap({m->inq_skeleton()->inq_vertex_position(0),
                                                       m->inq_skeleton()->inq_vertex_position(1)},
                                                      face));
        for (BodyCurveSet* s : m->inq_curve_sets()) {
            if (s == skipped)
                continue;
            const size_t nj = s->inq_no_skeleton_points();
            const size_t nb = static_cast<size_t>(s->inq_no_bezier_curve_points_for_transform());
            const std::vector<VPoint2D> j(moved.begin() + at, moved.begin() + at + nj);
            const std::vector<VPoint2D> b(moved.begin() + at + nj, moved.begin() + at + nj + nb);
            joints_gap = std::max(joints_gap, largest_gap(plain(s->inq_skeleton_points()), j));
            knots_gap = std::max(knots_gap, largest_gap(knots(*s), knots_of_bezier(*s, b)));
            at += nj + nb;
        }
    }
    EXPECT_EQ(at, moved.size());
    EXPECT_LT(joints_gap, 1e-9);
    EXPECT_LT(knots_gap, 1e-6);
}

std::vector<BodyModel*> persons(BodyModels& m)
{
    std::vector<BodyModel*> p;
    for (unsigned int i = 0; i < m.inq_no_body_models(); ++i)
        p.push_back(m.inq_body_model(i));
    return p;
}

// n standing persons 300 pixels apart, every curve visible.
void visible_persons(BodyModels* models, unsigned int n)
{
    fill_persons(models, n);
    for (BodyModel* m : persons(*models))
        make_visible(m);
}

std::unique_ptr<BodyModel> visible_model(double dx = 0.0)
{
    auto m = standing_model_at(dx);
    make_visible(m.get());
    return m;
}

}  // namespace

TEST(BodyModelWarper, DragMovesEveryOtherSetOfEveryPersonAsTheEigenWarp)
{
    for (double alpha : {1.0, 1.5}) {
        SCOPED_TRACE(alpha);
        BodyModels models;
        visible_persons(&models, 2);
        BodyCurveSet* edited = models[0]->inq_curve_set(spine_curve_set);
        BodyModelWarper warper(alpha);
        ASSERT_TRUE(warper.init_curve_warp(frame, &models, edited));
        EXPECT_EQ(warper.inq_prepared_set_index(), 2);
        const Layout before = layout(persons(models), edited, frame);
        EXPECT_EQ(warper.inq_transform().inq_input_mesh_points().size(), before.mesh.size());
        EXPECT_LT(largest_gap(warper.inq_transform().inq_input_mesh_points(), before.mesh), 1e-12);
        EXPECT_EQ(largest_gap(warper.inq_transform().inq_input_control_points(), before.control), 0.0);
        // 750 mesh points for the first person (limb sets of three joints
        // and 184 Bezier points), 904 for the second.
        EXPECT_EQ(before.mesh.size(), 750u + 904u);

        const std::vector<VPoint2D> edited_before = knots(*edited);
        drag_set(edited);
        const std::vector<VPoint2D> edited_dragged = knots(*edited);
        ASSERT_TRUE(warper.warp_curves(frame, &models, edited));
        const std::vector<VPoint2D> expected =
            as_points(eigen_affine_mls(before.mesh, before.control, control_now(edited, frame), alpha));
        check_against(warper, persons(models), edited, expected);
        EXPECT_GT(largest_gap(expected, before.mesh), 1.0);
        // The edited set is left to its owner.
        EXPECT_EQ(largest_gap(knots(*edited), edited_dragged), 0.0);
        EXPECT_GT(largest_gap(edited_before, edited_dragged), 1.0);
        // The second person moved too, and its face record follows its
        // forehead and chin.
        const VRect face = models[1]->inq_face()->inq_face_rect();
        EXPECT_LT(largest_gap({models[1]->inq_skeleton()->inq_face_rect().center}, {face.center}), 1e-12);
    }
}

TEST(BodyModelWarper, StillControlPointsLeaveEveryMeshPointInPlace)
{
    BodyModels models;
    visible_persons(&models, 2);
    BodyCurveSet* edited = models[1]->inq_curve_set(left_leg_curve_set);
    const std::vector<BodyModel*> p = persons(models);
    const Layout before = layout(p, edited, frame);
    BodyModelWarper warper(1.0);
    ASSERT_TRUE(warper.warp_curves(frame, &models, edited));  // prepares first
    EXPECT_EQ(warper.inq_prepared_set_index(), 4);
    check_against(warper, p, edited, before.mesh);
    for (unsigned int k = 0; k < 2; ++k)
        EXPECT_LT(largest_gap({models[k]->inq_skeleton()->inq_vertex_position(0)},
                              {standing_points()[0] + VPoint2D(300.0 * k, 0)}),
                  1e-9);
}

TEST(BodyModelWarper, ForeheadAndChinComeBackFromTheEnlargedTurnedFace)
{
    auto m = visible_model();
    // A face turned by 0.3 rad: the face points lie on its turned height
    // axis, 1.25 half heights from the centre.
    const VPoint2D f(200, 100), c(200 + 60 * std::sin(0.3), 100 + 60 * std::cos(0.3));
    Skeleton s = *m->inq_skeleton();
    s.set_vertex_position(1, c);
    m->set_skeleton(s);
    m->inq_face()->set_face_rect_from_skeleton(m->inq_skeleton());
    const VPoint2DVec fp = BodyModelWarper::inq_face_points(*m);
    const VPoint2D mid((f.x + c.x) / 2, (f.y + c.y) / 2);
    EXPECT_LT(largest_gap(plain(fp), {mid + (f - mid) * 1.25, mid + (c - mid) * 1.25}), 1e-9);
    EXPECT_LT(largest_gap(plain(fp), face_points(*m)), 1e-9);
    // A still warp puts them back on the joints.
    BodyModelWarper warper(1.0);
    ASSERT_TRUE(warper.warp_curves(frame, m.get(), m->inq_curve_set(right_arm_curve_set)));
    EXPECT_LT(largest_gap({m->inq_skeleton()->inq_vertex_position(0), m->inq_skeleton()->inq_vertex_position(1)},
                          {f, c}),
              1e-9);
}

TEST(BodyModelWarper, PreparationKeyedByTheSetIndexCarriesAChangeToAnotherModel)
{
    // The sliders' use: prepare on one model, apply to another.
    auto a = visible_model();
    auto b = visible_model();
    drag_set(b->inq_curve_set(left_arm_curve_set), 0.5);
    BodyModelWarper warper(1.0);
    ASSERT_TRUE(warper.init_curve_warp(frame, a.get(), a->inq_curve_set(left_arm_curve_set)));
    const Layout from = layout({a.get()}, a->inq_curve_set(left_arm_curve_set), frame);
    const std::vector<VPoint2D> arm_b = knots(*b->inq_curve_set(left_arm_curve_set));
    ASSERT_TRUE(warper.warp_curves(frame, b.get(), b->inq_curve_set(left_arm_curve_set)));
    // Not prepared again: the input side is still a's.
    EXPECT_EQ(largest_gap(warper.inq_transform().inq_input_control_points(), from.control), 0.0);
    const std::vector<VPoint2D> expected = as_points(
        eigen_affine_mls(from.mesh, from.control, control_now(b->inq_curve_set(left_arm_curve_set), frame), 1.0));
    check_against(warper, {b.get()}, b->inq_curve_set(left_arm_curve_set), expected);
    EXPECT_EQ(largest_gap(knots(*b->inq_curve_set(left_arm_curve_set)), arm_b), 0.0);

    // In one collection the drag of the same index in the second person
    // reuses the first person's preparation: the first person's set, left
    // out of that mesh, and the set being dragged are not written.
    BodyModels models;
    visible_persons(&models, 2);
    BodyCurveSet* first = models[0]->inq_curve_set(spine_curve_set);
    BodyCurveSet* second = models[1]->inq_curve_set(spine_curve_set);
    ASSERT_TRUE(warper.init_curve_warp(frame, &models, first));
    const std::vector<VPoint2D> control = warper.inq_transform().inq_input_control_points();
    const std::vector<VPoint2D> first_knots = knots(*first);
    drag_set(second, 0.2);
    const std::vector<VPoint2D> second_knots = knots(*second);
    ASSERT_TRUE(warper.warp_curves(frame, &models, second));
    EXPECT_EQ(largest_gap(warper.inq_transform().inq_input_control_points(), control), 0.0);
    EXPECT_EQ(largest_gap(knots(*first), first_knots), 0.0);
    EXPECT_EQ(largest_gap(knots(*second), second_knots), 0.0);
    // reset_warp prepares on the second person's set.
    warper.reset_warp();
    EXPECT_EQ(warper.inq_prepared_set_index(), -1);
    ASSERT_TRUE(warper.warp_curves(frame, &models, second));
    EXPECT_EQ(largest_gap(warper.inq_transform().inq_input_control_points(), control_now(second, frame)), 0.0);
}

TEST(BodyModelWarper, WeightExponentChangeIsPreprocessedAgain)
{
    BodyModels models;
    visible_persons(&models, 1);
    BodyCurveSet* edited = models[0]->inq_curve_set(right_leg_curve_set);
    BodyModelWarper warper(1.0);
    ASSERT_TRUE(warper.init_curve_warp(frame, &models, edited));
    const Layout before = layout(persons(models), edited, frame);
    warper.set_mls_weight_function_parameter(2.0);
    EXPECT_TRUE(warper.inq_transform().inq_preprocessed());
    EXPECT_EQ(warper.inq_transform().inq_alpha(), 2.0);
    drag_set(edited);
    ASSERT_TRUE(warper.warp_curves(frame, &models, edited));
    const std::vector<VPoint2D> expected =
        as_points(eigen_affine_mls(before.mesh, before.control, control_now(edited, frame), 2.0));
    check_against(warper, persons(models), edited, expected);
}

TEST(BodyModelWarper, BadInputWarnsAndMovesNothing)
{
    BodyModels models;
    visible_persons(&models, 1);
    auto stranger = visible_model();
    BodyModelWarper warper(1.0);
    {
        visiontest::Messages msg;
        EXPECT_FALSE(warper.init_curve_warp(frame, &models, stranger->inq_curve_set(0)));
        EXPECT_FALSE(warper.warp_curves(frame, &models, nullptr));
        EXPECT_FALSE(warper.warp_curves(frame, static_cast<BodyModel*>(nullptr), stranger->inq_curve_set(0)));
        EXPECT_TRUE(msg.has("BodyModelWarper::init_curve_warp -- the edited curve set belongs to none of the body "
                            "models\n"));
    }
    BodyCurveSet* edited = models[0]->inq_curve_set(spine_curve_set);
    const std::vector<VPoint2D> joints = plain(models[0]->inq_skeleton()->inq_vertex_position_vector());
    for (const VRect& r : {VRect(), VRect(VPoint2D(0, 0), 1e9, 1, 0),
                           VRect(VPoint2D(0, 0), std::numeric_limits<double>::quiet_NaN(), 10, 0)}) {
        visiontest::Messages msg;
        EXPECT_FALSE(warper.warp_curves(r, &models, edited));
        EXPECT_EQ(msg.count(), 1u);
    }
    EXPECT_EQ(largest_gap(plain(models[0]->inq_skeleton()->inq_vertex_position_vector()), joints), 0.0);

    // A person added after the preparation: warned, prepared again, nothing
    // moved in this step; the next step warps.
    ASSERT_TRUE(warper.init_curve_warp(frame, &models, edited));
    models.push_back(visible_model(300).release());
    drag_set(edited);
    {
        visiontest::Messages msg;
        EXPECT_FALSE(warper.warp_curves(frame, &models, edited));
        EXPECT_EQ(msg.count(), 1u);
    }
    EXPECT_EQ(largest_gap(plain(models[0]->inq_skeleton()->inq_vertex_position_vector()), joints), 0.0);
    const Layout again = layout(persons(models), edited, frame);
    drag_set(edited, -1.0);
    ASSERT_TRUE(warper.warp_curves(frame, &models, edited));
    const std::vector<VPoint2D> expected =
        as_points(eigen_affine_mls(again.mesh, again.control, control_now(edited, frame), 1.0));
    check_against(warper, persons(models), edited, expected);

    // Joints that are not numbers do not crash the warp.
    Skeleton s = *models[1]->inq_skeleton();
    s.set_vertex_position(4, VPoint2D(std::nan(""), 3));
    models[1]->set_skeleton(s);
    warper.reset_warp();
    {
        visiontest::Messages quiet;
        warper.warp_curves(frame, &models, models[0]->inq_curve_set(left_arm_curve_set));
    }
}

TEST(BodyModelWarper, RandomPosesAndDragsFollowTheEigenWarp)
{
    std::mt19937 rng(20270101);
    std::uniform_int_distribution<int> pick_set(0, 4);
    std::uniform_real_distribution<double> amount(-1.5, 1.5);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        BodyModels models;
        for (int k = 0; k < 2; ++k) {
            auto m = table_model(jittered_skeleton(rng, 12.0));
            make_visible(m.get());
            models.push_back(m.release());
        }
        BodyCurveSet* edited = models[static_cast<unsigned int>(round % 2)]->inq_curve_set(
            static_cast<unsigned int>(pick_set(rng)));
        BodyModelWarper warper(round % 3 == 0 ? 1.5 : 1.0);
        visiontest::Messages quiet;
        ASSERT_TRUE(warper.init_curve_warp(frame, &models, edited));
        const Layout before = layout(persons(models), edited, frame);
        drag_set(edited, amount(rng));
        ASSERT_TRUE(warper.warp_curves(frame, &models, edited));
        const std::vector<VPoint2D> expected = as_points(eigen_affine_mls(
            before.mesh, before.control, control_now(edited, frame), warper.inq_transform().inq_alpha()));
        check_against(warper, persons(models), edited, expected);
    }
}
