/*
 * Creates feature sets by type name and lists the names it accepts; a new kind has to be added to
 * both functions to be found and offered.
 */
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesBase.h"

#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesSIFT.h"

namespace HLXFaceLib {

VPoseIndexedFeaturesBase::~VPoseIndexedFeaturesBase() = default;

std::shared_ptr<VPoseIndexedFeaturesBase> VPoseIndexedFeaturesBase::new_instance(const std::string& type)
{
    if (type == "SIFT")
        return std::make_shared<VPoseIndexedFeaturesSIFT>();
    return nullptr;
}

std::vector<std::string> VPoseIndexedFeaturesBase::inq_object_types() { return {"SIFT"}; }

}  // namespace HLXFaceLib
