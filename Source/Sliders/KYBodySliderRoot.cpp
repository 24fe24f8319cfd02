/*
 * Serves as a pass-through node: the shape operations hand back a copy of the shape they are given
 * and ignore the value, so only the children turn a position into movement. The stream methods put
 * the base record before the children, and reading must keep that order.
 */
#include "Source/Sliders/KYBodySliderRoot.h"

#include "ZLibrary/Core/ZRStream.h"

using HLXVisionLib::VArray;

void KYBodySliderRoot::update_slider_from_shape_vector(const VArray& shape, const VArray& mask)
{
    for (KYBodySliderBase* child : children)
        child->update_slider_from_shape_vector(shape, mask);
}

VArray KYBodySliderRoot::update_shape_vector_from_slider(const VArray& shape, double value)
{
    return inq_shape_vector_at(shape, value);
}

VArray KYBodySliderRoot::inq_shape_vector_at(const VArray& shape, double) const
{
    return shape;
}

double KYBodySliderRoot::inq_slider_value_from_shape_vector(const VArray&) const
{
    return slider_value;
}

void KYBodySliderRoot::moderate(double) {}

void KYBodySliderRoot::write_to_stream(ZWStream& stream) const
{
    KYBodySliderBase::write_to_stream(stream);
    write_children(stream);
}

void KYBodySliderRoot::read_from_stream(ZRStream& stream)
{
    KYBodySliderBase::read_from_stream(stream);
    // After a failed base read the children are not parsed, since the stream no longer stands at
    // their records.
    if (stream.is_good())
        read_children(stream);
}
