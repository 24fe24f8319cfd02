// SmartBlurInternal: the edge-preserving blur of the skin engine, a
// pixel-map operation. A separable bilateral filter: Gaussian spatial
// weights (kernel[i] = trunc(exp(-1.5 (i - R)^2 / sigma^2) * (100000 / R)),
// sigma^2 in float) times the range weight T / (T + D^2), D^2 the squared
// difference of the centre and the sample (summed over three colours),
// every sum truncated (sum v w / sum w).
//
// With c = (1 - s) 0.3 + 0.2 s (s the sampling density, 1) and
// d = trunc(max(1, radius c)):
// - d = 1: one pass, R = ceil(radius), step 1, T = trunc((0.2 * 255)^2 + 1)
//   for tolerance 0.2 (2602);
// - d > 1: pass 1 over the region grown by d (clipped), sigma radius - 0.3 d,
//   step d, T = trunc((0.6 tolerance 255)^2 + 1) (937), into a scratch map
//   of the grown region; pass 2 from it over the region, R = sigma = d,
//   step trunc(max(1, c d)), the same T.
// 16-bit samples judge differences like the 8-bit picture: T times 66049 in
// float.
//
// Guided: a one-sample guide map of the source's size and sample width gates
// every pixel m (0 leaves it as it is) and weights every neighbour by its
// guide value g: w = ((kernel * g) >> b) T / (T + D^2); the output is
// ((M - m) centre + m mean) >> b (M the full scale, b 8 or 16 bits), and
// the vertical stage carries the filtered guide ((M - m) + mean g) m >> b to
// the horizontal stage.
//
// apply: inputs[0] the source, inputs[1] the guide (read only when guided),
// rects[0] the region of the source, rects[1] the guide's (the guide is
// aligned by the difference of their corners), outputs[0] the destination,
// which receives the region with its corner at offset, never its alpha nor
// anything outside it; band 0 .. 63 selects the scratch slot. Channels other
// than 1 and 3, maps of another sample width and a source that is the
// destination write nothing.
#pragma once

#include "ImagingCore/PMOInternal.h"

#include <cstdint>
#include <memory>

namespace BodySculpting {

class SmartBlurInternal : public PMOInternal
{
public:
    static constexpr int s_n_slots = 64;

    struct ScratchSlot
    {
        int kernel_radius = 0;
        std::unique_ptr<std::int32_t[]> kernel;  // 2 R + 1 weights
        int step = 1;
    };

    // channels 3 for maps of four samples, 1 for one; radius stored as
    // max(radius, 0.001); mode 0, sampling density 1, tolerance 0.2.
    SmartBlurInternal(int channels, double radius, bool guided);
    ~SmartBlurInternal() override;

    const ScratchSlot& inq_slot(int band) const { return scratch[band]; }

    int channels;
    bool guided;
    int mode = 0;
    float radius;
    float sampling_density = 1.0f;
    float tolerance = 0.2f;

protected:
    // The band's kernel for sigma, radius R and step.
    void build_kernel(int band, float sigma, int kernel_radius, int step);

    ScratchSlot scratch[s_n_slots];
};

template <typename Sample, typename Acc>
class SmartBlurInternalTyped : public SmartBlurInternal
{
public:
    SmartBlurInternalTyped(int channels, double radius, bool guided = false);

    void apply(ZGeneralPixelMap** inputs, ZIntRect* rects, ZGeneralPixelMap** outputs, ZIntVector2& offset,
               ZIntVector2& second_offset, int band) override;

    // The range threshold of one pass (two_pass false) or of both passes of
    // a large radius, for this class's sample width.
    Acc inq_range_threshold(bool two_pass) const;
    // The pass split: d of the rule above.
    int inq_pass_split() const;

    static bool accepts(const ZGeneralPixelMap* map, int channels);
};

extern template class SmartBlurInternalTyped<unsigned char, unsigned int>;
extern template class SmartBlurInternalTyped<unsigned short, unsigned long long>;

}  // namespace BodySculpting
