// DepthOfFieldInternal: a blur whose amount varies from pixel to pixel. A
// one-sample blur map of the image's size tells how strongly each pixel is
// blurred: 0 keeps it sharp, the largest sample value D gives the full
// strength. The blur runs over image pyramids: the coarsest level needed is
// blurred with a small variable 3 x 3 kernel, and every finer level blends
// its own small kernel with the upsampled result of the level below, so the
// cost stays within about 4/3 of one full-resolution pass at any strength.
//
// simple_apply(image, blur map, destination, strength, rect):
// - the rectangle (the whole image when empty; clipped to the image) of the
//   image is blurred into the same rectangle of the destination; nothing
//   else of the destination is written;
// - n = trunc(ln(strength) / ln 2); n < 0 (a strength of 0.5 or less, or
//   one that is not a number) copies the rectangle unchanged;
// - the image and blur-map pyramids are built from level 1 upwards, each
//   level the rounded-up mean of 2 x 2 pixels of the finer one; the
//   destination's levels above 0 are scratch;
// - pass k = n, n - 1, ..., 0 works at level k: level_strength =
//   trunc(double(float(strength / 2^k) * 255.0f) * 0.9) (kept to int32), over
//   R = the rectangle scaled down by 2^k rounding outward, clipped to the
//   level, and for k > 0 grown by 3 pixels and clipped again. A k beyond the
//   coarsest level works on the coarsest level, whole (so every pixel a
//   later pass reads has been written). A map without a pyramid (one pixel
//   wide or high) gets one first-form pass.
//
// Per pixel (x, y) of R, with d the blur-map sample, D and q the typed
// class's sample scale and depth step (255, 4 for 8 bits; 65535, 1024 for
// 16), r = level_strength * d / D, taken in 64 bits (the 32-bit product
// overflows for 16-bit maps above a strength of about 142):
// - the neighbourhood takes rows y - 1 .. y + 1 clamped to the map (the edge
//   row counts twice) and the columns x - 1 .. x + 1 inside it;
// - a neighbour whose blur-map sample dn is below d has its weight w cut to
//   w / ((d - dn) / q + 1); the centre of a neighbourhood is never cut (this
//   holds for the centre of the coarse neighbourhood below too, whose
//   blur-map sample comes from the coarser level);
// - first pass: centre 255, direct neighbours 65025 / (65025 / r^2 + 255),
//   diagonal ones 65025 / (130050 / r^2 + 255), both 0 for r = 0;
// - later passes sum two parts: for r >= 766 the previous result around
//   (x / 2, y / 2) with the upsampling table's weights times
//   (min(r, 828) - 765) / 63; for 64 <= r <= 1019 the level's own pixels
//   with 65025 / (dist^2 * 132651000 / r^2 + 255) times
//   min(r - 63, 1020 - r, 63) / 63. With channel count 1 neither factor
//   applies. A total weight of 0 copies the pixel.
// - the result is sum(w v) / sum(w), truncated; all integer, 32-bit sums.
// With channel count 3 samples 0 to 2 of four-sample pixels are blurred and
// the fourth is never written; with 1 the single sample; any other channel
// count writes nothing.
//
// The operation is single-threaded and keeps per-call state in its members
// (use_coarse_level, level_strength): one object runs one call at a time.
#pragma once

#include "ImagingCore/PMOInternal.h"

#include <cstdint>

class DepthOfFieldInternal : public PMOInternal
{
public:
    explicit DepthOfFieldInternal(int channel_count);
    ~DepthOfFieldInternal() override;

    // Blurs rect of image into the same rectangle of destination (see above).
    // The blur map has the image's size and the one-sample format of its
    // sample width, the destination the image's size and format; other maps
    // get a warning and nothing is written. The image may be the destination.
    void simple_apply(const ZGeneralPixelMap& image, const ZGeneralPixelMap& blur_map,
                      ZGeneralPixelMap& destination, double strength, ZIntRect rect);

    // The index of the coarsest pass, -1 for a plain copy.
    static int s_no_coarsest_level(double strength);
    // The strength of pass k in the units of the kernels.
    static std::int32_t s_level_strength(double strength, int k);

    int inq_channel_count() const { return channel_count; }
    bool inq_use_coarse_level() const { return use_coarse_level; }
    std::int32_t inq_level_strength() const { return level_strength; }
    // Entry 9 (2 px + py) + 3 (dc + 1) + (dr + 1): the weight of the coarse
    // pixel at column offset dc, row offset dr for a fine pixel of column
    // parity px and row parity py.
    const std::int32_t* inq_upsample_weights() const { return upsample_weights; }

    static constexpr int s_no_upsample_weights = 36;

protected:
    // For the typed classes: the sample width (1 or 2 bytes) they take.
    DepthOfFieldInternal(int channel_count, int sample_bytes);

    void set_pass(bool coarse, std::int32_t strength)
    {
        use_coarse_level = coarse;
        level_strength = strength;
    }

    int channel_count;
    bool use_coarse_level = false;
    std::int32_t level_strength = 0;
    std::int32_t upsample_weights[s_no_upsample_weights];
    // 0 in the base (which blurs nothing), else the typed class's width.
    int sample_bytes = 0;
};
