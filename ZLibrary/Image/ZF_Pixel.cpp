/*
 * Compares pixels within a tolerance and rounds double components to bytes.
 */
#include "ZLibrary/Image/ZF_Pixel.h"

#include <cmath>

bool ZF_Pixel::inq_components_equal(double x, double y)
{
    return std::fabs(x - y) < 1e-5;
}

bool ZF_Pixel::operator==(const ZF_Pixel& p) const
{
    return inq_components_equal(blue, p.blue) && inq_components_equal(green, p.green) &&
           inq_components_equal(red, p.red) && inq_components_equal(alpha, p.alpha);
}

uint8_t ZF_Pixel::component_to_8(double v)
{
    // Adding 0.5 before truncating rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
    // 255.
    double t = std::trunc(v * 255.0 + 0.5);
    // Beyond this the conversion to an integer is undefined.
    if (!(std::fabs(t) < 9.0e18))
        return 0;
    return uint8_t(int64_t(t) & 0xFF);
}
