/*
 * Relights an image by multiplying its colours with factors looked up by surface normal.
 * set_relighting_params evaluates the lighting formula once per table cell, which leaves
 * apply_relighting with integer arithmetic per pixel. inq_fast_relight_x_image shapes the normal
 * image and hands it out for drawing; drawing and table must be finished before the bands run,
 * because they read both without a lock. With an empty normal image the band is copied.
 */
#include "Beautifier/Engine/FastRelight.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

bool FastRelight::s_gloss_relight = false;

namespace {

// v held in 0..255 and truncated; NaN gives 0.
unsigned char table_byte(double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<unsigned char>(v);
}

}  // namespace

FastRelight::FastRelight() : m_table(table_size, table_size, zpf_y8)
{
    m_table.fill(static_cast<unsigned char>(128));
}

ZGeneralPixelMap* FastRelight::inq_fast_relight_x_image(ZIntRect rect, int level)
{
    if (level < 0 || level > 29) {
        VWarn("FastRelight::inq_fast_relight_x_image -- level %d outside 0..29\n", level);
        level = std::clamp(level, 0, 29);
    }
    // The 64-bit step keeps the rounding up from overflowing. A width of 101 at level 0 gives (101
    // + 1) / 2 = 51, so the odd last column has a normal too.
    const long long step = 1LL << (level + 1);
    const long long w = std::max(0, rect.inq_width()), h = std::max(0, rect.inq_height());
    m_normal.quick_reformat(int((w + step - 1) / step), int((h + step - 1) / step), zpf_bgra8);
    return &m_normal;
}

void FastRelight::set_relighting_params(double light_x, double light_y, double strength)
{
    const double s = s_gloss_relight ? 2 * strength : strength + 1;
    // k scales the departure from 128: 0.3 s for a light at the centre, rising to s at distance
    // 0.7.
    const double k = std::min(1.0, std::sqrt(light_x * light_x + light_y * light_y) + 0.3) * s;
    double lx = light_x / 2, ly = light_y / 2;
    double l2 = lx * lx + ly * ly;
    // Held inside the unit circle, lx and ly can be completed by lz to a unit vector; on the
    // circle lz is 0.
    if (l2 > 1) {
        const double len = std::sqrt(l2);
        lx /= len, ly /= len;
        l2 = 1;
    }
    const double lz = std::sqrt(std::max(0.0, 1 - l2));
    for (int j = 0; j < table_size; ++j) {
        unsigned char* row = m_table.inq_row(j);
        for (int i = 0; i < table_size; ++i) {
            const double x = (i - 32) / 32.0, y = (j - 32) / 32.0;
            double r2 = x * x + y * y;
            // Table corners lie outside the unit circle, with r2 up to 2. Squeezing 0.9..2 into
            // 0.9..1 keeps the root below real.
            if (r2 > 0.9)
                r2 = (r2 - 0.9) / 11 + 0.9;
            const double z = std::sqrt(1 - r2);
            const double d = lx * x + ly * y + lz * z;
            // e is the z part of the light direction mirrored at the normal; its scaled fourth
            // power forms the highlight.
            const double e = 2 * d * z - lz;
            double value;
            if (s_gloss_relight) {
                const double g = 0.9 * e;
                // At g = 0 both branches give 0.2 * 128 = 25.6, so the factor does not jump there.
                value = (g < 0 ? 25.6 : (g * g * g * g + 0.2) * 128) * k + 128;
            } else {
                const double h = 0.3 * e;
                // For a central light of strength 0, k is 0.3 and the middle cell has d = e = 1:
                // (0.0081 + 1 - 0.8) * 128 * 0.3 + 128 is stored as 135.
                value = ((h < 0 ? 0 : h * h * h * h) + std::max(d, 0.0) - 0.8) * 128 * k + 128;
            }
            row[i] = table_byte(value);
        }
    }
}

int FastRelight::inq_table_entry(int j, int i) const
{
    if (j < 0 || j >= table_size || i < 0 || i >= table_size)
        return 0;
    return m_table.inq_row(j)[i];
}

void FastRelight::apply_relighting(ZGeneralPixelMap* src, ZGeneralPixelMap* dst, ZIntRect& dest_area,
                                   ZIntRect& band_area)
{
    if (!src || !dst || src->inq_pixelformat() != zpf_bgra8 || dst->inq_pixelformat() != zpf_bgra8) {
        VWarn("FastRelight::apply_relighting -- the maps must be 8-bit colour\n");
        return;
    }
    if (band_area.inq_is_empty() || dest_area.inq_is_null())
        return;
    const int x0 = std::max(0, band_area.x0 - dest_area.x0), y0 = std::max(0, band_area.y0 - dest_area.y0);
    const int x1 = std::min({band_area.x1 - dest_area.x0, src->inq_width(), dst->inq_width()});
    const int y1 = std::min({band_area.y1 - dest_area.y0, src->inq_height(), dst->inq_height()});
    const bool have_normals = m_normal.inq_pixelformat() == zpf_bgra8 && !m_normal.inq_is_empty();
    for (int y = y0; y < y1; ++y) {
        const unsigned char* s = src->inq_row(y);
        unsigned char* d = dst->inq_row(y);
        const unsigned char* n = have_normals && y / 2 < m_normal.inq_height() ? m_normal.inq_row(y / 2) : nullptr;
        for (int x = x0; x < x1; ++x) {
            const unsigned char* sp = s + 4 * x;
            unsigned char* dp = d + 4 * x;
            const unsigned char* np = n && x / 2 < m_normal.inq_width() ? n + 4 * (x / 2) : nullptr;
            const int w = np ? np[2] : 0;
            if (w <= 4) {
                dp[0] = sp[0], dp[1] = sp[1], dp[2] = sp[2];
            } else {
                int f[3];
                f[0] = m_table.inq_row(np[1] / 4)[np[0] / 4];
                // Channels 1 and 2 each step a sixth back towards 128: a factor of 200 is followed
                // by 188 and 178.
                f[1] = (5 * f[0] + 128) / 6;
                f[2] = (5 * f[1] + 128) / 6;
                for (int c = 0; c < 3; ++c) {
                    const int lit = std::min(255, (sp[c] * f[c]) >> 7);
                    // Full weight is taken apart because the shift divides by 256: a lit value of
                    // 200 would come out as 200 * 255 >> 8 = 199.
                    dp[c] = static_cast<unsigned char>(w == 255 ? lit : (sp[c] * (255 - w) + w * lit) >> 8);
                }
            }
            dp[3] = 255;
        }
    }
}
