// MeshBrushRevert: carries warped points back towards their unwarped
// positions. For each point with current position q and target t, when
// q != t and q lies within the radius: s = speed in pixels * Gaussian(q);
// a step longer than |t - q| puts the point on t, a shorter one moves it
// by s towards t.
//
// The brush also lowers bulge corrections: every bulge of a record takes
// Bulges::inq_modified_point_warp_proportion(centre, radius, -0.05, bulge)
// as its point warp proportions.
#pragma once

#include "BodySculpting/Manipulation/MeshBrushBase.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

namespace BodySculpting {

class Bulges;

class MeshBrushRevert : public MeshBrushBase
{
public:
    static constexpr double LARGEST_SPEED = 0.003;
    static constexpr double SMALLEST_SPEED = 0.0001;
    static constexpr double BULGE_STEP = 0.05;

    MeshBrushRevert(double radius, const HLXVisionLib::VPoint2D& centre, const HLXVisionLib::VRect& image_rect,
                    double strength);
    MeshBrushRevert(double radius, const HLXVisionLib::VPoint2D& centre, const HLXVisionLib::VRect& image_rect,
                    double strength, double largest_speed, double smallest_speed);

    bool inq_is_warp_brush() const override { return false; }
    int inq_brush_type() const override { return REVERT; }

    // The moved copy of current; point k returns towards targets[k]. Lists
    // of different lengths warn and give current unchanged.
    virtual HLXVisionLib::VPoint2DVec apply(const HLXVisionLib::VPoint2DVec& targets,
                                            const HLXVisionLib::VPoint2DVec& current) const;
    // A null record warns and changes nothing.
    void apply(Bulges* bulges) const;

    double inq_bulge_step() const { return bulge_step; }

protected:
    // Equal lengths, else a warning naming the method.
    static bool same_lengths(const HLXVisionLib::VPoint2DVec& targets, const HLXVisionLib::VPoint2DVec& current,
                             const char* method);

private:
    double bulge_step = BULGE_STEP;
};

}  // namespace BodySculpting
