// VWarpConstraintParameterInterface: the slider view of the two tuning
// values of every constraint region, its stickiness factor (inertia here)
// and its control spacing. Sliders work in proportions; the conversions
// are virtual so that a derived interface changes every operation at once:
//   ordinary inertia   f = exp(-15 (1 - p)),  p = ln(f) / 15 + 1
//   border inertia     f = exp(-30 (1 - p)),  p = ln(f) / 30 + 1
//   control spacing    f = p (both ways, the border region's too)
// Proportions are not clamped; the border spacing pair (slots 2 and 3)
// answers 1.0 and no operation here uses it.
//
// It works through the editing interface given to the constructor (not
// owned) and that interface's manager. Single-region setters report the
// change at once; the all-region setters skip the border region and report
// once after the loop. An index outside the list is ignored by the setters
// and reads 0.0 (so its inertia proportion is minus infinity).
#pragma once

namespace HLXVisionLib {

class VWarpConstraintManagerInterfaceBase;

class VWarpConstraintParameterInterface
{
public:
    explicit VWarpConstraintParameterInterface(VWarpConstraintManagerInterfaceBase* editing);
    VWarpConstraintParameterInterface(const VWarpConstraintParameterInterface&) = delete;
    VWarpConstraintParameterInterface& operator=(const VWarpConstraintParameterInterface&) = delete;
    virtual ~VWarpConstraintParameterInterface() = default;

    // --- Conversions (slots 0 to 9) -------------------------------------------
    virtual void set_borders_control_spacing_prop(double p);
    virtual double inq_borders_control_spacing_prop() const;
    virtual double transform_border_constraint_prop_to_factor(double p) const;
    virtual double transform_border_constraint_factor_to_prop(double f) const;
    virtual double transform_border_constraint_stickiness_prop_to_factor(double p) const;
    virtual double transform_border_constraint_stickiness_factor_to_prop(double f) const;
    virtual double transform_constraint_prop_to_factor(double p) const;
    virtual double transform_constraint_factor_to_prop(double f) const;
    virtual double transform_constraint_stickiness_prop_to_factor(double p) const;
    virtual double transform_constraint_stickiness_factor_to_prop(double f) const;

    // --- Single regions ---------------------------------------------------------
    void set_constraint_inertia_factor(int index, double f);
    void set_constraint_control_spacing(int index, double s);
    void set_constraint_inertia_prop(int index, double p);
    void set_constraint_control_spacing_prop(int index, double p);
    double inq_constraint_inertia_factor(int index) const;
    double inq_constraint_control_spacing(int index) const;
    double inq_constraint_inertia_prop(int index) const;
    double inq_constraint_control_spacing_prop(int index) const;

    // --- All regions but the border region ------------------------------------------
    void set_all_constraints_inertia_prop(double p);
    void set_all_constraints_control_spacing_prop(double p);
    // The mean proportion over the regions, or that of the region class
    // default when there is none.
    double inq_all_constraints_inertia_prop() const;
    double inq_all_constraint_control_spacing_prop() const;

    // --- The border region (or, without one, the border class defaults) ------------------
    void set_borders_inertia_factor(double f);
    double inq_borders_inertia_factor() const;
    void set_borders_inertia_prop(double p);
    double inq_borders_inertia_prop() const;
    void set_borders_control_spacing(double s);
    double inq_borders_control_spacing() const;

    VWarpConstraintManagerInterfaceBase* inq_editing_interface() const { return editing; }

private:
    friend class VWarpConstraintManagerInterfaceBase;

    // The editing interface's region count, 0 without an interface.
    int no_regions() const;
    bool valid(int index) const;
    template <typename Set>
    void set_all(double value, Set set);
    template <typename Get>
    double average(Get get, double fallback) const;

    VWarpConstraintManagerInterfaceBase* editing;
};

}  // namespace HLXVisionLib
