// VPoseIndexedFeaturesSIFT: SIFT-style descriptors (4 x 4 cells of 8
// gradient orientations, 128 values, L1-normalised) of the square of side
// descriptor_region_size pixels of the resampled crop around each point,
// the points' descriptors one after the other, optionally masked, and each
// positive value replaced by its square root when sqrt_flag is set.
//
// Record (4-byte little-endian integers, a bool as a 4-byte integer):
// new_image_width, descriptor_region_size, no_descriptors_per_point, mask
// present, the mask image (only when present), sqrt_flag.
#pragma once

#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesBase.h"

namespace HLXFaceLib {

class VPoseIndexedFeaturesSIFT : public VPoseIndexedFeaturesBase
{
public:
    // Width -1, region 16, one descriptor a point, square root on, no mask.
    VPoseIndexedFeaturesSIFT() = default;
    ~VPoseIndexedFeaturesSIFT() override;

    // The incoming state is kept, whatever the crop, when it is a SIFT state
    // asked for new_image_width, or new_image_width is -1 and it was asked
    // for the crop's width; otherwise a new state of the crop.
    std::shared_ptr<VPoseIndexedFeaturesStateBase>
    initialise_state(const HLXVisionLib::VImage& crop, std::shared_ptr<VPoseIndexedFeaturesStateBase> state,
                     const VCascadedRegressionResult& result) const override;
    // The points times the width the state was built on, their descriptors
    // (masked when there is a mask), square roots when set. A state that is
    // not a SIFT state warns and gives an empty column, as does a mask too
    // short for the points.
    HLXVisionLib::VArray compute_features(const std::shared_ptr<const VPoseIndexedFeaturesStateBase>& state,
                                          const HLXVisionLib::VPoint2DVec& points, bool mirror) const override;
    // 128 x no_descriptors_per_point, with a warning every call.
    int inq_feature_dim_per_point() const override;
    bool write(HLXVisionLib::VFile* file) const override;
    // False at the first field that cannot be read. A record with a mask
    // replaces the mask; one without leaves it as it was.
    bool read(HLXVisionLib::VFile* file) override;

    int inq_descriptor_region_size() const { return descriptor_region_size; }
    void set_descriptor_region_size(int s) { descriptor_region_size = s; }
    int inq_no_descriptors_per_point() const { return no_descriptors_per_point; }
    void set_no_descriptors_per_point(int n) { no_descriptors_per_point = n; }
    bool inq_sqrt_flag() const { return sqrt_flag; }
    void set_sqrt_flag(bool s) { sqrt_flag = s; }

    // Same fields and the same mask bytes (or both without a mask).
    bool operator==(const VPoseIndexedFeaturesSIFT& o) const;
    bool operator!=(const VPoseIndexedFeaturesSIFT& o) const { return !(*this == o); }

private:
    int descriptor_region_size = 16;
    int no_descriptors_per_point = 1;
    bool sqrt_flag = true;
};

}  // namespace HLXFaceLib
