#include "BodySculpting/Manipulation/EditableAdjustement.h"

#include <algorithm>
#include <cstring>

namespace BodySculpting {

namespace {

struct AdjustmentRow
{
    const char* name;
    double smallest;
    double largest;
};

// Slider ranges of the twelve adjustments, in type order.
constexpr AdjustmentRow s_rows[s_no_adjustment_types] = {
    {"temperature", -0.2, 0.2}, {"tint", -0.2, 0.2},     {"exposure", -2.5, 2.5},         {"auto_levels", 0.0, 1.0},
    {"contrast", -1.0, 1.0},    {"vibrance", -0.2, 0.2}, {"saturation", -1.0, 1.0},       {"grayscale", 0.0, 1.0},
    {"sepia", 0.0, 1.0},        {"exposure_recovery", -1.0, 1.0}, {"fill_light", -1.0, 1.0}, {"blacks", -1.0, 1.0},
};

bool known(AdjustmentType type) { return type >= 0 && type < s_no_adjustment_types; }

}  // namespace

EditableAdjustement::EditableAdjustement(AdjustmentType t) : type(t)
{
    if (known(t)) {
        min_value = s_rows[t].smallest;
        max_value = s_rows[t].largest;
    }
}

const char* EditableAdjustement::inq_control_name(AdjustmentType t)
{
    return known(t) ? s_rows[t].name : "";
}

AdjustmentType EditableAdjustement::inq_type_for_control_name(const char* name)
{
    if (name)
        for (int i = 0; i < s_no_adjustment_types; ++i)
            if (std::strcmp(name, s_rows[i].name) == 0)
                return static_cast<AdjustmentType>(i);
    return adjustment_auto_levels;
}

void EditableAdjustement::set_value_slider(double s)
{
    // A position that is not a number counts as the start of the slider.
    const double position = s >= 0.0 ? std::min(s, 1.0) : 0.0;
    value = min_value + position * (max_value - min_value);
}

double EditableAdjustement::to_slider(double v) const
{
    const double range = max_value - min_value;
    return range != 0.0 ? (v - min_value) / range : 0.0;
}

double EditableAdjustement::inq_value_slider() const { return to_slider(value); }

double EditableAdjustement::inq_default_value_slider() const { return to_slider(default_value); }

}  // namespace BodySculpting
