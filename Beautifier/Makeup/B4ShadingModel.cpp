/*
 * Measures the mean colour of masked skin, builds a face map with smoothed brightness per mip
 * level, and uses it to scale the colours of a rendered picture. begin_processing takes the means,
 * the skin box and the mask pyramid; inq_modeled makes a level from them on demand and caches it;
 * make_warped_modeled lays that level over a destination band; relight compares the laid-out map
 * with the mean skin colour. The image and the pixel operations are held as plain pointers, so
 * they must stay alive until end_processing or the next begin_processing.
 */
#include "Beautifier/Makeup/B4ShadingModel.h"

#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/Shape/B3ShapeModel.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const char* const k_natural = "Natural";

// The sample of channel c (0 for grey) of pixel x in a row, 8- or 16-bit.
inline unsigned sample(const unsigned char* row, int x, int samples, int c, bool wide)
{
    return wide ? reinterpret_cast<const std::uint16_t*>(row)[x * samples + c] : row[x * samples + c];
}

}  // namespace

B4ShadingModel::B4ShadingModel(const ZFileLocation& folder, bool fast_flag) : data_folder(folder), fast(fast_flag)
{
    recolour_style = QString::fromLatin1(k_natural);
}

B4ShadingModel::~B4ShadingModel() = default;

void B4ShadingModel::load_zd_data(const std::shared_ptr<const ZICC>& profile)
{
    icc = profile;
}

void B4ShadingModel::set_data(std::shared_ptr<const ZcData> new_data)
{
    data = std::move(new_data);
}

void B4ShadingModel::set_mirrored(bool on, const ZShortVectorN& map)
{
    mirrored = on;
    mirror_map = map;
}

void B4ShadingModel::set_auto_colour_ratios(double a, double b, double c)
{
    colour_ratios = {{a, b, c}};
}

QStringList B4ShadingModel::inq_recolour_styles() const
{
    return {QString::fromLatin1(k_natural)};
}

void B4ShadingModel::set_recolour_style(const QString& style)
{
    if (inq_recolour_styles().contains(style, Qt::CaseSensitive))
        recolour_style = style;
}

void B4ShadingModel::set_params(const double* values, bool, bool, bool)
{
    for (std::size_t i = 0; i < params.size(); ++i)
        params[i] = values ? values[i] : 0.0;
}

double B4ShadingModel::inq_mean_brightness(int channel) const
{
    return channel >= 0 && channel < 3 ? mean_brightness[std::size_t(channel)] : 127.0;
}

void B4ShadingModel::begin_processing(B3PixelOps* pixel_ops, B3ShapeModel*, ZMipMap* image, ZGeneralPixelMap* skin_mask,
                                      bool, double one_cm_in_pixels, ZGeneralPixelMap*, double, bool)
{
    // The old face is dropped before the input is checked, so a rejected call leaves begun false
    // and no modeled levels. The means are not reset here and keep their previous values in that
    // case.
    begun = false;
    modeled.clear();
    // The pyramid refers to mask_copy, so it is released first.
    mask_pyramid.reset();
    mask_copy.reset();
    skin_box.set_null();
    ops = pixel_ops;
    source = image;
    one_cm = one_cm_in_pixels;
    const ZGeneralPixelMap* level0 = image ? image->inq_pixmap(0) : nullptr;
    // The loop below reads image and mask at the same x and y and steps four samples per image
    // pixel and one per mask pixel, so equal sizes and these formats are required.
    if (!pixel_ops || !level0 || !skin_mask || level0->inq_is_empty() ||
        level0->inq_width() != skin_mask->inq_width() || level0->inq_height() != skin_mask->inq_height() ||
        (level0->inq_pixelformat() != zpf_bgra8 && level0->inq_pixelformat() != zpf_bgra16) ||
        (skin_mask->inq_pixelformat() != zpf_y8 && skin_mask->inq_pixelformat() != zpf_y16)) {
        VWarn("B4ShadingModel::begin_processing -- no image and skin mask of one size to measure\n");
        return;
    }
    const bool wide = level0->inq_pixelformat() == zpf_bgra16;
    const bool wide_mask = skin_mask->inq_pixelformat() == zpf_y16;
    const int w = level0->inq_width(), h = level0->inq_height();
    double sums[3] = {0, 0, 0};
    double weight = 0;
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = level0->inq_row(y);
        const unsigned char* mrow = skin_mask->inq_row(y);
        for (int x = 0; x < w; ++x) {
            const unsigned m = sample(mrow, x, 1, 0, wide_mask);
            if (m == 0)
                continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + 1);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y + 1);
            weight += m;
            // Weighting by the mask lets soft edges count less. A sample of 200 under mask 255 and
            // one of 100 under mask 51 give (51000 + 5100) / 306, about 183.3.
            for (int c = 0; c < 3; ++c)
                sums[c] += double(m) * sample(row, x, 4, c, wide);
        }
    }
    if (weight > 0) {
        for (int c = 0; c < 3; ++c) {
            // Dividing by weight cancels the mask's own scale, so only the image's sample width
            // needs a correction: 65535 / 257 = 255.
            const double mean = sums[c] / weight / (wide ? 257.0 : 1.0);
            mean_brightness[std::size_t(c)] = mean;
            skin_colour[std::size_t(c)] = mean;
        }
        skin_box = ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x1, y1));
    } else {
        // Reached when no mask sample is above 0; skin_box stays null, which makes
        // inq_modeled_rect empty although begun becomes true.
        mean_brightness = {{127.0, 127.0, 127.0}};
        skin_colour = {{127.0, 127.0, 127.0}};
    }
    // The mask at the image's sample width, kept for the modeled levels.
    mask_copy = std::make_unique<ZGeneralPixelMap>(*skin_mask, ZGeneralPixelMap::y_pixelformat(wide ? 2 : 1));
    mask_pyramid = std::make_unique<ZMipMap>(mask_copy.get(), true, false);
    begun = true;
}

ZIntRect B4ShadingModel::inq_modeled_rect(int level) const
{
    if (!begun || skin_box.inq_is_null() || !source || level < 0 || level >= source->inq_no_levels())
        return ZIntRect();
    const int unit = 1 << level;
    // Sizes and far edges round up, near edges round down, so the level box covers the whole skin
    // box. A box from 10 to 21 at level 2 becomes 2 to 6, which spans 8 to 24 in full resolution.
    const int w = (source->inq_width() + unit - 1) >> level, h = (source->inq_height() + unit - 1) >> level;
    const int x0 = skin_box.x0 >> level, y0 = skin_box.y0 >> level;
    const int x1 = std::min(w, (skin_box.x1 + unit - 1) >> level), y1 = std::min(h, (skin_box.y1 + unit - 1) >> level);
    if (x1 <= x0 || y1 <= y0)
        return ZIntRect();
    return ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x1, y1));
}

void B4ShadingModel::end_processing()
{
    begun = false;
    source = nullptr;
    mask_pyramid.reset();
    mask_copy.reset();
    skin_box.set_null();
    modeled.clear();
}

const ZGeneralPixelMap* B4ShadingModel::inq_modeled(int level)
{
    const ZIntRect rect = inq_modeled_rect(level);
    if (rect.inq_is_null())
        return nullptr;
    // Creates an empty slot on the first request; a failure below leaves it empty, so the next
    // call tries again. The slot owns the finished map, and the returned pointer holds until
    // begin_processing or end_processing clears the levels.
    Level& slot = modeled[level];
    if (slot.map && slot.rect == rect)
        return slot.map.get();
    const ZGeneralPixelMap* src = source->inq_pixmap(level);
    const ZGeneralPixelMap* mask = mask_pyramid->inq_pixmap(level);
    if (!src || !mask || src->inq_width() != mask->inq_width() || src->inq_height() != mask->inq_height())
        return nullptr;
    const bool wide = src->inq_bytes_per_sample() == 2;
    const int w = rect.inq_width(), h = rect.inq_height();
    // Four bytes per pixel in either case: the 8-bit form has the value in byte 2, the 16-bit form
    // uses bytes 2 and 3 for it.
    ZGeneralPixelMap* hsv = new ZGeneralPixelMap(w, h, wide ? zpf_bgrx8 : zpf_bgra8);
    std::unique_ptr<ZGeneralPixelMap> hsv_owner(hsv);
    ops->to_hsv(src, hsv, true, rect, rect);
    ZGeneralPixelMap* v = new ZGeneralPixelMap(w, h, ZGeneralPixelMap::y_pixelformat(wide ? 2 : 1));
    std::unique_ptr<ZGeneralPixelMap> v_owner(v);
    ops->to_v(src, v, true, rect, rect);
    ZGeneralPixelMap* smooth = new ZGeneralPixelMap(w, h, v->inq_pixelformat());
    std::unique_ptr<ZGeneralPixelMap> smooth_owner(smooth);
    smooth->clear();
    const ZGeneralPixelMap mask_crop(*mask, rect);
    const ZIntRect local(ZIntVector2(0, 0), w, h);
    // Held to the box's size: a larger radius smooths no further.
    const double radius = std::min(modeled_radius_cm * one_cm / double(1 << level), double(std::max(w, h)));
    // A zero, negative or NaN radius takes the plain copy; an infinite one was already capped by
    // the minimum above.
    if (radius > 0.0 && std::isfinite(radius))
        ops->blur(v, smooth, false, &mask_crop, radius, local, local);
    else
        smooth->copy(v);
    // The smoothed value in place of the value; hue and saturation kept.
    for (int y = 0; y < h; ++y) {
        unsigned char* out = hsv->inq_row(y);
        const unsigned char* in = smooth->inq_row(y);
        for (int x = 0; x < w; ++x) {
            if (wide)
                std::memcpy(out + 4 * x + 2, in + 2 * x, 2);
            else
                out[4 * x + 2] = in[x];
        }
    }
    slot.rect = rect;
    slot.map = std::move(hsv_owner);
    return slot.map.get();
}

void B4ShadingModel::prepare_for_render(B3PixelOps*, ZGeneralPixelMap*, ZIntRect, int level, B3ShapeModel*,
                                        int* mean_eye_white)
{
    for (int c = 0; c < 3; ++c)
        white_point[std::size_t(c)] = mean_eye_white ? std::clamp(mean_eye_white[c], 0, 255) : 255;
    // Fills the cache ahead, so that make_warped_modeled for the same level finds the map and does
    // not alter modeled.
    inq_modeled(level);
}

void B4ShadingModel::make_warped_modeled(B3ShapeModel* shape, B3PixelOps* pixel_ops, ZIntRect& dest, ZIntRect& band,
                                         int level, bool shape_flag, ZGeneralPixelMap* modeled_out, ZGeneralPixelMap*)
{
    if (!pixel_ops || !modeled_out || modeled_out->inq_is_empty() || dest.inq_is_null() || band.inq_is_empty())
        return;
    // The band inside dest and the output map, in output pixels.
    const int x0 = std::max(band.x0, dest.x0) - dest.x0, y0 = std::max(band.y0, dest.y0) - dest.y0;
    const int x1 = std::min(band.x1 - dest.x0, modeled_out->inq_width());
    const int y1 = std::min(band.y1 - dest.y0, modeled_out->inq_height());
    if (x1 <= x0 || y1 <= y0)
        return;
    // Clearing comes before the remaining checks, so an early return further down leaves zeros
    // rather than old pixels in the band.
    const std::size_t bpp = std::size_t(modeled_out->inq_bytes_per_pixel());
    for (int y = y0; y < y1; ++y)
        std::memset(modeled_out->inq_pixel(x0, y), 0, std::size_t(x1 - x0) * bpp);
    const ZGeneralPixelMap* map = inq_modeled(level);
    if (!map || map->inq_pixelformat() != modeled_out->inq_pixelformat())
        return;
    const ZIntRect rect = inq_modeled_rect(level);
    if (!shape_flag || !shape) {
        // In place: the modeled pixels at the same level positions.
        const int cx0 = std::max(x0, rect.x0 - dest.x0), cx1 = std::min(x1, rect.x1 - dest.x0);
        if (cx1 <= cx0)
            return;
        for (int y = y0; y < y1; ++y) {
            // Output row plus dest.y0 gives the level row, and minus rect.y0 the row in the map.
            // With dest.y0 100 and rect.y0 120, output row 20 reads map row 0, and the rows before
            // it are skipped.
            const int sy = y + dest.y0 - rect.y0;
            if (sy < 0 || sy >= map->inq_height())
                continue;
            std::memcpy(modeled_out->inq_pixel(cx0, y), map->inq_pixel(cx0 + dest.x0 - rect.x0, sy),
                        std::size_t(cx1 - cx0) * bpp);
        }
        return;
    }
    const ZVector& from = shape->inq_source_warp_points();
    const ZVector& to = shape->inq_dest_warp_points();
    const ZIntVector& triangles = shape->inq_warp_triangles();
    // Both point lists hold x, y pairs that correspond by index, and the triangle list holds three
    // indices per triangle; on a mismatch the band stays zero.
    if (from.inq_size() != to.inq_size() || from.inq_size() == 0 || triangles.inq_size() % 3 != 0)
        return;
    // The source points in the modeled map's own frame (full resolution,
    // as the warp carries them to the level).
    ZVector local(from.inq_size());
    // The map's origin is the level box's corner, so the offset is scaled back up: rect.x0 30 at
    // level 2 moves the points left by 120.
    const double sx = double(rect.x0) * double(1 << level), sy = double(rect.y0) * double(1 << level);
    for (int i = 0; i + 1 < from.inq_size(); i += 2) {
        local[i] = from[i] - sx;
        local[i + 1] = from[i + 1] - sy;
    }
    const ZIntRect area(ZIntVector2(x0 + dest.x0, y0 + dest.y0), ZIntVector2(x1 + dest.x0, y1 + dest.y0));
    ZGeneralPixelMap* out = modeled_out;
    // A 16-bit value spans two bytes of a pixel: sampled, not blended.
    const bool point_sample = map->inq_pixelformat() == zpf_bgrx8;
    pixel_ops->warp(map, local, out, to, true, triangles, area, dest, level, level, true, false, point_sample, nullptr,
                    ZIntVector2(0, 0), ZIntRect(), 0, Z8_Pixel_tag());
}

void B4ShadingModel::relight(ZGeneralPixelMap* modeled_map, ZGeneralPixelMap* skin_mask, ZGeneralPixelMap* rgb,
                             B3ShapeModel*, int, ZIntRect dest, ZIntRect band)
{
    const double strength = params[127];
    if (!begun || strength == 0.0 || !std::isfinite(strength) || !modeled_map || !skin_mask || !rgb ||
        dest.inq_is_null() || band.inq_is_empty())
        return;
    const zpixelformat_t f = rgb->inq_pixelformat(), mf = skin_mask->inq_pixelformat(),
                         vf = modeled_map->inq_pixelformat();
    if ((f != zpf_bgra8 && f != zpf_bgra16) || (mf != zpf_y8 && mf != zpf_y16) || (vf != zpf_bgra8 && vf != zpf_bgrx8))
        return;
    const int x0 = std::max(band.x0, dest.x0) - dest.x0, y0 = std::max(band.y0, dest.y0) - dest.y0;
    const int x1 = std::min({band.x1 - dest.x0, rgb->inq_width(), skin_mask->inq_width(), modeled_map->inq_width()});
    const int y1 = std::min({band.y1 - dest.y0, rgb->inq_height(), skin_mask->inq_height(), modeled_map->inq_height()});
    const bool wide = f == zpf_bgra16, wide_mask = mf == zpf_y16, wide_value = vf == zpf_bgrx8;
    const double full = wide ? 65535.0 : 255.0;
    // The largest channel is also what an HSV value is, so base and the modeled value are
    // comparable.
    const double base = std::max({skin_colour[0], skin_colour[1], skin_colour[2]});
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* mp = skin_mask->inq_pixel(x, y);
            const double m = wide_mask ? sample(mp, 0, 1, 0, true) / 65535.0 : mp[0] / 255.0;
            if (m == 0.0)
                continue;
            const unsigned char* vp = modeled_map->inq_pixel(x, y);
            // The 16-bit value is put together low byte first and brought to the 0 to 255 scale of
            // base.
            const double v = wide_value ? (vp[2] | (vp[3] << 8)) / 257.0 : vp[2];
            // One gain for all three channels keeps the hue, apart from rounding and clamping.
            // With strength 0.5, full mask and base 150, v 180 gives about 1.059 and turns 200
            // into 212, while v 120 gives about 0.941 and turns it into 188.
            const double gain = 1.0 + strength * m * (v - base) / 255.0;
            unsigned char* p = rgb->inq_pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                const double in = wide ? sample(p, 0, 4, c, true) : p[c];
                // The clamp also catches a negative gain at high strength, which gives 0, and
                // keeps the narrowing casts below in range.
                const double out = std::clamp(std::floor(in * gain + 0.5), 0.0, full);
                if (wide) {
                    const std::uint16_t o = std::uint16_t(out);
                    std::memcpy(p + 2 * c, &o, 2);
                } else {
                    p[c] = static_cast<unsigned char>(out);
                }
            }
        }
}

void B4ShadingModel::make_quick_relight_image(ZIntRect, int, ZGeneralPixelMap*, B3ShapeModel*) {}
