// ManualSwatchEditor: the tone and colour editor of a swatch vector. It
// works on the swatches alone, never on pixels: exposure, white balance,
// temperature and tint, a highlight roll-off, fixed shadow and highlight
// curves, a black-point stretch, levels, two luminance equalisations,
// per-channel contrast curves around chosen anchors, saturation, whitening
// of the brightest swatches and a reproducible random blend, all in a
// gamma-raised working space. It holds no state.
#pragma once

class ZShortVectorN;

class ManualSwatchEditor
{
public:
    // The adjusted swatch vector (blue, green, red levels 0..255 per swatch),
    // of the same length. A vector that is empty or not whole swatches, or a
    // gamma that is not positive, warns and comes back unchanged.
    static ZShortVectorN adjust_swatches(ZShortVectorN swatches, double gamma, double levels_strength,
                                         double exposure, double highlight_slope, double shadow_slope,
                                         double deep_shadow_tilt, int anchor_mode, double contrast,
                                         double black_stretch, double shaped_equalise, double saturation_boost,
                                         double saturation, double random_blend, double auto_white_balance,
                                         double temperature, double tint, double equalise, double highlight_whiten,
                                         double whiten_fraction);

    // Highlight roll-off: x itself up to the knee 1 - c / 2 (and for b <= 1);
    // above it values are pulled down towards the knee, the more gently the
    // larger b.
    static double highlight_smooth(double x, double b, double c, double d);
};

// An S-curve through (0.5, 0.5): 2 x^2 below one half, 1 - 2 (1 - x)^2 above.
double super_adapt(double x);
