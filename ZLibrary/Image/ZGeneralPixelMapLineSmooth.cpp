/*
 * Blurs a map in place along a line, replacing the colour of each visited pixel with a
 * Gaussian-weighted mean of the square around it. The public overload with a clip checks its
 * input, builds one integer weight table, then walks the line and hands each point to the pixel
 * helper for the map's channel depth. Because results go straight back into the map, later points
 * average pixels that earlier ones already changed, so the walking order affects the output.
 */
#include "ZLibrary/Image/ZGeneralPixelMapLineSmooth.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

// Square weight table of side n = 2 * r + 1, built once per line; total is the sum of the weights
// and must be nonzero, since it is the divisor.
struct Brush
{
    int r = 0;
    int n = 0;
    std::vector<uint32_t> weights;  // n * n, row dy = -r first
    uint64_t total = 0;
};

template <class T>
void smooth_point(ZGeneralPixelMap& map, const Brush& brush, const ZIntRect& clip, int x, int y)
{
    // The upper clip bounds are exclusive.
    if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1)
        return;
    const int w = map.inq_width();
    const int h = map.inq_height();
    if (x < 0 || x >= w || y < 0 || y >= h)
        return;
    const int r = brush.r;
    // Near a border the brush centre moves inward so the whole square stays on the map, while the
    // result still goes to (x, y). With r = 2, x = 0 averages columns 0 to 4. This needs n to be
    // no larger than either side of the map, which smooth_line ensures.
    int cx = x < r ? r : x;
    if (cx > w - 1 - r)
        cx = w - 1 - r;
    int cy = y < r ? r : y;
    if (cy > h - 1 - r)
        cy = h - 1 - r;
    uint64_t sums[3] = {0, 0, 0};
    const uint32_t* wt = brush.weights.data();
    for (int dy = -r; dy <= r; ++dy) {
        const T* row = reinterpret_cast<const T*>(map.inq_row(cy + dy));
        for (int dx = -r; dx <= r; ++dx, ++wt) {
            const T* p = row + 4 * (cx + dx);
            sums[0] += uint64_t(*wt) * p[0];
            sums[1] += uint64_t(*wt) * p[1];
            sums[2] += uint64_t(*wt) * p[2];
        }
    }
    T* q = reinterpret_cast<T*>(map.inq_row(y)) + 4 * x;
    // Only the first three channels are written; the fourth keeps its value. A weighted mean
    // cannot exceed its largest input, so the cast to T loses only the fraction.
    for (int c = 0; c < 3; ++c)
        q[c] = T(sums[c] / brush.total);
}

void smooth_at(ZGeneralPixelMap& map, const Brush& brush, const ZIntRect& clip, int x, int y)
{
    if (map.inq_pixelformat() == zpf_bgra8)
        smooth_point<uint8_t>(map, brush, clip, x, y);
    else
        smooth_point<uint16_t>(map, brush, clip, x, y);
}

}  // namespace

void ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2 a, ZIntVector2 b, ZGeneralPixelMap& map,
                                             double width, ZIntRect& clip)
{
    if (!(width > 0.0))  // also NaN
        return;
    const zpixelformat_t f = map.inq_pixelformat();
    if ((f != zpf_bgra8 && f != zpf_bgra16) || map.inq_is_empty())
        return;
    // A brush larger than the map changes nothing, so a huge width never
    // gets as far as building its brush.
    const double limit = double(map.inq_width() < map.inq_height() ? map.inq_width() : map.inq_height());
    // Width acts as a radius: 2.5 gives r = 3 and a 7 by 7 brush, so both map sides must be at
    // least 7.
    const double rr = std::ceil(width);
    if (2.0 * rr + 1.0 > limit)
        return;
    Brush brush;
    brush.r = int(rr);
    brush.n = 2 * brush.r + 1;
    brush.weights.resize(size_t(brush.n) * size_t(brush.n));
    const double scale = 30000.0 / (double(brush.r) * double(brush.r));
    const double w2 = width * width;
    size_t k = 0;
    for (int dy = -brush.r; dy <= brush.r; ++dy)
        for (int dx = -brush.r; dx <= brush.r; ++dx) {
            // For width 1 the centre weighs 30000, side neighbours 6693 and corners 1493. The
            // scale shrinks with r squared, so from r = 174 even the centre truncates to 0.
            const double v = std::trunc(scale * std::exp(-1.5 * double(dx * dx + dy * dy) / w2));
            brush.weights[k] = v > 0.0 ? uint32_t(v) : 0u;
            brush.total += brush.weights[k];
            ++k;
        }
    // Very wide brushes truncate every weight to 0: there is no mean to take.
    if (brush.total == 0)
        return;

    // Equal endpoints also end here and smooth a single point.
    if (a.y == b.y) {
        const int x0 = a.x < b.x ? a.x : b.x;
        const int x1 = a.x < b.x ? b.x : a.x;
        // The 64-bit counter lets the loop finish even when x1 is the largest int.
        for (long long x = x0; x <= x1; ++x)
            smooth_at(map, brush, clip, int(x), a.y);
        return;
    }
    if (a.x == b.x) {
        const int y0 = a.y < b.y ? a.y : b.y;
        const int y1 = a.y < b.y ? b.y : a.y;
        for (long long y = y0; y <= y1; ++y)
            smooth_at(map, brush, clip, a.x, int(y));
        return;
    }
    long long adx = std::llabs((long long)b.x - a.x);
    long long ady = std::llabs((long long)b.y - a.y);
    if (ady < adx) {
        // Walking towards increasing x makes the result independent of endpoint order.
        if (b.x < a.x)
            std::swap(a, b);
        const long long dx = (long long)b.x - a.x;
        const long long dy = ady;
        const int ystep = b.y > a.y ? 1 : -1;
        // Integer error stepping, starting half a step down: (0,0) to (4,2) visits (0,0), (1,1),
        // (2,1), (3,2), (4,2).
        long long err = -(dx / 2);
        long long y = a.y;
        for (long long x = a.x;; ++x) {
            smooth_at(map, brush, clip, int(x), int(y));
            if (x >= b.x)
                break;
            err += dy;
            if (err >= 0) {
                y += ystep;
                err -= dx;
            }
        }
    } else {
        // Steep lines and exact diagonals step along y instead, so no row is skipped.
        if (b.y < a.y)
            std::swap(a, b);
        const long long dy = (long long)b.y - a.y;
        const long long dx = adx;
        const int xstep = b.x > a.x ? 1 : -1;
        long long err = -(dy / 2);
        long long x = a.x;
        for (long long y = a.y;; ++y) {
            smooth_at(map, brush, clip, int(x), int(y));
            if (y >= b.y)
                break;
            err += dx;
            if (err >= 0) {
                x += xstep;
                err -= dy;
            }
        }
    }
}

void ZGeneralPixelMapLineSmooth::smooth_line(ZIntVector2 a, ZIntVector2 b, ZGeneralPixelMap& map,
                                             double width)
{
    ZIntRect clip(ZIntVector2(0, 0), map.inq_width() - 1, map.inq_height() - 1);
    smooth_line(a, b, map, width, clip);
}
