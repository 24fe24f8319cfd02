/*
 * Copies a held picture, at the mip level asked for, into the destination map band by band.
 * Setting an image makes the copy, prepare_for_render puts the matching pyramid level into
 * render_source, render_reentrant reads that pointer for its band, and rendering_finished drops
 * it. While render_source is null the bands draw nothing, so prepare_for_render has to come before
 * them in every render.
 */
#include "Beautifier/HairComb/B3HairTexture.h"

#include "Beautifier/B3Config.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cstring>

B3HairTexture::B3HairTexture() = default;

B3HairTexture::~B3HairTexture() = default;

void B3HairTexture::intialise(ZGeneralPixelMap* image, ZGeneralPixelMap* mask, double one_cm_in_pixels)
{
    one_cm = one_cm_in_pixels;
    set_original_image(image, mask);
}

void B3HairTexture::set_original_image(ZGeneralPixelMap* image, ZGeneralPixelMap*)
{
    // The pyramid is built on a pointer to work, so it goes before work is replaced; the next
    // prepare_for_render builds a new one.
    pyramid.reset();
    render_source = nullptr;
    if (image && !image->inq_is_empty())
        work = std::make_unique<ZGeneralPixelMap>(*image);
    else
        work.reset();
}

void B3HairTexture::set_params(double* values, bool enabled)
{
    for (int i = 0; i < no_params; ++i)
        params[std::size_t(i)] = values ? values[i] : 0.0;
    section_enabled = enabled;
}

void B3HairTexture::selection_changed(ZIntRect, ZGeneralPixelMap*) {}

void B3HairTexture::force_update()
{
    if (inq_params_have_effect())
        set_has_changes(true);
}

bool B3HairTexture::inq_is_initialised() const
{
    return work != nullptr;
}

bool B3HairTexture::inq_params_have_effect() const
{
    return B3Config::inq_hair_processing_enabled() && section_enabled;
}

void B3HairTexture::prepare_for_render(ZIntRect, ZGeneralPixelMap* dst, ZIntRect, int level, B3RenderHints,
                                       double, bool& flag, int no_threads)
{
    flag = false;
    barrier.begin(no_threads);
    render_source = nullptr;
    // The bands copy raw bytes, which needs the same pixel format on both sides; otherwise
    // render_source stays null and they return at once.
    if (!work || !dst || dst->inq_pixelformat() != work->inq_pixelformat())
        return;
    if (!pyramid)
        pyramid = std::make_unique<ZMipMap>(work.get(), true, false);
    // Built here, so that the bands only read it.
    render_source = pyramid->inq_pixmap(std::max(0, level));
}

void B3HairTexture::render_reentrant(ZIntRect band, ZGeneralPixelMap* dst, ZIntRect dst_rect, int level,
                                     B3RenderHints, double, bool, int, int)
{
    const ZGeneralPixelMap* src = render_source;
    if (!src || !dst || band.inq_is_empty() || dst_rect.inq_is_null() || level < 0 || level > 30)
        return;
    // The band's rows at the level, inside the destination rectangle, the
    // destination map and the source level.
    const int x0 = std::max(band.x0 >> level, dst_rect.x0 >> level);
    // Full-resolution edges become level pixels by the shift. With level 2, dst_rect.x0 400 and
    // band.x0 480, copying starts at source column 120 and destination column 120 - 100 = 20.
    const int x1 = std::min(band.x1 >> level, (dst_rect.x0 >> level) + dst->inq_width());
    const int y0 = std::max(band.y0 >> level, dst_rect.y0 >> level);
    const int y1 = std::min(band.y1 >> level, (dst_rect.y0 >> level) + dst->inq_height());
    const int sx0 = std::max(x0, 0), sx1 = std::min(x1, src->inq_width());
    const int sy0 = std::max(y0, 0), sy1 = std::min(y1, src->inq_height());
    if (sx1 <= sx0 || sy1 <= sy0)
        return;
    const int bpp = src->inq_bytes_per_pixel();
    for (int y = sy0; y < sy1; ++y)
        std::memcpy(dst->inq_pixel(sx0 - (dst_rect.x0 >> level), y - (dst_rect.y0 >> level)), src->inq_pixel(sx0, y),
                    std::size_t(sx1 - sx0) * std::size_t(bpp));
}

void B3HairTexture::rendering_finished(ZGeneralPixelMap*, ZIntRect, ZIntRect, int, B3RenderHints)
{
    render_source = nullptr;
}

void B3HairTexture::clear_caches()
{
    // Only derived data goes; work stays, so the next render can rebuild the pyramid.
    pyramid.reset();
    render_source = nullptr;
}
