// VWarpImage: resampling of vision images through plane transforms. The
// pasting operations warp one image into a rectangle or quadrilateral of
// another:
//
//   VImage out = VWarpImage::insert_rect_into_image(photo, VRect(centre, 40, 30, 0.2), patch);
#pragma once

#include "HLXVisionLib/Image/VImage.h"

namespace HLXVisionLib {

class VQuad;
class VRect;

class VWarpImage
{
public:
    VWarpImage() = default;

    // A copy of target with inserted pasted into place: the projective map
    // from inserted's corners (top left, top right, bottom right, bottom
    // left) onto place's corners 1 to 4 warps it, and every whole pixel
    // (x, y) of target within place's extent (bounds truncated, upper ends
    // exclusive) whose point maps back inside inserted's rectangle takes
    // the warped values in all layers. Images of different layer counts
    // warn and give an unchanged copy.
    static VImage insert_quad_into_image(const VImage& target, const VQuad& place, const VImage& inserted);
    // The same for the rectangle's corners (top left, top right, bottom
    // right, bottom left).
    static VImage insert_rect_into_image(const VImage& target, const VRect& place, const VImage& inserted);
};

}  // namespace HLXVisionLib
