#include "Source/Sliders/KYBodySliderBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderControlBase.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderRoot.h"
#include "Source/Sliders/KYBodySliderSkeleton.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cfloat>
#include <climits>
#include <cmath>

using HLXVisionLib::VArray;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

KYBodySliderBase::KYBodySliderBase(const VString& slider_name, KYBodySliderControlBase* slider_control)
    : control(slider_control), name(slider_name)
{
}

KYBodySliderBase::KYBodySliderBase(KYBodySliderBase* slider_parent, KYBodySliderControlBase* slider_control)
    : control(slider_control), parent(slider_parent)
{
}

KYBodySliderBase::~KYBodySliderBase()
{
    delete_children();
}

void KYBodySliderBase::delete_children()
{
    for (KYBodySliderBase* child : children)
        delete child;
    children.clear();
}

// --- The kind's operations ---------------------------------------------------------

void KYBodySliderBase::update_slider_from_shape_vector(const VArray& shape)
{
    update_slider_from_shape_vector(shape, VArray());
}

double KYBodySliderBase::slider_value_to_unit_vectors(double) const
{
    return 0.0;
}

VArray KYBodySliderBase::inq_direction_vector() const
{
    return VArray();
}

void KYBodySliderBase::reset_slider() {}

// --- Tree -----------------------------------------------------------------------------

KYBodySliderBase* KYBodySliderBase::add_child(KYBodySliderBase* child)
{
    if (child == nullptr)
        return nullptr;
    children.push_back(child);
    child->parent = this;
    child->set_depth(depth + 1);
    return child;
}

void KYBodySliderBase::set_depth(int d)
{
    depth = d;
    for (KYBodySliderBase* child : children)
        child->set_depth(d + 1);
}

void KYBodySliderBase::collect_descendants(std::vector<KYBodySliderBase*>* out) const
{
    for (KYBodySliderBase* child : children) {
        out->push_back(child);
        child->collect_descendants(out);
    }
}

std::vector<KYBodySliderBase*> KYBodySliderBase::inq_descendants() const
{
    std::vector<KYBodySliderBase*> out;
    collect_descendants(&out);
    return out;
}

KYBodySliderBase* KYBodySliderBase::inq_slider(const VString& slider_name) const
{
    if (name == slider_name)
        return const_cast<KYBodySliderBase*>(this);
    for (KYBodySliderBase* child : children)
        if (KYBodySliderBase* found = child->inq_slider(slider_name))
            return found;
    return nullptr;
}

VStringVector KYBodySliderBase::inq_numerical_slider_names() const
{
    VStringVector names;
    for (const KYBodySliderBase* node : inq_descendants())
        names.push_back(node->name);
    return names;
}

std::vector<double> KYBodySliderBase::inq_slider_values() const
{
    std::vector<double> values;
    for (const KYBodySliderBase* node : inq_descendants())
        values.push_back(node->slider_value);
    return values;
}

// --- Value ------------------------------------------------------------------------------

void KYBodySliderBase::set_slider_value(double value)
{
    if (control != nullptr)
        control->slider_changed(name, value, disabled_flag != 0.0);
    slider_value = value;
}

// --- Offsets and masks ----------------------------------------------------------------

bool KYBodySliderBase::masks_overlap(const VArray& a, const VArray& b)
{
    if (a.inq_is_empty() || a.inq_no_elements() != b.inq_no_elements())
        return false;
    const double* pa = a.inq_data_ptr();
    const double* pb = b.inq_data_ptr();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (pa[i] != 0.0 && pb[i] != 0.0)
            return true;
    return false;
}

VArray KYBodySliderBase::inq_offset_vector() const
{
    const std::vector<KYBodySliderBase*> nodes = inq_descendants();
    VArray out(1, static_cast<unsigned int>(nodes.size() + 1));
    double* p = out.inq_data_ptr();
    p[0] = offset;
    for (size_t i = 0; i < nodes.size(); ++i)
        p[i + 1] = nodes[i]->offset;
    return out;
}

void KYBodySliderBase::set_offset_vector(const VArray& offsets, const VArray& mask)
{
    const std::vector<KYBodySliderBase*> nodes = inq_descendants();
    if (!offsets.inq_is_vector() || offsets.inq_no_elements() != nodes.size() + 1) {
        VWarn("KYBodySliderBase::set_offset_vector -- input vector not the correct size\n");
        return;
    }
    const double* p = offsets.inq_data_ptr();
    if (mask.inq_is_empty() || masks_overlap(mask, element_mask))
        offset = p[0];
    for (size_t i = 0; i < nodes.size(); ++i)
        if (mask.inq_is_empty() || masks_overlap(mask, nodes[i]->element_mask))
            nodes[i]->offset = p[i + 1];
}

void KYBodySliderBase::reset_offset_vector(const VArray& mask)
{
    std::vector<KYBodySliderBase*> nodes = inq_descendants();
    nodes.insert(nodes.begin(), this);
    for (KYBodySliderBase* node : nodes)
        if (mask.inq_is_empty() || node->element_mask.inq_is_empty() || masks_overlap(mask, node->element_mask))
            node->offset = 0.0;
}

VArray KYBodySliderBase::inq_measurement_vector() const
{
    return element_mask.inq_pointwise_multiply(inq_direction_vector());
}

// --- Stored form ----------------------------------------------------------------------

void KYBodySliderBase::write_float(ZWStream& stream, double value)
{
    // A double beyond single range would not convert; the largest float
    // keeps the record readable.
    float f = 0.0f;
    if (std::isnan(value))
        f = 0.0f;
    else if (value > FLT_MAX)
        f = FLT_MAX;
    else if (value < -FLT_MAX)
        f = -FLT_MAX;
    else
        f = static_cast<float>(value);
    stream.put(f);
}

void KYBodySliderBase::write_array(ZWStream& stream, const VArray& array)
{
    if (array.inq_is_empty())
        VArray().write_to_stream(stream);
    else
        array.write_to_stream(stream);
}

bool KYBodySliderBase::read_float(ZRStream& stream, double* value)
{
    float f = 0.0f;
    if (!stream.get(&f))
        return false;
    if (!std::isfinite(f)) {
        stream.set_state(rstreamerr_bad_float);
        return false;
    }
    *value = f;
    return true;
}

bool KYBodySliderBase::read_array(ZRStream& stream, VArray* array)
{
    VArray a;
    a.read_from_stream(stream);
    if (!stream.is_good())
        return false;
    if (!a.inq_is_finite()) {
        stream.set_state(rstreamerr_bad_float);
        return false;
    }
    if (a.inq_is_empty())
        a = VArray();
    *array = std::move(a);
    return true;
}

bool KYBodySliderBase::read_int(ZRStream& stream, int* value)
{
    return stream.get(value);
}

bool KYBodySliderBase::read_record_count(ZRStream& stream, int* count)
{
    int n = 0;
    if (!stream.get(&n))
        return false;
    const long long left = stream.inq_known_nbytes_left();
    if (n < 0 || n > max_children || (left >= 0 && static_cast<long long>(n) * min_record_nbytes > left)) {
        stream.set_state(rstreamerr_too_large);
        return false;
    }
    *count = n;
    return true;
}

void KYBodySliderBase::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<int>(inq_kind()));
    write_array(stream, element_mask);
    write_array(stream, origin_vector);
    stream.put(depth);
    VString(name).write_to_stream(stream);
    write_float(stream, offset);
    write_float(stream, slider_value);
    write_array(stream, opacity_mask);
    // The flag is truncated to an integer.
    int disabled = 0;
    if (std::isfinite(disabled_flag) && std::fabs(disabled_flag) < static_cast<double>(INT_MAX))
        disabled = static_cast<int>(disabled_flag);
    stream.put(disabled);
}

void KYBodySliderBase::read_from_stream(ZRStream& stream)
{
    VArray mask, origin, opacity;
    VString text;
    int d = 0, disabled = 0;
    double off = 0.0, value = 0.0;
    if (!read_array(stream, &mask) || !read_array(stream, &origin) || !read_int(stream, &d))
        return;
    text.read_from_stream(stream);
    if (!stream.is_good() || !read_float(stream, &off) || !read_float(stream, &value) ||
        !read_array(stream, &opacity) || !read_int(stream, &disabled))
        return;
    element_mask = std::move(mask);
    origin_vector = std::move(origin);
    depth = d;
    name = text;
    offset = off;
    slider_value = value;
    opacity_mask = std::move(opacity);
    disabled_flag = disabled != 0 ? 1.0 : 0.0;
}

void KYBodySliderBase::write_children(ZWStream& stream) const
{
    stream.put(static_cast<int>(children.size()));
    for (const KYBodySliderBase* child : children)
        child->write_to_stream(stream);
}

void KYBodySliderBase::read_children(ZRStream& stream)
{
    delete_children();
    int n = 0;
    if (!read_record_count(stream, &n))
        return;
    for (int i = 0; i < n; ++i) {
        KYBodySliderBase* child = new_sliders_from_stream(stream, this, read_nesting + 1);
        if (child == nullptr)
            return;
        // Depth follows the tree, whatever the record said.
        add_child(child);
    }
}

KYBodySliderBase* KYBodySliderBase::new_sliders_from_stream(ZRStream& stream, KYBodySliderBase* parent)
{
    return new_sliders_from_stream(stream, parent, parent != nullptr ? parent->read_nesting + 1 : 0);
}

KYBodySliderBase* KYBodySliderBase::new_sliders_from_stream(ZRStream& stream, KYBodySliderBase* parent, int nesting)
{
    if (nesting > max_nesting) {
        stream.set_state(rstreamerr_too_large);
        return nullptr;
    }
    int kind = 0;
    if (!stream.get(&kind))
        return nullptr;
    std::unique_ptr<KYBodySliderBase> node;
    switch (kind) {
    case SLIDER_KIND_ROOT:
        node = std::make_unique<KYBodySliderRoot>(parent, nullptr);
        break;
    case SLIDER_KIND_CURVE:
        node = std::make_unique<KYBodySliderCurve>(parent, nullptr);
        break;
    case SLIDER_KIND_SKELETON:
        node = std::make_unique<KYBodySliderSkeleton>(parent, nullptr);
        break;
    case SLIDER_KIND_COMPOUND:
        node = std::make_unique<KYBodySliderCompound>(parent, nullptr);
        break;
    default:
        // No length to skip an unknown record by.
        stream.set_state(rstreamerr_bad_int);
        return nullptr;
    }
    node->read_nesting = nesting;
    node->read_from_stream(stream);
    if (!stream.is_good())
        return nullptr;
    return node.release();
}

void KYBodySliderBase::write_slider_tree(ZWStream& stream, const KYBodySliderBase* root)
{
    if (root != nullptr)
        root->write_to_stream(stream);
}

std::unique_ptr<KYBodySliderBase> KYBodySliderBase::read_slider_tree(ZRStream& stream)
{
    if (stream.is_good() && stream.inq_known_nbytes_left() == 0)
        return nullptr;
    return std::unique_ptr<KYBodySliderBase>(new_sliders_from_stream(stream, nullptr));
}
