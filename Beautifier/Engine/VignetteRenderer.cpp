#include "Beautifier/Engine/VignetteRenderer.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// trunc(v) held in the int range; NaN gives 0.
int held_int(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// trunc(c * full) for a colour component held in 0..1 (NaN as 0).
int colour_level(double c, int full)
{
    if (!(c > 0))
        return 0;
    if (c >= 1)
        return full;
    return static_cast<int>(c * full);
}

// Radii beyond this many squared pixels all read the last entry.
const double k_far = 1e15;
const int k_widest = 1 << 20;

}  // namespace

VignetteRenderer::VignetteRenderer()
{
    std::memset(m_table, 0, sizeof m_table);
}

void VignetteRenderer::prepare(double strength, double hardness, double size, ZF_Pixel colour, int frame_width,
                               int frame_height, int frame_left, int frame_top, double centre_x, double centre_y)
{
    m_colour = colour;
    if (frame_width < 1 || frame_height < 1) {
        VWarn("VignetteRenderer::prepare -- frame %d x %d holds no pixel\n", frame_width, frame_height);
        std::memset(m_table, 0, sizeof m_table);
        m_normaliser = 1, m_centre_x = frame_left, m_centre_y = frame_top, m_aspect = 1;
        return;
    }
    const double w = frame_width, h = frame_height;
    m_centre_x = held_int((centre_x + 1) * (w + 1) * 0.5 + frame_left);
    m_centre_y = held_int((centre_y + 1) * (h + 1) * 0.5 + frame_top);
    m_aspect = w / h;
    // Frames are far below a million pixels across; wider ones are held
    // there so that the normaliser's arithmetic cannot overflow.
    if (frame_width > k_widest)
        VWarn("VignetteRenderer::prepare -- frame width %d held at %d\n", frame_width, k_widest);
    const std::uint64_t half = std::uint64_t(std::min(frame_width, k_widest) / 2) + 1;
    m_normaliser = (2 * half * half * 256 + 4094) / 4095;
    for (int i = 0; i < table_entries; ++i) {
        const double t = (std::tanh((3 / (size + 0.3) * std::sqrt(i / 4096.0) - 2) * (hardness + 1)) + 1) * 0.5 *
                         255 * strength;
        m_table[i] = !(t > 0) ? 0 : t >= 255 ? 255 : static_cast<unsigned char>(t);
    }
}

namespace {

// The table index of squared radius r2 (a whole number below 2^53):
// min(r2 256 / normaliser, 4095), the division done by a reciprocal and
// corrected to the exact quotient.
inline int table_index(std::uint64_t r2, std::uint64_t normaliser, double reciprocal)
{
    const std::uint64_t v = r2 * 256;
    if (v >= normaliser * (VignetteRenderer::table_entries - 1))
        return VignetteRenderer::table_entries - 1;
    std::uint64_t i = std::uint64_t(double(v) * reciprocal);
    if (i * normaliser > v)
        --i;
    else if ((i + 1) * normaliser <= v)
        ++i;
    return int(i);
}

// trunc(((y - centre) aspect)^2), held at k_far.
inline std::uint64_t row_term(int y, int centre, double aspect)
{
    const double dy = (double(y) - centre) * aspect;
    return std::uint64_t(std::min(std::trunc(dy * dy), k_far));
}

// (x - centre)^2, held at k_far.
inline std::uint64_t column_term(int x, int centre)
{
    const double dx = double(x) - centre;
    return std::uint64_t(std::min(dx * dx, k_far));
}

}  // namespace

int VignetteRenderer::inq_index(int x, int y) const
{
    return table_index(row_term(y, m_centre_y, m_aspect) + column_term(x, m_centre_x), m_normaliser,
                       1.0 / double(m_normaliser));
}

void VignetteRenderer::render(ZGeneralPixelMap* map, ZIntRect band_area, ZIntRect dest_area) const
{
    const zpixelformat_t format = map ? map->inq_pixelformat() : zpf_y8;
    if (format != zpf_bgra8 && format != zpf_bgrx8 && format != zpf_bgra16) {
        VWarn("VignetteRenderer::render -- the map is not an 8- or 16-bit colour map\n");
        return;
    }
    if (band_area.inq_is_empty() || dest_area.inq_is_null())
        return;
    const bool wide = format == zpf_bgra16;
    const int full = wide ? 65535 : 255;
    const int colour[3] = {colour_level(m_colour.blue, full), colour_level(m_colour.green, full),
                           colour_level(m_colour.red, full)};
    const int x0 = std::max(0, band_area.x0 - dest_area.x0), y0 = std::max(0, band_area.y0 - dest_area.y0);
    const int x1 = std::min(band_area.x1 - dest_area.x0, map->inq_width());
    const int y1 = std::min(band_area.y1 - dest_area.y0, map->inq_height());
    if (x0 >= x1)
        return;
    const double reciprocal = 1.0 / double(m_normaliser);
    const std::uint64_t n = m_normaliser, last = table_entries - 1;
    // The first column at or right of the centre, relative to the map.
    const int split = int(std::clamp<long long>((long long)m_centre_x - dest_area.x0, x0, x1));
    std::vector<unsigned char> weights(std::size_t(x1 - x0));
    for (int y = y0; y < y1; ++y) {
        const std::uint64_t q = row_term(y + dest_area.y0, m_centre_y, m_aspect);
        // Away from the centre the radius only grows: the index is carried
        // along and stepped while the next entry's bound is reached.
        auto run = [&](int from, int to, int step) {
            if (from == to)
                return;
            std::uint64_t index =
                std::uint64_t(table_index(q + column_term(from + dest_area.x0, m_centre_x), n, reciprocal));
            // Below the last entry the offset is under 2^26 pixels.
            std::uint64_t d = index < last ? std::uint64_t(std::llabs((long long)from + dest_area.x0 - m_centre_x)) : 0;
            std::uint64_t v = (q + d * d) * 256, bound = (index + 1) * n;
            int x = from;
            for (; x != to && index < last; x += step) {
                while (index < last && v >= bound)
                    ++index, bound += n;
                weights[std::size_t(x - x0)] = m_table[index];
                v += (2 * d + 1) * 256, ++d;
            }
            for (; x != to; x += step)
                weights[std::size_t(x - x0)] = m_table[last];
        };
        run(split, x1, 1);
        run(split - 1, x0 - 1, -1);
        const unsigned char* w = weights.data() - x0;
        if (wide) {
            std::uint16_t* p = map->inq_row_as<std::uint16_t>(y);
            for (int x = x0; x < x1; ++x) {
                const int t = w[x];
                if (t == 0)
                    continue;
                std::uint16_t* px = p + std::ptrdiff_t(4) * x;
                for (int c = 0; c < 3; ++c)
                    px[c] = static_cast<std::uint16_t>((px[c] * (256 - t) + t * colour[c]) >> 8);
            }
        } else {
            // Two channels per 32-bit lane pair: blue and red in the even
            // 16-bit halves, green (and alpha, restored after) in the odd;
            // no half exceeds 255 * 256, so the channels stay apart.
            const std::uint32_t even_colour = std::uint32_t(colour[0]) | (std::uint32_t(colour[2]) << 16);
            const std::uint32_t odd_colour = std::uint32_t(colour[1]);
            unsigned char* p = map->inq_row(y);
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t t = w[x];
                std::uint32_t pixel;
                std::memcpy(&pixel, p + std::ptrdiff_t(4) * x, 4);
                const std::uint32_t even = (pixel & 0x00FF00FFu) * (256 - t) + even_colour * t;
                const std::uint32_t odd = ((pixel >> 8) & 0x000000FFu) * (256 - t) + odd_colour * t;
                pixel = ((even >> 8) & 0x00FF00FFu) | (odd & 0x0000FF00u) | (pixel & 0xFF000000u);
                std::memcpy(p + std::ptrdiff_t(4) * x, &pixel, 4);
            }
        }
    }
}
