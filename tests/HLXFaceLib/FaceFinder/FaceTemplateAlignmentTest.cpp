// The classifiers' face templates: the eye columns of the frontal and
// three-quarter placements, the frontal measure, and the templates of
// astronaut.png and face_swapped.jpg (eyes as marked by eye) against
// OpenCV's warpAffine under the similarity written out from the two eye
// correspondences.
#include "HLXFaceLib/FaceFinder/ChildAdultClassifier.h"
#include "HLXFaceLib/FaceFinder/FaceTemplateAlignment.h"
#include "HLXFaceLib/FaceFinder/GenderClassifier.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <complex>
#include <limits>
#include <string>

using HLXFaceLib::ChildAdultClassifier;
using HLXFaceLib::FaceTemplateAlignment;
using HLXFaceLib::GenderClassifier;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

// The similarity taking a1 to b1 and a2 to b2 (z -> s z + t in complex
// numbers) as a 2 x 3 matrix.
cv::Matx23d similarity(const VPoint2D& a1, const VPoint2D& a2, const VPoint2D& b1, const VPoint2D& b2)
{
    const std::complex<double> p1(a1.x, a1.y), p2(a2.x, a2.y), q1(b1.x, b1.y), q2(b2.x, b2.y);
    const std::complex<double> s = (q2 - q1) / (p2 - p1), t = q1 - s * p1;
    return cv::Matx23d(s.real(), -s.imag(), t.real(), s.imag(), s.real(), t.imag());
}

// The largest difference between the template and OpenCV's bilinear warp
// of the RGB picture into 64 x 74 under m (0 outside).
int largest_difference(const VImage& templ, const VImage& picture, const cv::Matx23d& m)
{
    cv::Mat expected;
    cv::warpAffine(picture.to_cv_mat_uchar(false), expected, cv::Mat(m), cv::Size(64, 74), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    const cv::Mat got = templ.to_cv_mat_uchar(false);
    if (got.size() != expected.size() || got.type() != expected.type())
        return 1000;
    cv::Mat diff;
    cv::absdiff(got, expected, diff);
    double worst = 0.0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    return int(worst);
}

TEST(FaceTemplateAlignment, FrontalEyeColumnsFollowTheFrontalMeasure)
{
    // Midway: the printed columns; two thirds and one third: the closed forms.
    const double e = 1.0 - 0.22 * (0.6 + 0.1);
    const double f = (0.9 * 2.0 / 3.0 + 0.1) * 0.22;
    const struct {
        double d, x1, x2;
    } cases[] = {
        {0.5, 13.2, 46.8},
        {2.0 / 3.0, 60.0 * (e - 0.28 - 0.56 / 3.0), 60.0 * e},
        {1.0 / 3.0, 60.0 * f, 60.0 * (f + 0.28 + 0.56 / 3.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        double x1 = 0.0, x2 = 0.0;
        FaceTemplateAlignment::s_frontal_columns(c.d, &x1, &x2);
        EXPECT_NEAR(x1, c.x1, 1e-12);
        EXPECT_NEAR(x2, c.x2, 1e-12);
    }
    EXPECT_EQ(FaceTemplateAlignment::width, 64);
    EXPECT_EQ(FaceTemplateAlignment::height, 74);
    EXPECT_EQ(FaceTemplateAlignment::eye_row, 33.5);
}

TEST(FaceTemplateAlignment, FrontalMeasureIsHalfAtTheMidpointAndTwoThirdsAtAThirdFromTheSecondEye)
{
    const VPoint2D p1(120, 80), p2(200, 140);
    const struct {
        VPoint2D middle;
        double d;
    } cases[] = {
        {VPoint2D(160, 110), 0.5},
        {VPoint2D(200 + (120 - 200) / 3.0, 140 + (80 - 140) / 3.0), 2.0 / 3.0},
        {VPoint2D(120, 80), 0.0},
        {VPoint2D(200, 140), 1.0},
        // Off the line: only the projection counts.
        {VPoint2D(160 - 30, 110 + 40), 0.5},
        // Beyond p1 the measure is clipped.
        {VPoint2D(40, 20), 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FaceTemplateAlignment::s_frontal_measure(p1, c.middle, p2), c.d, 1e-12)
            << c.middle.x << ", " << c.middle.y;
    EXPECT_NEAR(GenderClassifier::inq_prop_across(p1, VPoint2D(180, 125), p2), 0.75, 1e-12);
    EXPECT_TRUE(GenderClassifier::inq_facing_right(p1, VPoint2D(180, 125), p2));
    EXPECT_FALSE(GenderClassifier::inq_facing_right(p1, VPoint2D(140, 95), p2));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FaceTemplateAlignment::s_frontal_measure(p1, VPoint2D(nan, 3), p2), 0.5);
    EXPECT_EQ(FaceTemplateAlignment::s_frontal_measure(p1, VPoint2D(1, 3), p1), 0.5);
}

TEST(FaceTemplateAlignment, EyesAHundredPixelsApartLandOnTheTemplateEyeRow)
{
    double x1 = 0.0, x2 = 0.0;
    FaceTemplateAlignment::s_frontal_columns(0.5, &x1, &x2);
    const auto s = FaceTemplateAlignment::s_transform(VPoint2D(300, 250), VPoint2D(400, 250), x1, x2);
    const VPoint2D a = s.apply(VPoint2D(300, 250)), b = s.apply(VPoint2D(400, 250));
    EXPECT_NEAR(a.x, 15.2, 1e-9);
    EXPECT_NEAR(a.y, 33.5, 1e-9);
    EXPECT_NEAR(b.x, 48.8, 1e-9);
    EXPECT_NEAR(b.y, 33.5, 1e-9);
}

// Both frontal alignments and the three-quarter one on the marked eyes,
// and the frontal one with the middle a third of the way from the second
// eye, against warpAffine within one grey level.
TEST(FaceTemplateAlignment, TemplatesEqualOpenCvWarpOfThePhotograph)
{
    int pictures = 0;
    for (const char* file : {"astronaut.png", "face_swapped.jpg"}) {
        SCOPED_TRACE(file);
        const facemarks::MarkedFace m = facemarks::marked_face(file);
        const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
        if (pic.image.inq_is_empty())
            continue;
        ++pictures;
        const VPoint2D p1 = m.points[facemarks::left_eye_outer], p2 = m.points[facemarks::right_eye_outer];
        const VPoint2D mid(0.5 * (p1.x + p2.x), 0.5 * (p1.y + p2.y));
        const VPoint2D third(p2.x + (p1.x - p2.x) / 3.0, p2.y + (p1.y - p2.y) / 3.0);
        const double e = 1.0 - 0.22 * (0.6 + 0.1);
        const struct {
            const char* what;
            VImage templ;
            double x1, x2;
        } cases[] = {
            {"child/adult frontal", ChildAdultClassifier::align_image(pic.image, p1, mid, p2, true), 13.2, 46.8},
            {"gender frontal", GenderClassifier::align_image(pic.image, p1, mid, p2, true), 13.2, 46.8},
            {"frontal, d = 2/3", ChildAdultClassifier::align_image(pic.image, p1, third, p2, true),
             60.0 * (e - 0.28 - 0.56 / 3.0), 60.0 * e},
            {"three-quarter", GenderClassifier::align_image_three_quarters(pic.image, p1, mid, p2, true), 8.448,
             35.328},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(c.templ.inq_no_cols(), 64u);
            ASSERT_EQ(c.templ.inq_no_rows(), 74u);
            ASSERT_EQ(c.templ.inq_no_layers(), 3u);
            const cv::Matx23d mtx = similarity(p1, p2, VPoint2D(c.x1 + 2, 33.5), VPoint2D(c.x2 + 2, 33.5));
            EXPECT_LE(largest_difference(c.templ, pic.image, mtx), 1);
        }
    }
    KYTEST_REQUIRE(!(pictures == 0), "neither picture is installed");
}

TEST(FaceTemplateAlignment, ClippingIsTheTemplateRectangleLeavingThePicture)
{
    const VImage picture(200, 300, 3);
    double x1 = 0.0, x2 = 0.0;
    FaceTemplateAlignment::s_frontal_columns(0.5, &x1, &x2);
    // Eye distance 50: the template is about 90 x 110 pixels of the picture
    // around the eyes, 33.5 / 33.6 * 50 above the eye row.
    EXPECT_FALSE(FaceTemplateAlignment::s_clipped(
        FaceTemplateAlignment::s_transform(VPoint2D(125, 100), VPoint2D(175, 100), x1, x2), picture));
    EXPECT_TRUE(FaceTemplateAlignment::s_clipped(
        FaceTemplateAlignment::s_transform(VPoint2D(125, 30), VPoint2D(175, 30), x1, x2), picture));
    EXPECT_TRUE(FaceTemplateAlignment::s_clipped(
        FaceTemplateAlignment::s_transform(VPoint2D(5, 100), VPoint2D(55, 100), x1, x2), picture));
}

}  // namespace
