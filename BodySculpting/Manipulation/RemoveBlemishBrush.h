// RemoveBlemishBrush: fills the region of an image that the mask marks with
// 1 in its first sample from the colours on the region's rim, by pull-push
// over a mip-map pyramid (RemoveObjectInternal). 8- and 16-bit BGRA images;
// other formats, and a mask that is not four 8-bit samples a pixel, are left
// unchanged. Only the area common to image and mask is filled; the image
// ends opaque. No state.
#pragma once

class ZGeneralPixelMap;

namespace BodySculpting {

class RemoveBlemishBrush
{
public:
    static void apply(ZGeneralPixelMap* image, ZGeneralPixelMap* mask);
};

}  // namespace BodySculpting
