// VFFInitBase: a provider of initial landmark positions for a face: given
// the image and the face rectangle it answers a feature result (points in
// image coordinates and whatever else it predicts). The point network of
// the body library and the sparse cascaded-regression initialiser
// implement it; the landmark regression holds one as a shared pointer.
#pragma once

#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

namespace HLXFaceLib {

class VFFInitBase
{
public:
    VFFInitBase() = default;
    VFFInitBase(const VFFInitBase&) = default;
    VFFInitBase& operator=(const VFFInitBase&) = default;
    virtual ~VFFInitBase();

    // The initial result for the face in the rectangle.
    virtual VFeaturesResultBase init_points(const HLXVisionLib::VImage& image,
                                            const HLXVisionLib::VRect& rect) const = 0;
    // Prepares the provider (loads its model); nothing to do here.
    virtual void init();
};

}  // namespace HLXFaceLib
