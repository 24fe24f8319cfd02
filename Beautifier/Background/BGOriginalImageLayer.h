// BGOriginalImageLayer: one part of the original photograph, drawn from the
// owner's unmixed images: part 0 the background (the unmixed background
// image), part 1 the person (the unmixed foreground through the owner's
// alpha mask). The unmixed images are sRGB; they are converted to the
// destination's profile when one is given. The layer is always drawn at
// full strength (its opacity is not used), has no attributes and is not
// read back from a stream.
#pragma once

#include "Beautifier/Background/BGLayer.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

class BGOriginalImageLayer : public BGLayer
{
public:
    enum part_t : int { part_background = 0, part_foreground = 1 };

    BGOriginalImageLayer(KYBackground* owner, const ZSize& size, part_t part)
        : BGLayer(owner), part(part), size(size)
    {
    }

    type_t inq_type() const override { return type_original_image; }
    std::shared_ptr<BGLayer> clone() const override;
    // The person part: false. The background part: whether the photograph
    // covers rect.
    bool find_if_opaque(const ZRect& rect) override;
    void composite(ZGeneralPixelMap* dest, std::shared_ptr<const ZICC> icc,
                   const ZRect& rect) const override;
    std::shared_ptr<ZGeneralPixelMap> make_image(int w, int h, int bytes_per_sample,
                                                 std::shared_ptr<const ZICC> icc,
                                                 const ZRect& rect) const override;
    bool read_attributes(const MultiTypeKeyVals&) override { return true; }
    void write_attributes(MultiTypeKeyVals&) const override {}

    part_t inq_part() const { return part; }
    // Stores only (no change marked).
    void set_part(part_t p) { part = p; }
    ZSize inq_size() const { return size; }

    // An sRGB picture of the model as drawn into a map of format: the
    // stored one itself when nothing about it changes, otherwise a copy
    // converted to icc (when given) and to the format's depth, with the mask
    // (when given) as its alpha.
    static std::shared_ptr<const ZGeneralPixelMap> s_prepared_source(
        const std::shared_ptr<ZGeneralPixelMap>& stored, const std::shared_ptr<const ZICC>& icc,
        zpixelformat_t format, const ZGeneralPixelMap* mask);
    // The picture into dest through to_dest (picture pixels to dest
    // pixels): composited over dest (over) or copied into it, warped with
    // the bilinear sampler (sampling flags 9).
    static void s_draw(ZGeneralPixelMap* dest, const std::shared_ptr<const ZGeneralPixelMap>& source,
                       const ZTransform2& to_dest, bool over);
    // The transform is a shift by whole pixels (tx, ty) and nothing else.
    static bool s_whole_pixel_shift(const ZTransform2& t, int* tx, int* ty);

private:
    part_t part;
    ZSize size;
};
