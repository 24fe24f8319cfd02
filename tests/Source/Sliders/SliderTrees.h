// Slider trees shared by the slider tests, the fuzz corpus check and the
// benchmark: the small golden tree (one slider of each kind, a child under
// the curve slider, a two-component compound) and the whole named set
// configured over a full-length shape vector. Deterministic: the moved
// skeletons come from seeded generators.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderInit.h"
#include "Source/Sliders/KYBodySliderRoot.h"
#include "Source/Sliders/KYBodySliderSkeleton.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace slidertest {

inline BodySculpting::Skeleton three_joint_skeleton(double top_y, double mid_x, double mid_y, double low_y)
{
    BodySculpting::Skeleton s;
    s.add_vertex(HLXVisionLib::VString("top"), HLXVisionLib::VPoint2D(10.0, top_y, true), true);
    s.add_vertex(HLXVisionLib::VString("mid"), HLXVisionLib::VPoint2D(mid_x, mid_y, true), true);
    s.add_vertex(HLXVisionLib::VString("low"), HLXVisionLib::VPoint2D(12.0, low_y, true), true);
    s.add_edge(HLXVisionLib::VString("upper"), HLXVisionLib::VString("top"), HLXVisionLib::VString("mid"));
    s.add_edge(HLXVisionLib::VString("lower"), HLXVisionLib::VString("mid"), HLXVisionLib::VString("low"));
    s.set_all_edges_valid();
    return s;
}

// root
//   slim (curve, offset 0.25, value 0.3, flag 0.5)
//     chest (curve made by name, disabled)
//   stretch neck (skeleton over three joints)
//   built (compound of a curve and a skeleton slider made by name)
inline std::unique_ptr<KYBodySliderBase> golden_tree(KYBodySliderControlBase* control)
{
    using HLXVisionLib::VString;
    auto root = std::make_unique<KYBodySliderRoot>(VString("root"), control);
    auto* slim = new KYBodySliderCurve(VString("slim"), control);
    slim->set(HLXVisionLib::VArray(std::vector<double>{1, 2, 3}), HLXVisionLib::VArray(std::vector<double>{2, 2, 5}),
              HLXVisionLib::VArray(std::vector<double>{1, 0, 1}), -0.5, 1.0);
    slim->offset = 0.25;
    slim->slider_value = 0.3;
    slim->opacity_mask = HLXVisionLib::VArray(std::vector<double>{0, 0.5, 1});
    slim->disabled_flag = 0.5;
    root->add_child(slim);
    auto* chest = new KYBodySliderCurve(VString("chest"), control);
    chest->disabled_flag = 1.0;
    slim->add_child(chest);
    auto* neck = new KYBodySliderSkeleton(VString("stretch neck"), control);
    neck->set(three_joint_skeleton(20, 10, 50, 90), three_joint_skeleton(10, 10.5, 50.25, 95), -1.0, 1.0);
    root->add_child(neck);
    auto* built = new KYBodySliderCompound(VString("built"), control);
    built->slider_value = 0.625;
    built->search_start_vector = HLXVisionLib::VArray(std::vector<double>{0.5, 1.5});
    const double direction[2] = {-1, 2};
    built->search_direction = HLXVisionLib::VArray(direction, 1, 2);
    auto* dummy = new KYBodySliderCurve(VString("built_dummy"), control);
    dummy->slider_value = 0.75;
    built->set(dummy, new KYBodySliderSkeleton(VString("widen_shoulders_dummy"), control));
    root->add_child(built);
    return root;
}

const unsigned int full_length = 648;

// A full shape vector: the standing person's joints, then curve values.
inline HLXVisionLib::VArray full_shape()
{
    std::vector<double> v(full_length);
    for (unsigned int i = 0; i < full_length; ++i)
        v[i] = 20.0 + 10.0 * std::sin(0.37 * i);
    const BodySculpting::Skeleton s = bodytest::standing_skeleton();
    for (unsigned int j = 0; j < s.inq_no_vertices(); ++j) {
        v[2 * j] = s.inq_vertex_position(static_cast<int>(j)).x;
        v[2 * j + 1] = s.inq_vertex_position(static_cast<int>(j)).y;
    }
    return HLXVisionLib::VArray(v);
}

// The named set with every slider configured over the full shape vector:
// curve sliders towards bumps over a band of rows each, the two skeleton
// sliders towards moved joints, "built" joined from a curve slider over all
// rows and a skeleton slider; values and offsets spread out.
inline std::unique_ptr<KYBodySliderBase> full_tree(KYBodySliderControlBase* control)
{
    using HLXVisionLib::VArray;
    using HLXVisionLib::VString;
    KYBodySliderInit init(control);
    std::unique_ptr<KYBodySliderBase> root(init.create_sliders());
    const VArray shape = full_shape();
    std::mt19937 rng(72);
    unsigned int k = 0;
    for (KYBodySliderBase* node : root->inq_descendants()) {
        ++k;
        if (auto* c = dynamic_cast<KYBodySliderCurve*>(node)) {
            VArray target(shape), mask = VArray::zeros_array(shape);
            for (unsigned int i = 32 + 13u * k; i < 32 + 13u * k + 40 && i < full_length; ++i) {
                target.inq_data_ptr()[i] += 3.0 * std::cos(0.2 * i + k);
                mask.inq_data_ptr()[i] = 1.0;
            }
            c->set(shape, target, mask, -0.3 - 0.01 * k, 1.0);
            c->opacity_mask = mask;
        } else if (auto* s = dynamic_cast<KYBodySliderSkeleton*>(node)) {
            s->set(bodytest::standing_skeleton(), bodytest::jittered_skeleton(rng, 8.0), -1.0, 1.0);
        } else if (auto* b = dynamic_cast<KYBodySliderCompound*>(node)) {
            auto* all = new KYBodySliderCurve(VString("built_dummy"), control);
            VArray target(shape);
            for (unsigned int i = 32; i < full_length; ++i)
                target.inq_data_ptr()[i] += std::sin(0.1 * i);
            all->set(shape, target, VArray::ones_array(shape), -1.0, 1.0);
            auto* widen = new KYBodySliderSkeleton(VString("widen_shoulders_dummy"), control);
            widen->set(bodytest::standing_skeleton(), bodytest::jittered_skeleton(rng, 6.0), -1.0, 1.0);
            b->set(all, widen);
            b->update_shape_vector_from_slider(shape, 0.6);
        }
        node->slider_value = 0.05 + 0.02 * k;
        node->offset = 0.001 * k;
    }
    return root;
}

}  // namespace slidertest
