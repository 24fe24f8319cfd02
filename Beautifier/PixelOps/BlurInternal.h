// BlurInternal: the fixed-cost Gaussian blur of the retouch pixel work as a
// pixel-map operation, plain or steered by a one-sample mask.
//
// The area is reduced by box means to one sample per cell of o x o pixels
// (o = ceil(Gaussian width)) over a work area grown by 3 o and aligned to
// the cell grid, then interpolated back with a 7-tap Gaussian whose weights
// depend on the pixel's phase inside its cell: first down the columns into
// an intermediate map, then along the rows into the destination. The cost
// per output pixel does not grow with the radius.
//
// Mask modes (masked true):
//   0 mask-weighted: weights scaled by max(mask, 1), result blended by the
//     pixel's mask;
//   1 feathered: plain weights, a feathered blend through the blurred mask
//     (its sample arithmetic wraps modulo the sample range);
//   2 horizontally mask-weighted: plain vertical weights, the horizontal
//     weights scaled by the intermediate mask, blended by the mask;
//   3 inverse-mask-weighted: weights scaled by (285 - mask), blended;
//   4 masked fill (colour only): the colour of the masked pixels spread
//     into the area, coverage written into a second one-sample destination.
// Cells the vertical pass does not reach (not near the mask) hold value 0
// and mask 0, so they weigh nothing in the horizontal pass.
//
// Maps: one sample per pixel for one channel (zpf_y8 / zpf_y16), four for
// three channels (zpf_bgra8 / zpf_bgra16: samples 0-2 blurred, sample 3 of
// the destination left alone). The mask is zpf_y8 beside 8-bit maps and
// zpf_y16 beside 16-bit maps. Areas outside their maps, a destination of
// another format or too small, mask modes above 4, a Gaussian width that is
// not finite and unsupported channel counts produce no output and no
// message. The cell size is kept within the source's larger side.
//
// Threads: typed_apply with thread index -1 on an area of at least 65 rows
// and 257 columns splits it into ImagingCoreSettings::inq_n_threads() row
// bands run by OpenMP, band i with cache i; any other call runs serially
// with cache max(thread index, 0). The result does not depend on the split.
// One object serves one blur at a time. A destination that shares memory
// with the source or the mask is handled: the operation reads from a copy
// where its own writes could reach what it still has to read.
#pragma once

#include "ImagingCore/PMOInternal.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <memory>
#include <mutex>
#include <vector>

class BlurInternal : public PMOInternal
{
public:
    // The tag every operation of the pixel-map family carries.
    static constexpr int s_family_tag = 15157878;
    // Taps of the interpolation filter (half width s_u_factor / 2 = 3).
    static const int s_u_factor;
    // Gaussian width = radius / s_sample_factor.
    static const double s_sample_factor;
    static constexpr int s_n_caches = 64;

    // Interpolation weights of one run, one set per thread index.
    struct BlurCache
    {
        int phase_count = 0;  // the cell size
        int taps = 0;         // 2 half_width + 1
        std::vector<std::vector<int>> phase_tables;  // phase_count x taps
        std::vector<int> phase_sums;                  // sum of each phase's weights
        int half_width = 0;
    };

    // channels: 1 for one-sample maps, 3 for colour maps.
    explicit BlurInternal(int channels);
    ~BlurInternal() override;

    // Slot 0: typed_apply(inputs[0], rects[0], inputs[1], rects[1],
    // outputs[0], radius / s_sample_factor, offset, outputs[1], band);
    // second_offset is not used. A call whose outputs share memory with
    // its inputs (the band runner's in-place use) reads the inputs from a
    // snapshot that the first band of a pass takes for the
    // ImagingCoreSettings::inq_n_threads() bands of that pass.
    void apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs, ZIntVector2& offset,
               ZIntVector2& second_offset, int band) override;

    // Slot 9, the blur itself: source pixel (area.x0 + i, area.y0 + j) is
    // written to destination pixel (offset.x + i, offset.y + j); mask pixel
    // (mask_area.x0 + i, mask_area.y0 + j) belongs to it. The second
    // destination (one sample per pixel, mode 4 only; may be null) is
    // written at the same positions as the destination.
    virtual void typed_apply(const ZGeneralPixelMap* source, const ZIntRect& area, const ZGeneralPixelMap* mask,
                             const ZIntRect& mask_area, ZGeneralPixelMap* destination, double gaussian_width,
                             const ZIntVector2& offset, ZGeneralPixelMap* second_destination,
                             int thread_index) = 0;

    // The operation for a map format: zpf_y8 and zpf_bgra8 give the 8-bit
    // class, zpf_y16 and zpf_bgra16 the 16-bit one, with 1 or 3 channels;
    // null for any other format.
    static std::unique_ptr<BlurInternal> s_create(zpixelformat_t format);

    // Stored as max(radius, 0.001); a value that is not a number is kept
    // as it is and then blurs nothing.
    void set_radius(double r);
    double inq_radius() const { return radius; }
    void set_masked(bool m) { masked = m; }
    bool inq_masked() const { return masked; }
    void set_mask_mode(int mode) { mask_mode = mode; }
    int inq_mask_mode() const { return mask_mode; }
    // Written by the users, read by no operation of the blur.
    void set_second_parameter(double p) { second_parameter = p; }
    double inq_second_parameter() const { return second_parameter; }

    int inq_family_tag() const { return family_tag; }
    int inq_channels() const { return channels; }
    // Cache of thread index i (0 .. 63).
    const BlurCache& inq_cache(int i) const { return caches[i]; }

    // Rebuilds a cache for (half width h, cell size o, width s): taps 2h + 1,
    // sharpness d = 4, 6, 8 for 3, 5, 7 taps (else 1), weight of phase p and
    // tap j trunc(exp(-(d / 2) (x - h)^2 / s^2) scale) with
    // x = j - 0.5 + 0.5 / o + p / o.
    static void s_build_phase_tables(BlurCache& cache, int half_width, int cell, double width, double scale);

    // True when the rows of both maps share bytes.
    static bool s_maps_overlap(const ZGeneralPixelMap* a, const ZGeneralPixelMap* b);

protected:
    int family_tag;
    int channels;
    bool masked = false;
    int mask_mode = 0;
    double radius = 0.001;
    double second_parameter = 1.0;
    BlurCache caches[s_n_caches];

private:
    // Snapshot of the inputs of an in-place band-runner pass.
    struct InPlacePass
    {
        std::mutex lock;
        std::shared_ptr<const ZGeneralPixelMap> inputs[2];
        const ZGeneralPixelMap* originals[2] = {nullptr, nullptr};
        std::vector<bool> started;
        int finished = 0;
    };
    InPlacePass in_place;
};
