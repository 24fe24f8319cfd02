// Lip landmark placement: the bow kernel, bow points on flat and bowed
// outlines, the search windows' edge cases (an empty window, the window's
// last column left out), the top and bottom lip points and the corners
// where outlines meet.
#include "HLXFaceLib/Lips/VLipFinderFeatureExtractor.h"

#include "HLXFaceLib/Lips/VLipFinderFeatureModels.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "tests/HLXFaceLib/Lips/LipModelSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace HLXFaceLib;
using namespace HLXVisionLib;

namespace {

constexpr double pi = 3.141592653589793;

VArrayInt outline(const std::vector<int>& rows)
{
    VArrayInt y(1, static_cast<unsigned int>(rows.size()));
    for (unsigned int i = 0; i < rows.size(); ++i)
        y.inq_data_ptr()[i] = rows[i];
    return y;
}

VArrayInt flat(int row, unsigned int n = 100)
{
    return outline(std::vector<int>(n, row));
}

// A diagonal Gaussian over points at the given positions, x and y
// variances vx, vy.
VProbModelMVarGauss diagonal(const std::vector<VPoint2D>& at, double vx, double vy)
{
    const unsigned int D = static_cast<unsigned int>(2 * at.size());
    VArray mean(D, 1), cov = VArray::zeros_array(D, D);
    for (unsigned int j = 0; j < at.size(); ++j) {
        mean.inq_data_ptr()[2 * j] = at[j].x;
        mean.inq_data_ptr()[2 * j + 1] = at[j].y;
        cov.inq_data_ptr()[(2 * j) * D + 2 * j] = vx;
        cov.inq_data_ptr()[(2 * j + 1) * D + 2 * j + 1] = vy;
    }
    return VProbModelMVarGauss(mean, cov);
}

// One-component models whose error means are zero: every error
// distribution is centred on the current points, with variances vx, vy.
VLipFinderFeatureModels centred_models(double vx, double vy)
{
    VLipFinderFeatureModels m(100, 80);
    for (const bool open : {true, false}) {
        const unsigned int D = open ? 36 : 30;
        const VPoint2DVec mouth = liptest::canonical_mouth(open ? 6.0 : 0.0);
        VProbModelMixGauss f = liptest::random_mixture(VLipFinderFeatureModels::s_feature_vector(mouth, open), 1, 0,
                                                       1, 1, 5);
        VProbModelMixGauss e(D, 1, V_GAUSS_FULL);
        std::vector<VPoint2D> zeros(D / 2, VPoint2D(0, 0));
        e.set_gaussian(0, diagonal(zeros, vx, vy));
        m.set_distributions(open, f, e);
    }
    return m;
}

}  // namespace

TEST(VLipFinderFeatureExtractorTest, BowKernel)
{
    const VArray k = VLipFinderFeatureExtractor::s_bow_filter();
    ASSERT_EQ(k.inq_no_elements(), 31u);
    double sum = 0.0;
    for (unsigned int i = 0; i < 31; ++i) {
        EXPECT_EQ(k.inq_data_ptr()[i], k.inq_data_ptr()[30 - i]) << i;
        sum += k.inq_data_ptr()[i];
    }
    EXPECT_NEAR(sum, 0.0, 1e-10);
    EXPECT_DOUBLE_EQ(k.inq_data_ptr()[0], -0.00664667056314);
    EXPECT_DOUBLE_EQ(k.inq_data_ptr()[15], 0.0406407984043);
    EXPECT_DOUBLE_EQ(k.inq_data_ptr()[16], 0.0385784175849);
    const VLipFinderFeatureExtractor e(100, 80);
    EXPECT_EQ(e.inq_top_bow_sharpness_closed(), 20.0);
    EXPECT_EQ(e.inq_top_bow_sharpness_open(), 40.0);
    EXPECT_EQ(e.inq_center_bow_sharpness(), 2.5);
    EXPECT_EQ(e.inq_inner_top_bow_sharpness(), 21.0);
    EXPECT_EQ(e.inq_inner_bottom_bow_sharpness(), 0.1);
}

// A flat outline has no curvature: the three points are the model's,
// left to right, on the outline's row.
TEST(VLipFinderFeatureExtractorTest, FlatOutlineFollowsTheModel)
{
    const VLipFinderFeatureExtractor e(100, 80);
    const std::vector<VPoint2D> at = {{-1, 30}, {20, 25}, {35, 21}, {50, 23}, {65, 20}, {80, 26}, {100, 30}};
    for (const double sharpness : {0.1, 20.0, 40.0}) {
        const VPoint2DVec b = e.calculate_cupids(flat(24), diagonal(at, 4.0, 4.0), sharpness);
        ASSERT_EQ(b.inq_no_points(), 3u);
        EXPECT_EQ(b[0], VPoint2D(35, 24));
        EXPECT_EQ(b[1], VPoint2D(50, 24));
        EXPECT_EQ(b[2], VPoint2D(65, 24));
    }
}

// A top lip with two peaks (smallest rows) at columns 40 and 60 and the
// notch between them at 50, about the bow's scale in a 100-column mouth:
// under a weak model centred elsewhere the bow points find them.
TEST(VLipFinderFeatureExtractorTest, BowedOutlineFindsItsPeaksAndDip)
{
    std::vector<int> rows(100);
    for (int x = 0; x < 100; ++x) {
        const double peaks = 8.0 * std::exp(-(x - 40) * (x - 40) / 40.0) + 8.0 * std::exp(-(x - 60) * (x - 60) / 40.0);
        rows[static_cast<size_t>(x)] = static_cast<int>(std::lround(30 - 0.12 * std::fabs(x - 50.0) - peaks));
    }
    const VLipFinderFeatureExtractor e(100, 80);
    const std::vector<VPoint2D> at = {{-1, 30}, {20, 25}, {44, 21}, {47, 23}, {56, 20}, {80, 26}, {100, 30}};
    const VPoint2DVec b = e.calculate_cupids(outline(rows), diagonal(at, 100.0, 100.0), 40.0);
    ASSERT_EQ(b.inq_no_points(), 3u);
    EXPECT_NEAR(b[0].x, 40, 2);
    EXPECT_NEAR(b[1].x, 50, 2);
    EXPECT_NEAR(b[2].x, 60, 2);
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_EQ(b[k].y, rows[static_cast<size_t>(b[k].x)]);
}

// The second point's model lies left of the first: its window is empty,
// it comes back unset at (0, 0), and the third window starts at column 1.
TEST(VLipFinderFeatureExtractorTest, EmptyWindowGivesAnUnsetPoint)
{
    const VLipFinderFeatureExtractor e(100, 80);
    VArray ones = VArray::ones_array(1, 100);
    // Third point's model at x = 3 with a window of +-4 columns: [0, 7) cut
    // to [1, 7) by the previous (unset) point.
    const VProbModelMVarGauss g = diagonal({{60, 20}, {30, 20}, {3, 20}}, 1.0, 4.0);
    VArray third = VArray::zeros_array(1, 100);
    third.inq_data_ptr()[0] = 1e6;  // column 0 would win if it were searched
    const VPoint2DVec b = e.extract_bow_points_independently({&ones, &ones, &third}, g, flat(20));
    ASSERT_EQ(b.inq_no_points(), 3u);
    EXPECT_EQ(b[0], VPoint2D(60, 20));
    EXPECT_FALSE(b[1].inq_is_set());
    EXPECT_EQ(b[1].x, 0.0);
    EXPECT_EQ(b[1].y, 0.0);
    EXPECT_EQ(b[2], VPoint2D(3, 20));
}

// The window is [floor(mean - s), floor(mean + s)) with s twice the y
// standard deviation, whatever the x variance: its last column is not
// searched, its first is.
TEST(VLipFinderFeatureExtractorTest, WindowBoundsOfChooseBestPoint)
{
    const VLipFinderFeatureExtractor e(100, 80);
    // y variance 9: s = 6, mean x 40.5: window [34, 46).
    const VProbModelMVarGauss g = diagonal({{40.5, 20}}, 1e4, 9.0);
    struct Case {
        int column;
        bool searched;
    };
    for (const Case c : {Case{34, true}, Case{45, true}, Case{46, false}, Case{33, false}}) {
        VArray score = VArray::zeros_array(1, 100);
        score.inq_data_ptr()[c.column] = 1e3;
        const VPoint2D b = e.choose_best_point(g, flat(20), score, 0);
        EXPECT_EQ(b.x == c.column, c.searched) << c.column << " -> " << b.x;
        EXPECT_TRUE(b.inq_is_set());
    }
    // The first column given cuts the window from the left; a mean far
    // outside the outline, or a window beyond its end, gives the unset point.
    VArray score = VArray::zeros_array(1, 100);
    score.inq_data_ptr()[35] = 1e3;
    EXPECT_NE(e.choose_best_point(g, flat(20), score, 36).x, 35.0);
    EXPECT_FALSE(e.choose_best_point(diagonal({{1e12, 20}}, 1, 1), flat(20), score, 0).inq_is_set());
    EXPECT_FALSE(e.choose_best_point(diagonal({{-50, 20}}, 1, 1), flat(20), score, 0).inq_is_set());
    EXPECT_FALSE(e.choose_best_point(g, flat(20), score, 200).inq_is_set());
}

TEST(VLipFinderFeatureExtractorTest, TopLipPointsAndTheirNeighbours)
{
    const VLipFinderFeatureExtractor e(100, 80);
    const VLipFinderFeatureModels models = centred_models(4.0, 4.0);
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        VPoint2DVec p = liptest::canonical_mouth(open ? 6.0 : 0.0);
        const VPoint2DVec before = p;
        // Top lip at 35, 50 and 65 in the current points: a flat outline at
        // row 18 puts the bow there.
        e.extract_top_lip_features(flat(18), models, &p, open);
        EXPECT_EQ(p[61], VPoint2D(35, 18));
        EXPECT_EQ(p[62], VPoint2D(50, 18));
        EXPECT_EQ(p[63], VPoint2D(65, 18));
        // 60: floor((35 + -1) / 2) = 17; 64: floor((65 + 100) / 2) = 82.
        EXPECT_EQ(p[60], VPoint2D(17, 18));
        EXPECT_EQ(p[64], VPoint2D(82, 18));
        for (unsigned int i = 0; i < 77; ++i)
            if (i < 60 || i > 64) {
                EXPECT_EQ(p[i], before[i]) << i;
            }
    }
    // Corners far outside: 60 and 64 fall back on the halfway rows.
    VPoint2DVec p = liptest::canonical_mouth(6.0);
    p[59] = VPoint2D(-200, 41);
    p[65] = VPoint2D(300, 45);
    e.extract_top_lip_features(flat(18), models, &p, true);
    EXPECT_EQ(p[60], VPoint2D(std::floor((35 - 200) / 2.0), std::floor((18 + 41) / 2.0)));
    EXPECT_EQ(p[64], VPoint2D(std::floor((65 + 300) / 2.0), std::floor((18 + 45) / 2.0)));
}

TEST(VLipFinderFeatureExtractorTest, InnerAndCentreOutlines)
{
    const VLipFinderFeatureExtractor e(100, 80);
    const VLipFinderFeatureModels models = centred_models(4.0, 4.0);
    // Open: the inner outlines' points at 25, 50, 75 land on their outline.
    VPoint2DVec p = liptest::canonical_mouth(6.0);
    e.extract_bottom_of_top_lip_features(flat(39), models, &p);
    EXPECT_EQ(p[68], VPoint2D(25, 39));
    EXPECT_EQ(p[67], VPoint2D(50, 39));
    EXPECT_EQ(p[66], VPoint2D(75, 39));
    e.extract_top_of_bottom_lip_features(flat(47), models, &p);
    EXPECT_EQ(p[69], VPoint2D(25, 47));
    EXPECT_EQ(p[70], VPoint2D(50, 47));
    EXPECT_EQ(p[71], VPoint2D(75, 47));
    // Closed: one centre line gives both inner outlines.
    VPoint2DVec q = liptest::canonical_mouth(0.0);
    e.extract_center_lip_features(flat(44), models, &q);
    const unsigned int upper[3] = {68, 67, 66}, lower[3] = {69, 70, 71};
    const double xs[3] = {25, 50, 75};
    for (unsigned int k = 0; k < 3; ++k) {
        EXPECT_EQ(q[upper[k]], VPoint2D(xs[k], 44));
        EXPECT_EQ(q[lower[k]], VPoint2D(xs[k], 44));
    }
}

TEST(VLipFinderFeatureExtractorTest, BottomLipAtItsModelColumns)
{
    const VLipFinderFeatureExtractor e(100, 80);
    const VLipFinderFeatureModels models = centred_models(4.0, 4.0);
    std::vector<int> rows(100);
    for (int x = 0; x < 100; ++x)
        rows[static_cast<size_t>(x)] = 50 + x / 10;
    VPoint2DVec p = liptest::canonical_mouth(6.0);
    // 76 ... 72 sit at 17, 34, 51, 67, 83: with zero error means the model
    // columns are theirs, fractional parts truncated.
    p[75].x = 34.9;
    e.extract_bottom_lip_features(outline(rows), models, &p, true);
    const unsigned int idx[5] = {76, 75, 74, 73, 72};
    const int cols[5] = {17, 34, 51, 67, 83};
    for (unsigned int j = 0; j < 5; ++j)
        EXPECT_EQ(p[idx[j]], VPoint2D(cols[j], rows[static_cast<size_t>(cols[j])])) << idx[j];
    // Means outside the image keep the point's own column, clamped in.
    VPoint2DVec q = liptest::canonical_mouth(0.0);
    q[76].x = -30;
    q[72].x = 140;
    VProbModelMixGauss shifted(30, 1, V_GAUSS_FULL);
    VLipFinderFeatureModels far = centred_models(4.0, 4.0);
    {
        // Error means that push 76 and 72 out of the image.
        VArray mean = VArray::zeros_array(30, 1);
        mean.inq_data_ptr()[20] = -50;  // 76's x
        mean.inq_data_ptr()[28] = 50;   // 72's x
        VArray cov = VArray::eye_array(30, 30) * 4.0;
        shifted.set_gaussian(0, VProbModelMVarGauss(mean, cov));
        far.set_distributions(false, *far.inq_feature_distribution(false), shifted);
    }
    q[76].x = 3.7;
    q[72].x = 140;
    e.extract_bottom_lip_features(flat(60), far, &q, false);
    EXPECT_EQ(q[76], VPoint2D(3, 60));   // mean -46.3 outside: its own 3.7, truncated
    EXPECT_EQ(q[72], VPoint2D(99, 60));  // mean 190 outside: its own 140, clamped
}

TEST(VLipFinderFeatureExtractorTest, CornersWhereOutlinesMeet)
{
    // Two lips meeting at (0, 40) and (99, 40), and the straight centre.
    std::vector<VPoint2D> top, bottom, centre;
    for (int x = 0; x < 100; ++x) {
        const double s = std::sin(pi * x / 99.0);
        top.push_back(VPoint2D(x, 40 - 20 * s));
        bottom.push_back(VPoint2D(x, 40 + 20 * s));
        centre.push_back(VPoint2D(x, 40));
    }
    const VContourVec lips(VContour(top, false), VContour(centre, false), VContour(bottom, false));
    const VPoint2DVec c = VLipFinderFeatureExtractor::extract_corners(lips);
    ASSERT_EQ(c.inq_no_points(), 2u);
    EXPECT_NEAR(c[0].x, 0.0, 1.0);
    EXPECT_NEAR(c[0].y, 40.0, 1.0);
    EXPECT_NEAR(c[1].x, 99.0, 1.0);
    EXPECT_NEAR(c[1].y, 40.0, 1.0);
    // Parallel outlines 20 rows apart never meet: the mean ends.
    std::vector<VPoint2D> a, b;
    for (int x = 0; x < 100; ++x) {
        a.push_back(VPoint2D(x, 30));
        b.push_back(VPoint2D(x, 50));
    }
    const VPoint2DVec m = VLipFinderFeatureExtractor::extract_corners(VContourVec(VContour(a, false), VContour(b, false)));
    EXPECT_EQ(m[0], VPoint2D(0, 40));
    EXPECT_EQ(m[1], VPoint2D(99, 40));
    visiontest::Messages log;
    const VPoint2DVec none = VLipFinderFeatureExtractor::extract_corners(VContourVec());
    EXPECT_EQ(none.inq_no_points(), 2u);
    EXPECT_EQ(log.count(), 1u);
}

TEST(VLipFinderFeatureExtractorTest, BadInputLeavesThePointsAlone)
{
    const VLipFinderFeatureExtractor e(100, 80);
    const VLipFinderFeatureModels models = centred_models(4.0, 4.0);
    const VPoint2DVec start = liptest::canonical_mouth(6.0);
    struct Case {
        const char* name;
        VArrayInt y;
        VPoint2DVec points;
        bool loaded;
    };
    const Case cases[] = {
        {"short outline", flat(20, 99), start, true},
        {"no outline", VArrayInt(), start, true},
        {"too few points", flat(20), start.inq(0, 70), true},
        {"no models", flat(20), start, false},
    };
    const VLipFinderFeatureModels none(100, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VLipFinderFeatureModels& m = c.loaded ? models : none;
        VPoint2DVec p = c.points;
        visiontest::Messages log;
        e.extract_top_lip_features(c.y, m, &p, true);
        e.extract_center_lip_features(c.y, m, &p);
        e.extract_bottom_of_top_lip_features(c.y, m, &p);
        e.extract_top_of_bottom_lip_features(c.y, m, &p);
        e.extract_bottom_lip_features(c.y, m, &p, false);
        EXPECT_EQ(p, c.points);
        EXPECT_GE(log.count(), 5u);
    }
}
