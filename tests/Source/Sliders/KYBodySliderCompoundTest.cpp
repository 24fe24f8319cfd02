// The compound slider: the averaged proposal as search direction, the
// ternary search's step against Boost.Math's Brent minimiser on the same
// cost, the value as the components' mean, and a compound without
// components.
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderRoot.h"
#include "Source/Sliders/KYBodySliderSkeleton.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Sliders/SliderTestSupport.h"

#include <gtest/gtest.h>

#include <boost/math/tools/minima.hpp>

#include <cmath>
#include <random>
#include <vector>

using BodySculpting::Skeleton;
using HLXVisionLib::VArray;
using HLXVisionLib::VString;
using slidertest::column;
using slidertest::values_of;

namespace {

const unsigned int shape_length = 648;

VArray standing_shape()
{
    std::vector<double> v(shape_length);
    for (unsigned int i = 0; i < shape_length; ++i)
        v[i] = std::sin(0.1 * i) * 10.0;
    const Skeleton s = bodytest::standing_skeleton();
    for (unsigned int j = 0; j < 16; ++j) {
        v[2 * j] = s.inq_vertex_position(static_cast<int>(j)).x;
        v[2 * j + 1] = s.inq_vertex_position(static_cast<int>(j)).y;
    }
    return VArray(v);
}

// A curve slider over the curve part (rows 32 on) towards shape + bump.
KYBodySliderCurve* curve_over_curves(const VArray& shape, double size, double lo, double hi, double phase = 0.0)
{
    auto* c = new KYBodySliderCurve(VString("built_dummy"), nullptr);
    VArray target(shape), mask = VArray::zeros_array(shape);
    for (unsigned int i = 32; i < shape_length; ++i) {
        target.inq_data_ptr()[i] += size * std::cos(0.05 * i + phase);
        mask.inq_data_ptr()[i] = 1.0;
    }
    c->set(shape, target, mask, lo, hi);
    return c;
}

// A skeleton slider from the standing person to one with moved joints.
KYBodySliderSkeleton* skeleton_slider(double lo, double hi)
{
    auto* s = new KYBodySliderSkeleton(VString("widen_shoulders_dummy"), nullptr);
    std::mt19937 rng(3);
    s->set(bodytest::standing_skeleton(), bodytest::jittered_skeleton(rng, 15.0), lo, hi);
    return s;
}

// The step t of shape + t direction that gives moved.
double step_of(const VArray& moved, const VArray& shape, const VArray& direction)
{
    return (moved - shape).inq_dot_product(direction) / direction.inq_norm_squared();
}

// The compound's cost at step t, read through the components' const
// evaluations: |mean value - target|.
double cost_at(const KYBodySliderCompound& c, const VArray& shape, const VArray& direction, double t, double target)
{
    const VArray v = shape + direction * t;
    double sum = 0.0;
    for (const KYBodySliderBase* part : c.components)
        sum += part->inq_slider_value_from_shape_vector(v);
    return std::fabs(sum / c.components.size() - target);
}

}  // namespace

TEST(KYBodySliderCompound, WithoutComponentsTheValueIsCentredAndTheShapeStays)
{
    slidertest::RecordingControl control;
    KYBodySliderCompound c(VString("built"), &control);
    const VArray shape = standing_shape();
    EXPECT_EQ(c.update_shape_vector_from_slider(shape, 0.8), shape);
    EXPECT_EQ(c.inq_shape_vector_at(shape, 0.8), shape);
    c.slider_value = 0.1;
    c.update_slider_from_shape_vector(shape);
    EXPECT_EQ(c.slider_value, 0.5);
    EXPECT_EQ(c.inq_slider_value_from_shape_vector(shape), 0.5);
    c.reset_slider();
    c.moderate(0.7);
    EXPECT_EQ(c.inq_direction_vector(), VArray());
    // Nulls are left out of a set.
    c.set(nullptr, curve_over_curves(shape, 2.0, -1, 1), nullptr, nullptr);
    EXPECT_EQ(c.components.size(), 1u);
}

TEST(KYBodySliderCompound, EqualProposalsGiveAStepBetweenTwoTenthsAndFive)
{
    const VArray shape = standing_shape();
    for (double value : {0.0, 0.3, 0.5, 0.6, 0.9, 1.0}) {
        SCOPED_TRACE(value);
        KYBodySliderCompound c(VString("built"), nullptr);
        c.set(curve_over_curves(shape, 3.0, -1, 1), curve_over_curves(shape, 3.0, -1, 1));
        const VArray proposal = c.components[0]->inq_shape_vector_at(shape, value);
        const VArray moved = c.update_shape_vector_from_slider(shape, value);
        EXPECT_EQ(c.search_start_vector, shape);
        EXPECT_LT(c.search_direction.inq_dist(proposal - shape), 1e-9);
        const VArray direction = proposal - shape;
        if (direction.inq_norm_squared() == 0.0) {
            EXPECT_EQ(moved, shape);
            continue;
        }
        const double t = step_of(moved, shape, direction);
        EXPECT_GE(t, 0.2 - 1e-12);
        EXPECT_LE(t, 5.0 + 1e-12);
        // The move lies on the search line.
        EXPECT_LT(moved.inq_dist(shape + direction * t), 1e-9);
        // Two linear sliders already meet the value at step 1; the search
        // finds it while its first probes (1.8 and 3.4) do not both fall
        // where a component is clipped at an end of its range and the cost
        // is flat.
        if (value > 0.3 - 1e-9 && value < 0.7) {
            EXPECT_NEAR(t, 1.0, 0.01);
        }
        // The compound's own value waits for the next update.
        EXPECT_EQ(c.slider_value, 0.5);
        EXPECT_EQ(c.inq_shape_vector_at(shape, value), moved);
    }
}

TEST(KYBodySliderCompound, StepMatchesBrentOnTheSameCost)
{
    const VArray shape = standing_shape();
    KYBodySliderCompound c(VString("built"), nullptr);
    // Unlike components: two bent widget curves over the same elements, whose
    // axes are not orthogonal (so each one's proposal moves the other), and a
    // straight skeleton line.
    c.set(curve_over_curves(shape, 4.0, -10, 30), curve_over_curves(shape, 3.0, -20, 20, 0.7), skeleton_slider(-15, 15));
    // Start away from both origins.
    const VArray start = c.components[2]->inq_shape_vector_at(c.components[0]->inq_shape_vector_at(shape, 0.55), 0.47);
    int interior = 0, unimodal = 0;
    for (double value : {0.05, 0.4, 0.45, 0.48, 0.52, 0.55, 0.6, 0.95}) {
        SCOPED_TRACE(value);
        const VArray moved = c.update_shape_vector_from_slider(start, value);
        const VArray direction = c.search_direction;
        const double t = step_of(moved, start, direction);
        EXPECT_GE(t, 0.2 - 1e-12);
        EXPECT_LE(t, 5.0 + 1e-12);
        // Only where the cost falls strictly to one minimum and rises
        // strictly after it: a component clipped at an end of its range
        // flattens the cost, and a ternary search may then stop anywhere on
        // the flat part.
        std::vector<double> costs;
        for (int k = 0; k <= 480; ++k)
            costs.push_back(cost_at(c, start, direction, 0.2 + 0.01 * k, value));
        size_t k = 1;
        while (k < costs.size() && costs[k] < costs[k - 1])
            ++k;
        while (k < costs.size() && costs[k] > costs[k - 1])
            ++k;
        if (k != costs.size())
            continue;
        ++unimodal;
        const auto brent = boost::math::tools::brent_find_minima(
            [&](double s) { return cost_at(c, start, direction, s, value); }, 0.2, 5.0, 40);
        EXPECT_NEAR(t, brent.first, 0.01);
        EXPECT_NEAR(cost_at(c, start, direction, t, value), brent.second, 0.01);
        if (brent.first > 0.25 && brent.first < 4.95)
            ++interior;
    }
    EXPECT_GE(unimodal, 5);
    EXPECT_GE(interior, 4);
}

TEST(KYBodySliderCompound, ValueIsTheComponentsMeanAndChildrenAreLeftAlone)
{
    slidertest::RecordingControl control;
    const VArray shape = standing_shape();
    KYBodySliderRoot root(VString("root"), &control);
    auto* c = static_cast<KYBodySliderCompound*>(root.add_child(new KYBodySliderCompound(VString("built"), &control)));
    control.tree = &root;
    KYBodySliderCurve* a = curve_over_curves(shape, 2.0, -1, 1);
    KYBodySliderSkeleton* b = skeleton_slider(-1, 1);
    c->set(a, b);
    auto* child = static_cast<KYBodySliderCurve*>(c->add_child(curve_over_curves(shape, 1.0, -1, 1)));
    child->name = VString("child");
    child->slider_value = 0.9;
    const VArray moved = b->inq_shape_vector_at(a->inq_shape_vector_at(shape, 0.8), 0.3);
    root.update_slider_from_shape_vector(moved);
    EXPECT_NEAR(a->slider_value, 0.8, 1e-9);
    EXPECT_NEAR(b->slider_value, 0.3, 1e-9);
    EXPECT_NEAR(c->slider_value, 0.55, 1e-9);
    EXPECT_EQ(child->slider_value, 0.9);
    ASSERT_FALSE(control.calls.empty());
    EXPECT_EQ(control.calls.back().name, "built");
    EXPECT_NEAR(control.calls.back().value, 0.55, 1e-9);
    // The components are not descendants.
    EXPECT_EQ(root.inq_descendants().size(), 2u);
    EXPECT_EQ(root.inq_slider(VString("built_dummy")), nullptr);
    // Reset and moderate reach the components only.
    c->slider_value = 0.42;
    c->reset_slider();
    EXPECT_EQ(c->slider_value, 0.42);
    EXPECT_EQ(a->slider_value, 0.5);
    EXPECT_EQ(b->slider_value, 0.5);
    EXPECT_EQ(child->slider_value, 0.9);
    c->moderate(0.5);
    EXPECT_EQ(a->max_no_unit_vectors, 0.5);
    EXPECT_EQ(b->min_no_unit_vectors, -0.5);
    EXPECT_EQ(child->max_no_unit_vectors, 1.0);
    // A second set replaces (and frees) the components.
    c->set(curve_over_curves(shape, 2.0, -1, 1), curve_over_curves(shape, 2.0, -1, 1),
           curve_over_curves(shape, 2.0, -1, 1));
    EXPECT_EQ(c->components.size(), 3u);
}

TEST(KYBodySliderCompound, CostRewritesTheComponentsValues)
{
    const VArray shape = standing_shape();
    KYBodySliderCompound c(VString("built"), nullptr);
    c.set(curve_over_curves(shape, 4.0, -1, 3), skeleton_slider(-1, 1));
    c.search_start_vector = shape;
    c.search_direction = c.components[0]->inq_shape_vector_at(shape, 0.9) - shape;
    const VArray target = column({0.7});
    const double cost = c.line_search_cost_function(2.0, target);
    const VArray v = shape + c.search_direction * 2.0;
    const double a = c.components[0]->inq_slider_value_from_shape_vector(v);
    const double b = c.components[1]->inq_slider_value_from_shape_vector(v);
    EXPECT_EQ(c.components[0]->slider_value, a);
    EXPECT_EQ(c.components[1]->slider_value, b);
    EXPECT_NEAR(cost, std::fabs((a + b) / 2 - 0.7), 1e-15);
}
