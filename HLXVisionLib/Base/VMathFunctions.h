// Scalar mathematics of the vision library: special functions, rounding,
// extrema and their positions, clipping, counters, byte arithmetic, small
// medians, angle wrapping and closed-form polynomial solvers. The small
// helpers are inline: per-pixel loops call them.
//
// Rounding to int saturates: a result beyond the int range gives INT_MAX or
// INT_MIN and not-a-number gives 0, so no argument leads to an undefined
// conversion.
#pragma once

#include <climits>
#include <cmath>
#include <vector>

namespace HLXVisionLib {

namespace math_detail {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.283185307179586;

// The truncation of v toward zero, saturated to the int range; NaN gives 0.
inline int saturating_trunc(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0)
        return INT_MAX;
    if (v <= -2147483649.0)
        return INT_MIN;
    return static_cast<int>(v);
}

inline int clamp_to_int(long long v)
{
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

// a moved by whole turns into [lo, lo + 2 pi). Non-finite values come back
// unchanged. Values within a few turns step by whole turns; farther ones are
// first reduced with fmod, so huge arguments cost no more than small ones.
inline double wrap_angle(double a, double lo)
{
    if (!std::isfinite(a) || !std::isfinite(lo))
        return a;
    const double hi = lo + two_pi;
    if (a < lo - 4 * two_pi || a >= hi + 4 * two_pi)
        a = lo + std::fmod(a - lo, two_pi);
    // At most a few steps remain; the bound also ends the loop where lo is
    // so large that a whole turn is lost to rounding.
    for (int step = 0; step < 16 && a < lo; ++step)
        a += two_pi;
    for (int step = 0; step < 16 && a >= hi; ++step)
        a -= two_pi;
    return a;
}

}  // namespace math_detail

// Special functions and logarithms.
// Warn and give 0 for arguments that are not positive (or not a number).
double VGamma(double x);
double VGammaLn(double x);

inline double VLogisticSigmoid(double x)
{
    return 1.0 / (1.0 + std::exp(-x));
}

inline double VLogit(double x)
{
    return std::log(x / (1.0 - x));
}

inline double VLog2(double x)
{
    return std::log(x) / std::log(2.0);
}

inline double VLog(double x, double base)
{
    return std::log(x) / std::log(base);
}

inline double VRosenbrock(double a, double b)
{
    return (1 - a) * (1 - a) + 100 * (b - a * a) * (b - a * a);
}

// Rounding, parity and tests.
// Halves go away from zero.
inline int VRound(double x)
{
    return math_detail::saturating_trunc(x > 0 ? x + 0.5 : x - 0.5);
}

inline int VFloor(double x)
{
    const double t = std::trunc(x);
    if (x >= 0 || t == x)
        return math_detail::saturating_trunc(x);
    return math_detail::saturating_trunc(x - 1);
}

inline int VCeil(double x)
{
    const double t = std::trunc(x);
    if (t == x || x < 0)
        return math_detail::saturating_trunc(x);
    return math_detail::saturating_trunc(x + 1);
}

// The even integer nearest to x; an odd integral x gives the even one above.
inline int VEven(double x)
{
    const int r = VRound(x);
    if (r % 2 == 0)
        return r;
    long long v = x >= r ? static_cast<long long>(r) + 1 : static_cast<long long>(r) - 1;
    // INT_MAX is odd and has no even neighbour above it in range.
    if (v > INT_MAX)
        v = static_cast<long long>(INT_MAX) - 1;
    return math_detail::clamp_to_int(v);
}

// The odd integer nearest to x; an even integral x gives the odd one above.
inline int VOdd(double x)
{
    const int r = VRound(x);
    if (r % 2 != 0)
        return r;
    long long v = x >= r ? static_cast<long long>(r) + 1 : static_cast<long long>(r) - 1;
    // INT_MIN is even and has no odd neighbour below it in range.
    if (v < INT_MIN)
        v = static_cast<long long>(INT_MIN) + 1;
    return math_detail::clamp_to_int(v);
}

inline bool VIsEven(int n)
{
    return n % 2 == 0;
}

// The remainder with the sign of b.
inline double VRem(double a, double b)
{
    return a - VFloor(a / b) * b;
}

// x is integral and within the int range.
inline bool VIsInteger(double x)
{
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return false;
    return x - static_cast<double>(static_cast<int>(x)) == 0;
}

// Infinite or not a number.
inline bool VIsInfinite(double x)
{
    return std::isinf(x) || std::isnan(x);
}

inline bool VIsFinite(double x)
{
    return !VIsInfinite(x);
}

inline bool VNearEnough(double a, double b, double tol)
{
    return std::fabs(a - b) < tol;
}

// Both bounds excluded.
inline bool VInRange(double x, double lo, double hi)
{
    return lo < x && x < hi;
}

inline double VSign(double x)
{
    return x >= 0 ? 1.0 : -1.0;
}

inline double VHeaviside(double x)
{
    return x >= 0 ? 1.0 : 0.0;
}

inline double VHalfRectify(double x)
{
    return x > 0 ? x : 0.0;
}

// Maxima and minima. Two arguments: a tie gives the second; more: the
// first of the tied ones wins the position queries.
inline double VMax(double a, double b)
{
    return a > b ? a : b;
}
inline double VMax(double a, double b, double c)
{
    return VMax(VMax(a, b), c);
}
inline double VMax(double a, double b, double c, double d)
{
    return VMax(VMax(a, b, c), d);
}
inline double VMax(double a, double b, double c, double d, double e)
{
    return VMax(VMax(a, b, c, d), e);
}
inline double VMax(double a, double b, double c, double d, double e, double f)
{
    return VMax(VMax(a, b, c, d, e), f);
}
inline double VMax(double a, double b, double c, double d, double e, double f, double g)
{
    return VMax(VMax(a, b, c, d, e, f), g);
}
inline double VMax(double a, double b, double c, double d, double e, double f, double g, double h)
{
    return VMax(VMax(a, b, c, d, e, f, g), h);
}

inline double VMin(double a, double b)
{
    return a < b ? a : b;
}
inline double VMin(double a, double b, double c)
{
    return VMin(VMin(a, b), c);
}
inline double VMin(double a, double b, double c, double d)
{
    return VMin(VMin(a, b, c), d);
}
inline double VMin(double a, double b, double c, double d, double e)
{
    return VMin(VMin(a, b, c, d), e);
}
inline double VMin(double a, double b, double c, double d, double e, double f)
{
    return VMin(VMin(a, b, c, d, e), f);
}
inline int VMin(int a, int b)
{
    return a < b ? a : b;
}
inline unsigned int VMin(unsigned int a, unsigned int b)
{
    return a < b ? a : b;
}

namespace math_detail {

template <typename T, int N>
int arg_max(const T (&v)[N])
{
    if (N == 2)
        return v[0] > v[1] ? 0 : 1;
    int best = 0;
    for (int i = 1; i < N; ++i)
        if (v[i] > v[best])
            best = i;
    return best;
}

template <typename T, int N>
int arg_min(const T (&v)[N])
{
    if (N == 2)
        return v[0] < v[1] ? 0 : 1;
    int best = 0;
    for (int i = 1; i < N; ++i)
        if (v[i] < v[best])
            best = i;
    return best;
}

}  // namespace math_detail

inline int VArgMax(double a, double b) { const double v[] = {a, b}; return math_detail::arg_max(v); }
inline int VArgMax(double a, double b, double c) { const double v[] = {a, b, c}; return math_detail::arg_max(v); }
inline int VArgMax(double a, double b, double c, double d)
{
    const double v[] = {a, b, c, d};
    return math_detail::arg_max(v);
}
inline int VArgMax(double a, double b, double c, double d, double e)
{
    const double v[] = {a, b, c, d, e};
    return math_detail::arg_max(v);
}
inline int VArgMax(double a, double b, double c, double d, double e, double f)
{
    const double v[] = {a, b, c, d, e, f};
    return math_detail::arg_max(v);
}
inline int VArgMax(double a, double b, double c, double d, double e, double f, double g)
{
    const double v[] = {a, b, c, d, e, f, g};
    return math_detail::arg_max(v);
}
inline int VArgMax(double a, double b, double c, double d, double e, double f, double g, double h)
{
    const double v[] = {a, b, c, d, e, f, g, h};
    return math_detail::arg_max(v);
}
inline int VArgMax(int a, int b) { const int v[] = {a, b}; return math_detail::arg_max(v); }
inline int VArgMax(int a, int b, int c) { const int v[] = {a, b, c}; return math_detail::arg_max(v); }
inline int VArgMax(int a, int b, int c, int d) { const int v[] = {a, b, c, d}; return math_detail::arg_max(v); }
inline int VArgMax(int a, int b, int c, int d, int e)
{
    const int v[] = {a, b, c, d, e};
    return math_detail::arg_max(v);
}
inline int VArgMax(unsigned int a, unsigned int b)
{
    const unsigned int v[] = {a, b};
    return math_detail::arg_max(v);
}
inline int VArgMax(unsigned int a, unsigned int b, unsigned int c)
{
    const unsigned int v[] = {a, b, c};
    return math_detail::arg_max(v);
}
inline int VArgMax(unsigned int a, unsigned int b, unsigned int c, unsigned int d)
{
    const unsigned int v[] = {a, b, c, d};
    return math_detail::arg_max(v);
}
inline int VArgMax(unsigned int a, unsigned int b, unsigned int c, unsigned int d, unsigned int e)
{
    const unsigned int v[] = {a, b, c, d, e};
    return math_detail::arg_max(v);
}

inline int VArgMin(double a, double b) { const double v[] = {a, b}; return math_detail::arg_min(v); }
inline int VArgMin(double a, double b, double c) { const double v[] = {a, b, c}; return math_detail::arg_min(v); }
inline int VArgMin(double a, double b, double c, double d)
{
    const double v[] = {a, b, c, d};
    return math_detail::arg_min(v);
}
inline int VArgMin(double a, double b, double c, double d, double e)
{
    const double v[] = {a, b, c, d, e};
    return math_detail::arg_min(v);
}
inline int VArgMin(double a, double b, double c, double d, double e, double f)
{
    const double v[] = {a, b, c, d, e, f};
    return math_detail::arg_min(v);
}
inline int VArgMin(double a, double b, double c, double d, double e, double f, double g)
{
    const double v[] = {a, b, c, d, e, f, g};
    return math_detail::arg_min(v);
}
inline int VArgMin(double a, double b, double c, double d, double e, double f, double g, double h)
{
    const double v[] = {a, b, c, d, e, f, g, h};
    return math_detail::arg_min(v);
}
inline int VArgMin(int a, int b) { const int v[] = {a, b}; return math_detail::arg_min(v); }
inline int VArgMin(int a, int b, int c) { const int v[] = {a, b, c}; return math_detail::arg_min(v); }
inline int VArgMin(int a, int b, int c, int d) { const int v[] = {a, b, c, d}; return math_detail::arg_min(v); }
inline int VArgMin(int a, int b, int c, int d, int e)
{
    const int v[] = {a, b, c, d, e};
    return math_detail::arg_min(v);
}

// Clipping: the upper bound is tested first.
inline double VClipDouble(double x, double lo, double hi)
{
    return x > hi ? hi : (x < lo ? lo : x);
}

inline float VClipFloat(float x, float lo, float hi)
{
    return x > hi ? hi : (x < lo ? lo : x);
}

inline int VClipInt(int x, int lo, int hi)
{
    return x > hi ? hi : (x < lo ? lo : x);
}

// A value clipped to 0..255 and truncated to a byte; not-a-number gives 0.
template <typename T>
inline unsigned char VClipUChar(T x)
{
    if (!(x > 0))
        return 0;
    if (x >= 255)
        return 255;
    return static_cast<unsigned char>(x);
}

template <>
inline unsigned char VClipUChar<unsigned char>(unsigned char x)
{
    return x;
}

// Counters that wrap around n.
inline int VCycleInc(int i, int n)
{
    return i + 1 == n ? 0 : i + 1;
}

inline int VCycleDec(int i, int n)
{
    return i == 0 ? n - 1 : i - 1;
}

// Byte arithmetic.
inline unsigned char VByteAddClamped(unsigned char a, unsigned char b)
{
    const int s = a + b;
    return static_cast<unsigned char>(s > 255 ? 255 : s);
}

inline unsigned char VByteSubtractClamped(unsigned char a, unsigned char b)
{
    return static_cast<unsigned char>(b > a ? 0 : a - b);
}

inline unsigned char VByteAbsDiff(unsigned char a, unsigned char b)
{
    return static_cast<unsigned char>(a > b ? a - b : b - a);
}

// Medians of small sets.
inline void swap_for_median(int& a, int& b)
{
    const int t = a;
    a = b;
    b = t;
}

// Orders the pair so that the first is not larger.
inline void sort_for_median(int& a, int& b)
{
    if (a > b)
        swap_for_median(a, b);
}

inline int VMedian(int a, int b, int c)
{
    sort_for_median(a, b);
    sort_for_median(b, c);
    sort_for_median(a, b);
    return b;
}

// Six comparisons: the smaller of the two pair minima cannot be the median.
inline int VMedian(int a, int b, int c, int d, int e)
{
    sort_for_median(a, b);
    sort_for_median(c, d);
    if (a > c) {
        // a, b is the pair with the larger minimum: drop c, pair d with e.
        swap_for_median(a, c);
        swap_for_median(b, d);
    }
    // a is the smallest of a..d: a is out; b pairs with e.
    sort_for_median(b, e);
    // Candidates: pairs (b, e) and (c, d), each ordered; drop the smaller
    // minimum again.
    if (b > c) {
        swap_for_median(b, c);
        swap_for_median(e, d);
    }
    // b is out; the median is the smaller of e and c.
    return e < c ? e : c;
}

// Angles, in radians.
inline double VAngleZeroTwoPi(double a)
{
    return math_detail::wrap_angle(a, 0.0);
}

inline double VAngleMinusPiPi(double a)
{
    return math_detail::wrap_angle(a, -math_detail::pi);
}

// a moved by whole turns into [ref - pi, ref + pi).
inline double VAngleWithinPi(double a, double ref)
{
    if (!std::isfinite(a) || !std::isfinite(ref))
        return a;
    return math_detail::wrap_angle(a, ref - math_detail::pi);
}

// The absolute difference of two directions, in [0, pi]; infinite or
// not-a-number when an argument is not finite.
inline double VAngleAbsDiffZeroPi(double a, double b)
{
    const double d = std::fabs(VAngleZeroTwoPi(a) - VAngleZeroTwoPi(b));
    if (!std::isfinite(d))
        return d;
    return d > math_detail::pi ? math_detail::two_pi - d : d;
}

}  // namespace HLXVisionLib

// Closed-form equation solvers; a value within 1e-9 of 0 counts as zero.
// -b / a, or 0 when a is zero.
double VSolveLinear(double a, double b);
// The real roots of a x^2 + b x + c = 0.
std::vector<double> VSolveQuadratic(double a, double b, double c);
// The real roots of a x^3 + b x^2 + c x + d = 0 (a not zero).
std::vector<double> VSolveCubic(double a, double b, double c, double d);
// The real roots of a x^4 + b x^3 + c x^2 + d x + e = 0 (a not zero).
std::vector<double> VSolveQuartic(double a, double b, double c, double d, double e);

namespace HLXVisionLib {

class VArray;
class VPoint2D;

// e^(x_i) divided by the sum of e^(x_j) over all elements, same shape. The
// largest element is taken off every exponent first (the quotients are the
// same), so large values give their share instead of not-a-number.
VArray VSoftMax(const VArray& x);
// The Rosenbrock function of the first two elements; an array of fewer
// warns and gives 0.
double VRosenbrock(const VArray& x);
// Its gradient as a 2 x 1 column: -400 a (b - a^2) + 2a - 2, 200 (b - a^2);
// zeros, with a warning, for an array of fewer than two elements.
VArray VRosenbrockDeriv(const VArray& x);
VArray VRosenbrockDeriv(double a, double b);
// Element by element as VAngleWithinPi(double, double).
VArray VAngleWithinPi(const VArray& a, double ref);
// The angle from the direction of p to that of q (both as vectors from the
// origin), in [0, 2 pi).
double VAngle(const VPoint2D& p, const VPoint2D& q);

// The weighted mean of the values after a weight mass of trim_alpha (of the
// normalised weights) is taken from each end of their ascending order; the
// value on the boundary keeps what is left of its weight. trim_alpha of 0.5
// or more warns and gives the plain mean; so do weights that do not match
// the values or do not add up to a positive mass. No values give 0.
double trimmed_weighted_mean(const VArray& values, const VArray& weights, double trim_alpha);
// The trimming step of one end: walks order (indices into weights) from
// position 0 upward when from_start, else from the last position downward,
// zeroing each weight that fits into the mass still to remove and cutting
// the one that does not by the rest. Returns the position after the last
// element touched in the direction of the walk (the start position when
// nothing is done, as for trim_alpha <= 0). An index outside weights warns
// and ends the walk there.
int trim_weights(const VArray& order, VArray* weights, double trim_alpha, bool from_start);

}  // namespace HLXVisionLib
