/*
 * Rounds fractional positions and forwards them to the integer queries that derived classes
 * supply; x = 2.5 reads column 3. The scale passes through unrounded.
 */
#include "HLXVisionLib/Features/VTopoScaleBase.h"

#include "HLXVisionLib/Base/VMathFunctions.h"

namespace HLXVisionLib {

VTopoScaleBase::VTopoScaleBase() = default;

VTopoScaleBase::~VTopoScaleBase() = default;

VString VTopoScaleBase::inq_component_name() const
{
    return VString("VTopoScaleBase");
}

VArray VTopoScaleBase::inq_descriptor(double x, double y) const
{
    return inq_descriptor(VRound(x), VRound(y));
}

VArray VTopoScaleBase::inq_descriptor(double x, double y, double scale) const
{
    return inq_descriptor(VRound(x), VRound(y), scale);
}

}  // namespace HLXVisionLib
