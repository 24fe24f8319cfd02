/*
 * Holds the shared feather width and truncates signed blends, so -6.9999999999 gives -7.
 */
#include "Beautifier/PixelOps/PixelOperationBase.h"

#include <cmath>
#include <limits>

double PixelOperationBase::s_sharpness = 1.0;

double PixelOperationBase::s_truncate_blend(double value)
{
    return std::trunc(value + std::copysign(s_truncation_guard, value));
}
