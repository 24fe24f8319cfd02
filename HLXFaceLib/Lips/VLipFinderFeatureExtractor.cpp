/*
 * Places lip landmarks on traced outlines that give one row per image column. Each outline method
 * checks its input, requests an error distribution for the current points, keeps the most likely
 * component and writes landmarks in place. Bow points come from a search that adds a curvature
 * score to the model's log density, while the bottom lip takes its columns from the model's means.
 * The top lip method reads corners 59 and 65 from the points, so these must be in place before it
 * runs.
 */
#include "HLXFaceLib/Lips/VLipFinderFeatureExtractor.h"

#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "HLXFaceLib/Lips/VLipFinderFeatureModels.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/V1DSignalProcessing.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

namespace HLXFaceLib {

namespace {

// Taps 0 to 15; taps 16 to 30 mirror taps 14 to 0.
constexpr double bow_half[16] = {-0.00664667056314, -0.00751888114339, -0.00977829234873, -0.0129813922415,
                                 -0.016382069686,   -0.01904169025,    -0.0199999673081,  -0.018473712246,
                                 -0.0140414614825,  -0.00677205181763, 0.00273513976239,  0.0134131616778,
                                 0.0238870022152,   0.0327020686446,   0.0385784175849,   0.0406407984043};

// The marginal of g over entries first .. first + n - 1.
VProbModelMVarGauss marginal(const VProbModelMVarGauss& g, unsigned int first, unsigned int n)
{
    // The mask holds a 1 for each kept entry: first 4 and n 6 keep entries 4 to 9. Entries past
    // g's size are skipped, so a short g causes no write past the end.
    VArray mask = VArray::zeros_array(g.inq_no_dims(), 1);
    for (unsigned int i = first; i < first + n && i < g.inq_no_dims(); ++i)
        mask.inq_data_ptr()[i] = 1.0;
    return g.inq_marginal_distribution(mask);
}

}  // namespace

VArray VLipFinderFeatureExtractor::s_bow_filter()
{
    VArray taps(1, 31);
    // i = 0 fills taps 0 and 30, i = 14 fills 14 and 16, and i = 15 writes the middle tap twice
    // with the same value.
    for (unsigned int i = 0; i < 16; ++i) {
        taps.inq_data_ptr()[i] = bow_half[i];
        taps.inq_data_ptr()[30 - i] = bow_half[i];
    }
    return taps;
}

bool VLipFinderFeatureExtractor::usable(const VArrayInt& y, const VPoint2DVec* points, const char* who) const
{
    if (!points || points->inq_no_points() < VLipFinderFeatureFunctions::s_no_points) {
        VWarn("VLipFinderFeatureExtractor::%s -- 77 points are needed\n", who);
        return false;
    }
    // width is tested first because a negative one would turn into a huge unsigned number. Equal
    // lengths let callers index y with any column from 0 to width - 1.
    if (width < 1 || y.inq_no_elements() != static_cast<unsigned int>(width)) {
        VWarn("VLipFinderFeatureExtractor::%s -- an outline of %u rows for %d columns\n", who, y.inq_no_elements(),
              width);
        return false;
    }
    return true;
}

VPoint2D VLipFinderFeatureExtractor::choose_best_point(const VProbModelMVarGauss& g, const VArrayInt& y,
                                                       const VArray& score, const int& first_column) const
{
    VPoint2D best;
    if (g.inq_no_dims() != 2)
        return best;
    const VArray cov = g.inq_full_covariance();
    const double mx = g.inq_mean().inq_data_ptr()[0];
    // Element 3 of the 2 x 2 covariance is the y variance whether it is stored by rows or by
    // columns. With variance 9 and mean x 50.4, s is 6 and the loop tries columns 44 to 55, unless
    // first_column or the outline's end cuts that short.
    const double s = 2.0 * std::sqrt(cov.inq_data_ptr()[3]);
    if (!std::isfinite(mx) || !std::isfinite(s))
        return best;
    const int n = static_cast<int>(std::min(y.inq_no_elements(), score.inq_no_elements()));
    // Clamped before the conversion: a mean far outside the outline gives
    // an empty window, not an overflow.
    const double lo_d = std::max(std::floor(mx - s), static_cast<double>(first_column));
    const double hi_d = std::min(std::floor(mx + s), static_cast<double>(n - 1));
    // Past this test both ends lie between first_column and n - 1, so the casts below fit an int.
    if (!(lo_d < hi_d))
        return best;
    const int lo = std::max(static_cast<int>(lo_d), 0), hi = static_cast<int>(hi_d);
    double best_value = -1e200;
    VArray at(2, 1);
    for (int x = lo; x < hi; ++x) {
        at.inq_data_ptr()[0] = x;
        at.inq_data_ptr()[1] = y.inq_data_ptr()[x];
        const double v = g.inq_one_log_prob(at) + score.inq_data_ptr()[x];
        // The strict comparison keeps the leftmost of equal columns and passes over a NaN value.
        if (v > best_value) {
            best_value = v;
            best = VPoint2D(x, y.inq_data_ptr()[x]);
        }
    }
    return best;
}

// Each point has its own marginal, so only the starting column ties one to the next: after a point
// at column 41 the search resumes at 42. A missing score leaves an unset point in its slot, so the
// result has three points in any case.
VPoint2DVec VLipFinderFeatureExtractor::extract_bow_points_independently(const std::vector<VArray*>& scores,
                                                                         const VProbModelMVarGauss& g,
                                                                         const VArrayInt& y) const
{
    VPoint2DVec out;
    int first = 0;
    for (unsigned int k = 0; k < 3; ++k) {
        VPoint2D b;
        if (k < scores.size() && scores[k])
            b = choose_best_point(marginal(g, 2 * k, 2), y, *scores[k], first);
        out.push_back(b);
        first = VRound(b.x + 1);
    }
    return out;
}

VPoint2DVec VLipFinderFeatureExtractor::calculate_cupids(const VArrayInt& y, const VProbModelMVarGauss& g,
                                                         const double& sharpness) const
{
    const unsigned int W = y.inq_no_elements();
    VArray v(1, W);
    double mean = 0.0;
    for (unsigned int i = 0; i < W; ++i)
        mean += y.inq_data_ptr()[i];
    mean = W ? mean / W : 0.0;
    for (unsigned int i = 0; i < W; ++i)
        v.inq_data_ptr()[i] = y.inq_data_ptr()[i] - mean;
    // The taps sum to zero, so a constant height cancels wherever all 31 lie on the outline;
    // taking off the mean can only matter near the ends.
    const VArray f = V1DSignalProcessing::convolve_filter(v, s_bow_filter());
    VArray c = V1DSignalProcessing::calculate_second_derivative(f, 1.0, 2);
    // With c all zero every score becomes exp(0) = 1, and the model alone chooses the points.
    if (c.inq_no_elements() != W)
        c = VArray::zeros_array(1, W);
    // The kernel reaches 15 columns to each side, so values near the ends are not fully backed by
    // the outline. Of 100 columns, 0 to 15 and 84 to 99 are cleared; with 32 or fewer, all are.
    // The test adds 16 to i because W - 16 would wrap for a short outline.
    for (unsigned int i = 0; i < W; ++i)
        if (i < 16 || i + 16 >= W)
            c.inq_data_ptr()[i] = 0.0;
    VArray peak(1, W), dip(1, W);
    for (unsigned int i = 0; i < W; ++i) {
        // Rows grow downwards, so a raised point of the lip is a minimum of y, where c is
        // positive. At sharpness 20 and c = 0.05 the peak score is about 2.72 and the dip score
        // about 0.37.
        peak.inq_data_ptr()[i] = std::exp(sharpness * c.inq_data_ptr()[i]);
        dip.inq_data_ptr()[i] = std::exp(-sharpness * c.inq_data_ptr()[i]);
    }
    const VProbModelMVarGauss g3 = marginal(g, 4, 6);
    return extract_bow_points_independently({&peak, &dip, &peak}, g3, y);
}

bool VLipFinderFeatureExtractor::place_bow(const VArrayInt& y, const VProbModelMVarGauss& g, double sharpness,
                                           const int (&targets)[3], const int (&second)[3],
                                           VPoint2DVec* points) const
{
    if (g.inq_no_dims() < 10)
        return false;
    const VPoint2DVec b = calculate_cupids(y, g, sharpness);
    for (unsigned int k = 0; k < 3; ++k) {
        (*points)[static_cast<unsigned int>(targets[k])] = b[k];
        if (second[k] >= 0)
            (*points)[static_cast<unsigned int>(second[k])] = b[k];
    }
    return true;
}

void VLipFinderFeatureExtractor::extract_top_lip_features(const VArrayInt& y, const VLipFinderFeatureModels& models,
                                                          VPoint2DVec* points, bool mouth_open) const
{
    if (!usable(y, points, "extract_top_lip_features"))
        return;
    const VProbModelMVarGauss g =
        VLipFinderFeatureModels::s_most_likely_component(models.inq_top_lip_error_distribution(*points, mouth_open));
    const VPoint2D left = (*points)[59], right = (*points)[65];
    if (!place_bow(y, g, mouth_open ? top_bow_sharpness_open : top_bow_sharpness_closed, {61, 62, 63},
                   {-1, -1, -1}, points))
        return;
    const VPoint2D b0 = (*points)[61], b2 = (*points)[63];
    // With the corner at x 20 and the bow point at 41, the middle 30.5 becomes column 30, whose
    // row comes from y. A corner outside the image can pull the middle out too, and the row is
    // then the midpoint of the two heights.
    const double x60 = std::floor((b0.x + left.x) / 2.0);
    const double x64 = std::floor((b2.x + right.x) / 2.0);
    const bool in60 = x60 >= 0 && x60 < width, in64 = x64 >= 0 && x64 < width;
    (*points)[60] = VPoint2D(x60, in60 ? y.inq_data_ptr()[static_cast<int>(x60)] : std::floor((b0.y + left.y) / 2.0));
    (*points)[64] =
        VPoint2D(x64, in64 ? y.inq_data_ptr()[static_cast<int>(x64)] : std::floor((b2.y + right.y) / 2.0));
}

void VLipFinderFeatureExtractor::extract_center_lip_features(const VArrayInt& y, const VLipFinderFeatureModels& models,
                                                             VPoint2DVec* points) const
{
    if (!usable(y, points, "extract_center_lip_features"))
        return;
    const VProbModelMVarGauss g =
        VLipFinderFeatureModels::s_most_likely_component(models.inq_center_lip_error_distribution(*points));
    // Targets are listed from left to right, which means falling numbers on the upper inner line.
    // Both inner lines coincide in a closed mouth, so each point is written twice, the dip to 67
    // and 70 for example.
    place_bow(y, g, center_bow_sharpness, {68, 67, 66}, {69, 70, 71}, points);
}

void VLipFinderFeatureExtractor::extract_bottom_of_top_lip_features(const VArrayInt& y,
                                                                    const VLipFinderFeatureModels& models,
                                                                    VPoint2DVec* points) const
{
    if (!usable(y, points, "extract_bottom_of_top_lip_features"))
        return;
    const VProbModelMVarGauss g =
        VLipFinderFeatureModels::s_most_likely_component(models.inq_bottom_of_top_lip_error_distribution(*points));
    place_bow(y, g, inner_top_bow_sharpness, {68, 67, 66}, {-1, -1, -1}, points);
}

void VLipFinderFeatureExtractor::extract_top_of_bottom_lip_features(const VArrayInt& y,
                                                                    const VLipFinderFeatureModels& models,
                                                                    VPoint2DVec* points) const
{
    if (!usable(y, points, "extract_top_of_bottom_lip_features"))
        return;
    const VProbModelMVarGauss g =
        VLipFinderFeatureModels::s_most_likely_component(models.inq_top_of_bottom_lip_error_distribution(*points));
    // At sharpness 0.1 the scores stay close to 1 (c = 0.05 gives 1.005), so the error model
    // decides nearly alone.
    place_bow(y, g, inner_bottom_bow_sharpness, {69, 70, 71}, {-1, -1, -1}, points);
}

void VLipFinderFeatureExtractor::extract_bottom_lip_features(const VArrayInt& y, const VLipFinderFeatureModels& models,
                                                             VPoint2DVec* points, bool mouth_open) const
{
    if (!usable(y, points, "extract_bottom_lip_features"))
        return;
    const VProbModelMVarGauss g = VLipFinderFeatureModels::s_most_likely_component(
        models.inq_bottom_lip_error_distribution(*points, mouth_open));
    if (g.inq_no_dims() < 14)
        return;
    const unsigned int targets[5] = {76, 75, 74, 73, 72};
    for (unsigned int j = 0; j < 5; ++j) {
        const double mean_x = g.inq_mean().inq_data_ptr()[4 + 2 * j];
        double x = std::trunc(mean_x);
        // The negated range also catches a NaN mean. With width 100 a mean of 103.7 is rejected,
        // and a point at x 88.6 then uses column 88.
        if (!(x >= 0 && x <= width - 1))
            x = std::trunc((*points)[targets[j]].x);
        // NaN stays outside both comparisons: the left edge then.
        x = x >= 0 ? std::min(x, static_cast<double>(width - 1)) : 0.0;
        const int col = static_cast<int>(x);
        (*points)[targets[j]] = VPoint2D(col, y.inq_data_ptr()[col]);
    }
}

VPoint2DVec VLipFinderFeatureExtractor::extract_corners(const VContourVec& contours)
{
    VPoint2D left(0, 0), right(0, 0);
    unsigned int n = 0;
    for (const VContour& c : contours)
        if (c.inq_no_points() > 0) {
            // Relies on outlines running from left to right; a reversed one would pull both means
            // towards the middle. Outlines without points do not count in n.
            left += c.inq_point(0);
            right += c.inq_last_point();
            ++n;
        }
    if (n == 0) {
        VWarn("VLipFinderFeatureExtractor::extract_corners -- no outline has points\n");
        return VPoint2DVec(VPoint2D(), VPoint2D());
    }
    left = left / n;
    right = right / n;
    // The search box scales and turns with the mouth: for mean ends 60 apart it measures 6 by 3.
    const double d = std::hypot(right.x - left.x, right.y - left.y);
    const double a = std::atan2(right.y - left.y, right.x - left.x);
    VPoint2DVec out;
    for (const VPoint2D& end : {left, right}) {
        const VPoint2DVec crossings = contours.inq_crossing_point(VRect(end, 0.1 * d, 0.05 * d, a), 2.0);
        out.push_back(crossings.inq_no_points() > 0 ? crossings[0] : end);
    }
    return out;
}

}  // namespace HLXFaceLib
