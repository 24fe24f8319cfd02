// Alpha samples and content statistics of ZGeneralPixelMap: opacity tests
// and settings, alpha planes, premultiplication, copies from the older 8-bit
// map, sums, content and selection boxes, the black test and the colour
// summaries under an optional mask.
//
// Rows are always addressed through the map's own stride; 16-bit and wider
// samples are read and written through memcpy, so wraps of foreign memory at
// any alignment are served.
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/ZGeneralPixelMap_internal.h"
#include "ZLibrary/Image/ZF_Pixel.h"
#include "ZLibrary/Image/ZPixelMap.h"

using namespace ZGeneralPixelMapInternal;

namespace {

// The mask of a statistic: null (every pixel counts) or a grey map of the
// map's size in the grey format of the map's sample depth. Anything else is
// reported, and the caller gives its neutral result.
bool mask_fits(const ZGeneralPixelMap* map, const ZGeneralPixelMap* mask, int line)
{
    // Without a mask the callers hand a null row to the helpers below, which read it as full
    // scale.
    if (mask == nullptr)
        return true;
    // The mask has to share the map's depth because the loops read the row of both with one 8-bit
    // or 16-bit switch.
    const zpixelformat_t want = map->inq_bytes_per_sample() == 2 ? zpf_y16 : zpf_y8;
    // A mask without samples is refused only if the map has pixels; for an empty map no mask row
    // would ever be read.
    if (mask->pixelformat != want || mask->width != map->width || mask->height != map->height ||
        (mask->data == nullptr && map->width > 0 && map->height > 0)) {
        ZProgramErrorOutput::do_warn("Mask does not match the pixel map", k_source, line);
        return false;
    }
    return true;
}

// Mask sample of pixel x in a mask row (8 or 16 bits); full scale without a
// mask.
inline uint32_t mask8(const unsigned char* row, int x) { return row ? row[x] : 255u; }
inline uint32_t mask16(const unsigned char* row, int x) { return row ? ld16(row + 2 * x) : 65535u; }

// True when pixel x of a mask row (or every pixel without a mask) is more than
// half selected.
inline bool selected(const unsigned char* row, int x, bool wide)
{
    // The cut lies just above the middle: 128 of 255 is left out and 129 counts, 32768 of 65535 is
    // left out and 32769 counts. A null row yields full scale, so each pixel is selected.
    return wide ? mask16(row, x) >= 32769u : mask8(row, x) >= 129u;
}

// Fallback for statistics that could not be taken: a mid-grey mean with a small spread, so that
// callers still get usable numbers instead of zeros.
const ZF_Pixel k_neutral_mean(0.5, 0.5, 0.5, 1.0);
const ZF_Pixel k_neutral_sd(0.1, 0.1, 0.1, 1.0);

}  // namespace

// ---- Opacity -----------------------------------------------------------------------

bool ZGeneralPixelMap::is_opaque() const
{
    // Bytes per sample. Alpha is the fourth sample of a pixel, so it starts 3 * sb bytes in, for
    // example at byte 6 of a 16-bit pixel.
    int sb;
    switch (pixelformat) {
    case zpf_bgra8: sb = 1; break;
    case zpf_bgra16: sb = 2; break;
    case zpf_bgraf: sb = 4; break;
    case zpf_bgrad: sb = 8; break;
    // Formats without an alpha sample cannot be transparent.
    default: return true;
    }
    // Without samples there is nothing transparent to find, so the answer is true here too.
    if (data == nullptr)
        return true;
    // Full scale is every bit of the alpha sample set.
    static const unsigned char ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int y = 0; y < height; ++y) {
        // p goes from alpha to alpha by whole pixels. Comparing bytes lets one loop serve the four
        // depths at any alignment. It works because the 32-bit and 64-bit alpha samples are
        // unsigned integers as well, as set_alpha_channel() writes them, so full scale has all
        // bits set.
        const unsigned char* p = inq_row(y) + 3 * sb;
        for (int x = 0; x < width; ++x, p += bytes_per_pixel)
            if (std::memcmp(p, ones, std::size_t(sb)) != 0)
                return false;
    }
    return true;
}

void ZGeneralPixelMap::set_opaque()
{
    // Only the 8-bit and 16-bit formats are served and others return without a warning;
    // set_alpha_channel(1.0) also fills the alpha of the two wider formats.
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return;
    if (!has_rows(this))
        return;
    for (int y = 0; y < height; ++y) {
        unsigned char* p = inq_row(y);
        if (pixelformat == zpf_bgra8) {
            for (int x = 0; x < width; ++x)
                p[4 * x + 3] = 255;
        } else {
            for (int x = 0; x < width; ++x)
                st16(p + 8 * x + 6, 65535);
        }
    }
}

// Encodes the value once as the bytes of one alpha sample and then stamps those bytes into each
// pixel, so the loop at the end need not know the format. Values outside 0..1 are clamped, and a
// NaN becomes 0 because the tests are written as !(value > 0.0).
void ZGeneralPixelMap::set_alpha_channel(double value)
{
    unsigned char sample[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int sb;
    switch (pixelformat) {
    case zpf_bgra8: {
        sb = 1;
        // Rounds to the nearest step with ties going down: 0.5 gives 127.5 - 0.5 = 127, not 128.
        // The 16-bit case rounds the same way, 0.5 giving 32767.
        double s = std::ceil(value * 255.0 - 0.5);
        sample[0] = !(value > 0.0) ? 0 : s >= 255.0 ? 255 : (unsigned char)(s);
        break;
    }
    case zpf_bgra16: {
        sb = 2;
        double s = std::ceil(value * 65535.0 - 0.5);
        uint16_t v = !(value > 0.0) ? 0 : s >= 65535.0 ? 65535 : uint16_t(s);
        std::memcpy(sample, &v, 2);
        break;
    }
    case zpf_bgraf: {
        sb = 4;
        // Here ties go up: 0.5 gives 2147483647.5 + 0.5 = 2147483648. Values from 1 upward are
        // caught first, since converting a double beyond the integer's range is undefined.
        uint32_t v = !(value > 0.0) ? 0u
                     : value >= 1.0 ? 4294967295u
                                    : uint32_t(std::trunc(value * 4294967295.0 + 0.5));
        std::memcpy(sample, &v, 4);
        break;
    }
    case zpf_bgrad: {
        // The factor is 2^64, as 2^64 - 1 has no exact double; 0.5 becomes 2^63. The value 1
        // itself would give 2^64, one too many, and so takes the branch with all bits set.
        sb = 8;
        // value < 1 keeps value * 2^64 + 0.5 below 2^64 in double precision.
        uint64_t v = !(value > 0.0) ? 0u
                     : value >= 1.0 ? ~uint64_t(0)
                                    : uint64_t(std::trunc(value * 18446744073709551616.0 + 0.5));
        std::memcpy(sample, &v, 8);
        break;
    }
    default:
        // This comes before the test for rows, so a map without alpha is reported even if it is
        // empty.
        ZProgramErrorOutput::do_warn(
            "ZGeneralPixelMap::clear_alpha_channel() - image type has no alpha channel", k_source,
            1096);
        return;
    }
    if (!has_rows(this))
        return;
    for (int y = 0; y < height; ++y) {
        // Starts at the first alpha sample and steps by whole pixels, which leaves the colour
        // samples untouched.
        unsigned char* p = inq_row(y) + 3 * sb;
        for (int x = 0; x < width; ++x, p += bytes_per_pixel)
            std::memcpy(p, sample, std::size_t(sb));
    }
}

void ZGeneralPixelMap::clear_alpha_channel() { set_alpha_channel(0.0); }

void ZGeneralPixelMap::set_alpha_channel(const ZGeneralPixelMap* alpha)
{
    set_alpha_channel(alpha, ZIntVector2(0, 0));
}

// Lays the alpha map over this one with its top-left corner at offset, which may be negative, and
// takes its samples as the new alpha. The work runs in three steps: find the overlap in both maps,
// clear the alpha if part of this map stays uncovered, then copy the overlap row by row,
// converting the depth where the two differ.
void ZGeneralPixelMap::set_alpha_channel(const ZGeneralPixelMap* alpha, const ZIntVector2& offset)
{
    // Line reported with a wrong-type warning; it depends on the depth of this map, not on that of
    // the alpha map.
    const int wrong_type_line = pixelformat == zpf_bgra16 ? 1059 : 1027;
    // A null alpha map leaves the existing alpha as it is; the warning is given only if this map
    // has 8-bit or 16-bit alpha.
    if (alpha == nullptr) {
        if (pixelformat == zpf_bgra8 || pixelformat == zpf_bgra16)
            ZProgramErrorOutput::do_warn("ZGeneralPixelMap::set_alpha_channel() - alpha image wrong type",
                                         k_source, wrong_type_line);
        return;
    }
    // The overlap of the alpha map placed at offset with this map.
    const int64_t dx = std::max(offset.x, 0);
    const int64_t dy = std::max(offset.y, 0);
    // A negative offset skips the first columns and rows of the alpha map. The offset is widened
    // before it is negated, because the lowest int has no positive counterpart. Example: offset.x
    // = -10 with an alpha map 50 wide on a map 100 wide gives dx = 0, ax = 10 and cols = min(100,
    // 40) = 40.
    const int64_t ax = std::max<int64_t>(-int64_t(offset.x), 0);
    const int64_t ay = std::max<int64_t>(-int64_t(offset.y), 0);
    // Zero or negative when the maps do not meet. The coverage test below then still holds and
    // clears the whole alpha. With full coverage the clearing is skipped, since the copy
    // overwrites each sample anyway.
    const int64_t cols = std::min<int64_t>(width - dx, alpha->width - ax);
    const int64_t rows = std::min<int64_t>(height - dy, alpha->height - ay);

    // What the alpha map does not cover becomes transparent.
    if (offset.x > 0 || offset.y > 0 || dx + cols < width || dy + rows < height)
        set_alpha_channel(0.0);

    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return;
    const zpixelformat_t af = alpha->pixelformat;
    if (af != zpf_y8 && af != zpf_y16) {
        ZProgramErrorOutput::do_warn("ZGeneralPixelMap::set_alpha_channel() - alpha image wrong type",
                                     k_source, wrong_type_line);
        return;
    }
    // Tested after the clearing, so an alpha map lying wholly outside leaves this map transparent
    // rather than unchanged.
    if (cols <= 0 || rows <= 0 || data == nullptr || alpha->data == nullptr)
        return;
    for (int64_t i = 0; i < rows; ++i) {
        // Both pointers start at the first overlapping pixel of the row. The casts back to int
        // lose nothing, as the indices lie inside the two maps.
        const unsigned char* s = alpha->inq_pixel(int(ax), int(ay + i));
        unsigned char* d = inq_pixel(int(dx), int(dy + i));
        if (pixelformat == zpf_bgra8) {
            if (af == zpf_y8) {
                for (int64_t j = 0; j < cols; ++j)
                    d[4 * j + 3] = s[j];
            } else {
                // Keeps the high byte of each 16-bit sample, stored second in little-endian order,
                // and drops the low one: 0x80FF becomes 0x80.
                for (int64_t j = 0; j < cols; ++j)
                    d[4 * j + 3] = s[2 * j + 1];
            }
        } else {
            if (af == zpf_y16) {
                for (int64_t j = 0; j < cols; ++j)
                    std::memcpy(d + 8 * j + 6, s + 2 * j, 2);
            } else {
                // Multiplying by 257 repeats the byte in both halves, so full scale stays full
                // scale: 255 becomes 65535 and 128 becomes 32896.
                for (int64_t j = 0; j < cols; ++j)
                    st16(d + 8 * j + 6, uint32_t(s[j]) * 257u);
            }
        }
    }
}

// Returns a new grey map that the caller owns and must delete, or null for formats other than the
// 8-bit and 16-bit ones with alpha.
ZGeneralPixelMap* ZGeneralPixelMap::clone_alpha() const
{
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return nullptr;
    const bool wide = pixelformat == zpf_bgra16;
    // The grey map has the depth of the source, so samples are copied without rounding. It also
    // has the form mask_fits() asks for, so the result can serve as a mask for this map.
    ZGeneralPixelMap* out = new ZGeneralPixelMap(width, height, wide ? zpf_y16 : zpf_y8);
    // A map without samples still gives a map object of the same size and not null; null is kept
    // for the wrong format.
    if (data == nullptr || out->data == nullptr)
        return out;
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = inq_row(y);
        unsigned char* d = out->inq_row(y);
        if (wide) {
            for (int x = 0; x < width; ++x)
                std::memcpy(d + 2 * x, s + 8 * x + 6, 2);
        } else {
            for (int x = 0; x < width; ++x)
                d[x] = s[4 * x + 3];
        }
    }
    return out;
}

// Scales the colour samples by alpha in place and rounds down: 200 at alpha 128 becomes 25600 /
// 255 = 100. Nothing records that this was done, so a second call darkens again, here to 50. Alpha
// 255 leaves the colour as it is, and alpha 0 turns it black for good.
void ZGeneralPixelMap::premultiply_alpha()
{
    if (!has_rows(this))
        return;
    if (pixelformat == zpf_bgra8) {
        for (int y = 0; y < height; ++y) {
            unsigned char* p = inq_row(y);
            for (int x = 0; x < width; ++x, p += 4) {
                const unsigned a = p[3];
                p[0] = (unsigned char)(p[0] * a / 255u);
                p[1] = (unsigned char)(p[1] * a / 255u);
                p[2] = (unsigned char)(p[2] * a / 255u);
            }
        }
    } else if (pixelformat == zpf_bgra16) {
        for (int y = 0; y < height; ++y) {
            unsigned char* p = inq_row(y);
            for (int x = 0; x < width; ++x, p += 8) {
                // The product needs 32 unsigned bits and just fits: 65535 * 65535 = 4294836225,
                // below 2^32.
                const uint32_t a = ld16(p + 6);
                for (int c = 0; c < 3; ++c)
                    st16(p + 2 * c, ld16(p + 2 * c) * a / 65535u);
            }
        }
    }
}

// ---- The older 8-bit map ----------------------------------------------------------

namespace {

// True when the older map can be read into this one: this map is an 8-bit
// colour map of the older map's size with pixels to fill. An older map of the
// right size that is not a colour map is reported under the caller's line.
bool takes_old_map(const ZGeneralPixelMap& map, const ZPixelMap& old, int line)
{
    // Another size or format is refused without a warning, as it is tested first; only a matching
    // size leads on to the colour map test and its report.
    if (map.pixelformat != zpf_bgra8 || old.inq_width() != map.width ||
        old.inq_height() != map.height)
        return false;
    if (old.inq_bytes_per_pixel() != 4 || old.inq_data() == nullptr) {
        ZProgramErrorOutput::do_warn("Older pixel map is not a colour map", k_source, line);
        return false;
    }
    return has_rows(&map);
}

}  // namespace

// Takes over all four bytes of each pixel, so the alpha is replaced along with the colours.
// Copying goes row by row because the two maps may have different strides.
void ZGeneralPixelMap::copy_from(const ZPixelMap& old)
{
    if (!takes_old_map(*this, old, 1121))
        return;
    for (int y = 0; y < height; ++y)
        std::memcpy(inq_row(y), old.inq_row(y), std::size_t(width) * 4u);
}

// Uses the first byte of each older pixel as the new alpha and leaves the colours here alone, so
// it can follow copy_from() to join colour and alpha from two older maps. In the reverse order
// copy_from() would overwrite the alpha.
void ZGeneralPixelMap::copy_alpha_from_blue(const ZPixelMap& old)
{
    if (!takes_old_map(*this, old, 1135))
        return;
    for (int y = 0; y < height; ++y) {
        const unsigned char* s = old.inq_row(y);
        unsigned char* d = inq_row(y);
        for (int x = 0; x < width; ++x)
            d[4 * x + 3] = s[4 * x];
    }
}

// ---- Sums and boxes ---------------------------------------------------------------

uint32_t ZGeneralPixelMap::inq_sum() const
{
    // Both grey depths are summed in 8-bit units, so a map gives comparable sums in either one.
    if (pixelformat != zpf_y8 && pixelformat != zpf_y16) {
        ZProgramErrorOutput::do_warn("Unsupported pixel format", k_source, 1172);
        return 0;
    }
    if (!has_rows(this))
        return 0;
    // Exact for up to 16843009 pixels whatever their values, as 16843009 * 255 = 4294967295 fills
    // 32 bits; a larger sum wraps modulo 2^32.
    uint32_t sum = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = inq_row(y);
        if (pixelformat == zpf_y8) {
            for (int x = 0; x < width; ++x)
                sum += p[x];
        } else {
            // Only the high byte counts, so a 16-bit sample below 256 adds nothing.
            for (int x = 0; x < width; ++x)
                sum += p[2 * x + 1];
        }
    }
    return sum;
}

// Finds the box that holds the middle share keep of the brightness. Rows and columns are summed
// separately, and half of the remaining share is cut from each end of both lists. An unsupported
// format, an empty map or an all-dark map gives the null box. The upper edges are exclusive.
void ZGeneralPixelMap::inq_edges(ZIntRect& rect, float keep) const
{
    if ((pixelformat != zpf_y8 && pixelformat != zpf_y16) || !has_rows(this)) {
        rect.set_null();
        return;
    }
    // Large maps are sampled on a grid to bound the work: the step is 1 while the longer side is
    // below 2048, 2 from there and 4 at 4096.
    const int s = std::max(1, std::max(width, height) / 1024);
    // One entry for each row and column, even those the grid skips. Skipped entries stay 0, so an
    // index is a map coordinate and needs no scaling back.
    std::vector<uint64_t> row_sum(std::size_t(height), 0);
    std::vector<uint64_t> col_sum(std::size_t(width), 0);
    uint64_t total = 0;
    const bool wide = pixelformat == zpf_y16;
    for (int y = 0; y < height; y += s) {
        const unsigned char* p = inq_row(y);
        uint64_t rs = 0;
        for (int x = 0; x < width; x += s) {
            const unsigned v = wide ? p[2 * x + 1] : p[x];
            rs += v;
            col_sum[std::size_t(x)] += v;
        }
        row_sum[std::size_t(y)] = rs;
        total += rs;
    }
    if (total == 0) {
        rect.set_null();
        return;
    }
    // The mass to cut from each side, in single precision like the rest of
    // the caller's arithmetic. Kept as a double so that an odd keep (not a
    // number, far outside 0..1) only leaves edges unassigned.
    const float tf = (0.5f - 0.5f * keep) * float(total);
    const double t = std::trunc(double(tf));
    const double upper = double(total) - t;

    // Both edges come from one pass over the running sum: lo is the last index whose preceding sum
    // is at most t, hi is one past the last index whose preceding sum is below upper. Example:
    // sums 20, 30, 30, 20 with keep 0.5 give t = 25 and upper = 75; the preceding sums are 0, 20,
    // 50, 80, so lo = 1 and hi = 3.
    auto edges = [&](std::vector<uint64_t> const& sums, int& lo, int& hi) {
        uint64_t acc = 0;  // S(i): the sum of entries 0 .. i - 1
        for (std::size_t i = 0; i < sums.size(); ++i) {
            const double si = double(acc);
            if (si <= t) {
                // Overwritten as long as the test holds, so dark entries at the start are passed
                // over. With keep = 1, t is 0 and lo ends on the first entry that is not 0, which
                // makes the box tight.
                lo = int(i);
                rect.empty_flag = false;
            }
            if (si < upper) {
                hi = int(i) + 1;
                rect.empty_flag = false;
            }
            acc += sums[i];
        }
    };
    // Row sums bound y and column sums bound x; swapping them would transpose the box.
    edges(row_sum, rect.y0, rect.y1);
    edges(col_sum, rect.x0, rect.x1);
}

void ZGeneralPixelMap::inq_selection_edges(ZIntRect& rect) const
{
    // Set before the tests, so a refused map and a map without soft pixels both give the null box.
    rect.set_null();
    if ((pixelformat != zpf_y8 && pixelformat != zpf_y16) || !has_rows(this))
        return;
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = inq_row(y);
        for (int x = 0; x < width; ++x) {
            // Only partly selected samples count. In 8 bits 0, 1, 254 and 255 are ignored, in 16
            // bits those below 256 or above 65280. The box therefore frames the soft border of a
            // selection, and a mask made only of 0 and 255 gives no box.
            const unsigned v = pixelformat == zpf_y8 ? p[x] : ld16(p + 2 * x);
            const bool soft =
                pixelformat == zpf_y8 ? (v >= 2 && v <= 253) : (v >= 256 && v <= 65280);
            if (soft)
                rect.set_union(ZIntVector2(x, y));
        }
    }
}

bool ZGeneralPixelMap::inq_is_black() const
{
    // Nothing in an empty map is brighter than black. The formats not handled below also answer
    // true.
    if (!has_rows(this))
        return true;
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = inq_row(y);
        switch (pixelformat) {
        case zpf_y8:
            for (int x = 0; x < width; ++x)
                if (p[x] != 0)
                    return false;
            break;
        case zpf_y16:
            // A 16-bit sample is black when its high byte is 0: 255 passes and 256 does not. The
            // 16-bit colour case uses the same limit, and neither colour case looks at alpha.
            for (int x = 0; x < width; ++x)
                if (ld16(p + 2 * x) >= 256)
                    return false;
            break;
        case zpf_bgra8:
            for (int x = 0; x < width; ++x, p += 4)
                if (p[0] != 0 || p[1] != 0 || p[2] != 0)
                    return false;
            break;
        case zpf_bgra16:
            for (int x = 0; x < width; ++x, p += 8)
                if (ld16(p) > 255 || ld16(p + 2) > 255 || ld16(p + 4) > 255)
                    return false;
            break;
        default:
            return true;
        }
    }
    return true;
}

// ---- Colour summaries --------------------------------------------------------------

void ZGeneralPixelMap::inq_mean_sd_colour(const ZGeneralPixelMap* mask, ZF_Pixel& mean,
                                          ZF_Pixel& sd) const
{
    // Set first, so that each early return below leaves both outputs at the neutral values.
    mean = k_neutral_mean;
    sd = k_neutral_sd;
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return;
    if (!mask_fits(this, mask, 1205) || !has_rows(this))
        return;
    const bool wide = pixelformat == zpf_bgra16;
    uint64_t n = 0;
    uint64_t sum[3] = {0, 0, 0};
    uint64_t sq[3] = {0, 0, 0};
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = inq_row(y);
        const unsigned char* m = mask ? mask->inq_row(y) : nullptr;
        for (int x = 0; x < width; ++x) {
            if (!selected(m, x, wide))
                continue;
            ++n;
            for (int c = 0; c < 3; ++c) {
                // 16-bit maps contribute their high byte, so the sums are in 8-bit units for both
                // depths and one pair of divisors serves below.
                const uint64_t v = wide ? p[8 * x + 2 * c + 1] : p[4 * x + c];
                sum[c] += v;
                sq[c] += v * v;
            }
        }
    }
    if (n == 0)
        return;
    double mu[3], dev[3];
    for (int c = 0; c < 3; ++c) {
        // Dividing by 256 per pixel puts samples in 0..1, with 255 giving 0.99609375. Example: two
        // pixels of 0 and 128 have mean 128 / 512 = 0.25 and mean square 16384 / 131072 = 0.125,
        // so the variance is 0.0625 and the deviation 0.25.
        mu[c] = double(float(sum[c]) / float(n * 256u));
        const double q = double(float(sq[c]) / float(n * 65536u));
        // Rounding of the two quotients may leave the variance a hair below
        // zero for a uniform area; the deviation is then 0, not a NaN.
        const double var = q - mu[c] * mu[c];
        dev[c] = var > 0.0 ? std::sqrt(var) : 0.0;
    }
    // The sums follow the stored order blue, green, red, so the indices run backwards here.
    mean = ZF_Pixel(mu[2], mu[1], mu[0], 1.0);
    sd = ZF_Pixel(dev[2], dev[1], dev[0], 1.0);
}

// Averages the pixels on a coarse grid and makes the grid finer if the mask lets too few through.
// The mask only decides whether a pixel counts; it does not weight it. Without a mask the
// threshold has no effect.
ZF_Pixel ZGeneralPixelMap::inq_average_colour(const ZGeneralPixelMap* mask, double threshold) const
{
    const ZF_Pixel none(0.0, 0.0, 0.0, 1.0);
    if (pixelformat != zpf_y8 && pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return none;
    if (!mask_fits(this, mask, 1240) || !has_rows(this))
        return none;
    const bool wide = pixelformat == zpf_bgra16;
    // A mask sample counts when it exceeds the limit; compared in double so
    // that any threshold is safe.
    const double limit = std::trunc((wide ? 65535.0 : 255.0) * threshold);
    // Aims at about 64 samples along each side: a map of 640 x 480 starts with steps 10 and 7.
    // Sides below 128 start at step 1.
    int sx = std::max(1, width / 64);
    int sy = std::max(1, height / 64);
    uint64_t count = 0;
    uint64_t sum[3] = {0, 0, 0};
    // The sums and the count carry over from pass to pass, so a pixel that lies on a coarse and a
    // finer grid enters the mean more than once.
    for (;;) {
        for (int y = 0; y < height; y += sy) {
            const unsigned char* p = inq_row(y);
            const unsigned char* m = mask ? mask->inq_row(y) : nullptr;
            for (int x = 0; x < width; x += sx) {
                // The comparison is strict: threshold 0.5 gives the limit 127 in 8 bits, so 128
                // counts and 127 does not. With threshold 1 no pixel passes.
                if (m != nullptr && !(double(wide ? mask16(m, x) : mask8(m, x)) > limit))
                    continue;
                if (pixelformat == zpf_y8) {
                    sum[0] += p[x];
                    sum[1] += p[x];
                    sum[2] += p[x];
                } else if (wide) {
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[8 * x + 2 * c + 1];
                } else {
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[4 * x + c];
                }
                ++count;
            }
        }
        // Refine the grid while too few pixels were found; once the grid
        // can no longer be refined another pass would only repeat itself.
        if (count >= 32 || sx < 2 || sy < 2)
            break;
        // With the steps 10 and 7 from above the passes go on to 5 and 3, then to 2 and 1, where
        // the loop ends whatever the count.
        sx /= 2;
        sy /= 2;
    }
    if (count == 0)
        return none;
    // The same 256 scale as in the mean colour, so white comes out as 0.99609375 and not as 1.
    const float d = float(count * 256u);
    return ZF_Pixel(float(sum[2]) / d, float(sum[1]) / d, float(sum[0]) / d, 1.0);
}

// Looks for the highest or lowest value of one channel and returns the mean colour of the selected
// pixels that reach it, not just the value itself.
ZF_Pixel ZGeneralPixelMap::inq_min_max_colour(const ZGeneralPixelMap* mask, int channel,
                                              bool max) const
{
    // The result when no pixel is counted, as for the average colour.
    const ZF_Pixel none(0.0, 0.0, 0.0, 1.0);
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return none;
    // The channel is an index in stored order: 0 is blue, 1 is green, 2 is red.
    if (channel < 0 || channel > 2) {
        ZProgramErrorOutput::do_warn("Channel index out of range", k_source, 1266);
        return none;
    }
    if (!mask_fits(this, mask, 1267) || !has_rows(this))
        return none;
    const bool wide = pixelformat == zpf_bgra16;
    const uint32_t full = wide ? 65535u : 255u;
    // Starts at the opposite end of the range. A pixel equal to that start value still joins
    // through the equality branch, so an all-black map searched for its maximum is counted
    // properly.
    uint32_t extreme = max ? 0u : full;
    uint64_t count = 0;
    uint64_t sum[3] = {0, 0, 0};
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = inq_row(y);
        const unsigned char* m = mask ? mask->inq_row(y) : nullptr;
        for (int x = 0; x < width; ++x) {
            if (!selected(m, x, wide))
                continue;
            uint32_t v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = wide ? ld16(p + 8 * x + 2 * c) : p[4 * x + c];
            const uint32_t s = v[channel];
            // A better value discards what was gathered so far, an equal one joins and a worse one
            // is skipped. Searching the maximum over 10, 50, 50, 20 restarts at 10 and at the
            // first 50, adds the second 50 and ignores 20, leaving a count of 2.
            if (max ? s > extreme : s < extreme) {
                extreme = s;
                count = 0;
                sum[0] = sum[1] = sum[2] = 0;
            } else if (s != extreme) {
                continue;
            }
            for (int c = 0; c < 3; ++c)
                sum[c] += v[c];
            ++count;
        }
    }
    if (count == 0)
        return none;
    // Full 16-bit samples were summed here, not high bytes, so the divisor is 65536 and the
    // results stay on the scale of the 8-bit case.
    const float d = float(count * (wide ? 65536u : 256u));
    return ZF_Pixel(float(sum[2]) / d, float(sum[1]) / d, float(sum[0]) / d, 1.0);
}

// Takes the maximum of each channel on its own, so the colour returned need not occur in the map:
// one pure blue and one pure red pixel together give magenta.
ZF_Pixel ZGeneralPixelMap::inq_per_channel_max(const ZGeneralPixelMap* mask) const
{
    if (pixelformat != zpf_bgra8 && pixelformat != zpf_bgra16)
        return k_neutral_mean;
    if (!mask_fits(this, mask, 1290))
        return k_neutral_mean;
    const bool wide = pixelformat == zpf_bgra16;
    // These zeros stand if the map has no rows or the mask selects nothing, so that result is
    // black; a refused format or mask gives the neutral grey instead.
    uint32_t mx[3] = {0, 0, 0};
    if (has_rows(this)) {
        for (int y = 0; y < height; ++y) {
            const unsigned char* p = inq_row(y);
            const unsigned char* m = mask ? mask->inq_row(y) : nullptr;
            for (int x = 0; x < width; ++x) {
                if (!selected(m, x, wide))
                    continue;
                for (int c = 0; c < 3; ++c)
                    mx[c] = std::max(mx[c], wide ? ld16(p + 8 * x + 2 * c) : uint32_t(p[4 * x + c]));
            }
        }
    }
    // Divides by the true full scale, so a white sample gives exactly 1, unlike the averages with
    // their divisor of 256.
    const float full = wide ? 65535.0f : 255.0f;
    return ZF_Pixel(float(mx[2]) / full, float(mx[1]) / full, float(mx[0]) / full, 1.0);
}
