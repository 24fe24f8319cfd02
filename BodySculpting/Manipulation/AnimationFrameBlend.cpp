/*
 * Blends the unedited frame into the edited one in place, for one moment of an animation. blend()
 * turns t into an alpha and an opacity, then picks a path: whole-map calls for unusual frames,
 * otherwise a loop over rows that uses either a lookup table or a one-row composite. The table is
 * filled by the pixel map's own composite, which keeps the paths in agreement. Rows do not depend
 * on each other, and the table is complete before the threads start and only read afterwards.
 */
#include "BodySculpting/Manipulation/AnimationFrameBlend.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace BodySculpting {

namespace {

// The alpha sample of every pixel of row y set to level (8 bits; 16-bit
// maps get level * 257, as fill_alpha gives them).
void set_row_alpha(ZGeneralPixelMap* map, int y, unsigned char level)
{
    unsigned char* d = map->inq_row(y);
    const int w = map->inq_width();
    // Alpha is byte 3 of 4 in bgra8. Any other format is treated as 8 bytes a pixel with alpha at
    // byte 6, so only bgra8 and bgra16 maps may come here.
    if (map->inq_pixelformat() == zpf_bgra8) {
        for (int x = 0; x < w; ++x)
            d[4 * x + 3] = level;
    } else {
        // 257 spreads the byte over the full range: 255 becomes 65535 and 128 becomes 32896.
        const std::uint16_t a = static_cast<std::uint16_t>(level * 257u);
        for (int x = 0; x < w; ++x)
            std::memcpy(d + 8 * x + 6, &a, 2);
    }
}

// Row y as the three whole-map calls leave it.
void composite_row(ZGeneralPixelMap* after, const ZGeneralPixelMap* before, int y, unsigned char alpha,
                   double opacity)
{
    // The alpha has to be in place before the composite, which blends against it, and returns to
    // 255 only afterwards.
    set_row_alpha(after, y, alpha);
    after->composite_rect(before, ZIntRect(ZIntVector2(0, y), after->inq_width(), 1), ZIntVector2(0, y), opacity);
    set_row_alpha(after, y, 255);
}

// Reads 8-bit pixels only. One pixel below 255 rules out the whole row, as the table was made for
// an unedited alpha of 255.
bool row_opaque(const unsigned char* s, int w)
{
    for (int x = 0; x < w; ++x)
        if (s[4 * x + 3] != 255)
            return false;
    return true;
}

}  // namespace

void AnimationFrameBlend::s_make_table(Table* table, unsigned char alpha, double opacity, int flags)
{
    // Edited level d in column d of every row, unedited level s in row s.
    ZGeneralPixelMap edited(256, 256, zpf_bgra8), unedited(256, 256, zpf_bgra8);
    // The edited map is the destination of the composite, so it is the one that carries the
    // frame's flags.
    edited.set_flags(flags);
    for (int s = 0; s < 256; ++s) {
        unsigned char* e = edited.inq_row(s);
        unsigned char* u = unedited.inq_row(s);
        for (int d = 0; d < 256; ++d) {
            e[4 * d] = e[4 * d + 1] = e[4 * d + 2] = static_cast<unsigned char>(d);
            e[4 * d + 3] = alpha;
            u[4 * d] = u[4 * d + 1] = u[4 * d + 2] = static_cast<unsigned char>(s);
            u[4 * d + 3] = 255;
        }
    }
    // One call covers all 65536 pairs of levels. The three colours hold equal levels, so reading
    // the first one back is enough; edited level 5 under unedited level 2 is entry 2 * 256 + 5 =
    // 517.
    edited.composite(&unedited, opacity);
    for (int s = 0; s < 256; ++s) {
        const unsigned char* e = edited.inq_row(s);
        for (int d = 0; d < 256; ++d)
            (*table)[static_cast<size_t>(s) * 256 + static_cast<size_t>(d)] = e[4 * d];
    }
}

void AnimationFrameBlend::blend(ZGeneralPixelMap* after, const ZGeneralPixelMap* before, double t)
{
    if (!after || !before) {
        VWarn("AnimationFrameBlend::blend -- no frame to blend\n");
        return;
    }
    // Tested before the clamp, whose comparisons would turn NaN into 0 without a warning.
    if (std::isnan(t)) {
        VWarn("AnimationFrameBlend::blend -- the animation value is not a number; the unedited frame is shown\n");
        t = 0.0;
    }
    t = std::min(1.0, std::max(0.0, t));
    // At t = 0.5 the alpha is 127 and the opacity 0.5; at 0 they are 0 and 1, at 1 they are 255
    // and 0.
    const unsigned char alpha = static_cast<unsigned char>(255.0 * t);
    const double opacity = 1.0 - t;
    const zpixelformat_t format = after->inq_pixelformat();
    // Past this test both maps have the same size and one of two known layouts, which the row code
    // depends on.
    if (after->inq_is_empty() || before->inq_is_empty() || before->inq_pixelformat() != format ||
        before->inq_width() != after->inq_width() || before->inq_height() != after->inq_height() ||
        (format != zpf_bgra8 && format != zpf_bgra16)) {
        after->fill_alpha(alpha);
        after->composite(before, opacity);
        after->fill_alpha(255);
        return;
    }
    const int w = after->inq_width(), h = after->inq_height();
    std::unique_ptr<Table> table;
    // 16-bit frames leave the table null, which sends each of their rows to composite_row().
    if (format == zpf_bgra8) {
        table = std::make_unique<Table>();
        s_make_table(table.get(), alpha, opacity, after->inq_flags());
    }
    const Table* lookup = table.get();
    // A looked-up pixel is about two units, a composited one about six.
    const int team = HLXVisionLib::VParallelTeam(static_cast<long long>(w) * h * (lookup ? 2 : 6));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    // Each pass writes only row y of after and reads only row y of the two frames, so the rows can
    // run in any order.
    for (int y = 0; y < h; ++y) {
        const unsigned char* s = before->inq_row(y);
        if (!lookup || !row_opaque(s, w)) {
            composite_row(after, before, y, alpha, opacity);
            continue;
        }
        unsigned char* d = after->inq_row(y);
        const unsigned char* tab = lookup->data();
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            // Every read before the writes, which the compiler would
            // otherwise order after each store (the rows might overlap).
            const unsigned char b = tab[static_cast<size_t>(s[0]) * 256 + d[0]];
            const unsigned char g = tab[static_cast<size_t>(s[1]) * 256 + d[1]];
            const unsigned char r = tab[static_cast<size_t>(s[2]) * 256 + d[2]];
            d[0] = b;
            d[1] = g;
            d[2] = r;
            // Matches the final alpha of composite_row(). The frame's alpha is already part of the
            // table, so the edited pixel's stored alpha is not read.
            d[3] = 255;
        }
    }
}

}  // namespace BodySculpting
