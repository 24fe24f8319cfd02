// The pointwise spread of several fits against values worked by hand, the
// fits that agree exactly, and refused input; the point matrix of the fits.
#include "HLXFaceLib/Landmarks/VMultiInitFeatureConf.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace HLXFaceLib;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

// Builds one result per inner list, with its pairs as points in the given order. The lists may
// differ in length or be empty, which the refused-input and point-matrix tests rely on.
std::vector<std::shared_ptr<VCascadedRegressionResult>> fits(const std::vector<std::vector<std::pair<double, double>>>& f)
{
    std::vector<std::shared_ptr<VCascadedRegressionResult>> out;
    for (const auto& pts : f) {
        VPoint2DVec p;
        for (const auto& q : pts)
            p.push_back(VPoint2D(q.first, q.second));
        out.push_back(std::make_shared<VCascadedRegressionResult>(p));
    }
    return out;
}

TEST(MultiInitFeatureConf, PointwiseSpreadWorkedByHand)
{
    // Point 0 at (0, 0), (2, 0), (4, 3): mean (2, 1), centred x -2, 0, 2 and
    // y -1, -1, 2; sums over 3: xx 8/3, yy 2, xy 2; determinant 4/3.
    // Point 1 at (1, 1), (1, 3), (3, 1): mean (5/3, 5/3); xx 8/9, yy 8/9,
    // xy -4/9; determinant 48/81.
    const auto r = fits({{{0, 0}, {1, 1}}, {{2, 0}, {1, 3}}, {{4, 3}, {3, 1}}});
    VPoint2DVec mean;
    const double s = VMultiInitFeatureConf::calculate_mvar_conf_pointwise(r, &mean);
    // The points' natural logs of the determinants are added, not averaged: 0.288 - 0.523 is about
    // -0.236.
    EXPECT_NEAR(s, std::log(4.0 / 3.0) + std::log(48.0 / 81.0), 1e-12);
    ASSERT_EQ(mean.inq_no_points(), 2u);
    EXPECT_NEAR(mean[0].x, 2.0, 1e-12);
    EXPECT_NEAR(mean[0].y, 1.0, 1e-12);
    EXPECT_NEAR(mean[1].x, 5.0 / 3.0, 1e-12);
}

TEST(MultiInitFeatureConf, AgreeingFitsGiveMinusInfinity)
{
    // With no spread the determinants are exactly 0 and their log is minus infinity. The
    // comparison is exact because a difference of two infinities is NaN.
    const auto r = fits({{{5, 5}, {7, 1}}, {{5, 5}, {7, 1}}, {{5, 5}, {7, 1}}});
    EXPECT_EQ(VMultiInitFeatureConf::calculate_mvar_conf_pointwise(r, nullptr),
              -std::numeric_limits<double>::infinity());
    // Collinear positions: no NaN.
    const auto c = fits({{{0, 0}}, {{1, 1}}, {{3, 3}}, {{0.1, 0.1}}});
    // On the line y = x the three sums are equal, so the determinant is 0 but for rounding. A tiny
    // negative one would make the log NaN. The bound of -20 accepts determinants below about 2e-9,
    // and minus infinity too.
    const double s = VMultiInitFeatureConf::calculate_mvar_conf_pointwise(c, nullptr);
    EXPECT_FALSE(std::isnan(s));
    EXPECT_LT(s, -20);
}

TEST(MultiInitFeatureConf, RefusedInput)
{
    facepictures::WarningTexts warnings;
    VPoint2DVec mean;
    // Filled beforehand, so that the count of 0 below shows that the refused call empties the
    // caller's mean.
    mean.push_back(VPoint2D(1, 1));
    EXPECT_EQ(VMultiInitFeatureConf::calculate_mvar_conf_pointwise(
                  std::vector<std::shared_ptr<VCascadedRegressionResult>>(), &mean),
              0.0);
    EXPECT_EQ(mean.inq_no_points(), 0u);
    const auto short_second = fits({{{0, 0}, {1, 1}}, {{2, 0}}});
    EXPECT_EQ(VMultiInitFeatureConf::calculate_mvar_conf_pointwise(short_second, &mean), 0.0);
    // The count spans both calls above, so an empty list of fits does not give this message; the
    // one-point second fit does.
    EXPECT_EQ(warnings.count_containing("fewer than 2 points"), 1);
    const auto no_points = fits({{}, {}});
    EXPECT_EQ(VMultiInitFeatureConf::calculate_mvar_conf_pointwise(no_points, nullptr), 0.0);
}

TEST(MultiInitFeatureConf, PointMatrixOfTheFits)
{
    const auto r = fits({{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}, {9, 9}}});
    // One column per fit, with x and y of a point in successive rows. The first fit's 2 points
    // give 4 rows, and the second fit's third point (9, 9) is left out.
    const VArray X = VFeaturesResultBase::extract_ky_features({r.begin(), r.end()});
    ASSERT_EQ(X.inq_no_rows(), 4u);
    ASSERT_EQ(X.inq_no_cols(), 2u);
    const double want[4][2] = {{1, 5}, {2, 6}, {3, 7}, {4, 8}};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 2; ++j)
            EXPECT_EQ(X.inq_new(i, j), want[i][j]);
}

}  // namespace
