// VTopoScaleBase: a dense descriptor map whose queries also take the side
// of the square region to describe.
#pragma once

#include "HLXVisionLib/Features/VTopoBase.h"

namespace HLXVisionLib {

class VTopoScaleBase : public VTopoBase
{
public:
    VTopoScaleBase();
    ~VTopoScaleBase() override = 0;

    // "VTopoScaleBase" for every kind.
    VString inq_component_name() const override;

    using VTopoBase::inq_descriptor;
    using VTopoBase::inq_measurement_rect;
    // The pixel nearest to (x, y), halves rounded away from zero.
    VArray inq_descriptor(double x, double y) const override;
    virtual VArray inq_descriptor(int x, int y, double scale) const = 0;
    // The pixel nearest to (x, y) through the integer query.
    virtual VArray inq_descriptor(double x, double y, double scale) const;
    virtual VRect inq_measurement_rect(double margin) const = 0;
};

}  // namespace HLXVisionLib
