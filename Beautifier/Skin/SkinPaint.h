// SkinPaint: one of the engine's four skin paints (face shape, highlighter,
// dimension, grease), in its least form.
//
// A paint is "<name>.png" of the makeup folder: a grey map (a colour file is
// taken as grey) drawn in the face template's frame. load_paint reads it
// and makes the warped paint, a grey map of the destination's size;
// warp_paint carries the paint, band by band, from the template points to
// the face's landmark points through the template triangles (B3PixelOps's
// mesh warp, bilinear; outside the triangles the warped paint is 0).
//
// Rectangles are in the pixels of the render level: dest is the rectangle
// the destination maps cover (their pixel (0, 0) at dest's bottom-left),
// band the rows to process. Points are at full resolution (the warp carries
// the landmarks to the level). The appliers, per pixel of the band with
// weight t = paint / 255 * mask / full * strength, held to 0..1:
// - apply_paint pulls each colour channel k of the RGB map toward
//   c_k * full: v + (c_k full - v) t;
// - apply_grease lowers the saturation (byte 1 of the work HSV map):
//   s - s t; apply_grease_v raises the value: v + (full - v) t;
// each rounded to nearest (halves up). full is 255, or 65535 for 16-bit
// maps (the 16-bit value of an HSV map in bytes 2 and 3). Without a warped
// paint, or with maps that do not cover dest, nothing changes.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Geometry/ZIntRect.h"

#include <QString>

#include <memory>

class B3PixelOps;
class ZGeneralPixelMap;
class ZIntVector;
class ZVector;

class SkinPaint
{
public:
    SkinPaint();
    ~SkinPaint();
    SkinPaint(const SkinPaint&) = delete;
    SkinPaint& operator=(const SkinPaint&) = delete;

    const QString& inq_name() const { return name; }
    // A new name sets the reload flag.
    void set_name(const QString& new_name);
    bool inq_reload() const { return reload; }
    void set_reload(bool on) { reload = on; }

    // Reads the paint of the name from the folder and makes a warped paint
    // of width x height (0). A missing or unreadable file, an empty or
    // unsafe name ('/', '..') or a size below 1 leaves no paint (a warning).
    // Clears the reload flag.
    bool load_paint(int width, int height, const ZFileLocation& folder);
    void unload_paint();
    bool inq_has_paint() const { return paint != nullptr; }
    const ZGeneralPixelMap* inq_paint() const { return paint.get(); }
    const ZGeneralPixelMap* inq_warped() const { return warped; }
    int inq_warped_width() const;
    int inq_warped_height() const;

    void warp_paint(B3PixelOps* ops, const ZVector& paint_points, const ZVector& landmark_points,
                    const ZIntVector& triangles, ZIntRect& band, ZIntRect& dest, int level);
    void apply_paint(ZGeneralPixelMap* rgb, ZGeneralPixelMap* skin_mask, ZIntRect& band, ZIntRect& dest, double c0,
                     double c1, double c2, double strength);
    void apply_grease(ZGeneralPixelMap* modeled_hsv, ZGeneralPixelMap* work_hsv, ZGeneralPixelMap* skin_mask,
                      ZIntRect& band, ZIntRect& dest, double strength);
    void apply_grease_v(ZGeneralPixelMap* modeled_hsv, ZGeneralPixelMap* work_hsv, ZGeneralPixelMap* skin_mask,
                        ZIntRect& band, ZIntRect& dest, double strength);

private:
    // The band cut to dest and the maps, in map pixels; false when empty.
    bool local_area(const ZGeneralPixelMap* map, const ZGeneralPixelMap* mask, const ZIntRect& band,
                    const ZIntRect& dest, int* x0, int* y0, int* x1, int* y1) const;
    // The weight t at map pixel (x, y).
    double weight(const ZGeneralPixelMap* mask, int x, int y, double strength) const;
    template <class F> void grease(ZGeneralPixelMap* work_hsv, ZGeneralPixelMap* skin_mask, ZIntRect& band,
                                   ZIntRect& dest, double strength, F change);

    QString name;
    bool reload = true;
    std::unique_ptr<ZGeneralPixelMap> paint;
    ZGeneralPixelMap* warped = nullptr;  // owned; a raw pointer for the warp's interface
};
