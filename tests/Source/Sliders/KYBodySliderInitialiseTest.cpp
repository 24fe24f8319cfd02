// Configuring the slider tree for a person: the negative limit, the
// skeleton-change sliders against the skeleton manipulator's own skeletons,
// the group sliders evaluated without writing their members, and the whole
// initialisation on synthetic persons (frontal, profile, an arm outside the
// picture), the same on one thread and on all.
#include "Source/Sliders/KYBodySliderInit.h"

#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Skeleton/SkeletonManipulator.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderSkeleton.h"
#include "Source/Sliders/KYBodySliderTargets.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Sliders/SliderPersons.h"
#include "tests/Source/Sliders/SliderTestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using BodySculpting::BodyCurve;
using BodySculpting::BodyModel;
using BodySculpting::Skeleton;
using BodySculpting::SkeletonManipulator;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

const VRect whole_picture(VPoint2D(200, 350), 400, 700, 0);

using slidertest::visible;

// One person with its warped copy, a tree of every slider (or the named
// ones) and the initialiser's members set as the initialisation sets them.
struct Person {
    explicit Person(std::unique_ptr<BodyModel> m, const VStringVector& names = VStringVector(),
                    VRect bounds = whole_picture)
        : model(std::move(m)), warped(std::make_unique<BodyModel>(model->clone_without_skin_map())), init(&control)
    {
        tree.reset(init.create_sliders(names));
        control.tree = tree.get();
        init.original_model = model.get();
        init.warped_model = warped.get();
        init.vectoriser = &vectoriser;
        init.body_bounds = bounds;
        init.targets = std::make_unique<KYBodySliderTargets>(&vectoriser, model.get(), bounds);
    }
    KYBodySliderCurve* curve(const char* name) const { return init.inq_curve_slider(name); }

    std::unique_ptr<BodyModel> model;
    std::unique_ptr<BodyModel> warped;
    BodyModelVectoriser vectoriser;
    slidertest::RecordingControl control;
    KYBodySliderInit init;
    std::unique_ptr<KYBodySliderBase> tree;
};

TEST(KYBodySliderInit, NegativeLimitKeepsAFifthOfEachDistance)
{
    KYBodySliderInit init(nullptr);
    struct Case {
        double current, target, mask, given, expected;
        bool printed;
    };
    // r = 0.8 x 10 / (12 - 10) = 4.
    const Case cases[] = {
        {10, 12, 1, -5, -4, true},
        {10, 12, 1, -3, -3, false},
        {10, 12, 0, -5, -5, false},   // not masked
        {10, 8, 1, -5, -5, false},    // shrunk by the slider
        {10, 30, 1, -5, -0.4, true},  // 0.8 x 10 / 20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        visiontest::Messages msg;
        const VArray current = slidertest::column({c.current, 1.0});
        const VArray target = slidertest::column({c.target, 1.0});
        const VArray mask = slidertest::column({c.mask, 1.0});
        const double got = init.modify_neg_value(c.given, current, target, mask, "s");
        EXPECT_NEAR(got, c.expected, 1e-12);
        EXPECT_EQ(msg.count(), c.printed ? 1u : 0u);
        if (c.printed && c.expected == -4) {
            EXPECT_TRUE(msg.has("*************** Decreasing slider s from -5.000000 to -4.000000\n"));
        }
    }
    // The smallest ratio of the masked enlarged elements wins.
    EXPECT_NEAR(init.modify_neg_value(-5, slidertest::column({10, 10}), slidertest::column({12, 20}),
                                      slidertest::column({1, 1}), "s"),
                -0.8, 1e-12);
}

// The skeleton-change sliders: the target's joints are the manipulator's
// changed joints where a clone pinned them (averaged over the clones),
// the person's elsewhere.
TEST(KYBodySliderInit, SkeletonChangeSlidersFollowTheChangedSkeleton)
{
    Person p(visible(bodytest::shaped_model()));
    const SkeletonManipulator manipulator(p.model->inq_skeleton());
    struct Case {
        const char* name;
        std::function<void()> add;
        Skeleton changed;
        std::vector<std::vector<int>> clones;  // joints pinned per clone
    };
    KYBodySliderInit& init = p.init;
    const std::vector<Case> cases = {
        {"leg length", [&] { init.add_leg_length_slider(); }, manipulator.inq_stretch_legs(1.1), {{14, 15}, {11, 12}}},
        {"hip height", [&] { init.add_hip_height_slider(); }, manipulator.inq_move_hips_up(1.25), {{9, 10, 13}}},
        {"tilt hips", [&] { init.add_tilt_hips_slider(); }, manipulator.inq_tilt_hips(0.5), {{9, 10, 13}}},
        {"widen shoulders", [&] { init.add_widen_shoulders_slider(); }, manipulator.inq_widen_shoulders(1.25),
         {{6}, {3}}},
        {"left elbow", [&] { init.add_left_elbow_slider(); }, manipulator.inq_extrude_left_elbow(0.15), {{4}}},
        {"right elbow", [&] { init.add_right_elbow_slider(); }, manipulator.inq_extrude_right_elbow(0.15), {{7}}},
        {"stretch torso", [&] { init.add_stretch_torso_slider(); }, manipulator.inq_stretch_torso_up(1.1),
         {{0, 1, 6, 7, 8}}},
    };
    const VArray V = p.vectoriser.inq_body_model_vector(p.model.get());
    const VArray skeleton_mask = p.vectoriser.inq_skeleton_mask(p.model.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.add();
        const KYBodySliderCurve* s = p.curve(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->disabled_flag, 0.0);
        EXPECT_TRUE(s->origin_vector == V);
        EXPECT_TRUE(s->element_mask == skeleton_mask);
        EXPECT_NEAR(s->min_no_unit_vectors, 1.0 / p.init.targets->torso_reach, 1e-6);
        EXPECT_NEAR(s->max_no_unit_vectors, 1.0, 1e-12);
        // The warp of each clone's curve set from the person's carries the
        // whole clone, the pinned joints included, so they do not keep the
        // changed skeleton's places; they do leave the person's.
        bool moved = false;
        for (const std::vector<int>& pinned : c.clones) {
            for (int j : pinned) {
                const VPoint2D from = p.model->inq_skeleton()->inq_vertex_position(j);
                const VPoint2D got(s->target_vector.inq_data_ptr()[2 * j], s->target_vector.inq_data_ptr()[2 * j + 1]);
                moved = moved || (got - from).inq_length() > 0.1;
            }
        }
        EXPECT_TRUE(moved);
        // Nothing but the skeleton is in the slider's reach.
        const VArray reach = s->mean_target_axis;
        for (unsigned int i = 32; i < reach.inq_no_elements(); ++i)
            ASSERT_EQ(reach.inq_data_ptr()[i], 0.0) << i;
        // The centre leaves the shape as it is.
        EXPECT_TRUE(s->inq_shape_vector_at(V, 0.5) == V);
    }
    // "tall" carries both changes at 0.8 and writes neither member.
    const double before_torso = p.curve("stretch torso")->slider_value, before_legs = p.curve("leg length")->slider_value;
    p.init.add_tall_slider();
    const VArray expected = p.curve("leg length")->inq_shape_vector_at(
        p.curve("stretch torso")->inq_shape_vector_at(V, 0.8), 0.8);
    EXPECT_TRUE(p.curve("tall")->target_vector == expected);
    EXPECT_TRUE(p.curve("tall")->element_mask == skeleton_mask);
    EXPECT_EQ(p.curve("stretch torso")->slider_value, before_torso);
    EXPECT_EQ(p.curve("leg length")->slider_value, before_legs);
}

TEST(KYBodySliderInit, MissingSlidersAreLeftAlone)
{
    Person p(visible(bodytest::shaped_model()), VStringVector(VString("slim"), VString("tall")));
    const QByteArray before = slidertest::tree_bytes(p.tree.get());
    p.init.add_leg_length_slider();
    p.init.add_stretch_torso_slider();
    p.init.add_hip_height_slider();
    SkeletonManipulator m(p.model->inq_skeleton());
    p.init.add_master_arms_slider(m);
    p.init.add_curvy_slider(m);
    p.init.add_built_slider(*p.model->inq_skeleton(), m);
    EXPECT_EQ(slidertest::tree_bytes(p.tree.get()), before);
    // "tall" without its members has nothing to carry: disabled.
    visiontest::Messages msg;
    p.init.add_tall_slider();
    EXPECT_EQ(p.curve("tall")->disabled_flag, 1.0);
}

}  // namespace

namespace {

// A whole initialisation of a person; the targets are gone afterwards.
std::unique_ptr<Person> initialised(std::unique_ptr<BodyModel> m, VRect bounds = whole_picture, int threads = 0)
{
    auto p = std::make_unique<Person>(std::move(m), VStringVector(), bounds);
    const int before = omp_get_max_threads();
    if (threads > 0)
        omp_set_num_threads(threads);
    p->init.initialise_sliders(&p->vectoriser, p->model.get(), p->warped.get(), bounds);
    omp_set_num_threads(before);
    return p;
}

const char* const lifts[] = {"lift chest", "lift tummy", "lift bottom"};

TEST(KYBodySliderInit, InitialisedTreeOnOneThreadAndOnAll)
{
    HLXVisionLib::VSRand(7);
    auto one = initialised(visible(bodytest::shaped_model()), whole_picture, 1);
    auto all = initialised(visible(bodytest::shaped_model()), whole_picture, std::max(2, omp_get_num_procs()));
    EXPECT_EQ(one->init.targets, nullptr);
    EXPECT_EQ(slidertest::tree_bytes(one->tree.get()), slidertest::tree_bytes(all->tree.get()));
}

TEST(KYBodySliderInit, InitialisedSlidersKeepTheShapeAtTheCentreAndStayInTheirMasks)
{
    for (bool profile : {false, true}) {
        SCOPED_TRACE(profile);
        auto p = initialised(visible(profile ? bodytest::standing_model() : bodytest::shaped_model()));
        // The limits come from the person's targets, made again here.
        BodyModelVectoriser vz;
        const KYBodySliderTargets t(&vz, p->model.get(), whole_picture);
        const VArray V = t.model_vector;
        int enabled = 0;
        for (KYBodySliderBase* s : p->tree->inq_descendants()) {
            SCOPED_TRACE(s->name.to_std_string());
            const VArray at_centre = s->inq_shape_vector_at(V, 0.5);
            EXPECT_TRUE(at_centre == V);
            // No builder moved a member to evaluate its group.
            EXPECT_EQ(s->slider_value, 0.5);
            auto* c = dynamic_cast<KYBodySliderCurve*>(s);
            if (c == nullptr || c->disabled_flag != 0.0)
                continue;
            ++enabled;
            const VArray moved = c->inq_shape_vector_at(V, 1.0) - V;
            for (unsigned int i = 0; i < V.inq_no_elements(); ++i)
                if (c->element_mask.inq_data_ptr()[i] == 0.0) {
                    ASSERT_EQ(moved.inq_data_ptr()[i], 0.0) << i;
                }
        }
        EXPECT_GT(enabled, 20);
        const double torso = 1.0 / t.torso_reach;
        const KYBodySliderCurve* waist = p->curve("waist");
        EXPECT_GE(waist->min_no_unit_vectors, 0.7 * torso - 1e-6);
        for (const char* name : lifts)
            EXPECT_NEAR(p->curve(name)->min_no_unit_vectors, -0.5, 1e-7) << name;
        // The mask copies.
        const unsigned int L = V.inq_no_elements();
        for (const char* name : {"slim", "built", "tall"})
            EXPECT_TRUE(p->tree->inq_slider(name)->opacity_mask == VArray::ones_array(L, 1)) << name;
        EXPECT_TRUE(p->curve("curvy")->opacity_mask == p->curve("master torso")->opacity_mask);
        EXPECT_TRUE(p->curve("tilt hips")->opacity_mask == p->curve("hips")->opacity_mask);
        EXPECT_TRUE(p->curve("left elbow")->opacity_mask == p->curve("left arm")->opacity_mask);
        const VArray& l = p->curve("left leg")->opacity_mask;
        const VArray& r = p->curve("right leg")->opacity_mask;
        ASSERT_EQ(l.inq_no_elements(), L);
        for (unsigned int i = 0; i < L; ++i) {
            const double m = std::max(l.inq_data_ptr()[i], r.inq_data_ptr()[i]);
            EXPECT_EQ(p->curve("master legs")->opacity_mask.inq_data_ptr()[i], m);
            EXPECT_EQ(p->curve("leg length")->opacity_mask.inq_data_ptr()[i], m);
        }
        EXPECT_EQ(p->tree->inq_slider("translate face")->opacity_mask.inq_no_elements(), 0u);
        EXPECT_EQ(p->tree->inq_slider("stretch neck")->opacity_mask.inq_no_elements(), 0u);
        // "built" joins its two parts.
        auto* built = dynamic_cast<KYBodySliderCompound*>(p->tree->inq_slider("built"));
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(built->inq_components().size(), 2u);
        EXPECT_EQ(built->inq_components()[0]->name.to_std_string(), "built_dummy");
        EXPECT_EQ(built->inq_components()[1]->name.to_std_string(), "widen_shoulders_dummy");
    }
}

TEST(KYBodySliderInit, ArmOutsideThePictureDisablesItsSliders)
{
    // The right arm (x from 125 to 150) lies left of the picture.
    const VRect picture(VPoint2D(280, 350), 240, 700, 0);
    auto p = initialised(visible(bodytest::shaped_model()), picture);
    for (const char* name : {"right lower arm", "right wrist"}) {
        SCOPED_TRACE(name);
        const KYBodySliderCurve* s = p->curve(name);
        EXPECT_EQ(s->disabled_flag, 1.0);
        EXPECT_TRUE(s->origin_vector == s->target_vector);
        EXPECT_EQ(s->opacity_mask.inq_sum_all(), 0.0);
        EXPECT_EQ(s->opacity_mask.inq_no_elements(), s->origin_vector.inq_no_elements());
    }
    EXPECT_EQ(p->curve("left lower arm")->disabled_flag, 0.0);
}

}  // namespace

namespace {

// A proposal that changes only what lies outside the picture gives origin =
// target, and the slider disables itself; inside it the slider works.
TEST(KYBodySliderInit, InvisibleProposalDisablesTheSlider)
{
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        const VRect bounds = inside ? whole_picture : VRect(VPoint2D(5000, 5000), 100, 100, 0);
        Person p(visible(bodytest::shaped_model()), VStringVector(), bounds);
        const VArray V = p.init.targets->model_vector;
        visiontest::Messages msg;
        p.init.init_shape_slider(p.init.targets->lower_torso_target, V, -0.5, "hips", VStringVector(VString("spine")));
        p.init.init_offset_slider(p.init.targets->lift_chest_target, V, -0.5, "lift chest",
                                  VStringVector(VString("spine")));
        for (const char* name : {"hips", "lift chest"}) {
            SCOPED_TRACE(name);
            const KYBodySliderCurve* s = p.curve(name);
            EXPECT_EQ(s->target_vector == V, !inside);
            EXPECT_EQ(s->disabled_flag, inside ? 0.0 : 1.0);
            // The opacity is the proposal's change either way.
            EXPECT_GT(s->opacity_mask.inq_fabs().inq_sum_all(), 0.0);
        }
        EXPECT_NEAR(p.curve("lift chest")->min_no_unit_vectors, -0.5, 1e-7);
    }
}

}  // namespace

namespace {

// The elements of the vector where the mask is set.
std::vector<double> masked_values(const VArray& v, const VArray& mask)
{
    std::vector<double> out;
    for (unsigned int i = 0; i < v.inq_no_elements() && i < mask.inq_no_elements(); ++i)
        if (mask.inq_data_ptr()[i] != 0.0)
            out.push_back(v.inq_data_ptr()[i]);
    return out;
}

// The warped proposal: a proposal equal to the person comes back as it is
// when checked; a proposal for the torso moves the torso's curves, and
// checked it is kept as the warp made it.
TEST(KYBodySliderInit, WarpedShapeVectorMovesOnlyTheAllowedCurves)
{
    Person p(visible(bodytest::shaped_model()));
    const VArray V = p.init.targets->model_vector;
    const VStringVector spine(VString("spine"));
    const VArray same = p.init.inq_warped_shape_vector(V, V, spine, false, true);
    EXPECT_TRUE(same == V);

    const VArray proposal = p.init.targets->lower_torso_target;
    ASSERT_FALSE(proposal == V);
    const VArray warped = p.init.inq_warped_shape_vector(proposal, V, spine, false, false);
    ASSERT_EQ(warped.inq_no_elements(), V.inq_no_elements());
    const VArray torso = p.vectoriser.inq_mask(p.model.get(), spine, false);
    const std::vector<double> torso_before = masked_values(V, torso), torso_after = masked_values(warped, torso);
    ASSERT_FALSE(torso_before.empty());
    EXPECT_NE(torso_before, torso_after) << "the torso's curves did not move";
    // Checked, a proposal that moves the torso is kept as the warp made it.
    EXPECT_TRUE(p.init.inq_warped_shape_vector(proposal, V, spine, false, true) == warped);
}

// The slim slider is its members carried to their positions, written to the
// slim slider alone: a member configured beforehand keeps its own target,
// and without the slim slider in the tree nothing changes.
TEST(KYBodySliderInit, SlimSliderCarriesItsMembersWithoutWritingThem)
{
    Person p(visible(bodytest::shaped_model()));
    const VArray V = p.init.targets->model_vector;
    p.init.init_shape_slider(p.init.targets->chest_target, V, -0.5, "chest", VStringVector(VString("spine")));
    KYBodySliderCurve* chest = p.curve("chest");
    KYBodySliderCurve* slim = p.curve("slim");
    ASSERT_NE(chest, nullptr);
    ASSERT_NE(slim, nullptr);
    const VArray chest_target = chest->target_vector;
    ASSERT_FALSE(chest_target == V);
    SkeletonManipulator m(p.model->inq_skeleton());
    p.init.add_slim_slider(m);
    EXPECT_TRUE(chest->target_vector == chest_target) << "a member was written";
    EXPECT_FALSE(slim->target_vector == V) << "the chest member carried nothing";
    // Only curve magnitudes move.
    const VArray magnitudes = p.vectoriser.inq_curves_magnitude_mask(p.model.get());
    for (unsigned int i = 0; i < V.inq_no_elements(); ++i)
        if (magnitudes.inq_data_ptr()[i] == 0.0) {
            ASSERT_EQ(slim->target_vector.inq_data_ptr()[i], V.inq_data_ptr()[i]) << i;
        }

    Person without(visible(bodytest::shaped_model()), VStringVector(VString("tall")));
    const QByteArray before = slidertest::tree_bytes(without.tree.get());
    SkeletonManipulator m2(without.model->inq_skeleton());
    without.init.add_slim_slider(m2);
    EXPECT_EQ(slidertest::tree_bytes(without.tree.get()), before);
}

}  // namespace
