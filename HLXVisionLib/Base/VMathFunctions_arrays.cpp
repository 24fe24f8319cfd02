// The numeric helpers that take or give arrays and points.
#include "HLXVisionLib/Base/VMathFunctions.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

// With a finite largest element every shifted exponent is at most 0, so no exponential overflows
// and the sum is at least 1. For 1000 and 1001 the exponentials are 0.368 and 1, and the shares
// about 0.269 and 0.731.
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
    // The raw difference lies between -2 pi and 2 pi, hence the wrap. From p = (0, 1) to q = (1,
    // 0) it is -pi / 2, which becomes 3 pi / 2. A point at the origin counts as direction 0, as
    // atan2(0, 0) is 0.
    return VAngleZeroTwoPi(std::atan2(q.y, q.x) - std::atan2(p.y, p.x));
}

// With weights 0.1, 0.3, 0.6 in order 0, 1, 2 and trim_alpha 0.2 from the start, the first weight
// becomes 0, the second is cut by the remaining 0.1 to 0.2, and the return value is 2.
int trim_weights(const VArray& order, VArray* weights, double trim_alpha, bool from_start)
{
    const int n = static_cast<int>(order.inq_no_elements());
    const int step = from_start ? 1 : -1;
    int pos = from_start ? 0 : n - 1;
    if (weights == nullptr || !(trim_alpha > 0))
        return pos;
    const double* idx = order.inq_data_ptr();
    double* w = weights->inq_data_ptr();
    const double size = weights->inq_no_elements();
    double removed = 0;
    while (removed < trim_alpha && pos >= 0 && pos < n) {
        const double k = idx[pos];
        // Indices arrive as doubles, so they are checked before the cast; the negated range test
        // also rejects not-a-number.
        if (!(k >= 0 && k < size) || k != std::floor(k)) {
            VWarn("VMathFunction::trim_weights - the order names an element outside the weights\n");
            break;
        }
        double& wk = w[static_cast<size_t>(k)];
        const double rest = trim_alpha - removed;
        // Moves on before the weight is changed, so an element that is only cut still counts as
        // touched in the returned position.
        pos += step;
        if (wk <= rest) {
            removed += wk;
            wk = 0;
        } else {
            wk -= rest;
            break;
        }
    }
    return pos;
}

double trimmed_weighted_mean(const VArray& values, const VArray& weights, double trim_alpha)
{
    const unsigned int n = values.inq_no_elements();
    if (n == 0) {
        VWarn("VMathFunction::trimmed_weighted_mean - no values\n");
        return 0;
    }
    if (trim_alpha >= 0.5) {
        VWarn("VMathFunction::trimmed_weighted_mean - incorrect trim_alpha value - outputting unweighted mean\n");
        return values.inq_mean_all();
    }
    if (weights.inq_no_elements() != n) {
        VWarn("VMathFunction::trimmed_weighted_mean - the weights do not match the values - outputting unweighted "
              "mean\n");
        return values.inq_mean_all();
    }
    const double total = weights.inq_sum_all();
    if (!(total > 0) || !std::isfinite(total)) {
        VWarn("VMathFunction::trimmed_weighted_mean - the weights have no positive mass - outputting unweighted "
              "mean\n");
        return values.inq_mean_all();
    }
    VArray w(weights);
    double* pw = w.inq_data_ptr();
    // Weights must add up to 1 before trimming, because trim_alpha is a fraction of the whole
    // mass.
    for (unsigned int i = 0; i < n; ++i)
        pw[i] /= total;
    if (trim_alpha > 0) {
        // Both walks work on the same w, so the second sees what the first left, even when they
        // meet in one element. For values 1, 2, 100 with equal weights and trim_alpha 0.4, the
        // outer two drop to 0, the middle one keeps 0.2, and the mean is 2.
        const VArray order = values.inq_sort_index();
        trim_weights(order, &w, trim_alpha, true);
        trim_weights(order, &w, trim_alpha, false);
    }
    const double* pv = values.inq_data_ptr();
    double sum = 0, mass = 0;
    for (unsigned int i = 0; i < n; ++i) {
        sum += pw[i] * pv[i];
        mass += pw[i];
    }
    if (!(mass > 0)) {
        VWarn("VMathFunction::trimmed_weighted_mean - nothing is left after trimming - outputting unweighted mean\n");
        return values.inq_mean_all();
    }
    // Trimming has lowered the mass below 1, so the sum is divided by what remains.
    return sum / mass;
}

}  // namespace HLXVisionLib
