// ImageGlobalEffectsParameters: the values of the twelve whole-picture
// adjustments, one EditableAdjustement per type, and how they drive the
// colour swatch model.
//
// Operations taking a type need one from 0 to 11; another type warns and
// reads 0 or changes nothing.
#pragma once

#include "BodySculpting/Manipulation/EditableAdjustement.h"

#include <vector>

class SwatchInternal;

namespace BodySculpting {

class ImageGlobalEffectsParameters
{
public:
    // Every adjustment at its default (0).
    ImageGlobalEffectsParameters();

    void set_parameter_slider(AdjustmentType type, double s);
    double inq_parameter_slider(AdjustmentType type) const;
    double inq_default_parameter_slider(AdjustmentType type) const;
    double inq_parameter_value(AdjustmentType type) const;
    void set_parameter_value(AdjustmentType type, double v);

    // All twelve values at their defaults.
    bool inq_all_default() const;
    // All values but grayscale and sepia (applied by toning, not by the
    // swatch model) at their defaults.
    bool inq_swatch_default() const;

    // Hands the ten swatch adjustments to the swatch model's manual
    // parameters and marks them changed, so the next call recomputes them.
    void update_swatch(SwatchInternal* swatch) const;

    const std::vector<EditableAdjustement>& inq_adjustments() const { return adjustments; }

    bool operator==(const ImageGlobalEffectsParameters& other) const;
    bool operator!=(const ImageGlobalEffectsParameters& other) const { return !(*this == other); }

private:
    const EditableAdjustement* entry(AdjustmentType type, const char* caller) const;
    EditableAdjustement* entry(AdjustmentType type, const char* caller);

    std::vector<EditableAdjustement> adjustments;
};

}  // namespace BodySculpting
