/*
 * Converts slider proportions to region factors and back, and stores or reads them through the
 * editing interface. A proportion setter converts first and hands the result to the matching
 * factor setter, which stores it and then notifies; a proportion getter reads the factor and
 * converts it back. The border calls look their region up through the manager each time and
 * otherwise use the border class defaults, so no region is cached here. The editing interface must
 * outlive this object; with a null one the region setters do nothing and the single-region factor
 * getters read 0.0.
 */
#include "HLXVisionLib/Warping/VWarpConstraintParameterInterface.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

#include <cmath>
#include <memory>

namespace HLXVisionLib {

VWarpConstraintParameterInterface::VWarpConstraintParameterInterface(VWarpConstraintManagerInterfaceBase* e)
    : editing(e)
{
}

// --- Conversions -----------------------------------------------------------------------

void VWarpConstraintParameterInterface::set_borders_control_spacing_prop(double p)
{
    // Uses the ordinary spacing conversion, so an override of that conversion moves the border
    // spacing too; the getter below has to use its inverse for a slider to read back what it set.
    set_borders_control_spacing(transform_constraint_prop_to_factor(p));
}

double VWarpConstraintParameterInterface::inq_borders_control_spacing_prop() const
{
    return transform_constraint_factor_to_prop(inq_borders_control_spacing());
}

double VWarpConstraintParameterInterface::transform_border_constraint_prop_to_factor(double) const
{
    return 1.0;
}

double VWarpConstraintParameterInterface::transform_border_constraint_factor_to_prop(double) const
{
    return 1.0;
}

double VWarpConstraintParameterInterface::transform_border_constraint_stickiness_prop_to_factor(double p) const
{
    // The exponent is twice the ordinary one, so a proportion gives the square of the ordinary
    // factor: p = 1 gives 1, p = 0.9 gives exp(-3), about 0.05, and p = 0 gives about 1e-13.
    return std::exp(-30.0 * (1.0 - p));
}

double VWarpConstraintParameterInterface::transform_border_constraint_stickiness_factor_to_prop(double f) const
{
    // Needs f > 0: 0.05 reads back as about 0.9, while 0 gives minus infinity and a negative
    // factor is not a number.
    return std::log(f) / 30.0 + 1.0;
}

double VWarpConstraintParameterInterface::transform_constraint_prop_to_factor(double p) const
{
    return p;
}

double VWarpConstraintParameterInterface::transform_constraint_factor_to_prop(double f) const
{
    return f;
}

double VWarpConstraintParameterInterface::transform_constraint_stickiness_prop_to_factor(double p) const
{
    // Equal slider steps multiply the factor by an equal amount: 0.1 more in p is a factor of
    // exp(1.5), about 4.5. So p = 0.8 gives about 0.05, and p above 1 gives a factor above 1.
    return std::exp(-15.0 * (1.0 - p));
}

double VWarpConstraintParameterInterface::transform_constraint_stickiness_factor_to_prop(double f) const
{
    // The 15 has to match the one in the conversion above, or a slider would jump when its value
    // is read back.
    return std::log(f) / 15.0 + 1.0;
}

// --- Single regions ----------------------------------------------------------------------

int VWarpConstraintParameterInterface::no_regions() const
{
    return editing ? editing->inq_no_constraints() : 0;
}

bool VWarpConstraintParameterInterface::valid(int index) const
{
    // Doubles as the null check on the editing interface: without one the count is 0 and no index
    // passes, so callers may dereference it afterwards.
    return index >= 0 && index < no_regions();
}

void VWarpConstraintParameterInterface::set_constraint_inertia_factor(int index, double f)
{
    if (!valid(index))
        return;
    // An index inside the list can still yield an empty pointer; then nothing is stored and
    // nothing is reported.
    if (const auto region = editing->inq_constraint(index)) {
        region->set_stickiness_factor(f);
        // Reported after the store, so that whatever reads the region in response finds the new
        // value.
        editing->constraint_changed(index, true);
    }
}

void VWarpConstraintParameterInterface::set_constraint_control_spacing(int index, double s)
{
    if (!valid(index))
        return;
    if (const auto region = editing->inq_constraint(index)) {
        region->set_control_spacing(s);
        editing->constraint_changed(index, true);
    }
}

void VWarpConstraintParameterInterface::set_constraint_inertia_prop(int index, double p)
{
    set_constraint_inertia_factor(index, transform_constraint_stickiness_prop_to_factor(p));
}

void VWarpConstraintParameterInterface::set_constraint_control_spacing_prop(int index, double p)
{
    set_constraint_control_spacing(index, transform_constraint_prop_to_factor(p));
}

double VWarpConstraintParameterInterface::inq_constraint_inertia_factor(int index) const
{
    if (!valid(index))
        return 0.0;
    const auto region = editing->inq_constraint(index);
    // A missing region reads 0.0, which a caller cannot tell from a stored factor of 0.
    return region ? region->inq_stickiness_factor() : 0.0;
}

double VWarpConstraintParameterInterface::inq_constraint_control_spacing(int index) const
{
    if (!valid(index))
        return 0.0;
    const auto region = editing->inq_constraint(index);
    return region ? region->inq_control_spacing() : 0.0;
}

double VWarpConstraintParameterInterface::inq_constraint_inertia_prop(int index) const
{
    return transform_constraint_stickiness_factor_to_prop(inq_constraint_inertia_factor(index));
}

double VWarpConstraintParameterInterface::inq_constraint_control_spacing_prop(int index) const
{
    return transform_constraint_factor_to_prop(inq_constraint_control_spacing(index));
}

// --- All regions ---------------------------------------------------------------------------

template <typename Set>
void VWarpConstraintParameterInterface::set_all(double value, Set set)
{
    if (!editing)
        return;
    const std::shared_ptr<VWarpConstraintManager> manager = editing->inq_warp_constraint_manager();
    if (!manager)
        return;
    // The border region is recognised by its position here. Index and count are read once, so the
    // loop relies on the list keeping its order and length while the notifications run.
    const int border = manager->inq_borders_constraint_index();
    const int n = editing->inq_no_constraints();
    for (int i = 0; i < n; ++i) {
        if (i == border)
            continue;
        if (const auto region = editing->inq_constraint(i)) {
            set(*region, value);
            // False marks a change within a batch, where the single-region setters pass true; the
            // closing call after the loop covers the batch. With five regions, one of them the
            // border, that makes four calls here and one there.
            editing->constraint_changed(i, false);
        }
    }
    // Sent even when the loop changed no region.
    editing->constraints_changed();
}

void VWarpConstraintParameterInterface::set_all_constraints_inertia_prop(double p)
{
    set_all(transform_constraint_stickiness_prop_to_factor(p),
            [](VConstrainedWarpRegionBase& r, double f) { r.set_stickiness_factor(f); });
}

void VWarpConstraintParameterInterface::set_all_constraints_control_spacing_prop(double p)
{
    set_all(transform_constraint_prop_to_factor(p),
            [](VConstrainedWarpRegionBase& r, double s) { r.set_control_spacing(s); });
}

template <typename Get>
double VWarpConstraintParameterInterface::average(Get get, double fallback) const
{
    double sum = 0.0;
    int n = 0;
    if (editing)
        for (const auto& region : editing->inq_all_constraints()) {
            // The border region is told apart by its type name here, not by its index as in
            // set_all. Empty entries are left out of the count as well as the sum.
            if (!region || region->inq_transformation_type() == VString("Borders"))
                continue;
            sum += get(*region);
            ++n;
        }
    return n > 0 ? sum / n : fallback;
}

double VWarpConstraintParameterInterface::inq_all_constraints_inertia_prop() const
{
    // Averages proportions, not factors: regions at p = 0 and p = 1 give 0.5, whereas the mean of
    // their factors, about 0.5, would read as 0.95. A single region with factor 0 pulls the result
    // to minus infinity.
    return average(
        [this](const VConstrainedWarpRegionBase& r) {
            return transform_constraint_stickiness_factor_to_prop(r.inq_stickiness_factor());
        },
        transform_constraint_stickiness_factor_to_prop(VConstrainedWarpRegionBase::inq_default_stickiness_factor()));
}

double VWarpConstraintParameterInterface::inq_all_constraint_control_spacing_prop() const
{
    return average(
        [this](const VConstrainedWarpRegionBase& r) { return transform_constraint_factor_to_prop(r.inq_control_spacing()); },
        transform_constraint_factor_to_prop(VConstrainedWarpRegionBase::inq_default_control_spacing()));
}

// --- The border region ------------------------------------------------------------------------

namespace {

// Returns the border region and its list index, or null without an interface, a manager or a
// border region. The index is meaningful only with a non-null result.
std::shared_ptr<VConstrainedWarpRegionBorders> borders_of(const VWarpConstraintManagerInterfaceBase* editing,
                                                          int* index)
{
    *index = -1;
    if (!editing)
        return nullptr;
    const std::shared_ptr<VWarpConstraintManager> manager = editing->inq_warp_constraint_manager();
    if (!manager)
        return nullptr;
    *index = manager->inq_borders_constraint_index();
    return manager->inq_borders_constraint();
}

}  // namespace

void VWarpConstraintParameterInterface::set_borders_inertia_factor(double f)
{
    int index = -1;
    if (const auto borders = borders_of(editing, &index)) {
        borders->set_stickiness_factor(f);
        editing->constraint_changed(index, true);
    } else {
        // Without a border region the value goes to the class default, which the getter below
        // reads in the same case, so a slider still reads back its setting. No change is reported
        // on this path.
        VConstrainedWarpRegionBorders::set_default_stickiness_factor(f);
    }
}

double VWarpConstraintParameterInterface::inq_borders_inertia_factor() const
{
    int index = -1;
    const auto borders = borders_of(editing, &index);
    return borders ? borders->inq_stickiness_factor() : VConstrainedWarpRegionBorders::inq_default_stickiness_factor();
}

void VWarpConstraintParameterInterface::set_borders_inertia_prop(double p)
{
    set_borders_inertia_factor(transform_border_constraint_stickiness_prop_to_factor(p));
}

double VWarpConstraintParameterInterface::inq_borders_inertia_prop() const
{
    return transform_border_constraint_stickiness_factor_to_prop(inq_borders_inertia_factor());
}

void VWarpConstraintParameterInterface::set_borders_control_spacing(double s)
{
    int index = -1;
    // The shared pointer keeps the region alive through the notification.
    if (const auto borders = borders_of(editing, &index)) {
        borders->set_control_spacing(s);
        editing->constraint_changed(index, true);
    } else {
        VConstrainedWarpRegionBorders::set_default_control_spacing(s);
    }
}

double VWarpConstraintParameterInterface::inq_borders_control_spacing() const
{
    int index = -1;
    const auto borders = borders_of(editing, &index);
    return borders ? borders->inq_control_spacing() : VConstrainedWarpRegionBorders::inq_default_control_spacing();
}

}  // namespace HLXVisionLib
