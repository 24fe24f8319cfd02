// VCascadedRegressionResult: the landmark result the cascades work on: a
// feature result (points, attribute scores and the rest) plus the yaw
// (radians) by which a multi-yaw model chooses its cascade; 0 unless the
// multi-yaw initial shape sets it from the detection. Results are made
// with std::make_shared and passed as shared pointers.
#pragma once

#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"

namespace HLXFaceLib {

class VCascadedRegressionResult : public VFeaturesResultBase
{
public:
    VCascadedRegressionResult() = default;
    // Every part of the base taken over, yaw 0.
    explicit VCascadedRegressionResult(VFeaturesResultBase&& base);
    // Those points and nothing else, yaw 0.
    explicit VCascadedRegressionResult(const HLXVisionLib::VPoint2DVec& points);
    VCascadedRegressionResult(const VCascadedRegressionResult&) = default;
    VCascadedRegressionResult& operator=(const VCascadedRegressionResult&) = default;
    ~VCascadedRegressionResult() override;

    // Every attribute array joined to the right, in the map's key order,
    // starting from an empty array.
    HLXVisionLib::VArray inq_concatenated_attributes() const;

    double yaw = 0.0;
};

}  // namespace HLXFaceLib
