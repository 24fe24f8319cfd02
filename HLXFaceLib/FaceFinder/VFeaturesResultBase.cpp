/*
 * Turns landmark results into the forms other code works on: one face's points in the 77-point
 * scheme, or the points of several faces side by side in one matrix. Both conversions copy, leave
 * the results unchanged and answer unusable input with an empty value.
 */
#include "HLXFaceLib/FaceFinder/VFeaturesResultBase.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXVisionLib/Base/VWarn.h"

namespace HLXFaceLib {

using HLXVisionLib::VArray;

VFeaturesResultBase::VFeaturesResultBase() = default;

VFeaturesResultBase::~VFeaturesResultBase() = default;

HLXVisionLib::VPoint2DVec VFeaturesResultBase::inq_features_all() const
{
    const unsigned external = unsigned(HLXVisionLib::VFaceFeatures::inq_no_stasm_features_external());
    // Keeps the range copied below inside the point vector; points after the external ones are
    // ignored.
    if (features.inq_no_points() < external)
        return HLXVisionLib::VPoint2DVec();
    const std::vector<HLXVisionLib::VPoint2D>& all = *features.inq_p_points();
    std::vector<HLXVisionLib::VPoint2D> first(all.begin(), all.begin() + external);
    return HLXVisionLib::VFaceFeatures::stasm_external_to_internal_features(HLXVisionLib::VPoint2DVec(std::move(first)));
}

VArray VFeaturesResultBase::extract_ky_features(const std::vector<std::shared_ptr<VFeaturesResultBase>>& results)
{
    if (results.empty() || !results[0])
        return VArray();
    // The first result fixes the height: 3 results of 49 points give a 98 x 3 array, and extra
    // points in later results are left out.
    const unsigned P = results[0]->features.inq_no_points(), N = unsigned(results.size());
    VArray out(2 * P, N);
    for (unsigned n = 0; n < N; ++n) {
        if (!results[n] || results[n]->features.inq_no_points() < P) {
            VWarn("VFeaturesResultBase::extract_ky_features -- result %u holds fewer than %u points\n", n, P);
            return VArray();
        }
        for (unsigned p = 0; p < P; ++p) {
            *out.inq_data_ptr(2 * p, n) = results[n]->features[p].x;
            *out.inq_data_ptr(2 * p + 1, n) = results[n]->features[p].y;
        }
    }
    return out;
}

}  // namespace HLXFaceLib
