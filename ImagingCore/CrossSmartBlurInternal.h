// CrossSmartBlurInternal: the cross smart blur, a pixel-map operation that
// smooths a source map under the control of a guide map: two pixels are
// averaged only as far as their guide colours agree, so the source is
// blurred inside regions of uniform guide colour and kept apart across the
// guide's edges.
//
// The filter is separable (a vertical, then a horizontal stage), samples its
// window every step-th pixel and splits a large radius into a wide sparse
// pass and a narrow dense one. With m = (1 - mix) * 0.3 + 0.2 * mix and
// d = trunc(max(1, radius * m)):
// - d = 1: one pass, sigma = max(float(radius), 0.001), step 1;
// - d > 1: pass 1 over the region grown by d (clipped), sigma
//   max(float(radius - 0.3 d), 0.001) and step d, into a scratch map of the
//   grown region; pass 2 over the region from that scratch, sigma d and
//   step trunc(max(1, m d)).
// A kernel of sigma s has R = ceil(s) and weights
// trunc(exp(-1.5 (i - R)^2 / s^2) * (100000 / R)), i = 0 .. 2R. The weight of
// a sample at offset j (a multiple of the step, |j| <= R, inside the guide)
// is T * weight[R + j] / (T + D), D the squared guide difference summed over
// the guide's channels, in the accumulator's width (the 8-bit class wraps
// at 2^32); a stage's value is (sum w v + floor(W / 2)) / W, or the centre
// when W is 0. The vertical stage filters guide and source together; the
// horizontal stage weighs by the filtered guide.
//
// apply: inputs[0] the guide, inputs[1] the source, rects[0] and rects[1]
// their regions (of one size), outputs[0] the destination, written at
// offset; band 0 .. 63 selects the kernel slot. The regions are clipped to
// the guide, the source and the destination; nothing is written outside
// the destination. Guide and source take 8-bit samples in the 8-bit class
// and 16-bit samples in the 16-bit class, one sample (grey) or three of
// four (colour, the fourth never read nor written); other maps are refused
// with a warning. The source must not be the destination (see
// simple_cross_smart_blur, which copies it).
#pragma once

#include "ImagingCore/PMOInternal.h"

#include <cstdint>
#include <memory>

class CrossSmartBlurInternal : public PMOInternal
{
public:
    static constexpr int s_n_band_kernels = 64;

    struct KernelSlot
    {
        int kernel_radius = 0;
        int kernel_step = 1;
        std::unique_ptr<std::int32_t[]> kernel_weights;  // 2 R + 1 weights
    };

    CrossSmartBlurInternal(int guide_channels, int source_channels);
    ~CrossSmartBlurInternal() override;

    virtual void set_blur_parameters(double radius, double mix);
    virtual void set_range_threshold(double threshold) = 0;

    int inq_guide_channels() const { return guide_channels; }
    int inq_source_channels() const { return source_channels; }
    double inq_radius() const { return radius; }
    double inq_scale_mix() const { return scale_mix; }
    const KernelSlot& inq_band_kernel(int band) const { return band_kernels[band]; }

    // 1 for one-sample formats (zpf_y8, zpf_y16), 3 otherwise.
    static int channels_of(const ZGeneralPixelMap* map);

protected:
    // Rebuilds the band's slot for sigma and step.
    void build_kernel(int band, double sigma, int step);

    int guide_channels;
    int source_channels;
    KernelSlot band_kernels[s_n_band_kernels];
    double radius = 0.0;
    double scale_mix = 0.0;
};

// Blurs the whole source into the destination, guided by the guide, in
// min(64, OpenMP maximum) parallel row bands: the 16-bit operation for
// 16-bit sources, the 8-bit one otherwise. The three maps have one size and
// the destination the source's format (else a warning, nothing written); a
// guide of the other sample width is converted first; a source that is the
// destination is read from a copy.
void simple_cross_smart_blur(ZGeneralPixelMap* destination, const ZGeneralPixelMap* source,
                             const ZGeneralPixelMap* guide, int radius, double mix, double threshold);
