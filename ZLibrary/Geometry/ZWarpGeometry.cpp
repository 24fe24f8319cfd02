/*
 * Moves points from one layout of a triangle mesh to another and bounds the moved outline of a
 * rectangle. Each public call starts its own warned flag and passes it by reference down to
 * warp_point_once, which tries the triangles in list order. The rectangle forms wrap the point
 * mapping in a lambda for outline_bounds, which samples the edges and unites the rounded images.
 */
#include "ZLibrary/Geometry/ZWarpGeometry.h"

#include <algorithm>
#include <climits>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZIntVector2_internal.h"
#include "ZLibrary/Geometry/ZTriangle.h"
#include "ZLibrary/Geometry/ZVector.h"

namespace {

// The mesh warp of one point. A malformed mesh is reported once per
// warned flag, so a whole outline gives a single warning.
ZVector2 warp_point_once(ZVector2 const& p, ZVector const& from, ZVector const& to,
                         ZIntVector const& tris, bool& warned)
{
    // An index has to be valid in both point vectors, so the shorter one sets the limit: sizes 8
    // and 6 give np = 3, and a triangle naming point 3 is skipped.
    int const np = std::min(from.inq_size(), to.inq_size()) / 2;
    int const nt = tris.inq_size() / 3;
    int const* idx = tris.inq_data();
    if (tris.inq_size() % 3 != 0 && !warned)
    {
        ZProgramErrorOutput::do_warn("Incomplete triangle in mesh.", "ZWarpGeometry", 61);
        warned = true;
    }
    for (int j = 0; j < nt; ++j)
    {
        int const a = idx[3 * j], b = idx[3 * j + 1], c = idx[3 * j + 2];
        if (a < 0 || b < 0 || c < 0 || a >= np || b >= np || c >= np)
        {
            if (!warned)
                ZProgramErrorOutput::do_warn("Triangle index out of range.", "ZWarpGeometry", 69);
            warned = true;
            continue;
        }
        ZTriangle const src(from.inq_point(a), from.inq_point(b), from.inq_point(c));
        ZTriangle const dst(to.inq_point(a), to.inq_point(b), to.inq_point(c));
        ZVector2 out;
        if (src.transform_point(p, out, dst))
            return out;
    }
    return p;
}

ZVector2 warp_point_offset(ZVector2 const& p, ZVector const& from, ZVector const& to,
                           ZIntVector const& tris, ZIntVector2 const& offset,
                           ZIntRect const& region, bool& warned)
{
    ZVector2 const w = warp_point_once(p, from, to, tris, warned);
    // The limit is a squared distance, so a move of up to 1e-5 counts as none. A point inside a
    // triangle that maps onto itself therefore gets the offset too, not just one outside the mesh.
    if (!w.inq_close_to(p, 1e-10))
        return w;
    ZIntVector2 q;
    q.roundoff(p);
    if (region.inq_contains(q))
        return w + ZVector2(offset.x, offset.y);
    return w;
}

using zintgeom::saturate_to_int;

// Bounds of the outline of r sampled at n + 1 steps per edge, each sample
// mapped by warp.
template <class Warp>
ZIntRect outline_bounds(ZIntRect const& r, int n, Warp const& warp)
{
    ZIntRect result;
    if (r.empty_flag || n < 0)
        return result;
    // With n = 0 the division for t below would be 0/0, a NaN.
    if (n == 0)
    {
        ZProgramErrorOutput::do_warn("Program error.\n", "ZWarpGeometry", 140);
        return result;
    }
    for (int e = 0; e <= n; ++e)
    {
        double const t = double(e) / n;
        // Blending in double avoids the int overflow that x1 - x0 could cause on a very wide
        // rectangle. t is exactly 0 and 1 at the ends, so the corners are sampled, each of them
        // twice.
        int const xi = saturate_to_int((1.0 - t) * r.x0 + t * r.x1);
        int const yi = saturate_to_int((1.0 - t) * r.y0 + t * r.y1);
        ZVector2 const samples[4] = {ZVector2(xi, r.y0), ZVector2(xi, r.y1),
                                     ZVector2(r.x0, yi), ZVector2(r.x1, yi)};
        for (ZVector2 const& s : samples)
        {
            ZIntVector2 q;
            q.roundoff(warp(s));
            result.set_union(q);
        }
    }
    return result;
}

}  // namespace

ZVector2 ZWarpGeometry::warp_point(ZVector2 const& p, ZVector const& from, ZVector const& to,
                                   ZIntVector const& tris)
{
    bool warned = false;
    return warp_point_once(p, from, to, tris, warned);
}

ZVector2 ZWarpGeometry::warp_point(ZVector2 const& p, ZVector const& from, ZVector const& to,
                                   ZIntVector const& tris, ZIntVector2 const& offset,
                                   ZIntRect const& region)
{
    bool warned = false;
    return warp_point_offset(p, from, to, tris, offset, region, warned);
}

ZIntRect ZWarpGeometry::warp_rect(ZIntRect const& r, ZVector const& from, ZVector const& to,
                                  ZIntVector const& tris, int n)
{
    bool warned = false;
    return outline_bounds(r, n, [&](ZVector2 const& s) {
        return warp_point_once(s, from, to, tris, warned);
    });
}

ZIntRect ZWarpGeometry::warp_rect(ZIntRect const& r, ZVector const& from, ZVector const& to,
                                  ZIntVector const& tris, ZIntVector2 const& offset,
                                  ZIntRect const& region)
{
    bool warned = false;
    // n = 5 gives six samples per edge, at t = 0, 0.2, 0.4, 0.6, 0.8 and 1. Capturing warned by
    // reference lets one flag serve all 24 samples.
    return outline_bounds(r, 5, [&](ZVector2 const& s) {
        return warp_point_offset(s, from, to, tris, offset, region, warned);
    });
}
