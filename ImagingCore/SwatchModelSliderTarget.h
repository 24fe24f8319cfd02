// SwatchModelSliderTarget: pulls the coefficients towards the nearest of a
// set of target coefficient vectors (nearness weighed by sub-model 0's mode
// lengths), keeping a compressed, shrunk deviation from it measured in the
// target's own frame (forward transform, then back).
//
// A slider without targets, or coefficients of another length than its
// targets, changes nothing.
#pragma once

#include "ImagingCore/SwatchModelSlider.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <vector>

class SwatchModelSliderTarget : public SwatchModelSlider
{
public:
    SwatchModelSliderTarget(const ZUString& name, SwatchModel* model);
    ~SwatchModelSliderTarget() override;

    void apply(double value, ZVector& coefficients) const override;
    // int32 target count; int32 limit x 256; one byte after_correction; per
    // target the coefficients, the back and the forward transform, each in
    // fixed point with 10 fraction bits.
    bool save(ZWStream& s) const override;
    // Refuses (false) a target count beyond the bytes left, and targets
    // whose transforms do not fit their length or sub-model 0's modes.
    bool load(ZRStream& s) override;
    int inq_type() const override { return 1; }

    int inq_no_targets() const { return static_cast<int>(targets.size()); }
    double inq_limit() const { return limit; }
    const ZVector& inq_target(int t) const { return targets[static_cast<size_t>(t)]; }
    // The index of the target nearest to c (-1 without targets).
    int inq_nearest_target(const ZVector& c) const;

    void set_limit(double v) { limit = v; }
    void set_after_correction(bool v) { after_correction = v; }
    // Adds a target; false (nothing added) when the shapes do not fit:
    // forward is m x K, back K x m for a target of K >= 1 coefficients.
    bool add_target(const ZVector& target, const ZMatrix& back, const ZMatrix& forward);

private:
    double limit = 2.5;
    std::vector<ZVector> targets;
    std::vector<ZMatrix> back_transforms;
    std::vector<ZMatrix> forward_transforms;
};
