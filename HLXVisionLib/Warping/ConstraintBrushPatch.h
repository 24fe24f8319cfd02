// ConstraintBrushPatch: a brushed constraint mask and the outer outlines of
// its connected parts (holes are not listed), in image coordinates.
#pragma once

#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Warping/ConstraintPatch.h"

class ConstraintBrushPatch : public ConstraintPatch<ConstraintBrushPatch>
{
public:
    // Copies the mask and traces its outlines.
    explicit ConstraintBrushPatch(const HLXVisionLib::VCharCompressedArray& mask);

    // Each of these re-traces the outlines, then notifies the listeners.
    // add_region sums (capped at 255, growing the region to cover both),
    // clear_region subtracts (floored at 0, inside the overlap), set_region
    // replaces.
    void add_region(const HLXVisionLib::VCharCompressedArray& mask);
    void clear_region(const HLXVisionLib::VCharCompressedArray& mask);
    void set_region(const HLXVisionLib::VCharCompressedArray& mask);
    void process_region_updated();

    const HLXVisionLib::VCharCompressedArray& inq_region() const override { return region; }
    HLXVisionLib::VRect inq_bounding_box() const override { return region.inq_roi_bounding_box(); }
    std::vector<HLXVisionLib::VContour> inq_contours() const override { return contours.inq_vec(); }

    ConstraintBrushPatch* create_copy() const override;
    // One patch per outer outline: the outline's inside filled (holes
    // included), other parts left out.
    std::vector<ConstraintBrushPatch*> split() const override;

private:
    HLXVisionLib::VCharCompressedArray region;
    HLXVisionLib::VContourVec contours;
};
