// ZColorConvertor: converts pixel maps, QImage rectangles, colours and
// colour vectors between ICC profiles, to sRGB or to the main display's
// profile. It does no colour arithmetic: it decides whether a conversion is
// attempted and passes it to the one installed engine. With no engine
// installed (the start-up state) every operation is a pass-through.
//
// Profiles are shared pointers: an empty pointer means "no profile", a
// pointer to a null ZICC means sRGB.
//  - transform / transform_to_monitor skip the engine when from is empty and
//    to is empty or null;
//  - transform_to_srgb skips it when from is empty;
//  - get_transformed returns its input only when from and to are the very
//    same null profile; otherwise it converts and returns a deep copy.
// The engine slot is a plain process-wide pointer without a lock.
#pragma once

#include <memory>

#include "ZLibrary/Image/ZColorConvertorEngineBase.h"

class QImage;
class QRect;
class ZICC;
class ZGeneralPixelMap;
class ZRGBColour;
class ZVector;

class ZColorConvertor
{
public:
    typedef std::shared_ptr<ZICC const> icc_ptr;

    ZColorConvertor() = delete;

    // Installs engine; the previous engine ends up in the argument and is
    // destroyed with it.
    static void set_engine(std::unique_ptr<ZColorConvertorEngineBase> engine);
    static ZColorConvertorEngineBase* inq_engine();

    static bool inq_transform_needed(const icc_ptr& from, const icc_ptr& to);

    static std::shared_ptr<ZGeneralPixelMap const>
    get_transformed(std::shared_ptr<ZGeneralPixelMap const> map, const icc_ptr& from,
                    const icc_ptr& to);
    static std::shared_ptr<ZGeneralPixelMap const>
    get_transformed_to_monitor(std::shared_ptr<ZGeneralPixelMap const> map, const icc_ptr& from);
    static std::shared_ptr<ZGeneralPixelMap const>
    get_transformed_to_srgb(std::shared_ptr<ZGeneralPixelMap const> map, const icc_ptr& from);

    static void transform(ZGeneralPixelMap& map, const icc_ptr& from, const icc_ptr& to);
    static void transform_to_monitor(ZGeneralPixelMap& map, const icc_ptr& from);
    static void transform_to_srgb(ZGeneralPixelMap& map, const icc_ptr& from);

    // A rectangle of the image (a null rectangle: all of it), converted in
    // the image's own pixels. Formats without a pixel-map counterpart are
    // left alone. An image that shares its pixels with copies is detached
    // first, so the copies keep their values.
    static void transform(QImage& image, const icc_ptr& from, const icc_ptr& to, const QRect& rect);
    static void transform_to_monitor(QImage& image, const icc_ptr& from, const QRect& rect);
    static void transform_to_srgb(QImage& image, const icc_ptr& from, const QRect& rect);

    static void transform(ZRGBColour& colour, const icc_ptr& from, const icc_ptr& to);
    static void transform_to_monitor(ZRGBColour& colour, const icc_ptr& from);
    static void transform_to_srgb(ZRGBColour& colour, const icc_ptr& from);

    static void transform(ZVector& values, const icc_ptr& from, const icc_ptr& to);
    static void transform_to_monitor(ZVector& values, const icc_ptr& from);
    static void transform_to_srgb(ZVector& values, const icc_ptr& from);

private:
    // Whether transform / transform_to_monitor pass (from, to) on.
    static bool engine_wanted(const icc_ptr& from, const icc_ptr& to);
};
