// The detection chains with hand-made trees: a roll of 0 leaves picture
// and eyes as they were; the chain from two centres always ends with two
// eyes, eye 0 from the first centre, whatever the stages find; on an eye
// line turned by 20 degrees the corner trees' offsets come back along the
// line and the angle accumulates to the line's; resampled segmentations
// lie on the caller's grid; the chain from nothing finds two dark discs;
// eyes with known corners are processed; one- and four-channel pictures.
#include "EyeFinder/Chain/EyeDetectionChain.h"

#include "EyeFinder/Support/EdgeFeatures.h"
#include "tests/EyeFinder/Detectors/TreeFixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace IrisDetector;
using eyetest::ByteTree;

namespace {

TreeClassifier<unsigned short> neutral_short()
{
    const unsigned char bytes[] = {0, 0, 127};
    TreeClassifier<unsigned short> t;
    EXPECT_TRUE(readTree(t, bytes, sizeof bytes));
    return t;
}

// Every set filled: neutral roll, dark spots as eyes (grey mean of level 0
// at most 100), corners L working pixels either side of the eye's centre
// (the position bytes after the levels and the one extra byte), eye map 0.8
// and iris map 0 inside the ellipse, neutral iris trees.
Trees hand_trees(int L, bool corner_offsets)
{
    Trees t;
    t.orientationX = {neutral_short()};
    t.orientationY = {neutral_short()};
    t.eyesDetection = {eyetest::stump_tree(51, 100, 255, 0)};
    const int hb = 4 * EdgeFeatures::kBytesPerLevel + 1, vb = hb + 1;
    if (corner_offsets) {
        t.eyeCornerOX = {eyetest::lookup_tree(hb, [L](int b) { return b - L; })};
        t.eyeCornerOY = {eyetest::lookup_tree(vb, [](int b) { return b; })};
        t.eyeCornerIX = {eyetest::lookup_tree(hb, [L](int b) { return b + L; })};
        t.eyeCornerIY = {eyetest::lookup_tree(vb, [](int b) { return b; })};
    } else {
        t.eyeCornerOX = t.eyeCornerOY = t.eyeCornerIX = t.eyeCornerIY = {eyetest::leaf_tree(127)};
    }
    t.eyeSegmentation = {eyetest::leaf_tree(204)};
    t.irisSegmentation = {eyetest::leaf_tree(0)};
    t.irisCenterDX = t.irisCenterDY = t.irisRadius = t.pupil = {eyetest::leaf_tree(127)};
    return t;
}

cv::Mat noise(const cv::Size& size)
{
    return eyetest::noise_picture(size, 21, 60, 200);
}

cv::Vec2d polar(double angle, double length)
{
    return cv::Vec2d(std::cos(angle), std::sin(angle)) * length;
}

}  // namespace

TEST(EyeChain, RollZeroLeavesPictureAndEyes)
{
    const cv::Mat img = noise(cv::Size(64, 40));
    const SourceImage image(img, 1, {7}, 55);
    const Rotation none(0, img.size());
    const SourceImage upright = rotatedSourceImage(none, image);
    ASSERT_EQ(upright.image.type(), CV_8UC4);
    ASSERT_EQ(upright.image.size(), img.size());
    cv::Mat planes[4], colour;
    cv::split(upright.image, planes);
    cv::merge(planes, 3, colour);
    EXPECT_LE(cv::norm(colour, img, cv::NORM_INF), 1);
    EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0);
    EXPECT_EQ(upright.isRGB, 1);
    EXPECT_EQ(upright.extraFeatures, std::vector<unsigned char>{7});
    EXPECT_EQ(upright.expectedEyeDistance, 55);

    std::vector<DetectedEye> eyes(2), turned, back;
    eyes[0].boundingEllipse.center = {20.5, 18};
    eyes[1].boundingEllipse.center = {44, 19.25};
    calculateBoundingEllipsesByEyesCenters(eyes, 0.3, 0.2, 0);
    eyes[0].hasCorners = true;
    eyes[0].leftCorner = {14, 18};
    eyes[0].rightCorner = {27, 18.5};
    rotateEyes(none, eyes, turned);
    ASSERT_EQ(turned.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_LT(cv::norm(turned[k].boundingEllipse.center - eyes[k].boundingEllipse.center), 1e-9);
        EXPECT_LT(cv::norm(turned[k].leftCorner - eyes[k].leftCorner), 1e-9);
    }
    // Turned and back by any angle: the same eyes.
    const Rotation r(0.4, img.size());
    rotateEyes(r, eyes, turned);
    unrotateEyes(r, turned, back);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_LT(cv::norm(back[k].boundingEllipse.center - eyes[k].boundingEllipse.center), 1e-9);
        EXPECT_LT(cv::norm(back[k].rightCorner - eyes[k].rightCorner), 1e-9);
    }
    // The lists take the source's length.
    std::vector<DetectedEye> three(3);
    unrotateEyes(r, std::vector<DetectedEye>(1), three);
    EXPECT_EQ(three.size(), 1u);
}

TEST(EyeChain, FromCentresAlwaysTwoEyesEyeZeroFirst)
{
    eyetest::StageGuard guard;
    set_interpolate_feature_maps(false);
    const SourceImage image(noise(cv::Size(300, 150)), 0, {0}, 170);
    const cv::Vec2d a(70.3, 72.2), b(240.6, 75.1);
    struct Case {
        const char* what;
        bool offsets;
        bool swapped;
    };
    for (const Case& c : {Case{"corner trees", true, false}, Case{"corner trees, right centre first", true, true},
                          Case{"neutral corner trees", false, false}, Case{"neutral, swapped", false, true}}) {
        SCOPED_TRACE(c.what);
        const Trees trees = hand_trees(20, c.offsets);
        const cv::Vec2d c0 = c.swapped ? b : a, c1 = c.swapped ? a : b;
        std::vector<DetectedEye> eyes;
        easyDetectEyesCornersProcessEyes(eyes, image, trees, c0, c1, false, true, true, defaultParameters, nullptr);
        ASSERT_EQ(eyes.size(), 2u);
        const cv::Vec2d m0 = eyes[0].boundingEllipse.center;
        EXPECT_LT(cv::norm(m0 - c0), cv::norm(m0 - c1));
        if (c.offsets) {
            for (std::size_t k = 0; k < 2; ++k) {
                ASSERT_TRUE(eyes[k].hasCorners);
                const cv::Vec2d centre = k == 0 ? c0 : c1;
                EXPECT_LT(cv::norm(eyes[k].leftCorner - (centre - cv::Vec2d(20, 0))), 1.0) << k;
                EXPECT_LT(cv::norm(eyes[k].rightCorner - (centre + cv::Vec2d(20, 0))), 1.0) << k;
            }
        }
        // A non-empty list is a programming error.
        EXPECT_THROW(easyDetectEyesCornersProcessEyes(eyes, image, trees, c0, c1, false, true, true,
                                                      defaultParameters, nullptr),
                     cv::Exception);
    }
}

TEST(EyeChain, TurnedEyeLine)
{
    eyetest::StageGuard guard;
    set_interpolate_feature_maps(false);
    const Trees trees = hand_trees(20, true);
    for (const double degrees : {20.0, -20.0}) {
        SCOPED_TRACE(degrees);
        const double angle = degrees * CV_PI / 180;
        const SourceImage image(noise(cv::Size(300, 240)), 0, {0}, 170);
        const cv::Vec2d c0(70.4, 120.3), c1 = c0 + polar(angle, 170);
        std::vector<DetectedEye> eyes;
        const cv::Vec2d r =
            easyDetectEyesCornersProcessEyes(eyes, image, trees, c0, c1, false, false, false, defaultParameters, nullptr);
        ASSERT_EQ(eyes.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            ASSERT_TRUE(eyes[k].hasCorners) << k;
            const cv::Vec2d centre = k == 0 ? c0 : c1;
            EXPECT_LT(cv::norm(eyes[k].leftCorner - (centre - polar(angle, 20))), 1.0) << k;
            EXPECT_LT(cv::norm(eyes[k].rightCorner - (centre + polar(angle, 20))), 1.0) << k;
            EXPECT_FALSE(eyes[k].segmentation.empty());
        }
        EXPECT_NEAR(r[0], angle, 0.01);
        EXPECT_NEAR(r[1], 170, 1.5);
    }
}

TEST(EyeChain, ResampledSegmentationOnTheCallersGrid)
{
    eyetest::StageGuard guard;
    const Trees trees = hand_trees(20, true);
    const SourceImage image(noise(cv::Size(300, 240)), 0, {0}, 170);
    const cv::Vec2d c0(70.4, 120.3), c1 = c0 + polar(0.2, 170);
    for (const bool resample : {false, true}) {
        std::vector<DetectedEye> eyes;
        easyDetectEyesCornersProcessEyes(eyes, image, trees, c0, c1, resample, false, false, defaultParameters,
                                         nullptr);
        ASSERT_EQ(eyes.size(), 2u);
        const DetectedEye& e = eyes[0];
        ASSERT_FALSE(e.segmentation.empty());
        const bool on_grid = e.segmentationOrigin[0] == std::floor(e.segmentationOrigin[0]) &&
                             e.segmentationOrigin[1] == std::floor(e.segmentationOrigin[1]) &&
                             e.segmentationAxisX == cv::Vec2d(e.segmentation.cols - 1, 0) &&
                             e.segmentationAxisY == cv::Vec2d(0, e.segmentation.rows - 1);
        EXPECT_EQ(on_grid, resample);
        // Unresampled, the grid's x axis runs along the turned eye line.
        if (!resample) {
            EXPECT_NEAR(std::atan2(e.segmentationAxisX[1], e.segmentationAxisX[0]), 0.2, 0.01);
        }
    }
}

TEST(EyeChain, FromNothingFindsTheDiscs)
{
    eyetest::StageGuard guard;
    set_interpolate_feature_maps(false);
    const Trees trees = hand_trees(20, true);
    cv::Mat img(200, 300, CV_8UC3, cv::Scalar(215, 205, 200));
    const cv::Point2d left(100.3, 90.2), right(200.6, 95.1);
    for (const cv::Point2d& p : {left, right})
        cv::circle(img, cv::Point(cvRound(p.x * 16), cvRound(p.y * 16)), 12 * 16, cv::Scalar(40, 35, 30), -1,
                   cv::LINE_AA, 4);
    for (const int channels : {3, 1}) {
        SCOPED_TRACE(channels);
        cv::Mat picture = img;
        if (channels == 1)
            cv::cvtColor(img, picture, cv::COLOR_BGR2GRAY);
        const SourceImage image(picture, 0, {0}, 100);
        EXPECT_EQ(easyDetectOrientation(image, trees, defaultParameters, nullptr), 0);
        std::vector<DetectedEye> eyes;
        const cv::Vec2d r =
            easyDetectOrientationEyesCornersProcessEyes(eyes, image, trees, false, false, false, defaultParameters,
                                                        nullptr);
        ASSERT_EQ(eyes.size(), 2u);
        // The corners 20 stage pixels (170 / 100 the picture's) either side.
        const double half = 20 / 1.7;
        for (std::size_t k = 0; k < 2; ++k) {
            const cv::Vec2d centre = k == 0 ? cv::Vec2d(left.x, left.y) : cv::Vec2d(right.x, right.y);
            ASSERT_TRUE(eyes[k].hasCorners) << k;
            EXPECT_LT(cv::norm((eyes[k].leftCorner + eyes[k].rightCorner) * 0.5 - centre), 1.5) << k;
            EXPECT_NEAR(cv::norm(eyes[k].rightCorner - eyes[k].leftCorner), 2 * half, 1.5) << k;
        }
        EXPECT_NEAR(r[0], std::atan2(right.y - left.y, right.x - left.x), 0.02);
        EXPECT_NEAR(r[1], cv::norm(right - left), 2.0);
    }
}

TEST(EyeChain, KnownCornersProcessedAndTwoChannelPicturesRefused)
{
    eyetest::StageGuard guard;
    const Trees trees = hand_trees(20, true);
    const SourceImage image(noise(cv::Size(300, 150)), 0, {0}, 170);
    std::vector<DetectedEye> eyes(2);
    eyes[0].leftCorner = {50, 70};
    eyes[0].rightCorner = {90, 71};
    eyes[1].leftCorner = {220, 73};
    eyes[1].rightCorner = {260, 74};
    const cv::Vec2d r = easyProcessEyesByCorners(eyes, image, trees, false, false, false, defaultParameters, nullptr);
    ASSERT_EQ(eyes.size(), 2u);
    for (const DetectedEye& e : eyes) {
        EXPECT_TRUE(e.hasCorners);
        EXPECT_FALSE(e.segmentation.empty());
    }
    EXPECT_NEAR(r[0], std::atan2(3.0, 170.0), 1e-9);
    EXPECT_NEAR(r[1], std::hypot(170.0, 3.0), 1e-9);
    // The corners kept, the ellipses centred between them.
    EXPECT_LT(cv::norm(eyes[0].leftCorner - cv::Vec2d(50, 70)), 1e-9);
    EXPECT_LT(cv::norm(eyes[0].boundingEllipse.center - cv::Vec2d(70, 70.5)), 1e-9);

    cv::Mat two(100, 100, CV_8UC2, cv::Scalar(100, 255));
    std::vector<DetectedEye> none;
    EXPECT_THROW(easyDetectEyesCornersProcessEyes(none, SourceImage(two, 0, {0}, 50), trees, {30, 50}, {70, 50},
                                                  false, false, false, defaultParameters, nullptr),
                 cv::Exception);
}
