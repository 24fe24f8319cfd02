// Body model: construction, deep copies (curves pointed at the copy's own
// skeleton, skin map only where asked), assignment, the curve-set queries
// and the unit prior of a model without statistics.
#include "BodySculpting/Model/BodyModel.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Estimation/SkinMap.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Model/HandsFeet.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

// Every curve of m points at the bone of m's own skeleton that its
// parameters name.
void expect_curves_on_own_skeleton(const BodyModel& m)
{
    std::set<const SkeletonEdge*> own;
    for (SkeletonEdge* e : m.inq_skeleton()->inq_edges())
        own.insert(e);
    const std::vector<BodyCurve*> curves = m.inq_curves();
    ASSERT_EQ(curves.size(), 18u);
    for (const BodyCurve* c : curves) {
        ASSERT_NE(c->inq_bone(), nullptr);
        EXPECT_EQ(own.count(c->inq_bone()), 1u) << c->params.bone_name.to_char();
        EXPECT_EQ(c->inq_bone(), m.inq_skeleton()->inq_edge(c->params.bone_name));
        EXPECT_EQ(c->inq_body_model(), &m);
    }
}

SkinMap grey_skin_map(unsigned char value)
{
    VImage probability(24u, 32u);
    for (unsigned int r = 0; r < 24; ++r)
        for (unsigned int c = 0; c < 32; ++c)
            *probability.inq_data_ptr(r, c) = value;
    SkinMap map;
    map.set_skin_probability(probability);
    return map;
}

}  // namespace

TEST(BodyModel, Construction)
{
    BodyModel empty(nullptr);
    EXPECT_EQ(empty.inq_no_curve_sets(), 0u);
    EXPECT_EQ(empty.inq_skeleton()->inq_no_vertices(), 0u);
    ASSERT_NE(empty.inq_face(), nullptr);
    EXPECT_EQ(empty.inq_face()->inq_owner(), &empty);
    EXPECT_FALSE(empty.inq_belly_button().set_flag);
    EXPECT_EQ(empty.inq_bone_priorities().inq_no_items(), 0);
    EXPECT_FALSE(empty.inq_has_skin_map());
    EXPECT_FALSE(empty.inq_has_bulges());
    EXPECT_FALSE(empty.inq_has_hands_feet());
    EXPECT_FALSE(empty.inq_hands_feet()->inq_initialised());
    EXPECT_TRUE(empty.inq_has_hands_feet());
    // No table without the standard skeleton: the call warns and keeps the
    // model as it is.
    EXPECT_FALSE(empty.init_curve_sets());
    EXPECT_EQ(empty.inq_no_curve_sets(), 0u);

    // From a skeleton: its face rectangle is made from forehead and chin.
    const Skeleton s = standing_skeleton();
    BodyModel m(s, nullptr);
    EXPECT_EQ(m.inq_no_curve_sets(), 0u);
    EXPECT_EQ(m.inq_skeleton()->inq_vertex_position_vector().inq_no_points(), 16u);
    const VRect face = m.inq_face()->inq_face_rect();
    BodyModelFace reference(&s, nullptr);
    EXPECT_EQ(face, reference.inq_face_rect());
    const VPoint2DVec points = m.inq_face_points();
    ASSERT_EQ(points.inq_no_points(), 2u);
    EXPECT_EQ(points[0], VPoint2D(200, 100));
    EXPECT_EQ(points[1], VPoint2D(200, 160));

    m.init_bone_priorities();
    EXPECT_EQ(m.inq_bone_priorities().inq_no_items(), 15);
}

TEST(BodyModel, DeepCopiesPointCurvesAtTheirOwnSkeleton)
{
    auto source = standing_model();
    source->set_belly_button(VPoint2D(210, 340), true);
    source->init_bone_priorities();
    source->inq_bulges();
    VContourVec limbs;
    for (int i = 0; i < 4; ++i)
        limbs.push_back(VContour(VPoint2D(10.0 * i, 0), VPoint2D(10.0 * i + 5, 0), VPoint2D(10.0 * i, 5), true));
    *source->inq_hands_feet() = HandsFeet(limbs);
    const SkinMap map = grey_skin_map(200);
    source->set_skin_map(&map);
    expect_curves_on_own_skeleton(*source);

    BodyModel copy(*source);
    expect_curves_on_own_skeleton(copy);
    for (BodyCurve* c : copy.inq_curves())
        for (SkeletonEdge* e : source->inq_skeleton()->inq_edges())
            EXPECT_NE(c->inq_bone(), e);
    EXPECT_TRUE(copy.inq_has_skin_map());
    EXPECT_NE(copy.inq_skin_map(), source->inq_skin_map());
    EXPECT_TRUE(copy.inq_skin_map()->inq_initialised_flag());
    EXPECT_TRUE(copy.inq_has_bulges());
    ASSERT_TRUE(copy.inq_has_hands_feet());
    EXPECT_NE(copy.inq_hands_feet(), source->inq_hands_feet());
    EXPECT_TRUE(copy.inq_hands_feet()->inq_initialised());
    EXPECT_EQ(copy.inq_hands_feet()->inq_limb(2u)[0], limbs[2]);
    EXPECT_NE(copy.inq_face(), source->inq_face());
    EXPECT_EQ(copy.inq_face()->inq_owner(), &copy);
    EXPECT_EQ(copy.inq_belly_button(), source->inq_belly_button());
    EXPECT_EQ(copy.inq_bone_priorities().inq_order(), source->inq_bone_priorities().inq_order());
    // The copy's curves are equal in shape and independent.
    const std::vector<BodyCurve*> a = source->inq_curves(), b = copy.inq_curves();
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NE(a[i], b[i]);
        EXPECT_EQ(a[i]->params, b[i]->params);
        EXPECT_EQ(a[i]->spline.inq_points().size(), b[i]->spline.inq_points().size());
        EXPECT_EQ(a[i]->inq_curve_posn_in_image(3.5), b[i]->inq_curve_posn_in_image(3.5));
    }
    // Moving a joint of the copy moves the copy's curve frames only.
    const VPoint2D before = a[0]->inq_image_coords(VPoint2D(5, 1));
    copy.inq_skeleton()->set_vertex_position("right_wrist", VPoint2D(100, 400));
    EXPECT_NE(b[0]->inq_image_coords(VPoint2D(5, 1)), before);
    EXPECT_EQ(a[0]->inq_image_coords(VPoint2D(5, 1)), before);

    // The project-taking form sets the project.
    BodyModelProject* project = reinterpret_cast<BodyModelProject*>(&copy);
    BodyModel in_project(*source, project);
    EXPECT_EQ(in_project.inq_project(), project);
    expect_curves_on_own_skeleton(in_project);
}

TEST(BodyModel, ClonesHaveNoSkinMap)
{
    auto source = standing_model();
    const SkinMap map = grey_skin_map(90);
    source->set_skin_map(&map);
    const BodyModel clone = source->clone_without_skin_map();
    EXPECT_FALSE(clone.inq_has_skin_map());
    expect_curves_on_own_skeleton(clone);
    BodyModel* heap = source->clone_to_new_without_skin_map();
    EXPECT_FALSE(heap->inq_has_skin_map());
    expect_curves_on_own_skeleton(*heap);
    // The first request makes an empty map; the source keeps its own.
    EXPECT_FALSE(heap->inq_skin_map()->inq_initialised_flag());
    EXPECT_TRUE(source->inq_skin_map()->inq_initialised_flag());
    delete heap;
    // set_skin_map copies: the caller keeps its map, null removes ours.
    EXPECT_NE(source->inq_skin_map(), &map);
    source->set_skin_map(nullptr);
    EXPECT_FALSE(source->inq_has_skin_map());
}

TEST(BodyModel, Assignment)
{
    auto a = standing_model();
    a->set_belly_button(VPoint2D(205, 330), true);
    const SkinMap map = grey_skin_map(10);
    a->set_skin_map(&map);
    // To itself: nothing changes, not even a pointer.
    const std::vector<BodyCurve*> curves = a->inq_curves();
    SkinMap* skin = a->inq_skin_map();
    BodyModelFace* face = a->inq_face();
    BodyModel& same = *a;
    *a = same;
    EXPECT_EQ(a->inq_curves(), curves);
    EXPECT_EQ(a->inq_skin_map(), skin);
    EXPECT_EQ(a->inq_face(), face);
    EXPECT_EQ(a->inq_belly_button(), VPoint2D(205, 330));
    expect_curves_on_own_skeleton(*a);

    // To another model: a full copy with the skin map.
    BodyModel b(nullptr);
    b = *a;
    expect_curves_on_own_skeleton(b);
    EXPECT_TRUE(b.inq_has_skin_map());
    EXPECT_EQ(b.inq_belly_button(), a->inq_belly_button());

    // Two models that both lack a face record are still two models: the
    // assignment copies.
    BodyModel c(nullptr), d(standing_skeleton(), nullptr);
    c.clear_ptrs();
    d.clear_ptrs();
    d.set_belly_button(VPoint2D(1, 2), true);
    c = d;
    EXPECT_EQ(c.inq_belly_button(), VPoint2D(1, 2));
    EXPECT_EQ(c.inq_skeleton()->inq_no_vertices(), 16u);
    EXPECT_EQ(c.inq_face(), nullptr);
}

TEST(BodyModel, CurveSetQueries)
{
    auto m = standing_model();
    ASSERT_EQ(m->inq_no_curve_sets(), 5u);
    EXPECT_EQ(m->inq_curve_set(5), nullptr);
    EXPECT_EQ(m->inq_max_curves_per_set(), 4u);
    EXPECT_EQ(m->inq_max_bones_per_set(), 2u);

    // A set of another model is found by its bones.
    auto other = standing_model(false);
    for (unsigned int i = 0; i < 5; ++i)
        EXPECT_EQ(m->inq_curve_set_index(other->inq_curve_set(i)), static_cast<int>(i));
    BodyCurveSet stranger;
    EXPECT_EQ(m->inq_curve_set_index(&stranger), -1);
    EXPECT_EQ(m->inq_curve_set_index(nullptr), -1);

    // By joint (the first set using a bone at the joint) and by bone.
    struct JointCase {
        const char* joint;
        int set;
    };
    const std::vector<JointCase> joints = {{"right_elbow", 0}, {"left_wrist", 1}, {"chest", 2},   {"pelvis", 2},
                                           {"left_hip", 4},    {"right_knee", 3}, {"forehead", -1}, {"chin", -1},
                                           {"right_shoulder", 0}};
    for (const JointCase& c : joints) {
        int index = -1;
        for (unsigned int i = 0; i < 16; ++i)
            if (m->inq_skeleton()->inq_vertex(i)->inq_name() == c.joint)
                index = static_cast<int>(i);
        const BodyCurveSet* found = m->inq_curve_set_from_vertex(index);
        EXPECT_EQ(found, c.set < 0 ? nullptr : m->inq_curve_set(static_cast<unsigned int>(c.set))) << c.joint;
    }
    EXPECT_EQ(m->inq_curve_set_from_vertex(16), nullptr);
    EXPECT_EQ(m->inq_curve_set_from_vertex(-1), nullptr);
    const std::vector<int> bone_sets = {-1, -1, -1, -1, 1, 0, 1, 0, 2, -1, -1, 4, 3, 4, 3};
    for (int b = 0; b < 15; ++b) {
        const BodyCurveSet* found = m->inq_curve_set_from_edge(b);
        EXPECT_EQ(found, bone_sets[static_cast<size_t>(b)] < 0
                             ? nullptr
                             : m->inq_curve_set(static_cast<unsigned int>(bone_sets[static_cast<size_t>(b)])))
            << b;
    }
    EXPECT_EQ(m->inq_curve_set_from_edge(15), nullptr);

    // Curves by name and side; a bone without curves gives null entries.
    BodyCurve* spine_left = m->inq_curve("spine", true);
    EXPECT_EQ(spine_left, m->inq_curve_set(2)->inq_curve(0));
    EXPECT_EQ(m->inq_curve("spine", false), m->inq_curve_set(2)->inq_curve(1));
    EXPECT_EQ(m->inq_curve("neck", true), nullptr);
    VStringVector names;
    names.push_back("left_upper_leg");
    names.push_back("neck");
    names.push_back("right_lower_arm");
    const std::vector<BodyCurve*> by_name = m->inq_curves(names);
    ASSERT_EQ(by_name.size(), 6u);
    EXPECT_EQ(by_name[0], m->inq_curve_set(4)->inq_curve(2));
    EXPECT_EQ(by_name[1], m->inq_curve_set(4)->inq_curve(3));
    EXPECT_EQ(by_name[2], nullptr);
    EXPECT_EQ(by_name[3], nullptr);
    EXPECT_EQ(by_name[4], m->inq_curve_set(0)->inq_curve(0));
    EXPECT_EQ(by_name[5], m->inq_curve_set(0)->inq_curve(1));

    // Curves by bones, in curve order.
    const std::vector<SkeletonEdge*> bones = {m->inq_skeleton()->inq_edge("spine"),
                                              m->inq_skeleton()->inq_edge("right_upper_arm")};
    const std::vector<BodyCurve*> on_bones = m->inq_curves(bones);
    ASSERT_EQ(on_bones.size(), 4u);
    EXPECT_EQ(on_bones[0], m->inq_curve_set(0)->inq_curve(2));
    EXPECT_EQ(on_bones[3], m->inq_curve_set(2)->inq_curve(1));
    // By bone index (each bone of the table has curves in one set only).
    const std::vector<BodyCurve*> arm = m->inq_curves(5u, true);
    ASSERT_EQ(arm.size(), 2u);
    EXPECT_EQ(arm[0], m->inq_curve_set(0)->inq_curve(2));
    EXPECT_EQ(arm[1], m->inq_curve_set(0)->inq_curve(3));
    EXPECT_EQ(m->inq_curves(5u, false), m->inq_curve_set(0)->inq_curves_associated(m->inq_skeleton()->inq_edge(5u)));
    EXPECT_TRUE(m->inq_curves(0u, true).empty());
    EXPECT_TRUE(m->inq_curves(15u, true).empty());
    EXPECT_TRUE(m->inq_curves(99u, false).empty());
    EXPECT_EQ(m->inq_bone_index(spine_left), 8);
    EXPECT_EQ(m->inq_bone_index(nullptr), -1);

    // Contours in curve order, empty for an invalid curve.
    m->inq_curve_set(1)->inq_curve(3)->curve_valid = false;
    const VContourVec contours = m->inq_curves_contours();
    ASSERT_EQ(contours.inq_size(), 18u);
    EXPECT_EQ(contours[7].inq_no_points(), 0u);
    EXPECT_EQ(contours[0].inq_no_points(), 16u);
    EXPECT_EQ(contours[8].inq_no_points(), 26u);
}

TEST(BodyModel, SkeletonChangesRepointTheCurves)
{
    auto m = standing_model();
    Skeleton moved = skeleton_with({{8, VPoint2D(110, 380)}});
    m->set_skeleton(moved);
    expect_curves_on_own_skeleton(*m);
    EXPECT_EQ(m->inq_skeleton()->inq_vertex_position("right_wrist"), VPoint2D(110, 380));
    // A skeleton lacking a bone leaves the curves on it without one.
    m->set_skeleton(Skeleton());
    for (const BodyCurve* c : m->inq_curves())
        EXPECT_EQ(c->inq_bone(), nullptr);
    m->set_skeleton(standing_skeleton());
    expect_curves_on_own_skeleton(*m);
}

TEST(BodyModel, UnitPriorLaysEveryCurveAtOneUnitFromItsBone)
{
    // Without statistics every set gets a Gaussian of unit mean and unit
    // variance over its positions, so the laid-out curves are finite and
    // run one unit distance from their bones.
    auto m = standing_model(false);
    m->compute_curve_stats();
    for (unsigned int s = 0; s < 5; ++s) {
        const BodyCurveSetPositioner* p = m->inq_curve_set(s)->inq_curve_positioner();
        const VProbModelMVarGauss g = p->inq_gaussian();
        const unsigned int n = static_cast<unsigned int>(m->inq_curve_set(s)->inq_no_spline_positions());
        ASSERT_EQ(g.inq_no_dims(), n);
        EXPECT_EQ(g.inq_mean(), VArray::ones_array(n, 1, 1));
        EXPECT_EQ(g.inq_full_covariance(), VArray::eye_array(n));
        EXPECT_EQ(p->inq_original_gaussian().inq_mean(), g.inq_mean());
    }
    m->update_curve_sets();
    for (BodyCurve* c : m->inq_curves()) {
        ASSERT_EQ(static_cast<int>(c->spline.inq_points().size()), c->params.no_splines + 1);
        for (int k = 0; k <= c->params.no_splines; ++k) {
            const VPoint2D q = c->inq_curve_posn_in_image(k);
            ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
            EXPECT_NEAR(c->inq_bone_y(k), 1.0, 1e-6) << c->params.bone_name.to_char() << " " << k;
        }
    }
}

TEST(BodyModel, BellyButtonTakesTheGivenFlag)
{
    BodyModel m(nullptr);
    m.set_belly_button(VPoint2D(3, 4, true), false);
    EXPECT_FALSE(m.inq_belly_button().set_flag);
    EXPECT_EQ(m.inq_belly_button().x, 3.0);
    EXPECT_EQ(m.inq_belly_button().y, 4.0);
    m.set_belly_button(VPoint2D(5, 6, false), true);
    EXPECT_TRUE(m.inq_belly_button().set_flag);
    // The feature points go to the face record.
    VPoint2DVec points;
    points.push_back(VPoint2D(1, 1));
    points.push_back(VPoint2D(2, 2));
    m.set_face_feature_points(points);
    EXPECT_EQ(m.inq_face()->inq_feature_points().inq_no_points(), 2u);
}

TEST(BodyModel, TableOnAFreshFaceSkeletonStaysFinite)
{
    // A person just added from a face: forehead and chin placed, the other
    // joints not yet (all at the origin). The table and the unit prior
    // still build the five sets without a NaN in any unit distance.
    const Skeleton s = SkeletonInitialiser::create_skeleton(VPoint2D(200, 100), VPoint2D(200, 160));
    BodyModel m(s, nullptr);
    ASSERT_TRUE(m.init_curve_sets());
    m.compute_curve_stats();
    m.update_curve_sets();
    ASSERT_EQ(m.inq_curves().size(), 18u);
    for (const BodyCurve* c : m.inq_curves())
        EXPECT_TRUE(std::isfinite(c->inq_unit_distance_from_bone())) << c->params.bone_name.to_char();
    BodyModel copy(m);
    EXPECT_EQ(copy.inq_curves().size(), 18u);
}
