#include "HLXFaceLib/FaceFinder/VFFInitBase.h"

#include "HLXFaceLib/Landmarks/VFaceRectFromPoints.h"
#include "HLXVisionLib/Base/VWarn.h"

namespace HLXFaceLib {

VFFInitBase::~VFFInitBase() = default;

VFeaturesResultBase VFFInitBase::init_points(std::shared_ptr<const HLXVisionLib::VImage> image,
                                             const HLXVisionLib::VPoint2DVec& points) const
{
    if (!image) {
        VWarn("VFFInitBase::init_points -- no image\n");
        return VFeaturesResultBase();
    }
    const bool large_scheme = points.inq_no_points() != 49;
    const HLXVisionLib::VRect rect = HLXVisionLib::VFaceRectFromPoints::face_rect_from_points(points, large_scheme, false);
    return init_points(*image, rect);
}

void VFFInitBase::init() {}

}  // namespace HLXFaceLib
