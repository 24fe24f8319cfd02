// PixelOperation<T, N, M>::s_walk, the region walk of PixelOperation.h, as a
// template over the functor's own type. apply_region walks with the functor
// seen through its base (every process_pixel a virtual call); a functor
// declared final that includes this file in its source and walks itself
// there has its process_pixel called directly, inlined into the walk. One
// body for both, so both give the same pixels.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pixel_operation_walk {

struct CurvePoint
{
    int x = 0;
    int y = 0;
};

// Coordinates up to 2^28 keep every sum and difference of the walk inside
// 32 bits; interpolated rows are held within 2^30 for the same reason.
constexpr double s_coordinate_limit = double(1 << 28);
constexpr double s_row_limit = double(1 << 30);

inline int interpolate(const CurvePoint& a, const CurvePoint& b, double t, bool along_x)
{
    const double pa = along_x ? a.y : a.x, pb = along_x ? b.y : b.x;
    const double v = (1.0 - t) * pa + t * pb;
    if (!(v > -s_row_limit))  // also not a number
        return -int(1 << 30);
    if (v > s_row_limit)
        return int(1 << 30);
    return int(PixelOperationBase::s_truncate_blend(v));
}

// The channel(s) the walk saves and feathers, read and written in place.
template <class T, int N, int M>
struct Channels
{
    enum { count = N == 3 ? 3 : (N == 1 ? 1 : 0) };
    unsigned values[count > 0 ? count : 1] = {};

    static bool wide_value(const ZGeneralPixelMap& map)
    {
        return N == 1 && M == 2 && map.inq_pixelformat() != zpf_bgra8;
    }

    static int channel_max(bool wide)
    {
        if (N == 3)
            return int(std::numeric_limits<T>::max());
        return wide ? 65535 : 255;
    }

    void read(const unsigned char* p, bool wide)
    {
        if (N == 1) {
            if (wide) {
                std::uint16_t v;
                std::memcpy(&v, p + 2, 2);
                values[0] = v;
            } else {
                values[0] = p[M];
            }
        } else if (N == 3) {
            for (int c = 0; c < 3; ++c) {
                T v;
                std::memcpy(&v, p + c * sizeof(T), sizeof(T));
                values[c] = v;
            }
        }
    }

    // Blends the saved values (this object) with what the pixel holds now.
    void feather(unsigned char* p, bool wide, double d) const
    {
        const int max = channel_max(wide);
        Channels now;
        now.read(p, wide);
        if (N == 1) {
            const int v = PixelOperationBase::s_truncate_sample(values[0] * (1.0 - d) + now.values[0] * d, max);
            if (wide) {
                const std::uint16_t w16 = std::uint16_t(v);
                std::memcpy(p + 2, &w16, 2);
            } else {
                p[M] = static_cast<unsigned char>(v);
            }
        } else if (N == 3) {
            for (int c = 0; c < 3; ++c) {
                const T v = static_cast<T>(
                    PixelOperationBase::s_truncate_sample(values[c] * (1.0 - d) + now.values[c] * d, max));
                std::memcpy(p + c * sizeof(T), &v, sizeof(T));
            }
        }
    }
};

}  // namespace pixel_operation_walk

template <class T, int N, int M>
template <class Op>
void PixelOperation<T, N, M>::s_walk(Op& op, ZGeneralPixelMap* map, int x0, int y0, int x1, int y1, double p0,
                                     double p1, const ZVector& points, const int* const curves[2], int n,
                                     Extra extra, int step_divisor)
{
    using pixel_operation_walk::Channels;
    using pixel_operation_walk::CurvePoint;
    using pixel_operation_walk::interpolate;

    // 1. An absent feature.
    if (!curves || !curves[0] || !curves[1])
        return;
    if (n >= 1 && curves[0][0] == -1)
        return;
    if (n < 1 || n > int(max_curve_points)) {
        VWarn("PixelOperation::apply_region -- a curve of %d points (1 to 20 allowed)\n", n);
        return;
    }
    if (!map || map->inq_is_empty())
        return;
    const int bpp = map->inq_bytes_per_pixel();
    if ((N == 1 && bpp < 4) || (N == 3 && bpp < int(3 * sizeof(T)))) {
        VWarn("PixelOperation::apply_region -- the map's pixels are too narrow for the channels walked\n");
        return;
    }

    // 2. The curves as integer points; one slot past the last stays zero
    // for the segment lookup of a column beyond a curve's end.
    CurvePoint a[max_curve_points + 1], b[max_curve_points + 1];
    const int n_points = points.inq_size() / 2;
    std::int64_t sum_x = 0, sum_y = 0;
    for (int m = 0; m < n; ++m) {
        for (int c = 0; c < 2; ++c) {
            const int i = curves[c][m];
            if (i < 0 || i >= n_points) {
                VWarn("PixelOperation::apply_region -- point index %d outside the %d points\n", i, n_points);
                return;
            }
            const double px = points[2 * i], py = points[2 * i + 1];
            if (!(std::fabs(px) < pixel_operation_walk::s_coordinate_limit) ||
                !(std::fabs(py) < pixel_operation_walk::s_coordinate_limit)) {
                VWarn("PixelOperation::apply_region -- point %d is not a finite map position\n", i);
                return;
            }
            CurvePoint& q = c == 0 ? a[m] : b[m];
            q.x = int(std::trunc(px));
            q.y = int(std::trunc(py));
            sum_x += q.x;
            sum_y += q.y;
        }
    }
    const int cx = int(sum_x / (2 * n)), cy = int(sum_y / (2 * n));

    // 3. Half the region's height at the middle point.
    const int half_height = std::max(1, (a[n / 2].y - b[n / 2].y) / 2);

    // 4. Orientation, decided on the first curve for both.
    const int dx = a[n - 1].x - a[0].x, dy = a[n - 1].y - a[0].y;
    if ((std::abs(dy) < std::abs(dx) && a[0].x > a[n - 1].x) || (std::abs(dy) >= std::abs(dx) && a[n - 1].y < a[0].y)) {
        std::reverse(a, a + n);
        std::reverse(b, b + n);
    }
    const int xs = a[0].x, xe = a[n - 1].x, ys = a[0].y, ye = a[n - 1].y;

    // 5. The rectangle, sorted and cut to the map; the step.
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, map->inq_width());
    y1 = std::min(y1, map->inq_height());
    int step = 1;
    if (step_divisor != 0) {
        const double chord = std::sqrt(double(ys - ye) * double(ys - ye) + double(xs - xe) * double(xs - xe));
        step = std::max(1, int(std::trunc(chord)) / step_divisor);
    }

    // 6. The main axis; "along" is the walked coordinate, "across" the other.
    const bool horizontal = std::abs(xe - xs) > std::abs(ye - ys);
    const int along_start = horizontal ? xs : ys, along_end = horizontal ? xe : ye;
    const int lim_lo = horizontal ? x0 : y0, lim_hi = horizontal ? x1 : y1;
    const int cross_lo = horizontal ? y0 : x0, cross_hi = horizontal ? y1 : x1;
    const int first = std::max(lim_lo, along_start), last = std::min(lim_hi, along_end);
    const int xa = horizontal ? first : x0, xb = horizontal ? last : x1;
    const int ya = horizontal ? y0 : first, yb = horizontal ? y1 : last;
    const int mid_along = (along_end + along_start) / 2;

    const bool wide = Channels<T, N, M>::wide_value(*map);
    // The profile and the clipping belong to the functor's kind: read once
    // a walk.
    const int profile = op.inq_weight_profile();
    const bool no_clip = horizontal && op.inq_no_clip();
    // The feather distance is s_feather_distance of the smaller of the four
    // gaps to the border and the ends (it is non-decreasing in the gap, so
    // the smaller gap gives the smaller distance), and only a distance below
    // 1 feathers. With a positive finite sharpness s a gap of s or more
    // lies at 1 or beyond whatever the quotient's rounding: only smaller
    // gaps are divided. Without one, only gaps of 0 or less feather, their
    // distance the gap itself.
    const double sharpness = s_sharpness;
    const bool finite_sharpness = sharpness > 0.0 && std::isfinite(sharpness);
    int i = 0, j = 0;
    for (std::int64_t s = first; s < last; s += step) {
        const int pos = int(s);
        // 7. The segments of both curves at this position and the span
        // between them.
        if (horizontal) {
            while (i < n - 1 && a[i + 1].x < pos)
                ++i;
            while (j < n - 1 && b[j + 1].x < pos)
                ++j;
        } else {
            while (i < n - 1 && a[i + 1].y < pos)
                ++i;
            while (j < n - 1 && b[j + 1].y < pos)
                ++j;
        }
        const double ai = horizontal ? a[i].x : a[i].y, ai1 = horizontal ? a[i + 1].x : a[i + 1].y;
        const double bj = horizontal ? b[j].x : b[j].y, bj1 = horizontal ? b[j + 1].x : b[j + 1].y;
        const double ta = (pos - ai) / (ai1 + 0.001 - ai);
        const double tb = (pos - bj) / (bj1 + 0.001 - bj);
        const int ca = interpolate(a[i], a[i + 1], ta, horizontal);
        const int cb = interpolate(b[j], b[j + 1], tb, horizontal);
        const int lo = std::min(ca, cb), hi = std::max(ca, cb);
        int row_start = std::max(cross_lo, lo), row_end = std::min(cross_hi, hi);
        if (no_clip) {
            row_start = cross_lo;
            row_end = cross_hi;
        }

        // 8. The weights along the main axis.
        const double u = 2.0 * double(pos - mid_along) / double(along_end - along_start);
        const double end_weight = 1.0 - u * u * u * u;
        const long long end_gap = std::min((long long)pos - along_start, (long long)along_end - pos);
        const double mid = (double(hi) + double(lo)) / 2.0;
        const double span = double(std::max(hi - lo, 1));
        for (std::int64_t r = row_start; r < row_end; r += step) {
            const int across = int(r);
            double w = 0.0;
            if (profile == 1 || profile == 2) {
                const double v = 2.0 * (across - mid) / span;
                w = profile == 1 ? v : (1.0 - v * v * v * v) * end_weight;
            }
            const int x = horizontal ? pos : across, y = horizontal ? across : pos;

            // 11.'s distance, found first: the channels are saved only
            // where they are feathered.
            bool feathered = false;
            double d = 0.0;
            if (N != 0) {
                const long long gap =
                    std::min(std::min((long long)across - lo, (long long)hi - across), end_gap);
                if (finite_sharpness) {
                    if (double(gap) < sharpness) {
                        d = double(gap) / sharpness;
                        feathered = d < 1.0;
                    }
                } else {
                    d = double(gap);
                    feathered = gap <= 0;
                }
            }

            // 9. The channels before the functor.
            unsigned char* p = map->inq_pixel(x, y);
            Channels<T, N, M> saved;
            if (feathered)
                saved.read(p, wide);

            // 10.
            op.process_pixel(w, end_weight, p0, p1, map, x, y, cx, cy, half_height, extra, xa, xb, ya, yb);

            // 11. Feathering near the border and the ends.
            if (feathered)
                saved.feather(p, wide, d);
        }
    }
}
