/*
 * Builds a gain per brightness from masked sample pixels and multiplies an image's colour channels
 * by it in place. apply checks the maps, lets band 0 fill m_curve through compute_curve and raise
 * m_calculated, holds the other bands until they see that flag, and then runs apply_curve on the
 * caller's target area. The curve and the flag are the state that the bands share. A flag already
 * set by an earlier run, a copy or set_color_match_data skips the computation, so a new image
 * needs clear_calculated before its bands start.
 */
#include "Beautifier/Engine/ColorMatch.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

double ColorMatch::s_wait_seconds = 30;

namespace {

int mask_value(const ZGeneralPixelMap* mask, int x, int y)
{
    if (mask->inq_pixelformat() == zpf_y16)
        return *reinterpret_cast<const std::uint16_t*>(mask->inq_pixel(x, y));
    return *mask->inq_pixel(x, y);
}

// Channel c of the colour pixel (x, y).
inline int channel(const ZGeneralPixelMap* map, int x, int y, int c, bool wide)
{
    if (wide)
        return reinterpret_cast<const std::uint16_t*>(map->inq_pixel(x, y))[c];
    return map->inq_pixel(x, y)[c];
}

bool colour_map(const ZGeneralPixelMap* map, bool wide)
{
    if (!map || map->inq_is_empty())
        return false;
    const zpixelformat_t f = map->inq_pixelformat();
    return wide ? f == zpf_bgra16 : (f == zpf_bgra8 || f == zpf_bgrx8);
}

}  // namespace

ColorMatch::ColorMatch()
{
    std::fill(m_curve, m_curve + no_curve_entries, 1024);
}

ColorMatch::ColorMatch(const ColorMatch& other)
{
    *this = other;
}

// An atomic member has no copy assignment, hence the hand-written one. The curve goes first and
// the flag last, so a thread that sees the flag set here also sees the copied curve.
ColorMatch& ColorMatch::operator=(const ColorMatch& other)
{
    if (this != &other) {
        std::memcpy(m_curve, other.m_curve, sizeof m_curve);
        m_calculated.store(other.inq_calculated(), std::memory_order_release);
    }
    return *this;
}

// data must point to at least 766 ints.
void ColorMatch::set_color_match_data(const int* data)
{
    if (!data)
        return;
    std::memcpy(m_curve, data, sizeof m_curve);
    m_calculated.store(true, std::memory_order_release);
}

void ColorMatch::apply(ZGeneralPixelMap* src, ZGeneralPixelMap* dst, ZGeneralPixelMap* mask, ZIntRect& target_area,
                       ZIntRect& sample_area, int band_index, bool boost)
{
    // A null src leaves wide false and then fails in colour_map, so it ends in the warning below.
    const bool wide = src && src->inq_pixelformat() == zpf_bgra16;
    const bool mask_ok =
        mask && !mask->inq_is_empty() && (mask->inq_pixelformat() == zpf_y8 || mask->inq_pixelformat() == zpf_y16);
    if (!colour_map(src, wide) || !colour_map(dst, wide) || !mask_ok) {
        VWarn("ColorMatch::apply -- source and destination must be colour maps of one depth and the mask grey\n");
        return;
    }
    if (sample_area.inq_is_null())
        return;
    if (!inq_calculated()) {
        if (band_index == 0) {
            compute_curve(src, dst, mask, sample_area, wide, boost);
            m_calculated.store(true, std::memory_order_release);
        } else {
            // A zero or negative s_wait_seconds puts the deadline at the present moment; a flag
            // that is already set still lets the band through.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, s_wait_seconds));
            while (!m_calculated.load(std::memory_order_acquire)) {
                if (std::chrono::steady_clock::now() > deadline) {
                    VWarn("ColorMatch::apply -- band %d found no curve from band 0\n", band_index);
                    return;
                }
                std::this_thread::yield();
            }
        }
    }
    apply_curve(dst, mask, target_area, sample_area, wide);
}

void ColorMatch::compute_curve(const ZGeneralPixelMap* src, const ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                               const ZIntRect& sample_area, bool wide, bool boost)
{
    long long hist_a[no_curve_entries], hist_b[no_curve_entries];
    std::fill(hist_a, hist_a + no_curve_entries, 1);
    std::fill(hist_b, hist_b + no_curve_entries, 1);
    // Starting from one sample of 128 keeps the division for m valid when no pixel passes the
    // tests; m is then 128. Two samples of 400 give 928 / 3 = 309.
    long long sum = 128, count = 1;
    const int threshold = wide ? 21845 : 85;
    // x and y run in src's coordinates. dst begins at the sample area's corner, so the upper
    // limits also hold dst's size moved by that corner.
    const int x0 = std::max(0, sample_area.x0), y0 = std::max(0, sample_area.y0);
    const int x1 = std::min({sample_area.x1, src->inq_width(), mask->inq_width(), sample_area.x0 + dst->inq_width()});
    const int y1 =
        std::min({sample_area.y1, src->inq_height(), mask->inq_height(), sample_area.y0 + dst->inq_height()});
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (mask_value(mask, x, y) <= threshold)
                continue;
            // A pixel counts only if dst's channel 0 is above two thirds of src's: for v0 = 90 the
            // limit is 60, so 61 passes and 60 does not.
            const int v0 = channel(src, x, y, 0, wide);
            if (2 * v0 / 3 >= channel(dst, x - sample_area.x0, y - sample_area.y0, 0, wide))
                continue;
            int index = v0 + channel(src, x, y, 1, wide) + channel(src, x, y, 2, wide);
            // The largest 16-bit sum is 3 * 65535 = 196605, and 196605 / 257 = 765, the last
            // histogram index.
            if (wide)
                index /= 257;
            ++hist_a[index], ++hist_b[index];
            ++count, sum += index;
        }
    for (int i = 1; i < no_curve_entries; ++i)
        hist_a[i] += hist_a[i - 1], hist_b[i] += hist_b[i - 1];
    const long long m = sum / count;
    const double top = wide ? 196605 : 765;
    int g = 0;
    for (int i = 0; i < no_curve_entries; ++i) {
        // g is kept from one i to the next, because the cumulative counts rise with i and the
        // search never has to go back.
        while (g < no_curve_entries - 2 && hist_a[g] < hist_b[i])
            ++g;
        // boost moves the value a tenth further from the mean m. With m = 300, g = 400 becomes 410
        // and g = 200 becomes 190; at i = 400 the first gives the gain 410 * 1024 / 400 = 1049.
        double value = double(g - m) * (boost ? 1.1 : 1.0) + double(m);
        value = std::clamp(value, 0.0, top);
        m_curve[i] = int(value * 1024 / std::max(i, 1));
    }
}

void ColorMatch::apply_curve(ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask, const ZIntRect& target_area,
                             const ZIntRect& sample_area, bool wide) const
{
    if (target_area.inq_is_empty())
        return;
    // sample_area.x0 is a lower limit too, since a smaller x would give a negative column in dst.
    const int x0 = std::max({target_area.x0, 0, sample_area.x0});
    const int y0 = std::max({target_area.y0, 0, sample_area.y0});
    const int x1 = std::min({target_area.x1, mask->inq_width(), sample_area.x0 + dst->inq_width()});
    const int y1 = std::min({target_area.y1, mask->inq_height(), sample_area.y0 + dst->inq_height()});
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (mask_value(mask, x, y) == 0)
                continue;
            unsigned char* p = dst->inq_pixel(x - sample_area.x0, y - sample_area.y0);
            if (wide) {
                std::uint16_t* q = reinterpret_cast<std::uint16_t*>(p);
                const int s = q[0] + q[1] + q[2];
                // The curve has one entry for each 257 steps of the 16-bit sum, so the gain is
                // interpolated. A sum of 1000 gives lo = 3 and r = 229: 28 parts of entry 3 and
                // 229 of entry 4. At lo = 765 r is 0, and the min keeps the second index inside
                // the curve.
                const int lo = s / 257, r = s % 257;
                const long long gain =
                    (std::int64_t(m_curve[lo]) * (257 - r) + std::int64_t(m_curve[std::min(lo, 764) + 1]) * r) / 257;
                for (int c = 0; c < 3; ++c) {
                    const long long v = q[c] * gain;
                    q[c] = v >= (1LL << 26) ? 65535 : v <= 0 ? 0 : static_cast<std::uint16_t>(v >> 10);
                }
            } else {
                // The gain is read before a channel is written, so all three channels get the same
                // factor.
                const long long gain = m_curve[p[0] + p[1] + p[2]];
                for (int c = 0; c < 3; ++c) {
                    const long long v = p[c] * gain;
                    // From 256 * 1024 upwards the shifted product no longer fits a byte: 200 *
                    // 1400 = 280000 becomes 255, while 200 * 1049 gives 204. A negative gain gives
                    // 0.
                    p[c] = v >= (1LL << 18) ? 255 : v <= 0 ? 0 : static_cast<unsigned char>(v >> 10);
                }
            }
        }
}
