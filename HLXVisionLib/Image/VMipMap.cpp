/*
 * Cuts regions out of a large picture by reading a reduced level of a pyramid instead of the full
 * picture. An object either wraps a pyramid made elsewhere or builds its own over a pixel map it
 * keeps in base. A cut-out takes level-0 coordinates, picks a level from the region's extent and
 * the output size, scales the region by the same power of two and leaves the pixel work to VImage.
 * Without a pyramid the queries give 0, null or an empty image.
 */
#include "HLXVisionLib/Image/VMipMap.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// The smallest k >= 0 with extent / 2^(k+1) < size; at most 62.
int level_for(double extent, double size)
{
    int k = 0;
    while (k < 62 && !(extent / std::ldexp(1.0, k + 1) < size))
        ++k;
    return k;
}

}  // namespace

VMipMap::VMipMap(ZMipMap* p) : owning(false), pyramid(p), base(nullptr) {}

VMipMap::VMipMap(VImage& image) : owning(true)
{
    base = image.to_new_z_general_pixel_map(false, true);
    pyramid = new ZMipMap(base, true, false);
}

VMipMap::VMipMap(VArray& array) : owning(true)
{
    base = array.to_new_z_general_pixel_map(false, true);
    pyramid = new ZMipMap(base, true, false);
}

VMipMap::VMipMap(const ZGeneralPixelMap& map) : owning(true)
{
    base = new ZGeneralPixelMap(map);
    pyramid = new ZMipMap(base, true, false);
}

// The pyramid goes before the map it was built over. For a wrapped pyramid base is null, so
// deleting it does nothing.
VMipMap::~VMipMap()
{
    if (owning)
        delete pyramid;
    delete base;
}

int VMipMap::inq_no_levels() const
{
    return pyramid ? pyramid->inq_no_levels() : 0;
}

const ZGeneralPixelMap* VMipMap::inq_z_general_pixmap(int level)
{
    return pyramid ? pyramid->inq_pixmap(level) : nullptr;
}

VImage VMipMap::inq_image(int level)
{
    const ZGeneralPixelMap* map = inq_z_general_pixmap(level);
    return map ? VImage(*map) : VImage();
}

int VMipMap::inq_width() const
{
    return pyramid ? pyramid->inq_width() : 0;
}

int VMipMap::inq_height() const
{
    return pyramid ? pyramid->inq_height() : 0;
}

int VMipMap::inq_level_for_extent(double m, int size) const
{
    const int k = level_for(m, size);
    // The order of the clamps matters: with no levels the inner one gives -1 and the outer one
    // brings it back to 0.
    return std::max(0, std::min(k, inq_no_levels() - 1));
}

VImage VMipMap::inq_cut_out_rect(const VRect& rect, int size)
{
    if (size <= 0) {
        VWarn("VMipMap::inq_cut_out_rect -- the output size must be positive\n");
        return VImage();
    }
    // Written as a negated comparison so that a NaN width is refused too.
    if (!(rect.width > 0) || !std::isfinite(rect.width) || !std::isfinite(rect.height) ||
        !std::isfinite(rect.center.x) || !std::isfinite(rect.center.y) || !std::isfinite(rect.angle)) {
        VWarn("VMipMap::inq_cut_out_rect -- the region has no width\n");
        return VImage();
    }
    if (pyramid == nullptr || inq_no_levels() <= 0)
        return VImage();
    const double W = inq_width(), H = inq_height();
    // The region is clipped to the picture, so its level follows from the part that has pixels. A
    // region wholly outside gives a negative extent and hence level 0.
    const double x0 = std::max(0.0, rect.inq_min_x()), x1 = std::min(W - 1, rect.inq_max_x());
    const double y0 = std::max(0.0, rect.inq_min_y()), y1 = std::min(H - 1, rect.inq_max_y());
    const int m = VCeil(std::max(x1 - x0, y1 - y0));
    // A level beyond the last is read from the last, and the region scaled
    // for the level that is read.
    const int level = inq_level_for_extent(m, size);
    const double s = std::ldexp(1.0, -level);
    // Size and centre are scaled separately and both must be, since the centre is in level-0
    // coordinates as well.
    VRect scaled = rect.inq_rescale_height_width(s);
    scaled.center = VPoint2D(rect.center.x * s, rect.center.y * s);
    // The row count comes from the region as given, not from the clipped part. 1000 x 600 at size
    // 256 gives 153.6, cut to 153 rows.
    const double rows_out = std::trunc(rect.height * size / rect.width);
    if (!(rows_out >= 1 && rows_out < 2147483647.0)) {
        VWarn("VMipMap::inq_cut_out_rect -- the region gives no rows\n");
        return VImage();
    }

    // For an upright region only the part of the level under it (with a
    // margin) is converted; the level's own borders are kept where the
    // region reaches them, so the pixels are those of the whole level. A
    // turned region is resampled from the whole level.
    const ZGeneralPixelMap* map = inq_z_general_pixmap(level);
    if (map == nullptr)
        return VImage();
    const int lw = map->inq_width(), lh = map->inq_height();
    const double margin = 2;
    const double lo_x = std::floor(scaled.inq_min_x()) - margin, hi_x = std::ceil(scaled.inq_max_x()) + margin;
    const double lo_y = std::floor(scaled.inq_min_y()) - margin, hi_y = std::ceil(scaled.inq_max_y()) + margin;
    // The window is clamped as a double before the cast, so a far-off region cannot overflow the
    // int. The upper ends are exclusive: on a level 1000 wide, a region from 100.4 to 300.2 gives
    // columns 98 up to but not including 303.
    const int wx0 = static_cast<int>(std::max(0.0, std::min<double>(lw, lo_x)));
    const int wx1 = static_cast<int>(std::max(0.0, std::min<double>(lw, hi_x)));
    const int wy0 = static_cast<int>(std::max(0.0, std::min<double>(lh, lo_y)));
    const int wy1 = static_cast<int>(std::max(0.0, std::min<double>(lh, hi_y)));
    VImage cut;
    if (scaled.angle == 0 && wx1 > wx0 && wy1 > wy0 && !(wx0 == 0 && wy0 == 0 && wx1 == lw && wy1 == lh)) {
        // Map rows run bottom-up: image rows wy0..wy1 are map rows
        // lh - wy1 .. lh - wy0.
        const ZGeneralPixelMap window(map, ZIntRect(ZIntVector2(wx0, lh - wy1), wx1 - wx0, wy1 - wy0));
        // The window's top left pixel is now the origin, so the centre moves by the window's
        // offset while size and angle stay. No vertical flip is needed here, as it was done when
        // the window was taken.
        VRect local = scaled;
        local.center = VPoint2D(scaled.center.x - wx0, scaled.center.y - wy0);
        cut = VImage(window).inq_cut_out_rect(local);
    } else {
        cut = VImage(*map).inq_cut_out_rect(scaled);
    }
    // The cut still has the level's resolution; this step brings it to the exact output size, and
    // enlarges it when the region has fewer pixels than asked for.
    return cut.inq_resize(size, rows_out);
}

VImage VMipMap::inq_cut_out_quad(const VQuad& quad, int w, int h) const
{
    if (w <= 0 || h <= 0) {
        VWarn("VMipMap::inq_cut_out_quad -- the output size must be positive\n");
        return VImage();
    }
    if (pyramid == nullptr || inq_no_levels() <= 0)
        return VImage();
    const double height = quad.inq_bottommost() - quad.inq_topmost();
    const double width = quad.inq_rightmost() - quad.inq_leftmost();
    int k = 0;
    // Stops as soon as one of the two extents is low enough. A quad spanning 2000 x 600 for a 256
    // x 256 output stops at k = 1, where the height gives 150, although the width still gives 500.
    // The extents are not clipped to the picture.
    while (k < 62 && !(height / std::ldexp(1.0, k + 1) < h || width / std::ldexp(1.0, k + 1) < w))
        ++k;
    const int level = std::max(0, std::min(k, inq_no_levels() - 1));
    const ZGeneralPixelMap* map = pyramid->inq_pixmap(level);
    if (map == nullptr)
        return VImage();
    return VImage(*map).inq_cut_out_quad(quad.inq_rescale(std::ldexp(1.0, -level)), w, h);
}

}  // namespace HLXVisionLib
