// KYBackgroundSliders: the background model's tone, colour and
// depth-of-field adjustments. Eleven sliders per group become one brighten
// operation (BrightenInternal) over the map: the background group
// (sliders 9, 10, 0, ..., 8 as x1 .. x11) over the composed background, the
// foreground group (23, 24, 14, ..., 22) over the composed foreground
// layers. Sliders 11-13 (strength, focus range, focus position, in units of
// the alpha mask's height) blur the background with BlurImageWithDOF.
//
// Brighten values: G = 2^(x1 / 4), F = 2^(x2 / 4) (temperature and tint);
// the four leading tone values x3 .. x6 go to parameters 0, 2, 4 and 6 (the
// odd ones 0), the sixteen (x7, 0, 0, 0, 0, G / F, F, 1 / (F G), 1, 0.5,
// 0.5, x8, x9, x10, x11, 0) to parameters 8 .. 23: blue gain G / F, green F,
// red 1 / (F G). All eleven 0 leaves the map as it is.
//
// The model calls these through its slider hook (KYBackground::
// set_slider_adjustments), which this file installs at start-up.
#pragma once

#include "Beautifier/Background/KYBackground.h"

class ZGeneralPixelMap;
class ZRect;

class KYBackgroundSliders
{
public:
    static const int k_no_group_sliders = 11;
    // The sliders read as x1 .. x11 by each group.
    static const KYBackground::slider_t k_background_group[k_no_group_sliders];
    static const KYBackground::slider_t k_foreground_group[k_no_group_sliders];

    // Makes these the model's slider adjustments.
    static void install();

    // The background group, then the blur sliders.
    static void apply_bg_sliders(const KYBackground& model, ZGeneralPixelMap* map, const ZRect& image_rect,
                                 bool flipped);
    static void apply_fg_sliders(const KYBackground& model, ZGeneralPixelMap* map);
    // The brighten operation of the eleven sliders over the whole map, in
    // place (zpf_bgra8 or zpf_bgra16; other maps get a warning). background
    // tells which group it is; it changes nothing here.
    static void apply_brightness_sliders_to_image(const KYBackground& model, ZGeneralPixelMap* map,
                                                  const KYBackground::slider_t sliders[k_no_group_sliders],
                                                  bool background);
    // With b, r, y sliders 11, 12, 13, Hd the map's height, Hm the alpha
    // mask's and scale = Hd / image_rect's height: strength b Hm scale
    // (nothing unless above 0.5), focus range r Hm scale, focus row
    // scale (y Hm - image_rect.y0), Hd less that when flipped; the map is
    // blurred from a copy of itself. Nothing for an empty image_rect or
    // without a mask.
    static void apply_blur_sliders_to_image(const KYBackground& model, ZGeneralPixelMap* map,
                                            const ZRect& image_rect, bool flipped);

    // The brighten operation's 24 values for x1 .. x11.
    static void s_brighten_parameters(const double x[k_no_group_sliders], double p[24]);
};
