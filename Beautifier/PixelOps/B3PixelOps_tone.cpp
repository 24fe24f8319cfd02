// B3PixelOps: the skin, hair and lip tone passes.
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/DarkenSharpenOperation2.h"
#include "Beautifier/PixelOps/HueOperation.h"
#include "Beautifier/PixelOps/SaturationOperation.h"
#include "Beautifier/PixelOps/SharpenOperation2.h"
#include "Beautifier/PixelOps/ValueOperation.h"
#include "Beautifier/PixelOps/Z16_PixelHSV_tag.h"
#include "Beautifier/PixelOps/Z8_PixelHSV_tag.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZHermiteSpline.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using HLXVisionLib::math_detail::clamp_to_int;
using HLXVisionLib::math_detail::saturating_trunc;

// Parameter-derived fixed-point numbers: trunc(v scale), held within
// +-2^20 (beyond it every pass has long reached its limits) so that no
// product of the passes leaves 64 bits; not a number gives 0.
long long fixed(double v, double scale)
{
    const long long limit = 1 << 20;
    return std::max(-limit, std::min(limit, (long long)saturating_trunc(v * scale)));
}

// Intermediate values of the skin value pass held within +-2^26 (far
// outside every sample range, so the final clamp decides as before).
long long held(long long v)
{
    const long long limit = 1LL << 26;
    return std::max(-limit, std::min(limit, v));
}

long long clamp_ll(long long v, long long lo, long long hi) { return std::max(lo, std::min(hi, v)); }

// The working area: rect moved by minus the frame's corner, cut to the map.
struct Area
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Area(const ZIntRect& rect, const ZIntRect& frame, const ZGeneralPixelMap* map)
    {
        if (rect.inq_is_null() || !map)
            return;
        x0 = std::max(0, clamp_to_int((long long)rect.x0 - frame.x0));
        y0 = std::max(0, clamp_to_int((long long)rect.y0 - frame.y0));
        x1 = std::min(map->inq_width(), clamp_to_int((long long)rect.x1 - frame.x0));
        y1 = std::min(map->inq_height(), clamp_to_int((long long)rect.y1 - frame.y0));
    }
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

bool inside(const ZGeneralPixelMap* m, long long x, long long y)
{
    return m && !m->inq_is_empty() && x >= 0 && y >= 0 && x < m->inq_width() && y < m->inq_height();
}

// An 8-bit mask sample (a 16-bit mask's high byte, a colour map's sample
// 0); 0 without a mask or beyond it.
int mask8(const ZGeneralPixelMap* m, int x, int y)
{
    if (!inside(m, x, y))
        return 0;
    const unsigned char* p = m->inq_pixel(x, y);
    if (m->inq_bytes_per_sample() == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v >> 8;
    }
    return p[0];
}

// The value of an HSV map in its own layout.
long long hsv_value(const ZGeneralPixelMap* m, int x, int y)
{
    if (!inside(m, x, y) || m->inq_bytes_per_pixel() < 4)
        return 0;
    const unsigned char* p = m->inq_pixel(x, y);
    return m->inq_pixelformat() == zpf_bgra8 ? (long long)Z8_PixelHSV_tag::read_value(p)
                                             : (long long)Z16_PixelHSV_tag::read_value(p);
}

int hsv_byte(const ZGeneralPixelMap* m, int x, int y, int b)
{
    if (!inside(m, x, y) || m->inq_bytes_per_pixel() < 4)
        return 0;
    return m->inq_pixel(x, y)[b];
}

// Byte `b` of a feature map at working-map pixel (X, Y); false when the
// feature has no pixel there.
bool feature(const B3PixelOps::FeatureMap& f, int x, int y, int b, int* out)
{
    if (!f.map || x < f.rect.x0 || x >= f.rect.x1 || y < f.rect.y0 || y >= f.rect.y1)
        return false;
    const long long fx = (long long)x - f.offset.x, fy = (long long)y - f.offset.y;
    if (!inside(f.map, fx, fy) || b >= f.map->inq_bytes_per_pixel())
        return false;
    *out = f.map->inq_pixel(int(fx), int(fy))[b];
    return true;
}

// Byte b of a square texture tile at (top + row) mod W, (left + col) mod W.
int tile_byte(const ZGeneralPixelMap* tile, long long tx, long long ty, int b)
{
    const long long w = tile->inq_width();
    const long long x = ((tx % w) + w) % w, y = ((ty % w) + w) % w;
    return tile->inq_pixel(int(x), int(y))[b];
}

bool tile_ok(const ZGeneralPixelMap* tile, const char* name)
{
    if (!tile || tile->inq_is_empty())
        return false;
    if (tile->inq_width() != tile->inq_height() || tile->inq_bytes_per_pixel() < 4) {
        VWarn("B3PixelOps::%s -- the texture tile is not a square map of four bytes a pixel\n", name);
        return false;
    }
    return true;
}

// The HSV destinations: zpf_bgra8 (8-bit value) or zpf_bgrx8 (16-bit).
bool hsv_ok(const ZGeneralPixelMap* dst)
{
    return dst && !dst->inq_is_empty() && (dst->inq_pixelformat() == zpf_bgra8 || dst->inq_pixelformat() == zpf_bgrx8);
}

void write_value(ZGeneralPixelMap* m, int x, int y, long long v)
{
    unsigned char* p = m->inq_pixel(x, y);
    if (m->inq_pixelformat() == zpf_bgra8)
        Z8_PixelHSV_tag::write_value(p, unsigned(clamp_ll(v, 0, 255)));
    else
        Z16_PixelHSV_tag::write_value(p, unsigned(clamp_ll(v, 0, 65535)));
}

// Whether a table's numbers are those asked for (numbers that are not a
// number count as equal).
bool same_numbers(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) { return x == y || (x != x && y != y); });
}

bool same_numbers(const std::array<long long, 6>& a, const std::array<long long, 6>& b) { return a == b; }

// A process-wide table with the parameters it was built from. A pass takes
// the table under the lock (building a new one when its parameters differ
// from the held table's) and reads it outside: a band never sees a table
// being built, and a band with other parameters makes its own.
template <class Table, class Params>
struct SharedTable
{
    std::mutex lock;
    std::shared_ptr<const Table> table;
    Params params{};
    long builds = 0;

    template <class Build>
    std::shared_ptr<const Table> get(const Params& p, Build build)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!table || !same_numbers(p, params)) {
            table = std::make_shared<const Table>(build());
            params = p;
            ++builds;
        }
        return table;
    }

    long inq_builds()
    {
        std::lock_guard<std::mutex> guard(lock);
        return builds;
    }
};

typedef SharedTable<std::vector<int>, std::vector<double>> CurveTable;

CurveTable& image_value_table(bool wide)
{
    static CurveTable t8, t16;
    return wide ? t16 : t8;
}

CurveTable& hair_value_table(bool wide)
{
    static CurveTable t8, t16;
    return wide ? t16 : t8;
}

// The skin value pass's per-level tables for one set of the numbers they
// are made of (the pull, its target, d6, d7, the threshold t and the level
// unit L): the target pull's quotients by the smoothed value c, the levels'
// brightening gains by the detail dv and darkening gains by c; the largest
// magnitudes the kernels' checks need; the same tables in 32 bits for the
// kernels in 32-bit lanes, and in 16 bits in doubles for the double kernel
// (gains held within +-2^24; the levels' gains in one table: by dv, then by
// c, then the gain of 256 between the two thresholds).
struct SkinValueTables
{
    std::vector<long long> pull_by_c, bright_by_dv, dark_by_c;
    long long pull_max = 0, gain_max = 256;
    std::vector<int> pull_narrow, gains_narrow;
    std::vector<double> pull_wide, gains_wide;

    static SkinValueTables s_build(long long pull, long long target, long long d6, long long d7, long long t,
                                   long long L, long long max)
    {
        SkinValueTables tb;
        const size_t size = size_t(max) + 1;
        const long long t2 = (t * 18) / 16, spread = 250 * L * L;
        tb.pull_by_c.resize(size);
        tb.bright_by_dv.resize(size);
        tb.dark_by_c.resize(size);
        auto held_gain = [](long long g) { return clamp_ll(g, -(1LL << 24), 1LL << 24); };
        for (long long lv = 0; lv <= max; ++lv) {
            const long long p = (pull * spread) / ((target - lv) * (target - lv) + spread);
            const long long bright = (d6 * t2) / (lv + L) + 256 - d6;
            const long long dark = std::min((d7 * t) / (lv + 8 * L) + 256 - d7, 1024LL);
            tb.pull_by_c[size_t(lv)] = p;
            tb.bright_by_dv[size_t(lv)] = bright;
            tb.dark_by_c[size_t(lv)] = dark;
            tb.pull_max = std::max(tb.pull_max, std::llabs(p));
            // The brightening gain is taken only above t2, at dv = lv.
            if (lv > t2)
                tb.gain_max = std::max(tb.gain_max, std::llabs(held_gain(bright)));
            tb.gain_max = std::max(tb.gain_max, std::llabs(held_gain(dark)));
        }
        {
            // Used only when the check shows they lie within 32 bits; held
            // there all the same.
            auto narrow = [](long long v) { return int(clamp_ll(v, -(1LL << 30), 1LL << 30)); };
            tb.gains_narrow.assign(2 * size + 1, 256);
            for (size_t lv = 0; lv < size; ++lv) {
                tb.pull_narrow.push_back(narrow(tb.pull_by_c[lv]));
                tb.gains_narrow[lv] = narrow(held_gain(tb.bright_by_dv[lv]));
                tb.gains_narrow[size + lv] = narrow(held_gain(tb.dark_by_c[lv]));
            }
        }
        if (max == 65535) {
            tb.pull_wide.assign(tb.pull_by_c.begin(), tb.pull_by_c.end());
            tb.gains_wide.assign(2 * size + 1, 256.0);
            for (size_t lv = 0; lv < size; ++lv) {
                tb.gains_wide[lv] = double(held_gain(tb.bright_by_dv[lv]));
                tb.gains_wide[size + lv] = double(held_gain(tb.dark_by_c[lv]));
            }
        }
        return tb;
    }
};

// The tables of the last numbers asked for, per depth (shared as the curve
// tables above: the bands after the first apply).
typedef SharedTable<SkinValueTables, std::array<long long, 6>> SkinValueTableCache;

SkinValueTableCache& skin_value_tables(bool wide)
{
    static SkinValueTableCache t8, t16;
    return wide ? t16 : t8;
}

// One map's row as the skin value pass reads it: a mask's 8-bit sample (a
// 16-bit mask's high byte), an HSV map's value, or a grey level in the
// destination's depth; 0 where the map has no pixel (as the readers above).
// A row segment is read at once, the kind decided outside the loop.
struct RowReader
{
    enum Kind { mask, hsv, level8, level16 };
    const ZGeneralPixelMap* map;
    Kind kind;
    RowReader(const ZGeneralPixelMap* m, Kind k) : map(m && !m->inq_is_empty() ? m : nullptr), kind(k) {}
    // The same samples as bytes (8-bit kinds only), read in place where
    // the map holds them so; below.
    const unsigned char* bytes(int y, int x0, int n, int stride, unsigned char* buf, int* scratch,
                               bool copied = false) const;
    // out[i] = the sample at (x0 + i, y), i < n.
    void fill(int y, int x0, int n, int* out) const
    {
        const int bpp = map ? map->inq_bytes_per_pixel() : 0, bps = map ? map->inq_bytes_per_sample() : 0;
        if (!map || y < 0 || y >= map->inq_height() || (kind == hsv && bpp < 4)) {
            std::fill(out, out + n, 0);
            return;
        }
        const int lo = std::min(std::max(x0, 0), x0 + n), hi = std::max(lo, std::min(x0 + n, map->inq_width()));
        // Zeros only where the map has no pixel.
        std::fill(out, out + (lo - x0), 0);
        std::fill(out + (hi - x0), out + n, 0);
        if (lo >= hi)
            return;
        const unsigned char* p = map->inq_pixel(lo, y);
        int* o = out + (lo - x0);
        const int count = hi - lo;
        auto u16 = [](const unsigned char* q) {
            std::uint16_t v;
            std::memcpy(&v, q, 2);
            return int(v);
        };
        switch (kind) {
        case mask:
            if (bps == 2)
                for (int i = 0; i < count; ++i)
                    o[i] = u16(p + (long long)bpp * i) >> 8;
            else if (bpp == 1)
                for (int i = 0; i < count; ++i)
                    o[i] = p[i];
            else
                for (int i = 0; i < count; ++i)
                    o[i] = p[(long long)bpp * i];
            break;
        case hsv:
            if (map->inq_pixelformat() == zpf_bgra8 && bpp == 4)
                for (int i = 0; i < count; ++i)
                    o[i] = p[4 * i + 2];
            else if (map->inq_pixelformat() == zpf_bgra8)
                for (int i = 0; i < count; ++i)
                    o[i] = p[(long long)bpp * i + 2];
            else if (bpp == 4)
                // The 16-bit value, bytes 2 and 3 of each four (a fixed
                // stride, so the loop runs in vector lanes).
                for (int i = 0; i < count; ++i)
                    o[i] = int(p[4 * i + 2]) | int(p[4 * i + 3]) << 8;
            else
                for (int i = 0; i < count; ++i)
                    o[i] = u16(p + (long long)bpp * i + 2);
            break;
        default: {
            const bool wide = kind == level16;
            if (wide && bpp == 1)
                for (int i = 0; i < count; ++i)
                    o[i] = p[i] * 257;
            else if (wide && bps == 2 && bpp == 2)
                for (int i = 0; i < count; ++i)
                    o[i] = int(p[2 * i]) | int(p[2 * i + 1]) << 8;
            else if (bps == 2)
                for (int i = 0; i < count; ++i)
                    o[i] = wide ? u16(p + (long long)bpp * i) : u16(p + (long long)bpp * i) >> 8;
            else if (bpp == 1 && !wide)
                for (int i = 0; i < count; ++i)
                    o[i] = p[i];
            else
                for (int i = 0; i < count; ++i)
                    o[i] = wide ? p[(long long)bpp * i] * 257 : p[(long long)bpp * i];
            break;
        }
        }
    }
};

// The 8-bit samples of fill (a mask's, an 8-bit grey level: stride 1; an
// 8-bit HSV map's value: stride 4, the value in byte 2 of each four) as
// bytes: the map's own bytes where the segment lies inside a map that holds
// them so (one byte a pixel; an 8-bit HSV map of four), else fill's samples
// written to buf (scratch: n ints) and buf returned; copied asks for the
// written form in any case. The pointer is that of the first pixel.
const unsigned char* RowReader::bytes(int y, int x0, int n, int stride, unsigned char* buf, int* scratch,
                                      bool copied) const
{
    const bool inside_map = map && y >= 0 && y < map->inq_height() && x0 >= 0 && n <= map->inq_width() - x0;
    if (!copied && inside_map) {
        if (kind == hsv && stride == 4 && map->inq_pixelformat() == zpf_bgra8 && map->inq_bytes_per_pixel() == 4)
            return map->inq_pixel(x0, y);
        if ((kind == mask || kind == level8) && stride == 1 && map->inq_bytes_per_pixel() == 1)
            return map->inq_pixel(x0, y);
    }
    fill(y, x0, n, scratch);
    for (int i = 0; i < n; ++i)
        buf[(long long)stride * i + (stride == 4 ? 2 : 0)] = static_cast<unsigned char>(scratch[i]);
    return buf;
}

// A feature map's row: the columns where the feature has a pixel in this
// row and the map row read there, byte b of each pixel.
struct FeatureRow
{
    const unsigned char* row = nullptr;
    long long x0 = 0, x1 = 0, shift = 0;
    int bpp = 1, byte = 0;
    void set_row(const B3PixelOps::FeatureMap& f, int y, int b)
    {
        row = nullptr;
        if (!f.map || f.map->inq_is_empty() || y < f.rect.y0 || y >= f.rect.y1 || b >= f.map->inq_bytes_per_pixel())
            return;
        const long long fy = (long long)y - f.offset.y;
        if (fy < 0 || fy >= f.map->inq_height())
            return;
        row = f.map->inq_pixel(0, int(fy));
        bpp = f.map->inq_bytes_per_pixel();
        byte = b;
        shift = f.offset.x;
        x0 = std::max<long long>(f.rect.x0, shift);
        x1 = std::min<long long>(f.rect.x1, shift + f.map->inq_width());
    }
    bool get(int x, int* out) const
    {
        if (!row || x < x0 || x >= x1)
            return false;
        *out = row[(x - shift) * bpp + byte];
        return true;
    }
};

}  // namespace

long B3PixelOps::s_no_tone_table_builds(int which, bool wide)
{
    if (which == 2)
        return skin_value_tables(wide).inq_builds();
    return (which == 0 ? image_value_table(wide) : hair_value_table(wide)).inq_builds();
}

std::vector<int> B3PixelOps::s_image_value_table(double exposure, double contrast, double fill_shadows, int max)
{
    std::vector<int> table(size_t(max) + 1);
    const float slope = float(1.0 - 2.0 * contrast);
    const ZHermiteSpline curve(0.0f, 1.0f, 0.0f, 1.0f, slope, slope);
    for (int i = 0; i <= max; ++i) {
        const double y = curve.get_value(float(i) / float(max));
        const double e = y * (exposure + 1.0);
        const double v = (e * e + (1.0 - e) * std::pow(e, 1.0 - fill_shadows / 2.0)) * max;
        table[size_t(i)] = std::max(0, std::min(max, saturating_trunc(v)));
    }
    return table;
}

std::vector<int> B3PixelOps::s_hair_value_table(double shine, int max)
{
    std::vector<int> table(size_t(max) + 1);
    for (int i = 0; i <= max; ++i) {
        const double t = (double(i) / max - (1.0 - 0.8 * shine)) * 3.0;
        const double u = std::max(0.0, std::min(1.0, t * std::fabs(t)));
        table[size_t(i)] = std::max(0, std::min(max, saturating_trunc((1.0 - u) * i + u * max)));
    }
    return table;
}

namespace {

// The skin value pass's numbers for one call and one row's gathered
// samples (process_value below).
struct SkinValueConstants
{
    bool b1;
    long long d0, d1, d2, d3, d5, d8, d9, grain, pull, target, t, t2;
    const long long *pull_by_c, *bright_by_dv, *dark_by_c;
};

struct SkinValueRow
{
    const int *m, *bm, *c, *dv, *tex;
    // Null when the row has no pixel of that feature (every factor 32768).
    // A factor lies within +-2^28 (a weight within +-2^20 times a byte).
    const int *f9, *f2, *f3;
};

// Steps 2 to 5 of the skin value pass over n pixels of a destination row.
// Everything is copied into locals first: the stores through the row's
// bytes could otherwise alias every number the loop reads. Held false: the
// caller has shown that no intermediate can leave +-2^26 (skin_value_held
// below), so that holding them would change nothing.
template <bool Wide, bool Held>
void skin_value_row(const SkinValueConstants kc, const SkinValueRow rw, unsigned char* const drow, const int n)
{
    constexpr long long L = Wide ? 257 : 1, max = Wide ? 65535 : 255;
    const bool b1 = kc.b1;
    const long long d0 = kc.d0, d1 = kc.d1, d2 = kc.d2, d3 = kc.d3, d5 = kc.d5, d8 = kc.d8, d9 = kc.d9;
    const long long grain = kc.grain, pull = kc.pull, target = kc.target, t = kc.t, t2 = kc.t2;
    const long long *const pull_by_c = kc.pull_by_c, *const bright_by_dv = kc.bright_by_dv,
                    *const dark_by_c = kc.dark_by_c;
    const int *const rm = rw.m, *const rbm = rw.bm, *const rc = rw.c, *const rdv = rw.dv, *const rtex = rw.tex;
    const int *const rf9 = rw.f9, *const rf2 = rw.f2, *const rf3 = rw.f3;
    auto hold = [](long long v) { return Held ? held(v) : v; };
    for (int i = 0; i < n; ++i) {
        unsigned char* px = drow + 4 * i;
        const long long v = Wide ? (long long)Z16_PixelHSV_tag::read_value(px) : (long long)px[2];
        const long long c = rc[i], dv = rdv[i];
        const long long m = clamp_ll(rm[i], 0, 255);
        // 2. Smoothed skin, detail and the target pull, grain.
        long long r = v;
        if (m != 0 && b1) {
            const long long k = 256 - 2 * m;
            long long a = clamp_ll(k + 256 - (c <= v ? d0 : d1), 0, 256);
            long long s = clamp_ll(k - (dv < c ? d2 : d3), -a, 0);
            s -= d9;
            a += d8;
            const long long u = 256 - a;
            r = hold(((u - s) * c + s * dv + a * v) >> 8);
            if (pull != 0 && 2 * m - 256 > 1) {
                const long long q = pull_by_c[c] * (2 * m - 256);
                const long long pulled = hold(((65535 - q) * r + q * target) >> 16);
                r = q != 0 ? pulled : r;
            }
            r = hold(r + ((u * grain * (rtex[i] - 128) * L) >> 16));
            r = std::max(r, 0LL);
        }
        // 3. The multiplicative features (a row without one skips it).
        if (rf9)
            r = hold(((long long)rf9[i] * r) >> 15);
        if (rf2)
            r = hold(((long long)rf2[i] * r) >> 15);
        if (rf3)
            r = hold(((long long)rf3[i] * r) >> 15);
        // 4. Levels.
        const long long bm = rbm[i];
        if (bm != 0 && b1) {
            // The gain of the levels, held within +-2^24 (its working range
            // lies within 0 .. 1024) so that z stays in 64 bits.
            const long long gain = dv > t2 ? bright_by_dv[dv] : dv < t ? dark_by_c[c] : 256;
            const long long z = clamp_ll(gain, -(1LL << 24), 1LL << 24) * r;
            const long long b = std::min(bm, 128LL);
            r = (b * ((dv - t) * d5 + z) + v * (128 - b) * 256) >> 15;
        }
        // 5.
        r = clamp_ll(r, 0, max);
        if (Wide)
            Z16_PixelHSV_tag::write_value(px, unsigned(r));
        else
            px[2] = static_cast<unsigned char>(r);
    }
}

// Whether an intermediate of the skin value pass can leave +-2^26, from
// bounds of the magnitudes at each held step (in doubles, judged against
// 2^25 to leave room for their rounding): samples within 0 .. max, bytes
// within 0 .. 255, the pull's quotient within |pull|.
bool skin_value_held(const SkinValueConstants& kc, long long w9, long long w10, long long m2k, long long m3k,
                     long long max, long long L)
{
    auto mag = [](long long v) { return std::fabs(double(v)); };
    const double V = double(max), T = std::max(V, mag(kc.target)), limit = double(1 << 25);
    const double a = 256 + mag(kc.d8), s = 256 + mag(kc.d9), u = 256 + mag(kc.d8);
    double r = ((u + s) * V + s * V + a * V) / 256 + 1;
    bool ok = r <= limit;
    const double q = mag(kc.pull) * 254;
    r = std::max(r, ((65535 + q) * r + q * T) / 65536 + 1);
    ok = ok && r <= limit;
    r = std::max(V, r + u * mag(kc.grain) * 128 * double(L) / 65536 + 1);
    ok = ok && r <= limit;
    const double factors[3] = {128 * std::max(mag(w9), mag(w10)) + 32640, 255 * mag(m2k) + 32768,
                               255 * mag(m3k) + 32768};
    for (double f : factors) {
        r = f * r / 32768 + 1;
        ok = ok && r <= limit;
    }
    return !ok;
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define SKIN_VALUE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SKIN_VALUE_CLONES
#endif

// Steps 2 to 5 of the 8-bit skin value pass in 32-bit lanes, for calls
// whose numbers keep every product within 32 bits (skin_value_narrow
// below): the same integers as skin_value_row<false, false>, so the same
// bytes. Every pixel computes each branch and selects (the results of
// untaken branches are bounded too), so that the loop runs in vector
// lanes. The table of the target pull's quotients (by c) has 256 entries;
// that of the levels' gains (held as in the wide kernel) 513: by dv (taken
// above t2), by c (taken below t), and 256 between the two.
struct SkinValueNarrow
{
    int b1, d0, d1, d2, d3, d5, d8, d9, target, t, t2;
    // The numbers of the pull's and the levels' quotients (the vector
    // kernel divides where the plain one reads the tables).
    int pull, d6, d7;
};

SKIN_VALUE_CLONES void skin_value_row_narrow(const SkinValueNarrow kc, const unsigned char* __restrict ra,
                                             const int* __restrict rms, const unsigned char* __restrict rbm,
                                             const unsigned char* __restrict rc, const unsigned char* __restrict rdv,
                                             const int* __restrict rgt, const int* __restrict rf9,
                                             const int* __restrict rf2, const int* __restrict rf3,
                                             unsigned char* __restrict drow, const int* __restrict pull_by_c,
                                             const int* __restrict gains, const int n)
{
    const int b1 = kc.b1, d0 = kc.d0, d1 = kc.d1, d2 = kc.d2, d3 = kc.d3, d5 = kc.d5, d8 = kc.d8, d9 = kc.d9;
    const int target = kc.target, t = kc.t, t2 = kc.t2;
    // Without b1 neither the smoothing nor the levels run: both masks read
    // as 0. (A zero pull tables every quotient as 0, which the pull skips.)
    const int gate = b1 ? 255 : 0;
    for (int i = 0; i < n; ++i) {
        // The whole pixel is read and written back with its value replaced
        // (a store without gaps runs in vector lanes).
        std::uint32_t px;
        std::memcpy(&px, drow + 4 * i, 4);
        // The smoothed skin's value read as its whole pixel too.
        std::uint32_t cpx;
        std::memcpy(&cpx, rc + 4 * i, 4);
        const int v = int((px >> 16) & 255u), c = int((cpx >> 16) & 255u), dv = rdv[i];
        const int m = std::min(gate, std::max(0, std::min(255, ra[i] + rms[i])));
        const int k = 256 - 2 * m;
        int a = std::max(0, std::min(256, k + 256 - (c <= v ? d0 : d1)));
        int s = std::max(-a, std::min(0, k - (dv < c ? d2 : d3)));
        s -= d9;
        a += d8;
        const int u = 256 - a;
        int r = ((u - s) * c + s * dv + a * v) >> 8;
        const int e = 2 * m - 256;
        const int q = pull_by_c[c] * e;
        const int pulled = ((65535 - q) * r + q * target) >> 16;
        r = e > 1 ? (q != 0 ? pulled : r) : r;
        r = r + ((u * rgt[i]) >> 16);
        r = std::max(r, 0);
        r = m != 0 ? r : v;
        r = (rf9[i] * r) >> 15;
        r = (rf2[i] * r) >> 15;
        r = (rf3[i] * r) >> 15;
        const int bm = std::min(gate, int(rbm[i]));
        const int b = std::min(bm, 128);
        int at = dv < t ? 256 + c : 512;
        at = dv > t2 ? dv : at;
        const int gain = gains[at];
        const int levels = (b * ((dv - t) * d5 + gain * r) + v * (128 - b) * 256) >> 15;
        r = bm != 0 ? levels : r;
        px = (px & 0xff00ffffu) | (std::uint32_t(std::max(0, std::min(255, r))) << 16);
        std::memcpy(drow + 4 * i, &px, 4);
    }
}

// Steps 2 to 5 of the 16-bit skin value pass in double lanes (AVX2, four
// pixels at once), for calls whose products all stay exact there
// (skin_value_bounded below): every integer of skin_value_row<true, false>
// is held exactly (below 2^52) and a shift right by k is the floor of the
// product with 2^-k, so the same integers and bytes. As in the narrow
// kernel every pixel computes each branch and selects. The tables: the
// pull's quotients by c (65,536), the levels' gains by dv, by c and 256
// (2 x 65,536 + 1, held as in the wide kernel); the factors' rows hold
// 32768 where a factor is absent. Returns how many pixels it did (a
// multiple of four; none without AVX2).
struct SkinValueDouble
{
    double gate, d0, d1, d2, d3, d5, d8, d9, grain_l, target, t;
    int t_int, t2_int;  // the thresholds t and t2, held within +-2^30
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SKIN_VALUE_AVX2_LANES 1
#define SKIN_VALUE_AVX2 __attribute__((target("avx2")))
SKIN_VALUE_AVX2 inline __m256d set(double v) { return _mm256_set1_pd(v); }
SKIN_VALUE_AVX2 inline __m256d load(const int* p)
{
    return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
SKIN_VALUE_AVX2 inline __m256d pick(__m256d no, __m256d yes, __m256d mask) { return _mm256_blendv_pd(no, yes, mask); }
// Four entries of a table (every lane taken).
SKIN_VALUE_AVX2 inline __m256d gather(const double* table, __m128i at)
{
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, at, all, 8);
}
SKIN_VALUE_AVX2 inline __m256d floor_by(__m256d x, double by)
{
    return _mm256_floor_pd(_mm256_mul_pd(x, _mm256_set1_pd(by)));
}

SKIN_VALUE_AVX2 int skin_value_row_double_avx2(const SkinValueDouble& kc, const int* rm, const int* rbm,
                                               const int* rc, const int* rdv, const int* rtex, const int* rf9,
                                               const int* rf2, const int* rf3, unsigned char* drow,
                                               const double* pulls, const double* gains, int n)
{
    const __m256d gate = set(kc.gate), d0 = set(kc.d0), d1 = set(kc.d1), d2 = set(kc.d2), d3 = set(kc.d3);
    const __m256d d5 = set(kc.d5), d8 = set(kc.d8), d9 = set(kc.d9), grain_l = set(kc.grain_l);
    const __m256d target = set(kc.target), t = set(kc.t), zero = _mm256_setzero_pd(), one = set(1.0);
    const __m128i t_int = _mm_set1_epi32(kc.t_int), t2_int = _mm_set1_epi32(kc.t2_int);
    const __m128i dark_base = _mm_set1_epi32(65536), middle = _mm_set1_epi32(131072);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(drow + 4 * i));
        const __m128i ci = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rc + i));
        const __m128i dvi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rdv + i));
        const __m256d v = _mm256_cvtepi32_pd(_mm_srli_epi32(px, 16)), c = _mm256_cvtepi32_pd(ci);
        const __m256d dv = _mm256_cvtepi32_pd(dvi);
        const __m256d m = _mm256_min_pd(gate, _mm256_max_pd(zero, _mm256_min_pd(set(255.0), load(rm + i))));
        const __m256d k = _mm256_sub_pd(set(256.0), _mm256_add_pd(m, m));
        __m256d a = _mm256_sub_pd(_mm256_add_pd(k, set(256.0)), pick(d1, d0, _mm256_cmp_pd(c, v, _CMP_LE_OQ)));
        a = _mm256_max_pd(zero, _mm256_min_pd(set(256.0), a));
        __m256d s = _mm256_sub_pd(k, pick(d3, d2, _mm256_cmp_pd(dv, c, _CMP_LT_OQ)));
        s = _mm256_max_pd(_mm256_sub_pd(zero, a), _mm256_min_pd(zero, s));
        s = _mm256_sub_pd(s, d9);
        a = _mm256_add_pd(a, d8);
        const __m256d u = _mm256_sub_pd(set(256.0), a);
        __m256d r = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(u, s), c), _mm256_mul_pd(s, dv)),
                                  _mm256_mul_pd(a, v));
        r = floor_by(r, 1.0 / 256);
        const __m256d e = _mm256_sub_pd(_mm256_add_pd(m, m), set(256.0));
        const __m256d q = _mm256_mul_pd(gather(pulls, ci), e);
        const __m256d pulled = floor_by(
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(set(65535.0), q), r), _mm256_mul_pd(q, target)), 1.0 / 65536);
        r = pick(r, pulled,
                 _mm256_and_pd(_mm256_cmp_pd(e, one, _CMP_GT_OQ), _mm256_cmp_pd(q, zero, _CMP_NEQ_OQ)));
        const __m256d tex = _mm256_sub_pd(load(rtex + i), set(128.0));
        r = _mm256_add_pd(r, floor_by(_mm256_mul_pd(_mm256_mul_pd(u, grain_l), tex), 1.0 / 65536));
        r = _mm256_max_pd(r, zero);
        r = pick(v, r, _mm256_cmp_pd(m, zero, _CMP_NEQ_OQ));
        r = floor_by(_mm256_mul_pd(load(rf9 + i), r), 1.0 / 32768);
        r = floor_by(_mm256_mul_pd(load(rf2 + i), r), 1.0 / 32768);
        r = floor_by(_mm256_mul_pd(load(rf3 + i), r), 1.0 / 32768);
        const __m256d bm = _mm256_min_pd(gate, load(rbm + i));
        const __m256d b = _mm256_min_pd(bm, set(128.0));
        // The gain's entry: by dv above t2, by c below t, else 256.
        __m128i at = _mm_blendv_epi8(middle, _mm_add_epi32(dark_base, ci), _mm_cmpgt_epi32(t_int, dvi));
        at = _mm_blendv_epi8(at, dvi, _mm_cmpgt_epi32(dvi, t2_int));
        const __m256d gain = gather(gains, at);
        const __m256d level_sum = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(dv, t), d5), _mm256_mul_pd(gain, r));
        const __m256d levels =
            floor_by(_mm256_add_pd(_mm256_mul_pd(b, level_sum),
                                   _mm256_mul_pd(_mm256_mul_pd(v, _mm256_sub_pd(set(128.0), b)), set(256.0))),
                     1.0 / 32768);
        r = pick(r, levels, _mm256_cmp_pd(bm, zero, _CMP_NEQ_OQ));
        r = _mm256_max_pd(zero, _mm256_min_pd(set(65535.0), r));
        const __m128i out = _mm_slli_epi32(_mm256_cvttpd_epi32(r), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(drow + 4 * i),
                         _mm_or_si128(_mm_and_si128(px, _mm_set1_epi32(0xffff)), out));
    }
    return i;
}

bool skin_value_has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// skin_value_row_narrow eight pixels at once in 32-bit lanes written out
// (the same integers, wrapping nowhere by the call's bounds); returns how
// many pixels it did (a multiple of eight).
SKIN_VALUE_AVX2 inline __m256i set8(int v) { return _mm256_set1_epi32(v); }
SKIN_VALUE_AVX2 inline __m256i bytes8(const unsigned char* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
SKIN_VALUE_AVX2 inline __m256i ints8(const int* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
SKIN_VALUE_AVX2 inline __m256i gather8(const int* table, __m256i at)
{
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), table, at, _mm256_set1_epi32(-1), 4);
}
SKIN_VALUE_AVX2 inline __m256i mul8(__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }
// The integer quotient n / d (truncated) for |n| < 2^24 and 0 < d < 2^24,
// both exact in floats: the rounded quotient lies nearer to n / d than
// 1 / d, the least distance from n / d to an integer it is not, so its
// truncation is that of n / d.
SKIN_VALUE_AVX2 inline __m256i quotient(__m256 n, __m256i d)
{
    return _mm256_cvttps_epi32(_mm256_div_ps(n, _mm256_cvtepi32_ps(d)));
}

// M2 and M3 as the kernel reads them itself: one byte a pixel over the
// whole chunk, their weights in the strength (>> 8) and their factors'
// multipliers.
struct SkinValueLanes
{
    const unsigned char *f2 = nullptr, *f3 = nullptr;
    int w2 = 0, w3 = 0, m2k = 0, m3k = 0;
};

// Lane2, Lane3: M2, M3 read from their bytes (strength and factor in the
// lanes) rather than from the strength and factor rows; F9: M9's (or
// M10's) factor row has a factor other than 32768; RowM: the strength row
// holds other features. The sums and products are rearranged where that
// keeps every integer: ((u - s) c + s dv + a v) >> 8 with u = 256 - a is
// c + ((a (v - c) + s (dv - c)) >> 8); the pull's ((65535 - q) r + q i1)
// >> 16 is r + ((q (i1 - r) - r) >> 16); the levels' (b z' + v (128 - b)
// 256) >> 15 is v + ((b (z' - 256 v)) >> 15); the magnitudes of each lie
// within those the bounds judged.
// The levels step both integer kernels share, eight pixels at a time: the
// mask m (the masks' sum clamped to 0..255 and held under the gate), the
// weights a ((512 - d0 or d1) - 2m, held in 0..256, plus d8) and s ((256 -
// d2 or d3) - 2m, held between -a and 0, less d9), the stepped value
// r = c + (a (v - c) + s (dv - c)) >> 8, u = 256 - a and e = 2m - 256.
struct LevelsConsts
{
    __m256i gate, a_lo, a_hi, s_lo, s_hi, d8, d9;
    template <class Kc>
    SKIN_VALUE_AVX2 explicit LevelsConsts(const Kc& kc)
        : gate(_mm256_set1_epi32(kc.b1 ? 255 : 0)), a_lo(_mm256_set1_epi32(512 - kc.d0)),
          a_hi(_mm256_set1_epi32(512 - kc.d1)), s_lo(_mm256_set1_epi32(256 - kc.d2)),
          s_hi(_mm256_set1_epi32(256 - kc.d3)), d8(_mm256_set1_epi32(kc.d8)), d9(_mm256_set1_epi32(kc.d9))
    {
    }
};

struct LevelsStep
{
    __m256i m, u, r, e;
};

SKIN_VALUE_AVX2 inline __attribute__((always_inline)) LevelsStep levels_step(const LevelsConsts& k, __m256i sum,
                                                                            __m256i v, __m256i c, __m256i dv)
{
    const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi32(255), c256 = _mm256_set1_epi32(256);
    const __m256i m = _mm256_min_epi32(k.gate, _mm256_max_epi32(zero, _mm256_min_epi32(c255, sum)));
    const __m256i m2 = _mm256_add_epi32(m, m);
    __m256i a = _mm256_sub_epi32(_mm256_blendv_epi8(k.a_lo, k.a_hi, _mm256_cmpgt_epi32(c, v)), m2);
    a = _mm256_max_epi32(zero, _mm256_min_epi32(c256, a));
    __m256i s = _mm256_sub_epi32(_mm256_blendv_epi8(k.s_hi, k.s_lo, _mm256_cmpgt_epi32(c, dv)), m2);
    s = _mm256_max_epi32(_mm256_sub_epi32(zero, a), _mm256_min_epi32(zero, s));
    s = _mm256_sub_epi32(s, k.d9);
    a = _mm256_add_epi32(a, k.d8);
    const __m256i av = _mm256_mullo_epi32(a, _mm256_sub_epi32(v, c));
    const __m256i sdv = _mm256_mullo_epi32(s, _mm256_sub_epi32(dv, c));
    const __m256i r = _mm256_add_epi32(c, _mm256_srai_epi32(_mm256_add_epi32(av, sdv), 8));
    return {m, _mm256_sub_epi32(c256, a), r, _mm256_sub_epi32(m2, c256)};
}

template <bool Lane2, bool Lane3, bool F9, bool RowM>
SKIN_VALUE_AVX2 int skin_value_row_narrow_avx2(const SkinValueNarrow& kc, const SkinValueLanes& ln,
                                               const unsigned char* ra, const int* rms, const unsigned char* rbm,
                                               const unsigned char* rc, const unsigned char* rdv, const int* rgt,
                                               const int* rf9, const int* rf2, const int* rf3, unsigned char* drow,
                                               const int* /*pulls*/, const int* /*gains*/, int n)
{
    // The quotients are divided here, not read from the tables.
    const __m256i gate = set8(kc.b1 ? 255 : 0);
    const LevelsConsts lc(kc);
    const __m256i d5 = set8(kc.d5);
    const __m256i target = set8(kc.target), t = set8(kc.t), t2 = set8(kc.t2), zero = _mm256_setzero_si256();
    const __m256i c255 = set8(255), c256 = set8(256), c128 = set8(128), one = set8(1), c32768 = set8(32768);
    const __m256i w2 = set8(ln.w2), w3 = set8(ln.w3), m2k = set8(ln.m2k), m3k = set8(ln.m3k);
    const __m256i c250 = set8(250), c8 = set8(8), c1024 = set8(1024);
    const __m256 pull_n = _mm256_set1_ps(float(250LL * kc.pull)),
                 bright_n = _mm256_set1_ps(float((long long)kc.d6 * kc.t2)),
                 dark_n = _mm256_set1_ps(float((long long)kc.d7 * kc.t));
    const __m256i bright_k = set8(256 - kc.d6), dark_k = set8(256 - kc.d7);
    // Byte 2 of each pixel to the low byte of its lane; the value's byte.
    const __m256i value_byte = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1,
                                                -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
    const __m256i value_mask = set8(0x00ff0000);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i px = ints8(reinterpret_cast<const int*>(drow + 4 * i));
        const __m256i v = _mm256_shuffle_epi8(px, value_byte);
        const __m256i c = _mm256_shuffle_epi8(ints8(reinterpret_cast<const int*>(rc + 4 * i)), value_byte);
        const __m256i dv = bytes8(rdv + i);
        __m256i sum = bytes8(ra + i);
        if (RowM)
            sum = _mm256_add_epi32(sum, ints8(rms + i));
        __m256i f2 = c32768, f3 = c32768;
        if (Lane2) {
            const __m256i b2 = bytes8(ln.f2 + i);
            sum = _mm256_add_epi32(sum, _mm256_srai_epi32(mul8(b2, w2), 8));
            f2 = _mm256_add_epi32(mul8(b2, m2k), c32768);
        } else {
            f2 = ints8(rf2 + i);
        }
        if (Lane3) {
            const __m256i b3 = bytes8(ln.f3 + i);
            sum = _mm256_add_epi32(sum, _mm256_srai_epi32(mul8(b3, w3), 8));
            f3 = _mm256_add_epi32(mul8(b3, m3k), c32768);
        } else {
            f3 = ints8(rf3 + i);
        }
        const LevelsStep st = levels_step(lc, sum, v, c, dv);
        const __m256i m = st.m, u = st.u, e = st.e;
        __m256i r = st.r;
        // The pull's quotient by c: (pull 250) / ((i1 - c)^2 + 250).
        const __m256i tc = _mm256_sub_epi32(target, c);
        const __m256i q = mul8(quotient(pull_n, _mm256_add_epi32(mul8(tc, tc), c250)), e);
        const __m256i pulled = _mm256_add_epi32(
            r, _mm256_srai_epi32(_mm256_sub_epi32(mul8(q, _mm256_sub_epi32(target, r)), r), 16));
        const __m256i take = _mm256_andnot_si256(_mm256_cmpeq_epi32(q, zero), _mm256_cmpgt_epi32(e, one));
        r = _mm256_blendv_epi8(r, pulled, take);
        r = _mm256_add_epi32(r, _mm256_srai_epi32(mul8(u, ints8(rgt + i)), 16));
        r = _mm256_max_epi32(r, zero);
        r = _mm256_blendv_epi8(r, v, _mm256_cmpeq_epi32(m, zero));
        if (F9)
            r = _mm256_srai_epi32(mul8(ints8(rf9 + i), r), 15);
        r = _mm256_srai_epi32(mul8(f2, r), 15);
        r = _mm256_srai_epi32(mul8(f3, r), 15);
        const __m256i bm = _mm256_min_epi32(gate, bytes8(rbm + i));
        const __m256i b = _mm256_min_epi32(bm, c128);
        // The gain: by dv above t2 ((d6 t2) / (dv + 1) + 256 - d6), by c
        // below t (the least of (d7 t) / (c + 8) + 256 - d7 and 1024), else
        // 256.
        const __m256i bright = _mm256_cmpgt_epi32(dv, t2), dark = _mm256_cmpgt_epi32(t, dv);
        __m256i gain = quotient(_mm256_blendv_ps(dark_n, bright_n, _mm256_castsi256_ps(bright)),
                                _mm256_blendv_epi8(_mm256_add_epi32(c, c8), _mm256_add_epi32(dv, one), bright));
        gain = _mm256_add_epi32(gain, _mm256_blendv_epi8(dark_k, bright_k, bright));
        gain = _mm256_blendv_epi8(_mm256_min_epi32(gain, c1024), gain, bright);
        gain = _mm256_blendv_epi8(_mm256_blendv_epi8(c256, gain, dark), gain, bright);
        const __m256i level_sum = _mm256_add_epi32(mul8(_mm256_sub_epi32(dv, t), d5), mul8(gain, r));
        const __m256i levels = _mm256_add_epi32(
            v, _mm256_srai_epi32(mul8(b, _mm256_sub_epi32(level_sum, _mm256_slli_epi32(v, 8))), 15));
        r = _mm256_blendv_epi8(levels, r, _mm256_cmpeq_epi32(bm, zero));
        r = _mm256_max_epi32(zero, _mm256_min_epi32(c255, r));
        const __m256i out = _mm256_blendv_epi8(px, _mm256_slli_epi32(r, 16), value_mask);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(drow + 4 * i), out);
    }
    return i;
}

typedef int (*SkinValueLanesKernel)(const SkinValueNarrow&, const SkinValueLanes&, const unsigned char*, const int*,
                                    const unsigned char*, const unsigned char*, const unsigned char*, const int*,
                                    const int*, const int*, const int*, unsigned char*, const int*, const int*, int);

// The kernel for the features of a chunk.
SkinValueLanesKernel skin_value_lanes_kernel(bool lane2, bool lane3, bool f9, bool row_m)
{
    static const SkinValueLanesKernel kernels[16] = {
        skin_value_row_narrow_avx2<false, false, false, false>, skin_value_row_narrow_avx2<false, false, false, true>,
        skin_value_row_narrow_avx2<false, false, true, false>,  skin_value_row_narrow_avx2<false, false, true, true>,
        skin_value_row_narrow_avx2<false, true, false, false>,  skin_value_row_narrow_avx2<false, true, false, true>,
        skin_value_row_narrow_avx2<false, true, true, false>,   skin_value_row_narrow_avx2<false, true, true, true>,
        skin_value_row_narrow_avx2<true, false, false, false>,  skin_value_row_narrow_avx2<true, false, false, true>,
        skin_value_row_narrow_avx2<true, false, true, false>,   skin_value_row_narrow_avx2<true, false, true, true>,
        skin_value_row_narrow_avx2<true, true, false, false>,   skin_value_row_narrow_avx2<true, true, false, true>,
        skin_value_row_narrow_avx2<true, true, true, false>,    skin_value_row_narrow_avx2<true, true, true, true>,
    };
    return kernels[(lane2 ? 8 : 0) + (lane3 ? 4 : 0) + (f9 ? 2 : 0) + (row_m ? 1 : 0)];
}

// Steps 2 to 5 of the 16-bit skin value pass in 32-bit lanes (AVX2, eight
// pixels at once), for calls whose numbers keep every product below 2^31
// once the wide ones are split (skin_value_split_bounded below): the same
// integers as skin_value_row<true, false>, so the same bytes. A product
// x y taken >> k with y = yh 2^k + yl (yh = y >> k, yl = y & (2^k - 1)) is
// x yh + ((x yl) >> k), exactly; so are the pull's q (i1 - r) with
// q = P e (P the table's quotient by c, e = 2m - 256, taken when e > 1 and
// P != 0): P (Z >> 16) + ((P (Z & 65535) - r) >> 16) for Z = e (i1 - r),
// the grain's u G (G = grain 257 (T - 128)), the factors' f r and the
// levels' b (z' - 256 v), arranged as in the 8-bit vector kernel. The
// tables: the pull's quotients by c and the levels' gains (by dv, by c,
// 256), in 32 bits. Returns how many pixels it did (a multiple of eight).
struct SkinValueWide
{
    int b1, d0, d1, d2, d3, d5, d8, d9, grain_l, target, t, t2;
};

SKIN_VALUE_AVX2 inline __m256i split_mul(__m256i x, __m256i y, int k)
{
    const __m256i low = _mm256_and_si256(y, _mm256_set1_epi32((1 << k) - 1));
    return _mm256_add_epi32(_mm256_mullo_epi32(x, _mm256_srai_epi32(y, k)),
                            _mm256_srai_epi32(_mm256_mullo_epi32(x, low), k));
}

// The maps' samples as the kernel reads them: rows of ints (the strength
// with A and every feature, the levels mask, c, dv), or with Direct the
// masks' bytes, the smoothed skin's pixels (value in bytes 2 and 3) and the
// detail's levels (two bytes, or one times 257) in place, the strength row
// then holding the features other than M2 and M3 (read from their bytes as
// in the 8-bit vector kernel) when RowM.
struct SkinValueWideRows
{
    const int *m, *bm, *c, *dv, *tex, *f9, *f2, *f3;
    const unsigned char *a, *b, *cpx, *d;
};

template <bool Direct, bool D16, bool Lane2, bool Lane3, bool F9, bool RowM>
SKIN_VALUE_AVX2 int skin_value_row_wide_avx2(const SkinValueWide& kc, const SkinValueLanes& ln,
                                             const SkinValueWideRows& rw, unsigned char* drow, const int* pulls,
                                             const int* gains, int n)
{
    const int *const rm = rw.m, *const rbm = rw.bm, *const rc = rw.c, *const rdv = rw.dv, *const rtex = rw.tex;
    const int *const rf9 = rw.f9, *const rf2 = rw.f2, *const rf3 = rw.f3;
    const __m256i w2 = _mm256_set1_epi32(ln.w2), w3 = _mm256_set1_epi32(ln.w3);
    const __m256i m2k = _mm256_set1_epi32(ln.m2k), m3k = _mm256_set1_epi32(ln.m3k), c32768 = _mm256_set1_epi32(32768);
    const __m256i gate = _mm256_set1_epi32(kc.b1 ? 255 : 0);
    const LevelsConsts lc(kc);
    const __m256i d5 = _mm256_set1_epi32(kc.d5);
    const __m256i grain_l = _mm256_set1_epi32(kc.grain_l), target = _mm256_set1_epi32(kc.target);
    const __m256i t = _mm256_set1_epi32(kc.t), t2 = _mm256_set1_epi32(kc.t2), zero = _mm256_setzero_si256();
    const __m256i c128 = _mm256_set1_epi32(128);
    const __m256i one = _mm256_set1_epi32(1), low16 = _mm256_set1_epi32(0xffff), vmax = _mm256_set1_epi32(65535);
    const __m256i dark_base = _mm256_set1_epi32(65536), middle = _mm256_set1_epi32(131072);
    const __m256i all = _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drow + 4 * i));
        const __m256i v = _mm256_srli_epi32(px, 16);
        __m256i c, dv, sum, f2 = c32768, f3 = c32768;
        if (Direct) {
            c = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rw.cpx + 4 * i)), 16);
            if (D16) {
                dv = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rw.d + 2 * i)));
            } else {
                const __m256i d8 = bytes8(rw.d + i);
                dv = _mm256_add_epi32(_mm256_slli_epi32(d8, 8), d8);
            }
            sum = bytes8(rw.a + i);
            if (RowM)
                sum = _mm256_add_epi32(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rm + i)));
            if (Lane2) {
                const __m256i b2 = bytes8(ln.f2 + i);
                sum = _mm256_add_epi32(sum, _mm256_srai_epi32(_mm256_mullo_epi32(b2, w2), 8));
                f2 = _mm256_add_epi32(_mm256_mullo_epi32(b2, m2k), c32768);
            }
            if (Lane3) {
                const __m256i b3 = bytes8(ln.f3 + i);
                sum = _mm256_add_epi32(sum, _mm256_srai_epi32(_mm256_mullo_epi32(b3, w3), 8));
                f3 = _mm256_add_epi32(_mm256_mullo_epi32(b3, m3k), c32768);
            }
        } else {
            c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rc + i));
            dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rdv + i));
            sum = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rm + i));
        }
        if (!Lane2)
            f2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rf2 + i));
        if (!Lane3)
            f3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rf3 + i));
        const LevelsStep st = levels_step(lc, sum, v, c, dv);
        const __m256i m = st.m, u = st.u, e = st.e;
        __m256i r = st.r;
        const __m256i pq = _mm256_mask_i32gather_epi32(zero, pulls, c, all, 4);
        const __m256i z = _mm256_mullo_epi32(e, _mm256_sub_epi32(target, r));
        const __m256i pulled = _mm256_add_epi32(
            _mm256_add_epi32(r, _mm256_mullo_epi32(pq, _mm256_srai_epi32(z, 16))),
            _mm256_srai_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(pq, _mm256_and_si256(z, low16)), r), 16));
        const __m256i take = _mm256_andnot_si256(_mm256_cmpeq_epi32(pq, zero), _mm256_cmpgt_epi32(e, one));
        r = _mm256_blendv_epi8(r, pulled, take);
        const __m256i g = _mm256_mullo_epi32(
            grain_l, _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rtex + i)), c128));
        r = _mm256_add_epi32(r, split_mul(u, g, 16));
        r = _mm256_max_epi32(r, zero);
        r = _mm256_blendv_epi8(r, v, _mm256_cmpeq_epi32(m, zero));
        if (F9)
            r = split_mul(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rf9 + i)), r, 15);
        r = split_mul(f2, r, 15);
        r = split_mul(f3, r, 15);
        const __m256i bm = _mm256_min_epi32(
            gate, Direct ? bytes8(rw.b + i) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rbm + i)));
        const __m256i b = _mm256_min_epi32(bm, c128);
        // The gain's entry: by dv above t2, by c below t, else 256.
        __m256i at = _mm256_blendv_epi8(middle, _mm256_add_epi32(dark_base, c), _mm256_cmpgt_epi32(t, dv));
        at = _mm256_blendv_epi8(at, dv, _mm256_cmpgt_epi32(dv, t2));
        const __m256i gain = _mm256_mask_i32gather_epi32(zero, gains, at, all, 4);
        const __m256i y = _mm256_sub_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(dv, t), d5), _mm256_mullo_epi32(gain, r)),
            _mm256_slli_epi32(v, 8));
        const __m256i levels = _mm256_add_epi32(v, split_mul(b, y, 15));
        r = _mm256_blendv_epi8(levels, r, _mm256_cmpeq_epi32(bm, zero));
        r = _mm256_max_epi32(zero, _mm256_min_epi32(vmax, r));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(drow + 4 * i),
                            _mm256_or_si256(_mm256_and_si256(px, low16), _mm256_slli_epi32(r, 16)));
    }
    return i;
}


typedef int (*SkinValueWideKernel)(const SkinValueWide&, const SkinValueLanes&, const SkinValueWideRows&,
                                   unsigned char*, const int*, const int*, int);

// The 16-bit kernel reading the maps in place, for the detail's depth and
// the features of a chunk.
template <bool D16, bool Lane2, bool Lane3>
SkinValueWideKernel skin_value_wide_direct(bool f9, bool row_m)
{
    static const SkinValueWideKernel kernels[4] = {
        skin_value_row_wide_avx2<true, D16, Lane2, Lane3, false, false>,
        skin_value_row_wide_avx2<true, D16, Lane2, Lane3, false, true>,
        skin_value_row_wide_avx2<true, D16, Lane2, Lane3, true, false>,
        skin_value_row_wide_avx2<true, D16, Lane2, Lane3, true, true>,
    };
    return kernels[(f9 ? 2 : 0) + (row_m ? 1 : 0)];
}

SkinValueWideKernel skin_value_wide_kernel(bool direct, bool d16, bool lane2, bool lane3, bool f9, bool row_m)
{
    if (!direct)
        return skin_value_row_wide_avx2<false, false, false, false, true, true>;
    typedef SkinValueWideKernel (*Pick)(bool, bool);
    static const Pick picks[8] = {
        skin_value_wide_direct<false, false, false>, skin_value_wide_direct<false, false, true>,
        skin_value_wide_direct<false, true, false>,  skin_value_wide_direct<false, true, true>,
        skin_value_wide_direct<true, false, false>,  skin_value_wide_direct<true, false, true>,
        skin_value_wide_direct<true, true, false>,   skin_value_wide_direct<true, true, true>,
    };
    return picks[(d16 ? 4 : 0) + (lane2 ? 2 : 0) + (lane3 ? 1 : 0)](f9, row_m);
}
#endif

// A feature's share of the strength, out[i] += (byte i of the feature
// times w) >> shift, and a multiplicative feature's factors, out[i] = byte
// i times mk + 32768, from bytes bpp apart; in 32 bits (a weight lies
// within +-2^20, a byte times it within 2^28).
SKIN_VALUE_CLONES void add_feature_strength(int* __restrict out, const unsigned char* __restrict in, int bpp,
                                            int count, int w, int shift)
{
    if (bpp == 1)
        for (int i = 0; i < count; ++i)
            out[i] += (in[i] * w) >> shift;
    else
        for (int i = 0; i < count; ++i)
            out[i] += (in[(long long)i * bpp] * w) >> shift;
}

SKIN_VALUE_CLONES void feature_factors(int* __restrict out, const unsigned char* __restrict in, int bpp, int count,
                                       int mk)
{
    if (bpp == 1)
        for (int i = 0; i < count; ++i)
            out[i] = in[i] * mk + 32768;
    else
        for (int i = 0; i < count; ++i)
            out[i] = in[(long long)i * bpp] * mk + 32768;
}

// Whether every product of skin_value_row_narrow (V 255, L 1, limit 2^30:
// 32 bits) or skin_value_row_double (V 65535, L 257, limit 2^52: exact in
// doubles) stays within the limit for any samples (values, c and dv within
// 0 .. V, masks within 0 .. 255 once clamped, the texture's byte within
// 0 .. 255) and any branch: bounds of the magnitudes in doubles.
bool skin_value_bounded(const SkinValueConstants& kc, long long w9, long long w10, long long m2k, long long m3k,
                        long long pull_max, long long gain_max, double V, double L, double limit)
{
    auto mag = [](long long v) { return std::fabs(double(v)); };
    const double T = std::max(V, mag(kc.target));
    bool ok = true;
    auto within = [&](double p) { ok = ok && p <= limit; };
    const double a = 256 + mag(kc.d8), s = 256 + mag(kc.d9), u = 256 + mag(kc.d8);
    for (long long d : {kc.d0, kc.d1, kc.d2, kc.d3})
        within(mag(d) + 1024);
    within((u + s) * V + s * V + a * V);
    double r = ((u + s) * V + s * V + a * V) / 256 + 1;
    const double q = mag(pull_max) * 256;
    within(q);
    within((65535 + q) * r + q * T);
    r = std::max(r, ((65535 + q) * r + q * T) / 65536 + 1);
    within(u * mag(kc.grain) * 128 * L);
    r = std::max(V, r + u * mag(kc.grain) * 128 * L / 65536 + 1);
    const double factors[3] = {128 * std::max(mag(w9), mag(w10)) + 32768, 255 * mag(m2k) + 32768,
                               255 * mag(m3k) + 32768};
    for (double f : factors) {
        within(f * r);
        r = f * r / 32768 + 1;
    }
    const double levels = (V + mag(kc.t)) * mag(kc.d5) + std::max(256.0, mag(gain_max)) * r;
    within(128 * levels + V * 128 * 256);
    return ok;
}

// Whether every product of skin_value_row_wide_avx2 stays within 32 bits
// (below 2^31 - 2^16, room for the bounds' rounding) for
// any samples (values, c and dv within 0 .. 65535, masks within 0 .. 255
// once clamped, the texture's byte within 0 .. 255) and any branch, with
// the wide products split as there: bounds of the magnitudes in doubles.
bool skin_value_split_bounded(const SkinValueConstants& kc, long long w9, long long w10, long long m2k,
                              long long m3k, long long pull_max, long long gain_max)
{
    auto mag = [](long long v) { return std::fabs(double(v)); };
    const double V = 65535, limit = 2147483648.0 - 65536.0, T = std::max(V, mag(kc.target));
    bool ok = true;
    auto within = [&](double p) { ok = ok && p <= limit; };
    for (long long d : {kc.d0, kc.d1, kc.d2, kc.d3})
        within(mag(d) + 1024);
    const double a = 256 + mag(kc.d8), s = 256 + mag(kc.d9), u = 256 + mag(kc.d8);
    within((a + s) * V);
    double r = V + (a + s) * V / 256 + 1;
    // The pull: Z = e (i1 - r), then P times its two parts.
    const double z = 256 * (T + r), zh = z / 65536 + 1, p = mag(pull_max);
    within(z);
    within(p * 65535 + r);
    within(p * zh);
    r = r + p * zh + (p * 65535 + r) / 65536 + 1;
    // The grain: G, then u times its two parts.
    const double g = mag(kc.grain) * 257 * 128;
    within(g);
    within(u * 65535);
    within(u * (g / 65536 + 1));
    r = std::max(V, r + u * (g / 65536 + 1) + u + 1);
    const double factors[3] = {128 * std::max(mag(w9), mag(w10)) + 32768, 255 * mag(m2k) + 32768,
                               255 * mag(m3k) + 32768};
    for (double f : factors) {
        within(f * 32767);
        within(f * (r / 32768 + 1));
        r = f * (r / 32768 + 1) + f + 1;
    }
    const double gain = std::max(256.0, mag(gain_max));
    within(gain * r);
    const double y = (V + mag(kc.t)) * mag(kc.d5) + gain * r + 256 * V;
    within(y);
    within(128 * 32767);
    within(128 * (y / 32768 + 1));
    within(mag(kc.t) + V);
    within(mag(kc.t2) + V);
    within(mag(kc.grain) * 257);
    return ok;
}

}  // namespace

void B3PixelOps::process_value(const ZGeneralPixelMap* a_map, const ZGeneralPixelMap* b_map,
                               const ZGeneralPixelMap* c_map, const ZGeneralPixelMap* d_map, ZGeneralPixelMap*& dst,
                               const ZIntRect& rect, const ZIntRect& frame, const SkinValueParams& prm,
                               const ZGeneralPixelMap* tile, const FeatureMap features[9])
{
    if (!tile_ok(tile, "process_value") || !hsv_ok(dst) || !features)
        return;
    const Area ar(rect, frame, dst);
    if (ar.empty())
        return;
    const bool wide = dst->inq_pixelformat() != zpf_bgra8;
    // The smoothed skin's value indexes tables of the destination's depth:
    // a 16-bit C under an 8-bit destination would read past them.
    if (!wide && c_map && !c_map->inq_is_empty() && c_map->inq_bytes_per_pixel() >= 4 &&
        c_map->inq_pixelformat() != zpf_bgra8) {
        VWarn("B3PixelOps::process_value -- the smoothed skin map is 16-bit under an 8-bit destination\n");
        return;
    }
    const long long L = wide ? 257 : 1, max = wide ? 65535 : 255;
    const double* d = prm.d;
    // Feature order of the strength and their weights: M2, M3, M7, M8, M4,
    // M5 (>> 8), M6 (>> 7); features[k] is M(k + 2).
    const int order[7] = {0, 1, 5, 6, 2, 3, 4};
    const long long weights[7] = {fixed(d[14], 255), fixed(d[15], 255), fixed(d[21], 255), fixed(d[22], 255),
                                  fixed(d[16], 255), fixed(d[17], 255), fixed(d[18], 255)};
    const long long w9 = fixed(d[23], 255), w10 = fixed(d[24], 255);
    const long long m2k = fixed(d[19], 40), m3k = fixed(d[20], 40);
    const long long d0 = fixed(d[0], 256), d1 = fixed(d[1], 256), d2 = fixed(d[2], 256), d3 = fixed(d[3], 256);
    const long long d8 = fixed(d[8], 512);
    const long long d9 = fixed((d[9] + 1.0) * double(d8), 0.5);
    const long long grain = fixed(d[11] * 256.0 + 256.0, 1.0);
    // The target held within +-2^20 levels, as the parameters' numbers,
    // so that its square in the pull's table stays within 64 bits.
    const long long pull = fixed(d[12], 255), target = clamp_ll(prm.i1, -(1LL << 20), 1LL << 20) * L;
    const long long d5 = fixed(d[5], 128), d6 = fixed(d[6], 128), d7 = fixed(d[7], 128);
    const long long t = fixed(d[10], 1.0) * L, t2 = (t * 18) / 16;
    // The per-level quotients of the target pull (by c) and the levels'
    // gains (by dv and by c), shared by the calls (bands) with the same
    // numbers.
    const std::shared_ptr<const SkinValueTables> tables =
        skin_value_tables(wide).get({pull, target, d6, d7, t, L}, [&] {
            return SkinValueTables::s_build(pull, target, d6, d7, t, L, max);
        });
    const long long* const pull_by_c = tables->pull_by_c.data();
    // A row at a time, in chunks of columns whose buffers stay in the first
    // level cache: the maps' samples, the strength with its features, the
    // texture and the multiplicative features' factors are gathered into
    // buffers first (a factor of 32768 under >> 15 leaves r as it is, for a
    // pixel without that feature), then every pixel is worked from them.
    const RowReader a_row(a_map, RowReader::mask), b_row(b_map, RowReader::mask), c_row(c_map, RowReader::hsv),
        d_row(d_map, wide ? RowReader::level16 : RowReader::level8);
    const int n = ar.x1 - ar.x0;
    const int chunk = std::min(n, 512);
    const size_t un = static_cast<size_t>(chunk);
    std::vector<int> row_m(un), row_bm(un), row_c(un), row_dv(un), row_tex(un);
    std::vector<int> row_f9(un, 32768), row_f2(un), row_f3(un);
    std::vector<unsigned char> bytes_a(un), bytes_b(un), bytes_d(un), bytes_c(4 * un), lane_f2(un), lane_f3(un);
    std::vector<const unsigned char*> tile_rows(size_t(tile->inq_width()));
    const long long tw = tile->inq_width();
    for (long long k = 0; k < tw; ++k)
        tile_rows[size_t(k)] = tile->inq_pixel(0, int(k));
    const bool any_m9 = w9 != 0 || w10 != 0;
    const SkinValueConstants kc{prm.b1, d0, d1, d2, d3, d5, d8, d9, grain, pull, target, t, t2,
                                pull_by_c, tables->bright_by_dv.data(), tables->dark_by_c.data()};
    const bool hold = skin_value_held(kc, w9, w10, m2k, m3k, max, L);
    // 8 bits with every product within 32 bits (the usual parameters): the
    // vector kernel, from the tables in 32 bits.
    const bool narrow = !wide && !hold &&
                        skin_value_bounded(kc, w9, w10, m2k, m3k, tables->pull_max, tables->gain_max, 255, 1,
                                           double(1 << 30));
    // 16 bits with every product exact in doubles: the kernel in double
    // lanes.
    const bool exact_double = wide && !hold &&
                              skin_value_bounded(kc, w9, w10, m2k, m3k, tables->pull_max, tables->gain_max, 65535,
                                                 257, std::ldexp(1.0, 52));
    // 16 bits with every product within 32 bits once split: the kernel in
    // 32-bit lanes (else in double lanes where those are exact).
    const bool split_int = wide && !hold &&
                           skin_value_split_bounded(kc, w9, w10, m2k, m3k, tables->pull_max, tables->gain_max);
    const SkinValueWide wk{prm.b1 ? 1 : 0, int(d0), int(d1), int(d2), int(d3), int(d5), int(d8), int(d9),
                           int(grain * 257), int(target), int(t), int(t2)};
    const SkinValueDouble dk{prm.b1 ? 255.0 : 0.0, double(d0), double(d1), double(d2), double(d3),
                             double(d5), double(d8), double(d9), double(grain * L), double(target),
                             double(t), int(clamp_ll(t, -(1LL << 30), 1LL << 30)),
                             int(clamp_ll(t2, -(1LL << 30), 1LL << 30))};
    const SkinValueNarrow nk{prm.b1 ? 1 : 0, int(d0), int(d1), int(d2), int(d3), int(d5), int(d8), int(d9),
                             int(target), int(t), int(clamp_ll(t2, -(1LL << 30), 1LL << 30)), int(pull), int(d6),
                             int(d7)};
#ifdef SKIN_VALUE_AVX2_LANES
    // The vector kernel's quotients are exact in floats when every
    // numerator lies within 2^24 (the gains, also with 256 - d6 or
    // 256 - d7 added, within 2^24 as the tables hold them) and every
    // denominator does: (i1 - c)^2 + 250 for c within 0 .. 255.
    const bool in_floats = std::llabs(pull) * 250 < (1LL << 24) && std::llabs(target) <= 3800 &&
                           std::llabs(d6 * t2) < (1LL << 23) && std::llabs(d7 * t) < (1LL << 23) &&
                           std::llabs(d6) < (1LL << 22) && std::llabs(d7) < (1LL << 22);
    const bool lanes = narrow && in_floats && skin_value_has_avx2();
    const bool wide_lanes = split_int && skin_value_has_avx2();
#else
    const bool lanes = false, wide_lanes = false;
#endif
    std::vector<int> scratch(un), period_row(static_cast<size_t>(tw));
    for (int y = ar.y0; y < ar.y1; ++y) {
        // The texture's byte 2 at (frame.x0 + x, frame.y0 + y) of the tile:
        // one period of the row from tile row 0 on (times the grain, less
        // its midpoint, for the narrow kernel: u grain (tex - 128) is u
        // times it, no product leaving 32 bits), shared by the chunks.
        const long long tile_column = (((long long)frame.y0 + y) % tw + tw) % tw;
        for (long long k = 0; k < tw; ++k) {
            const int tex = tile_rows[size_t(k)][4 * tile_column + 2];
            period_row[size_t(k)] = narrow ? int(grain) * (tex - 128) : tex;
        }
        for (int x0 = ar.x0; x0 < ar.x1; x0 += chunk) {
            const int cn = std::min(chunk, ar.x1 - x0), x1 = x0 + cn;
            unsigned char* const drow = dst->inq_pixel(x0, y);
            // 16 bits: the vector kernel reads the smoothed skin (a 16-bit
            // HSV map, not the destination's own row) and the detail (one
            // or two bytes a pixel) in place where the chunk lies inside
            // them, the masks' bytes as the 8-bit kernel does.
            const unsigned char *wide_c = nullptr, *wide_d = nullptr;
            bool d16 = false;
            if (wide_lanes) {
                const bool c_inside = c_map && !c_map->inq_is_empty() && c_map->inq_pixelformat() != zpf_bgra8 &&
                                      c_map->inq_bytes_per_pixel() == 4 && y < c_map->inq_height() &&
                                      x1 <= c_map->inq_width();
                if (c_inside) {
                    const unsigned char* const at = c_map->inq_pixel(x0, y);
                    const std::uintptr_t c_at = reinterpret_cast<std::uintptr_t>(at),
                                         d_at = reinterpret_cast<std::uintptr_t>(drow), span = 4 * std::uintptr_t(cn);
                    if (c_at >= d_at + span || d_at >= c_at + span)
                        wide_c = at;
                }
                if (d_map && !d_map->inq_is_empty() && y < d_map->inq_height() && x1 <= d_map->inq_width()) {
                    const int bpp = d_map->inq_bytes_per_pixel();
                    if (bpp == 1 || (bpp == 2 && d_map->inq_bytes_per_sample() == 2)) {
                        wide_d = d_map->inq_pixel(x0, y);
                        d16 = bpp == 2;
                    }
                }
            }
            const bool direct = wide_c && wide_d;
            // The vector kernel's pixels (a multiple of eight); the rest of
            // the chunk through the plain kernels from the rows.
            const int lanes_end = (lanes || direct) ? (cn & ~7) : 0;
            // M2 and M3 read by the vector kernel itself from their bytes
            // (byte 0): in place where the map has one byte a pixel over the
            // whole chunk, else copied with 0 where the feature has no pixel
            // (a byte of 0 adds no strength and gives the factor 32768, as
            // no feature). Their strength and factor rows are then written
            // for the rest of the chunk only.
            SkinValueLanes ln;
            bool lane[2] = {false, false};
            if (lanes || direct)
                for (int k = 0; k < 2; ++k) {
                    FeatureRow fr;
                    fr.set_row(features[k], y, 0);
                    if (!fr.row)
                        continue;
                    const long long lo = std::min<long long>(std::max<long long>(fr.x0, x0), x1),
                                    hi = std::max(lo, std::min<long long>(fr.x1, x1));
                    if (lo >= hi)
                        continue;
                    lane[k] = true;
                    const unsigned char* from = fr.row + (lo - fr.shift) * fr.bpp;
                    if (fr.bpp == 1 && lo == x0 && hi == x1) {
                        (k == 0 ? ln.f2 : ln.f3) = from;
                    } else {
                        unsigned char* const to = k == 0 ? lane_f2.data() : lane_f3.data();
                        std::fill(to, to + (lo - x0), 0);
                        std::fill(to + (hi - x0), to + cn, 0);
                        for (long long i = 0; i < hi - lo; ++i)
                            to[lo - x0 + i] = from[i * fr.bpp];
                        (k == 0 ? ln.f2 : ln.f3) = to;
                    }
                    (k == 0 ? ln.w2 : ln.w3) = int(weights[k]);
                    (k == 0 ? ln.m2k : ln.m3k) = int(k == 0 ? m2k : m3k);
                }
            // The narrow kernel reads the maps' bytes itself and adds the
            // mask to the features' sum (the same integers in another order).
            // The strength row is zeroed over the vector kernel's pixels only
            // when some feature other than those it reads adds to it.
            bool row_m_any = false;
            if (narrow) {
                std::fill(row_m.begin() + lanes_end, row_m.begin() + cn, 0);
            } else if (direct) {
                // The rows of the rest of the chunk only.
                const int rest = cn - lanes_end;
                a_row.fill(y, x0 + lanes_end, rest, row_m.data() + lanes_end);
                b_row.fill(y, x0 + lanes_end, rest, row_bm.data() + lanes_end);
                c_row.fill(y, x0 + lanes_end, rest, row_c.data() + lanes_end);
                d_row.fill(y, x0 + lanes_end, rest, row_dv.data() + lanes_end);
            } else {
                a_row.fill(y, x0, cn, row_m.data());
                b_row.fill(y, x0, cn, row_bm.data());
                c_row.fill(y, x0, cn, row_c.data());
                d_row.fill(y, x0, cn, row_dv.data());
            }
            // 1. The strength: the features present at each pixel added.
            for (int k = 0; k < 7; ++k) {
                if (weights[k] == 0)
                    continue;
                FeatureRow fr;
                fr.set_row(features[order[k]], y, 0);
                if (!fr.row)
                    continue;
                const int shift = k == 6 ? 7 : 8;
                const int w = int(weights[k]);
                if (k < 2 && lane[k]) {
                    add_feature_strength(row_m.data() + lanes_end, (k == 0 ? ln.f2 : ln.f3) + lanes_end, 1,
                                         cn - lanes_end, w, shift);
                    continue;
                }
                const long long lo = std::max<long long>(fr.x0, x0), hi = std::min<long long>(fr.x1, x1);
                if (lo >= hi)
                    continue;
                if ((narrow || direct) && !row_m_any) {
                    std::fill(row_m.begin(), row_m.begin() + lanes_end, 0);
                    row_m_any = true;
                }
                add_feature_strength(row_m.data() + (lo - x0), fr.row + (lo - fr.shift) * fr.bpp, fr.bpp,
                                     int(hi - lo), w, shift);
            }
            // 3.'s factors: M9, else M10; then M2 and M3.
            bool has[3] = {false, false, false};
            if (any_m9) {
                std::fill(row_f9.begin(), row_f9.begin() + cn, 32768);
                FeatureRow f9, f10;
                f9.set_row(features[7], y, 2);
                f10.set_row(features[8], y, 2);
                for (int i = 0; i < cn; ++i) {
                    int f;
                    if (w9 != 0 && f9.get(x0 + i, &f))
                        row_f9[size_t(i)] = int((f - 128) * w9 + 32640), has[0] = true;
                    else if (w10 != 0 && f10.get(x0 + i, &f))
                        row_f9[size_t(i)] = int((f - 128) * w10 + 32640), has[0] = true;
                }
            }
            for (int k = 0; k < 2; ++k) {
                std::vector<int>& fac = k == 0 ? row_f2 : row_f3;
                const int mk = int(k == 0 ? m2k : m3k);
                if (lane[k]) {
                    feature_factors(fac.data() + lanes_end, (k == 0 ? ln.f2 : ln.f3) + lanes_end, 1,
                                    cn - lanes_end, mk);
                    has[1 + k] = true;
                    continue;
                }
                FeatureRow fr;
                fr.set_row(features[k], y, 0);
                if (!fr.row) {
                    std::fill(fac.begin(), fac.begin() + cn, 32768);
                    continue;
                }
                // 32768 (no change) outside the feature's columns.
                const long long lo = std::min<long long>(std::max<long long>(fr.x0, x0), x1),
                                hi = std::max(lo, std::min<long long>(fr.x1, x1));
                std::fill(fac.begin(), fac.begin() + (lo - x0), 32768);
                std::fill(fac.begin() + (hi - x0), fac.begin() + cn, 32768);
                has[1 + k] = lo < hi;
                if (lo >= hi)
                    continue;
                feature_factors(fac.data() + (lo - x0), fr.row + (lo - fr.shift) * fr.bpp, fr.bpp, int(hi - lo), mk);
            }
            // One period of the row from the chunk's first tile row, then
            // copies of it.
            const long long tile_row = (((long long)frame.x0 + x0) % tw + tw) % tw;
            const int period = int(std::min<long long>(cn, tw));
            const int head = int(std::min<long long>(period, tw - tile_row));
            std::memcpy(row_tex.data(), period_row.data() + tile_row, sizeof(int) * size_t(head));
            std::memcpy(row_tex.data() + head, period_row.data(), sizeof(int) * size_t(period - head));
            for (int i = period; i < cn; i += period)
                std::memcpy(row_tex.data() + i, row_tex.data(), sizeof(int) * size_t(std::min(period, cn - i)));
            if (narrow) {
                const unsigned char* const ra = a_row.bytes(y, x0, cn, 1, bytes_a.data(), row_c.data());
                const unsigned char* const rb = b_row.bytes(y, x0, cn, 1, bytes_b.data(), row_c.data());
                const unsigned char* const rd = d_row.bytes(y, x0, cn, 1, bytes_d.data(), row_c.data());
                const unsigned char* rc = c_row.bytes(y, x0, cn, 4, bytes_c.data(), row_c.data());
                // The smoothed skin read in place only when it is not the
                // destination's own row.
                const std::uintptr_t c_at = reinterpret_cast<std::uintptr_t>(rc),
                                     d_at = reinterpret_cast<std::uintptr_t>(drow), span = 4 * std::uintptr_t(cn);
                if (rc != bytes_c.data() && c_at < d_at + span && d_at < c_at + span)
                    rc = c_row.bytes(y, x0, cn, 4, bytes_c.data(), row_c.data(), true);
                int done = 0;
#ifdef SKIN_VALUE_AVX2_LANES
                if (lanes)
                    done = skin_value_lanes_kernel(lane[0], lane[1], has[0], row_m_any)(
                        nk, ln, ra, row_m.data(), rb, rc, rd, row_tex.data(), row_f9.data(), row_f2.data(),
                        row_f3.data(), drow, tables->pull_narrow.data(), tables->gains_narrow.data(), cn);
#endif
                skin_value_row_narrow(nk, ra + done, row_m.data() + done, rb + done, rc + 4 * done, rd + done,
                                      row_tex.data() + done, row_f9.data() + done, row_f2.data() + done,
                                      row_f3.data() + done, drow + 4 * done, tables->pull_narrow.data(),
                                      tables->gains_narrow.data(), cn - done);
                continue;
            }
            SkinValueRow row{row_m.data(), row_bm.data(), row_c.data(), row_dv.data(), row_tex.data(),
                             has[0] ? row_f9.data() : nullptr, has[1] ? row_f2.data() : nullptr,
                             has[2] ? row_f3.data() : nullptr};
            int done = 0;
#ifdef SKIN_VALUE_AVX2_LANES
            if (wide_lanes) {
                SkinValueWideRows wr{row_m.data(),  row_bm.data(), row_c.data(),  row_dv.data(),
                                     row_tex.data(), row_f9.data(), row_f2.data(), row_f3.data(),
                                     nullptr,        nullptr,       wide_c,        wide_d};
                if (direct) {
                    wr.a = a_row.bytes(y, x0, cn, 1, bytes_a.data(), scratch.data());
                    wr.b = b_row.bytes(y, x0, cn, 1, bytes_b.data(), scratch.data());
                }
                done = skin_value_wide_kernel(direct, d16, lane[0], lane[1], has[0], row_m_any)(
                    wk, ln, wr, drow, tables->pull_narrow.data(), tables->gains_narrow.data(), cn);
            }
            else if (exact_double && skin_value_has_avx2())
                done = skin_value_row_double_avx2(dk, row_m.data(), row_bm.data(), row_c.data(), row_dv.data(),
                                                  row_tex.data(), row_f9.data(), row_f2.data(), row_f3.data(), drow,
                                                  tables->pull_wide.data(), tables->gains_wide.data(), cn);
#endif
            if (done > 0) {
                // The last few pixels through the plain kernel.
                const SkinValueRow rest{row.m + done,  row.bm + done, row.c + done,
                                        row.dv + done, row.tex + done, row_f9.data() + done,
                                        row_f2.data() + done, row_f3.data() + done};
                skin_value_row<true, false>(kc, rest, drow + 4 * done, cn - done);
            } else if (wide) {
                hold ? skin_value_row<true, true>(kc, row, drow, cn) : skin_value_row<true, false>(kc, row, drow, cn);
            }
            else
                hold ? skin_value_row<false, true>(kc, row, drow, cn)
                     : skin_value_row<false, false>(kc, row, drow, cn);
        }
    }
}

void B3PixelOps::process_saturation(const ZGeneralPixelMap* a_map, const ZGeneralPixelMap* b_map,
                                    ZGeneralPixelMap*& dst, const ZIntRect& rect, const ZIntRect& frame,
                                    const SkinSaturationParams& prm, const ZGeneralPixelMap* tile,
                                    const FeatureMap& m1, const FeatureMap& m2)
{
    if (!tile_ok(tile, "process_saturation") || !hsv_ok(dst))
        return;
    const Area ar(rect, frame, dst);
    const double* d = prm.d;
    const long long d0 = fixed(d[0], 256), d1 = fixed(d[1] * d[1] * d[1], 256), d2 = fixed(d[2], 256);
    const long long d3 = fixed(double(fixed(d[3], 128)) + std::max(0.0, d[3] - 0.8) * 2000.0, 1.0);
    const long long grain = fixed(d[4] * 256.0 + 256.0, 1.0), pull = fixed(d[5], 255), i0 = prm.i0;
    const long long wa[2] = {fixed(d[6], 256), fixed(d[7], 256)}, wb[2] = {fixed(d[8], 256), fixed(d[9], 256)};
    const FeatureMap* fm[2] = {&m1, &m2};
    for (int y = ar.y0; y < ar.y1; ++y)
        for (int x = ar.x0; x < ar.x1; ++x) {
            unsigned char* p = dst->inq_pixel(x, y);
            const long long s = p[1], sb = hsv_byte(b_map, x, y, 1), m = mask8(a_map, x, y), e = 2 * m - 256;
            long long r = s;
            if (prm.b1 && m != 0) {
                long long f;
                if (sb < s) {
                    f = clamp_ll(e + d0, 0, 256);
                } else {
                    const long long q = std::min(sb - s, 32LL);
                    f = clamp_ll((d3 + m - 128) * q / 32, 0, 256);
                    f = std::min(f, 2 * std::min(m, 128LL));
                }
                long long tt = (sb * f + (256 - f) * s) >> 8;
                if (pull * i0 != 0 && m > 128 && tt > i0)
                    tt = (tt * (65535 - e * pull) + e * i0 * pull) >> 16;
                const long long tex = tile_byte(tile, (long long)frame.y0 + y, (long long)frame.x0 + x, 1);
                r = tt + ((f * grain * (tex - 128)) >> 16);
            }
            for (int k = 0; k < 2; ++k) {
                int f1, f2;
                if ((wa[k] == 0 && wb[k] == 0) || !feature(*fm[k], x, y, 1, &f1) || !feature(*fm[k], x, y, 2, &f2))
                    continue;
                r = (r * (f1 * wa[k] + 65535)) >> 16;
                if (f2 < 127)
                    r += ((127 - f2) * wb[k]) >> 8;
                break;
            }
            // Far outside the saturation range, and small enough that the
            // square below stays within 64 bits.
            r = clamp_ll(r, -(1LL << 20), 1LL << 20);
            if (prm.b2)
                r = ((r * d2 * r) >> 16) + ((r * (d1 + 256)) >> 8);
            p[1] = static_cast<unsigned char>(clamp_ll(r, 0, 255));
        }
}

void B3PixelOps::process_hue(const ZGeneralPixelMap* a_map, const ZGeneralPixelMap* b_map,
                             const ZGeneralPixelMap* c_map, ZGeneralPixelMap*& dst, const ZIntRect& rect,
                             const ZIntRect& frame, double d0, int i0, double d1, const FeatureMap& m1,
                             const FeatureMap& m2, double d2, double d3)
{
    if (!hsv_ok(dst))
        return;
    const Area ar(rect, frame, dst);
    const long long w0 = fixed(d0, 255), w1 = fixed(d1, 255), w2 = fixed(d2, 16), w3 = fixed(d3, 16);
    for (int y = ar.y0; y < ar.y1; ++y)
        for (int x = ar.x0; x < ar.x1; ++x) {
            unsigned char* p = dst->inq_pixel(x, y);
            const long long m = mask8(a_map, x, y);
            long long h = p[0];
            if (m != 0) {
                const long long e = m - 128, hb = hsv_byte(b_map, x, y, 0);
                long long hc = hsv_byte(c_map, x, y, 0);
                if (e >= 0 && i0 * w1 != 0)
                    hc = ((65535 - e * w1) * hc + e * i0 * w1) >> 16;
                const long long f = std::min((std::min(m, 128LL) * w0) / 128 + std::max(e, 0LL), 128LL), g = 128 - f;
                if (std::llabs(hb - hc) < 128)
                    h = (g * hc + f * hb) >> 7;
                else if (hb < 127)
                    h = (g * hc + f * (hb + 256)) >> 7;
                else
                    h = (g * (hc + 256) + f * hb) >> 7;
                h = ((h % 256) + 256) % 256;
            }
            int f;
            if (feature(m1, x, y, 1, &f) && x > m1.rect.x0 && x < m1.rect.x1)
                h = (((h + ((f * w2) >> 8)) % 256) + 256) % 256;
            else if (feature(m2, x, y, 1, &f))
                h = (((h + ((f * w3) >> 8)) % 256) + 256) % 256;
            p[0] = static_cast<unsigned char>(h);
        }
}

void B3PixelOps::process_image_value(ZGeneralPixelMap*& dst, const ZIntRect& rect, const ZIntRect& frame,
                                     double exposure, double contrast, double fill_shadows, int)
{
    if (!hsv_ok(dst) || (exposure == 0.0 && contrast == 0.0 && fill_shadows == 0.0))
        return;
    const bool wide = dst->inq_pixelformat() != zpf_bgra8;
    const int max = wide ? 65535 : 255;
    std::shared_ptr<const std::vector<int>> table;
    {
        // The object's lock keeps its bands in step; the table itself is
        // shared by every object under its own lock.
        std::lock_guard<std::mutex> guard(m_image_value_lock);
        table = image_value_table(wide).get({exposure, contrast, fill_shadows}, [&] {
            return s_image_value_table(exposure, contrast, fill_shadows, max);
        });
    }
    const Area ar(rect, frame, dst);
    for (int y = ar.y0; y < ar.y1; ++y)
        for (int x = ar.x0; x < ar.x1; ++x)
            write_value(dst, x, y, (*table)[size_t(hsv_value(dst, x, y))]);
}

void B3PixelOps::process_hair_value(ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask, const ZIntRect& rect,
                                    const ZIntRect& frame, double shine, double brightness, int)
{
    if (!hsv_ok(dst) || (shine == 0.0 && brightness == 0.0))
        return;
    const bool wide = dst->inq_pixelformat() != zpf_bgra8;
    const long long max = wide ? 65535 : 255;
    std::shared_ptr<const std::vector<int>> table;
    {
        std::lock_guard<std::mutex> guard(m_hair_value_lock);
        table = hair_value_table(wide).get({shine}, [&] { return s_hair_value_table(shine, int(max)); });
    }
    // The lift is a sample level: the 8-bit level, times 257 in 16 bits, so
    // that a widened map is lifted by exactly its 8-bit lift widened.
    const long long lift = fixed(brightness * 255.0 * 0.5, 1.0) * (wide ? 257 : 1);
    const Area ar(rect, frame, dst);
    for (int y = ar.y0; y < ar.y1; ++y)
        for (int x = ar.x0; x < ar.x1; ++x) {
            const long long m = mask8(mask, x, y);
            if (m == 0)
                continue;
            const long long v = hsv_value(dst, x, y);
            const long long q = std::max(v + lift, 0LL);
            const long long idx = std::min((q * m) >> 8, max);
            write_value(dst, x, y, std::min(((v * (255 - m)) >> 8) + (*table)[size_t(idx)], max));
        }
}

void B3PixelOps::process_hair_saturation(ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask, const ZIntRect& rect,
                                         const ZIntRect& frame, double d0, double d1, double d2, double d3)
{
    if (!hsv_ok(dst) || (d0 == 0.0 && d1 == 0.0 && d2 == 0.0 && d3 == 0.0))
        return;
    const bool wide = dst->inq_pixelformat() != zpf_bgra8;
    const long long k0 = fixed(d0, 256), k3 = fixed(d3, 256), k2 = fixed(d2 - 0.25 * d1, 256);
    const Area ar(rect, frame, dst);
    for (int y = ar.y0; y < ar.y1; ++y)
        for (int x = ar.x0; x < ar.x1; ++x) {
            const long long m = mask8(mask, x, y);
            if (m == 0)
                continue;
            unsigned char* p = dst->inq_pixel(x, y);
            const long long s = p[1], v = hsv_value(dst, x, y);
            // The value squared on the 8-bit scale.
            const long long vv = wide ? v * v / 66049 : v * v;
            const long long k = ((s * s * k3) >> 16) + k2 - ((vv * k0) >> 16);
            p[1] = static_cast<unsigned char>(clamp_ll(((k * m + 65536) * s) >> 16, 0, 255));
        }
}

void B3PixelOps::process_hair_hue(ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask, const ZIntRect& rect,
                                  const ZIntRect& frame, double amount)
{
    if (!hsv_ok(dst) || amount == 0.0)
        return;
    const long long k = fixed(amount, -10.0);
    const Area ar(rect, frame, dst);
    for (int y = ar.y0; y < ar.y1; ++y)
        for (int x = ar.x0; x < ar.x1; ++x) {
            const long long m = mask8(mask, x, y);
            if (m == 0)
                continue;
            unsigned char* p = dst->inq_pixel(x, y);
            p[0] = static_cast<unsigned char>(clamp_ll(p[0] + ((m * k) >> 8), 0, 255));
        }
}

namespace {

double clamp_d(double v, double hi)
{
    return v > 0.0 ? std::min(v, hi) : 0.0;  // not a number: 0
}

}  // namespace

void B3PixelOps::add_tan(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, const ZIntRect& rect,
                         const ZIntRect& frame, double tan, double darken, double green_lift)
{
    if (!image || image->inq_is_empty() || !mask)
        return;
    const bool wide = image->inq_pixelformat() == zpf_bgra16;
    if (!wide && image->inq_pixelformat() != zpf_bgra8) {
        VWarn("B3PixelOps::add_tan -- the image is not 8-bit or 16-bit BGRA\n");
        return;
    }
    if (mask->inq_bytes_per_pixel() != (wide ? 2 : 1)) {
        VWarn("B3PixelOps::add_tan -- the mask is not a grey map of the image's depth\n");
        return;
    }
    const double max = wide ? 65535.0 : 255.0, half = wide ? 32767.5 : 127.5;
    const Area ar(rect, frame, image);
    for (int y = ar.y0; y < ar.y1; ++y)
        for (int x = ar.x0; x < ar.x1; ++x) {
            if (!inside(mask, x, y))
                continue;
            const unsigned char* mp = mask->inq_pixel(x, y);
            double m;
            if (wide) {
                std::uint16_t v;
                std::memcpy(&v, mp, 2);
                m = v;
            } else {
                m = mp[0];
            }
            if (m == 0.0)
                continue;
            unsigned char* p = image->inq_pixel(x, y);
            double c[3];
            for (int k = 0; k < 3; ++k) {
                if (wide) {
                    std::uint16_t v;
                    std::memcpy(&v, p + 2 * k, 2);
                    c[k] = v;
                } else {
                    c[k] = p[k];
                }
            }
            const double B = c[0], G = c[1], R = c[2];
            const double a = std::min(1.0, m / half);
            const double q = std::min(1.0, std::max(0.0, G - B) * std::max(0.0, R - G) * 16.0 / max / max);
            const double g0 = std::min(B, 0.8 * G);
            const double gt = (G - g0) * (green_lift * 0.25 + 1.0) + g0;
            double f = 0.5;
            if (q != 0.0) {
                const double pr = clamp_d((R - gt) / (R - B), 1.0);
                f = (1.0 - q) * 0.5 + pr * q;
            }
            const double sat = std::max(0.0, (R - B) / (R + 1.0) - 0.2);
            double amt = (tan * 0.25) / (sat * 1.5 + 1.0);
            if (sat < 0.1)
                amt *= (0.1 - sat) * 4.5 + 1.0;
            const double k = 1.0 - darken * 0.25;
            const double out[3] = {clamp_d((B - amt * R) * k, max), clamp_d((gt - f * amt * R) * k, max),
                                   clamp_d(R * k, max)};
            for (int ch = 0; ch < 3; ++ch) {
                const double v = clamp_d(out[ch] * a + c[ch] * (1.0 - a), max);
                if (wide) {
                    const std::uint16_t w = std::uint16_t(v);
                    std::memcpy(p + 2 * ch, &w, 2);
                } else {
                    p[ch] = static_cast<unsigned char>(v);
                }
            }
        }
}

namespace {

bool curve_pair_ok(const int* const* pair)
{
    return pair && pair[0] && pair[1];
}

template <class Op>
void both_lips(Op& op, ZGeneralPixelMap* dst, const Area& ar, double p0, double p1, const ZVector& points,
               const int* const* const* curves, PixelOperationBase::Extra extra)
{
    for (int k = 0; k < 2; ++k)
        if (curve_pair_ok(curves[k]))
            op.apply_region(dst, ar.x0, ar.y0, ar.x1, ar.y1, p0, p1, points, curves[k], 7, extra, 0);
}

}  // namespace

void B3PixelOps::process_lip_saturation(ZGeneralPixelMap*& dst, const ZVector& points,
                                        const int* const* const* curves, const ZIntRect& rect, const ZIntRect& frame,
                                        double amount)
{
    if (amount == 0.0 || !hsv_ok(dst) || !curves)
        return;
    const Area ar(rect, frame, dst);
    if (dst->inq_pixelformat() == zpf_bgra8) {
        SaturationOperation<Z8_PixelHSV_tag> op;
        both_lips(op, dst, ar, amount * 0.2 + 1.0, 0.0, points, curves, 0);
    } else {
        SaturationOperation<Z16_PixelHSV_tag> op;
        both_lips(op, dst, ar, amount * 0.2 + 1.0, 0.0, points, curves, 0);
    }
}

void B3PixelOps::process_lip_hue(ZGeneralPixelMap*& dst, const ZVector& points, const int* const* const* curves,
                                 const ZIntRect& rect, const ZIntRect& frame, double amount)
{
    if (amount == 0.0 || !hsv_ok(dst) || !curves)
        return;
    const Area ar(rect, frame, dst);
    if (dst->inq_pixelformat() == zpf_bgra8) {
        HueOperation<Z8_PixelHSV_tag> op;
        both_lips(op, dst, ar, 1.0, amount * 20.0, points, curves, 0);
    } else {
        HueOperation<Z16_PixelHSV_tag> op;
        both_lips(op, dst, ar, 1.0, amount * 20.0, points, curves, 0);
    }
}

namespace {

template <class Tag, class T>
void lip_value_typed(ZGeneralPixelMap* dst, const ZGeneralPixelMap* sharpen_ref, const ZGeneralPixelMap* darken_ref,
                     const ZVector& points, const int* const* const* curves, const int* const* curves_b,
                     const int* const* curves_c, const ZIntRect& vr, const ZIntRect& sr, const ZIntRect& dr,
                     const ZIntVector2& so, const ZIntVector2& dko, const double* dd)
{
    const PixelOperationBase::Extra extra = PixelOperationBase::Extra(Tag::value_max);
    const double gamma = dd[1] * 0.5 + 1.0, offset = dd[0] / 10.0;
    auto sharpen = [](double v) { return v > 0.0 ? 4.0 * v : v; };
    SharpenOperation2<Tag, T> sharp(sharpen_ref, so.x, so.y);
    ValueOperation<Tag> value;
    const double amounts[2] = {sharpen(dd[2]), sharpen(dd[4])};
    for (int k = 0; k < 2; ++k) {
        if (!curve_pair_ok(curves[k]))
            continue;
        if (amounts[k] != 0.0)
            sharp.apply_region(dst, sr.x0, sr.y0, sr.x1, sr.y1, amounts[k], 0.0, points, curves[k], 7, extra, 0);
        if (gamma != 0.0 || offset != 0.0)
            value.apply_region(dst, vr.x0, vr.y0, vr.x1, vr.y1, gamma, offset, points, curves[k], 7, extra, 0);
    }
    if (dd[3] != 0.0 && curve_pair_ok(curves_b))
        sharp.apply_region(dst, sr.x0, sr.y0, sr.x1, sr.y1, 4.0 * dd[3], 0.0, points, curves_b, 7, extra, 0);
    if (dd[5] != 0.0 && curve_pair_ok(curves_c)) {
        DarkenSharpenOperation2<Tag, T> darken(darken_ref, dko.x, dko.y);
        darken.apply_region(dst, dr.x0, dr.y0, dr.x1, dr.y1, 4.0 * dd[5], 0.0, points, curves_c, 5, extra, 0);
    }
}

}  // namespace

void B3PixelOps::process_lip_value(ZGeneralPixelMap*& dst, const ZGeneralPixelMap* sharpen_ref,
                                   const ZGeneralPixelMap* darken_ref, const ZVector& points,
                                   const int* const* const* curves, const int* const* curves_b,
                                   const int* const* curves_c, const ZIntRect& value_rect,
                                   const ZIntRect& value_frame, const ZIntRect& sharpen_rect,
                                   const ZIntRect& darken_rect, const ZIntVector2& sharpen_offset,
                                   const ZIntVector2& darken_offset, double d0, double d1, double d2, double d3,
                                   double d4, double d5)
{
    if (!hsv_ok(dst) || !curves)
        return;
    ZIntRect vr = value_rect;
    vr.x0 = clamp_to_int((long long)value_rect.x0 - value_frame.x0);
    vr.y0 = clamp_to_int((long long)value_rect.y0 - value_frame.y0);
    vr.x1 = clamp_to_int((long long)value_rect.x1 - value_frame.x0);
    vr.y1 = clamp_to_int((long long)value_rect.y1 - value_frame.y0);
    const double dd[6] = {d0, d1, d2, d3, d4, d5};
    if (dst->inq_pixelformat() == zpf_bgra8)
        lip_value_typed<Z8_PixelHSV_tag, unsigned char>(dst, sharpen_ref, darken_ref, points, curves, curves_b,
                                                        curves_c, vr, sharpen_rect, darken_rect, sharpen_offset,
                                                        darken_offset, dd);
    else
        lip_value_typed<Z16_PixelHSV_tag, unsigned short>(dst, sharpen_ref, darken_ref, points, curves, curves_b,
                                                          curves_c, vr, sharpen_rect, darken_rect, sharpen_offset,
                                                          darken_offset, dd);
}
