// WarpParameterInterface: the constraints section's view of the constrained
// moving-least-squares warp: the weight-function parameter, the largest
// control-point-to-constraint weight, the image-border constraint, and the
// mappings between slider proportions p (0 to 1) and the engine's control
// spacings f, scaled by the body contours of the photograph (L their
// average segment length, D the smallest perpendicular distance of their
// segments to the image rectangle):
//   regions:  f = (e^(5 (1 - p)) - 0.95) L / (e^2.5 - 0.95)
//   borders:  f = (e^(4 (1 - p)) - 0.95) (L / (e^2 - 0.95) + 80 e^(-D / 3L))
// so that p = 0.5 gives L for ordinary regions and a coarser spacing for
// the border region the closer the body comes to the image edge. The
// inverse mappings answer 0.5 while L is 0 or not finite (no contours), and
// the default estimate then keeps the engine's current defaults.
//
// The stickiness mappings are the engine's own; the border region's default
// stickiness uses the ordinary one. The length scale is stored but the
// engine always gets 1.0.
//
// Created by the image warper over its constraint interface; GUI thread.
#pragma once

#include "HLXVisionLib/Warping/VWarpConstraintParameterInterface.h"

namespace BodySculpting {

class BodyModelProject;
class ImageWarpConstraintManagerInterface;
class ImageWarper;

class WarpParameterInterface : public HLXVisionLib::VWarpConstraintParameterInterface
{
public:
    static constexpr double REGION_NORMALISER = 11.232493960703474;  // e^2.5 - 0.95
    static constexpr double BORDER_NORMALISER = 6.43905609893065;    // e^2 - 0.95

    WarpParameterInterface(BodyModelProject* project, ImageWarper* warper);

    ImageWarpConstraintManagerInterface* inq_warp_constraint_manager_interface() const;
    // The warper's end: the interface, which may be shared beyond it, then
    // answers neutrally.
    void detach_warper() { warper = nullptr; }

    double inq_mls_weight_function_parameter() const;
    void set_mls_weight_function_parameter(double a);
    double inq_mls_max_weight() const;
    void set_mls_max_weight(double w);
    void set_mls_length_scale_parameter(double s);
    double inq_mls_length_scale_parameter() const { return length_scale; }
    double inq_scaled_mls_length_scale_parameter() const { return 1.0; }

    bool inq_border_constraint_on() const;
    void set_border_constraint_on(bool on);

    void calculate_contour_statistics();
    bool inq_contour_statistics_calculated() const;
    double inq_average_segment_length() const { return average_segment_length; }
    double inq_min_border_distance() const { return min_border_distance; }
    // For callers that know the statistics (and the tests of the mappings).
    void set_contour_statistics(double average_segment_length, double min_border_distance);

    void set_borders_control_spacing_prop(double p) override;
    double transform_border_constraint_prop_to_factor(double p) const override;
    double transform_border_constraint_factor_to_prop(double f) const override;
    double transform_constraint_prop_to_factor(double p) const override;
    double transform_constraint_factor_to_prop(double f) const override;

    void estimate_constraint_parameter_values();

private:
    // L is a positive finite number.
    bool length_usable() const;
    double border_scale() const;

    BodyModelProject* project;
    ImageWarper* warper;
    double length_scale = 1.0;
    double average_segment_length = 0.0;
    double min_border_distance = 0.0;
};

}  // namespace BodySculpting
