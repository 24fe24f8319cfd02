// BGFlatColorLayer: one colour (sRGB, with alpha) over the whole layer,
// converted to the destination's profile when painted and blended with
// weight alpha x opacity.
#pragma once

#include "Beautifier/Background/BGLayer.h"
#include "ZLibrary/Image/ZRGBColour.h"

class BGFlatColorLayer : public BGLayer
{
public:
    explicit BGFlatColorLayer(KYBackground* owner) : BGLayer(owner) {}

    type_t inq_type() const override { return type_flat_color; }
    std::shared_ptr<BGLayer> clone() const override;
    // The opacity alone decides; the colour's alpha does not matter.
    bool find_if_opaque(const ZRect& rect) override;
    void composite(ZGeneralPixelMap* dest, std::shared_ptr<const ZICC> icc,
                   const ZRect& rect) const override;
    std::shared_ptr<ZGeneralPixelMap> make_image(int w, int h, int bytes_per_sample,
                                                 std::shared_ptr<const ZICC> icc,
                                                 const ZRect& rect) const override;
    // "BC": the colour.
    bool read_attributes(const MultiTypeKeyVals& record) override;
    void write_attributes(MultiTypeKeyVals& record) const override;

    const ZRGBColour& inq_color() const { return colour; }
    void set_color(const ZRGBColour& c);

private:
    ZRGBColour colour;
};
