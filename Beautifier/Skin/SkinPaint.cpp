/*
 * Loads a grey paint map, warps it onto the face and blends it into colour or HSV maps through the
 * skin mask. The order is load_paint, then warp_paint for a band, then an applier for that band,
 * since the appliers read only the warped map. They share local_area for the pixel range and
 * weight for the blend factor. The pixel loops write only to the target map, and pixels of weight
 * 0 are left untouched.
 */
#include "Beautifier/Skin/SkinPaint.h"

#include "Beautifier/PixelOps/B3PixelOps.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZFileSystem.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZPngImageReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Copied bytewise because p is a byte pointer, and reading through a cast pointer would break the
// alignment and aliasing rules.
inline unsigned get16(const unsigned char* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void put16(unsigned char* p, unsigned v)
{
    const std::uint16_t w = std::uint16_t(v);
    std::memcpy(p, &w, 2);
}

// Rounds halves up and holds the result to 0..full, so the casts to 8 or 16 bits cannot wrap. The
// value must not be NaN; the callers replace non-finite input before they blend.
inline unsigned nearest(double v, unsigned full)
{
    const double r = std::floor(v + 0.5);
    return r <= 0 ? 0u : (r >= full ? full : unsigned(r));
}

}  // namespace

SkinPaint::SkinPaint() = default;

SkinPaint::~SkinPaint()
{
    delete warped;
}

void SkinPaint::set_name(const QString& new_name)
{
    if (new_name != name)
        reload = true;
    name = new_name;
}

int SkinPaint::inq_warped_width() const
{
    return warped ? warped->inq_width() : 0;
}

int SkinPaint::inq_warped_height() const
{
    return warped ? warped->inq_height() : 0;
}

void SkinPaint::unload_paint()
{
    paint.reset();
    delete warped;
    warped = nullptr;
}

bool SkinPaint::load_paint(int width, int height, const ZFileLocation& folder)
{
    // The old paint goes before the checks, and the reload flag with it, so a failed load leaves
    // neither the previous paint nor a set flag behind.
    unload_paint();
    reload = false;
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || name.contains(QLatin1String("..")) ||
        width < 1 || height < 1) {
        VWarn("SkinPaint::load_paint -- paint \"%s\" at %d x %d cannot be loaded\n", name.toUtf8().constData(), width,
              height);
        return false;
    }
    ZFileLocation location = folder;
    location.set_filename_q(name + QStringLiteral(".png"));
    if (!ZFileSystem::inq_exists(location)) {
        VWarn("SkinPaint::load_paint -- no paint file %ls\n", static_cast<const wchar_t*>(location.inq_path()));
        return false;
    }
    std::unique_ptr<ZGeneralPixelMap> read;
    try {
        ZPngImageReader reader(location);
        read.reset(reader.read_image_general(0, 0));
    } catch (...) {
        VWarn("SkinPaint::load_paint -- paint file %ls cannot be read\n", static_cast<const wchar_t*>(location.inq_path()));
        return false;
    }
    if (!read || read->inq_is_empty())
        return false;
    // Brings other formats down to 8-bit grey in two steps: colour to grey first, then 16 bits to
    // 8. The check after them refuses a map that neither step could bring there.
    if (read->inq_pixelformat() != zpf_y8 && read->inq_pixelformat() != zpf_y16)
        read->convert_rgba_to_y();
    if (read->inq_pixelformat() == zpf_y16)
        read->convert_to_8bps();
    if (read->inq_pixelformat() != zpf_y8)
        return false;
    paint = std::move(read);
    // Made only once the paint is accepted, so both maps exist or neither does. Cleared to 0, it
    // gives weight 0 until warp_paint has filled it.
    warped = new ZGeneralPixelMap(width, height, zpf_y8);
    warped->clear();
    return true;
}

void SkinPaint::warp_paint(B3PixelOps* ops, const ZVector& paint_points, const ZVector& landmark_points,
                           const ZIntVector& triangles, ZIntRect& band, ZIntRect& dest, int level)
{
    if (!ops || !paint || !warped || band.inq_is_empty() || dest.inq_is_empty())
        return;
    if (paint_points.inq_size() != landmark_points.inq_size() || triangles.inq_size() % 3 != 0) {
        VWarn("SkinPaint::warp_paint -- %d template points for %d landmarks\n", paint_points.inq_size(),
              landmark_points.inq_size());
        return;
    }
    // The band is cut to the part of dest that the warped map really covers, in render level
    // pixels; dest itself is passed on uncut, as it fixes where the map's pixel (0, 0) lies.
    ZIntRect area = band;
    area.x0 = std::max(area.x0, dest.x0);
    area.y0 = std::max(area.y0, dest.y0);
    area.x1 = std::min(area.x1, dest.x0 + warped->inq_width());
    area.y1 = std::min(area.y1, dest.y0 + warped->inq_height());
    if (area.x1 <= area.x0 || area.y1 <= area.y0)
        return;
    ops->warp(paint.get(), paint_points, warped, landmark_points, true, triangles, area, dest, 0, level, true, false,
              false, nullptr, ZIntVector2(0, 0), ZIntRect(), 0, Z8_Pixel_tag());
}

// Moves the band into map pixels and cuts it to the smallest of the three maps. With dest.y0 = 80
// and a band of 100 to 140 the rows are 20 to 60, or 20 to 50 if one map has only 50 rows. The
// outputs hold a usable range only when the answer is true.
bool SkinPaint::local_area(const ZGeneralPixelMap* map, const ZGeneralPixelMap* mask, const ZIntRect& band,
                           const ZIntRect& dest, int* x0, int* y0, int* x1, int* y1) const
{
    if (!warped || !map || !mask || band.inq_is_empty() || dest.inq_is_null())
        return false;
    *x0 = std::max(band.x0, dest.x0) - dest.x0;
    *y0 = std::max(band.y0, dest.y0) - dest.y0;
    *x1 = std::min({band.x1 - dest.x0, map->inq_width(), mask->inq_width(), warped->inq_width()});
    *y1 = std::min({band.y1 - dest.y0, map->inq_height(), mask->inq_height(), warped->inq_height()});
    return *x1 > *x0 && *y1 > *y0;
}

// Expects a grey mask and a pixel inside the range from local_area. Paint 128, a full mask and
// strength 0.5 give about 0.251; a strength that is not finite gives 0, so the pixel stays as it
// is.
double SkinPaint::weight(const ZGeneralPixelMap* mask, int x, int y, double strength) const
{
    const bool wide = mask->inq_pixelformat() == zpf_y16;
    const double m = wide ? get16(mask->inq_pixel(x, y)) / 65535.0 : mask->inq_pixel(x, y)[0] / 255.0;
    const double t = warped->inq_pixel(x, y)[0] / 255.0 * m * strength;
    return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
}

void SkinPaint::apply_paint(ZGeneralPixelMap* rgb, ZGeneralPixelMap* skin_mask, ZIntRect& band, ZIntRect& dest,
                            double c0, double c1, double c2, double strength)
{
    int x0, y0, x1, y1;
    if (!local_area(rgb, skin_mask, band, dest, &x0, &y0, &x1, &y1))
        return;
    const zpixelformat_t f = rgb->inq_pixelformat(), mf = skin_mask->inq_pixelformat();
    if ((f != zpf_bgra8 && f != zpf_bgra16) || (mf != zpf_y8 && mf != zpf_y16))
        return;
    const bool wide = f == zpf_bgra16;
    const unsigned full = wide ? 65535u : 255u;
    const double c[3] = {c0, c1, c2};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double t = weight(skin_mask, x, y, strength);
            if (t == 0.0)
                continue;
            unsigned char* p = rgb->inq_pixel(x, y);
            for (int k = 0; k < 3; ++k) {
                // The colour is held to 0..1 before scaling, with non-finite values taken as 0.
                // With c = 0.8 on 8 bits the target is 204, and v = 100 at t = 0.5 becomes 152.
                // The fourth channel is not touched.
                const double target = (std::isfinite(c[k]) ? std::clamp(c[k], 0.0, 1.0) : 0.0) * full;
                if (wide) {
                    const double v = get16(p + 2 * k);
                    put16(p + 2 * k, nearest(v + (target - v) * t, full));
                } else {
                    const double v = p[k];
                    p[k] = static_cast<unsigned char>(nearest(v + (target - v) * t, full));
                }
            }
        }
}

// Shared loop of both grease appliers: change gets the pixel's bytes, its weight and whether the
// format is zpf_bgrx8, which marks a 16-bit value in bytes 2 and 3. With zpf_bgra8 the value is
// byte 2 alone.
template <class F>
void SkinPaint::grease(ZGeneralPixelMap* work_hsv, ZGeneralPixelMap* skin_mask, ZIntRect& band, ZIntRect& dest,
                       double strength, F change)
{
    int x0, y0, x1, y1;
    if (!local_area(work_hsv, skin_mask, band, dest, &x0, &y0, &x1, &y1))
        return;
    const zpixelformat_t f = work_hsv->inq_pixelformat(), mf = skin_mask->inq_pixelformat();
    if ((f != zpf_bgra8 && f != zpf_bgrx8) || (mf != zpf_y8 && mf != zpf_y16))
        return;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double t = weight(skin_mask, x, y, strength);
            if (t != 0.0)
                change(work_hsv->inq_pixel(x, y), t, f == zpf_bgrx8);
        }
}

void SkinPaint::apply_grease(ZGeneralPixelMap*, ZGeneralPixelMap* work_hsv, ZGeneralPixelMap* skin_mask,
                             ZIntRect& band, ZIntRect& dest, double strength)
{
    // A full weight takes the saturation to 0; at t = 0.25 a saturation of 200 becomes 150.
    grease(work_hsv, skin_mask, band, dest, strength, [](unsigned char* p, double t, bool) {
        const double s = p[1];
        p[1] = static_cast<unsigned char>(nearest(s - s * t, 255));
    });
}

void SkinPaint::apply_grease_v(ZGeneralPixelMap*, ZGeneralPixelMap* work_hsv, ZGeneralPixelMap* skin_mask,
                               ZIntRect& band, ZIntRect& dest, double strength)
{
    grease(work_hsv, skin_mask, band, dest, strength, [](unsigned char* p, double t, bool wide) {
        if (wide) {
            const double v = get16(p + 2);
            put16(p + 2, nearest(v + (65535.0 - v) * t, 65535));
        } else {
            const double v = p[2];
            p[2] = static_cast<unsigned char>(nearest(v + (255.0 - v) * t, 255));
        }
    });
}
