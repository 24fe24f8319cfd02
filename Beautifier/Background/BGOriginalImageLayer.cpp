#include "Beautifier/Background/BGOriginalImageLayer.h"

#include "Beautifier/Background/KYBackground.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZMipMap.h"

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
    const std::shared_ptr<const ZGeneralPixelMap> source =
        s_prepared_source(stored, icc, dest->inq_pixelformat(), part == part_foreground ? mask.get() : nullptr);
    ZGeneralPixelMap temp(dest->inq_width(), dest->inq_height(), dest->inq_pixelformat());
    temp.clear();
    ZMipMap mip(source, true, false);
    temp.set_flags(9);
    temp.copy(&mip, get_canvas_to_dest_image_transform(rect, dest->inq_width(), dest->inq_height()) *
                        owner->inq_original_to_canvas());
    dest->composite(&temp, 1.0);
}

std::shared_ptr<ZGeneralPixelMap> BGOriginalImageLayer::make_image(int w, int h, int bytes_per_sample,
                                                                   std::shared_ptr<const ZICC> icc,
                                                                   const ZRect& rect) const
{
    return make_image_using_composite(w, h, bytes_per_sample, icc, rect);
}
