// VPoseIndexedFeaturesBase: a feature extractor of one cascade iteration:
// it measures a face crop at the current landmark positions (given in
// units of the crop width). The crop is first resampled to new_image_width
// pixels (-1: its own width); an optional descriptor mask holds one byte per
// descriptor value over all points, point-major, and keeps the values whose
// byte is nonzero. Feature sets are read from the model file and then only
// read, by several threads at once.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>
#include <string>
#include <vector>

namespace HLXVisionLib {
class VFile;
}

namespace HLXFaceLib {

class VCascadedRegressionResult;
class VPoseIndexedFeaturesStateBase;

class VPoseIndexedFeaturesBase
{
public:
    VPoseIndexedFeaturesBase() = default;
    VPoseIndexedFeaturesBase(const VPoseIndexedFeaturesBase&) = default;
    VPoseIndexedFeaturesBase& operator=(const VPoseIndexedFeaturesBase&) = default;
    virtual ~VPoseIndexedFeaturesBase();

    // The state to use for this crop: the incoming one when it fits, else a
    // new one. The result is not used by the kinds here.
    virtual std::shared_ptr<VPoseIndexedFeaturesStateBase>
    initialise_state(const HLXVisionLib::VImage& crop, std::shared_ptr<VPoseIndexedFeaturesStateBase> state,
                     const VCascadedRegressionResult& result) const = 0;
    // A column of feature values at the points.
    virtual HLXVisionLib::VArray compute_features(const std::shared_ptr<const VPoseIndexedFeaturesStateBase>& state,
                                                  const HLXVisionLib::VPoint2DVec& points, bool mirror) const = 0;
    virtual int inq_feature_dim_per_point() const = 0;
    virtual bool write(HLXVisionLib::VFile* file) const = 0;
    virtual bool read(HLXVisionLib::VFile* file) = 0;

    // "SIFT" gives a SIFT feature set with its defaults; any other name null.
    static std::shared_ptr<VPoseIndexedFeaturesBase> new_instance(const std::string& type);
    static std::vector<std::string> inq_object_types();

    int inq_new_image_width() const { return new_image_width; }
    void set_new_image_width(int w) { new_image_width = w; }
    const std::shared_ptr<HLXVisionLib::VImage>& inq_descriptor_mask() const { return descriptor_mask; }
    void set_descriptor_mask(std::shared_ptr<HLXVisionLib::VImage> mask) { descriptor_mask = std::move(mask); }

protected:
    int new_image_width = -1;
    std::shared_ptr<HLXVisionLib::VImage> descriptor_mask;
};

}  // namespace HLXFaceLib
