/*
 * Builds a new 8-bit map from a 16-bit one, leaving the source untouched. The format decides the
 * path: grey samples are reduced one by one, colour pixels as whole tags.
 */
#include "ZLibrary/Image/ZGeneralPixelOpTo8.h"

#include <cstring>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Image/Z16_Pixel_tag.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

bool ZGeneralPixelOpTo8::s_inq_can_transform(const ZGeneralPixelMap* map)
{
    // True does not promise a map: the 8-bit formats pass here, yet make_transformed returns null
    // for them.
    if (map == nullptr)
        return false;
    const zpixelformat_t f = map->inq_pixelformat();
    return f == zpf_y8 || f == zpf_y16 || f == zpf_bgra8 || f == zpf_bgra16;
}

bool ZGeneralPixelOpTo8::inq_can_transform(const ZGeneralPixelMap* map) const
{
    return s_inq_can_transform(map);
}

// Overrides the base version, which would have called make_transformed and copied the 8-bit result
// over the map.
void ZGeneralPixelOpTo8::transform(ZGeneralPixelMap*)
{
    ZProgramErrorOutput::do_warn(ZUString(L"can't transform in place"), "ZGeneralPixelOpTo8", 57);
}

ZGeneralPixelMap* ZGeneralPixelOpTo8::make_transformed(const ZGeneralPixelMap& map)
{
    if (!inq_can_transform(&map)) {
        ZProgramErrorOutput::do_warn(ZUString(L"Transform failure"), "ZGeneralPixelOpTo8", 67);
        return nullptr;
    }
    const zpixelformat_t f = map.inq_pixelformat();
    // Already 8 bits, so there is nothing to reduce. This null comes without a warning, unlike the
    // one above.
    if (f == zpf_y8 || f == zpf_bgra8)
        return nullptr;
    const int w = map.inq_width();
    const int h = map.inq_height();
    if (f == zpf_y16) {
        ZGeneralPixelMap* out = new ZGeneralPixelMap(w, h, zpf_y8);
        for (int y = 0; y < h; ++y) {
            const unsigned char* s = map.inq_row(y);
            unsigned char* d = out->inq_row(y);
            for (int x = 0; x < w; ++x) {
                uint16_t v;
                std::memcpy(&v, s + 2 * x, 2);
                d[x] = Z16_Pixel_tag::component_to_8(v);
            }
        }
        return out;
    }
    ZGeneralPixelMap* out = new ZGeneralPixelMap(w, h, zpf_bgra8);
    for (int y = 0; y < h; ++y) {
        const unsigned char* s = map.inq_row(y);
        unsigned char* d = out->inq_row(y);
        for (int x = 0; x < w; ++x) {
            Z16_Pixel_tag p;
            // Needs Z16_Pixel_tag to match the eight bytes of a stored pixel and Z8_Pixel_tag the
            // four written below: pixel 3 is read at byte 24 and written at byte 12.
            std::memcpy(&p, s + 8 * x, 8);
            const Z8_Pixel_tag q = p.to_8();
            std::memcpy(d + 4 * x, &q, 4);
        }
    }
    return out;
}
