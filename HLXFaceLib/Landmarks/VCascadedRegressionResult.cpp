/*
 * Builds landmark results from a moved base or from bare points, and joins the attribute arrays of
 * a result into one.
 */
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"

#include <utility>

namespace HLXFaceLib {

using HLXVisionLib::VArray;

VCascadedRegressionResult::VCascadedRegressionResult(VFeaturesResultBase&& base)
    : VFeaturesResultBase(std::move(base))
{
}

VCascadedRegressionResult::VCascadedRegressionResult(const HLXVisionLib::VPoint2DVec& points)
{
    features = points;
}

VCascadedRegressionResult::~VCascadedRegressionResult() = default;

VArray VCascadedRegressionResult::inq_concatenated_attributes() const
{
    VArray out;
    for (const auto& entry : attributes) {
        // The first array is copied in, not joined, so nothing is ever joined onto an empty array.
        if (out.inq_is_empty())
            out = entry.second;
        else
            out.concat_right(entry.second);
    }
    return out;
}

}  // namespace HLXFaceLib
