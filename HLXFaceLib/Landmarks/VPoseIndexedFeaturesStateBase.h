// VPoseIndexedFeaturesStateBase: what a pose-indexed feature set computes
// once per face crop and then reads at every cascade iteration. It records
// the width it was asked for and the width of the crop it was actually
// built on (the points, given in units of the crop width, are scaled by
// the latter). States are made before they are shared and then only read,
// by several threads at once.
#pragma once

#include "HLXVisionLib/Image/VImage.h"

#include <string>

namespace HLXFaceLib {

class VPoseIndexedFeaturesStateBase
{
public:
    // requested_width -1 stands for the image's own width.
    VPoseIndexedFeaturesStateBase(const HLXVisionLib::VImage& image, int requested_width);
    VPoseIndexedFeaturesStateBase(const VPoseIndexedFeaturesStateBase&) = delete;
    VPoseIndexedFeaturesStateBase& operator=(const VPoseIndexedFeaturesStateBase&) = delete;
    virtual ~VPoseIndexedFeaturesStateBase();

    virtual std::string inq_feature_type() const = 0;
    virtual void set_fast_mode(bool fast) = 0;

    // The image at the requested width: unchanged when it is that wide,
    // shrunk so that its larger side is that width when it is wider, and
    // unchanged with a warning when it is narrower. *is_new tells whether
    // a new image was made.
    HLXVisionLib::VImage resample_image(const HLXVisionLib::VImage& image, bool* is_new) const;

    // The width asked for (-1 already replaced by the image's width).
    int inq_requested_width() const { return requested_width; }
    // The width of the crop the state was built on.
    int inq_image_width() const { return image_width; }

protected:
    // Called by a kind once it has resampled the image.
    void set_image_width(int w) { image_width = w; }

private:
    int requested_width = 0;
    int image_width = 0;
};

}  // namespace HLXFaceLib
