#include "Beautifier/Background/BGOriginalImageLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Beautifier/Background/KYBackground.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZMipMap.h"

namespace {

// The picture with the mask as its alpha composited over dest at a
// whole-pixel shift, a band of rows at a time (the pixels of compositing
// the picture copied whole with that alpha). False, with nothing drawn, for
// formats it does not serve.
bool composite_through_alpha_by_bands(ZGeneralPixelMap* dest, const ZGeneralPixelMap& picture,
                                      const ZGeneralPixelMap& mask, int tx, int ty)
{
    const zpixelformat_t f = picture.inq_pixelformat();
    if ((f != zpf_bgra8 && f != zpf_bgra16) || (mask.inq_pixelformat() != zpf_y8 && mask.inq_pixelformat() != zpf_y16) ||
        mask.inq_data() == nullptr)
        return false;
    ZIntRect r(ZIntVector2(-tx, -ty), dest->inq_width(), dest->inq_height());
    r.set_intersection(picture.inq_irect());
    if (r.inq_is_empty())
        return true;
    const int band_rows = 64;
    const bool mask16 = mask.inq_pixelformat() == zpf_y16;
    const int mw = mask.inq_width(), mh = mask.inq_height();
    const int width = r.inq_width();
    ZGeneralPixelMap band(width, std::min(band_rows, r.inq_height()), f);
    for (int y0 = r.y0; y0 < r.y1; y0 += band_rows) {
        const int n = std::min(band_rows, r.y1 - y0);
        if (n != band.inq_height())
            band.quick_reformat(r.inq_width(), n, f);
        band.copy_rect(&picture, ZIntRect(ZIntVector2(r.x0, y0), r.inq_width(), n), ZIntVector2(0, 0));
        for (int j = 0; j < n; ++j) {
            const int my = y0 + j;
            // Columns of the band the mask covers in this row.
            const int covered = my < mh ? std::max(0, std::min(width, mw - r.x0)) : 0;
            const unsigned char* m = covered > 0 ? mask.inq_pixel(r.x0, my) : nullptr;
            if (f == zpf_bgra8) {
                uint8_t* p = band.inq_row_as<uint8_t>(j) + 3;
                for (int i = 0; i < covered; ++i)
                    p[4 * i] = mask16 ? uint8_t(reinterpret_cast<const uint16_t*>(m)[i] >> 8) : m[i];
                for (int i = covered; i < width; ++i)
                    p[4 * i] = 0;
            } else {
                uint16_t* p = band.inq_row_as<uint16_t>(j) + 3;
                for (int i = 0; i < covered; ++i)
                    p[4 * i] = mask16 ? reinterpret_cast<const uint16_t*>(m)[i] : uint16_t(m[i] * 257u);
                for (int i = covered; i < width; ++i)
                    p[4 * i] = 0;
            }
        }
        dest->composite_rect(&band, band.inq_irect(), ZIntVector2(r.x0 + tx, y0 + ty), 1.0);
    }
    return true;
}

}  // namespace

std::shared_ptr<BGLayer> BGOriginalImageLayer::clone() const
{
    return std::make_shared<BGOriginalImageLayer>(*this);
}

std::shared_ptr<const ZGeneralPixelMap> BGOriginalImageLayer::s_prepared_source(
    const std::shared_ptr<ZGeneralPixelMap>& stored, const std::shared_ptr<const ZICC>& icc, zpixelformat_t format,
    const ZGeneralPixelMap* mask)
{
    const bool convert = icc && ZColorConvertor::inq_transform_needed(ZICC::get_srgb(), icc);
    const bool depth = stored->inq_bytes_per_sample() != ZGeneralPixelMap::inq_bytes_per_sample(format);
    if (!convert && !depth && mask == nullptr)
        return stored;
    auto copy = std::make_shared<ZGeneralPixelMap>(*stored);
    if (convert)
        ZColorConvertor::transform(*copy, ZICC::get_srgb(), icc);
    if (depth)
        copy->convert_bps_if_needed(format);
    if (mask != nullptr)
        copy->set_alpha_channel(mask);
    return copy;
}

bool BGOriginalImageLayer::find_if_opaque(const ZRect& rect)
{
    if (part != part_background || owner == nullptr)
        return false;
    return inq_image_covers_bounds(size, owner->inq_original_to_canvas(), rect);
}

void BGOriginalImageLayer::composite(ZGeneralPixelMap* dest, std::shared_ptr<const ZICC> icc,
                                     const ZRect& rect) const
{
    if (dest == nullptr || dest->inq_is_empty() || owner == nullptr)
        return;
    if (part != part_background && part != part_foreground)
        return;
    const std::shared_ptr<ZGeneralPixelMap> mask = owner->inq_alpha_mask();
    if (part == part_foreground && !mask)
        return;
    const std::shared_ptr<ZGeneralPixelMap> stored =
        part == part_background ? owner->inq_unmixed_background_image() : owner->inq_unmixed_foreground_image();
    if (!stored || stored->inq_is_empty())
        return;
    const ZTransform2 to_dest =
        get_canvas_to_dest_image_transform(rect, dest->inq_width(), dest->inq_height()) * owner->inq_original_to_canvas();
    int tx = 0, ty = 0;
    if (part == part_foreground && s_whole_pixel_shift(to_dest, &tx, &ty) &&
        s_prepared_source(stored, icc, dest->inq_pixelformat(), nullptr) == stored &&
        composite_through_alpha_by_bands(dest, *stored, *mask, tx, ty))
        return;
    const std::shared_ptr<const ZGeneralPixelMap> source =
        s_prepared_source(stored, icc, dest->inq_pixelformat(), part == part_foreground ? mask.get() : nullptr);
    s_draw(dest, source, to_dest, true);
}

bool BGOriginalImageLayer::s_whole_pixel_shift(const ZTransform2& t, int* tx, int* ty)
{
    const double lim = 1e9;
    if (!(t.a == 0.0 && t.s == 1.0 && std::floor(t.t.x) == t.t.x && std::floor(t.t.y) == t.t.y &&
          std::fabs(t.t.x) < lim && std::fabs(t.t.y) < lim))
        return false;
    *tx = int(t.t.x);
    *ty = int(t.t.y);
    return true;
}

void BGOriginalImageLayer::s_draw(ZGeneralPixelMap* dest, const std::shared_ptr<const ZGeneralPixelMap>& source,
                                  const ZTransform2& to_dest, bool over)
{
    // A whole-pixel shift puts every sample of the warp on a pixel of the
    // picture: the picture is copied or composited at that shift directly
    // (the same pixels, without the warp and its map).
    int tx = 0, ty = 0;
    if (s_whole_pixel_shift(to_dest, &tx, &ty)) {
        ZIntRect r(ZIntVector2(-tx, -ty), dest->inq_width(), dest->inq_height());
        r.set_intersection(source->inq_irect());
        if (r.inq_is_empty())
            return;
        if (over)
            dest->composite_rect(source.get(), r, ZIntVector2(r.x0 + tx, r.y0 + ty), 1.0);
        else
            dest->copy_rect(source.get(), r, ZIntVector2(r.x0 + tx, r.y0 + ty));
        return;
    }
    ZMipMap mip(source, true, false);
    if (!over) {
        dest->set_flags(9);
        dest->copy(&mip, to_dest);
        return;
    }
    ZGeneralPixelMap temp(dest->inq_width(), dest->inq_height(), dest->inq_pixelformat());
    temp.clear();
    temp.set_flags(9);
    temp.copy(&mip, to_dest);
    dest->composite(&temp, 1.0);
}

std::shared_ptr<ZGeneralPixelMap> BGOriginalImageLayer::make_image(int w, int h, int bytes_per_sample,
                                                                   std::shared_ptr<const ZICC> icc,
                                                                   const ZRect& rect) const
{
    return make_image_using_composite(w, h, bytes_per_sample, icc, rect);
}
