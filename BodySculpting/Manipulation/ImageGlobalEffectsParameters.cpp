#include "BodySculpting/Manipulation/ImageGlobalEffectsParameters.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/SwatchInternal.h"
#include "ZLibrary/Geometry/ZVector.h"

namespace BodySculpting {

ImageGlobalEffectsParameters::ImageGlobalEffectsParameters()
{
    adjustments.reserve(s_no_adjustment_types);
    for (int i = 0; i < s_no_adjustment_types; ++i)
        adjustments.emplace_back(static_cast<AdjustmentType>(i));
}

const EditableAdjustement* ImageGlobalEffectsParameters::entry(AdjustmentType type, const char* caller) const
{
    if (type < 0 || type >= s_no_adjustment_types) {
        VWarn("ImageGlobalEffectsParameters::%s -- unknown adjustment type %d\n", caller, static_cast<int>(type));
        return nullptr;
    }
    return &adjustments[static_cast<std::size_t>(type)];
}

EditableAdjustement* ImageGlobalEffectsParameters::entry(AdjustmentType type, const char* caller)
{
    return const_cast<EditableAdjustement*>(static_cast<const ImageGlobalEffectsParameters*>(this)->entry(type, caller));
}

void ImageGlobalEffectsParameters::set_parameter_slider(AdjustmentType type, double s)
{
    if (EditableAdjustement* e = entry(type, "set_parameter_slider"))
        e->set_value_slider(s);
}

double ImageGlobalEffectsParameters::inq_parameter_slider(AdjustmentType type) const
{
    const EditableAdjustement* e = entry(type, "inq_parameter_slider");
    return e ? e->inq_value_slider() : 0.0;
}

double ImageGlobalEffectsParameters::inq_default_parameter_slider(AdjustmentType type) const
{
    const EditableAdjustement* e = entry(type, "inq_default_parameter_slider");
    return e ? e->inq_default_value_slider() : 0.0;
}

double ImageGlobalEffectsParameters::inq_parameter_value(AdjustmentType type) const
{
    const EditableAdjustement* e = entry(type, "inq_parameter_value");
    return e ? e->inq_value() : 0.0;
}

void ImageGlobalEffectsParameters::set_parameter_value(AdjustmentType type, double v)
{
    if (EditableAdjustement* e = entry(type, "set_parameter_value"))
        e->set_value(v);
}

bool ImageGlobalEffectsParameters::inq_all_default() const
{
    for (const EditableAdjustement& e : adjustments)
        if (!e.inq_is_default())
            return false;
    return true;
}

bool ImageGlobalEffectsParameters::inq_swatch_default() const
{
    for (const EditableAdjustement& e : adjustments)
        if (e.inq_type() != adjustment_grayscale && e.inq_type() != adjustment_sepia && !e.inq_is_default())
            return false;
    return true;
}

void ImageGlobalEffectsParameters::update_swatch(SwatchInternal* swatch) const
{
    if (!swatch)
        return;
    auto v = [this](AdjustmentType t) { return adjustments[static_cast<std::size_t>(t)].inq_value(); };
    const ZVector no_sliders;
    swatch->apply_parameters(no_sliders, 1.0, 2.2, v(adjustment_auto_levels), v(adjustment_exposure),
                             v(adjustment_exposure_recovery), v(adjustment_fill_light), v(adjustment_blacks), 0,
                             v(adjustment_contrast), 0.0, 0.0, v(adjustment_vibrance), v(adjustment_saturation), 0.0,
                             0.0, v(adjustment_temperature), v(adjustment_tint), 0.0, 0.0, 0.0);
    swatch->manual_params_changed();
}

bool ImageGlobalEffectsParameters::operator==(const ImageGlobalEffectsParameters& other) const
{
    for (std::size_t i = 0; i < adjustments.size(); ++i)
        if (adjustments[i].inq_value() != other.adjustments[i].inq_value())
            return false;
    return true;
}

}  // namespace BodySculpting
