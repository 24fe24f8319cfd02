// KYBodySliderCurve: the shape slider of nearly every named slider (kind 1).
// It moves the shape vector along one fixed direction, its mean target
// axis A: the target shape vector minus the origin, restricted to the
// element mask. Distances along A are counted in unit vectors (1 reaches
// the target). A widget position p in [0, 1] maps through a power curve onto
// a number of unit vectors between lo = min_no_unit_vectors and
// hi = max_no_unit_vectors, n = (hi - lo) * max(0.001, p)^(1 / gamma) + lo
// + offset, with gamma chosen so that zero unit vectors falls on p = 0.5.
// The offset absorbs changes of the shape made outside the slider's mask.
//
// A slider whose range does not hold zero (lo >= 0, hi <= 0, or a number
// that is not finite, also after moderate by a factor of 0 or below) has no
// such gamma: it is disabled with gamma 1 and reports 0.5. A disabled
// slider, or one whose axis has no length, never moves the shape and
// reports its reset position.
//
// Kind fields of the stored record, in this order: target_vector,
// target_axis, mean_target_axis (VArray each), then min_no_unit_vectors,
// max_no_unit_vectors, mean_target_axis_norm, gamma (float32 each). A
// stored gamma of 0 or below is refused.
#pragma once

#include "Source/Sliders/KYBodySliderBase.h"

class KYBodySliderCurve : public KYBodySliderBase
{
public:
    using KYBodySliderBase::KYBodySliderBase;
    using KYBodySliderBase::update_slider_from_shape_vector;

    // (Re)configures the slider: disabled when target equals origin or the
    // masked axis is shorter than 0.01 (printing the name and ": Slider has
    // very small norm -- disabling"), offset 0, gamma from the range. The
    // value is left as it is.
    void set(const HLXVisionLib::VArray& origin, const HLXVisionLib::VArray& target, const HLXVisionLib::VArray& mask,
             double lo, double hi);

    // ((shape - origin) . A) / |A|^2: 1 at the target (restricted to the
    // mask). 0 when the axis has no length, the sizes differ or the
    // quotient overflows.
    double project_onto_mean_target_axis(const HLXVisionLib::VArray& shape) const;
    // ((n - offset - lo) / (hi - lo)) clipped to [0, 1], to the power gamma.
    double no_unit_vectors_to_widget_posn(double n) const;
    // With the offset; slider_value_to_unit_vectors is the same without it.
    double widget_posn_to_no_unit_vectors(double p) const;
    double slider_value_to_unit_vectors(double p) const override;
    // -lo / (hi - lo), or 0.5 when the range does not hold zero.
    double inq_reset_position() const;

    SliderKind inq_kind() const override { return SLIDER_KIND_CURVE; }
    // Disabled: the value becomes the reset position. Otherwise, when mask is
    // empty or meets the element mask, the value follows the shape; else the
    // value stays and the offset follows the shape. Then the children.
    void update_slider_from_shape_vector(const HLXVisionLib::VArray& shape, const HLXVisionLib::VArray& mask) override;
    // Disabled: a copy of shape. Otherwise the value is recorded and the
    // masked elements move so that the shape lies at
    // widget_posn_to_no_unit_vectors(value) along the axis.
    HLXVisionLib::VArray update_shape_vector_from_slider(const HLXVisionLib::VArray& shape, double value) override;
    // target_vector - origin_vector.
    HLXVisionLib::VArray inq_direction_vector() const override;
    // lo and hi times factor, gamma recomputed; children are left alone.
    void moderate(double factor) override;
    // The value to the reset position, then each child's reset.
    void reset_slider() override;
    void write_to_stream(ZWStream& stream) const override;
    void read_from_stream(ZRStream& stream) override;

    HLXVisionLib::VArray inq_shape_vector_at(const HLXVisionLib::VArray& shape, double value) const override;
    double inq_slider_value_from_shape_vector(const HLXVisionLib::VArray& shape) const override;

    HLXVisionLib::VArray target_vector;
    HLXVisionLib::VArray target_axis;
    HLXVisionLib::VArray mean_target_axis;
    double min_no_unit_vectors = -1.0;
    double max_no_unit_vectors = 1.0;
    double mean_target_axis_norm = 0.0;
    double gamma = 1.0;

private:
    bool inq_range_holds_zero() const;
    // gamma from the range, or disabled with gamma 1 and a warning.
    void update_gamma();
    // Enabled, a range holding zero, an axis of some length, and a shape of
    // the axis's size (another size warns).
    bool inq_moves(const HLXVisionLib::VArray& shape) const;
};

// A new curve slider made by name, or null when names is not empty and
// lacks the name. The caller owns it.
KYBodySliderCurve* create_curve_slider(const HLXVisionLib::VString& name, const HLXVisionLib::VStringVector& names,
                                       KYBodySliderControlBase* control);
