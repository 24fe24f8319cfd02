// ZGeneralPixelMapLineSmooth: blurs the pixels along a straight line with a
// Gaussian brush, leaving the rest of the map alone. Only zpf_bgra8 and
// zpf_bgra16 maps are changed; alpha stays as it is.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"

class ZGeneralPixelMap;

class ZGeneralPixelMapLineSmooth
{
public:
    // Walks from a to b (both included) and replaces the colour of each
    // point inside clip (x0 <= x < x1, y0 <= y < y1) by the brush-weighted
    // mean around it. The brush has radius ceil(width); near the border it
    // is shifted inward so that it stays inside the map. Nothing happens for
    // width <= 0 or a brush larger than the map.
    static void smooth_line(ZIntVector2 a, ZIntVector2 b, ZGeneralPixelMap& map, double width,
                            ZIntRect& clip);
    // Clip (0, 0) to (map width - 1, map height - 1): the last column and
    // row stay unchanged.
    static void smooth_line(ZIntVector2 a, ZIntVector2 b, ZGeneralPixelMap& map, double width);
};
