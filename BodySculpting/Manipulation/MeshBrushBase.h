// MeshBrushBase: one step of a local warp brush of the tools section, made
// at the pointer position for a single pointer event. Every brush acts on
// the points closer than its radius to its centre, with a fall-off whose
// standard deviation is a factor of the radius, and moves them by a step
// that is a fraction of the image diagonal (the effect speed):
//   speed = (largest - smallest) * strength^2 + smallest.
// The largest and smallest speeds are fixed per brush class.
//
// Two families derive from it: the revert brushes (MeshBrushRevert and its
// rigid forms), which carry current points back towards their unwarped
// targets, and the warp brushes (MeshBrushWarpBase), which move points on
// their own. The image warper applies them to the warped curves, the
// skeletons and the final mesh points.
//
// A radius that is not a positive number, or a strength that is not
// finite, is warned about at construction; such a brush moves nothing.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

namespace BodySculpting {

class MeshBrushBase
{
public:
    // Type numbers of the six brushes.
    enum BrushType {
        WARP_MOVE = 0,
        WARP_CONTRACT = 1,
        WARP_DILATE = 2,
        REVERT = 3,
        RIGID_REVERT = 4,
        WARP_MOVE_RIGID = 5
    };

    MeshBrushBase(double radius, const HLXVisionLib::VPoint2D& centre, const HLXVisionLib::VRect& image_rect,
                  double strength, double largest_speed, double smallest_speed);
    virtual ~MeshBrushBase() = default;

    virtual bool inq_is_warp_brush() const = 0;
    virtual int inq_brush_type() const = 0;
    // The Gaussian fall-off exp(-|p - c|^2 / (2 sigma^2)), sigma the
    // standard-deviation factor times the radius; 0 when sigma is not a
    // positive number.
    virtual double calculate_exp_factor(const HLXVisionLib::VPoint2D& p) const;

    // The speed from a strength in [0, 1]; a strength that is not finite
    // warns and counts as 0.
    void set_effect_strength(double strength);
    double inq_effect_std_dev() const { return std_dev_factor; }
    void set_effect_std_dev(double factor) { std_dev_factor = factor; }
    double inq_effect_speed() const { return effect_speed; }
    // The speed, or the fraction f, times the image diagonal.
    double inq_effect_speed_in_pixels() const;
    double inq_effect_speed_in_pixels(double f) const;

    double inq_radius() const { return radius; }
    const HLXVisionLib::VPoint2D& inq_centre() const { return centre; }
    const HLXVisionLib::VRect& inq_image_rect() const { return image_rect; }
    double inq_largest_speed() const { return largest_speed; }
    double inq_smallest_speed() const { return smallest_speed; }
    // Strictly closer than the radius to the centre.
    bool inq_in_reach(const HLXVisionLib::VPoint2D& p) const;

protected:
    // The Gaussian of the base, for classes with another fall-off.
    double gaussian(const HLXVisionLib::VPoint2D& p, double sigma_scale) const;
    void set_effect_speed(double speed) { effect_speed = speed; }

    double radius;
    double std_dev_factor = 0.5;
    double effect_speed = 0.0;
    HLXVisionLib::VPoint2D centre;
    HLXVisionLib::VRect image_rect;
    double largest_speed;
    double smallest_speed;
};

}  // namespace BodySculpting
