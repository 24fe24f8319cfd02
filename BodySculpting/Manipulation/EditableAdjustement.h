// EditableAdjustement: one whole-picture adjustment of the picture section:
// its value, default and the range that a slider from 0 to 1 covers.
//
//   EditableAdjustement e(adjustment_exposure);   // -2.5 .. 2.5, value 0
//   e.set_value_slider(0.75);                     // value 1.25
#pragma once

namespace BodySculpting {

// The twelve adjustments, in the order of the project object and the
// parameter vector.
enum AdjustmentType : int {
    adjustment_temperature = 0,
    adjustment_tint = 1,
    adjustment_exposure = 2,
    adjustment_auto_levels = 3,
    adjustment_contrast = 4,
    adjustment_vibrance = 5,
    adjustment_saturation = 6,
    adjustment_grayscale = 7,
    adjustment_sepia = 8,
    adjustment_exposure_recovery = 9,
    adjustment_fill_light = 10,
    adjustment_blacks = 11,
};
static constexpr int s_no_adjustment_types = 12;

class EditableAdjustement
{
public:
    // A type from 0 to 11 takes that adjustment's range, value 0 and
    // default 0; any other type is kept with every double zero.
    explicit EditableAdjustement(AdjustmentType type);

    // The picture section's control name of a type ("temperature", ...),
    // empty for another type; the type of a name, auto levels for a name
    // the section does not know.
    static const char* inq_control_name(AdjustmentType type);
    static AdjustmentType inq_type_for_control_name(const char* name);

    // value = smallest + clip(s, 0, 1) * (largest - smallest).
    void set_value_slider(double s);
    // Where value and default lie in the range; 0 for an empty range.
    double inq_value_slider() const;
    double inq_default_value_slider() const;
    // The value itself, not clipped.
    double inq_value() const { return value; }
    void set_value(double v) { value = v; }
    double inq_default_value() const { return default_value; }
    double inq_min_value() const { return min_value; }
    double inq_max_value() const { return max_value; }
    bool inq_is_default() const { return value == default_value; }
    AdjustmentType inq_type() const { return type; }

private:
    double to_slider(double v) const;

    double min_value = 0.0;
    double max_value = 0.0;
    double value = 0.0;
    double default_value = 0.0;
    AdjustmentType type;
};

}  // namespace BodySculpting
