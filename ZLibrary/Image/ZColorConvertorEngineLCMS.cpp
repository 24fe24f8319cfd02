/*
 * Carries out conversions through a ZICCColorConvert that each call sets up afresh from the two
 * profiles. Every transform first rules out targets it cannot handle and profile pairs that do not
 * differ, so the costlier set-up runs only when values would change. No state is kept between
 * calls apart from one constant sRGB profile.
 */
#include "ZLibrary/Image/ZColorConvertorEngineLCMS.h"

#include <cstdint>
#include <vector>

#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZICCColorConvert.h"
#include "ZLibrary/Image/ZRGBColour.h"

namespace {

// The reference points either to the static profile or into the object p holds, so it must not
// outlive p.
const ZICC& resolve(const ZColorConvertorEngineBase::icc_ptr& p)
{
    static const ZICC s_srgb;
    return p ? *p : s_srgb;
}

}  // namespace

bool ZColorConvertorEngineLCMS::inq_transform_needed(const icc_ptr& from, const icc_ptr& to)
{
    // Compares the profiles themselves, so an empty pointer set against a null ZICC counts as no
    // change.
    return resolve(from) != resolve(to);
}

void ZColorConvertorEngineLCMS::transform(ZGeneralPixelMap& map, const icc_ptr& from,
                                          const icc_ptr& to)
{
    if (map.inq_is_empty() || !inq_transform_needed(from, to))
        return;
    const zpixelformat_t f = map.inq_pixelformat();
    if (f != zpf_bgra8 && f != zpf_bgra16)
        return;
    ZICCColorConvert c;
    if (!c.set(resolve(from), resolve(to)))
        return;
    const int w = map.inq_width();
    if (f == zpf_bgra8) {
        // Without padding between rows the whole map is one run of w * height pixels; otherwise
        // each row is converted separately so that padding is not taken for pixels.
        if (map.inq_rows_contiguous()) {
            c.convert_bgra8(map.inq_data(), w * map.inq_height());
            return;
        }
        for (int y = 0; y < map.inq_height(); ++y)
            if (!c.convert_bgra8(map.inq_row(y), w))
                return;
        return;
    }
    // 16 bits: blue, green, red gathered from each row, converted, put back
    std::vector<unsigned short> bgr(size_t(w) * 3);
    for (int y = 0; y < map.inq_height(); ++y) {
        uint16_t* row = map.inq_row_as<uint16_t>(y);
        // Pixel 2, for example, moves from row samples 8 to 10 into bgr 6 to 8; sample 11, its
        // alpha, is neither read nor written.
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                bgr[size_t(x) * 3 + size_t(k)] = row[size_t(x) * 4 + size_t(k)];
        // Samples go back only after a successful conversion, so a failing row keeps its old
        // values.
        if (!c.convert_bgr16(bgr.data(), w))
            return;
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                row[size_t(x) * 4 + size_t(k)] = bgr[size_t(x) * 3 + size_t(k)];
    }
}

void ZColorConvertorEngineLCMS::transform(ZRGBColour& colour, const icc_ptr& from,
                                          const icc_ptr& to)
{
    if (!inq_transform_needed(from, to))
        return;
    ZICCColorConvert c;
    if (c.set(resolve(from), resolve(to)))
        c.convert(colour);
}

void ZColorConvertorEngineLCMS::transform(ZVector& values, const icc_ptr& from, const icc_ptr& to)
{
    const int n = values.inq_size();
    // Zero is a multiple of three, hence the separate n <= 0 test. Six values are converted as two
    // colours.
    if (n <= 0 || n % 3 != 0 || !inq_transform_needed(from, to))
        return;
    ZICCColorConvert c;
    if (c.set(resolve(from), resolve(to)))
        c.convert_rgb_dbl(values.inq_data(), n / 3);
}
