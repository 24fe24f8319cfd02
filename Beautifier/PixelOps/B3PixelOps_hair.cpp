// B3PixelOps: hair recolouring.
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using HLXVisionLib::math_detail::clamp_to_int;
using HLXVisionLib::math_detail::saturating_trunc;

// Null and empty maps fail here too, so callers can pass their pointer straight in. The size test
// demands exactly four samples per pixel, which the fixed sample offsets below depend on.
bool hair_map_ok(const ZGeneralPixelMap* map)
{
    return map && !map->inq_is_empty() && map->inq_bytes_per_pixel() == 4 * map->inq_bytes_per_sample() &&
           (map->inq_pixelformat() == zpf_bgra8 || map->inq_pixelformat() == zpf_bgra16);
}

// Sample 0 of a mask as a fraction of its full scale, as the raw value and
// its full scale.
unsigned mask_sample(const ZGeneralPixelMap* mask, int x, int y, unsigned* full)
{
    const unsigned char* p = mask->inq_pixel(x, y);
    if (mask->inq_bytes_per_sample() == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        *full = 65535;
        return v;
    }
    *full = 255;
    return p[0];
}

// The target sample's hair: its alpha as a grey mask.
ZGeneralPixelMap alpha_mask(const ZGeneralPixelMap& target)
{
    ZGeneralPixelMap m(target.inq_width(), target.inq_height(), zpf_y8);
    for (int y = 0; y < target.inq_height(); ++y)
        for (int x = 0; x < target.inq_width(); ++x)
            *m.inq_pixel(x, y) = target.inq_pixel(x, y)[3];
    return m;
}

}  // namespace

// Counts hair pixels into red, green and blue histograms, smooths them over 256 blocks and, if
// asked, turns them into running sums. Counts are only relative: on a 16-bit map each level
// receives about a whole block's count, so the total grows some 256 times and callers must divide
// by it.
void B3PixelOps::s_hair_histograms(const ZGeneralPixelMap* map, const ZGeneralPixelMap* mask, bool cumulative,
                                   std::vector<long long> histograms[3])
{
    const bool wide = map->inq_pixelformat() == zpf_bgra16;
    const size_t bins = wide ? 65536 : 256;
    for (int c = 0; c < 3; ++c)
        histograms[c].assign(bins, 0);
    const long long w = map->inq_width(), h = map->inq_height();
    // Thins large maps to a coarser grid. At 1024 x 1024 the quotient is 16 and the step 4, which
    // visits 256 x 256 pixels; below 262144 pixels the step is 1 and no pixel is passed over.
    const int step = std::max(1, int(std::sqrt(float(w * h / 65536))));
    const bool use_mask = mask && !mask->inq_is_empty();
    long long counted = 0;
    for (long long y = 0; y < h; y += step)
        for (long long x = 0; x < w; x += step) {
            if (use_mask) {
                if (x >= mask->inq_width() || y >= mask->inq_height())
                    continue;
                unsigned full;
                const unsigned m = mask_sample(mask, int(x), int(y), &full);
                if (m < (full + 1) / 2)
                    continue;
            }
            const unsigned char* p = map->inq_pixel(int(x), int(y));
            for (int c = 0; c < 3; ++c) {
                unsigned v;
                if (wide) {
                    std::uint16_t s;
                    std::memcpy(&s, p + 2 * (2 - c), 2);
                    v = s;
                } else {
                    v = p[2 - c];
                }
                ++histograms[c][v];  // 0 red (sample 2), 1 green, 2 blue
            }
            ++counted;
        }
    // With no hair pixel found, flat histograms of ones stand in, so the totals stay above zero
    // for the divisions in the callers.
    if (counted == 0)
        for (int c = 0; c < 3; ++c)
            std::fill(histograms[c].begin(), histograms[c].end(), 1);
    for (int c = 0; c < 3; ++c) {
        std::vector<long long>& hist = histograms[c];
        long long blocks[256];
        for (int j = 0; j < 256; ++j) {
            if (wide) {
                long long sum = 0;
                for (int k = 0; k < 256; ++k)
                    sum += hist[size_t(j) * 256 + size_t(k)];
                blocks[j] = sum;
            } else {
                blocks[j] = hist[size_t(j)];
            }
        }
        long long smoothed[256];
        for (int j = 0; j < 256; ++j) {
            // The window shrinks towards both ends so that j + t stays within 0 to 255 and remains
            // centred: block 2 averages blocks 0 to 4, while blocks 0 and 255 keep their own
            // counts.
            const int a = std::min(std::min(j, 255 - j), 4);
            double sum = 0.0, weights = 0.0;
            for (int t = -a; t <= a; ++t) {
                const double q = double(t) / double(a + 1);
                const double wt = 1.0 / (8.0 * q * q + 1.0);
                sum += wt * double(blocks[j + t]);
                weights += wt;
            }
            // Adding weights - 1 makes the truncating division round upwards. In the full window
            // the weights add up to about 4.23, so a lone count in the centre gives (1 + 3.23) /
            // 4.23 = 1 where plain division would lose it.
            smoothed[j] = (long long)((sum + weights - 1.0) / weights);
        }
        if (wide) {
            for (size_t i = 0; i < 65536; ++i) {
                // Blends from one block to the next to avoid steps every 256 levels: level 384
                // lies in block 1 with f = 0.5, halfway to block 2. Block 255 has no successor and
                // is blended with itself.
                const double f = double(i & 255) / 256.0;
                hist[i] = (long long)((1.0 - f) * double(smoothed[i >> 8]) +
                                      f * double(smoothed[std::min<size_t>(i >> 8, 254) + 1]));
            }
        } else {
            std::copy(smoothed, smoothed + 256, hist.begin());
        }
        if (cumulative)
            for (size_t i = 1; i < hist.size(); ++i)
                hist[i] += hist[i - 1];
    }
}

// Builds the tables that recolor_hair applies, by histogram matching: each source level maps to
// the target level at which the same share of hair pixels has been passed. Refused input leaves
// the old tables in place.
void B3PixelOps::set_target_hair_color(const ZGeneralPixelMap* image, const ZGeneralPixelMap* mask,
                                       const ZGeneralPixelMap* target)
{
    if (!image)
        return;
    if (!hair_map_ok(image)) {
        VWarn("B3PixelOps::set_target_hair_color -- the image is not 8-bit or 16-bit BGRA\n");
        return;
    }
    if (!target || target->inq_is_empty() || target->inq_pixelformat() != zpf_bgra8) {
        VWarn("B3PixelOps::set_target_hair_color -- the target is not an 8-bit BGRA sample\n");
        return;
    }
    const bool wide = image->inq_pixelformat() == zpf_bgra16;
    std::vector<long long> source[3], goal[3];
    s_hair_histograms(image, mask, true, source);
    const ZGeneralPixelMap target_mask = alpha_mask(*target);
    s_hair_histograms(target, &target_mask, true, goal);
    for (int c = 0; c < 3; ++c) {
        const std::uint64_t S = std::uint64_t(source[c].back()), Tt = std::uint64_t(goal[c][255]);
        if (Tt == 0)
            continue;
        unsigned short* table = m_hair_tables[c].data();
        int j = 0;
        for (size_t i = 0; i < 65536; ++i) {
            const std::uint64_t s = std::uint64_t(source[c][wide ? i : i >> 8]);
            // S / Tt scales the target's running sum to the source's total: with S = 1000 and Tt =
            // 500, a source sum of 400 stops at the first j whose goal sum is at least 200.
            // Neither sum ever decreases, so j carries on from the previous level and one sweep
            // fills the table.
            while (j <= 254 && S * std::uint64_t(goal[c][size_t(j)]) / Tt < s)
                ++j;
            // Tables take and return 16-bit levels whatever the image depth, so target level j is
            // stored as 256 * j, at most 65280.
            table[i] = static_cast<unsigned short>(256 * j);
        }
    }
}

// Blends each masked pixel towards its table colour, weighted by mask times strength, and leaves
// alpha alone. Pixel (0, 0) of both map and mask lies at the placement's corner.
void B3PixelOps::recolor_hair(ZGeneralPixelMap* map, const ZGeneralPixelMap* mask, const ZIntRect& area,
                              const ZIntRect& placement, double strength) const
{
    const long long a = std::max(0, std::min(256, saturating_trunc(strength * 256.0)));
    if (a == 0 || !mask || mask->inq_is_empty() || area.inq_is_null())
        return;
    if (!hair_map_ok(map)) {
        VWarn("B3PixelOps::recolor_hair -- the map is not 8-bit or 16-bit BGRA\n");
        return;
    }
    const bool wide = map->inq_pixelformat() == zpf_bgra16;
    const int x0 = std::max(0, clamp_to_int((long long)area.x0 - placement.x0));
    const int y0 = std::max(0, clamp_to_int((long long)area.y0 - placement.y0));
    const int x1 = std::min({map->inq_width(), mask->inq_width(), clamp_to_int((long long)area.x1 - placement.x0)});
    const int y1 = std::min({map->inq_height(), mask->inq_height(), clamp_to_int((long long)area.y1 - placement.y0)});
    const unsigned short* red = m_hair_tables[0].data();
    const unsigned short* green = m_hair_tables[1].data();
    const unsigned short* blue = m_hair_tables[2].data();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            unsigned full;
            const long long m = mask_sample(mask, x, y, &full);
            if (m == 0)
                continue;
            unsigned char* p = map->inq_pixel(x, y);
            long long old[3];  // blue, green, red in 16-bit levels
            for (int c = 0; c < 3; ++c) {
                if (wide) {
                    std::uint16_t s;
                    std::memcpy(&s, p + 2 * c, 2);
                    old[c] = s;
                } else {
                    // 257 stretches 0..255 onto exactly 0..65535, so the same tables serve both
                    // depths.
                    old[c] = p[c] * 257;
                }
            }
            // v is the blend weight in 0..65535. A full mask at a = 256 gives 65535 at either mask
            // depth, which leaves iv = 0 and nothing of the old colour.
            const long long v = full == 65535 ? (m * a) >> 8 : (m * a * 257) >> 8, iv = 65535 - v;
            const long long R = old[2], G = old[1], B = old[0];
            const long long nr = red[R];
            // Green may exceed the new red only by as much as it exceeded the old one, and blue is
            // tied to green in the same way. A pixel with R >= G >= B therefore keeps that order,
            // whatever the separate tables say.
            const long long ng = std::min<long long>(nr + std::max(0LL, G - R), green[G]);
            const long long nb = std::min<long long>(ng + std::max(0LL, B - G), blue[B]);
            const long long n[3] = {nb, ng, nr};
            for (int c = 0; c < 3; ++c) {
                if (wide) {
                    const std::uint16_t s = std::uint16_t((n[c] * v + old[c] * iv) >> 16);
                    std::memcpy(p + 2 * c, &s, 2);
                } else {
                    // The divisor is 65536 * 257, undoing the weight's scale and the stretch by
                    // 257 in one step.
                    p[c] = static_cast<unsigned char>((n[c] * v + old[c] * iv) / 16842752);
                }
            }
        }
}

// Measures how far apart the hair colours are as a mean squared difference of histogram shares,
// without using the tables. Unusable input also returns 0.0, the same value as a perfect match.
double B3PixelOps::inq_hair_color_difference(const ZGeneralPixelMap* image, const ZGeneralPixelMap* mask,
                                             const ZGeneralPixelMap* target)
{
    if (!hair_map_ok(image) || !target || target->inq_is_empty() || target->inq_pixelformat() != zpf_bgra8)
        return 0.0;
    std::vector<long long> ours[3], goal[3];
    s_hair_histograms(image, mask, false, ours);
    const ZGeneralPixelMap target_mask = alpha_mask(*target);
    s_hair_histograms(target, &target_mask, false, goal);
    double bins[3][256];
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 256; ++j) {
            if (ours[c].size() == 65536) {
                long long sum = 0;
                for (int k = 0; k < 256; ++k)
                    sum += ours[c][size_t(j) * 256 + size_t(k)];
                bins[c][j] = double(sum);
            } else {
                bins[c][j] = double(ours[c][size_t(j)]);
            }
        }
    double S = 0.0, Tt = 0.0;
    for (int j = 0; j < 256; ++j) {
        S += bins[0][j];
        Tt += double(goal[0][size_t(j)]);
    }
    if (!(S > 0.0) || !(Tt > 0.0))
        return 0.0;
    double sum = 0.0;
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 256; ++j) {
            // Equals bins / S - goal / Tt, so the number of pixels drops out: shares of 0.03 and
            // 0.01 differ by 0.02 and add 0.0004.
            const double d = (bins[c][j] * Tt - double(goal[c][size_t(j)]) * S) / (S * Tt);
            sum += d * d;
        }
    return sum / 768.0;
}
