// Lip colour model on a drawn canonical mouth (skin, red lips, a dark
// interior): outlines and regions of both mouth states, region areas
// against the drawn polygons, colour features by region, which regions a
// tracing model fits, stored mixtures, and bad input; and the region
// colours of astronaut.png's mouth, marked by eye.
#include "HLXFaceLib/Lips/VLipFinderColorModel.h"

#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"
#include "tests/HLXFaceLib/Lips/LipModelSupport.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <vector>

using namespace HLXFaceLib;
using namespace HLXVisionLib;

namespace {

const cv::Scalar kSkin(200, 150, 120), kLip(170, 60, 70), kInterior(40, 20, 25);

std::vector<cv::Point> polygon(const VPoint2DVec& p, std::initializer_list<unsigned int> idx)
{
    std::vector<cv::Point> out;
    for (const unsigned int i : idx)
        out.push_back(cv::Point(static_cast<int>(std::lround(p[i].x)), static_cast<int>(std::lround(p[i].y))));
    return out;
}

// The mouth drawn in RGB: lips between the outer and inner outlines, the
// interior between the inner ones (none for a closed mouth).
VImage drawn_mouth(const VPoint2DVec& p, bool open)
{
    cv::Mat rgb(80, 100, CV_8UC3, kSkin);
    const std::vector<std::vector<cv::Point>> outer = {
        polygon(p, {59, 60, 61, 62, 63, 64, 65, 72, 73, 74, 75, 76})};
    cv::fillPoly(rgb, outer, kLip, cv::LINE_8);
    if (open) {
        const std::vector<std::vector<cv::Point>> inner = {polygon(p, {59, 68, 67, 66, 65, 71, 70, 69})};
        cv::fillPoly(rgb, inner, kInterior, cv::LINE_8);
    }
    return VImage(rgb, false);
}

}  // namespace

TEST(VLipFinderColorModelTest, OutlinesOfBothStates)
{
    const VPoint2DVec p = liptest::canonical_mouth(6.0);
    const VContourVec closed = VLipFinderColorModel::s_outlines(p, false);
    const VContourVec open = VLipFinderColorModel::s_outlines(p, true);
    ASSERT_EQ(closed.inq_size(), 2u);
    ASSERT_EQ(open.inq_size(), 4u);
    EXPECT_EQ(closed[0].inq_point(3), p[62]);
    EXPECT_EQ(closed[1].inq_point(3), p[74]);
    EXPECT_EQ(open[1].inq_point(1), p[68]);
    EXPECT_EQ(open[2].inq_point(3), p[71]);
    EXPECT_EQ(open[3].inq_point(1), p[76]);
    for (const VContour& c : open.inq_vec()) {
        EXPECT_FALSE(c.inq_closed());
        EXPECT_EQ(c.inq_point(0), p[59]);
        EXPECT_EQ(c.inq_last_point(), p[65]);
    }
    EXPECT_EQ(VLipFinderColorModel::s_outlines(p.inq(0, 60), true).inq_size(), 0u);
}

TEST(VLipFinderColorModelTest, OpenMouthRegionsFromTheImage)
{
    const VPoint2DVec p = liptest::canonical_mouth(10.0);
    const VImage image = drawn_mouth(p, true);
    VLipFinderColorModel m(image, p, 3, true, LIP_FINDER_LAB, 5, false);
    ASSERT_NE(m.inq_contour_model(), nullptr);
    EXPECT_EQ(m.inq_contour_model()->inq_no_regions(), 5);
    for (int r = 0; r < 5; ++r)
        EXPECT_TRUE(m.inq_contour_model()->inq_model_valid(r)) << r;
    // The drawn interior covers about its polygon's area; the soft region
    // reaches up to the margin beyond the outlines.
    const std::vector<cv::Point> inner = polygon(p, {59, 68, 67, 66, 65, 71, 70, 69});
    const double drawn_interior = cv::contourArea(inner);
    EXPECT_GT(m.inq_open_mouth_area(), 0.8 * drawn_interior);
    EXPECT_LT(m.inq_open_mouth_area(), drawn_interior + 3 * 2 * 100);
    const double drawn_lips = cv::contourArea(polygon(p, {59, 60, 61, 62, 63, 64, 65, 72, 73, 74, 75, 76})) -
                              drawn_interior;
    EXPECT_GT(m.inq_lips_area(), 0.8 * drawn_lips);
    // Top and bottom lip share their colour; the interior is darker (L).
    const VArray top = m.inq_top_lip_color_features(), bottom = m.inq_bottom_lip_color_features();
    const VArray interior = m.inq_open_mouth_color_features();
    ASSERT_GE(top.inq_no_elements(), 3u);
    ASSERT_EQ(top.inq_no_elements(), bottom.inq_no_elements());
    ASSERT_EQ(top.inq_no_elements(), interior.inq_no_elements());
    for (unsigned int c = 0; c < 3; ++c)
        EXPECT_NEAR(top.inq_data_ptr()[c], bottom.inq_data_ptr()[c], 0.15 * std::fabs(top.inq_data_ptr()[0]) + 1);
    EXPECT_LT(interior.inq_data_ptr()[0], top.inq_data_ptr()[0]);
    // The interior's own model fits it better than the lips' models.
    EXPECT_GT(m.calculate_mouth_open_color_factor(image), 0.0);
    // Maps of the image's size for every outline.
    for (const VArray& map : {m.inq_unary_top_lip_contour(), m.inq_unary_bottom_of_top_lip_contour(),
                              m.inq_unary_top_of_bottom_lip_contour(), m.inq_unary_bottom_lip_contour()}) {
        EXPECT_EQ(map.inq_no_rows(), 80u);
        EXPECT_EQ(map.inq_no_cols(), 100u);
    }
}

// A closed-mouth model has three regions and answers the open-mouth
// measures with 0 and empty arrays.
TEST(VLipFinderColorModelTest, ClosedMouthAnswersTheOpenMeasuresWithNothing)
{
    const VPoint2DVec p = liptest::canonical_mouth(0.0);
    const VImage image = drawn_mouth(p, false);
    VLipFinderColorModel m(image, p, 5, false, LIP_FINDER_LAB, 12, false);
    ASSERT_NE(m.inq_contour_model(), nullptr);
    EXPECT_EQ(m.inq_contour_model()->inq_no_regions(), 3);
    EXPECT_EQ(m.inq_open_mouth_area(), 0.0);
    EXPECT_EQ(m.calculate_mouth_open_color_factor(image), 0.0);
    EXPECT_TRUE(m.inq_top_lip_color_features().inq_is_empty());
    EXPECT_TRUE(m.inq_open_mouth_color_features().inq_is_empty());
    EXPECT_TRUE(m.inq_bottom_lip_color_features().inq_is_empty());
    EXPECT_GT(m.inq_lips_area(), 0.8 * cv::contourArea(polygon(p, {59, 60, 61, 62, 63, 64, 65, 72, 73, 74, 75, 76})));
    visiontest::Messages log;
    EXPECT_TRUE(m.inq_unary_bottom_of_top_lip_contour().inq_is_zeros());
    EXPECT_TRUE(m.inq_unary_top_of_bottom_lip_contour().inq_is_zeros());
    EXPECT_EQ(m.inq_unary_bottom_of_top_lip_contour().inq_no_rows(), 80u);
}

// A tracing model fits regions 0 and 1 only; the others have no model.
// The minimum region size decides whether a region is fitted.
TEST(VLipFinderColorModelTest, WhichRegionsAreFitted)
{
    const VPoint2DVec p = liptest::canonical_mouth(10.0);
    const VImage image = drawn_mouth(p, true);
    const VLipFinderColorModel tracing(image, VLipFinderFeatureFunctions::open_mouth(p, 1), 3, true, LIP_FINDER_LAB,
                                       12, true);
    ASSERT_NE(tracing.inq_contour_model(), nullptr);
    EXPECT_TRUE(tracing.inq_contour_model()->inq_model_valid(0));
    EXPECT_TRUE(tracing.inq_contour_model()->inq_model_valid(1));
    for (int r = 2; r < 5; ++r)
        EXPECT_FALSE(tracing.inq_contour_model()->inq_model_valid(r)) << r;
    const double interior_pixels = tracing.inq_open_mouth_area();
    ASSERT_GT(interior_pixels, 0.0);
    // A minimum above the interior's pixel count leaves it without a model.
    const VLipFinderColorModel strict(image, p, 3, true, LIP_FINDER_LAB, static_cast<int>(interior_pixels) + 500,
                                      false);
    EXPECT_FALSE(strict.inq_contour_model()->inq_model_valid(2));
    EXPECT_TRUE(strict.inq_contour_model()->inq_model_valid(0));
    // Copies clone the contour model.
    VLipFinderColorModel copy = tracing;
    ASSERT_NE(copy.inq_contour_model(), tracing.inq_contour_model());
    EXPECT_TRUE(copy.inq_contour_model()->inq_model_valid(1));
    copy = strict;
    EXPECT_FALSE(copy.inq_contour_model()->inq_model_valid(2));
}

// The image's own layers give three feature channels (the drawn top lip's
// red is 170). The discriminative space: on the drawn mouth, whose regions
// are flat, no projection can be learned and the layers stay as they are;
// on astronaut.png's mouth every region still gets its model.
TEST(VLipFinderColorModelTest, ColourSpaces)
{
    const VPoint2DVec p = liptest::canonical_mouth(10.0);
    const VImage image = drawn_mouth(p, true);
    const VLipFinderColorModel rgb(image, p, 3, true, LIP_FINDER_RGB, 5, false);
    ASSERT_NE(rgb.inq_contour_model(), nullptr);
    EXPECT_EQ(rgb.inq_contour_model()->inq_color_features().inq_no_layers(), 3u);
    EXPECT_NEAR(rgb.inq_top_lip_color_features().inq_data_ptr()[0], 170.0, 15.0);
    {
        visiontest::Messages quiet;
        const VLipFinderColorModel flat(image, p, 3, true, LIP_FINDER_DISCRIMINATIVE, 5, false);
        EXPECT_EQ(flat.inq_contour_model()->inq_color_features().inq_no_layers(), 3u);
    }
    const std::string path = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!path.empty(), "python3-skimage's astronaut.png is not installed");
    const VImage photo{VString(path)};
    VPoint2DVec canonical;
    const VTransform2DAff A = VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(
        liptest::astronaut_mouth(), &canonical, 100, 80);
    const VImage S = A.apply_to_image(photo, VRect::image_rect(100, 80));
    visiontest::Messages quiet;
    const VLipFinderColorModel disc(S, VLipFinderFeatureFunctions::open_mouth(canonical, 1), 3, true,
                                    LIP_FINDER_DISCRIMINATIVE, 5, false);
    ASSERT_NE(disc.inq_contour_model(), nullptr);
    for (int r = 0; r < 5; ++r)
        EXPECT_TRUE(disc.inq_contour_model()->inq_model_valid(r)) << r;
}

TEST(VLipFinderColorModelTest, StoredMixturesForEveryRegion)
{
    const VPoint2DVec p = liptest::canonical_mouth(10.0);
    const VImage image = drawn_mouth(p, true);
    const double lab_lip[3] = {45, 50, 20}, lab_mouth[3] = {12, 10, 3}, lab_skin[3] = {65, 12, 18};
    const VProbModelMixGauss lip = liptest::random_mixture(VArray(lab_lip, 3), 2, 2, 20, 5, 1);
    const VProbModelMixGauss mouth = liptest::random_mixture(VArray(lab_mouth, 3), 2, 2, 20, 5, 2);
    const VProbModelMixGauss skin = liptest::random_mixture(VArray(lab_skin, 3), 2, 2, 20, 5, 3);
    const VLipFinderColorModel open(image, p, lip, mouth, skin);
    ASSERT_NE(open.inq_contour_model(), nullptr);
    EXPECT_EQ(open.inq_margin(), 10);
    for (int r = 0; r < 5; ++r) {
        EXPECT_TRUE(open.inq_contour_model()->inq_model_valid(r)) << r;
        EXPECT_FALSE(open.inq_contour_model()->inq_log_likelihoods()[static_cast<size_t>(r)].inq_is_zeros()) << r;
    }
    const VLipFinderColorModel closed(drawn_mouth(p, false), p, lip, skin);
    ASSERT_NE(closed.inq_contour_model(), nullptr);
    EXPECT_FALSE(closed.inq_mouth_open());
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(closed.inq_contour_model()->inq_model_valid(r)) << r;
}

TEST(VLipFinderColorModelTest, BadInputGivesAModelWithoutRegions)
{
    const VPoint2DVec p = liptest::canonical_mouth(6.0);
    const VImage image = drawn_mouth(p, true);
    struct Case {
        const char* name;
        VImage image;
        VPoint2DVec points;
    };
    for (const Case& c : {Case{"too few points", image, p.inq(0, 70)}, Case{"no image", VImage(), p}}) {
        SCOPED_TRACE(c.name);
        visiontest::Messages log;
        VLipFinderColorModel m(c.image, c.points, 3, true, LIP_FINDER_LAB, 12, true);
        EXPECT_EQ(log.count(), 1u);
        EXPECT_EQ(m.inq_contour_model(), nullptr);
        const VArray map = m.inq_unary_top_lip_contour();
        EXPECT_EQ(map.inq_no_rows(), c.image.inq_no_rows());
        EXPECT_TRUE(map.inq_is_zeros());
        EXPECT_EQ(m.inq_lips_area(), 0.0);
        EXPECT_EQ(m.calculate_mouth_open_color_factor(c.image), 0.0);
        EXPECT_TRUE(m.inq_top_lip_color_features().inq_is_empty());
    }
}

// astronaut.png's open, smiling mouth (liptest::astronaut_mouth): a thin
// pink top lip, white teeth between the lips, a fuller pink bottom lip.
// OpenCV's L*a*b* of the marked regions (float image) gives the lips a* of
// 18 and 16 against 11 and 9 for the skin just above and below, and the
// teeth an L* of 76 against the top lip's 62. The colour model of the
// canonical mouth keeps that order.
TEST(VLipFinderColorModelTest, AstronautMouthRegions)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!path.empty(), "python3-skimage's astronaut.png is not installed");
    const VImage photo{VString(path)};
    ASSERT_EQ(photo.inq_no_layers(), 3u);
    const VPoint2DVec p = liptest::astronaut_mouth();
    VPoint2DVec canonical;
    const VTransform2DAff A =
        VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(p, &canonical, 100, 80);
    ASSERT_EQ(canonical.inq_no_points(), 77u);
    // The top lip rises little over the corners against the bottom lip's
    // depth: the corner row lies in the upper half of its range.
    EXPECT_GT(canonical[59].y, 16.0);
    EXPECT_LT(canonical[59].y, 40.0);
    const VImage S = A.apply_to_image(photo, VRect::image_rect(100, 80));
    ASSERT_EQ(S.inq_no_layers(), 3u);
    VLipFinderColorModel m(S, VLipFinderFeatureFunctions::open_mouth(canonical, 1), 3, true, LIP_FINDER_LAB, 5, false);
    ASSERT_NE(m.inq_contour_model(), nullptr);
    const VContourColorModelBase& c = *m.inq_contour_model();
    for (int r = 0; r < 5; ++r)
        ASSERT_TRUE(c.inq_model_valid(r)) << r;
    auto mean = [&](int region, unsigned int channel) { return c.inq_color_features(region).inq_data_ptr()[channel]; };
    EXPECT_GT(mean(1, 1), mean(0, 1) + 2.0) << "top lip redder than the skin above";
    EXPECT_GT(mean(3, 1), mean(4, 1) + 2.0) << "bottom lip redder than the skin below";
    EXPECT_GT(mean(2, 0), mean(1, 0)) << "teeth lighter than the top lip";
    EXPECT_GT(m.inq_open_mouth_area(), 0.0);
}
