// Feeds arbitrary bytes to the slider-tree reader over a memory stream. A
// refused input gives no tree and a failed stream; an accepted one is a
// consistent tree (parents, depths, two to four components per compound,
// no control, finite numbers), bears the tree's queries, moves and
// read-backs with finite results, and writes bytes that read back to the
// same bytes. The slider control's reader takes the same bytes: it accepts
// what the tree reader accepts when the tree's arrays agree in length, and
// a refusal leaves the control's tree as it was. Shared by the libFuzzer harness and the regression test over
// its corpus; any inconsistency aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderControlBase.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderSkeleton.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace fuzz_slider_tree_detail {

using fuzz_support::check;
using HLXVisionLib::VArray;

inline bool finite(double x)
{
    return std::isfinite(x);
}

inline void consistent(const KYBodySliderBase* node, const KYBodySliderBase* parent, int nesting, int* nodes)
{
    check(nesting <= KYBodySliderBase::max_nesting);
    ++*nodes;
    check(node->parent == parent);
    check(node->control == nullptr);
    check(finite(node->offset) && finite(node->slider_value));
    check(node->disabled_flag == 0.0 || node->disabled_flag == 1.0);
    check(node->element_mask.inq_is_finite() && node->origin_vector.inq_is_finite() &&
          node->opacity_mask.inq_is_finite());
    if (parent != nullptr)
        check(node->depth == parent->depth + 1);
    check(node->inq_kind() >= SLIDER_KIND_ROOT && node->inq_kind() <= SLIDER_KIND_COMPOUND);
    if (const auto* c = dynamic_cast<const KYBodySliderCurve*>(node))
        check(c->gamma > 0.0 && finite(c->gamma) && finite(c->min_no_unit_vectors) &&
              finite(c->max_no_unit_vectors) && finite(c->mean_target_axis_norm));
    if (const auto* m = dynamic_cast<const KYBodySliderCompound*>(node)) {
        check(m->components.size() >= 2 && m->components.size() <= 4);
        for (const KYBodySliderBase* part : m->components)
            consistent(part, nullptr, nesting + 1, nodes);
    }
    for (const KYBodySliderBase* child : node->children)
        consistent(child, node, nesting + 1, nodes);
}

inline ZData bytes_of(const KYBodySliderBase* root)
{
    ZData data;
    ZWMemory out(&data);
    KYBodySliderBase::write_slider_tree(out, root);
    return data;
}

// A shape vector of the length the first stored origin has (the full
// length when none has one), its values spread out.
inline VArray shape_for(KYBodySliderBase* root)
{
    unsigned int n = 648;
    std::vector<KYBodySliderBase*> nodes = root->inq_descendants();
    nodes.insert(nodes.begin(), root);
    for (const KYBodySliderBase* node : nodes)
        if (!node->origin_vector.inq_is_empty()) {
            n = node->origin_vector.inq_no_elements();
            break;
        }
    VArray v(n, 1);
    for (unsigned int i = 0; i < n; ++i)
        v.inq_data_ptr()[i] = 100.0 * std::sin(0.7 * i);
    return v;
}

inline void exercise(KYBodySliderBase* root)
{
    std::vector<KYBodySliderBase*> nodes = root->inq_descendants();
    nodes.insert(nodes.begin(), root);
    for (KYBodySliderBase* node : nodes)
        check(root->inq_slider(node->name) != nullptr);
    check(root->inq_numerical_slider_names().inq_no_strings() == nodes.size() - 1);
    const VArray shape = shape_for(root);
    for (KYBodySliderBase* node : nodes) {
        for (double value : {0.0, 0.35, 1.0}) {
            const VArray at = node->inq_shape_vector_at(shape, value);
            check(at.inq_no_elements() == shape.inq_no_elements() && at.inq_is_finite());
            const VArray moved = node->update_shape_vector_from_slider(shape, value);
            check(moved.inq_no_elements() == shape.inq_no_elements() && moved.inq_is_finite());
            check(finite(node->inq_slider_value_from_shape_vector(moved)));
        }
        check(node->inq_measurement_vector().inq_is_finite());
    }
    root->update_slider_from_shape_vector(shape);
    root->update_slider_from_shape_vector(shape, VArray::ones_array(shape));
    const VArray offsets = root->inq_offset_vector();
    root->set_offset_vector(offsets, shape);
    root->reset_offset_vector(shape);
    root->reset_slider();
    root->moderate(0.7);
    for (const KYBodySliderBase* node : nodes)
        check(finite(node->slider_value) && finite(node->offset));
}

}  // namespace fuzz_slider_tree_detail

inline void fuzz_slider_tree_one(const uint8_t* data, size_t size)
{
    using namespace fuzz_slider_tree_detail;
    if (size > (1u << 21))
        return;
    const ZData bytes(data, static_cast<int>(size));
    ZRMemory in(bytes);
    std::unique_ptr<KYBodySliderBase> root = KYBodySliderBase::read_slider_tree(in);
    {
        KYBodySliderControlBase control;
        ZRMemory control_in(bytes);
        const bool read = control.read_sliders_from_stream(control_in);
        check(read == (in.is_good() && slider_tree_arrays_agree(root.get())));
        check(read || control.inq_root() == nullptr);
        check(!read || (control.inq_root() == nullptr) == (root == nullptr));
    }
    if (root == nullptr) {
        check(size == 0 ? in.is_good() : !in.is_good());
        return;
    }
    check(in.is_good());
    int nodes = 0;
    consistent(root.get(), nullptr, 0, &nodes);
    check(static_cast<long long>(nodes) * KYBodySliderBase::min_record_nbytes <= static_cast<long long>(size));
    // What was read writes bytes that read back to themselves.
    const ZData once = bytes_of(root.get());
    ZRMemory again(once);
    std::unique_ptr<KYBodySliderBase> back = KYBodySliderBase::read_slider_tree(again);
    check(back != nullptr && again.is_good() && again.inq_nbytes_left() == 0);
    const ZData twice = bytes_of(back.get());
    check(once.inq_nbytes() == twice.inq_nbytes() &&
          std::memcmp(once.inq_data(), twice.inq_data(), static_cast<size_t>(once.inq_nbytes())) == 0);
    exercise(root.get());
}
