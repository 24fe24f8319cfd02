// The numeric helpers that take or give arrays and points.
#include "HLXVisionLib/Base/VMathFunctions.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

VArray VSoftMax(const VArray& x)
{
    VArray out(x);
    const unsigned int n = out.inq_no_elements();
    if (n == 0)
        return out;
    double* p = out.inq_data_ptr();
    const double top = *std::max_element(p, p + n);
    // An infinite largest element would give inf - inf: leave it to the
    // plain quotients.
    const double shift = std::isfinite(top) ? top : 0.0;
    double sum = 0.0;
    for (unsigned int i = 0; i < n; ++i) {
        p[i] = std::exp(p[i] - shift);
        sum += p[i];
    }
    for (unsigned int i = 0; i < n; ++i)
        p[i] /= sum;
    return out;
}

double VRosenbrock(const VArray& x)
{
    if (x.inq_no_elements() < 2) {
        VWarn("VRosenbrock -- the array needs two elements\n");
        return 0.0;
    }
    return VRosenbrock(x.inq_data_ptr()[0], x.inq_data_ptr()[1]);
}

VArray VRosenbrockDeriv(double a, double b)
{
    VArray out(2, 1);
    out.inq_data_ptr()[0] = -400 * a * (b - a * a) + 2 * a - 2;
    out.inq_data_ptr()[1] = 200 * (b - a * a);
    return out;
}

VArray VRosenbrockDeriv(const VArray& x)
{
    if (x.inq_no_elements() < 2) {
        VWarn("VRosenbrockDeriv -- the array needs two elements\n");
        return VArray(2, 1);
    }
    return VRosenbrockDeriv(x.inq_data_ptr()[0], x.inq_data_ptr()[1]);
}

VArray VAngleWithinPi(const VArray& a, double ref)
{
    VArray out(a);
    double* p = out.inq_data_ptr();
    for (unsigned int i = 0; i < out.inq_no_elements(); ++i)
        p[i] = VAngleWithinPi(p[i], ref);
    return out;
}

double VAngle(const VPoint2D& p, const VPoint2D& q)
{
    return VAngleZeroTwoPi(std::atan2(q.y, q.x) - std::atan2(p.y, p.x));
}

}  // namespace HLXVisionLib
