#include "BodySculpting/Manipulation/WarpParameterInterface.h"

#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"

#include <cmath>

using HLXVisionLib::VConstrainedWarpRegionBase;
using HLXVisionLib::VConstrainedWarpRegionBorders;
using HLXVisionLib::VContourVec;

namespace BodySculpting {

namespace {
constexpr double kNeutralProp = 0.5;
}

WarpParameterInterface::WarpParameterInterface(BodyModelProject* p, ImageWarper* w)
    : VWarpConstraintParameterInterface(w ? w->inq_warp_constraint_manager_interface() : nullptr), project(p), warper(w)
{
    if (ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface())
        constraints->set_weight_function_parameter(constraints->inq_mls_weight_function_parameter(), 1.0);
}

ImageWarpConstraintManagerInterface* WarpParameterInterface::inq_warp_constraint_manager_interface() const
{
    return warper ? warper->inq_warp_constraint_manager_interface() : nullptr;
}

double WarpParameterInterface::inq_mls_weight_function_parameter() const
{
    const ImageWarpConstraintManagerInterface* c = inq_warp_constraint_manager_interface();
    return c ? c->inq_mls_weight_function_parameter() : 0.0;
}

void WarpParameterInterface::set_mls_weight_function_parameter(double a)
{
    ImageWarpConstraintManagerInterface* c = inq_warp_constraint_manager_interface();
    if (!c)
        return;
    c->set_weight_function_parameter(a, 1.0);
    c->constraints_changed();
}

double WarpParameterInterface::inq_mls_max_weight() const
{
    const ImageWarpConstraintManagerInterface* c = inq_warp_constraint_manager_interface();
    return c ? c->inq_max_weight() : 0.0;
}

void WarpParameterInterface::set_mls_max_weight(double w)
{
    ImageWarpConstraintManagerInterface* c = inq_warp_constraint_manager_interface();
    if (!c)
        return;
    c->set_max_weight(w);
    c->constraints_changed();
}

void WarpParameterInterface::set_mls_length_scale_parameter(double s)
{
    length_scale = s;
    ImageWarpConstraintManagerInterface* c = inq_warp_constraint_manager_interface();
    if (c)
        c->set_weight_function_parameter(c->inq_mls_weight_function_parameter(), 1.0);
    if (warper)
        warper->clear_warp_preprocessing();
}

bool WarpParameterInterface::inq_border_constraint_on() const
{
    const ImageWarpConstraintManagerInterface* c = inq_warp_constraint_manager_interface();
    return c && c->inq_border_constraint();
}

void WarpParameterInterface::set_border_constraint_on(bool on)
{
    ImageWarpConstraintManagerInterface* c = inq_warp_constraint_manager_interface();
    if (!c || on == c->inq_border_constraint())
        return;
    if (on)
        c->add_border_constraint(warper->inq_image_meshes().inq_mesh_points_before());
    else
        c->remove_border_constraint();
    warper->set_curves_dirty();
    c->constraints_changed();
}

void WarpParameterInterface::calculate_contour_statistics()
{
    if (!project || !project->inq_body_models() || !project->inq_image_data()) {
        VWarn("WarpParameterInterface::calculate_contour_statistics -- no project with a picture\n");
        return;
    }
    const BodyModels* originals = project->inq_body_models();
    const VContourVec contours = originals->inq_body_contours_for_warp(originals);
    average_segment_length = contours.inq_size() > 0 ? contours.inq_average_segment_length() : 0.0;
    min_border_distance = contours.inq_line_segments().inq_min_perpindicular_distance(
        project->inq_image_data()->inq_original_image_rect());
}

bool WarpParameterInterface::inq_contour_statistics_calculated() const
{
    return average_segment_length != 0.0 && min_border_distance != 0.0;
}

void WarpParameterInterface::set_contour_statistics(double l, double d)
{
    average_segment_length = l;
    min_border_distance = d;
}

bool WarpParameterInterface::length_usable() const
{
    return std::isfinite(average_segment_length) && average_segment_length > 0.0;
}

double WarpParameterInterface::border_scale() const
{
    const double l = average_segment_length;
    return l / BORDER_NORMALISER + 80.0 * std::exp(-min_border_distance / (3.0 * l));
}

void WarpParameterInterface::set_borders_control_spacing_prop(double p)
{
    if (average_segment_length == 0.0 || min_border_distance == 0.0)
        calculate_contour_statistics();
    VWarpConstraintParameterInterface::set_borders_control_spacing_prop(p);
}

double WarpParameterInterface::transform_constraint_prop_to_factor(double p) const
{
    if (!length_usable())
        return 0.0;
    return (std::exp(5.0 * (1.0 - p)) - 0.95) * average_segment_length / REGION_NORMALISER;
}

double WarpParameterInterface::transform_constraint_factor_to_prop(double f) const
{
    if (!length_usable())
        return kNeutralProp;
    return 1.0 - std::log(f * REGION_NORMALISER / average_segment_length + 0.95) / 5.0;
}

double WarpParameterInterface::transform_border_constraint_prop_to_factor(double p) const
{
    if (!length_usable())
        return 0.0;
    return (std::exp(4.0 * (1.0 - p)) - 0.95) * border_scale();
}

double WarpParameterInterface::transform_border_constraint_factor_to_prop(double f) const
{
    if (!length_usable())
        return kNeutralProp;
    return 1.0 - std::log(f / border_scale() + 0.95) / 4.0;
}

void WarpParameterInterface::estimate_constraint_parameter_values()
{
    calculate_contour_statistics();
    if (!length_usable()) {
        VWarn("WarpParameterInterface::estimate_constraint_parameter_values -- the body contours have no segments; "
              "the default constraint parameters stay\n");
        return;
    }
    VConstrainedWarpRegionBase::set_default_control_spacing(transform_constraint_prop_to_factor(0.5));
    VConstrainedWarpRegionBase::set_default_stickiness_factor(transform_constraint_stickiness_prop_to_factor(0.5));
    VConstrainedWarpRegionBorders::set_default_control_spacing(transform_border_constraint_prop_to_factor(0.5));
    // The border region takes the ordinary stickiness mapping.
    VConstrainedWarpRegionBorders::set_default_stickiness_factor(transform_constraint_stickiness_prop_to_factor(0.5));
    if (ImageWarpConstraintManagerInterface* c = inq_warp_constraint_manager_interface())
        c->set_default_constraint_parameters_unless_edited();
}

}  // namespace BodySculpting
