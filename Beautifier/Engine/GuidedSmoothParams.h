// GuidedSmoothParams and guided_smooth: the face matte's edge-aware smoothing
// of a one-sample 8-bit mask. The mask is averaged over a neighbourhood whose
// weights fall off with distance and with the colour difference in an 8-bit
// colour guide (the photograph), so that the result follows the guide's
// edges. The filter is separable (horizontal, then vertical), takes every
// step-th tap for large radii and weighs colour by H / (d^2 + H).
//
//   GuidedSmoothParams p;
//   p.sampling_factor = -2;
//   guided_smooth(p, &guide, area, &mask, area, &out, 128, area.inq_bottom_left(), 2500);
//
// Maps: the guide has 4 bytes per pixel (blue, green, red, alpha; alpha is
// not read), the input 1 byte (or 4, of which the third counts), the output
// 1 byte per pixel and may be the input itself. Rectangles are in map
// coordinates. All arithmetic per pixel is in unsigned 32-bit integers.
// Areas of at least 17 rows and 257 columns run as eight row strips in
// parallel (OpenMP); each strip writes only its own output rows.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"

#include <vector>

class ZGeneralPixelMap;

struct GuidedSmoothParams
{
    // Spatial weights, 2 radius + 1 of them (index 0 at offset -radius),
    // rebuilt for each pass.
    std::vector<int> weights;
    int step = 0;
    int radius = 0;
    // The colour weight's constant H.
    int range = 0;
    // f: the tap spacing is c = (1 - f) 0.3 + 0.2 f of the radius.
    double sampling_factor = 0;

    // weights := trunc(exp(-1.5 (i - r)^2 / s^2) 100000 / r), r = ceil(s),
    // s held at 0.001 at least (s^2 in single precision).
    void set_weights(float sigma);

    // c of the sampling factor, evaluated as (1 - f) 0.3 + 0.2 f.
    double inq_spacing() const { return (1.0 - sampling_factor) * 0.3 + 0.2 * sampling_factor; }
    // The tap spacing d of a sigma: trunc(max(1, ceil(max(sigma, 0.001)) c)).
    int inq_step_for(double sigma) const;
};

// Smooths guide_rect of the guide (the input's matching area lies at
// input_rect, of the same size) and writes it with its first pixel at
// output_offset in the output. Spacing d = 1: one pass of radius sigma.
// Otherwise a sparse pass of sigma - 0.3 d with step d over the areas
// widened by d into a temporary, then a pass of sigma d with step
// trunc(max(1, c d)). A null or empty guide_rect writes nothing; maps of
// the wrong format or rectangles of different sizes warn and write nothing;
// writes outside the output and reads outside the maps are clipped.
void guided_smooth(GuidedSmoothParams& params, const ZGeneralPixelMap* guide, const ZIntRect& guide_rect,
                   const ZGeneralPixelMap* input, const ZIntRect& input_rect, ZGeneralPixelMap* output,
                   double sigma, const ZIntVector2& output_offset, int range);

// Whether a pass over rect runs as eight strips (at least 17 rows and 257
// columns) rather than on the calling thread.
bool guided_smooth_in_strips(const ZIntRect& rect);

// One horizontal and one vertical pass with the current weights, step and
// range, on the calling thread.
void guided_smooth_pass(const GuidedSmoothParams& params, const ZGeneralPixelMap* guide, const ZIntRect& rect,
                        const ZGeneralPixelMap* input, const ZIntRect& input_rect, ZGeneralPixelMap* output,
                        const ZIntVector2& output_offset);

// Strip k (0 .. 7) of a pass: rows y0 + h k / 8 to y0 + h (k + 1) / 8 of
// both rectangles, written at the offset moved down by h k / 8.
void guided_smooth_strip_job(const GuidedSmoothParams& params, const ZGeneralPixelMap* guide, const ZIntRect& rect,
                             const ZGeneralPixelMap* input, const ZIntRect& input_rect, ZGeneralPixelMap* output,
                             const ZIntVector2& output_offset, int k);
