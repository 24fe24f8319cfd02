// Triangle-mesh warp of ZGeneralPixelMap: renderer choice, triangle set-up
// and edge stepping. The per-pixel work is in the rasterisers
// (ZGeneralPixelMap_warp_renderers.cpp).
#include "ZLibrary/Image/ZGeneralPixelMap_warp.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZQuad.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZTransform2.h"
#include "ZLibrary/Image/ZGeneralPixelMap_warp_renderers.h"
#include "ZLibrary/Image/ZMipMap.h"

namespace {

// Maps a mesh of triangles from a source image onto a destination; points arrive in 1/256 pixel
// and are worked on in 1/16384 pixel. The public overloads and the transformed copy end in
// zwarp::warp, which checks the input, picks one renderer from the formats and flags, sorts each
// triangle's points by destination y and calls render_triangle. That method builds three edges,
// picks a pyramid level and hands the upper and lower parts to the renderer's segment methods. The
// renderer object holds the clip and sample rectangles, so set_dest_clip must come before the
// first triangle and set_clip before a segment that has a source.
const char* const k_source = "ZGeneralPixelMap_warp";

// Fast-path margin: a source vertex must lie at least 1.5 pixels inside
// every side of the level sampled.
const int k_fast_margin = 3 * 8192;
// Largest width plus height (pixels) of a destination triangle drawn through
// the fast path: the rounding drift of the fixed-point stepping stays below
// 1.5 units per row and 0.5 per column, so below one pixel on such a
// triangle, which the margin above absorbs.
const int64_t k_fast_extent = 8000;

// Exact signed double area, in input units squared, of three points.
int64_t exact_area(const int* p, int a, int b, int c)
{
    // The coordinates are widened first because they reach about 2^25, so a product needs some 51
    // bits. The points (0, 0), (256, 0), (0, 256) give 65536, which is twice the area of half a
    // pixel; with y downwards, clockwise on screen is positive.
    const int64_t ax = p[2 * a], ay = p[2 * a + 1];
    const int64_t bx = p[2 * b], by = p[2 * b + 1];
    const int64_t cx = p[2 * c], cy = p[2 * c + 1];
    return ax * (by - cy) + bx * (cy - ay) + cx * (ay - by);
}

ZGeneralPixelMap::WPt fixed_point(const int* p, int i)
{
    // Positions are within +-131071 pixels here, so * 64 stays in 32 bits.
    return ZGeneralPixelMap::WPt(p[2 * i] * 64, p[2 * i + 1] * 64);
}

// Carries an edge built from its own first row down to row top, as many
// steps as rows lie between. Its positions there are those the rows above
// step to, so a clip above a triangle never changes its pixels (also on a
// pyramid level, whose shifted positions do not commute with the rounding
// at a first row). Rows below top never number more than the edge covers,
// so the products stay within the edge's own span.
void advance_to_row(ZGeneralPixelMap::WEdge& e, int top)
{
    if (e.row_count <= 0 || e.first_row >= top)
        return;
    const int64_t skip = int64_t(top) - e.first_row;
    // The whole edge lies above top. It becomes an empty edge with row_count 0, which the segment
    // loops skip without stepping anything.
    if (skip >= e.row_count) {
        e = ZGeneralPixelMap::WEdge();
        return;
    }
    // An edge with first_row -3 and row_count 10, carried to top 0, moves three steps and keeps 7
    // rows starting at row 0.
    e.x += skip * e.x_step;
    e.u += skip * e.u_step;
    e.v += skip * e.v_step;
    e.first_row = top;
    e.row_count -= int(skip);
}

bool position_ok(const int* p, int i)
{
    // The limit is 131071 * 256 = 33554176. Times 64 that is 2147467264, and the 8192 added when
    // rounding to a row still leaves it below 2^31, so positions that pass here suit the 32-bit
    // WPt.
    const int lim = zwarp::k_max_position * 256;
    return p[2 * i] >= -lim && p[2 * i] <= lim && p[2 * i + 1] >= -lim && p[2 * i + 1] <= lim;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fixed-point helpers
// ---------------------------------------------------------------------------

double ZGeneralPixelMap::WPt::inq_area(const WPt& a, const WPt& b, const WPt& c)
{
    // Scaling to pixels keeps the products small, but the result is a rounded double. It serves
    // the choice of pyramid level, while the zero test and the orientation tests rely on
    // exact_area.
    const double s = 1.0 / 16384.0;
    const double ax = a.x * s, ay = a.y * s, bx = b.x * s, by = b.y * s, cx = c.x * s, cy = c.y * s;
    return ax * (by - cy) + bx * (cy - ay) + cx * (ay - by);
}

ZGeneralPixelMap::WEdge::WEdge(const WPt& p1, const WPt& p2, const WPt& s1, const WPt& s2, int r0,
                               int r1)
    : WEdge()
{
    // Adding half a pixel and taking the floor gives the first row whose centre lies strictly
    // below p1 and the row after the last centre at or above p2. With p1.y = 4096 (0.25 pixel) and
    // p2.y = 40960 (2.5 pixels) this is first 0 and end 3, so rows 0 to 2 are covered. An edge
    // that ends at y 2.5 and one that starts there meet without sharing row 2.
    const int64_t first = std::max<int64_t>((int64_t(p1.y) + 8192) >> 14, r0);
    const int64_t end = std::min<int64_t>((int64_t(p2.y) + 8192) >> 14, r1);
    if (end - first <= 0)
        return;
    // end > first implies p2.y > p1.y.
    const double k = 16384.0 / double(int64_t(p2.y) - p1.y);
    // The factor k is one over the edge's height in pixels, so each step is the change of x, u or
    // v per destination row. The differences are taken in 64 bits since two positions of opposite
    // sign can lie further apart than an int holds.
    x_step = zwarp::rnd(double(int64_t(p2.x) - p1.x) * k);
    u_step = zwarp::rnd(double(int64_t(s2.x) - s1.x) * k);
    v_step = zwarp::rnd(double(int64_t(s2.y) - s1.y) * k);
    // Distance in rows from p1 down to the centre line of the first row.
    const double d = double(first * 16384 + 8192 - p1.y) / 16384.0;
    // The start values use the already rounded steps times the distance to the first centre line,
    // so later rows continue the same line. With first 0 and p1.y 4096 that distance is (8192 -
    // 4096) / 16384 = 0.25 row.
    x = p1.x + zwarp::rnd(double(x_step) * d);
    u = s1.x + zwarp::rnd(double(u_step) * d);
    v = s1.y + zwarp::rnd(double(v_step) * d);
    first_row = int(first);
    row_count = int(end - first);
}

void ZGeneralPixelMap::WEdge::set_mip_level(int level)
{
    if (level <= 0)
        return;
    // Shifting by level divides source positions by 2^level, the scale of that pyramid level.
    // Positions and steps are floored separately, so shifting before or after a number of steps
    // can give different values; render_triangle therefore shifts first and advances afterwards.
    // The destination fields x and x_step stay as they are.
    u >>= level;
    v >>= level;
    u_step >>= level;
    v_step >>= level;
}

// ---------------------------------------------------------------------------
// WRenderTriangle
// ---------------------------------------------------------------------------

ZGeneralPixelMap::WRenderTriangle::WRenderTriangle(ZGeneralPixelMap* dest_map, ZMipMap* source,
                                                   const int* sp, const int* dp, int wind)
    : dest(dest_map), mip(source), source_points(sp), dest_points(dp), clip_left(0),
      clip_right(dest_map->width * 16384), clip_top(0), clip_bottom(dest_map->height * 16384),
      src_left(0), src_right(0), src_top(0), src_bottom(0), winding(wind), dest_clip_flag(false),
      fast_path_enabled(true)
{
    // The source bounds describe level 0 whichever level is drawn later; inq_soutcode shifts them
    // itself. Without a level 0 they stay zero. The destination, by contrast, is read in the
    // initialiser list and must not be null.
    const ZGeneralPixelMap* l0 = source ? source->inq_pixmap(0) : nullptr;
    if (l0) {
        src_right = l0->width * 16384;
        src_bottom = l0->height * 16384;
    }
    // Both sample rectangles start empty, so a clipped segment would reject every sample until
    // set_clip has run.
    nearest_rect = ZIntRect(ZIntVector2(0, 0), ZIntVector2(0, 0));
    bilinear_rect = nearest_rect;
}

ZGeneralPixelMap::WRenderTriangle::~WRenderTriangle() = default;

void ZGeneralPixelMap::WRenderTriangle::set_clip(const ZGeneralPixelMap* level)
{
    // The rectangles are compared with different quantities: the nearest one with the sample
    // position itself, the bilinear one with that position minus half a pixel. Both therefore
    // admit the same positions, from 0 up to but not including the level's size.
    const int w = level->width * 16384;
    const int h = level->height * 16384;
    nearest_rect = ZIntRect(ZIntVector2(0, 0), ZIntVector2(w, h));
    bilinear_rect = ZIntRect(ZIntVector2(-8192, -8192), ZIntVector2(w - 8192, h - 8192));
}

void ZGeneralPixelMap::WRenderTriangle::set_dest_clip(const ZIntRect& rect)
{
    ZIntRect r = dest->inq_irect().get_intersection(rect);
    // A null or empty result is replaced by the zero rectangle, so clip_top and clip_bottom are
    // both 0 and render_triangle leaves once the edges are built, as no row lies between them.
    if (rect.inq_is_null() || r.inq_is_empty() || r.x1 <= r.x0 || r.y1 <= r.y0)
        r = ZIntRect(ZIntVector2(0, 0), ZIntVector2(0, 0));
    dest_clip = r;
    dest_clip_flag = true;
    // The fixed-point copies are whole pixels, so shifting them back by 14 in the row and span
    // code is exact.
    clip_left = r.x0 * 16384;
    clip_right = r.x1 * 16384;
    clip_top = r.y0 * 16384;
    clip_bottom = r.y1 * 16384;
}

int ZGeneralPixelMap::WRenderTriangle::inq_doutcode(const WPt& p) const
{
    // The bits are meant to be combined with AND over three points: a bit left standing means the
    // whole triangle lies on one outer side. Zero from the AND does not prove that the triangle
    // touches the clip.
    return (p.x < clip_left ? 1 : 0) | (p.x >= clip_right ? 2 : 0) | (p.y < clip_top ? 4 : 0) |
           (p.y >= clip_bottom ? 8 : 0);
}

int ZGeneralPixelMap::WRenderTriangle::inq_soutcode(const WPt& p, int level) const
{
    // The point and the level-0 bounds are shifted in the same way, so the comparison takes place
    // in the pixels of the level.
    const int x = p.x >> level;
    const int y = p.y >> level;
    const int w = src_right >> level;
    const int h = src_bottom >> level;
    // The right and bottom tests include equality. On a level three pixels wide (49152) both
    // limits are 24576, so each x sets bit 1 or bit 2 and such a small level can't take the fast
    // path.
    return (x < src_left + k_fast_margin ? 1 : 0) | (x >= w - k_fast_margin ? 2 : 0) |
           (y < src_top + k_fast_margin ? 4 : 0) | (y >= h - k_fast_margin ? 8 : 0);
}

// Fast path: render_segment (no per-sample bounds test, no neighbour
// clamping) is used for a triangle when a source level is sampled, all three
// source vertices lie at least 1.5 pixels inside every side of that level
// (inq_soutcode 0) and the destination triangle's width plus height is at
// most 8000 pixels. Every sample position is then within one pixel of the
// source triangle, so it and its bilinear neighbours lie inside the level
// and both paths give the same pixels. Every other triangle goes through
// render_segment_clip.
void ZGeneralPixelMap::WRenderTriangle::render_triangle(int a, int b, int c, int i0, int i1, int i2)
{
    // Here a, b and c satisfy pa.y <= pb.y <= pc.y, which the edge building and the height below
    // rely on.
    const WPt pa = fixed_point(dest_points, a);
    const WPt pb = fixed_point(dest_points, b);
    const WPt pc = fixed_point(dest_points, c);
    if (inq_doutcode(pa) & inq_doutcode(pb) & inq_doutcode(pc))
        return;
    // Zero-area destination triangles cover no pixel centre: nothing to draw.
    const int64_t area_exact = exact_area(dest_points, a, b, c);
    if (area_exact == 0)
        return;
    // The winding value is a mask: 1 admits positive triangles, 2 negative ones, 3 both. The
    // orientation comes from the list order i0, i1, i2, because sorting by y may swap points and
    // so flip the sign for a, b, c.
    if (winding != 3) {
        const int orient = exact_area(dest_points, i0, i1, i2) >= 0 ? 1 : 2;
        if (!(winding & orient))
            return;
    }
    const WPt sa = fixed_point(source_points, a);
    const WPt sb = fixed_point(source_points, b);
    const WPt sc = fixed_point(source_points, c);

    // The edges start at the triangle's own first row and are carried to
    // the clip's top row once their level is known.
    const int top = clip_top >> 14;
    const int bottom = clip_bottom >> 14;
    // The long edge el runs over the full height, eu and ed over the parts above and below pb. As
    // all three round their end points alike, the rows of eu and ed together are exactly those of
    // el. INT32_MIN leaves the top uncut, while the bottom limit only drops rows from the end and
    // does not alter the start values.
    WEdge el(pa, pc, sa, sc, INT32_MIN, bottom);
    WEdge eu(pa, pb, sa, sb, INT32_MIN, bottom);
    WEdge ed(pb, pc, sb, sc, INT32_MIN, bottom);
    // Nothing is left when the triangle crosses no row centre before the clip's bottom, or when
    // its last row lies above the clip's top.
    if (el.row_count <= 0 || int64_t(el.first_row) + el.row_count <= top)
        return;

    const double area = WPt::inq_area(pa, pb, pc);
    int level = 0;
    const ZGeneralPixelMap* source = nullptr;
    if (area != 0.0 && mip->inq_build_levels()) {
        const double source_area = WPt::inq_area(sa, sb, sc);
        if (source_area != 0.0) {
            // Each level quarters the area, so the level is the base-4 logarithm of source area
            // over destination area, rounded down. A source area of 500 drawn onto 25 gives a
            // ratio of 20 and a logarithm of about 2.16, hence level 2. An enlargement gives a
            // negative value and stays on level 0.
            const double lv = std::floor(std::log(std::fabs(source_area / area)) / 1.3862943611198906);
            const int last = mip->inq_no_levels() - 1;
            // The comparison is made in double before the conversion to int, and the coarsest
            // level serves any stronger reduction.
            if (lv >= double(last))
                level = last;
            else if (lv > 0.0)
                level = int(lv);
        }
        // The three edges must get the same level, since a span takes its left end from one and
        // its right end from another.
        el.set_mip_level(level);
        eu.set_mip_level(level);
        ed.set_mip_level(level);
        // With this flag a source triangle of zero area leaves source null. The segments are still
        // called: renderers whose rule has clears set fill their pixels with zero, the others draw
        // nothing. Without the flag such a triangle samples level 0.
        if (!(source_area == 0.0 && (dest->flags & flag_flat_source_skip)))
            source = mip->inq_pixmap(level);
    } else {
        // Without a pyramid, the edges keep their level-0 positions, which match this map.
        source = mip->inq_pixmap(0);
    }
    advance_to_row(el, top);
    advance_to_row(eu, top);
    advance_to_row(ed, top);
    // The level may change from one triangle to the next, so the sample rectangles are set again
    // each time, before the segments copy them.
    if (source)
        set_clip(source);

    bool fast = false;
    if (fast_path_enabled && source) {
        const int64_t minx = std::min({int64_t(pa.x), int64_t(pb.x), int64_t(pc.x)});
        const int64_t maxx = std::max({int64_t(pa.x), int64_t(pb.x), int64_t(pc.x)});
        // The points are sorted by y, so the height is simply pc.y minus pa.y. The sum is formed
        // in 64 bits because width and height may each come near 262142 pixels.
        const int64_t extent = ((maxx - minx) >> 14) + ((int64_t(pc.y) - pa.y) >> 14);
        // The codes are joined with OR here, so one vertex inside the margin of any side is enough
        // to send the triangle to the clipped path.
        fast = extent <= k_fast_extent &&
               (inq_soutcode(sa, level) | inq_soutcode(sb, level) | inq_soutcode(sc, level)) == 0;
    }

    // Pb on the side of larger x of the long edge: the long edge is the left
    // one, else the right one.
    WEdge* left1 = &el;
    WEdge* right1 = &eu;
    WEdge* left2 = &el;
    WEdge* right2 = &ed;
    // The sign is that of the sorted points. For a (0, 0), b (1, 1), c (0, 2) the area is 1 * (2 -
    // 0) = 2, positive, and b lies right of the long edge; with b at (-1, 1) it is -2 and the
    // roles swap.
    if (area_exact < 0) {
        left1 = &eu;
        right1 = &el;
        left2 = &ed;
        right2 = &el;
    }
    // The upper part must be drawn first. Each call steps both of its edges once per row, so the
    // long edge leaves the first call standing on the first row of ed. If eu has no rows the call
    // returns at once and the long edge stays at its start.
    if (fast) {
        render_segment(eu.first_row, eu.row_count, left1, right1, source);
        render_segment(ed.first_row, ed.row_count, left2, right2, source);
    } else {
        render_segment_clip(eu.first_row, eu.row_count, left1, right1, source);
        render_segment_clip(ed.first_row, ed.row_count, left2, right2, source);
    }
}

// ---------------------------------------------------------------------------
// Renderer choice
// ---------------------------------------------------------------------------

ZGeneralPixelMap::WRenderTriangle* zwarp::new_renderer(ZGeneralPixelMap* dest, ZMipMap* mip,
                                                       const int* sp, const int* dp, int winding,
                                                       bool clipped)
{
    typedef ZGeneralPixelMap G;
    const ZGeneralPixelMap* l0 = mip ? mip->inq_pixmap(0) : nullptr;
    if (!dest || !l0)
        return nullptr;
    // The order of the tests below is a priority. A depth conversion is chosen before
    // flag_bilinear is looked at, and among the colour rules flag_straight wins over
    // flag_colour_only, which wins over flag_composite_alpha.
    const int f = dest->flags;
    const zpixelformat_t df = dest->pixelformat;
    const zpixelformat_t sf = l0->pixelformat;
    // Unless a conversion is chosen, source and destination must share one format.
    zpixelformat_t needed = df;

    enum { none, nearest, a8, a16, a8to16, a16to8, bgra8, comp8, x8, z8, bgra16, comp16, x16, z16,
           x8to16, z8to16, x16to8, z16to8 } kind = none;
    switch (df) {
    case zpf_y8:
        if (!clipped && sf == zpf_y16) {
            kind = a16to8;
            needed = zpf_y16;
        } else {
            kind = (f & G::flag_bilinear) ? a8 : nearest;
        }
        break;
    case zpf_y16:
        if (!clipped && sf == zpf_y8) {
            kind = a8to16;
            needed = zpf_y8;
        } else {
            kind = (f & G::flag_bilinear) ? a16 : nearest;
        }
        break;
    case zpf_rgb16:
        kind = nearest;
        break;
    case zpf_bgra8:
        if (!clipped && sf == zpf_bgra16) {
            kind = (f & G::flag_straight) ? z16to8 : x16to8;
            needed = zpf_bgra16;
        } else if (!(f & G::flag_bilinear)) {
            kind = nearest;
        } else if (f & G::flag_straight) {
            kind = z8;
        } else if (f & G::flag_colour_only) {
            kind = x8;
        } else if (f & G::flag_composite_alpha) {
            kind = comp8;
        } else {
            kind = bgra8;
        }
        break;
    case zpf_bgra16:
        if (!clipped && sf == zpf_bgra8) {
            kind = (f & G::flag_straight) ? z8to16 : x8to16;
            needed = zpf_bgra8;
        } else if (!(f & G::flag_bilinear)) {
            kind = nearest;
        } else if (f & G::flag_straight) {
            kind = z16;
        } else if (f & G::flag_colour_only) {
            kind = x16;
        } else if (f & G::flag_composite_alpha) {
            kind = comp16;
        } else {
            kind = bgra16;
        }
        break;
    default:
        return nullptr;
    }

    // The nearest renderers copy whole pixels and exist for four sizes only. After this test the
    // default case in the switch below can only mean 8 bytes.
    if (kind == nearest) {
        const int bpp = dest->bytes_per_pixel;
        if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8) {
            ZProgramErrorOutput::do_warn("", k_source, clipped ? 810 : 1019);
            return nullptr;
        }
    }
    // A source of another layout would be read past its rows.
    if (sf != needed) {
        // This also catches a depth conversion asked for with a clip: y16 onto a clipped y8
        // destination keeps needed at y8 and ends here with a warning.
        ZProgramErrorOutput::do_warn("Warp source format does not suit the destination", k_source,
                                     clipped ? 822 : 1027);
        return nullptr;
    }

    // The object is created with new and belongs to the caller; warp holds it in a unique_ptr. It
    // keeps the point pointers as given, so the arrays must outlive it.
    switch (kind) {
    case nearest:
        switch (dest->bytes_per_pixel) {
        case 1: return new WRenderTrianglePointSample1bpp(dest, mip, sp, dp, winding);
        case 2: return new WRenderTrianglePointSample2bpp(dest, mip, sp, dp, winding);
        case 4: return new WRenderTrianglePointSample4bpp(dest, mip, sp, dp, winding);
        default: return new WRenderTrianglePointSample8bpp(dest, mip, sp, dp, winding);
        }
    case a8: return new WRenderTriangleBilinSampleAlpha8(dest, mip, sp, dp, winding);
    case a16: return new WRenderTriangleBilinSampleAlpha16(dest, mip, sp, dp, winding);
    case a8to16: return new WRenderTriangleBilinSampleAlpha8to16(dest, mip, sp, dp, winding);
    case a16to8: return new WRenderTriangleBilinSampleAlpha16to8(dest, mip, sp, dp, winding);
    case bgra8: return new WRenderTriangleBilinSampleBGRA8(dest, mip, sp, dp, winding);
    case comp8: return new WRenderTriangleBilinSampleBGRAComp8(dest, mip, sp, dp, winding);
    case x8: return new WRenderTriangleBilinSampleBGRX8(dest, mip, sp, dp, winding);
    case z8: return new WRenderTriangleBilinSampleBGRZ8(dest, mip, sp, dp, winding);
    case bgra16: return new WRenderTriangleBilinSampleBGRA16(dest, mip, sp, dp, winding);
    case comp16: return new WRenderTriangleBilinSampleBGRAComp16(dest, mip, sp, dp, winding);
    case x16: return new WRenderTriangleBilinSampleBGRX16(dest, mip, sp, dp, winding);
    case z16: return new WRenderTriangleBilinSampleBGRZ16(dest, mip, sp, dp, winding);
    case x8to16: return new WRenderTriangleBilinSampleBGRX8to16(dest, mip, sp, dp, winding);
    case z8to16: return new WRenderTriangleBilinSampleBGRZ8to16(dest, mip, sp, dp, winding);
    case x16to8: return new WRenderTriangleBilinSampleBGRX16to8(dest, mip, sp, dp, winding);
    case z16to8: return new WRenderTriangleBilinSampleBGRZ16to8(dest, mip, sp, dp, winding);
    case none: break;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The warp
// ---------------------------------------------------------------------------

void zwarp::warp(ZGeneralPixelMap* dest, ZMipMap* mip, const ZIntVector& source_points,
                 const ZIntVector& dest_points, const ZIntVector& triangles, int winding,
                 const ZIntRect* clip, bool fast_path)
{
    if (!dest)
        return;
    switch (dest->pixelformat) {
    case zpf_y8: case zpf_y16: case zpf_rgb16: case zpf_bgra8: case zpf_bgra16:
        break;
    default:
        return;
    }
    if (!mip) {
        ZProgramErrorOutput::do_warn("Warp without a source", k_source, 1005);
        return;
    }
    const ZGeneralPixelMap* l0 = mip->inq_pixmap(0);
    if (!l0 || l0->inq_is_empty() || dest->inq_is_empty())
        return;
    // The bound keeps a size times 16384 within an int: 131071 gives 2147467264.
    if (dest->width > k_max_position || dest->height > k_max_position ||
        l0->width > k_max_position || l0->height > k_max_position) {
        ZProgramErrorOutput::do_warn("Map too large to warp", k_source, 1011);
        return;
    }
    // The division drops one or two left-over indices, so 7 indices draw two triangles. The point
    // count below likewise follows the shorter list and ignores an odd last value.
    const int no_triangles = triangles.inq_size() / 3;
    if (no_triangles <= 0)
        return;
    const int no_points = std::min(source_points.inq_size(), dest_points.inq_size()) / 2;
    const int* sp = source_points.inq_data();
    const int* dp = dest_points.inq_data();
    const int* tri = triangles.inq_data();

    // A clip rectangle replaces the winding choice by 3, so clipped warps draw both orientations.
    std::unique_ptr<ZGeneralPixelMap::WRenderTriangle> r(
        new_renderer(dest, mip, sp, dp, clip ? 3 : winding, clip != nullptr));
    if (!r)
        return;
    r->fast_path_enabled = fast_path;
    r->set_clip(l0);
    if (clip)
        r->set_dest_clip(*clip);

    // Faulty triangles are skipped and the rest are drawn. The flags delay the message to the end,
    // so a call gives at most one warning of each kind however many triangles are affected.
    bool bad_index = false;
    bool bad_position = false;
    for (int k = 0; k < no_triangles; ++k) {
        const int i0 = tri[3 * k];
        const int i1 = tri[3 * k + 1];
        const int i2 = tri[3 * k + 2];
        // The indices have to pass before position_ok reads the points through them.
        if (i0 < 0 || i0 >= no_points || i1 < 0 || i1 >= no_points || i2 < 0 || i2 >= no_points) {
            bad_index = true;
            continue;
        }
        if (!position_ok(dp, i0) || !position_ok(dp, i1) || !position_ok(dp, i2) ||
            !position_ok(sp, i0) || !position_ok(sp, i1) || !position_ok(sp, i2)) {
            bad_position = true;
            continue;
        }
        const int y0 = dp[2 * i0 + 1];
        const int y1 = dp[2 * i1 + 1];
        const int y2 = dp[2 * i2 + 1];
        int a, b, c;
        // Sorts by y with at most three comparisons. For y values 5, 1, 3 the last branch gives
        // i1, i2, i0, that is 1, 3, 5. On equal values the point later in the list comes first,
        // which is harmless to the edges since a level edge covers no rows.
        if (y0 < y1) {
            if (y2 <= y0) {
                a = i2; b = i0; c = i1;
            } else if (y1 < y2) {
                a = i0; b = i1; c = i2;
            } else {
                a = i0; b = i2; c = i1;
            }
        } else {
            if (y2 <= y1) {
                a = i2; b = i1; c = i0;
            } else if (y0 < y2) {
                a = i1; b = i0; c = i2;
            } else {
                a = i1; b = i2; c = i0;
            }
        }
        r->render_triangle(a, b, c, i0, i1, i2);
    }
    if (bad_index)
        ZProgramErrorOutput::do_warn("Warp triangle refers to a point that does not exist", k_source,
                                     1208);
    if (bad_position)
        ZProgramErrorOutput::do_warn("Warp point beyond 131071 pixels", k_source, 1214);
}

// ---------------------------------------------------------------------------
// Public entries
// ---------------------------------------------------------------------------

void ZGeneralPixelMap::warp(const ZGeneralPixelMap* source, const ZIntVector& source_points,
                            const ZIntVector& dest_points, const ZIntVector& triangles,
                            zwinding_t winding)
{
    // The wrapper lives on the stack for this one call, so nothing of it may be kept by the
    // renderer after warp returns.
    ZMipMap local(source, false, false);
    zwarp::warp(this, &local, source_points, dest_points, triangles, winding, nullptr);
}

void ZGeneralPixelMap::warp(ZMipMap* source, const ZIntVector& source_points,
                            const ZIntVector& dest_points, const ZIntVector& triangles,
                            zwinding_t winding)
{
    zwarp::warp(this, source, source_points, dest_points, triangles, winding, nullptr);
}

void ZGeneralPixelMap::warp(const ZGeneralPixelMap* source, const ZIntVector& source_points,
                            const ZIntVector& dest_points, const ZIntVector& triangles,
                            const ZIntRect& clip)
{
    ZMipMap local(source, false, false);
    zwarp::warp(this, &local, source_points, dest_points, triangles, zwinding_all, &clip);
}

void ZGeneralPixelMap::warp(ZMipMap* source, const ZIntVector& source_points,
                            const ZIntVector& dest_points, const ZIntVector& triangles,
                            const ZIntRect& clip)
{
    zwarp::warp(this, source, source_points, dest_points, triangles, zwinding_all, &clip);
}

void ZGeneralPixelMap::copy(ZMipMap* source, const ZTransform2& transform)
{
    if (!source)
        return;
    const double w = source->inq_width();
    const double h = source->inq_height();
    const ZRect rect(ZVector2(0.0, 0.0), w, h);
    const ZQuad from(rect);
    const ZQuad to = transform.get_transformed(rect);
    ZIntVector sp(8);
    ZIntVector dp(8);
    // The limit is in 1/256 pixel, the same bound as in position_ok.
    const double lim = double(zwarp::k_max_position) * 256.0;
    for (int i = 0; i < 4; ++i) {
        const double v[4] = {from.c[i].x * 256.0, from.c[i].y * 256.0, to.c[i].x * 256.0,
                             to.c[i].y * 256.0};
        // All corners are tested before anything is drawn. The test must precede the conversion to
        // int, which is undefined for a double out of range.
        for (double t : v) {
            // Also false for NaN.
            if (!(t >= -lim && t <= lim)) {
                ZProgramErrorOutput::do_warn("Transformed copy beyond the warp's range", k_source,
                                             1302);
                return;
            }
        }
        sp[2 * i] = int(zwarp::rnd(v[0]));
        sp[2 * i + 1] = int(zwarp::rnd(v[1]));
        dp[2 * i] = int(zwarp::rnd(v[2]));
        dp[2 * i + 1] = int(zwarp::rnd(v[3]));
    }
    // The rectangle is split along the diagonal from corner 0 to corner 2. Both triangles use the
    // same two points for it, so a pixel centre on the diagonal is drawn once. Both windings are
    // allowed because a mirroring transform reverses the orientation.
    const ZIntVector triangles{0, 1, 2, 0, 2, 3};
    zwarp::warp(this, source, sp, dp, triangles, zwinding_all, nullptr);
}
