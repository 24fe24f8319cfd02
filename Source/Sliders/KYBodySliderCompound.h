// KYBodySliderCompound: a slider made of two to four component sliders that
// move together (kind 3). Its value is the mean of theirs. To move it, each
// component proposes a shape vector for the requested value; the proposals'
// mean P gives the search direction P - shape, and a ternary line search
// over the step t in [0.2, 5] (tolerance 0.01) looks for the step at which
// the components, read back from shape + t (P - shape), average the
// requested value. Each cost evaluation rewrites the components' values, so
// the last one leaves them at the last step tried.
//
// Components have no parent and are not children: the tree's queries over
// descendants do not see them. A compound without components has the value
// 0.5 and returns the shape unchanged.
//
// Kind fields of the stored record, in this order: search_start_vector,
// search_direction (VArray each), the component count (int32, 2 to 4), then
// each component's complete record (read without parent or control).
#pragma once

#include "HLXVisionLib/Optimisation/VLineSearch.h"
#include "Source/Sliders/KYBodySliderBase.h"

#include <vector>

class KYBodySliderCompound : public KYBodySliderBase, public HLXVisionLib::VLineSearch
{
public:
    static constexpr int min_components = 2;
    static constexpr int max_components = 4;

    using KYBodySliderBase::KYBodySliderBase;
    using KYBodySliderBase::update_slider_from_shape_vector;
    ~KYBodySliderCompound() override;

    // Deletes the present components and takes the given ones (nulls are
    // left out); the compound owns them from then on.
    void set(KYBodySliderBase* first, KYBodySliderBase* second, KYBodySliderBase* third = nullptr,
             KYBodySliderBase* fourth = nullptr);
    const std::vector<KYBodySliderBase*>& inq_components() const { return components; }

    SliderKind inq_kind() const override { return SLIDER_KIND_COMPOUND; }
    // Each component's update, then the value to their mean. The
    // compound's own children are not updated.
    void update_slider_from_shape_vector(const HLXVisionLib::VArray& shape, const HLXVisionLib::VArray& mask) override;
    // Records the search start and direction and returns the shape at the
    // step found; the compound's own value is not set.
    HLXVisionLib::VArray update_shape_vector_from_slider(const HLXVisionLib::VArray& shape, double value) override;
    // Moderates each component.
    void moderate(double factor) override;
    // Resets each component; the compound's value and children stay.
    void reset_slider() override;
    void write_to_stream(ZWStream& stream) const override;
    void read_from_stream(ZRStream& stream) override;

    HLXVisionLib::VArray inq_shape_vector_at(const HLXVisionLib::VArray& shape, double value) const override;
    double inq_slider_value_from_shape_vector(const HLXVisionLib::VArray& shape) const override;

    // |mean of the components' values at search_start_vector +
    // search_direction t - target[0]|, the components updated from that
    // shape.
    double line_search_cost_function(double t, const HLXVisionLib::VArray& target) override;

    // Owned.
    std::vector<KYBodySliderBase*> components;
    HLXVisionLib::VArray search_start_vector;
    HLXVisionLib::VArray search_direction;

private:
    void delete_components();
    // The mean of the components' proposals, minus shape.
    static HLXVisionLib::VArray inq_search_direction(const HLXVisionLib::VArray& shape,
                                                     const std::vector<HLXVisionLib::VArray>& proposals);
};

// A new compound slider made by name, or null when names is not empty and
// lacks the name. The caller owns it.
KYBodySliderCompound* create_compound_slider(const HLXVisionLib::VString& name,
                                             const HLXVisionLib::VStringVector& names,
                                             KYBodySliderControlBase* control);
