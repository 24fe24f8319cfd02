/*
 * Turns landmark positions into one column of descriptor values in two steps: initialise_state
 * builds or reuses the gradient maps of a crop, then compute_features reads them at the given
 * points. The settings that shape the column are members, not part of the state, apart from the
 * width. write and read pass those members through a file in one fixed order, so the two must
 * change together.
 */
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesSIFT.h"

#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesStateSIFT.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"

#include <cmath>
#include <cstring>

namespace HLXFaceLib {

using HLXVisionLib::VArray;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2DVec;

VPoseIndexedFeaturesSIFT::~VPoseIndexedFeaturesSIFT() = default;

std::shared_ptr<VPoseIndexedFeaturesStateBase>
VPoseIndexedFeaturesSIFT::initialise_state(const VImage& crop, std::shared_ptr<VPoseIndexedFeaturesStateBase> state,
                                           const VCascadedRegressionResult&) const
{
    if (state && state->inq_feature_type() == VPoseIndexedFeaturesStateSIFT::s_feature_type()) {
        const int w = state->inq_requested_width();
        // A state holds -1 already resolved to pixels, so a setting of -1 is compared with the
        // crop's own width: a 200-column crop reuses a state asked for 200. Pixels are not
        // compared, so a caller moving to another face must pass a null state to get new maps.
        if (w == new_image_width || (new_image_width == -1 && w == int(crop.inq_no_cols())))
            return state;
    }
    return std::make_shared<VPoseIndexedFeaturesStateSIFT>(crop, new_image_width);
}

VArray VPoseIndexedFeaturesSIFT::compute_features(const std::shared_ptr<const VPoseIndexedFeaturesStateBase>& state,
                                                  const VPoint2DVec& points, bool mirror) const
{
    const auto* sift = dynamic_cast<const VPoseIndexedFeaturesStateSIFT*>(state.get());
    if (!sift || sift->inq_feature_type() != VPoseIndexedFeaturesStateSIFT::s_feature_type()) {
        VWarn("VPoseIndexedFeaturesSIFT::compute_features -- state doesn't have the right type\n");
        return VArray();
    }
    // Both axes are scaled by the width the maps really have, not the requested one: on maps 100
    // wide, (0.5, 0.25) is read at (50, 25).
    const VPoint2DVec scaled = points * double(sift->inq_image_width());
    VArray f = descriptor_mask ? sift->inq_descriptors(scaled, descriptor_region_size, *descriptor_mask, mirror)
                               : sift->inq_descriptors(scaled, descriptor_region_size, mirror);
    // Runs in place after masking. A full descriptor whose values sum to 1 then has squares
    // summing to 1; 0.04 becomes 0.2.
    if (sqrt_flag) {
        double* d = f.inq_data_ptr();
        for (unsigned i = 0, n = f.inq_no_elements(); i < n; ++i)
            if (d[i] > 0)
                d[i] = std::sqrt(d[i]);
    }
    return f;
}

int VPoseIndexedFeaturesSIFT::inq_feature_dim_per_point() const
{
    VWarn("VPoseIndexedFeaturesSIFT::inq_feature_dim_per_point -- inq_feature_dim_per_point always returns the same "
          "value!\n");
    return 128 * no_descriptors_per_point;
}

bool VPoseIndexedFeaturesSIFT::write(VFile* file) const
{
    if (!file)
        return false;
    if (!file->write(new_image_width) || !file->write(descriptor_region_size) ||
        !file->write(no_descriptors_per_point) || !file->write(bool(descriptor_mask)))
        return false;
    if (descriptor_mask && !file->write(*descriptor_mask))
        return false;
    return file->write(sqrt_flag);
}

bool VPoseIndexedFeaturesSIFT::read(VFile* file)
{
    if (!file)
        return false;
    bool has_mask = false;
    if (!file->read(&new_image_width) || !file->read(&descriptor_region_size) ||
        !file->read(&no_descriptors_per_point) || !file->read(&has_mask))
        return false;
    if (has_mask) {
        // Copies of this object share the mask pointer, so reading into a new image leaves their
        // mask alone.
        descriptor_mask = std::make_shared<VImage>();
        if (!file->read(descriptor_mask.get()))
            return false;
    }
    return file->read(&sqrt_flag);
}

bool VPoseIndexedFeaturesSIFT::operator==(const VPoseIndexedFeaturesSIFT& o) const
{
    if (new_image_width != o.new_image_width || descriptor_region_size != o.descriptor_region_size ||
        no_descriptors_per_point != o.no_descriptors_per_point || sqrt_flag != o.sqrt_flag ||
        bool(descriptor_mask) != bool(o.descriptor_mask))
        return false;
    if (!descriptor_mask)
        return true;
    // Both masks exist here, and the size tests run before memcmp, which keeps it within b.
    const VImage &a = *descriptor_mask, &b = *o.descriptor_mask;
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols() &&
        a.inq_no_layers() == b.inq_no_layers() &&
        std::memcmp(a.inq_void_ptr(), b.inq_void_ptr(), a.inq_no_elements()) == 0;
}

}  // namespace HLXFaceLib
