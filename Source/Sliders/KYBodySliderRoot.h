// KYBodySliderRoot: the top of the slider tree (kind 0). It moves nothing
// itself: updating it from a shape vector updates each child in order, and
// its record has no fields of its own besides the children.
#pragma once

#include "Source/Sliders/KYBodySliderBase.h"

class KYBodySliderRoot : public KYBodySliderBase
{
public:
    using KYBodySliderBase::KYBodySliderBase;
    using KYBodySliderBase::update_slider_from_shape_vector;

    SliderKind inq_kind() const override { return SLIDER_KIND_ROOT; }
    // Each child's two-argument update, in order, with the same vectors.
    void update_slider_from_shape_vector(const HLXVisionLib::VArray& shape, const HLXVisionLib::VArray& mask) override;
    // A copy of shape.
    HLXVisionLib::VArray update_shape_vector_from_slider(const HLXVisionLib::VArray& shape, double value) override;
    // Nothing to moderate.
    void moderate(double factor) override;
    void write_to_stream(ZWStream& stream) const override;
    void read_from_stream(ZRStream& stream) override;

    HLXVisionLib::VArray inq_shape_vector_at(const HLXVisionLib::VArray& shape, double value) const override;
    // The root's own value, which no shape changes.
    double inq_slider_value_from_shape_vector(const HLXVisionLib::VArray& shape) const override;
};
