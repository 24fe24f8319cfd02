// VFFInitBase: a provider of initial landmark positions for a face: given
// the image and the face rectangle it answers a feature result (points in
// image coordinates and whatever else it predicts). The point network of
// the body library and the sparse cascaded-regression initialiser
// implement it; the landmark regression holds one as a shared pointer.
// A provider that cannot answer gives a result without points.
#pragma once

#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>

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
    // The result for the face rectangle the points give
    // (VFaceRectFromPoints; the 77-point scheme unless there are exactly 49
    // points, no chin and forehead extent).
    virtual VFeaturesResultBase init_points(std::shared_ptr<const HLXVisionLib::VImage> image,
                                            const HLXVisionLib::VPoint2DVec& points) const;
    // Prepares the provider (loads its model); nothing to do here.
    virtual void init();
};

}  // namespace HLXFaceLib
