// Internals of the triangle-mesh warp of ZGeneralPixelMap: fixed-point
// points, the row-stepped triangle edges and the abstract triangle renderer
// that the per-format rasterisers (ZGeneralPixelMap_warp_renderers.h)
// implement. Only the warp, its rasterisers, the whole grey stretch of
// ZGeneralPixelMap_stretch.cpp and their tests include this.
//
// Fixed point: every coordinate inside the warp is in 1/16384 pixel (the
// 1/256-pixel inputs shifted left by 6). rnd(t) is ceil(t - 0.5) in double
// precision (halves go down); ">> 14" is an arithmetic shift (floor).
//
// Pixel (i, j) covers [i, i+1) x [j, j+1). An edge covers row r when the
// row's centre line r + 0.5 satisfies P1.y < r + 0.5 <= P2.y, and a span
// covers column c when xl < c + 0.5 <= xr: a pixel whose centre lies on an
// edge shared by two triangles is drawn by exactly one of them, and a mesh
// without holes covers every pixel once.
#pragma once

#include <cstdint>

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

class ZMipMap;

// A point in fixed point (1/16384 pixel).
struct ZGeneralPixelMap::WPt
{
    int x;
    int y;

    WPt() : x(0), y(0) {}
    WPt(int px, int py) : x(px), y(py) {}

    // Signed double area a.x (b.y - c.y) + b.x (c.y - a.y) + c.x (a.y - b.y),
    // in double, each coordinate converted to pixels first.
    static double inq_area(const WPt& a, const WPt& b, const WPt& c);
};

// One triangle edge, stepped one destination row at a time. The values are
// held in 64 bits so that no intermediate step can overflow; on the rows the
// edge covers they are the 32-bit fixed-point positions.
struct ZGeneralPixelMap::WEdge
{
    int first_row;      // first destination row covered
    int row_count;      // rows covered (0: every field 0)
    int64_t x;          // destination x on the current row's centre line
    int64_t x_step;     // x step per row
    int64_t u;          // source x at the current row
    int64_t v;          // source y at the current row
    int64_t u_step;
    int64_t v_step;

    WEdge() : first_row(0), row_count(0), x(0), x_step(0), u(0), v(0), u_step(0), v_step(0) {}
    // Edge from the upper destination point p1 to the lower p2, with their
    // source points s1 and s2, limited to the rows [r0, r1).
    WEdge(const WPt& p1, const WPt& p2, const WPt& s1, const WPt& s2, int r0, int r1);

    // Carries level-0 source positions to a pyramid level: u, v and their
    // steps shifted right (arithmetic) by level.
    void set_mip_level(int level);

    void step()
    {
        x += x_step;
        u += u_step;
        v += v_step;
    }
};

// The triangle renderer of one warp call. Subclasses fix how a destination
// pixel is sampled from the source level and written.
class ZGeneralPixelMap::WRenderTriangle
{
public:
    // Destination clip covering the whole destination, source bounds of
    // level 0, both sample rectangles empty, no destination clip rectangle.
    WRenderTriangle(ZGeneralPixelMap* dest, ZMipMap* source, const int* source_points,
                    const int* dest_points, int winding);
    virtual ~WRenderTriangle();

    WRenderTriangle(const WRenderTriangle&) = delete;
    WRenderTriangle& operator=(const WRenderTriangle&) = delete;

    // Sample rectangles from the size of the level being sampled.
    void set_clip(const ZGeneralPixelMap* level);
    // Limits the destination pixels that may change to rect (pixels) cut to
    // the destination; an empty intersection lets nothing be drawn.
    void set_dest_clip(const ZIntRect& rect);

    // Draws one triangle: a, b, c are its point numbers ordered by
    // destination y, i0, i1, i2 the same in the order the list gives them.
    // The caller has checked the point numbers, and that every position
    // lies within +-131071 pixels.
    void render_triangle(int a, int b, int c, int i0, int i1, int i2);

    // Destination outcode: 1 x < clip left, 2 x >= clip right, 4 y < clip
    // top, 8 y >= clip bottom.
    int inq_doutcode(const WPt& p) const;
    // Source outcode of a level-0 source point at a level: a bit for each
    // side of the level the point lies within the fast-path margin of (see
    // render_triangle). 0 means well inside.
    int inq_soutcode(const WPt& p, int level) const;

    // Fill row_count rows from first_row between the two edges, stepping both
    // edges one row at a time. source is the level sampled and may be null.
    // render_segment_clip tests every sample against the sample rectangle and
    // clamps bilinear neighbours; render_segment omits both and is used only
    // for triangles whose samples all lie well inside the level.
    virtual void render_segment(int first_row, int row_count, WEdge* left, WEdge* right,
                                const ZGeneralPixelMap* source) = 0;
    virtual void render_segment_clip(int first_row, int row_count, WEdge* left, WEdge* right,
                                     const ZGeneralPixelMap* source) = 0;

    // Fields, in this order.
    ZGeneralPixelMap* dest;
    ZMipMap* mip;
    const int* source_points;
    const int* dest_points;
    int clip_left, clip_right, clip_top, clip_bottom;  // fixed point
    int src_left, src_right, src_top, src_bottom;      // level 0, fixed point
    int winding;
    ZIntRect nearest_rect;   // fixed point: (0, 0) to the level's size
    ZIntRect bilinear_rect;  // the same moved by half a pixel
    bool dest_clip_flag;
    ZIntRect dest_clip;      // pixels
    // Whether render_segment may be used at all (tests switch it off to
    // compare both paths).
    bool fast_path_enabled;
};

namespace zwarp {

// rnd(t) = ceil(t - 0.5) as a 64-bit integer; 0 for values beyond +-4e18
// (never reached by positions within range) and NaN.
inline int64_t rnd(double t)
{
    const double a = t - 0.5;
    if (!(a > -4.0e18 && a < 4.0e18))
        return 0;
    int64_t i = int64_t(a);  // towards zero
    if (double(i) < a)
        ++i;
    return i;
}

// Largest position the warp accepts, in pixels, on either side of 0.
const int k_max_position = 131071;

// The whole warp, for the public overloads and for tests: clip null for the
// unclipped forms. With fast_path false every triangle is drawn through
// render_segment_clip.
void warp(ZGeneralPixelMap* dest, ZMipMap* source, const ZIntVector& source_points,
          const ZIntVector& dest_points, const ZIntVector& triangles, int winding,
          const ZIntRect* clip, bool fast_path = true);

// The renderer the warp uses for this destination (its format and flags
// word) and source format, or null when nothing is to be drawn. clipped
// selects the table of the clipped forms (no depth conversion). A source
// format the renderer cannot read is reported through the error sink.
ZGeneralPixelMap::WRenderTriangle* new_renderer(ZGeneralPixelMap* dest, ZMipMap* source,
                                                const int* source_points, const int* dest_points,
                                                int winding, bool clipped);

}  // namespace zwarp
