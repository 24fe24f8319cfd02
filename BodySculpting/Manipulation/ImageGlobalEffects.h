// ImageGlobalEffects: the twelve whole-picture adjustments of one
// photograph. Ten of them recolour the picture through a colour swatch
// model fitted to the photograph once; grayscale and sepia tone the result.
//
//   ImageGlobalEffects effects(original);
//   effects.set_parameter_slider(adjustment_exposure, 0.75);
//   effects.adjust_image(original, target, VRect(*target));
//
// Stored as a project object: a 32-bit count (12) and that many 32-bit
// floats, the values of the adjustments in type order.
#pragma once

#include "BodySculpting/Manipulation/ImageGlobalEffectsParameters.h"
#include "ZLibrary/Geometry/ZIntRect.h"

#include <memory>

class SwatchInternal;
class ZGeneralPixelMap;
class ZRStream;
class ZWStream;

namespace HLXVisionLib {
class VRect;
}

namespace BodySculpting {

class ImageGlobalEffects
{
public:
    // Values 0, or copied from parameters; the swatch model works on one
    // picture and samples its swatches from image.
    explicit ImageGlobalEffects(const ZGeneralPixelMap* image);
    ImageGlobalEffects(const ZGeneralPixelMap* image, const ImageGlobalEffectsParameters& parameters);
    ~ImageGlobalEffects();
    ImageGlobalEffects(const ImageGlobalEffects&) = delete;
    ImageGlobalEffects& operator=(const ImageGlobalEffects&) = delete;

    void set_parameter_slider(AdjustmentType type, double s) { parameters.set_parameter_slider(type, s); }
    double inq_parameter_slider(AdjustmentType type) const { return parameters.inq_parameter_slider(type); }
    double inq_default_parameter_slider(AdjustmentType type) const
    {
        return parameters.inq_default_parameter_slider(type);
    }
    const ImageGlobalEffectsParameters& inq_parameters() const { return parameters; }
    ImageGlobalEffectsParameters& inq_parameters() { return parameters; }
    void set_parameters(const ImageGlobalEffectsParameters& p) { parameters = p; }

    // Adjusts rect (image coordinates, row 0 at the top; cut to the
    // picture) of source into the same place of target; the two may be one
    // map. Maps of different sizes warn and change nothing.
    void adjust_image(const ZGeneralPixelMap* source, ZGeneralPixelMap* target, const HLXVisionLib::VRect& rect);

    // The toning step alone, in place over rect (map rows, row 0 at the
    // bottom, inside the map): grayscale g and sepia s, each clipped to 0..1.
    static void tone(ZGeneralPixelMap* map, const ZIntRect& rect, double grayscale, double sepia);

    void write_to_stream(ZWStream& stream) const;
    // Reads the count and that many values (values beyond the twelfth are
    // read and ignored); a negative count reads none, and a count beyond
    // the bytes the stream holds is cut to them. True when every value
    // counted was read.
    bool read_from_stream(ZRStream& stream);

    const SwatchInternal* inq_swatch() const { return swatch.get(); }

private:
    ImageGlobalEffectsParameters parameters;
    std::unique_ptr<SwatchInternal> swatch;
};

}  // namespace BodySculpting
