#include "ZLibrary/Image/ZPixelMapHSVConverter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPixelMap.h"

namespace {

const int s_table_bytes = 256 * 256 * 3;

std::mutex& table_mutex()
{
    static std::mutex m;
    return m;
}

std::vector<unsigned char>& table_storage()
{
    static std::vector<unsigned char> t;
    return t;
}

// Published once the table is complete; readers never see a half-built one.
std::atomic<const unsigned char*> s_table{nullptr};

unsigned char unit_to_byte(double v)
{
    return static_cast<unsigned char>(std::trunc(v * 255.0 + 0.5));
}

// Caller holds the mutex.
void build_table_locked()
{
    if (s_table.load(std::memory_order_acquire))
        return;
    std::vector<unsigned char>& t = table_storage();
    t.assign(size_t(s_table_bytes), 0);
    for (int h = 0; h < 256; ++h) {
        double x = double(h) / 252.0 * 6.0;
        if (x >= 6.0)
            x -= 6.0;
        int i = int(std::floor(x));
        double f = x - i;
        for (int s = 0; s < 256; ++s) {
            double sat = double(s) / 255.0;
            double p = 1.0 - sat;
            double q = 1.0 - f * sat;
            double u = 1.0 - (1.0 - f) * sat;
            double r, g, b;
            switch (i) {
            case 0: r = 1; g = u; b = p; break;
            case 1: r = q; g = 1; b = p; break;
            case 2: r = p; g = 1; b = u; break;
            case 3: r = p; g = q; b = 1; break;
            case 4: r = u; g = p; b = 1; break;
            default: r = 1; g = p; b = q; break;
            }
            unsigned char* e = &t[size_t((h * 256 + s) * 3)];
            e[0] = unit_to_byte(r);
            e[1] = unit_to_byte(g);
            e[2] = unit_to_byte(b);
        }
    }
    s_table.store(t.data(), std::memory_order_release);
}

const unsigned char* table()
{
    const unsigned char* t = s_table.load(std::memory_order_acquire);
    if (!t) {
        ZPixelMapHSVConverter::ensure_cache();
        t = s_table.load(std::memory_order_acquire);
    }
    return t;
}

// Hue parts of (R, G, B) with d = M - m > 0: hue in sixths = base - num / d.
// Written as selections rather than branches: on photographs the smallest
// component changes from pixel to pixel unpredictably.
inline void hue_parts(int64_t r, int64_t g, int64_t b, int64_t m, int64_t& base, int64_t& num)
{
    const bool is_r = m == r;
    const bool is_g = !is_r && m == g;
    base = is_r ? 3 : (is_g ? 5 : 1);
    num = is_r ? g - b : (is_g ? b - r : r - g);
}

// The rectangle cut to both maps; false when nothing is left.
bool clip_region(const ZGeneralPixelMap* src, const ZGeneralPixelMap* dst, const ZIntRect& rect,
                 const ZIntVector2& at, ZIntRect& r, ZIntVector2& o)
{
    if (!src || !dst || src->inq_is_empty() || dst->inq_is_empty() || rect.inq_is_empty())
        return false;
    r = rect;
    o = at;
    if (!ZGeneralPixelMap::clip_copy_rect(src, dst, r, o))
        return false;
    return r.x1 > r.x0 && r.y1 > r.y0;
}

const int64_t s_one20 = int64_t(1) << 20;

// Division by a divisor of 1..255 through a multiplier, exact (truncating
// toward zero) for numerators below 2^28 in magnitude: with k = 36 and
// m = ceil(2^k / d), m d - 2^k < d <= 2^(k - 28). The 8-bit conversion
// divides only such numerators (at most 255 * 2^20), and 64-bit division is
// the slowest step of the loop.
struct Reciprocals
{
    uint64_t m[256];
    Reciprocals()
    {
        m[0] = 0;
        for (int d = 1; d < 256; ++d)
            m[d] = ((uint64_t(1) << 36) + uint64_t(d) - 1) / uint64_t(d);
    }
};

const Reciprocals s_recip;

inline int64_t div8(int64_t n, int64_t d)
{
    const uint64_t a = uint64_t(n < 0 ? -n : n);
    const int64_t q = int64_t((a * s_recip.m[d]) >> 36);
    return n < 0 ? -q : q;
}

}  // namespace

void ZPixelMapHSVConverter::ensure_cache()
{
    if (s_table.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(table_mutex());
    build_table_locked();
}

void ZPixelMapHSVConverter::ensure_cache_thread_safe()
{
    std::lock_guard<std::mutex> lock(table_mutex());
    build_table_locked();
}

const unsigned char* ZPixelMapHSVConverter::inq_cache_entry(int h, int s)
{
    const unsigned char* t = table();
    h = std::min(255, std::max(0, h));
    s = std::min(255, std::max(0, s));
    return t + (h * 256 + s) * 3;
}

// --- single colour -------------------------------------------------------------

void ZPixelMapHSVConverter::rgb_to_hsv(int a, int b, int c, int& h, int& s, int& v)
{
    const int r = c, g = b, bl = a;
    const int M = std::max(r, std::max(g, bl));
    const int m = std::min(r, std::min(g, bl));
    const int d = M - m;
    v = M;
    if (d == 0 || M <= 0) {
        h = 0;
        s = 0;
        return;
    }
    int64_t base, num;
    hue_parts(r, g, bl, m, base, num);
    h = int(42 * base - (num * 42) / d);
    s = int((int64_t(d) * 255) / M);
}

// --- older maps --------------------------------------------------------------

void ZPixelMapHSVConverter::rgb_to_hsv(ZPixelMap* map)
{
    if (!map || !map->inq_data())
        return;
    unsigned char* p = map->inq_data();
    const int64_t total = int64_t(map->inq_height()) * map->inq_bytes_per_row();
    const int64_t n = total / 4;
    for (int64_t i = 0; i < n; ++i, p += 4) {
        const double B = p[0] / 255.0, G = p[1] / 255.0, R = p[2] / 255.0;
        const double M = std::max(R, std::max(G, B));
        const double m = std::min(R, std::min(G, B));
        const double d = M - m;
        double hue = 0.0, sat = 0.0;
        if (d > 0.0) {
            if (m == R)
                hue = 3.0 - (G - B) / d;
            else if (m == G)
                hue = 5.0 - (B - R) / d;
            else
                hue = 1.0 - (R - G) / d;
            sat = d / M;
        }
        p[0] = static_cast<unsigned char>(std::trunc(hue * 42.0));
        p[1] = static_cast<unsigned char>(std::trunc(sat * 255.0));
        p[2] = static_cast<unsigned char>(std::trunc(M * 255.0));
    }
}

void ZPixelMapHSVConverter::hsv_to_rgb(ZPixelMap* map)
{
    if (!map || !map->inq_data())
        return;
    const unsigned char* t = table();
    unsigned char* p = map->inq_data();
    const int64_t total = int64_t(map->inq_height()) * map->inq_bytes_per_row();
    const int64_t n = total / 4;
    for (int64_t i = 0; i < n; ++i, p += 4) {
        const unsigned char* e = t + (p[0] * 256 + p[1]) * 3;
        const unsigned v = p[2];
        p[0] = static_cast<unsigned char>((e[2] * v) >> 8);
        p[1] = static_cast<unsigned char>((e[1] * v) >> 8);
        p[2] = static_cast<unsigned char>((e[0] * v) >> 8);
    }
}

// --- general maps ------------------------------------------------------------

void ZPixelMapHSVConverter::rgb_to_hsv(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                       const ZIntRect& rect, const ZIntVector2& at)
{
    if (!src || !dst)
        return;
    const zpixelformat_t sf = src->inq_pixelformat(), df = dst->inq_pixelformat();
    const bool src16 = sf == zpf_bgra16;
    if (!((sf == zpf_bgra8 && df == zpf_bgra8) ||
          (sf == zpf_bgra16 && (df == zpf_bgra8 || df == zpf_bgrx8))))
        return;
    ZIntRect r;
    ZIntVector2 o;
    if (!clip_region(src, dst, rect, at, r, o))
        return;
    const bool value16 = df == zpf_bgrx8;
    const int w = r.x1 - r.x0;

    std::vector<int64_t> hue(static_cast<size_t>(w)), sat(static_cast<size_t>(w));
    std::vector<int64_t> herr_a(size_t(w) + 2, 0), herr_b(size_t(w) + 2, 0);
    std::vector<int64_t> serr_a(size_t(w) + 2, 0), serr_b(size_t(w) + 2, 0);
    int64_t* hcur = herr_a.data();
    int64_t* hnext = herr_b.data();
    int64_t* scur = serr_a.data();
    int64_t* snext = serr_b.data();

    for (int y = r.y0; y < r.y1; ++y) {
        const unsigned char* srow = src->inq_pixel(r.x0, y);
        unsigned char* drow = dst->inq_pixel(o.x, o.y + (y - r.y0));

        // 1. value, and the exact hue and saturation in fixed point
        for (int i = 0; i < w; ++i) {
            int64_t R, G, B;
            if (src16) {
                const uint16_t* s = reinterpret_cast<const uint16_t*>(srow) + std::ptrdiff_t(i) * 4;
                R = s[0];
                G = s[1];
                B = s[2];
            } else {
                const unsigned char* s = srow + std::ptrdiff_t(i) * 4;
                R = s[0];
                G = s[1];
                B = s[2];
            }
            const int64_t M = std::max(R, std::max(G, B));
            const int64_t m = std::min(R, std::min(G, B));
            const int64_t d = M - m;
            unsigned char* dp = drow + std::ptrdiff_t(i) * 4;
            if (!src16) {
                dp[2] = static_cast<unsigned char>(M);
            } else if (value16) {
                const uint16_t v16 = static_cast<uint16_t>(M);
                std::memcpy(dp + 2, &v16, 2);
            } else {
                dp[2] = static_cast<unsigned char>(M >> 8);
            }
            if (d == 0) {
                hue[size_t(i)] = 0;
                sat[size_t(i)] = 0;
            } else {
                int64_t base, num;
                hue_parts(R, G, B, m, base, num);
                if (src16) {
                    hue[size_t(i)] = (base * s_one20 - (num * s_one20) / d) * 42;
                    sat[size_t(i)] = (d * s_one20) / M;
                } else {
                    hue[size_t(i)] = (base * s_one20 - div8(num * s_one20, d)) * 42;
                    sat[size_t(i)] = div8(d * s_one20, M);
                }
            }
        }

        // 2.-4. Hue (20 fraction bits, wrapping at 252) and saturation (12
        // fraction bits, clamped to 255) with their errors carried 7/16 to
        // the right and 3/16, 5/16 and 1/16 to the next row below-left,
        // below and below-right. Every error is non-negative, so the
        // sixteenths are shifts. Slot s of a next row (pixel s - 1) collects
        // from pixels s, s - 1 and s - 2, and is written once, when pixel s
        // has been done; slot 0 and slot w + 1 are never read.
        {
            int64_t carry = 0, e1 = 0, e2 = 0;
            for (int i = 0; i < w; ++i) {
                const int64_t sum = carry + hue[size_t(i)] + hcur[i + 1];
                int64_t byte = sum >> 20;
                if (sum >= 252 * s_one20)
                    byte -= 252;
                drow[std::ptrdiff_t(i) * 4] = static_cast<unsigned char>(byte);
                const int64_t e = sum & (s_one20 - 1);
                carry = (7 * e) >> 4;
                hnext[i] = ((3 * e) >> 4) + ((5 * e1) >> 4) + (e2 >> 4);
                e2 = e1;
                e1 = e;
            }
            hnext[w] = ((5 * e1) >> 4) + (e2 >> 4);
            hnext[w + 1] = e1 >> 4;
        }
        {
            int64_t carry = 0, e1 = 0, e2 = 0;
            for (int i = 0; i < w; ++i) {
                const int64_t sum = carry + sat[size_t(i)] + scur[i + 1];
                int64_t byte;
                if (sum >= s_one20)
                    byte = 255;
                else if (sum < 0)
                    byte = 0;
                else
                    byte = sum >> 12;
                drow[std::ptrdiff_t(i) * 4 + 1] = static_cast<unsigned char>(byte);
                const int64_t e = sum & 0xFFF;
                carry = (7 * e) >> 4;
                snext[i] = ((3 * e) >> 4) + ((5 * e1) >> 4) + (e2 >> 4);
                e2 = e1;
                e1 = e;
            }
            snext[w] = ((5 * e1) >> 4) + (e2 >> 4);
            snext[w + 1] = e1 >> 4;
        }

        // 5. the next row's errors become current
        std::swap(hcur, hnext);
        std::swap(scur, snext);
    }
}

void ZPixelMapHSVConverter::rgb_to_v(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                     const ZIntRect& rect, const ZIntVector2& at)
{
    if (!src || !dst)
        return;
    const zpixelformat_t sf = src->inq_pixelformat(), df = dst->inq_pixelformat();
    const bool eight = sf == zpf_bgra8 && df == zpf_y8;
    const bool sixteen = sf == zpf_bgra16 && df == zpf_y16;
    if (!eight && !sixteen) {
        ZProgramErrorOutput::do_warn("rgb_to_v: pixel format not supported",
                                     "ZPixelMapHSVConverter", 514);
        return;
    }
    ZIntRect r;
    ZIntVector2 o;
    if (!clip_region(src, dst, rect, at, r, o))
        return;
    const int w = r.x1 - r.x0;
    for (int y = r.y0; y < r.y1; ++y) {
        const int dy = o.y + (y - r.y0);
        if (eight) {
            const unsigned char* s = src->inq_pixel(r.x0, y);
            unsigned char* d = dst->inq_pixel(o.x, dy);
            for (int i = 0; i < w; ++i, s += 4)
                d[i] = std::max(s[0], std::max(s[1], s[2]));
        } else {
            const uint16_t* s = reinterpret_cast<const uint16_t*>(src->inq_pixel(r.x0, y));
            uint16_t* d = reinterpret_cast<uint16_t*>(dst->inq_pixel(o.x, dy));
            for (int i = 0; i < w; ++i, s += 4)
                d[i] = std::max(s[0], std::max(s[1], s[2]));
        }
    }
}

void ZPixelMapHSVConverter::hsv_to_rgb(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
                                       const ZIntRect& rect, const ZIntVector2& at)
{
    const unsigned char* t = table();
    if (!src || !dst)
        return;
    // Every layout here is read and written in whole four-byte pixels (or
    // 16-bit colour pixels); narrower maps would be overrun.
    if (src->inq_bytes_per_pixel() < 4 || dst->inq_bytes_per_pixel() < 4) {
        ZProgramErrorOutput::do_warn("hsv_to_rgb: pixel format not supported",
                                     "ZPixelMapHSVConverter", 560);
        return;
    }
    ZIntRect r;
    ZIntVector2 o;
    if (!clip_region(src, dst, rect, at, r, o))
        return;
    const int w = r.x1 - r.x0;
    const bool src8 = src->inq_pixelformat() == zpf_bgra8;
    const bool dst16 = dst->inq_pixelformat() == zpf_bgra16;
    const int sbpp = src->inq_bytes_per_pixel();
    const int dbpp = dst->inq_bytes_per_pixel();
    for (int y = r.y0; y < r.y1; ++y) {
        const unsigned char* sp = src->inq_pixel(r.x0, y);
        unsigned char* dp = dst->inq_pixel(o.x, o.y + (y - r.y0));
        for (int i = 0; i < w; ++i) {
            // the source pixel steps by four bytes in both HSV layouts
            const unsigned char* s = src8 ? sp + std::ptrdiff_t(i) * sbpp : sp + std::ptrdiff_t(i) * 4;
            const unsigned char* e = t + (s[0] * 256 + s[1]) * 3;
            if (src8) {
                const unsigned v = s[2];
                unsigned char* d = dp + std::ptrdiff_t(i) * 4;
                for (int k = 0; k < 3; ++k)
                    d[k] = static_cast<unsigned char>((e[k] * v + 128) / 255);
                continue;
            }
            uint16_t v16;
            std::memcpy(&v16, s + 2, 2);
            const uint32_t v = v16;
            if (dst16) {
                uint16_t* d = reinterpret_cast<uint16_t*>(dp + std::ptrdiff_t(i) * dbpp);
                for (int k = 0; k < 3; ++k)
                    d[k] = static_cast<uint16_t>((e[k] * v + 128) / 255);
            } else {
                unsigned char* d = dp + std::ptrdiff_t(i) * 4;
                for (int k = 0; k < 3; ++k)
                    d[k] = static_cast<unsigned char>((e[k] * v + 32768) / 65535);
            }
        }
    }
}
