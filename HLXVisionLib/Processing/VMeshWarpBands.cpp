/*
 * Prepares a mesh for drawing in bands of rows. Points become flipped fixed-point coordinates,
 * triangles with usable points get their corners sorted by destination y, and the sorted list is
 * spread over the bands. Banding reads only the first and last corner of each triangle, so it
 * needs that order and the same destination points.
 */
#include "HLXVisionLib/Processing/VMeshWarpBands.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>

namespace HLXVisionLib {
namespace mesh_warp_detail {

namespace {

bool position_ok(const int* p, int i)
{
    // In 1/256 pixel: 131071 * 256 = 33554176, which fits an int.
    const int lim = max_side * 256;
    return p[2 * i] >= -lim && p[2 * i] <= lim && p[2 * i + 1] >= -lim && p[2 * i + 1] <= lim;
}

}  // namespace

std::vector<OrderedTriangle> ordered_triangles(const ZIntVector& tris, const ZIntVector& sv, const ZIntVector& tv,
                                               const char* caller)
{
    // Values are x, y pairs and a point must be in both lists: sizes 10 and 8 allow points 0 to 3.
    const int no_points = std::min(sv.inq_size(), tv.inq_size()) / 2;
    const int* sp = sv.inq_data();
    const int* dp = tv.inq_data();
    std::vector<OrderedTriangle> out;
    out.reserve(static_cast<size_t>(std::max(0, tris.inq_size() / 3)));
    bool bad_index = false, bad_position = false;
    for (int k = 0; k + 2 < tris.inq_size(); k += 3) {
        const int i0 = tris[k], i1 = tris[k + 1], i2 = tris[k + 2];
        // Must come before the position check, which reads the arrays at these indices.
        if (i0 < 0 || i0 >= no_points || i1 < 0 || i1 >= no_points || i2 < 0 || i2 >= no_points) {
            bad_index = true;
            continue;
        }
        if (!position_ok(dp, i0) || !position_ok(dp, i1) || !position_ok(dp, i2) || !position_ok(sp, i0) ||
            !position_ok(sp, i1) || !position_ok(sp, i2)) {
            bad_position = true;
            continue;
        }
        // lo and hi are i0 and i1 by destination y (i1 first when they tie,
        // as the rasteriser orders them); i2 goes before, between or after.
        const bool first_higher = dp[2 * i0 + 1] < dp[2 * i1 + 1];
        const int lo = first_higher ? i0 : i1, hi = first_higher ? i1 : i0;
        // With y 512, 256, 512 for i0, i1, i2, lo is i1 and hi is i0; y2 ties with y_hi, so i2
        // goes between.
        const int y_lo = dp[2 * lo + 1], y_hi = dp[2 * hi + 1], y2 = dp[2 * i2 + 1];
        OrderedTriangle t{0, 0, 0, i0, i1, i2};
        if (y2 <= y_lo)
            t.a = i2, t.b = lo, t.c = hi;
        else if (y_hi < y2)
            t.a = lo, t.b = hi, t.c = i2;
        else
            t.a = lo, t.b = i2, t.c = hi;
        out.push_back(t);
    }
    if (bad_index)
        VWarn("%s -- a triangle refers to a point that does not exist\n", caller);
    if (bad_position)
        VWarn("%s -- a point lies beyond 131071 pixels\n", caller);
    return out;
}

std::vector<std::vector<int>> triangles_by_band(const std::vector<OrderedTriangle>& tris, const int* dp, int n,
                                                int band_rows)
{
    std::vector<std::vector<int>> out(static_cast<size_t>(n));
    for (size_t k = 0; k < tris.size(); ++k) {
        const OrderedTriangle& t = tris[k];
        // a is the topmost point and c the lowest; positions are within
        // +-131071 pixels.
        const int top = (dp[2 * t.a + 1] >> 8) - 1, bottom = (dp[2 * t.c + 1] >> 8) + 1;
        // Division truncates toward zero, so with 32-row bands a bottom of -1 would otherwise land
        // in band 0.
        if (bottom < 0)
            continue;
        // With 32-row bands, rows 30 to 66 give bands 0 to 2; a triangle below the last band has
        // first > last and enters none.
        const int first = std::max(0, top / band_rows), last = std::min(n - 1, bottom / band_rows);
        for (int b = first; b <= last; ++b)
            out[static_cast<size_t>(b)].push_back(static_cast<int>(k));
    }
    return out;
}

ZIntVector flipped_fixed_point(const std::vector<VPoint2D>& points, const VPoint2D& origin, double h)
{
    std::vector<VPoint2D> p = points;
    for (VPoint2D& q : p) {
        q.x -= origin.x;
        q.y -= origin.y;
        // With h 480, origin y 10 and point y 30 this gives 460.
        q.y = h - q.y;
    }
    return VPoint2D::to_z_int_vector(p);
}

#ifdef KY_MESH_WARP_AVX2
bool have_avx2()
{
    // The processor is asked once, on the first call.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

}  // namespace mesh_warp_detail
}  // namespace HLXVisionLib
