// B3PixelOps: the face-retouch engine's toolbox of pixel operations. The
// engine owns one for its lifetime; the eye finder makes a short-lived one;
// the skin painter and the shading model borrow the engine's.
//
// This file holds the object itself and its general operations: working
// maps made compatible, copies, mip-map updates, the blur wrappers, the
// triangle-mesh warp, the HSV conversions, the mask overlay and the masked
// restore. The tone, eye, hair-colour and mouth operations are members too
// and live in sources of their own.
//
// Rectangles. Most operations take a pair (rect, frame): rect is the area to
// process in image coordinates, frame the image rectangle the working maps
// cover (a working map's pixel (0, 0) lies at the frame's corner (x0, y0)).
// The area lands in the destination at offset = rect's corner - frame's
// corner; the source is read at rect moved by minus the frame's corner, or
// at rect itself when src_full says the source covers the whole image
// (calc_source_dest). Copies are cut to the maps by the pixel-map code;
// where an operation writes through pixel loops or sub-views of its own it
// cuts the area to every map first.
//
// Bad input (a null or empty map, a map of a format the operation does not
// serve, a null or empty rectangle, levels outside 0..8, points that are
// not finite map positions) writes nothing; maps that are missing where one
// is required, formats that do not fit and points that do not fit are
// reported through VWarn.
//
// Concurrency: band render threads call the operations at the same time on
// disjoint bands; only the lookup tables of the tone and hair operations are
// shared, each guarded by its own mutex (never two held at once).
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <memory>
#include <mutex>
#include <vector>

struct EyeWhitenData;
class Iris;
class PMOInternal;
class ZIntVector;
class ZMipMap;
class ZRGBColour;
class ZVector;

class B3PixelOps
{
public:
    // fast_mode: the engine's process-wide fast-mode switch (the eye finder
    // passes false). It goes to every blur as its last argument and lets the
    // warp skip its background copy. Builds the converter's HSV table.
    explicit B3PixelOps(bool fast_mode);
    ~B3PixelOps();
    B3PixelOps(const B3PixelOps&) = delete;
    B3PixelOps& operator=(const B3PixelOps&) = delete;

    bool inq_fast_mode() const { return m_fast_mode; }

    // Nothing to prepare.
    void prepare_to_render() {}

    // offset = rect's corner - frame's corner; src_rect = rect, moved by
    // minus the frame's corner unless src_full.
    static void calc_source_dest(ZIntVector2& offset, ZIntRect& src_rect, const ZIntRect& rect, const ZIntRect& frame,
                                 bool src_full);

    // Makes dst a map of rect's size (use_rect) or src's size, in src's
    // format or the one given: a new map when dst is null (true), nothing
    // when dst already has that size and format (false), else a reformat of
    // dst (true; the pixels are then undefined). A null src with use_rect
    // false, or a size below 0, makes nothing (false, reported).
    static bool ensure_compatible(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool use_rect,
                                  const ZIntRect& rect);
    static bool ensure_compatible(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool use_rect,
                                  const ZIntRect& rect, zpixelformat_t format);
    // Kept for the callers that state what they expect; checks nothing.
    static void assert_compatible(const ZGeneralPixelMap*, const ZGeneralPixelMap*, bool, const ZIntRect&) {}
    static void assert_compatible(const ZGeneralPixelMap*, const ZGeneralPixelMap*, bool, const ZIntRect&,
                                  zpixelformat_t)
    {
    }

    // dst->copy_rect(src, src_rect, offset) with the pair above.
    void copy(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full, const ZIntRect& rect,
              const ZIntRect& frame);
    // mip->update(rect).
    void update_mip_levels(ZMipMap* mip, const ZIntRect& rect);

    // The blurs of B3PixelMapBlur into *dst, with this object's fast-mode
    // flag. blur_with_spots: the smart blur of a four-sample source with the
    // spot threshold trunc((1 - spot_level)^2 16000 + 1) (a spot level that
    // is not a number blurs nothing, a threshold beyond the int range is
    // held at its top); blur: the smart blur without spots of a one-sample
    // source. Both read src at src_rect and the mask at the same place, and
    // write at offset (the pair above). blurmask: the blur of a one-sample
    // map in place; count is the band thread's index (-1 lets it fork).
    void blur_with_spots(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full,
                         const ZGeneralPixelMap* mask, double radius, float spot_level, const ZIntRect& rect,
                         const ZIntRect& frame);
    void blur(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full, const ZGeneralPixelMap* mask,
              double radius, const ZIntRect& rect, const ZIntRect& frame);
    void blurmask(ZGeneralPixelMap* map, double radius, int count);
    // trunc((1 - spot_level)^2 16000 + 1), held within 1 .. 2^31 - 1; -1 for
    // a spot level that is not a number.
    static int s_spot_threshold(float spot_level);

    // The triangle-mesh warp, in order:
    // 1. src_rect, offset as above; dst_area the rectangle at offset of
    //    src_rect's size.
    // 2. dst_area is filled: a grey map (zpf_y8, zpf_y16) with grey, any
    //    other with colour when its alpha is not 0.
    // 3. Background: with copy_background, and unless fast mode and do_warp
    //    both hold, src_rect of src goes to offset (src a level above dst
    //    enlarged, below reduced, by 2^|src_level - dst_level|); with
    //    alt_src (full resolution), rect of alt_src reduced by 2^dst_level.
    //    Otherwise a refresh is owed.
    // 4. Refresh: when owed, or delta is not 0, refresh_rect (full
    //    resolution) scaled down by 2^dst_level is copied from the source
    //    (alt_src at level 0 when given, else src) to its place moved by
    //    delta, cut to dst_area.
    // 5. With do_warp: the points (x, y pairs at full resolution) carried to
    //    their levels in 1/256 pixel, the destination points (and the source
    //    points unless src_full) moved by minus the frame's corner; dst's
    //    flags bilinear (point_sample: nearest) with the alpha-keeping
    //    sampler; dst->warp(src, ..., triangles, dst_area).
    void warp(const ZGeneralPixelMap* src, const ZVector& src_points, ZGeneralPixelMap*& dst,
              const ZVector& dst_points, bool src_full, const ZIntVector& triangles, const ZIntRect& rect,
              const ZIntRect& frame, int src_level, int dst_level, bool do_warp, bool copy_background,
              bool point_sample, const ZGeneralPixelMap* alt_src, const ZIntVector2& delta,
              const ZIntRect& refresh_rect, unsigned char grey, const Z8_Pixel_tag& colour);

    // HSV working maps through ZPixelMapHSVConverter: an 8-bit image into a
    // zpf_bgra8 map (hue 0..251 in byte 0, saturation in byte 1, value in
    // byte 2), a 16-bit image into zpf_bgra8 (the value's high byte) or
    // zpf_bgrx8 (the 16-bit value in bytes 2 and 3); hue and saturation of a
    // 16-bit image are dithered. to_v writes the value alone into a grey
    // map; to_rgb converts back. to_v and to_rgb do nothing for an empty
    // area.
    void to_hsv(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full, const ZIntRect& rect,
                const ZIntRect& frame);
    void to_v(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full, const ZIntRect& rect,
              const ZIntRect& frame);
    void to_rgb(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, bool src_full, const ZIntRect& rect,
                const ZIntRect& frame);

    // The mask overlay: over rect moved by minus the frame's corner (the
    // same local pixels of all three maps), blue, green and red of dst
    // become (weight C + src (65536 - weight)) >> 16, with A =
    // nearest(alpha 256), C = nearest(colour 255) (65535 for a 16-bit
    // destination), m the mask sample in 8 bits (a 16-bit mask's high byte)
    // capped at 128 with half_mask, else 255, and weight = m 2A with
    // half_mask, else m A. dst's alpha is kept. src and dst are zpf_bgra8
    // or zpf_bgra16 of one format; the mask zpf_y8 (over an 8-bit dst only)
    // or zpf_y16. Note the order of the rectangles: frame first.
    void show_mask(const ZGeneralPixelMap* src, ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                   const ZRGBColour& colour, bool half_mask, const ZIntRect& frame, const ZIntRect& rect);

    // Over rect moved by minus the frame's corner (cut to the three maps),
    // composites unmodified into dst through the restore mask, inverted:
    // where the mask is 0 the unmodified pixels come back, where it is full
    // (a fresh restore mask) nothing changes.
    void restore_masked_areas(ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask,
                              const ZGeneralPixelMap* unmodified, const ZIntRect& rect, const ZIntRect& frame);

    // Sample `channel` of rect moved by minus the frame's corner (there is
    // no src_full), copied to the same place of dst (copy_rect_one_chan).
    void copy_channel(const ZGeneralPixelMap* src, ZGeneralPixelMap*& dst, const ZIntRect& rect,
                      const ZIntRect& frame, int channel);

    // The iris search: for eye `eye` (0 or 1, -1
    // both) whose contour is given, places irises[eye] inside the contour by
    // a vote of the contour's dark pixels over a grid of candidate centres
    // and six candidate iris models whose radii follow size (the face's one
    // centimetre in pixels); profile narrows the iris across. The whole map
    // is the region; the map (zpf_bgra8 or zpf_bgra16) and the points share
    // one coordinate system. Contours: per eye two runs of five point
    // indices, run 0 the upper lid from corner to corner; a run 0 starting
    // with -1 is no eye. Boxes of more than 10,000 pixels are sampled at
    // random: seed 0 (the product's) seeds from the clock, others repeat.
    // The iris's centre, pupil ratio and axes are written; its pupil ratio
    // squared, determinant and valid flag are left to the caller.
    void find_iris(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours, Iris* irises,
                   double size, int eye, bool profile, int seed = 0);
    // The eye statistics: every eye whose record is not measured yet
    // (white_count 0) is walked over area (moved by minus the placement's
    // corner) with irises[eye] as its iris, and its record finished (see
    // EyeWhitenData). An eye without contour gets the default record.
    void calc_eye_data(const ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours,
                       const ZIntRect& area, const ZIntRect& placement, const Iris* irises, EyeWhitenData* data);

    // The eye effects. Maps: zpf_bgra8 or zpf_bgra16 (the eye value passes
    // an HSV map of either layout); area and placement as for
    // calc_eye_data; eye 0 first; an eye without contour is skipped, and so
    // is an eye whose iris is not usable where the effect follows the iris
    // (red eye, iris colour, lens when irises are given, the pupil and iris
    // value pass; the whitening then uses the walk's weight alone). Strengths
    // of catch lights, lenses and the brow pencil's opacity and colour are
    // held within 0 .. 1.
    //
    // whiten_eyes: per eye the whitening towards grey and the gradient
    // colour with colour_strength[e], whitening_strength[e], edge_depth[e],
    // tolerance[e], from the eye's finished record data[e]; mask (may be
    // null, the image's depth) protects.
    void whiten_eyes(ZGeneralPixelMap* map, const ZGeneralPixelMap* mask, const ZVector& points,
                     const int* const* const* contours, const ZIntRect& area, const ZIntRect& placement,
                     const double* colour_strength, const double* whitening_strength, const double* edge_depth,
                     const double* tolerance, const EyeWhitenData* data, const Iris* irises);
    // The pupil's red to a dark neutral grey.
    void remove_red_eye(ZGeneralPixelMap* map, const ZVector& points, const Iris* irises,
                        const int* const* const* contours, const ZIntRect& area, const ZIntRect& placement);
    // The catch-light image (8-bit BGRA) added at rects[e] (map pixels)
    // moved by (width shift_x, height shift_y).
    void add_catch_light(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours,
                         const ZIntRect& area, const ZIntRect& placement, const ZGeneralPixelMap* light,
                         const ZIntRect* rects, double strength0, double strength1, double shift_x0, double shift_y0,
                         double shift_x1, double shift_y1);
    // lenses[e] (8-bit BGRA with alpha) blended at rects[e] (map pixels).
    void add_contact_lens(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours,
                          const ZIntRect& area, const ZIntRect& placement, const ZGeneralPixelMap* const* lenses,
                          const ZIntRect* rects, double strength0, double strength1, const Iris* irises = nullptr);
    // A colour painted over each brow (contours of six points a run);
    // opacity, red, green, blue as fractions.
    void eyebrow_pencil(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours,
                        const ZIntRect& area, const ZIntRect& placement, double opacity0, double red0, double green0,
                        double blue0, double opacity1, double red1, double green1, double blue1);
    // The irises recoloured towards the colour of a colour position and
    // saturation, with the strength (an eye of strength not above 0 is
    // skipped); mask (may be null) protects.
    void process_iris_color(ZGeneralPixelMap*& map, const ZGeneralPixelMap* mask, const ZVector& points,
                            const int* const* const* contours, const ZIntRect& area, const ZIntRect& placement,
                            double position0, double position1, double saturation0, double saturation1,
                            double strength0, double strength1, const Iris* irises);
    // The value passes around the eyes on an HSV map: per eye the
    // sharpenings along both lid lines (lid_contours[e][0], [e][1], seven
    // points a run) and inside the eye over sharpen_region e against blur
    // map e, the extra sharpening over extra_region e along
    // extra_contours[e] against blur map 2 + e, and the pupil and iris pass
    // over the area's region. A blur map pixel for map pixel (x, y) is
    // (x - offset.x, y - offset.y). values: per eye (eye 0, then eye 1)
    // lid line 0, lid line 1, inside, radius; then the pairs extra sharpen,
    // pupil darkening, pupil highlight cut, iris brightening, iris value
    // measure (18 values). The first map is not used.
    void process_eye_value(const ZGeneralPixelMap* map, ZGeneralPixelMap*& hsv, const ZGeneralPixelMap* mask,
                           const ZGeneralPixelMap* blur0, const ZGeneralPixelMap* blur1,
                           const ZGeneralPixelMap* blur2, const ZGeneralPixelMap* blur3, const ZVector& points,
                           const int* const* const* contours, const int* const* const* const* lid_contours,
                           const int* const* const* extra_contours, const ZIntRect& area, const ZIntRect& placement,
                           const ZIntRect& sharpen_region0, const ZIntRect& sharpen_region1,
                           const ZIntRect& extra_region0, const ZIntRect& extra_region1, const ZIntVector2& offset0,
                           const ZIntVector2& offset1, const ZIntVector2& offset2, const ZIntVector2& offset3,
                           const double* values, const Iris* irises, double radius_scale);
    // The warm eyelid shade: per lid of strength s other than 0, over its
    // rectangle (map pixels, cut to the map), with a = trunc(255 s) and m the
    // lid mask (zpf_y8) at (x, y) - offset: h = (m a + (255 - a) 255) >> 8,
    // B = (B h) >> 8, G = G (2 h + 255) / 768, R = (R (h + 255)) >> 9.
    void add_eyelid(ZGeneralPixelMap* map, const ZIntRect& area, const ZIntRect& placement, double strength0,
                    double strength1, const ZGeneralPixelMap* lid0, ZIntRect rect0, ZIntVector2 offset0,
                    const ZGeneralPixelMap* lid1, ZIntRect rect1, ZIntVector2 offset1);

    // The mouth operations (zpf_bgra8 or zpf_bgra16 maps; area and
    // placement as for the eyes). White-point records are four ints: blue,
    // green, red and a score (their sum).
    //
    // find_lip_white_point: per lip contour (five points a run) the
    // brightest box mean of the lip (score reset to 0 first), then each
    // channel v becomes 0.9 v + 24 (6168 in 16 bits) and red the largest of
    // the three; a lip without a qualifying pixel keeps its colour, lifted
    // the same way.
    void find_lip_white_point(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* lip_contours,
                              const ZIntRect& area, const ZIntRect& placement, int (*white_points)[4]);
    // The brightest box mean inside the open mouth (inner-lip contour,
    // seven points a run) into the record as it comes (its score set by the
    // caller).
    void find_teeth(ZGeneralPixelMap* map, const ZVector& points, const int* const* contour, const ZIntRect& area,
                    const ZIntRect& placement, int* white_point);
    // Per lip (seven points a run) the lip's pixels near its white point
    // pulled towards grey at their own value with strengths[k].
    void lip_gloss(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* lip_contours,
                   const ZIntRect& area, const ZIntRect& placement, const double* strengths,
                   const int (*white_points)[4]);
    // The teeth whitened relative to their white point towards a radial
    // white gradient: colour strength 0.8 colour_strength, tolerance
    // 0.5 tolerance.
    void whiten_teeth(ZGeneralPixelMap* map, const ZVector& points, const int* const* contour, const ZIntRect& area,
                      const ZIntRect& placement, double colour_strength, double strength, double tolerance,
                      const int* white_point);
    // Line smoothing along the inner lips: both runs start k =
    // ceil(3 amount - 0.5) pixels outside and close in one pixel a pass
    // with a radius shrinking by half a pixel a pass. The int is not used.
    void smooth_mouth(ZGeneralPixelMap* map, const ZVector& points, const int* const* contour, double amount, int,
                      const ZIntRect& area, const ZIntRect& placement);

    // The skin, hair and lip tone passes on the HSV working maps (zpf_bgra8:
    // 8-bit value; zpf_bgrx8: 16-bit value; others do nothing), over
    // rect moved by minus the frame's corner; masks and maps at the same
    // local coordinates. Masks are 8-bit grey maps (a 16-bit mask counts by
    // its high byte). A feature map comes with its rectangle and offset in
    // working-map coordinates: it has a pixel for working-map pixel (X, Y)
    // when the rectangle holds (X, Y) and the map holds (X, Y) - offset,
    // read there. Parameters keep the engine's numbering.
    struct FeatureMap
    {
        const ZGeneralPixelMap* map = nullptr;
        ZIntRect rect;
        ZIntVector2 offset;
    };
    // The skin value pass: d[0..24] (d[4], d[13] unused), i1 the target
    // value (8-bit level), b1 (b2, b3 unused); features M2 .. M10 as
    // features[0 .. 8] (M2 .. M8 grey, M9 and M10 four bytes a pixel, byte
    // 2 read); tile a square four-byte texture (byte 2), nothing without.
    // A: strength mask, B: levels mask, C: the smoothed skin (HSV, dst's
    // layout), D: the detail value (grey, dst's value depth).
    // In 16 bits the sample levels scale by 257: the target i1, the levels'
    // threshold d[10] (both truncated to 8-bit levels first), the +1 and +8
    // of the levels' divisors, the texture's grain (T - 128) and the spread
    // 250 of the target pull (250 x 257^2, it divides a squared level).
    // The fixed-point units (the 256, 128, 512, 40 and 255 of the weights
    // and mixes, the 65535 of the pull, the cap 1024 of the dark gain) and
    // the masks (8-bit) stay as they are. The 16-bit form of a widened map
    // then differs from the 8-bit result x 257 only by what the 8-bit form
    // floors at each shift of a level, which the gains that follow multiply.
    struct SkinValueParams
    {
        double d[25] = {};
        int i1 = 0;
        bool b1 = false, b2 = false, b3 = false;
    };
    void process_value(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b, const ZGeneralPixelMap* c,
                       const ZGeneralPixelMap* d, ZGeneralPixelMap*& dst, const ZIntRect& rect, const ZIntRect& frame,
                       const SkinValueParams& params, const ZGeneralPixelMap* tile, const FeatureMap features[9]);
    // The skin saturation pass: d[0..9] (the caller's d1 enters cubed),
    // i0 the target saturation, b1, b2 (b3 unused); features M1, M2 (four
    // bytes a pixel, bytes 1 and 2); tile (byte 1). A: strength mask, B: the
    // smoothed skin (HSV).
    struct SkinSaturationParams
    {
        double d[10] = {};
        int i0 = 0;
        bool b1 = false, b2 = false, b3 = false;
    };
    void process_saturation(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b, ZGeneralPixelMap*& dst,
                            const ZIntRect& rect, const ZIntRect& frame, const SkinSaturationParams& params,
                            const ZGeneralPixelMap* tile, const FeatureMap& m1, const FeatureMap& m2);
    // The skin hue pass: the hue pulled towards i0 by d1 and mixed towards
    // B's hue by d0 (period 256), then raised by features M1 (d2) or M2 (d3)
    // (four bytes a pixel, byte 1). A: strength mask, B and C HSV maps.
    void process_hue(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b, const ZGeneralPixelMap* c,
                     ZGeneralPixelMap*& dst, const ZIntRect& rect, const ZIntRect& frame, double d0, int i0,
                     double d1, const FeatureMap& m1, const FeatureMap& m2, double d2, double d3);
    // The whole-area exposure, contrast and fill-shadows curve through a
    // process-wide table, rebuilt only when the three values change.
    void process_image_value(ZGeneralPixelMap*& dst, const ZIntRect& rect, const ZIntRect& frame, double exposure,
                             double contrast, double fill_shadows, int);
    // The hair passes on an HSV map through the hair mask; each returns at
    // once when all its doubles are 0. The hair value's shine table is
    // process-wide, rebuilt only when the shine changes; the hue is
    // clamped, never wrapped. In 16 bits the brightness lift is its 8-bit
    // level times 257 and the shine table has 65536 entries; the mask stays
    // 8-bit and the saturation and hue bytes are 8-bit in both layouts (the
    // value squared of the hair saturation is taken on the 8-bit scale).
    void process_hair_value(ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask, const ZIntRect& rect,
                            const ZIntRect& frame, double shine, double brightness, int);
    void process_hair_saturation(ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask, const ZIntRect& rect,
                                 const ZIntRect& frame, double d0, double d1, double d2, double d3);
    void process_hair_hue(ZGeneralPixelMap* dst, const ZGeneralPixelMap* mask, const ZIntRect& rect,
                          const ZIntRect& frame, double amount);
    // The tan on the colour image (zpf_bgra8 with an 8-bit mask, zpf_bgra16
    // with a 16-bit one), full from half the mask's range up.
    void add_tan(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, const ZIntRect& rect, const ZIntRect& frame,
                 double tan, double darken, double green_lift);
    // The lip passes over both lips (curves[k]: a pair of seven-index
    // curves): saturation scaled by amount 0.2 + 1, hue turned by 20 amount;
    // the value pass with its sharpenings (d0 offset / 10, d1 gamma, d2 and
    // d4 sharpening of lip 0 and 1, d3 along curves_b, d5 darkening along
    // curves_c of five points a curve).
    void process_lip_saturation(ZGeneralPixelMap*& dst, const ZVector& points, const int* const* const* curves,
                                const ZIntRect& rect, const ZIntRect& frame, double amount);
    void process_lip_hue(ZGeneralPixelMap*& dst, const ZVector& points, const int* const* const* curves,
                         const ZIntRect& rect, const ZIntRect& frame, double amount);
    void process_lip_value(ZGeneralPixelMap*& dst, const ZGeneralPixelMap* sharpen_ref,
                           const ZGeneralPixelMap* darken_ref, const ZVector& points, const int* const* const* curves,
                           const int* const* curves_b, const int* const* curves_c, const ZIntRect& value_rect,
                           const ZIntRect& value_frame, const ZIntRect& sharpen_rect, const ZIntRect& darken_rect,
                           const ZIntVector2& sharpen_offset, const ZIntVector2& darken_offset, double d0, double d1,
                           double d2, double d3, double d4, double d5);

    // The tables behind the image-value curve (exposure, contrast, fill
    // shadows) and the hair shine, for a depth of max (255 or 65535); how
    // often the shared table (0 image value, 1 hair value, 2 the skin value
    // pass's per-level tables) of a depth was built.
    static std::vector<int> s_image_value_table(double exposure, double contrast, double fill_shadows, int max);
    static std::vector<int> s_hair_value_table(double shine, int max);
    static long s_no_tone_table_builds(int which, bool wide);

    // The whole-picture tone and colour curve on the colour image
    // (zpf_bgra8 or zpf_bgra16) in place over rect moved by minus the
    // frame's corner, blended through mask (8-bit grey, its value doubled)
    // when given. The cached tone operation of the mask's slot is made for
    // the image's depth (remade when the depth changes) and configured
    // under the tone lock: a new operation, or with rebuild when the 24
    // values (d0 .. d13 mapped onto them), the pivots (their low bytes, 8-bit
    // levels, x 257 for a 16-bit image) or
    // the mask flag differ from those it holds, so that of the bands of one
    // render only the first builds; without rebuild an existing operation
    // keeps its tables. The apply runs outside the lock. The int is not
    // used.
    void tone_mapping(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, const ZIntRect& rect,
                      const ZIntRect& frame, const double d[14], int pivot_r, int pivot_g, int pivot_b, bool rebuild,
                      int);
    // The 24 values of the tone operation for the arguments d0 .. d13.
    static void s_tone_parameters(const double d[14], double p[24]);
    // How often this object's tone operations were configured (built).
    long inq_no_tone_builds() const { return m_tone_builds; }
    // The typical width in pixels of the sharpest edges of the image (its
    // green samples, zpf_bgra8 or zpf_bgra16) inside rect (cut to the
    // image, and kept so): 2 when it cannot be measured.
    static int inq_sharpness(const ZGeneralPixelMap* image, ZIntRect& rect);
    // Shiny, unsaturated skin pixels (saturation below threshold amount on
    // the 8-bit scale) moved towards the skin colour (three ints: blue,
    // green, red, 8-bit) scaled to the pixel's brightest sample, through the
    // 8-bit mask, over rect moved by minus the frame's corner.
    void reduce_grease(ZGeneralPixelMap* image, const ZGeneralPixelMap* mask, double amount, double threshold,
                       const int* skin_colour, const ZIntRect& rect, const ZIntRect& frame);

    // Hair recolouring. set_target_hair_color builds the three hair tables
    // (red, green, blue, 16-bit levels, multiples of 256) by matching the
    // cumulative hair histograms of the image (zpf_bgra16: 65536 bins, else
    // 256; under the mask of the image's depth, counted from half its range
    // up; all pixels without a mask) to those of the target sample (8-bit
    // BGRA, its hair where alpha is 128 or more). recolor_hair maps the hair
    // pixels (mask not 0) of the area moved by minus the placement's corner
    // through the tables, the channels kept in their order, blended by
    // strength (held within 0 .. 1) times the mask. inq_hair_color_difference:
    // the mean squared difference of the normalised 256-bin hair histograms
    // of the image and of the target (0 for equal ones). Nothing without an
    // image; set_target_hair_color must not run during a render.
    void set_target_hair_color(const ZGeneralPixelMap* image, const ZGeneralPixelMap* mask,
                               const ZGeneralPixelMap* target);
    void recolor_hair(ZGeneralPixelMap* map, const ZGeneralPixelMap* mask, const ZIntRect& area,
                      const ZIntRect& placement, double strength) const;
    static double inq_hair_color_difference(const ZGeneralPixelMap* image, const ZGeneralPixelMap* mask,
                                            const ZGeneralPixelMap* target);
    // The smoothed hair histograms (red, green, blue) of a map as the hair
    // operations build them: bins 65536 for a zpf_bgra16 map, else 256.
    static void s_hair_histograms(const ZGeneralPixelMap* map, const ZGeneralPixelMap* mask, bool cumulative,
                                  std::vector<long long> histograms[3]);

    // State of the tone and hair operations. The hair lookup tables (three
    // of 65536 entries, 0 until the first target colour is set); the cached
    // tone operations, made on first use (slot 0 for calls without a second
    // map, 1 for calls with one) and deleted with this object; the locks of
    // the image-value table, the cached tone operations and the hair-value
    // table.
    enum { no_hair_tables = 3, hair_table_size = 65536 };
    unsigned short* inq_hair_table(int i);
    std::unique_ptr<PMOInternal>& inq_tone_operation(int slot);
    std::mutex& inq_image_value_lock() { return m_image_value_lock; }
    std::mutex& inq_tone_lock() { return m_tone_lock; }
    std::mutex& inq_hair_value_lock() { return m_hair_value_lock; }

private:
    std::vector<unsigned short> m_hair_tables[no_hair_tables];
    std::unique_ptr<PMOInternal> m_tone_operations[2];
    // What each cached tone operation was configured with.
    struct ToneConfiguration
    {
        bool set = false;
        double p[24] = {};
        int pivots[3] = {0, 0, 0};
        bool masked = false;
    };
    ToneConfiguration m_tone_configurations[2];
    long m_tone_builds = 0;
    std::mutex m_image_value_lock;
    std::mutex m_tone_lock;
    std::mutex m_hair_value_lock;
    bool m_fast_mode;
};
