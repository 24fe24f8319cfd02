#include "BodySculpting/Estimation/PhotometricParameters.h"

namespace BodySculpting {

void PhotometricParameters::set_replace_belly_opacity(double opacity)
{
    // A NaN opacity keeps no meaning: it stores 0 like any value below the range.
    if (!(opacity > 0.0))
        replace_belly_opacity = 0.0;
    else
        replace_belly_opacity = opacity < 1.0 ? opacity : 1.0;
}

double PhotometricParameters::inq_angle(int part) const
{
    if (part == 4)
        return left_leg_angle;
    if (part == 3)
        return right_leg_angle;
    return 0.0;
}

bool PhotometricParameters::inq_flag(int part) const
{
    switch (part) {
    case 2:
        return replace_belly_flag;
    case 3:
        return replace_right_leg_flag;
    case 4:
        return replace_left_leg_flag;
    default:
        return false;
    }
}

}  // namespace BodySculpting
