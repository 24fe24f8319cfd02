// VFaceVerificationPIFBase: a face verifier on the pose-indexed features of
// a landmark fit: how much the fitted points look like a face. The
// face-finder session asks it twice per fit (plain and mirrored) and takes
// the mean; fits scoring below 0.01 are dropped. The engine installs none,
// so every fit scores 1.
#pragma once

#include <memory>

namespace HLXFaceLib {

class VCascadedRegressionModelBase;
class VCascadedRegressionResult;
class VPoseIndexedFeaturesStateBase;

class VFaceVerificationPIFBase
{
public:
    VFaceVerificationPIFBase() = default;
    VFaceVerificationPIFBase(const VFaceVerificationPIFBase&) = delete;
    VFaceVerificationPIFBase& operator=(const VFaceVerificationPIFBase&) = delete;
    virtual ~VFaceVerificationPIFBase();

    // The score of the fit; model and features may be null when the session
    // has none to give.
    virtual double verify(const VCascadedRegressionModelBase* model, const VPoseIndexedFeaturesStateBase* features,
                          const VCascadedRegressionResult& result, bool mirrored) const = 0;
};

}  // namespace HLXFaceLib
