// VKeypointDescriptorORB: ORB descriptors of the given keypoints, computed
// by the OpenCV ORB object of the ORB detector passed in, so that patch
// size, points per comparison and pyramid follow that detector's settings.
// Without a detector it warns and gives nothing; an empty keypoint list gives
// nothing at once. Settings element "descriptor_config" without keys.
#pragma once

#include "HLXVisionLib/Features/VKeypointDescriptorBase.h"

namespace HLXVisionLib {

class VKeypointDescriptorORB : public VKeypointDescriptorBase
{
public:
    VKeypointDescriptorORB();
    ~VKeypointDescriptorORB() override;

    VString inq_sub_component_name() const override { return "VKeypointDescriptorORB"; }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;

    // detector must be a VKeypointORB.
    std::vector<VKeypointDescriptor> inq_descriptors(const VImage& image, const std::vector<VKeypoint>& keypoints,
                                                     VKeypointBase* detector) override;

    // The detector of the last call (not owned).
    VKeypointBase* detector = nullptr;
};

}  // namespace HLXVisionLib
