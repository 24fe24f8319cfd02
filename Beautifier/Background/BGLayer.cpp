/*
 * Holds what all kinds of background layer share: opacity, change notices to the owning model,
 * rendering a layer alone into a new map, canvas geometry and the stream record. Painting and the
 * kind's own keys come from the virtual methods composite, read_attributes and write_attributes.
 * Both readers work in the same order: pick the type, let BGLayerFactory build a default layer,
 * then fill it from the record, and drop it if an attribute is missing.
 */
#include "Beautifier/Background/BGLayer.h"

#include <algorithm>

#include "Beautifier/Background/BGLayerFactory.h"
#include "Beautifier/Background/KYBackground.h"
#include "Beautifier/Background/MultiTypeKeyVals.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZQuad.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

void BGLayer::set_opacity(double value)
{
    opacity = value;
    mark_changed();
}

bool BGLayer::inq_writes_every_sample(const ZGeneralPixelMap&, const ZRect&) const { return false; }

// Within 1/512 of full strength, an 8-bit sample is off by less than half a level (255 / 512 =
// 0.498), so the layer counts as opaque.
bool BGLayer::is_opacity_opaque() const { return opacity >= 511.0 / 512.0; }

bool BGLayer::is_opacity_transparent() const { return opacity <= 1.0 / 512.0; }

ZSize BGLayer::inq_original_image_size() const
{
    return owner != nullptr ? owner->inq_original_image_size() : ZSize();
}

void BGLayer::mark_changed() const
{
    if (owner != nullptr)
        owner->set_changed();
}

std::shared_ptr<ZGeneralPixelMap> BGLayer::make_image_using_composite(int w, int h, int bytes_per_sample,
                                                                      std::shared_ptr<const ZICC> icc,
                                                                      const ZRect& rect) const
{
    if (w < 1 || h < 1 || (bytes_per_sample != 1 && bytes_per_sample != 2)) {
        VWarn("BGLayer::make_image_using_composite -- a map of %d x %d pixels and %d bytes per sample "
              "cannot be made; no image\n",
              w, h, bytes_per_sample);
        return nullptr;
    }
    auto map = std::make_shared<ZGeneralPixelMap>(w, h, ZGeneralPixelMap::rgba_pixelformat(bytes_per_sample));
    // composite paints over what the map already holds, so the map has to start cleared for the
    // layer to appear alone.
    map->clear();
    composite(map.get(), icc, rect);
    return map;
}

ZTransform2 BGLayer::get_canvas_to_dest_image_transform(const ZRect& rect, int w, int h)
{
    ZTransform2 t;
    // The scale comes from the heights, for example 0.5 for a rectangle 200 high on a map of 100
    // rows, so a zero height has no usable scale.
    if (!(rect.inq_height() != 0.0))
        return t;
    t.rect_transform(rect, ZRect(ZVector2(0.0, 0.0), double(w), double(h)));
    return t;
}

bool BGLayer::inq_image_covers_bounds(const ZSize& size, const ZTransform2& image_to_canvas, const ZRect& rect)
{
    // A transform of scale 0 has no inverse.
    if (!(image_to_canvas.s != 0.0))
        return false;
    const ZTransform2 canvas_to_image = image_to_canvas.get_inverse();
    // All four corners are needed because the transform may rotate: two opposite corners would
    // then not span the bounding box.
    const ZVector2 corners[4] = {canvas_to_image * ZVector2(rect.x0, rect.y0),
                                 canvas_to_image * ZVector2(rect.x1, rect.y0),
                                 canvas_to_image * ZVector2(rect.x1, rect.y1),
                                 canvas_to_image * ZVector2(rect.x0, rect.y1)};
    const ZRect bounds(4, corners);
    const ZIntRect rounded = ZIntRect::roundoff(bounds);
    return ZIntRect(ZIntVector2(0, 0), size.width, size.height).inq_contains(rounded);
}

unsigned char BGLayer::s_type_code(type_t type)
{
    switch (type) {
    case type_flat_color:
        return 'F';
    case type_gradient_color:
        return 'G';
    case type_image:
        return 'I';
    default:
        return 0;
    }
}

void BGLayer::write(ZWStream& out) const
{
    MultiTypeKeyVals record;
    record.add("TC", s_type_code(inq_type()));
    record.add("OP", opacity);
    write_attributes(record);
    record.write(out);
}

std::shared_ptr<BGLayer> BGLayer::read(ZRStream& in, int length, KYBackground* owner)
{
    MultiTypeKeyVals record;
    if (record.read(in, length) != 0)
        return nullptr;
    unsigned char code = 0;
    if (!record.find_keyval("TC", &code))
        return nullptr;
    type_t type = type_none;
    // Inverts s_type_code by trying each readable type, so writer and reader share one table. Code
    // 0 matches none of them and leaves type_none.
    for (type_t t : {type_flat_color, type_gradient_color, type_image})
        if (code == s_type_code(t))
            type = t;
    if (type == type_none)
        return nullptr;
    std::shared_ptr<BGLayer> layer = BGLayerFactory::make_bglayer(type, owner);
    double op = 1.0;
    // The opacity key is optional; a record without it keeps the layer's default.
    if (record.find_keyval("OP", &op))
        layer->set_opacity(op);
    if (!layer->read_attributes(record))
        return nullptr;
    return layer;
}

std::shared_ptr<BGLayer> BGLayer::read_v17_bglayer(const MultiTypeKeyVals& record, KYBackground* owner)
{
    unsigned char rt = 0;
    if (!record.find_keyval("RT", &rt))
        return nullptr;
    // The old codes are numbered differently from type_t (1 is type_image, whose value is 3), so
    // they must be mapped and cannot be cast. This function looks up no opacity key.
    type_t type = type_none;
    if (rt == 1)
        type = type_image;
    else if (rt == 2)
        type = type_flat_color;
    else if (rt == 3)
        type = type_gradient_color;
    else
        return nullptr;
    std::shared_ptr<BGLayer> layer = BGLayerFactory::make_bglayer(type, owner);
    if (!layer->read_attributes(record))
        return nullptr;
    return layer;
}
