#include "ImagingCore/ManualSwatchEditor.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/SwatchModel.h"
#include "ZLibrary/Core/ZRandom.h"
#include "ZLibrary/Geometry/ZHermiteSpline.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int bins = 64;

// A cubic used only inside its own x range; other inputs pass unchanged.
// A range of no width maps nothing.
class Curve
{
public:
    Curve(float x0, float x1, float y0, float y1, float m0, float m1)
    {
        if (x1 > x0)
            spline = std::make_unique<ZHermiteSpline>(x0, x1, y0, y1, m0, m1);
    }
    double operator()(double v) const
    {
        if (!spline)
            return v;
        const float f = static_cast<float>(v);
        if (f < spline->inq_x0() || f > spline->inq_x1())
            return v;
        return spline->get_value(f);
    }

private:
    std::unique_ptr<ZHermiteSpline> spline;
};

double luminance(double b, double g, double r)
{
    return (0.6 * g + 0.3 * r) + 0.1 * b;
}

int bin_of(double y)
{
    return std::clamp(static_cast<int>(bins * y), 0, bins - 1);
}

}  // namespace

double ManualSwatchEditor::highlight_smooth(double x, double b, double c, double d)
{
    if (b <= 1.0)
        return x;
    const double k = 1.0 - c / 2.0;
    if (k >= x)
        return x;
    return 1.0 - std::pow(b - x, d * b) * (1.0 - k) / std::pow(b - k, d * b);
}

double super_adapt(double x)
{
    const double a = 2.0 * std::max(x, 1.0 - x) - 1.0;
    return x < 0.5 ? (1.0 - a) * x : a + (1.0 - a) * x;
}

ZShortVectorN ManualSwatchEditor::adjust_swatches(ZShortVectorN swatches, double gamma, double levels_strength,
                                                  double exposure, double highlight_slope, double shadow_slope,
                                                  double deep_shadow_tilt, int anchor_mode, double contrast,
                                                  double black_stretch, double shaped_equalise,
                                                  double saturation_boost, double saturation, double random_blend,
                                                  double auto_white_balance, double temperature, double tint,
                                                  double equalise, double highlight_whiten, double whiten_fraction)
{
    const int count = swatches.inq_size();
    const int N = count / 3;
    if (N < 1 || count % 3 != 0 || !(gamma > 0.0) || !std::isfinite(gamma)) {
        VWarn("ManualSwatchEditor::adjust_swatches -- %d values with gamma %g; the swatches stay as they are\n",
              count, gamma);
        return swatches;
    }

    // One group of weights, normalised when together above one.
    double w_s = shaped_equalise, w_r = random_blend, w_e = equalise;
    const double wt = w_s + w_e + w_r;
    if (wt > 1.0) {
        w_s /= wt;
        w_e /= wt;
        w_r /= wt;
    }

    // A reproducible random swatch set, put into the order of the input.
    if (w_r != 0.0) {
        ZShortVectorN R(count);
        ZRandom random(1);
        for (int i = 0; i < count; ++i)
            R[i] = static_cast<short>(random.get_rand8() & 255);
        SwatchModel::align(R, swatches, 3, 3);
        for (int i = 0; i < count; ++i)
            swatches[i] = static_cast<short>(static_cast<int>(swatches[i] * (1.0 - w_r) + R[i] * w_r));
    }

    ZVector x(swatches, 8);
    double sum[3] = {0, 0, 0}, sum_sq[3] = {0, 0, 0}, lowest[3] = {1, 1, 1}, highest[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        x[i] = std::pow(x[i], gamma);
        const int c = i % 3;
        sum[c] += x[i];
        sum_sq[c] += x[i] * x[i];
        lowest[c] = std::min(lowest[c], x[i]);
        highest[c] = std::max(highest[c], x[i]);
    }
    double mean[3], lo[3], hi[3], nl[3];
    for (int c = 0; c < 3; ++c) {
        mean[c] = sum[c] / N;
        const double spread = std::sqrt(std::max(0.0, sum_sq[c] / N - mean[c] * mean[c]));
        lo[c] = std::max(0.0, mean[c] - 3.0 * spread);
        hi[c] = std::min(1.0, mean[c] + 3.0 * spread);
        nl[c] = std::max(0.0, mean[c] - spread);
    }

    // The cumulative luminance histogram and the two equalisation gain tables.
    const ZVector ones = [] {
        ZVector o(bins);
        for (int l = 0; l < bins; ++l)
            o[l] = 1.0;
        return o;
    }();
    ZVector histogram(bins);
    for (int s = 0; s < N; ++s)
        histogram[bin_of(luminance(x[3 * s], x[3 * s + 1], x[3 * s + 2]))] += 1.0;
    histogram.blur(4, ones);
    for (int l = 1; l < bins; ++l)
        histogram[l] += histogram[l - 1];
    const double T = histogram[bins - 1];
    ZVector shaped_gain(bins), plain_gain(bins);
    {
        const Curve E(0, 1, 0, 1, 1, 0);
        double a = 0.0, u = 0.0;
        for (int l = 0; l < bins; ++l) {
            const double C = histogram[l];
            if (T > 0.0) {
                while (C > T * (a <= 1.0 ? E(a) : a))
                    a += 0.01;
                while (C > u * T)
                    u += 0.01;
            }
            shaped_gain[l] = a / ((l + 1) * 0.015625);
            plain_gain[l] = u / ((l + 1) * 0.015625);
        }
    }
    shaped_gain.blur(64, ones);
    plain_gain.blur(4, ones);
    for (int l = bins - 1; l >= 1; --l)
        shaped_gain[l - 1] = std::min(shaped_gain[l - 1], shaped_gain[l] * (l + 1) / l);

    // Channel gains: exposure, temperature, tint and white balance from the
    // channel highlights (left out when a channel has no highlight).
    const bool balanced = hi[0] > 0.0 && hi[1] > 0.0 && hi[2] > 0.0;
    const double k = balanced ? auto_white_balance : 0.0;
    const double a = balanced ? (1.0 / hi[0] + 1.0 / hi[1] + 1.0 / hi[2]) / 3.0 : 1.0;
    const double stops[3] = {exposure - temperature - tint, exposure + tint, exposure + temperature - tint};
    double gain[3];
    for (int c = 0; c < 3; ++c)
        gain[c] = ((1.0 - k) + (balanced ? k * (1.0 / hi[c]) / a : 0.0)) * std::pow(2.0, stops[c]);

    const Curve A(0.6f, 1, 0.6f, 1, 1, static_cast<float>(2 * highlight_slope + 1));
    const Curve B(0, 0.5f, 0, 0.5f, static_cast<float>(shadow_slope + 1), 1);
    const Curve C(0, 0.3f, 0, 0.3f, static_cast<float>(1 - deep_shadow_tilt), static_cast<float>(1 + deep_shadow_tilt));

    const double M = std::max({highest[0], highest[1], highest[2]});
    const double W = M - std::max(0.03, std::min({nl[0], nl[1], nl[2]}));
    const double stretch = W > 0.0 ? black_stretch : 0.0;
    const double L = levels_strength;

    for (int i = 0; i < count; ++i) {
        const int c = i % 3;
        double v = x[i] * gain[c];
        if (v > 0.6)
            v = highlight_smooth(v, gain[c] * highest[c], 0.8, 0.4);
        v = C(B(A(v)));
        if (stretch != 0.0)
            v = v * (1.0 - stretch) + (M - (M - v) * M / W) * stretch;
        v = std::clamp(v, 0.0, 1.0);
        const double denom = (hi[c] - lo[c]) * L + (1.0 - L);
        if (denom > 0.0)
            v = (v - lo[c] * L) / denom;
        x[i] = std::clamp(v, 0.0, 1.0);
    }

    double anchor[3], k0 = 0.0, k1 = 1.0;
    for (int c = 0; c < 3; ++c)
        anchor[c] = anchor_mode == 2 ? super_adapt(mean[c]) : anchor_mode == 1 ? mean[c] : 0.5;
    if (anchor_mode == 2) {
        k0 = std::min({lo[0], lo[1], lo[2]});
        k1 = std::max({hi[0], hi[1], hi[2]});
    }
    const double h = 1.0 - contrast, p = 1.0 + contrast;
    std::vector<Curve> lower, upper;
    for (int c = 0; c < 3; ++c) {
        const float ac = static_cast<float>(anchor[c]);
        lower.emplace_back(static_cast<float>(k0), ac, static_cast<float>(h * k0), ac, static_cast<float>(h),
                           static_cast<float>(p));
        upper.emplace_back(ac, static_cast<float>(k1), ac, static_cast<float>(h * k1 + contrast), static_cast<float>(p),
                           static_cast<float>(h));
    }
    const Curve Q(0, 1, 0, 1, 0, 1);

    for (int s = 0; s < N; ++s) {
        double* sw = &x[3 * s];
        const double y = luminance(sw[0], sw[1], sw[2]);
        const int l = bin_of(y);
        const double G = shaped_gain[l];
        double t;
        if (w_s > 0.0) {
            t = G * w_s + (1.0 - w_s);
        } else {
            const double q = y * G;
            t = (1.0 + w_s) - G * (q >= 0.0 && q <= 1.0 ? Q(q) : q) * w_s;
        }
        double soft;
        if (t > 1.0)
            soft = 3.0 * std::tanh((t - 1.0) / 3.0) + 1.0;
        else if (t > 0.0)
            soft = 1.0 / (3.0 * std::tanh((1.0 / t - 1.0) / 3.0) + 1.0);
        else
            soft = 0.25;
        const double F = (plain_gain[l] * w_e + (1.0 - w_e)) * soft;
        double z[3];
        for (int c = 0; c < 3; ++c) {
            z[c] = std::min(1.0, sw[c] * F);
            z[c] = anchor[c] > z[c] ? lower[static_cast<size_t>(c)](z[c]) : upper[static_cast<size_t>(c)](z[c]);
            z[c] = std::clamp(z[c], 0.0, 1.0);
        }
        QColor colour;
        colour.setRgbF(z[2], z[1], z[0], 1.0);
        double sat = colour.hsvSaturationF() * (1.0 + saturation);
        sat = std::clamp(sat * (sat * saturation_boost * 1.3 + 1.0), 0.0, 1.0);
        colour.setHsvF(colour.hsvHueF(), sat, colour.valueF(), 1.0);
        sw[0] = colour.blueF();
        sw[1] = colour.greenF();
        sw[2] = colour.redF();
    }

    if (highlight_whiten > 0.0) {
        // Brightest first; among equal luminances the earliest swatch first.
        std::vector<std::pair<double, int>> order;
        for (int s = 0; s < N; ++s)
            order.emplace_back(luminance(x[3 * s], x[3 * s + 1], x[3 * s + 2]), s);
        std::stable_sort(order.begin(), order.end(),
                         [](const std::pair<double, int>& l, const std::pair<double, int>& r) { return l.first > r.first; });
        const int n = std::min(N, static_cast<int>(N * (whiten_fraction * 0.75)));
        for (int j = 0; j < n; ++j) {
            const double w = (1.0 - double(j) / n) * highlight_whiten;
            for (int c = 0; c < 3; ++c) {
                double& v = x[3 * order[static_cast<size_t>(j)].second + c];
                v = v * (1.0 - w) + w;
            }
        }
    }

    for (int i = 0; i < count; ++i)
        x[i] = std::pow(std::max(0.0, x[i]), 1.0 / gamma);
    ZShortVectorN out(x, 8);
    for (int i = 0; i < count; ++i)
        if (out[i] > 254)
            out[i] = 255;
    return out;
}
