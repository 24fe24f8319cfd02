#include "Source/Sliders/KYBodySliderCurve.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZRStream.h"

#include <algorithm>
#include <cmath>

using HLXVisionLib::VArray;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

// The sum of element products; 0 when the sizes differ.
double dot(const VArray& a, const VArray& b)
{
    if (a.inq_no_elements() != b.inq_no_elements())
        return 0.0;
    const double* pa = a.inq_data_ptr();
    const double* pb = b.inq_data_ptr();
    double s = 0.0;
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        s += pa[i] * pb[i];
    return s;
}

}  // namespace

KYBodySliderCurve* create_curve_slider(const VString& name, const VStringVector& names,
                                       KYBodySliderControlBase* control)
{
    if (names.inq_no_strings() > 0 && !names.inq_contains(name))
        return nullptr;
    return new KYBodySliderCurve(name, control);
}

bool KYBodySliderCurve::inq_range_holds_zero() const
{
    return std::isfinite(min_no_unit_vectors) && std::isfinite(max_no_unit_vectors) && min_no_unit_vectors < 0.0 &&
           max_no_unit_vectors > 0.0;
}

void KYBodySliderCurve::update_gamma()
{
    if (inq_range_holds_zero()) {
        const double lo = min_no_unit_vectors, hi = max_no_unit_vectors;
        gamma = -0.6931471805599453 / std::log(-lo / (hi - lo));
        return;
    }
    VWarn(name + ": slider range does not hold zero -- disabling\n");
    disabled_flag = 1.0;
    gamma = 1.0;
}

void KYBodySliderCurve::set(const VArray& origin, const VArray& target, const VArray& mask, double lo, double hi)
{
    disabled_flag = origin == target ? 1.0 : 0.0;
    origin_vector = origin;
    target_vector = target;
    min_no_unit_vectors = lo;
    max_no_unit_vectors = hi;
    element_mask = mask;
    if (origin.inq_no_elements() == target.inq_no_elements() && origin.inq_no_elements() == mask.inq_no_elements()) {
        target_axis = target_vector - origin_vector;
        mean_target_axis = target_axis.inq_pointwise_multiply(element_mask);
    } else {
        VWarn(name + ": slider origin, target and mask differ in size\n");
        target_axis = VArray();
        mean_target_axis = VArray();
    }
    mean_target_axis_norm = std::sqrt(dot(mean_target_axis, mean_target_axis));
    if (mean_target_axis_norm < 0.01) {
        VPrint(name + ": Slider has very small norm -- disabling\n");
        disabled_flag = 1.0;
    }
    offset = 0.0;
    update_gamma();
}

double KYBodySliderCurve::project_onto_mean_target_axis(const VArray& shape) const
{
    const unsigned int n = mean_target_axis.inq_no_elements();
    const double nn = mean_target_axis_norm * mean_target_axis_norm;
    if (n == 0 || shape.inq_no_elements() != n || origin_vector.inq_no_elements() != n || !(nn > 0.0))
        return 0.0;
    const double* s = shape.inq_data_ptr();
    const double* o = origin_vector.inq_data_ptr();
    const double* a = mean_target_axis.inq_data_ptr();
    double sum = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        sum += (s[i] - o[i]) * a[i];
    // A stored norm that does not fit the stored axis could overflow.
    const double t = sum / nn;
    return std::isfinite(t) ? t : 0.0;
}

double KYBodySliderCurve::no_unit_vectors_to_widget_posn(double n) const
{
    if (!inq_range_holds_zero())
        return 0.5;
    const double lo = min_no_unit_vectors, hi = max_no_unit_vectors;
    const double q = (n - offset - lo) / (hi - lo);
    if (std::isnan(q))
        return inq_reset_position();
    return std::pow(std::min(1.0, std::max(0.0, q)), gamma);
}

double KYBodySliderCurve::slider_value_to_unit_vectors(double p) const
{
    const double lo = min_no_unit_vectors, hi = max_no_unit_vectors;
    return (hi - lo) * std::pow(std::max(0.001, p), 1.0 / gamma) + lo;
}

double KYBodySliderCurve::widget_posn_to_no_unit_vectors(double p) const
{
    return slider_value_to_unit_vectors(p) + offset;
}

double KYBodySliderCurve::inq_reset_position() const
{
    if (!inq_range_holds_zero())
        return 0.5;
    return -min_no_unit_vectors / (max_no_unit_vectors - min_no_unit_vectors);
}

bool KYBodySliderCurve::inq_moves(const VArray& shape) const
{
    if (disabled_flag != 0.0 || !inq_range_holds_zero() || !(gamma > 0.0) || !(mean_target_axis_norm > 0.0))
        return false;
    const unsigned int n = mean_target_axis.inq_no_elements();
    if (n == 0 || origin_vector.inq_no_elements() != n)
        return false;
    if (shape.inq_no_elements() != n) {
        VWarn(name + ": shape vector of another size than the slider's\n");
        return false;
    }
    return true;
}

VArray KYBodySliderCurve::inq_shape_vector_at(const VArray& shape, double value) const
{
    VArray out(shape);
    if (!inq_moves(shape))
        return out;
    const double step = widget_posn_to_no_unit_vectors(value) - project_onto_mean_target_axis(shape);
    double* o = out.inq_data_ptr();
    const double* a = mean_target_axis.inq_data_ptr();
    for (unsigned int i = 0; i < out.inq_no_elements(); ++i)
        o[i] += a[i] * step;
    return out;
}

VArray KYBodySliderCurve::update_shape_vector_from_slider(const VArray& shape, double value)
{
    if (disabled_flag != 0.0)
        return shape;
    slider_value = value;
    return inq_shape_vector_at(shape, value);
}

double KYBodySliderCurve::inq_slider_value_from_shape_vector(const VArray& shape) const
{
    if (!inq_moves(shape))
        return inq_reset_position();
    return no_unit_vectors_to_widget_posn(project_onto_mean_target_axis(shape));
}

void KYBodySliderCurve::update_slider_from_shape_vector(const VArray& shape, const VArray& mask)
{
    if (!inq_moves(shape)) {
        set_slider_value(inq_reset_position());
    } else {
        const double t = project_onto_mean_target_axis(shape);
        if (mask.inq_is_empty() || dot(mask, element_mask) > 0.0)
            set_slider_value(no_unit_vectors_to_widget_posn(t));
        else
            offset = t - slider_value_to_unit_vectors(slider_value);
    }
    for (KYBodySliderBase* child : children)
        child->update_slider_from_shape_vector(shape, mask);
}

VArray KYBodySliderCurve::inq_direction_vector() const
{
    if (target_vector.inq_no_elements() != origin_vector.inq_no_elements())
        return VArray();
    return target_vector - origin_vector;
}

void KYBodySliderCurve::moderate(double factor)
{
    min_no_unit_vectors *= factor;
    max_no_unit_vectors *= factor;
    update_gamma();
}

void KYBodySliderCurve::reset_slider()
{
    set_slider_value(inq_reset_position());
    for (KYBodySliderBase* child : children)
        child->reset_slider();
}

void KYBodySliderCurve::write_to_stream(ZWStream& stream) const
{
    KYBodySliderBase::write_to_stream(stream);
    write_array(stream, target_vector);
    write_array(stream, target_axis);
    write_array(stream, mean_target_axis);
    write_float(stream, min_no_unit_vectors);
    write_float(stream, max_no_unit_vectors);
    write_float(stream, mean_target_axis_norm);
    write_float(stream, gamma);
    write_children(stream);
}

void KYBodySliderCurve::read_from_stream(ZRStream& stream)
{
    KYBodySliderBase::read_from_stream(stream);
    VArray target, axis, mean_axis;
    double lo = 0.0, hi = 0.0, norm = 0.0, g = 0.0;
    if (!stream.is_good() || !read_array(stream, &target) || !read_array(stream, &axis) ||
        !read_array(stream, &mean_axis) || !read_float(stream, &lo) || !read_float(stream, &hi) ||
        !read_float(stream, &norm) || !read_float(stream, &g))
        return;
    if (!(g > 0.0)) {
        stream.set_state(rstreamerr_bad_float);
        return;
    }
    target_vector = std::move(target);
    target_axis = std::move(axis);
    mean_target_axis = std::move(mean_axis);
    min_no_unit_vectors = lo;
    max_no_unit_vectors = hi;
    mean_target_axis_norm = norm;
    gamma = g;
    read_children(stream);
}
