// ZPixelMapBlur: Gaussian-type blurs of one general pixel map, in place.
//
// All blurs use integer kernels: the weight of offset d is
// trunc(exp(-1.5 d^2 / r^2) * S) with a scale S per sample depth chosen so
// that every weighted sum fits an unsigned 32-bit accumulator. Every pass
// reads a snapshot of the map and writes the target, so an output never
// depends on other outputs of the same pass.
//
// Whole-map blurs (ZPixelMapBlur.cpp):
//   blur, blur_with_alpha      brute-force 2-D kernel, edge pixels replicated
//   smart_blur...              separable, windows cut at the map's edges and
//                              renormalised by the weights actually used
//   smart_bilateral16          separable, weights lowered by colour distance
//   blur_mask                  one-channel mask softening, rounded
//
// Rectangle blurs (ZPixelMapBlur_clipped.cpp): a rectangle of a source map
// is blurred with weights steered by a mask (a separate map or the source's
// alpha) and written into the target at an offset; they can be stopped
// through a ZStatusPanel.
//
// Misuse (a radius that is not positive, a layout the member cannot read)
// is reported through ZProgramErrorOutput with the source name
// "ZPixelMapBlur" and the map is left alone.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"

class ZGeneralPixelMap;
class ZPixelMap;
class ZStatusPanel;

class ZPixelMapBlur
{
public:
    // Wraps the rows of an older 8-bit map in a new general map that this
    // object owns; the older map must outlive this object.
    explicit ZPixelMapBlur(ZPixelMap* old);
    // Works on an existing map, which this object does not own.
    explicit ZPixelMapBlur(ZGeneralPixelMap* map);
    ~ZPixelMapBlur();
    ZPixelMapBlur(const ZPixelMapBlur&) = delete;
    ZPixelMapBlur& operator=(const ZPixelMapBlur&) = delete;

    // -----------------------------------------------------------------------
    // Whole-map blurs
    // -----------------------------------------------------------------------

    // 2r x 2r taps at offsets -r .. r-1 (centred half a pixel toward lower
    // coordinates), weights trunc(exp(-1.5 (dx^2 + dy^2) / r^2) * 9e6 / r^2),
    // edge pixels replicated, divided by the sum of all weights. zpf_bgra8
    // only (anything else: nothing); r < 1: nothing. blur keeps alpha,
    // blur_with_alpha blurs it like a colour.
    void blur(int r);
    void blur_with_alpha(int r);

    // Separable, 2 ceil(r) + 1 taps, windows cut to the map. Pixels of alpha
    // 0 stay as they are and taps of alpha 0 are left out; alpha is kept.
    // zpf_bgra16 goes to smart_blur16, anything else is read as 4-byte
    // pixels of 8-bit samples.
    void smart_blur(double r);
    void smart_blur16(double r);
    // As smart_blur with every pixel and every tap used; alpha is kept.
    void smart_blur_ignore_alpha(double r);
    void smart_blur_ignore_alpha16(double r);
    // zpf_bgra8 only: all four channels, every max(1, (2c + 1) / 8)-th tap.
    void smart_blur_with_alpha(double r);
    // zpf_bgra16: tap weight (kernel * s) / (s + dB^2 + dG^2 + dR^2), the
    // differences to the centre in 8-bit units; small s keeps edges. s > 0.
    void smart_bilateral16(double r, int s);
    // One channel: zpf_y8 goes to blur_mask8, anything else to blur_mask16,
    // which reads the map as zpf_y16. Every max(1, c / 16)-th tap; means
    // rounded to nearest.
    void blur_mask(double r);
    void blur_mask8(double r);
    void blur_mask16(double r);

    // -----------------------------------------------------------------------
    // Rectangle blurs guided by a mask (ZPixelMapBlur_clipped.cpp)
    // -----------------------------------------------------------------------
    //
    // rect is the part of the source to blur, in source coordinates. The
    // mask's pixel for source pixel (x, y) is (x - rect.x0 + mask_offset.x,
    // y - rect.y0 + mask_offset.y); the result for (x, y) goes to the target
    // at (x - rect.x0 + dst_offset.x, y - rect.y0 + dst_offset.y). Windows
    // reach c = ceil(r) pixels beyond rect as far as both the source and
    // the mask extend. Mask values of 63 or less (16383 in 16-bit masks)
    // never contribute; above that a tap weighs by the tent of its mask value
    // (m below 127, else 256 - m). A null or empty rect changes nothing. The
    // status panel, when given, is asked before every row of either pass;
    // an abort stops the work at once, leaving the rest of the target as it
    // was.

    // Mask map and a range term: each tap's kernel weight is divided by
    // (red difference to the centre)^2 + k, k > 0. The source must be a
    // four-sample format; only B, G, R of the target are written. The
    // 16-bit member is taken when the mask is not zpf_y8.
    void clipped_smart_blur(double r, int k, const ZGeneralPixelMap* source, const ZIntRect& rect,
                            const ZGeneralPixelMap* mask, const ZIntVector2& mask_offset,
                            const ZIntVector2& dst_offset, ZStatusPanel* panel);
    void clipped_smart_blur8(double r, int k, const ZGeneralPixelMap* source, const ZIntRect& rect,
                             const ZGeneralPixelMap* mask, const ZIntVector2& mask_offset,
                             const ZIntVector2& dst_offset, ZStatusPanel* panel);
    void clipped_smart_blur16(double r, int k, const ZGeneralPixelMap* source,
                              const ZIntRect& rect, const ZGeneralPixelMap* mask,
                              const ZIntVector2& mask_offset, const ZIntVector2& dst_offset,
                              ZStatusPanel* panel);

    // Grey source (any format but the four-sample ones) and a mask map;
    // the mask itself is blurred along and steers the second pass. Weights
    // rise with the mask up to 126 and stay at about half the kernel above.
    // The 16-bit member is taken when the mask is not zpf_y8.
    void clipped_smart_blur_no_spot(double r, const ZGeneralPixelMap* source, const ZIntRect& rect,
                                    const ZGeneralPixelMap* mask, const ZIntVector2& mask_offset,
                                    const ZIntVector2& dst_offset, ZStatusPanel* panel);
    void clipped_smart_blur_no_spot8(double r, const ZGeneralPixelMap* source,
                                     const ZIntRect& rect, const ZGeneralPixelMap* mask,
                                     const ZIntVector2& mask_offset,
                                     const ZIntVector2& dst_offset, ZStatusPanel* panel);
    void clipped_smart_blur_no_spot16(double r, const ZGeneralPixelMap* source,
                                      const ZIntRect& rect, const ZGeneralPixelMap* mask,
                                      const ZIntVector2& mask_offset,
                                      const ZIntVector2& dst_offset, ZStatusPanel* panel);

    // The source's own alpha is the mask (tent weights); the target gets the
    // blurred colour and the source's alpha. zpf_bgra8 takes the 8-bit
    // member, anything else the 16-bit one.
    void clipped_smart_blur(double r, const ZGeneralPixelMap* source, const ZIntRect& rect,
                            const ZIntVector2& dst_offset, ZStatusPanel* panel);
    void clipped_smart_blur8(double r, const ZGeneralPixelMap* source, const ZIntRect& rect,
                             const ZIntVector2& dst_offset, ZStatusPanel* panel);
    void clipped_smart_blur16(double r, const ZGeneralPixelMap* source, const ZIntRect& rect,
                              const ZIntVector2& dst_offset, ZStatusPanel* panel);
    // As above with weights proportional to alpha instead of the tent.
    void clipped_smart_linear_blur(double r, const ZGeneralPixelMap* source, const ZIntRect& rect,
                                   const ZIntVector2& dst_offset, ZStatusPanel* panel);
    void clipped_smart_linear_blur8(double r, const ZGeneralPixelMap* source,
                                    const ZIntRect& rect, const ZIntVector2& dst_offset,
                                    ZStatusPanel* panel);
    void clipped_smart_linear_blur16(double r, const ZGeneralPixelMap* source,
                                     const ZIntRect& rect, const ZIntVector2& dst_offset,
                                     ZStatusPanel* panel);

    // The blurred value of one pixel (x, y) of source, mask aligned with the
    // source. table holds (2c + 1)^2 kernel weights kept by the caller: when
    // null it is allocated with new[] and filled here; the caller frees it
    // with delete[] and passes it again only with the same radius. Within c
    // of an edge out[0..2] receive the pixel's first three samples. Grey
    // sources give out[0]; colour sources give G and R in out[1] and out[2]
    // (out[0] is not written). Taps at offsets -c, -c + t, ... below +c,
    // t = (2c + 1) / 4 + 1, used where the mask is 64 or more (16384 in
    // the 16-bit form).
    static void smart_blur_single8(double r, const ZGeneralPixelMap* source,
                                   const ZGeneralPixelMap* mask, int x, int y,
                                   unsigned int*& table, int* out);
    static void smart_blur_single16(double r, const ZGeneralPixelMap* source,
                                    const ZGeneralPixelMap* mask, int x, int y,
                                    unsigned int*& table, int* out);

    // The map the operations read and overwrite, and whether this object
    // deletes it.
    ZGeneralPixelMap* target;
    bool owns_target;
};
