// VCascadedRegressionSessionState: what the last landmark pass of a session
// left behind: its pose-indexed feature state and the map from image to
// crop pixels. Read by a face verifier.
#pragma once

#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <memory>

namespace HLXFaceLib {

class VPoseIndexedFeaturesStateBase;

class VCascadedRegressionSessionState
{
public:
    std::shared_ptr<const VPoseIndexedFeaturesStateBase> features_state;
    std::shared_ptr<HLXVisionLib::VTransform2DSim> crop_transform;
};

}  // namespace HLXFaceLib
