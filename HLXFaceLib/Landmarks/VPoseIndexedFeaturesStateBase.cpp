/*
 * Settles the width a crop is analysed at and shrinks wider crops; a derived constructor calls
 * resample_image, then records the resulting width.
 */
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesStateBase.h"

#include "HLXVisionLib/Base/VWarn.h"

namespace HLXFaceLib {

using HLXVisionLib::VImage;

VPoseIndexedFeaturesStateBase::VPoseIndexedFeaturesStateBase(const VImage& image, int requested)
    : requested_width(requested == -1 ? int(image.inq_no_cols()) : requested)
{
    image_width = requested_width;
}

VPoseIndexedFeaturesStateBase::~VPoseIndexedFeaturesStateBase() = default;

VImage VPoseIndexedFeaturesStateBase::resample_image(const VImage& image, bool* is_new) const
{
    if (is_new)
        *is_new = false;
    const int w = int(image.inq_no_cols());
    if (w < requested_width) {
        VWarn("VPoseIndexedFeaturesStateBase::resample_image -- new_image_width greater than original image width - "
              "setting new image width to original image width\n");
        return image;
    }
    if (w == requested_width || requested_width <= 0)
        return image;
    if (is_new)
        *is_new = true;
    // The larger side is what gets limited, so a crop 200 wide and 400 high, asked for 100, ends
    // up 50 wide.
    return image.inq_resize_to_max_dim(requested_width);
}

}  // namespace HLXFaceLib
