// VEdgeMap: the edge-strength map built from a picture (see VEdgeMapBase).
//
//   VEdgeMap edges;
//   edges.set_image(photo, 2.0);   // maps of half the picture's size
#pragma once

#include "HLXVisionLib/Processing/VEdgeMapBase.h"

namespace HLXVisionLib {

class VImage;

class VEdgeMap : public VEdgeMapBase
{
public:
    VEdgeMap() = default;
    ~VEdgeMap() override = default;

    bool inq_is_valid() const override { return true; }

    // Grey picture (colour through VImage::inq_rgb_to_gray), resampled into
    // the map: with scale s other than 1 the transform becomes the
    // similarity taking the picture's W x H frame onto W/s x H/s; with
    // scale 1 the current transform stays. gx and gy become the Sobel
    // derivatives of the resampled picture. A picture of neither one nor
    // three layers leaves empty maps.
    void set_image(const VImage& image, double scale);
};

}  // namespace HLXVisionLib
