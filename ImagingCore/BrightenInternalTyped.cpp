#include "ImagingCore/BrightenInternalTyped.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The region cut so that it lies in the source and lands in the
// destination; false when nothing is left.
bool cut(const ZGeneralPixelMap* src, const ZIntRect& rect, const ZGeneralPixelMap* dst, const ZIntVector2& offset,
         long long* x0, long long* y0, long long* x1, long long* y1)
{
    if (rect.inq_is_null())
        return false;
    *x0 = std::max<long long>(rect.x0, 0);
    *y0 = std::max<long long>(rect.y0, 0);
    *x1 = std::min<long long>(rect.x1, src->inq_width());
    *y1 = std::min<long long>(rect.y1, src->inq_height());
    // Destination bounds: x - rect.x0 + offset.x in 0 .. width.
    *x0 = std::max<long long>(*x0, (long long)rect.x0 - offset.x);
    *y0 = std::max<long long>(*y0, (long long)rect.y0 - offset.y);
    *x1 = std::min<long long>(*x1, (long long)rect.x0 - offset.x + dst->inq_width());
    *y1 = std::min<long long>(*y1, (long long)rect.y0 - offset.y + dst->inq_height());
    return *x0 < *x1 && *y0 < *y1;
}

template <class T>
bool formats_fit(const ZGeneralPixelMap* src, const ZGeneralPixelMap* dst, int channels)
{
    if (!src || !dst || src->inq_is_empty() || dst->inq_is_empty())
        return false;
    const int spp = channels == 1 ? 1 : 4;
    const bool ok = src->inq_bytes_per_sample() == int(sizeof(T)) && dst->inq_bytes_per_sample() == int(sizeof(T)) &&
                    src->inq_bytes_per_pixel() == spp * int(sizeof(T)) &&
                    dst->inq_bytes_per_pixel() == spp * int(sizeof(T));
    if (!ok)
        VWarn("BrightenInternal::apply -- the maps do not fit the operation's sample type and channels\n");
    return ok;
}

int mask_value(const ZGeneralPixelMap* mask, long long x, long long y)
{
    if (!mask || x < 0 || y < 0 || x >= mask->inq_width() || y >= mask->inq_height())
        return 0;
    const unsigned char* p = mask->inq_pixel(int(x), int(y));
    if (mask->inq_bytes_per_sample() == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v >> 8;
    }
    return p[0];
}

}  // namespace

template <class T>
void BrightenInternalTyped<T>::set_parameters(const double* p)
{
    if (p)
        std::copy(p, p + no_parameters, m_parameters);
    else
        s_neutral(m_parameters);
    const size_t n = size_t(inq_maxval()) + 1;
    for (std::vector<T>& t : m_tables)
        t.assign(n, T(0));
    T* const tables[3] = {m_tables[0].data(), m_tables[1].data(), m_tables[2].data()};
    s_build_tone_table<T>(tables, inq_maxval(), m_pivots_set ? m_pivots : nullptr, false, m_parameters);
    m_built = true;
}

template <class T>
void BrightenInternalTyped<T>::set_pivots(int red, int green, int blue)
{
    const int max = inq_maxval();
    m_pivots[0] = std::max(0, std::min(max, red));
    m_pivots[1] = std::max(0, std::min(max, green));
    m_pivots[2] = std::max(0, std::min(max, blue));
    m_pivots_set = true;
}

template <class T>
int BrightenInternalTyped<T>::inq_table_entry(int c, int level) const
{
    if (!m_built || c < 0 || c > 2 || level < 0 || level > inq_maxval())
        return -1;
    return m_tables[c][size_t(level)];
}

template <class T>
void BrightenInternalTyped<T>::apply_tone_table(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                                ZGeneralPixelMap* destination, const ZIntVector2& offset) const
{
    apply_masked(source, rect, nullptr, ZIntRect(), destination, offset);
}

template <class T>
void BrightenInternalTyped<T>::apply_masked(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                            const ZGeneralPixelMap* mask, const ZIntRect& mask_rect,
                                            ZGeneralPixelMap* destination, const ZIntVector2& offset) const
{
    if (!m_built || !formats_fit<T>(source, destination, m_channels))
        return;
    long long x0, y0, x1, y1;
    if (!cut(source, rect, destination, offset, &x0, &y0, &x1, &y1))
        return;
    const bool masked = mask != nullptr;
    // Table of sample c of a pixel: blue (0) the blue table, green, red.
    const T* tables[4] = {m_tables[2].data(), m_tables[1].data(), m_tables[0].data(), nullptr};
    for (long long y = y0; y < y1; ++y) {
        const T* s = reinterpret_cast<const T*>(source->inq_pixel(int(x0), int(y)));
        T* d = reinterpret_cast<T*>(destination->inq_pixel(int(x0 - rect.x0 + offset.x), int(y - rect.y0 + offset.y)));
        for (long long x = x0; x < x1; ++x) {
            int m = 255;
            if (masked) {
                m = mask_value(mask, x - rect.x0 + mask_rect.x0, y - rect.y0 + mask_rect.y0);
                if (m_doubled_mask)
                    m = std::min(2 * m, 255);
            }
            if (m_channels == 1) {
                const T v = s[0];
                d[0] = !masked ? m_tables[0][v] : (m == 0 ? v : T((v * (255 - m) + m_tables[0][v] * m) >> 8));
                ++s, ++d;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const T v = s[c];
                d[c] = !masked ? tables[c][v] : (m == 0 ? v : T((v * (255 - m) + tables[c][v] * m) >> 8));
            }
            s += 4, d += 4;
        }
    }
}

template <class T>
void BrightenInternalTyped<T>::measure(const ZGeneralPixelMap* source, const ZIntRect& rect,
                                       const ZGeneralPixelMap* mask, const ZIntRect& mask_rect, double sums[3],
                                       long* count) const
{
    sums[0] = sums[1] = sums[2] = 0.0;
    *count = 0;
    if (!source || source->inq_is_empty() || source->inq_bytes_per_sample() != int(sizeof(T)) || rect.inq_is_null())
        return;
    const int spp = source->inq_bytes_per_pixel() / int(sizeof(T));
    const long long x0 = std::max<long long>(rect.x0, 0), y0 = std::max<long long>(rect.y0, 0);
    const long long x1 = std::min<long long>(rect.x1, source->inq_width()),
                    y1 = std::min<long long>(rect.y1, source->inq_height());
    for (long long y = y0; y < y1; ++y)
        for (long long x = x0; x < x1; ++x) {
            if (mask_value(mask, x - rect.x0 + mask_rect.x0, y - rect.y0 + mask_rect.y0) < 128)
                continue;
            const T* s = reinterpret_cast<const T*>(source->inq_pixel(int(x), int(y)));
            if (spp >= 3) {
                sums[0] += s[2];
                sums[1] += s[1];
                sums[2] += s[0];
            } else {
                sums[0] += s[0];
            }
            ++*count;
        }
}

template class BrightenInternalTyped<unsigned char>;
template class BrightenInternalTyped<unsigned short>;
