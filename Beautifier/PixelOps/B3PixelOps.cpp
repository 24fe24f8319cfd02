/*
 * Moves, blurs, warps, converts, overlays and restores rectangles of pixels between an image and
 * its working maps. Most operations take the same path: a missing map is reported through VWarn,
 * the (rect, frame) pair becomes a source rectangle and a destination offset, and the pixel-map,
 * blur or HSV code does the work. The warp chains the level-copy, refresh and fixed-point helpers,
 * while the mask overlay runs its own pixel loop and therefore clips its own area. A missing
 * destination is created in ensure_compatible, so it has to run before the operations that write
 * into that map. The fast-mode flag fixed at construction steers both the blurs and the warp.
 */
#include "Beautifier/PixelOps/B3PixelOps.h"

#include "Beautifier/PixelOps/B3PixelMapBlur.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/PMOInternal.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "ZLibrary/Image/ZPixelMapHSVConverter.h"
#include "ZLibrary/Image/ZRGBColour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Guards the check and the setting of a warp destination's sampling flags.
std::mutex warp_flags_lock;

ZIntVector2 corner(const ZIntRect& r) { return ZIntVector2(r.x0, r.y0); }

// Not null and not inverted, with pixels.
bool has_area(const ZIntRect& r) { return !r.inq_is_null() && r.x1 > r.x0 && r.y1 > r.y0; }

// a - b wrapping like the rectangle code's own arithmetic.
int wrapped_difference(int a, int b) { return int(unsigned(a) - unsigned(b)); }

// The levels a working map may lie on: 2^8 is the most the 1/256-pixel
// points of the warp can be reduced by.
bool level_ok(int level) { return level >= 0 && level <= 8; }

// rect (coordinates of dst's level) of src, on src_level, copied to offset
// in dst, on dst_level: enlarged or reduced by the power of two between the
// levels.
void copy_between_levels(ZGeneralPixelMap* dst, const ZGeneralPixelMap* src, const ZIntRect& rect,
                         const ZIntVector2& offset, int src_level, int dst_level)
{
    // Each level halves the resolution, so the factor is two to the level difference: level 0 into
    // level 2 reduces by 4, level 3 into level 2 enlarges by 2.
    if (dst_level < src_level)
        dst->copy_rect_scale_up(src, rect, offset, 1 << (src_level - dst_level));
    else if (dst_level > src_level)
        dst->copy_rect_scale_down(src, rect, offset, 1 << (dst_level - src_level));
    else
        dst->copy_rect(src, rect, offset, false);
}

// Full-resolution points carried to a level in 1/256 pixel and moved by
// minus the frame's corner; false when a point is not a finite position the
// fixed point can hold.
bool fixed_points(const ZVector& points, int level, bool move, const ZIntRect& frame, ZIntVector* out)
{
    // A coordinate below 2^22 stays below 2^30 once multiplied by 256 at level 0, which leaves
    // headroom in an int for the frame shift that follows.
    const double limit = double(1 << 22);
    // The comparison is negated so that a NaN, for which every comparison is false, is rejected
    // along with infinities and large values. All points are checked before any is converted, so
    // out is untouched on failure.
    for (int i = 0; i < points.inq_size(); ++i)
        if (!(std::fabs(points[i]) < limit))
            return false;
    *out = ZIntVector(points, 8 - level);
    // The frame's corner is in whole pixels of the level, hence the factor 256. At level 2 a
    // full-resolution x of 100 becomes 6400 (25 pixels); with frame.x0 = 10 it ends at 3840, which
    // is pixel 15 of the map.
    if (move)
        for (int i = 0; i + 1 < out->inq_size(); i += 2) {
            (*out)[i] -= frame.x0 * 256;
            (*out)[i + 1] -= frame.y0 * 256;
        }
    return true;
}

// Maps a fraction to 0 .. max, rounding halves up: 0.5 gives 128 for a max of 255 and also 128 for
// a max of 256. Values outside 0 .. 1 are held at the ends.
int nearest_sample(float unit, int max)
{
    // Written as a negation so that NaN lands on 0 instead of reaching the cast to int, where it
    // would be undefined.
    if (!(unit > 0.0f))
        return 0;
    if (unit >= 1.0f)
        return max;
    return int(std::floor(double(unit) * max + 0.5));
}

// Reads the i-th sample of a pixel through memcpy, which is valid at any alignment and breaks no
// aliasing rule when a byte pointer addresses 16-bit samples. set_sample is its counterpart for
// writing.
template <class T>
T sample(const unsigned char* p, int i)
{
    T v;
    std::memcpy(&v, p + i * int(sizeof(T)), sizeof(T));
    return v;
}

template <class T>
void set_sample(unsigned char* p, int i, T v)
{
    std::memcpy(p + i * int(sizeof(T)), &v, sizeof(T));
}

// The overlay's pixel loop: T the colour samples, mask16 a zpf_y16 mask.
template <class T>
void overlay(const ZGeneralPixelMap& src, ZGeneralPixelMap& dst, const ZGeneralPixelMap& mask, bool mask16,
             const std::int64_t colour[3], std::int64_t a, bool half_mask, const ZIntRect& area)
{
    // The cap and the doubled scale belong together: with half_mask a mask of 128 already gives
    // the full weight, 128 * 2 * 256 = 65536. Without it the top is 255 * 256 = 65280, so 1/256 of
    // the source remains even under a full mask.
    const int cap = half_mask ? 128 : 255;
    const std::int64_t scale = half_mask ? 2 * a : a;
    // Pixels are addressed without a bounds check here, so the caller must have cut area to all
    // three maps.
    for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; ++x) {
            const unsigned char* mp = mask.inq_pixel(x, y);
            const int m = std::min(cap, mask16 ? int(sample<std::uint16_t>(mp, 0) >> 8) : int(*mp));
            const std::int64_t weight = m * scale;
            // Source and destination are taken at the same position and each sample is read before
            // it is written, so src and dst may be one map.
            const unsigned char* s = src.inq_pixel(x, y);
            unsigned char* d = dst.inq_pixel(x, y);
            // The two weights add up to 65536, so the result stays between source and colour and
            // fits T. The products need 64 bits: 65535 * 65536 is beyond a 32-bit int. Stopping at
            // three samples keeps the destination's alpha.
            for (int c = 0; c < 3; ++c)
                set_sample<T>(d, c, T((weight * colour[c] + std::int64_t(sample<T>(s, c)) * (65536 - weight)) >> 16));
        }
}


// Step 4 of the warp: refresh_rect (full resolution) scaled down to dst's
// level, copied from the source to its place moved by delta, cut to
// dst_area. Positions beyond 2^30 are not refreshed.
void refresh(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, bool src_full, const ZIntRect& frame, int src_level,
             int dst_level, const ZGeneralPixelMap* alt_src, const ZIntVector2& delta, const ZIntRect& refresh_rect,
             const ZIntRect& dst_area)
{
    // The corner and delta are added at full resolution and only then divided, in 64 bits so the
    // sum cannot overflow. The frame is already in pixels of dst's level: corner 100, delta 20,
    // level 1 and frame.x0 10 give 120 / 2 - 10 = 50.
    const std::int64_t f = std::int64_t(1) << dst_level;
    const std::int64_t px = (std::int64_t(refresh_rect.x0) + delta.x) / f - frame.x0;
    const std::int64_t py = (std::int64_t(refresh_rect.y0) + delta.y) / f - frame.y0;
    const std::int64_t limit = std::int64_t(1) << 30;
    // Tested before the narrowing to int, so both positions are known to fit.
    if (px <= -limit || px >= limit || py <= -limit || py >= limit)
        return;
    const ZIntVector2 pos{int(px), int(py)};
    ZIntRect scaled = refresh_rect;
    scaled.scale_down_by_power_of_two(dst_level);
    ZIntRect target(pos, scaled.inq_width(), scaled.inq_height());
    // Cutting the target at its left or top must move the reading position by the same amount.
    // With pos.x = -5 and a dst_area starting at 0, target.x0 becomes 0 and the part read starts 5
    // pixels into the scaled rectangle.
    target.set_intersection(dst_area);
    if (!has_area(target))
        return;
    // The part of the scaled refresh rectangle that lands on the target, in
    // image coordinates of dst's level.
    ZIntRect part(ZIntVector2(scaled.x0 + target.x0 - pos.x, scaled.y0 + target.y0 - pos.y), target.inq_width(),
                  target.inq_height());
    // The alternative source is read in image coordinates at level 0, so the part needs no shift
    // by the frame.
    if (alt_src) {
        copy_between_levels(dst, alt_src, part, corner(target), 0, dst_level);
        return;
    }
    // A source that covers only the frame has its pixel (0, 0) at the frame's corner, so the image
    // coordinates of the part are made local first.
    if (!src_full)
        part.translate(ZIntVector2(-frame.x0, -frame.y0));
    copy_between_levels(dst, src, part, corner(target), src_level, dst_level);
}


// The HSV conversions: the converter's operation over the rectangle pair;
// with skip_empty nothing at all for an area without pixels.
typedef void (*Conversion)(const ZGeneralPixelMap*, ZGeneralPixelMap*, const ZIntRect&, const ZIntVector2&);

// Shared body of to_hsv, to_v and to_rgb; name only serves the warning. With skip_empty false the
// converter is called even for an area without pixels, which is how to_hsv uses it.
void convert(const char* name, Conversion conversion, const ZGeneralPixelMap* src, ZGeneralPixelMap* dst,
             bool src_full, const ZIntRect& rect, const ZIntRect& frame, bool skip_empty)
{
    if (!src || !dst) {
        VWarn("B3PixelOps::%s -- no source or no destination map\n", name);
        return;
    }
    ZIntVector2 offset;
    ZIntRect src_rect;
    B3PixelOps::calc_source_dest(offset, src_rect, rect, frame, src_full);
    if (!skip_empty || has_area(src_rect))
        conversion(src, dst, src_rect, offset);
}

}  // namespace

// The hair tables get their full size of zeros at once, so inq_hair_table returns readable memory
// before a target colour is set. The converter's cache is prepared here, ahead of any conversion
// made through this object.
B3PixelOps::B3PixelOps(bool fast_mode) : m_fast_mode(fast_mode)
{
    for (std::vector<unsigned short>& table : m_hair_tables)
        table.assign(hair_table_size, 0);
    ZPixelMapHSVConverter::ensure_cache_thread_safe();
}

// Defined here rather than in the header, where PMOInternal is only declared: the unique_ptr
// members need the complete type to delete it.
B3PixelOps::~B3PixelOps() = default;

unsigned short* B3PixelOps::inq_hair_table(int i)
{
    // An index outside 0 .. 2 gives null, so callers with a computed index have to check the
    // result.
    return i >= 0 && i < int(no_hair_tables) ? m_hair_tables[i].data() : nullptr;
}

// Returns the owning pointer by reference so that a caller can create or replace the operation in
// place. Any slot other than 0 means slot 1. No lock is taken here; inq_tone_lock supplies the
// mutex.
std::unique_ptr<PMOInternal>& B3PixelOps::inq_tone_operation(int slot)
{
    return m_tone_operations[slot == 0 ? 0 : 1];
}

// With rect (120, 80)-(200, 140) and a frame corner of (100, 50), offset is (20, 30). src_rect
// stays as it is for a full source, else it becomes (20, 30)-(100, 90), whose corner equals
// offset.
void B3PixelOps::calc_source_dest(ZIntVector2& offset, ZIntRect& src_rect, const ZIntRect& rect,
                                  const ZIntRect& frame, bool src_full)
{
    offset = ZIntVector2(wrapped_difference(rect.x0, frame.x0), wrapped_difference(rect.y0, frame.y0));
    src_rect = rect;
    if (!src_full)
        src_rect.translate(ZIntVector2(-frame.x0, -frame.y0));
}

// Takes the format from src, so unlike the overload below it needs a source even when the size
// comes from rect.
bool B3PixelOps::ensure_compatible(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool use_rect,
                                   const ZIntRect& rect)
{
    if (!src) {
        VWarn("B3PixelOps::ensure_compatible -- no source map to take the format from\n");
        return false;
    }
    return ensure_compatible(src, dst, use_rect, rect, src->inq_pixelformat());
}

// A new map is allocated with new and handed over through dst, so the caller owns it. False means
// either that dst already fits or that the request was refused; in both cases dst is left as it
// was. True means the old contents cannot be relied on.
bool B3PixelOps::ensure_compatible(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool use_rect,
                                   const ZIntRect& rect, zpixelformat_t format)
{
    if (!use_rect && !src) {
        VWarn("B3PixelOps::ensure_compatible -- no source map to take the size from\n");
        return false;
    }
    const int width = use_rect ? rect.inq_width() : src->inq_width();
    const int height = use_rect ? rect.inq_height() : src->inq_height();
    // A width or height of 0 passes; only negative sizes and invalid formats are refused.
    if (width < 0 || height < 0 || !ZGeneralPixelMap::inq_pixelformat_valid(format)) {
        VWarn("B3PixelOps::ensure_compatible -- a map of %d x %d pixels in format %d cannot be made\n", width,
              height, int(format));
        return false;
    }
    if (!dst) {
        dst = new ZGeneralPixelMap(width, height, format);
        return true;
    }
    if (dst->inq_width() == width && dst->inq_height() == height && dst->inq_pixelformat() == format)
        return false;
    dst->quick_reformat(width, height, format);
    return true;
}

void B3PixelOps::copy(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full, const ZIntRect& rect,
                      const ZIntRect& frame)
{
    if (!src || !dst) {
        VWarn("B3PixelOps::copy -- no source or no destination map\n");
        return;
    }
    if (!has_area(rect))
        return;
    ZIntVector2 offset;
    ZIntRect src_rect;
    calc_source_dest(offset, src_rect, rect, frame, src_full);
    dst->copy_rect(src, src_rect, offset, false);
}

// A null mip map is a silent no-op here, not a reported error.
void B3PixelOps::update_mip_levels(ZMipMap* mip, const ZIntRect& rect)
{
    if (mip && has_area(rect))
        mip->update(rect);
}

// The distance from 1 is squared, so the threshold falls quickly as the level rises: 0 gives
// 16001, 0.5 gives 4001 and 1 gives 1. A level of 1.5 gives 4001 again.
int B3PixelOps::s_spot_threshold(float spot_level)
{
    // The formula never yields less than 1, so -1 is free to signal a level that is not a number.
    if (std::isnan(spot_level))
        return -1;
    const double d = 1.0 - double(spot_level);
    const double t = d * d * 16000.0 + 1.0;
    // Converting a double beyond the int range is undefined, so large and infinite values are held
    // at the top before the cast.
    if (!(t < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(std::trunc(t));
}

void B3PixelOps::blur_with_spots(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full,
                                 const ZGeneralPixelMap* mask, double radius, float spot_level, const ZIntRect& rect,
                                 const ZIntRect& frame)
{
    if (!src || !dst || !mask) {
        VWarn("B3PixelOps::blur_with_spots -- a map is missing\n");
        return;
    }
    const int threshold = s_spot_threshold(spot_level);
    if (threshold < 0) {
        VWarn("B3PixelOps::blur_with_spots -- the spot level is not a number\n");
        return;
    }
    ZIntVector2 offset;
    ZIntRect src_rect;
    calc_source_dest(offset, src_rect, rect, frame, src_full);
    // The mask is read from the corner of src_rect, so it must be laid out like the source:
    // covering the whole image when src_full, the frame otherwise.
    B3PixelMapBlur(dst).clipped_smart_blur(radius, threshold, src, src_rect, mask, corner(src_rect), offset,
                                           m_fast_mode);
}

void B3PixelOps::blur(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full, const ZGeneralPixelMap* mask,
                      double radius, const ZIntRect& rect, const ZIntRect& frame)
{
    if (!src || !dst || !mask) {
        VWarn("B3PixelOps::blur -- a map is missing\n");
        return;
    }
    ZIntVector2 offset;
    ZIntRect src_rect;
    calc_source_dest(offset, src_rect, rect, frame, src_full);
    B3PixelMapBlur(dst).clipped_smart_blur_no_spot(radius, src, src_rect, mask, corner(src_rect), offset,
                                                   m_fast_mode);
}

void B3PixelOps::blurmask(ZGeneralPixelMap* map, double radius, int count)
{
    if (!map) {
        VWarn("B3PixelOps::blurmask -- no map\n");
        return;
    }
    B3PixelMapBlur(map).blur_mask(radius, count, m_fast_mode);
}

// Later steps overwrite earlier ones, so fill, background, refresh and triangles must keep this
// order. rect and frame are in pixels of dst's level, while the points, refresh_rect and delta are
// at full resolution.
void B3PixelOps::warp(const ZGeneralPixelMap* src, const ZVector& src_points, ZGeneralPixelMap*& dst,
                      const ZVector& dst_points, bool src_full, const ZIntVector& triangles, const ZIntRect& rect,
                      const ZIntRect& frame, int src_level, int dst_level, bool do_warp, bool copy_background,
                      bool point_sample, const ZGeneralPixelMap* alt_src, const ZIntVector2& delta,
                      const ZIntRect& refresh_rect, unsigned char grey, const Z8_Pixel_tag& colour)
{
    if (!src || !dst || dst->inq_is_empty()) {
        VWarn("B3PixelOps::warp -- no source or no destination map\n");
        return;
    }
    // Checked ahead of everything else because the levels become shift counts and the exponent 8 -
    // level further down.
    if (!level_ok(src_level) || !level_ok(dst_level)) {
        VWarn("B3PixelOps::warp -- levels %d and %d (0 to 8 allowed)\n", src_level, dst_level);
        return;
    }
    if (!has_area(rect))
        return;

    // 1.
    ZIntVector2 offset;
    ZIntRect src_rect;
    calc_source_dest(offset, src_rect, rect, frame, src_full);
    const ZIntRect dst_area(offset, src_rect.inq_width(), src_rect.inq_height());

    // 2.
    if (dst->inq_pixelformat_v())
        dst->fill_rect(grey, dst_area);
    else if (colour.alpha != 0)
        dst->fill_rect(colour, dst_area);

    // 3.
    bool refresh_owed = false;
    // Fast mode drops the background only when triangles will follow; without a warp the copy is
    // the main output and is kept. Whenever the copy is skipped, the refresh rectangle takes its
    // place, even with a delta of 0.
    if (!copy_background || (m_fast_mode && do_warp)) {
        refresh_owed = true;
    } else if (alt_src) {
        // alt_src is read at rect, not src_rect: it is addressed in image coordinates whatever
        // src_full says about src.
        copy_between_levels(dst, alt_src, rect, offset, 0, dst_level);
    } else {
        copy_between_levels(dst, src, src_rect, offset, src_level, dst_level);
    }

    // 4.
    if ((refresh_owed || delta.x != 0 || delta.y != 0) && has_area(refresh_rect))
        refresh(src, dst, src_full, frame, src_level, dst_level, alt_src, delta, refresh_rect, dst_area);

    // 5.
    if (!do_warp)
        return;
    // Each point set is scaled to the level of its own map. Destination points are always moved,
    // since dst starts at the frame's corner; source points only when src is cut to the frame too.
    ZIntVector src_ints, dst_ints;
    if (!fixed_points(src_points, src_level, !src_full, frame, &src_ints) ||
        !fixed_points(dst_points, dst_level, true, frame, &dst_ints)) {
        VWarn("B3PixelOps::warp -- points that are not finite map positions\n");
        return;
    }
    // Bands warp into one map at once, each with the same flags: only a map
    // that does not have them yet is written, so renders after the first
    // leave the shared flags alone while other bands read them. The first
    // band of a render that changes them writes them under the lock, and
    // every band looks under it: each band's warp reads the flags after
    // the write, never alongside it.
    const int flags = ZGeneralPixelMap::flag_colour_only | (point_sample ? 0 : ZGeneralPixelMap::flag_bilinear);
    {
        const std::lock_guard<std::mutex> hold(warp_flags_lock);
        if (dst->inq_flags() != flags)
            dst->set_flags(flags);
    }
    // The lock is already released, so bands warp side by side, each bounded by its own dst_area.
    dst->warp(src, src_ints, dst_ints, triangles, dst_area);
}

void B3PixelOps::to_hsv(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full, const ZIntRect& rect,
                        const ZIntRect& frame)
{
    convert("to_hsv", &ZPixelMapHSVConverter::rgb_to_hsv, src, dst, src_full, rect, frame, false);
}

void B3PixelOps::to_v(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full, const ZIntRect& rect,
                      const ZIntRect& frame)
{
    convert("to_v", &ZPixelMapHSVConverter::rgb_to_v, src, dst, src_full, rect, frame, true);
}

void B3PixelOps::to_rgb(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full, const ZIntRect& rect,
                        const ZIntRect& frame)
{
    convert("to_rgb", &ZPixelMapHSVConverter::hsv_to_rgb, src, dst, src_full, rect, frame, true);
}

void B3PixelOps::show_mask(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                           const ZRGBColour& colour, bool half_mask, const ZIntRect& frame, const ZIntRect& rect)
{
    if (!src || !dst || !mask) {
        VWarn("B3PixelOps::show_mask -- a map is missing\n");
        return;
    }
    const zpixelformat_t f = dst->inq_pixelformat();
    const zpixelformat_t mf = mask->inq_pixelformat();
    const bool wide = f == zpf_bgra16;
    // The pixel loop relies on this check: it assumes src and dst have the same sample size and a
    // blue, green, red order. A 16-bit mask may drive an 8-bit image, but not the other way round.
    if ((f != zpf_bgra8 && f != zpf_bgra16) || src->inq_pixelformat() != f || (mf != zpf_y8 && mf != zpf_y16) ||
        (wide && mf == zpf_y8)) {
        VWarn("B3PixelOps::show_mask -- formats %d over %d through mask %d are not served\n",
              int(src->inq_pixelformat()), int(f), int(mf));
        return;
    }
    if (!has_area(rect))
        return;
    // There is no src_full here: all three maps are addressed from the frame's corner, and the
    // area is cut to each of them for the unchecked loop.
    ZIntRect area = rect;
    area.translate(ZIntVector2(-frame.x0, -frame.y0));
    // The cast gives the list a single element type; without it the non-const dst would keep the
    // type from being deduced.
    for (const ZGeneralPixelMap* m : {src, static_cast<const ZGeneralPixelMap*>(dst), mask})
        area.set_intersection(m->inq_irect());
    if (!has_area(area) || src->inq_is_empty() || dst->inq_is_empty() || mask->inq_is_empty())
        return;
    const int max = wide ? 65535 : 255;
    // Stored blue first to match the sample order of the pixels. A component of 0.5 becomes 128 in
    // 8 bits and 32768 in 16 bits.
    const std::int64_t c[3] = {nearest_sample(colour.blue, max), nearest_sample(colour.green, max),
                               nearest_sample(colour.red, max)};
    // Alpha is scaled to 256, not 255, so that a full alpha and a capped half mask reach exactly
    // the 65536 that the final shift divides out.
    const std::int64_t a = nearest_sample(colour.alpha, 256);
    if (wide)
        overlay<std::uint16_t>(*src, *dst, *mask, true, c, a, half_mask, area);
    else
        overlay<std::uint8_t>(*src, *dst, *mask, mf == zpf_y16, c, a, half_mask, area);
}

void B3PixelOps::restore_masked_areas(ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                                      const ZGeneralPixelMap* unmodified, const ZIntRect& rect,
                                      const ZIntRect& frame)
{
    if (!dst || !mask || !unmodified) {
        VWarn("B3PixelOps::restore_masked_areas -- a map is missing\n");
        return;
    }
    if (!has_area(rect) || dst->inq_is_empty() || mask->inq_is_empty() || unmodified->inq_is_empty())
        return;
    // One area is cut to all three maps so that the views made from it have equal size and line up
    // pixel for pixel.
    ZIntRect area = rect;
    area.translate(ZIntVector2(-frame.x0, -frame.y0));
    for (const ZGeneralPixelMap* m : {static_cast<const ZGeneralPixelMap*>(dst), mask, unmodified})
        area.set_intersection(m->inq_irect());
    if (!has_area(area))
        return;
    // Sub-views share the maps' pixels; they are cut to all three above.
    ZGeneralPixelMap dst_view(dst, area);
    const ZGeneralPixelMap mask_view(mask, area);
    const ZGeneralPixelMap unmodified_view(unmodified, area);
    // The flag inverts the mask: a full restore mask keeps the retouch.
    dst_view.composite_through_mask(&unmodified_view, &mask_view, true);
}

void B3PixelOps::copy_channel(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, const ZIntRect& rect,
                              const ZIntRect& frame, int channel)
{
    if (!src || !dst) {
        VWarn("B3PixelOps::copy_channel -- no source or no destination map\n");
        return;
    }
    // The moved rectangle gives both the area read and the corner written, so both maps must start
    // at the frame's corner.
    ZIntRect moved = rect;
    moved.translate(ZIntVector2(-frame.x0, -frame.y0));
    if (has_area(moved))
        dst->copy_rect_one_chan(src, moved, corner(moved), channel);
}
