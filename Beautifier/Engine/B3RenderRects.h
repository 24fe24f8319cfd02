// B3RenderRects: the rectangles of one render job or band. Everything is
// worked out in full-resolution photograph pixels and scaled down to the
// render level at the end:
//   dest         the destination rectangle cut to the photograph;
//   band         the band (dest when none is given) cut to dest;
//   padded_dest  dest grown by the render margin, cut to the photograph;
//   padded_band  band grown by the margin except across the seams with the
//                neighbouring bands, cut to padded_dest;
//   source       the photograph area the face warp maps onto padded_dest;
//   source_band  the same for padded_band, cut to source;
//   dest_in_padded, band_in_padded  dest and band relative to padded_dest.
// Rows follow the engine's maps: y0 is a rectangle's first row.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"

class ZIntVector;
class ZVector;

struct B3RenderRects
{
    ZIntRect dest, band, padded_dest, padded_band, source, source_band, dest_in_padded, band_in_padded;

    // The warp the source rectangles follow: the destination (warped) and
    // source points over the triangles, with the special copy's offset and
    // rectangle (full resolution).
    struct Warp
    {
        const ZVector* warped_points = nullptr;
        const ZVector* source_points = nullptr;
        const ZIntVector* triangles = nullptr;
        ZIntVector2 special_offset;
        ZIntRect special_rect;
    };

    // The margin in full-resolution pixels: ceil(margin_cm2 margin_factor),
    // 0 for values that are not finite or not positive, at most 1 << 20.
    static int s_margin(double margin_cm2, double margin_factor);

    // The rectangles of band band_index of band_count over dst_rect at the
    // level (0 .. 30; others held at the nearer end), for a photograph of
    // image_width x image_height. A null band means the whole dest.
    static B3RenderRects s_calc(const ZIntRect& dst_rect, const ZIntRect& band, double margin_cm2,
                                double margin_factor, const Warp& warp, int image_width, int image_height,
                                int level, int band_index, int band_count);
};
