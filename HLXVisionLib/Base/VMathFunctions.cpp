/*
 * Computes the gamma function and its logarithm by ranges of the argument, and the real roots of
 * polynomials up to degree four in closed form. Both gamma functions use the Stirling series from
 * 12 upward; below that the logarithm is taken of VGamma's result. The solvers build on each
 * other: the quartic is reduced to a cubic, whose root splits it into two quadratics. Roots come
 * back in the order the formulas yield them, not sorted.
 */
#include "HLXVisionLib/Base/VMathFunctions.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <limits>

namespace HLXVisionLib {

namespace {

constexpr double euler_gamma = 0.5772156649015329;
constexpr double log_sqrt_two_pi = 0.9189385332046728;

// Gamma on [1, 2) by W. J. Cody's rational approximation in z = y - 1.
double gamma_one_to_two(double y)
{
    static const double p[] = {-1.716185138865495,  24.76565080557592,   -379.80425647094563,
                               629.3311553128184,   866.9662027904133,   -31451.272968848367,
                               -36144.413418691176, 66456.14382024054};
    static const double q[] = {-30.840230011973897, 315.35062697960416, -1015.1563674902192,
                               -3107.771671572311,  22538.11842098015,  4755.846277527881,
                               -134659.9598649693,  -115132.25967555349};
    const double z = y - 1.0;
    double num = 0.0;
    double den = 1.0;
    for (int i = 0; i < 8; ++i) {
        // The factor z is applied after the addition, so at y = 1 the numerator is 0 and the
        // result is exactly 1.
        num = (num + p[i]) * z;
        den = den * z + q[i];
    }
    return 1.0 + num / den;
}

// Stirling's series for x >= 12.
double gamma_ln_stirling(double x)
{
    static const double c[] = {0.08333333333333333,    -0.002777777777777778, 0.0007936507936507937,
                               -0.0005952380952380953, 0.0008417508417508417, -0.0019175269175269176,
                               0.00641025641025641,    -0.029550653594771242};
    const double w = 1.0 / (x * x);
    double s = c[7];
    for (int i = 6; i >= 0; --i)
        s = s * w + c[i];
    return (x - 0.5) * std::log(x) - x + log_sqrt_two_pi + s / x;
}

}  // namespace

double VGamma(double x)
{
    if (!(x > 0)) {
        VWarn("VGamma - argument must be positive");
        return 0.0;
    }
    // Close to 0 the first two terms of the series of 1 / Gamma(x), x + gamma x^2, are enough.
    if (x < 0.001)
        return 1.0 / (x * (1.0 + euler_gamma * x));
    if (x < 12.0) {
        if (x < 1.0)
            return gamma_one_to_two(x + 1.0) / x;
        // Shifts x into [1, 2) and climbs back with Gamma(y + 1) = y Gamma(y). For x = 4.5, n is 3
        // and y is 1.5, so g is Gamma(1.5) * 1.5 * 2.5 * 3.5, about 11.63.
        const int n = static_cast<int>(std::floor(x)) - 1;
        const double y = x - n;
        double g = gamma_one_to_two(y);
        for (int i = 0; i < n; ++i)
            g *= y + i;
        return g;
    }
    // Beyond this argument the result no longer fits a double.
    if (x > 171.624)
        return std::numeric_limits<double>::infinity();
    return std::exp(gamma_ln_stirling(x));
}

double VGammaLn(double x)
{
    if (!(x > 0)) {
        VWarn("VLogGamma:: argument must be positive");
        return 0.0;
    }
    if (x < 12.0)
        return std::log(std::fabs(VGamma(x)));
    // The series would compute infinity minus infinity here and give not-a-number.
    if (std::isinf(x))
        return x;
    return gamma_ln_stirling(x);
}

}  // namespace HLXVisionLib

namespace {

constexpr double solver_eps = 1e-9;

bool is_zero(double v)
{
    return v > -solver_eps && v < solver_eps;
}

}  // namespace

double VSolveLinear(double a, double b)
{
    if (is_zero(a))
        return 0.0;
    return -b / a;
}

std::vector<double> VSolveQuadratic(double a, double b, double c)
{
    if (is_zero(a)) {
        if (is_zero(b))
            return {0.0};
        return {-c / b};
    }
    // Works on x^2 + 2 p x + c / a, whose roots are -p +- sqrt(D). For x^2 - 5x + 6, p is -2.5 and
    // D is 0.25, which gives 3 and then 2.
    const double p = b / (2 * a);
    const double D = p * p - c / a;
    if (is_zero(D))
        return {-p};
    if (D < 0)
        return {};
    const double r = std::sqrt(D);
    return {r - p, -r - p};
}

// Substitutes x = y - A / 3, which leaves y^3 + 3 p y + 2 q = 0; the sign of D then tells one real
// root from three. For x^3 - 6x^2 + 11x - 6, p is -1/3, q is 0 and D is -1/27; the cosine branch
// gives y = 1, -1, 0, and the shift by 2 makes them 3, 1, 2.
std::vector<double> VSolveCubic(double a, double b, double c, double d)
{
    const double A = b / a;
    const double B = c / a;
    const double C = d / a;
    const double sq_A = A * A;
    const double p = (3 * B - sq_A) / 9;
    const double q = (2 * A * sq_A - 9 * A * B + 27 * C) / 54;
    const double cb_p = p * p * p;
    const double D = q * q + cb_p;
    std::vector<double> roots;
    if (is_zero(D)) {
        if (is_zero(q)) {
            roots = {0.0};
        } else {
            // A double root appears once in the result, as -u.
            const double u = std::cbrt(-q);
            roots = {2 * u, -u};
        }
    } else if (D < 0) {
        const double phi = std::acos(-q / std::sqrt(-cb_p));
        const double t = 2 * std::sqrt(-p);
        const double pi = HLXVisionLib::math_detail::pi;
        roots = {t * std::cos(phi / 3), t * std::cos((phi + 2 * pi) / 3), t * std::cos((phi + 4 * pi) / 3)};
    } else {
        // Adding the two magnitudes avoids cancellation and keeps s above 0 for the division; the
        // sign of q is put back in the next step.
        const double s = std::cbrt(std::fabs(q) + std::sqrt(D));
        roots = {q > 0 ? p / s - s : s - p / s};
    }
    for (double& r : roots)
        r -= A / 3;
    return roots;
}

// Substitutes x = y - A / 4 to get y^4 + p y^2 + q y + r. With z a root of the resolvent cubic,
// u^2 = z^2 - r and v^2 = 2z - p, this factors into (y^2 + v y + z - u)(y^2 - v y + z + u). For
// x^4 - 5x^2 + 4, z is 2, u is 0 and v is 3, giving -1, -2, 2, 1.
std::vector<double> VSolveQuartic(double a, double b, double c, double d, double e)
{
    const double A = b / a;
    const double B = c / a;
    const double K = d / a;
    const double L = e / a;
    const double sq_A = A * A;
    const double p = B - 3.0 / 8 * sq_A;
    const double q = 1.0 / 8 * sq_A * A - 1.0 / 2 * A * B + K;
    const double r = -3.0 / 256 * sq_A * sq_A + 1.0 / 16 * sq_A * B - 1.0 / 4 * A * K + L;
    std::vector<double> roots;
    // Without a constant term y factors out: 0 is a root and the rest is a cubic.
    if (is_zero(r)) {
        roots = VSolveCubic(1, 0, p, q);
        roots.push_back(0.0);
    } else {
        const std::vector<double> z_roots = VSolveCubic(1, -p / 2, -r, r * p / 2 - q * q / 8);
        const double z = z_roots.front();
        double u = z * z - r;
        double v = 2 * z - p;
        if (is_zero(u))
            u = 0;
        else if (u > 0)
            u = std::sqrt(u);
        else
            return {};
        if (is_zero(v))
            v = 0;
        else if (v > 0)
            v = std::sqrt(v);
        else
            return {};
        // The product of the factors needs 2 u v = q; u and v are not negative, so s carries the
        // sign of q.
        const double s = q < 0 ? -1.0 : 1.0;
        roots = VSolveQuadratic(1, s * v, z - u);
        const std::vector<double> more = VSolveQuadratic(1, -s * v, z + u);
        roots.insert(roots.end(), more.begin(), more.end());
    }
    for (double& x : roots)
        x -= A / 4;
    return roots;
}
