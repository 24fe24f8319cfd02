// VPoseIndexedFeaturesStateSIFT: the eight gradient-orientation integral
// maps of one face crop (VTopoScaleSift), from which 128-value descriptors
// (4 x 4 cells of 8 orientations) at any points are read by box sums.
// Built in precise mode (bilinear corners); the fast mode reads corners
// truncated to whole pixels. The descriptor queries only read the maps.
#pragma once

#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesStateBase.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VTopoScaleSift.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <memory>

namespace HLXFaceLib {

class VPoseIndexedFeaturesStateSIFT : public VPoseIndexedFeaturesStateBase
{
public:
    // The maps of the image resampled to the requested width (-1: its own);
    // an empty image warns and leaves the maps empty (descriptors of zeros).
    VPoseIndexedFeaturesStateSIFT(const HLXVisionLib::VImage& image, int requested_width);
    ~VPoseIndexedFeaturesStateSIFT() override;

    // "VPoseIndexedFeaturesSIFT".
    std::string inq_feature_type() const override;
    static const char* s_feature_type() { return "VPoseIndexedFeaturesSIFT"; }
    // Switches to truncated corners whatever the argument (the only use
    // asks for the fast mode).
    void set_fast_mode(bool fast) override;

    int inq_descriptor_length() const { return sift_map->inq_descriptor_length(); }
    // One unmasked descriptor of the square of side size centred on (x, y).
    HLXVisionLib::VArray inq_descriptor(double x, double y, int size) const;
    // The points' descriptors one after the other (n x 128 values), from the
    // left-right mirrored maps when mirror is set (points used unchanged).
    HLXVisionLib::VArray inq_descriptors(const HLXVisionLib::VPoint2DVec& points, int size, bool mirror) const;
    // Only the values whose mask byte is nonzero (point i's bytes at
    // i * 128 on): as many values as the mask has nonzero bytes. A mask
    // shorter than 128 bytes a point warns and gives an empty column.
    HLXVisionLib::VArray inq_descriptors(const HLXVisionLib::VPoint2DVec& points, int size,
                                         const HLXVisionLib::VImage& mask, bool mirror) const;

    const HLXVisionLib::VTopoScaleSift& inq_sift_map() const { return *sift_map; }

private:
    // The maps, or a mirrored copy of them kept in *holder for one call.
    const HLXVisionLib::VTopoScaleSift& map_for(bool mirror,
                                                std::unique_ptr<HLXVisionLib::VTopoScaleSift>* holder) const;

    std::shared_ptr<HLXVisionLib::VTopoScaleSift> sift_map;
};

}  // namespace HLXFaceLib
