// VMultiInitFeatureConf: how closely several landmark fits of one face
// agree. The pointwise spread is the sum over the points of the natural
// logarithm of the determinant of the point's 2 x 2 position covariance
// (population form) across the fits: the smaller, the closer; minus
// infinity when the fits agree exactly.
#pragma once

#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"

#include <memory>
#include <vector>

namespace HLXFaceLib {

class VCascadedRegressionResult;

class VMultiInitFeatureConf
{
public:
    // The spread of the fits' first P points (P those of the first); mean,
    // when given, receives the mean shape. No fits, or fits that do not
    // hold P points, warn and give 0 with mean empty; no points give 0.
    static double calculate_mvar_conf_pointwise(const std::vector<std::shared_ptr<VFeaturesResultBase>>& results,
                                                HLXVisionLib::VPoint2DVec* mean);
    static double calculate_mvar_conf_pointwise(
        const std::vector<std::shared_ptr<VCascadedRegressionResult>>& results, HLXVisionLib::VPoint2DVec* mean);
};

}  // namespace HLXFaceLib
