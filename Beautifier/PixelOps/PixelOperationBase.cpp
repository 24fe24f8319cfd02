#include "Beautifier/PixelOps/PixelOperationBase.h"

#include <cmath>
#include <limits>

double PixelOperationBase::s_sharpness = 1.0;

double PixelOperationBase::s_truncate_blend(double value)
{
    return std::trunc(value + std::copysign(s_truncation_guard, value));
}

double PixelOperationBase::s_feather_distance(double distance)
{
    const double s = s_sharpness;
    if (s > 0.0 && std::isfinite(s))
        return distance / s;
    return distance > 0.0 ? std::numeric_limits<double>::infinity() : distance;
}

int PixelOperationBase::s_value_max(Extra extra, int tag_max)
{
    return extra >= 1 && extra <= Extra(tag_max) ? int(extra) : tag_max;
}
