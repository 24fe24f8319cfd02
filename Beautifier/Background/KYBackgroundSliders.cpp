/*
 * Turns the background model's slider values into pixel changes on a map. At program start
 * install() hands the model two callbacks, and the model then calls them with the map to change.
 * Both collect eleven slider values, expand them to 24 parameters and run one brighten operation
 * in place. The background callback then blurs around a focus row, so the blur works on pixels
 * whose tone is already adjusted. No state is kept between calls.
 */
#include "Beautifier/Background/KYBackgroundSliders.h"

#include "Beautifier/Background/BlurImageWithDOF.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/BrightenInternal.h"
#include "ImagingCore/SimplePMOInternalApply.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cmath>
#include <memory>

// Position in the table, not slider number, decides the meaning: slider 9 is x[0] and slider 0 is
// x[2]. Both tables must keep the same order, because s_brighten_parameters reads them alike.
const KYBackground::slider_t KYBackgroundSliders::k_background_group[k_no_group_sliders] = {
    KYBackground::slider_t(9), KYBackground::slider_t(10), KYBackground::slider_t(0), KYBackground::slider_t(1),
    KYBackground::slider_t(2), KYBackground::slider_t(3),  KYBackground::slider_t(4), KYBackground::slider_t(5),
    KYBackground::slider_t(6), KYBackground::slider_t(7),  KYBackground::slider_t(8)};
const KYBackground::slider_t KYBackgroundSliders::k_foreground_group[k_no_group_sliders] = {
    KYBackground::slider_t(23), KYBackground::slider_t(24), KYBackground::slider_t(14), KYBackground::slider_t(15),
    KYBackground::slider_t(16), KYBackground::slider_t(17), KYBackground::slider_t(18), KYBackground::slider_t(19),
    KYBackground::slider_t(20), KYBackground::slider_t(21), KYBackground::slider_t(22)};

namespace {

// The model draws its adjustments through these from the start.
const bool k_installed = [] {
    KYBackgroundSliders::install();
    return true;
}();

}  // namespace

void KYBackgroundSliders::install()
{
    KYBackground::SliderAdjustments a;
    a.apply_background = &KYBackgroundSliders::apply_bg_sliders;
    a.apply_foreground = &KYBackgroundSliders::apply_fg_sliders;
    KYBackground::set_slider_adjustments(a);
}

void KYBackgroundSliders::apply_bg_sliders(const KYBackground& model, ZGeneralPixelMap* map, const ZRect& image_rect,
                                           bool flipped)
{
    apply_brightness_sliders_to_image(model, map, k_background_group, true);
    apply_blur_sliders_to_image(model, map, image_rect, flipped);
}

void KYBackgroundSliders::apply_fg_sliders(const KYBackground& model, ZGeneralPixelMap* map)
{
    apply_brightness_sliders_to_image(model, map, k_foreground_group, false);
}

void KYBackgroundSliders::s_brighten_parameters(const double x[k_no_group_sliders], double p[24])
{
    // Each step of 4 doubles a factor. With x[0] = 4 and x[1] = 0, G is 2 and F is 1, so the three
    // gains become 2, 1 and 0.5; with both at 0 all three are 1.
    const double G = std::pow(2.0, x[0] / 4.0), F = std::pow(2.0, x[1] / 4.0);
    const double values[24] = {x[2], 0.0, x[3], 0.0, x[4], 0.0,  x[5], 0.0,   x[6],  0.0,   0.0,   0.0,
                               0.0,  G / F, F, 1.0 / (F * G), 1.0, 0.5,  0.5, x[7], x[8], x[9], x[10], 0.0};
    for (int i = 0; i < 24; ++i)
        p[i] = values[i];
}

void KYBackgroundSliders::apply_brightness_sliders_to_image(const KYBackground& model, ZGeneralPixelMap* map,
                                                            const KYBackground::slider_t sliders[k_no_group_sliders],
                                                            bool)
{
    double x[k_no_group_sliders];
    bool any = false;
    for (int i = 0; i < k_no_group_sliders; ++i) {
        x[i] = model.inq_slider_value(sliders[i]);
        any = any || x[i] != 0.0;
    }
    // Neutral sliders leave before the format test, so a map of another format gets no warning
    // unless there is something to apply.
    if (!any || !map || map->inq_is_empty())
        return;
    const zpixelformat_t format = map->inq_pixelformat();
    if (format != zpf_bgra8 && format != zpf_bgra16) {
        VWarn("KYBackgroundSliders::apply_brightness_sliders_to_image -- not a BGRA map; left as it is\n");
        return;
    }
    double p[24];
    s_brighten_parameters(x, p);
    const std::unique_ptr<BrightenInternal> op = BrightenInternal::s_create(format == zpf_bgra16, 3);
    op->set_parameters(p);
    SimplePMOInternalApply::apply(op.get(), map, nullptr, map->inq_irect());
}

void KYBackgroundSliders::apply_blur_sliders_to_image(const KYBackground& model, ZGeneralPixelMap* map,
                                                      const ZRect& image_rect, bool flipped)
{
    const double rect_height = image_rect.y1 - image_rect.y0;
    // Written as a negated comparison so that a NaN height is turned away too, before it becomes a
    // divisor.
    if (!map || map->inq_is_empty() || image_rect.inq_is_empty() || !(rect_height > 0.0))
        return;
    const std::shared_ptr<ZGeneralPixelMap> mask = model.inq_alpha_mask();
    if (!mask)
        return;
    const double Hd = map->inq_height(), Hm = mask->inq_height();
    // Map rows per row of image_rect: a 500-row map showing a 1000-row rectangle gives 0.5.
    const double scale = Hd / rect_height;
    const double b = model.inq_slider_value(KYBackground::slider_blur_strength);
    const double r = model.inq_slider_value(KYBackground::slider_blur_focus_range);
    const double y = model.inq_slider_value(KYBackground::slider_blur_focus_position);
    const double strength = b * Hm * scale;
    if (!(strength > 0.5))
        return;
    const double focus_range = r * Hm * scale;
    // With y = 0.5, a 1000-row mask, y0 = 100 and scale 0.5, the focus row is 0.5 x (500 - 100) =
    // 200; flipped in a 500-row map it becomes 300.
    double focus = scale * (y * Hm - image_rect.y0);
    if (flipped)
        focus = Hd - focus;
    // The blur reads neighbouring pixels while it writes the map, so it needs an unchanged source.
    const ZGeneralPixelMap source(*map);
    BlurImageWithDOF(strength, focus, focus_range)
        .apply(*map, source, ZRect(ZVector2(0.0, 0.0), map->inq_width(), map->inq_height()));
}
