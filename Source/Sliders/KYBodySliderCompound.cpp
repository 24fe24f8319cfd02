/*
 * Moves several component sliders as one by searching for a single step along the mean of their
 * proposed moves. The move exists in two forms: one keeps the search start and direction in
 * members and rewrites the components' values, the other keeps everything in locals and a
 * ConstSearch so the tree stays untouched. Both share the same step, direction and search limits,
 * and their cost functions must stay equivalent for them to agree. Reading and writing a record
 * must follow the same field order, with the children last.
 */
#include "Source/Sliders/KYBodySliderCompound.h"

#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <cmath>

using HLXVisionLib::VArray;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

const double search_lo = 0.2;
const double search_hi = 5.0;
const double search_tolerance = 0.01;

// start + direction t.
VArray step_shape(const VArray& start, const VArray& direction, double t)
{
    VArray v(start);
    // With a direction of another size, the start comes back unmoved, which also keeps the loop
    // inside both arrays.
    if (direction.inq_no_elements() != v.inq_no_elements())
        return v;
    double* p = v.inq_data_ptr();
    const double* d = direction.inq_data_ptr();
    for (unsigned int i = 0; i < v.inq_no_elements(); ++i)
        p[i] += d[i] * t;
    return v;
}

VArray one_value(double value)
{
    VArray a(1, 1);
    *a.inq_data_ptr() = value;
    return a;
}

// The cost of a step read through the components' const evaluations, for
// the compound's const move.
class ConstSearch : public HLXVisionLib::VLineSearch
{
public:
    // Only references are kept, so the component list, start and direction must outlive the
    // search.
    ConstSearch(const std::vector<KYBodySliderBase*>& parts, const VArray& from, const VArray& along)
        : components(parts), start(from), direction(along)
    {
    }

    double line_search_cost_function(double t, const VArray& target) override
    {
        const VArray v = step_shape(start, direction, t);
        double sum = 0.0;
        for (const KYBodySliderBase* c : components)
            sum += c->inq_slider_value_from_shape_vector(v);
        // With component values 0.6 and 0.8 and a target of 0.75, the mean is 0.7 and the cost
        // 0.05.
        return std::fabs(sum / static_cast<double>(components.size()) - *target.inq_data_ptr());
    }

private:
    const std::vector<KYBodySliderBase*>& components;
    const VArray& start;
    const VArray& direction;
};

}  // namespace

KYBodySliderCompound* create_compound_slider(const VString& name, const VStringVector& names,
                                             KYBodySliderControlBase* control)
{
    // An empty list accepts any name.
    if (names.inq_no_strings() > 0 && !names.inq_contains(name))
        return nullptr;
    return new KYBodySliderCompound(name, control);
}

KYBodySliderCompound::~KYBodySliderCompound()
{
    delete_components();
}

void KYBodySliderCompound::delete_components()
{
    for (KYBodySliderBase* c : components)
        delete c;
    components.clear();
}

void KYBodySliderCompound::set(KYBodySliderBase* first, KYBodySliderBase* second, KYBodySliderBase* third,
                               KYBodySliderBase* fourth)
{
    // The old components go before the new ones are stored, so a slider already held here must not
    // be passed in again, nor the same one twice.
    delete_components();
    for (KYBodySliderBase* c : {first, second, third, fourth})
        if (c != nullptr)
            components.push_back(c);
}

VArray KYBodySliderCompound::inq_search_direction(const VArray& shape, const std::vector<VArray>& proposals)
{
    VArray mean = VArray::zeros_array(shape);
    // Needs at least one proposal; both callers return early when there are no components. For an
    // element at 1 with proposals 2 and 4, the mean is 3 and the direction 2, so a step of 0.5
    // gives 2.
    const double share = 1.0 / static_cast<double>(proposals.size());
    for (const VArray& proposal : proposals) {
        if (proposal.inq_no_elements() != mean.inq_no_elements())
            continue;
        double* m = mean.inq_data_ptr();
        const double* p = proposal.inq_data_ptr();
        for (unsigned int i = 0; i < mean.inq_no_elements(); ++i)
            m[i] += p[i] * share;
    }
    return mean - shape;
}

VArray KYBodySliderCompound::update_shape_vector_from_slider(const VArray& shape, double value)
{
    if (components.empty())
        return shape;
    std::vector<VArray> proposals;
    for (KYBodySliderBase* c : components)
        proposals.push_back(c->update_shape_vector_from_slider(shape, value));
    // Both members must be set before line_search runs, because line_search_cost_function rebuilds
    // each trial shape from them.
    search_direction = inq_search_direction(shape, proposals);
    search_start_vector = shape;
    const double t = line_search(search_lo, search_hi, search_tolerance, one_value(value));
    return step_shape(search_start_vector, search_direction, t);
}

VArray KYBodySliderCompound::inq_shape_vector_at(const VArray& shape, double value) const
{
    if (components.empty())
        return shape;
    std::vector<VArray> proposals;
    for (const KYBodySliderBase* c : components)
        proposals.push_back(c->inq_shape_vector_at(shape, value));
    const VArray direction = inq_search_direction(shape, proposals);
    // The three arguments are members or locals that live until this call returns, as the search's
    // references require.
    ConstSearch search(components, shape, direction);
    const double t = search.line_search(search_lo, search_hi, search_tolerance, one_value(value));
    return step_shape(shape, direction, t);
}

double KYBodySliderCompound::line_search_cost_function(double t, const VArray& target)
{
    if (components.empty())
        return 0.0;
    const VArray v = step_shape(search_start_vector, search_direction, t);
    double sum = 0.0;
    for (KYBodySliderBase* c : components) {
        // The empty mask marks no particular elements as changed, since a trial step can move the
        // whole vector.
        c->update_slider_from_shape_vector(v, VArray());
        sum += c->slider_value;
    }
    return std::fabs(sum / static_cast<double>(components.size()) - *target.inq_data_ptr());
}

double KYBodySliderCompound::inq_slider_value_from_shape_vector(const VArray& shape) const
{
    // Guards the division below and gives the centre value, which stands for no change.
    if (components.empty())
        return 0.5;
    double sum = 0.0;
    for (const KYBodySliderBase* c : components)
        sum += c->inq_slider_value_from_shape_vector(shape);
    return sum / static_cast<double>(components.size());
}

void KYBodySliderCompound::update_slider_from_shape_vector(const VArray& shape, const VArray& mask)
{
    if (components.empty()) {
        set_slider_value(0.5);
        return;
    }
    double sum = 0.0;
    for (KYBodySliderBase* c : components) {
        c->update_slider_from_shape_vector(shape, mask);
        sum += c->slider_value;
    }
    // Goes through the setter so that the control, when there is one, hears of the new mean; the
    // components must be updated first.
    set_slider_value(sum / static_cast<double>(components.size()));
}

void KYBodySliderCompound::moderate(double factor)
{
    for (KYBodySliderBase* c : components)
        c->moderate(factor);
}

void KYBodySliderCompound::reset_slider()
{
    for (KYBodySliderBase* c : components)
        c->reset_slider();
}

void KYBodySliderCompound::write_to_stream(ZWStream& stream) const
{
    KYBodySliderBase::write_to_stream(stream);
    write_array(stream, search_start_vector);
    write_array(stream, search_direction);
    stream.put(static_cast<int>(components.size()));
    for (const KYBodySliderBase* c : components)
        c->write_to_stream(stream);
    write_children(stream);
}

void KYBodySliderCompound::read_from_stream(ZRStream& stream)
{
    KYBodySliderBase::read_from_stream(stream);
    VArray start, direction;
    int n = 0;
    if (!stream.is_good() || !read_array(stream, &start) || !read_array(stream, &direction) ||
        !read_record_count(stream, &n))
        return;
    // Checked before anything held is replaced, so a refused count leaves the present components
    // and search vectors in place.
    if (n < min_components || n > max_components) {
        stream.set_state(rstreamerr_too_large);
        return;
    }
    search_start_vector = std::move(start);
    search_direction = std::move(direction);
    delete_components();
    for (int i = 0; i < n; ++i) {
        // The extra level makes nested compounds count towards max_nesting. If a later component
        // fails, those already read stay in the list and are freed with this node.
        KYBodySliderBase* c = new_sliders_from_stream(stream, nullptr, read_nesting + 1);
        if (c == nullptr)
            return;
        components.push_back(c);
    }
    read_children(stream);
}
