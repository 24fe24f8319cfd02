/*
 * Reduces the convenience calls to the pure virtual ones and looks up single estimates; no
 * confidence value is worked out here. The concrete map's inq_confidence, inq_max_position,
 * clear_map and add_gaussian_to_map do that work. The lookups by index warn and return a fixed
 * fallback instead of reading past the list.
 */
#include "HLXVisionLib/Models/VConfidenceMapBase.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

namespace HLXVisionLib {

VConfidenceMapBase::VConfidenceMapBase() = default;

VConfidenceMapBase::~VConfidenceMapBase() = default;

double VConfidenceMapBase::inq_confidence(double x, double y, bool flag) const
{
    return inq_confidence(VPoint2D(x, y, true), flag);
}

double VConfidenceMapBase::inq_max_confidence() const
{
    return inq_confidence(inq_max_position(), false);
}

void VConfidenceMapBase::reblur(double sigma)
{
    // Clearing comes first because add_gaussian_to_map adds to the values already there, so an
    // earlier blur would otherwise remain in the map.
    clear_map();
    // The count is read again at every step: a map may change its list.
    for (size_t i = 0; i < estimates.size(); ++i) {
        VArray covariance(2, 2);
        // Elements 0 and 3 are the diagonal of the 2 x 2 matrix; a sigma of 3 gives a variance of
        // 9 in x and in y.
        covariance.inq_data_ptr()[0] = sigma * sigma;
        covariance.inq_data_ptr()[3] = sigma * sigma;
        const VProbModelMVarGauss g(estimates[i].inq_mean(), covariance);
        add_gaussian_to_map(g);
    }
}

void VConfidenceMapBase::initialise(const VRect& rect)
{
    VTransform2DSim identity;
    identity.set_identity();
    initialise(rect, identity);
}

VRect VConfidenceMapBase::inq_confidence_rect() const
{
    return map_to_image.apply(map_rect);
}

VPoint2D VConfidenceMapBase::inq_estimate_position(unsigned int i) const
{
    if (i >= estimates.size()) {
        VWarn("VConfidenceMapBase::inq_estimate_position -- index out of range\n");
        return VPoint2D(0.0, 0.0, false);
    }
    return VPoint2D(estimates[i].inq_mean());
}

VProbModelMVarGauss VConfidenceMapBase::inq_estimate(unsigned int i) const
{
    if (i >= estimates.size()) {
        VWarn("VConfidenceMapBase::inq_estimate -- index out of range\n");
        return VProbModelMVarGauss();
    }
    return estimates[i];
}

double VConfidenceMapBase::inq_estimate_confidence(unsigned int i) const
{
    if (i >= estimates.size()) {
        VWarn("VConfidenceMapBase::inq_estimate_confidence -- index %u out of range\n", i);
        // Kept above 0 for the logarithm: log(1e-20) is about -46, where log(0) would be minus
        // infinity.
        return 1e-20;
    }
    return inq_confidence(VPoint2D(estimates[i].inq_mean()), false);
}

VPoint2D VConfidenceMapBase::inq_nearest_estimate(VPoint2D p) const
{
    if (estimates.empty()) {
        VWarn("VConfidenceMapBase::inq_nearest_estimate -- the map has no estimates\n");
        return VPoint2D(0.0, 0.0, false);
    }
    // Squared distances rank like distances, so no root is needed. If none falls below 1e100,
    // index 0 stands and the first estimate is returned.
    double best = 1e100;
    size_t index = 0;
    for (size_t i = 0; i < estimates.size(); ++i) {
        const double d = VPoint2D(estimates[i].inq_mean()).inq_square_dist(p);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return VPoint2D(estimates[index].inq_mean());
}

}  // namespace HLXVisionLib
