// Piecewise-affine warp of points and integer rectangles through a triangle
// mesh: the same triangles (a ZIntVector of three point numbers each) laid
// over a source and a destination point vector (x0, y0, x1, y1, ...).
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZVector2.h"

class ZVector;
class ZIntVector;

class ZWarpGeometry
{
public:
    // The image of p under the first triangle, in list order, that holds p
    // strictly inside; p itself when none does. Triangles with an index
    // outside either point vector are skipped with a warning.
    static ZVector2 warp_point(ZVector2 const& p, ZVector const& from, ZVector const& to,
                               ZIntVector const& tris);
    // As above; a point that the mesh leaves in place moves by offset when
    // region holds its rounded position.
    static ZVector2 warp_point(ZVector2 const& p, ZVector const& from, ZVector const& to,
                               ZIntVector const& tris, ZIntVector2 const& offset,
                               ZIntRect const& region);
    // Bounds of the warped outline of r sampled at n + 1 steps per edge.
    // Null for a null r or n < 1 (n = 0 also warns).
    static ZIntRect warp_rect(ZIntRect const& r, ZVector const& from, ZVector const& to,
                              ZIntVector const& tris, int n);
    // The same with 6 steps per edge, each sample warped with the offset form.
    static ZIntRect warp_rect(ZIntRect const& r, ZVector const& from, ZVector const& to,
                              ZIntVector const& tris, ZIntVector2 const& offset,
                              ZIntRect const& region);
};
