// The similarity transform applied to an ellipse: the centre mapped, both
// axis lengths times the transform's scale (its magnitude: a negative scale
// is a half turn, which an ellipse does not show), the transform's angle
// added to the ellipse's.
#pragma once

#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

namespace HLXVisionLib {

VEllipse operator*(const VTransform2DSim& t, const VEllipse& e);

}  // namespace HLXVisionLib
