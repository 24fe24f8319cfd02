/*
 * Fills a map with one stored colour, blended by the layer's opacity. composite ignores the
 * rectangle, since the colour is the same everywhere on the canvas.
 */
#include "Beautifier/Background/BGFlatColorLayer.h"

#include "Beautifier/Background/MultiTypeKeyVals.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"

std::shared_ptr<BGLayer> BGFlatColorLayer::clone() const { return std::make_shared<BGFlatColorLayer>(*this); }

bool BGFlatColorLayer::find_if_opaque(const ZRect&) { return is_opacity_opaque(); }

void BGFlatColorLayer::composite(ZGeneralPixelMap* dest, std::shared_ptr<const ZICC> icc, const ZRect&) const
{
    if (dest == nullptr || dest->inq_is_empty())
        return;
    // Converts a copy, so the stored colour stays sRGB and painting again, or into another
    // profile, starts from the same value.
    ZRGBColour c = colour;
    ZColorConvertor::transform(c, ZICC::get_srgb(), icc);
    dest->composite(c, opacity);
}

std::shared_ptr<ZGeneralPixelMap> BGFlatColorLayer::make_image(int w, int h, int bytes_per_sample,
                                                               std::shared_ptr<const ZICC> icc,
                                                               const ZRect& rect) const
{
    return make_image_using_composite(w, h, bytes_per_sample, icc, rect);
}

// The key must stay the one write_attributes uses, or a written record no longer reads back.
bool BGFlatColorLayer::read_attributes(const MultiTypeKeyVals& record)
{
    return record.find_keyval("BC", &colour);
}

void BGFlatColorLayer::write_attributes(MultiTypeKeyVals& record) const { record.add("BC", colour); }

void BGFlatColorLayer::set_color(const ZRGBColour& c)
{
    colour = c;
    mark_changed();
}
