// B3PixelMapBlur: the blur object of the face retouch. A short-lived object
// around one target map; every blur it offers writes into that map.
//
// - blur / blur_mask: the fixed-cost Gaussian blur (BlurInternal) of the
//   whole map in place, Gaussian width radius / 2.05;
// - the smart blurs: edge-preserving, mask-steered, separable blurs of an
//   area of a source into the map, in one stage or, for larger radii, a
//   sparse first stage followed by a dense one:
//   clipped_smart_blur (four-sample maps, weighted by a spatial Gaussian,
//   sample 0, a range term on sample 2 and the mask) and
//   clipped_smart_blur_no_spot (one-sample maps, mask-weighted Gaussian);
// - clipped_smart_linear_blur: an alpha-weighted blur of a colour area;
// - smart_blur_single8/16: a mask-weighted average at one pixel.
// (The smart blurs live in B3PixelMapBlur_smart.cpp, the alpha-weighted
// blur and the single-pixel average in B3PixelMapBlur_alpha.cpp.)
//
// Weighted sums are accumulated in 64 bits. Bad input (a radius below 1 or
// not finite, empty or outside areas, maps of the wrong layout) changes
// nothing.
//
// Maps are zpf_y8, zpf_y16 (one sample) and zpf_bgra8, zpf_bgra16 (four
// samples; in the retouch also H, S, V plus one sample). Rectangles have
// exclusive right and bottom edges.
//
// An object is used by one thread at a time.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"

#include <vector>

class ZGeneralPixelMap;
class ZPixelMap;

class B3PixelMapBlur
{
public:
    // Interpolation taps of the alpha-weighted blur (half width 3).
    static const int s_B3_u_factor;
    // Gaussian width = radius / s_B3_sample_factor (the float 2.05f).
    static const float s_B3_sample_factor;
    // Widest smart-blur lookup: larger widths (and radii) do nothing.
    static constexpr int s_max_lookup_width = 65536;

    // Wraps an older map in a new ZGeneralPixelMap that the object owns.
    explicit B3PixelMapBlur(ZPixelMap* map);
    // Targets the map without owning it.
    explicit B3PixelMapBlur(ZGeneralPixelMap* map);
    ~B3PixelMapBlur();
    B3PixelMapBlur(const B3PixelMapBlur&) = delete;
    B3PixelMapBlur& operator=(const B3PixelMapBlur&) = delete;

    ZGeneralPixelMap* inq_map() const { return map; }

    // Phase tables: taps 2 half + 1, n phases, weight
    // trunc(exp(-(d / 2) (x - half)^2 / width^2) scale), x = j - 0.5 +
    // 0.5 / n + p / n, d 6 for 5 taps, 8 for 7 taps, 1 otherwise.
    void calc_lookup(int half, double width, int n, double scale);
    // Smart-blur lookup: c = ceil(width), 2c + 1 entries
    // trunc(exp(-1.5 (i - c)^2 / width^2) scale); empty for a width that is
    // not above 0 or above s_max_lookup_width.
    void calc_lookup(double width, double scale);
    int inq_phase_count() const { return phase_count; }
    int inq_taps() const { return taps; }
    const std::vector<std::vector<int>>& inq_phase_tables() const { return phase_tables; }
    const std::vector<int>& inq_lookup() const { return lookup; }

    // Widens rect by margin and aligns it outward to multiples of cell
    // (the work-area rule of the blur kernels), marks it non-empty and
    // returns (margin + old x1) div cell. A cell below 1 changes nothing
    // and returns 0.
    static int extend_boxed_border_rect(ZIntRect* rect, int margin, int cell);

    // Gaussian blur of the whole map in place (zpf_y8, zpf_y16, zpf_bgra8,
    // zpf_bgra16; other formats unchanged). A radius below 1 does nothing.
    // fast_mode has no effect on the result. Large maps are blurred on all
    // worker threads.
    void blur(int radius, bool fast_mode);
    // Gaussian blur of a one-sample map in place: zpf_y8 by blur_mask8,
    // any other format as zpf_y16 by blur_mask16 (maps whose pixels are
    // not two bytes are left alone). thread_index -1 allows the fork; a
    // worker thread passes its own index 0-63 and blurs serially.
    void blur_mask(double radius, int thread_index, bool fast_mode);
    void blur_mask8(double radius, int thread_index, bool fast_mode);
    void blur_mask16(double radius, int thread_index, bool fast_mode);

    // Smart blur with spots of a four-sample source area into the map at
    // destination_offset; the mask pixel of source pixel (x, y) is
    // (x + mask_origin.x - area.x0, y + mask_origin.y - area.y0).
    // spot_threshold (>= 1) is added to the squared sample-2 difference.
    void clipped_smart_blur(double radius, int spot_threshold, const ZGeneralPixelMap* source,
                            const ZIntRect& area, const ZGeneralPixelMap* mask, const ZIntVector2& mask_origin,
                            const ZIntVector2& destination_offset, bool fast_mode);
    // Smart blur without spots of a one-sample source.
    void clipped_smart_blur_no_spot(double radius, const ZGeneralPixelMap* source, const ZIntRect& area,
                                    const ZGeneralPixelMap* mask, const ZIntVector2& mask_origin,
                                    const ZIntVector2& destination_offset, bool fast_mode);
    // The stage driver: n = trunc(max(1, f radius)), f = 0.4 in fast mode,
    // else 0.2; one stage for n = 1, else a sparse stage of step n over the
    // area grown by n into a map of the source's size, then a dense stage
    // of radius n. algorithm 0 with spots, 1 without.
    void apply_smart_blur(double radius, int spot_threshold, const ZGeneralPixelMap* source, const ZIntRect& area,
                          const ZGeneralPixelMap* mask, const ZIntVector2& mask_origin,
                          const ZIntVector2& destination_offset, int algorithm, int clip_mask, bool fast_mode);
    // Builds the lookup table and runs one stage into destination; the
    // last argument is not used.
    void apply_correct_algorithm(double radius, int step, int spot_threshold, const ZGeneralPixelMap* source,
                                 const ZIntRect& area, const ZGeneralPixelMap* mask, const ZIntVector2& mask_origin,
                                 ZGeneralPixelMap* destination, const ZIntVector2& destination_offset, int algorithm,
                                 int unused);
    // One stage with spots, with the present lookup table.
    void clipped_smart_blur8(double radius, int step, int spot_threshold, const ZGeneralPixelMap* source,
                             const ZIntRect& area, const ZGeneralPixelMap* mask, const ZIntVector2& mask_origin,
                             ZGeneralPixelMap* destination, const ZIntVector2& destination_offset);
    void clipped_smart_blur16(double radius, int step, int spot_threshold, const ZGeneralPixelMap* source,
                              const ZIntRect& area, const ZGeneralPixelMap* mask, const ZIntVector2& mask_origin,
                              ZGeneralPixelMap* destination, const ZIntVector2& destination_offset);
    // One stage without spots, with the present lookup table.
    void clipped_smart_blur_no_spot8(double radius, int step, const ZGeneralPixelMap* source, const ZIntRect& area,
                                     const ZGeneralPixelMap* mask, const ZIntVector2& mask_origin,
                                     ZGeneralPixelMap* destination, const ZIntVector2& destination_offset);
    void clipped_smart_blur_no_spot16(double radius, int step, const ZGeneralPixelMap* source, const ZIntRect& area,
                                      const ZGeneralPixelMap* mask, const ZIntVector2& mask_origin,
                                      ZGeneralPixelMap* destination, const ZIntVector2& destination_offset);

    // Alpha-weighted blur of an area of a colour source into the map at
    // offset (the map of the source's format): cell means with alpha, a
    // 7-tap pass down and one along, each sample weighted by its alpha
    // (alpha above a quarter only); cells of alpha 0 keep the source's
    // colour, and the map's alpha is the source's. The int is not used.
    // zpf_bgra8 sources go to the 8-bit form, others to the 16-bit form
    // (zpf_bgra16 only).
    void clipped_smart_linear_blur(double radius, const ZGeneralPixelMap* source, const ZIntRect& area,
                                   const ZIntVector2& offset, int unused);
    void clipped_smart_linear_blur8(double radius, const ZGeneralPixelMap* source, const ZIntRect& area,
                                    const ZIntVector2& offset, int unused);
    void clipped_smart_linear_blur16(double radius, const ZGeneralPixelMap* source, const ZIntRect& area,
                                     const ZIntVector2& offset, int unused);

    // Mask-weighted average at pixel (x, y) of a sparse grid of the
    // (2c + 1)^2 neighbourhood, c = ceil(width), into out[0..2]:
    // - 8 bits: a zpf_y8 source gives out[0] (truncated mean); a zpf_bgra8
    //   map (hue, saturation, value, one more byte) gives saturation and
    //   value in out[1] and out[2] (rounded means), out[0] left alone; the
    //   mask is zpf_y8, counting from 64, mid-grey weighing most;
    // - 16 bits: a zpf_y16 source, or the 16-bit HSV layout (zpf_bgrx8
    //   bytes: 8-bit hue, 8-bit saturation, 16-bit value); a zpf_y16 mask
    //   counting above 16383.
    // Within c of the border the pixel's own samples are returned (a
    // one-sample source repeats its value in all three). table holds the
    // spatial weights for the width: null on the first call, then filled
    // and kept by the caller, who passes the same width with it and frees
    // it with release_single_table. A pixel outside the source, or maps of
    // other formats, give zeros.
    static void smart_blur_single8(double width, const ZGeneralPixelMap* source, const ZGeneralPixelMap* mask, int x,
                                   int y, unsigned int*& table, int* out);
    static void smart_blur_single16(double width, const ZGeneralPixelMap* source, const ZGeneralPixelMap* mask, int x,
                                    int y, unsigned int*& table, int* out);
    static void release_single_table(unsigned int*& table);

private:
    ZGeneralPixelMap* map;
    bool owns_map;
    int phase_count = 0;
    int taps = 0;
    std::vector<int> lookup;
    std::vector<std::vector<int>> phase_tables;
};
