#include "HLXFaceLib/Landmarks/VMultiInitFeatureConf.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>

namespace HLXFaceLib {

using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

double VMultiInitFeatureConf::calculate_mvar_conf_pointwise(
    const std::vector<std::shared_ptr<VFeaturesResultBase>>& results, VPoint2DVec* mean)
{
    if (mean)
        mean->clear();
    if (results.empty()) {
        VWarn("VMultiInitFeatureConf::calculate_mvar_conf_pointwise -- no results\n");
        return 0.0;
    }
    const VArray X = VFeaturesResultBase::extract_ky_features(results);
    if (X.inq_is_empty())
        return 0.0;
    const unsigned P = X.inq_no_rows() / 2, N = X.inq_no_cols();
    double total = 0.0;
    for (unsigned p = 0; p < P; ++p) {
        const double* xs = X.inq_data_ptr(2 * p, 0);
        const double* ys = X.inq_data_ptr(2 * p + 1, 0);
        double mx = 0, my = 0;
        for (unsigned n = 0; n < N; ++n) {
            mx += xs[n];
            my += ys[n];
        }
        mx /= N;
        my /= N;
        double sxx = 0, sxy = 0, syy = 0;
        for (unsigned n = 0; n < N; ++n) {
            const double dx = xs[n] - mx, dy = ys[n] - my;
            sxx += dx * dx;
            sxy += dx * dy;
            syy += dy * dy;
        }
        sxx /= N;
        sxy /= N;
        syy /= N;
        // Rounding can take the determinant of collinear positions below 0.
        total += std::log(std::max(0.0, sxx * syy - sxy * sxy));
        if (mean)
            mean->push_back(VPoint2D(mx, my));
    }
    return total;
}

double VMultiInitFeatureConf::calculate_mvar_conf_pointwise(
    const std::vector<std::shared_ptr<VCascadedRegressionResult>>& results, VPoint2DVec* mean)
{
    return calculate_mvar_conf_pointwise(std::vector<std::shared_ptr<VFeaturesResultBase>>(results.begin(), results.end()),
                                         mean);
}

}  // namespace HLXFaceLib
