// SkinHairFinderBase: how the face-retouch engine asks for a skin mask and a
// hair mask without knowing how they are found. The engine makes one finder
// through Beautifier3::s_skin_hair_mask_creator when it resets its masks,
// asks it for the skin mask (and the hair mask while hair processing is on)
// and deletes it.
//
// The static operations serve finders that work on vision-library images
// (rows top-down); the application's finder does not use them.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"

class Beautifier3;
class MarkupData;
class ZGeneralPixelMap;

namespace HLXVisionLib {
class VImage;
}

class SkinHairFinderBase
{
public:
    virtual ~SkinHairFinderBase() = default;

    // Each fills the engine's new mask (the size of the source, one grey
    // sample per pixel).
    virtual void get_skin_mask(ZGeneralPixelMap* mask) = 0;
    virtual void get_hair_mask(ZGeneralPixelMap* mask) = 0;

    // 49 points, entry i for face-finder feature id i: the markup's point of
    // that name at (x, image_height - y), set; unset where the markup lacks
    // it (all unset for a null markup).
    static HLXVisionLib::VPoint2DVec get_points49_from_markup(const MarkupData* markup, int image_height);
    // Lowers the skin mask outside the face's template area (the engine's
    // model prior warped onto its shape and blurred): each sample at most
    // 127 T / 220 (a 16-bit mask: that limit x 257 per 16-bit sample).
    // Nothing when the engine's face is not visible.
    static void remove_non_skin_features(ZGeneralPixelMap* skin, Beautifier3* engine);
    // A one-layer image of the mask's size into a one-sample mask, rows
    // flipped, at half scale: 8-bit v / 2, 16-bit v 128. Anything else
    // changes nothing.
    static void copy_and_scale_skin_mask(const HLXVisionLib::VImage& image, ZGeneralPixelMap* mask);
    // The same checks and rows; 8-bit values copied, 16-bit v 256.
    static void copy_mask(const HLXVisionLib::VImage& image, ZGeneralPixelMap* mask);
};
