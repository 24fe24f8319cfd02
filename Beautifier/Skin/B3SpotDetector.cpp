#include "Beautifier/Skin/B3SpotDetector.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cmath>

namespace {

bool grey_mask(const ZGeneralPixelMap* m)
{
    return m && !m->inq_is_empty() && (m->inq_pixelformat() == zpf_y8 || m->inq_pixelformat() == zpf_y16);
}

int mask_at(const ZGeneralPixelMap* m, int x, int y)
{
    if (m->inq_pixelformat() == zpf_y16)
        return m->inq_row_as<std::uint16_t>(y)[x];
    return m->inq_row(y)[x];
}

void set_mask_at(ZGeneralPixelMap* m, int x, int y, int v)
{
    if (m->inq_pixelformat() == zpf_y16)
        m->inq_row_as<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(v);
    else
        m->inq_row(y)[x] = static_cast<unsigned char>(v);
}

// The value of pixel (x, y): the largest colour channel or the grey level.
int value_at(const ZGeneralPixelMap* im, int x, int y)
{
    switch (im->inq_pixelformat()) {
    case zpf_y8:
        return im->inq_row(y)[x];
    case zpf_y16:
        return im->inq_row_as<std::uint16_t>(y)[x];
    case zpf_bgra16: {
        const std::uint16_t* p = im->inq_row_as<std::uint16_t>(y) + std::ptrdiff_t(4) * x;
        return std::max({p[0], p[1], p[2]});
    }
    default: {
        const unsigned char* p = im->inq_pixel(x, y);
        return std::max({p[0], p[1], p[2]});
    }
    }
}

bool usable_image(const ZGeneralPixelMap* im)
{
    if (!im || im->inq_is_empty())
        return false;
    const zpixelformat_t f = im->inq_pixelformat();
    return f == zpf_y8 || f == zpf_y16 || f == zpf_bgra8 || f == zpf_bgrx8 || f == zpf_bgra16;
}

}  // namespace

int B3SpotDetector::s_square_side(double one_cm_in_pixels)
{
    const double half = std::min(1000.0, std::max(0.0, 0.15 * one_cm_in_pixels));
    return 2 * int(std::floor(half)) + 1;
}

void B3SpotDetector::detect_spots(ZGeneralPixelMap* mask, ZMipMap* image, double one_cm_in_pixels, int threshold)
{
    const ZGeneralPixelMap* im = image ? image->inq_pixmap(0) : nullptr;
    if (!grey_mask(mask) || !usable_image(im) || im->inq_width() != mask->inq_width() ||
        im->inq_height() != mask->inq_height()) {
        VWarn("B3SpotDetector::detect_spots -- the image and the skin mask must be of one size\n");
        return;
    }
    if (m_marked == mask)
        undetect_spots(mask);
    if (threshold < 1 || !(one_cm_in_pixels > 0)) {
        VWarn("B3SpotDetector::detect_spots -- threshold %d or scale %g marks nothing\n", threshold,
              one_cm_in_pixels);
        return;
    }
    const int w = im->inq_width(), h = im->inq_height();
    const bool wide = im->inq_pixelformat() == zpf_y16 || im->inq_pixelformat() == zpf_bgra16;
    const long long limit = (long long)threshold * (wide ? 257 : 1);
    const int full = mask->inq_pixelformat() == zpf_y16 ? 65535 : 255;
    const int r = s_square_side(one_cm_in_pixels) / 2;
    // Summed values: sums[(y + 1) (w + 1) + x + 1] covers rows 0..y, columns 0..x.
    std::vector<long long> sums(std::size_t(w + 1) * std::size_t(h + 1), 0);
    for (int y = 0; y < h; ++y) {
        long long row = 0;
        for (int x = 0; x < w; ++x) {
            row += value_at(im, x, y);
            sums[std::size_t(y + 1) * std::size_t(w + 1) + std::size_t(x + 1)] =
                sums[std::size_t(y) * std::size_t(w + 1) + std::size_t(x + 1)] + row;
        }
    }
    auto at = [&](int x, int y) { return sums[std::size_t(y) * std::size_t(w + 1) + std::size_t(x)]; };
    m_positions.clear();
    m_saved.clear();
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - r), y1 = std::min(h, y + r + 1);
        for (int x = 0; x < w; ++x) {
            const int old = mask_at(mask, x, y);
            if (old == 0)
                continue;
            const int x0 = std::max(0, x - r), x1 = std::min(w, x + r + 1);
            const long long mean = (at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0)) / ((long long)(x1 - x0) * (y1 - y0));
            if (mean - value_at(im, x, y) < limit)
                continue;
            m_positions.push_back(std::size_t(y) * std::size_t(w) + std::size_t(x));
            m_saved.push_back(static_cast<std::uint16_t>(old));
            set_mask_at(mask, x, y, full);
        }
    }
    m_width = w, m_height = h, m_marked = mask;
}

void B3SpotDetector::undetect_spots(ZGeneralPixelMap* mask)
{
    if (m_positions.empty()) {
        m_marked = nullptr;
        return;
    }
    if (!grey_mask(mask) || mask->inq_width() != m_width || mask->inq_height() != m_height) {
        VWarn("B3SpotDetector::undetect_spots -- the mask is not the one the spots were marked in\n");
    } else {
        for (std::size_t i = 0; i < m_positions.size(); ++i)
            set_mask_at(mask, int(m_positions[i] % std::size_t(m_width)), int(m_positions[i] / std::size_t(m_width)),
                        m_saved[i]);
    }
    m_positions.clear();
    m_saved.clear();
    m_marked = nullptr;
}
