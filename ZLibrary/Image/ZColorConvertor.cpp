/*
 * Decides for each request whether a colour conversion is worth attempting and hands it to the
 * single installed engine, doing no arithmetic itself. The overloads for maps, images, colours and
 * vectors repeat one pattern: fetch the engine, test the profiles, then call the engine on the
 * caller's object. The monitor variants fetch the display profile and go on through the general
 * function, while most sRGB variants call the engine directly with a null profile as target. State
 * is limited to the engine slot, shared by the whole process.
 */
#include "ZLibrary/Image/ZColorConvertor.h"

#include <QImage>
#include <QRect>

#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZQImageFuncs.h"
#include "ZLibrary/Image/ZRGBColour.h"

namespace {

// A function-local static is built on first use, so set_engine works even when called from another
// file's static initialiser.
std::unique_ptr<ZColorConvertorEngineBase>& engine_slot()
{
    static std::unique_ptr<ZColorConvertorEngineBase> slot;
    return slot;
}

// The pointer is non-empty but its ZICC is null: the engine is told "sRGB" rather than "no
// profile".
ZColorConvertor::icc_ptr new_null_profile()
{
    return std::make_shared<ZICC const>();
}

ZColorConvertor::icc_ptr monitor_profile()
{
    return ZICC::get_default_monitor_profile();
}

}  // namespace

void ZColorConvertor::set_engine(std::unique_ptr<ZColorConvertorEngineBase> engine)
{
    // After the swap the parameter owns the previous engine, which dies with it. Raw pointers
    // obtained earlier from inq_engine dangle from then on. Passing an empty pointer brings back
    // the pass-through state.
    engine_slot().swap(engine);
}

ZColorConvertorEngineBase* ZColorConvertor::inq_engine()
{
    return engine_slot().get();
}

bool ZColorConvertor::engine_wanted(const icc_ptr& from, const icc_ptr& to)
{
    // An empty source with an empty or null target is refused. An empty source with a real target
    // profile passes, and so does a set source with an empty target; the engine then decides what
    // the empty pointer means.
    if (!from && (!to || to->inq_is_null()))
        return false;
    return true;
}

bool ZColorConvertor::inq_transform_needed(const icc_ptr& from, const icc_ptr& to)
{
    ZColorConvertorEngineBase* e = inq_engine();
    return e ? e->inq_transform_needed(from, to) : false;
}

// --- pixel maps -------------------------------------------------------------

std::shared_ptr<ZGeneralPixelMap const>
ZColorConvertor::get_transformed(std::shared_ptr<ZGeneralPixelMap const> map, const icc_ptr& from,
                                 const icc_ptr& to)
{
    ZColorConvertorEngineBase* e = inq_engine();
    if (!e || !map)
        return map;
    // This compares addresses, not profiles: two separate null ZICC objects do not match here and
    // still lead to a copy.
    if (from.get() == to.get() && from && from->inq_is_null())
        return map;
    // The input is const and may be shared with other holders, so the engine, which converts in
    // place, works on a copy.
    auto copy = std::make_shared<ZGeneralPixelMap>(*map);
    e->transform(*copy, from, to);
    return copy;
}

std::shared_ptr<ZGeneralPixelMap const>
ZColorConvertor::get_transformed_to_monitor(std::shared_ptr<ZGeneralPixelMap const> map,
                                            const icc_ptr& from)
{
    // Testing for an engine first spares the monitor profile lookup when the map would be returned
    // as it is anyway.
    if (!inq_engine())
        return map;
    return get_transformed(std::move(map), from, monitor_profile());
}

std::shared_ptr<ZGeneralPixelMap const>
ZColorConvertor::get_transformed_to_srgb(std::shared_ptr<ZGeneralPixelMap const> map,
                                         const icc_ptr& from)
{
    if (!inq_engine())
        return map;
    return get_transformed(std::move(map), from, ZICC::get_srgb());
}

void ZColorConvertor::transform(ZGeneralPixelMap& map, const icc_ptr& from, const icc_ptr& to)
{
    ZColorConvertorEngineBase* e = inq_engine();
    if (e && engine_wanted(from, to))
        e->transform(map, from, to);
}

void ZColorConvertor::transform_to_monitor(ZGeneralPixelMap& map, const icc_ptr& from)
{
    if (inq_engine())
        transform(map, from, monitor_profile());
}

void ZColorConvertor::transform_to_srgb(ZGeneralPixelMap& map, const icc_ptr& from)
{
    ZColorConvertorEngineBase* e = inq_engine();
    // The target is a null profile, so engine_wanted would come down to this same test of from.
    if (e && from)
        e->transform(map, from, new_null_profile());
}

// --- QImage rectangles ------------------------------------------------------
// The wrap is made only once the engine is known to be called: wrapping for
// writing detaches a shared image, which costs a copy.

void ZColorConvertor::transform(QImage& image, const icc_ptr& from, const icc_ptr& to,
                                const QRect& rect)
{
    ZColorConvertorEngineBase* e = inq_engine();
    if (!e || !engine_wanted(from, to))
        return;
    ZGeneralPixelMap wrap = ZQImageFuncs::wrap(image, rect);
    // An empty wrap gives the engine no pixels to work on, so the image keeps its values.
    if (!wrap.inq_is_empty())
        e->transform(wrap, from, to);
}

void ZColorConvertor::transform_to_monitor(QImage& image, const icc_ptr& from, const QRect& rect)
{
    if (inq_engine())
        transform(image, from, monitor_profile(), rect);
}

void ZColorConvertor::transform_to_srgb(QImage& image, const icc_ptr& from, const QRect& rect)
{
    ZColorConvertorEngineBase* e = inq_engine();
    // Both tests come before the wrap, so a call that converts nothing does not detach the image.
    if (!e || !from)
        return;
    ZGeneralPixelMap wrap = ZQImageFuncs::wrap(image, rect);
    if (!wrap.inq_is_empty())
        e->transform(wrap, from, new_null_profile());
}

// --- colours ------------------------------------------------------------------

void ZColorConvertor::transform(ZRGBColour& colour, const icc_ptr& from, const icc_ptr& to)
{
    ZColorConvertorEngineBase* e = inq_engine();
    if (e && engine_wanted(from, to))
        e->transform(colour, from, to);
}

void ZColorConvertor::transform_to_monitor(ZRGBColour& colour, const icc_ptr& from)
{
    if (inq_engine())
        transform(colour, from, monitor_profile());
}

void ZColorConvertor::transform_to_srgb(ZRGBColour& colour, const icc_ptr& from)
{
    ZColorConvertorEngineBase* e = inq_engine();
    if (e && from)
        e->transform(colour, from, new_null_profile());
}

// --- vectors ------------------------------------------------------------------

void ZColorConvertor::transform(ZVector& values, const icc_ptr& from, const icc_ptr& to)
{
    ZColorConvertorEngineBase* e = inq_engine();
    if (e && engine_wanted(from, to))
        e->transform(values, from, to);
}

void ZColorConvertor::transform_to_monitor(ZVector& values, const icc_ptr& from)
{
    if (inq_engine())
        transform(values, from, monitor_profile());
}

void ZColorConvertor::transform_to_srgb(ZVector& values, const icc_ptr& from)
{
    ZColorConvertorEngineBase* e = inq_engine();
    if (e && from)
        e->transform(values, from, new_null_profile());
}
