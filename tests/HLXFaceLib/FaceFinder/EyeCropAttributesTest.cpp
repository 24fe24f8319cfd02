// The attribute estimator's square about two eye corners, the adult step,
// the data folder of a model folder, and squares the picture cannot give.
#include "HLXFaceLib/FaceFinder/EyeCropAttributes.h"
#include "HLXFaceLib/Networks/FaceAttributeEstimator.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using HLXFaceLib::EyeCropAttributes;
using HLXFaceLib::FaceAttributes;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

TEST(EyeCropAttributes, TheSquareIsTurnedWithTheEyesAndCentredBelowThem)
{
    const struct {
        VPoint2D p1, p2;
        double side, cx, cy, angle;
    } cases[] = {
        // Level eyes 50 apart: 168 wide, 0.106 of that below the midpoint.
        {VPoint2D(100, 100), VPoint2D(150, 100), 168.0, 125.0, 100.0 + 0.106 * 168.0, 0.0},
        // Eyes on a 3-4-5 slope, 50 apart: down the face is (-0.6, 0.8).
        {VPoint2D(100, 100), VPoint2D(140, 130), 168.0, 120.0 - 0.106 * 168.0 * 0.6, 115.0 + 0.106 * 168.0 * 0.8, std::atan2(30.0, 40.0)},
        // An upside-down face: below is up the picture.
        {VPoint2D(150, 100), VPoint2D(100, 100), 168.0, 125.0, 100.0 - 0.106 * 168.0, M_PI},
    };
    for (const auto& c : cases) {
        const VRect r = EyeCropAttributes::s_eye_square(c.p1, c.p2);
        EXPECT_NEAR(r.width, c.side, 1e-9);
        EXPECT_NEAR(r.height, c.side, 1e-9);
        EXPECT_NEAR(r.center.x, c.cx, 1e-9);
        EXPECT_NEAR(r.center.y, c.cy, 1e-9);
        EXPECT_NEAR(r.angle, c.angle, 1e-12);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(EyeCropAttributes::s_eye_square(VPoint2D(nan, 1), VPoint2D(5, 1)).inq_is_empty());
    EXPECT_TRUE(EyeCropAttributes::s_eye_square(VPoint2D(5, 1), VPoint2D(5, 1)).inq_is_empty());
    EXPECT_TRUE(EyeCropAttributes::s_eye_square(VPoint2D(-1e308, 1), VPoint2D(1e308, 1)).inq_is_empty());
}

TEST(EyeCropAttributes, AdultsFromAgeByALogisticStepAboutSixteen)
{
    EXPECT_EQ(EyeCropAttributes::s_adult_probability(16.0), 0.5);
    EXPECT_NEAR(EyeCropAttributes::s_adult_probability(18.0), 1.0 / (1.0 + std::exp(-1.0)), 1e-12);
    EXPECT_LT(EyeCropAttributes::s_adult_probability(6.0), 0.01);
    EXPECT_GT(EyeCropAttributes::s_adult_probability(30.0), 0.999);
    double previous = 0.0;
    for (double age = 0.0; age <= 90.0; age += 0.5) {
        const double p = EyeCropAttributes::s_adult_probability(age);
        EXPECT_GE(p, previous);
        previous = p;
    }
    EXPECT_EQ(EyeCropAttributes::s_adult_probability(std::numeric_limits<double>::quiet_NaN()), 0.5);
}

TEST(EyeCropAttributes, TheDataFolderIsTheModelFoldersParent)
{
    const struct {
        const char *model, *data;
    } cases[] = {{"/opt/app/data/c", "/opt/app/data"}, {"/opt/app/data/c/", "/opt/app/data"},
                 {"/opt/app/data/c//", "/opt/app/data"}, {"c", "."}, {"/c", "/"}, {"data/c", "data"}};
    for (const auto& c : cases)
        EXPECT_EQ(EyeCropAttributes::s_data_folder_of(VString(c.model)).to_std_string(), c.data) << c.model;
}

TEST(EyeCropAttributes, SquaresOutsideThePictureOrWithoutEyesGiveTheNeutralAttributes)
{
    const VString data = facepictures::data_folder();
    REQUIRE_FACE_NETWORK(HLXFaceLib::FaceAttributeEstimator::inq_installed(data), "the gender network");
    EyeCropAttributes e(data);
    ASSERT_TRUE(e.inq_gender_installed());
    EXPECT_FALSE(e.inq_age_installed());
    const VImage picture(120, 160, 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& eyes : {std::make_pair(VPoint2D(-900, -900), VPoint2D(-850, -900)),
                             std::make_pair(VPoint2D(nan, 10), VPoint2D(60, 10)),
                             std::make_pair(VPoint2D(60, 10), VPoint2D(60, 10))}) {
        const FaceAttributes a = e.estimate(picture, eyes.first, eyes.second);
        EXPECT_FALSE(a.has_gender);
        EXPECT_EQ(a.female_probability, 0.5);
        EXPECT_FALSE(a.has_age);
    }
    EXPECT_FALSE(e.estimate(VImage(), VPoint2D(10, 10), VPoint2D(60, 10)).has_gender);
    // Partly outside: the estimator still sees the picture's part.
    EXPECT_TRUE(e.estimate(picture, VPoint2D(-20, 10), VPoint2D(30, 10)).has_gender);
}

// The average over the square and its mirror does not change when the
// picture is mirrored (the eyes mirrored and exchanged).
TEST(EyeCropAttributes, AMirroredPictureGivesTheSameAnswer)
{
    const VString data = facepictures::data_folder();
    REQUIRE_FACE_NETWORK(HLXFaceLib::FaceAttributeEstimator::inq_installed(data), "the gender network");
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
    KYTEST_REQUIRE(!pic.image.inq_is_empty(), "astronaut.png is not installed");
    EyeCropAttributes e(data);
    const VPoint2D p1 = m.points[facemarks::left_eye_outer], p2 = m.points[facemarks::right_eye_outer];
    const double w = pic.image.inq_no_cols() - 1.0;
    const FaceAttributes a = e.estimate(pic.image, p1, p2);
    const FaceAttributes b = e.estimate(pic.image.inq_flip_x(), VPoint2D(w - p2.x, p2.y), VPoint2D(w - p1.x, p1.y));
    ASSERT_TRUE(a.has_gender && b.has_gender);
    EXPECT_NEAR(a.female_probability, b.female_probability, 0.02);
}

}  // namespace
