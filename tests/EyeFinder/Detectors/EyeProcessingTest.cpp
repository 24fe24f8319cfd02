// The eye-processing stage with hand-made trees: constant leaves give
// constant maps inside the bounding ellipse, trees reading the side code
// and the corner offsets tell the two passes and the eyes' sides apart,
// the eye map's filter against cv::GaussianBlur, the combination rule on
// the iris, the lids of the largest spot, the flagged eye distance, and
// eyes without corners or with too narrow a spot; two eyes with the centre
// search on a team as on one thread.
#include "EyeFinder/Detectors/EyeProcessing.h"

#include "EyeFinder/Detectors/EyeCornersDetection.h"
#include "EyeFinder/Detectors/EyesDetection.h"
#include "EyeFinder/Support/EdgeFeatures.h"
#include "tests/EyeFinder/Detectors/TreeFixtures.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace IrisDetector;
using eyetest::ByteTree;
using Trees1 = std::vector<ByteTree>;

namespace {

cv::Mat picture(const cv::Size& size)
{
    return eyetest::noise_picture(size, 9, 70, 190);
}

// Eyes with corners 40 pixels apart around the given centres, ellipses
// from the corners.
std::vector<DetectedEye> eyes_with_corners(const std::vector<cv::Vec2d>& centres)
{
    std::vector<DetectedEye> eyes(centres.size());
    for (std::size_t k = 0; k < centres.size(); ++k) {
        eyes[k].hasCorners = true;
        eyes[k].leftCorner = centres[k] - cv::Vec2d(20, 0);
        eyes[k].rightCorner = centres[k] + cv::Vec2d(20, 0);
        eyes[k].updateBoundingEllipseByCorners(1.1, 0.8);
    }
    return eyes;
}

void run(std::vector<DetectedEye>& eyes, const SourceImage& image, const Trees1& eye_trees, const Trees1& iris_trees,
         const ParametersEyeProcessing& p = defaultParameters.eyeProcessing)
{
    const Trees1 none;
    processEyes<EdgeFeatures>(eyes, image, false, false, p, eye_trees, iris_trees, none, none, none, none, nullptr);
}

}  // namespace

TEST(EyeProcessingMaps, ConstantLeavesFillTheEllipse)
{
    const cv::Mat img = picture(cv::Size(200, 100));
    const ParametersEyeProcessing& p = defaultParameters.eyeProcessing;
    const std::vector<DetectedEye> eyes = eyes_with_corners({{60.3, 50.2}, {140.6, 51}});
    const cv::Rect region = ellipseRegion(eyes[0].boundingEllipse, img.size());
    const EdgeFeatures f(img, false, p.edgeFeatures, region);
    cv::Mat E, I;
    eyeAndIrisMaps(f, region, eyes[0], 0, std::vector<unsigned char>{1}, false, Trees1{eyetest::leaf_tree(204)},
                   Trees1{eyetest::leaf_tree(51)}, E, I);
    ASSERT_EQ(E.size(), region.size());
    int inside = 0;
    for (int r = 0; r < E.rows; ++r)
        for (int c = 0; c < E.cols; ++c) {
            // The ellipse: half-axes 22 along x and 16 across.
            const double u = (c + region.x - 60.3) / 22, v = (r + region.y - 50.2) / 16;
            const bool in = u * u + v * v <= 1;
            inside += in;
            EXPECT_FLOAT_EQ(E.at<float>(r, c), in ? 0.8f : 0.0f) << r << " " << c;
            EXPECT_FLOAT_EQ(I.at<float>(r, c), in ? 0.2f : 0.0f) << r << " " << c;
        }
    EXPECT_GT(inside, 900);
}

TEST(EyeProcessingMaps, SideCodesAndCornerOffsetsPerPass)
{
    const cv::Mat img = picture(cv::Size(200, 100));
    const ParametersEyeProcessing& p = defaultParameters.eyeProcessing;
    const int side_byte = 4 * EdgeFeatures::kBytesPerLevel + 1;  // after one extra byte
    const int left_offset = side_byte + 1;
    // side 0 and x >= left corner (offset byte <= 127): 255, else 0.
    const ByteTree t = eyetest::tree_of({static_cast<unsigned char>(side_byte + 1), 0,
                                         static_cast<unsigned char>(left_offset + 1), 127, 0, 0, 0, 255, 0, 0});
    struct Case {
        const char* what;
        std::vector<cv::Vec2d> centres;
        std::vector<int> sides;
        // The map at a pixel 5 right of each eye's left corner and 5 left of it.
        std::vector<float> right_of_corner, left_of_corner;
    };
    const std::vector<Case> cases = {
        // Left eye: direct pass, side 0, x >= lx.
        // Right eye: only its mirrored pass has side 0, where x <= lx holds.
        {"pair", {{60.3, 50.2}, {140.6, 51}}, {0, 2}, {0.5f, 0.0f}, {0.0f, 0.5f}},
        {"pair, right eye first", {{140.6, 51}, {60.3, 50.2}}, {2, 0}, {0.0f, 0.5f}, {0.5f, 0.0f}},
        {"same x: both right eyes", {{100, 30}, {100, 70}}, {2, 2}, {0.0f, 0.0f}, {0.5f, 0.5f}},
        {"single", {{60.3, 50.2}}, {1}, {0.0f}, {0.0f}},
    };
    for (const Case& c : cases) {
        const std::vector<DetectedEye> eyes = eyes_with_corners(c.centres);
        for (std::size_t k = 0; k < eyes.size(); ++k) {
            ASSERT_EQ(eyeSideCode(eyes, k), c.sides[k]) << c.what << " " << k;
            const cv::Rect region = ellipseRegion(eyes[k].boundingEllipse, img.size());
            const EdgeFeatures f(img, false, p.edgeFeatures, region);
            cv::Mat E, I;
            eyeAndIrisMaps(f, region, eyes[k], c.sides[k], std::vector<unsigned char>{0}, false, Trees1{t}, Trees1{t},
                           E, I);
            const int lx = static_cast<int>(std::rint(eyes[k].leftCorner[0]));
            const int y = static_cast<int>(std::rint(eyes[k].leftCorner[1])) - region.y;
            EXPECT_EQ(E.at<float>(y, lx + 5 - region.x), c.right_of_corner[k]) << c.what << " " << k;
            EXPECT_EQ(E.at<float>(y, lx - 1 - region.x), c.left_of_corner[k]) << c.what << " " << k;
        }
    }
}

TEST(EyeProcessingStage, EyeMapFilterAndPlacement)
{
    eyetest::StageGuard guard;
    const cv::Size size(200, 100);
    // Eye distance 99: the stage works at twice the size.
    const SourceImage image(picture(size), 0, {0}, 99);
    std::vector<DetectedEye> eyes = eyes_with_corners({{60.3, 50.2}, {140.6, 51}});
    const std::vector<DetectedEye> before = eyes;
    const ParametersEyeProcessing& p = defaultParameters.eyeProcessing;
    run(eyes, image, Trees1{eyetest::leaf_tree(204)}, Trees1{eyetest::leaf_tree(0)});
    const double s = 2.0;
    for (std::size_t k = 0; k < 2; ++k) {
        const DetectedEye& e = eyes[k];
        ASSERT_FALSE(e.segmentation.empty());
        // Placement: the working region's pixels, back in the picture.
        DetectedEye working = applyScale({s, s}, before[k]);
        const cv::Rect region = ellipseRegion(working.boundingEllipse, cv::Size(400, 200));
        EXPECT_EQ(e.segmentation.size(), region.size());
        EXPECT_NEAR(e.segmentationOrigin[0], (region.x + 0.5) / s - 0.5, 1e-9);
        EXPECT_NEAR(e.segmentationOrigin[1], (region.y + 0.5) / s - 0.5, 1e-9);
        EXPECT_NEAR(e.segmentationAxisX[0], (region.width - 1) / s, 1e-9);
        EXPECT_NEAR(e.segmentationAxisY[1], (region.height - 1) / s, 1e-9);
        // The eye map 0.8 inside the working ellipse, filtered; the iris map
        // 0 stays 0: segmentation = E.
        cv::Mat raw(region.size(), CV_32FC1, cv::Scalar(0));
        for (int r = 0; r < raw.rows; ++r)
            for (int c = 0; c < raw.cols; ++c)
                if (insideEllipse(working.boundingEllipse, c + region.x, r + region.y))
                    raw.at<float>(r, c) = 0.8f;
        cv::Mat ref;
        cv::GaussianBlur(raw, ref, cv::Size(0, 0), p.eyeMaskBlurX, p.eyeMaskBlurY, cv::BORDER_REFLECT_101);
        ref = (ref - p.eyeMaskMid) * p.eyeMaskContrast + 0.5;
        cv::min(cv::max(ref, 0), 1, ref);
        EXPECT_LE(cv::norm(e.segmentation, ref, cv::NORM_INF), 1e-5) << k;
        // Lids: above and below the centre, symmetric about its row, the
        // middle column near the centre's.
        ASSERT_TRUE(e.hasContour) << k;
        const cv::Vec2d c = before[k].boundingEllipse.center;
        for (int i = 0; i < 3; ++i) {
            EXPECT_LT(e.contour[i][1], c[1] - 5) << k;
            EXPECT_GT(e.contour[3 + i][1], c[1] + 5) << k;
            EXPECT_EQ(e.contour[i][0], e.contour[3 + i][0]);
            EXPECT_NEAR(e.contour[i][1] + e.contour[3 + i][1], 2 * c[1], 1.0) << k;
        }
        EXPECT_NEAR(e.contour[1][0], c[0], 0.5);
        EXPECT_LT(e.contour[0][0], e.contour[1][0]);
        EXPECT_LT(e.contour[1][0], e.contour[2][0]);
        // Corners and ellipse kept.
        EXPECT_EQ(e.leftCorner, before[k].leftCorner);
        EXPECT_EQ(e.boundingEllipse.axis1, before[k].boundingEllipse.axis1);
        EXPECT_FALSE(e.hasIris);
    }
}

TEST(EyeProcessingStage, IrisMapOneGivesTwo)
{
    const SourceImage image(picture(cv::Size(200, 100)), 0, {0}, 198);
    std::vector<DetectedEye> eyes = eyes_with_corners({{100, 50}});
    run(eyes, image, Trees1{eyetest::leaf_tree(0)}, Trees1{eyetest::leaf_tree(255)});
    const cv::Mat& s = eyes[0].segmentation;
    ASSERT_FALSE(s.empty());
    EXPECT_FLOAT_EQ(s.at<float>(s.rows / 2, s.cols / 2), 2.0f);
    EXPECT_FLOAT_EQ(s.at<float>(0, 0), 0.0f);  // a corner of the box, outside the ellipse
}

TEST(EyeProcessingStage, FlaggedEyeDistanceShrinksTheWork)
{
    const cv::Mat img = picture(cv::Size(200, 100));
    std::vector<DetectedEye> plain = eyes_with_corners({{100, 50}}), flagged = plain;
    run(plain, SourceImage(img, 0, {0}, 198), Trees1{eyetest::leaf_tree(200)}, Trees1{eyetest::leaf_tree(0)});
    run(flagged, SourceImage(img, 0, {1}, 198), Trees1{eyetest::leaf_tree(200)}, Trees1{eyetest::leaf_tree(0)});
    // 198 / (198 * 1.36): the working region about 1 / 1.36 as wide.
    const double ratio = double(flagged[0].segmentation.cols) / plain[0].segmentation.cols;
    EXPECT_NEAR(ratio, 1 / 1.36, 0.05);
}

TEST(EyeProcessingStage, NoCornersOrNarrowSpot)
{
    const SourceImage image(picture(cv::Size(200, 100)), 0, {0}, 198);
    std::vector<DetectedEye> eyes = eyes_with_corners({{60, 50}, {140, 50}});
    eyes[1].hasCorners = false;
    run(eyes, image, Trees1{eyetest::leaf_tree(0)}, Trees1{eyetest::leaf_tree(0)});
    // Eye 0: an all-zero map has no spot, so no contour; its mask is kept.
    EXPECT_FALSE(eyes[0].segmentation.empty());
    EXPECT_FALSE(eyes[0].hasContour);
    EXPECT_TRUE(eyes[1].segmentation.empty());
    EXPECT_FALSE(eyes[1].hasContour);

    // A spot 4 columns wide gives no contour; 5 columns one.
    for (const int width : {4, 5}) {
        DetectedEye e;
        e.segmentation = cv::Mat(12, 20, CV_32FC1, cv::Scalar(0));
        e.segmentation(cv::Rect(6, 3, width, 5)).setTo(1);
        e.segmentationAxisX = {19, 0};
        e.segmentationAxisY = {0, 11};
        extractEyeContour(e, 0.38);
        EXPECT_EQ(e.hasContour, width == 5);
        if (e.hasContour) {
            // Columns 7, 8, 9 (mean 8); rows 3 .. 7: edges 2.5 and 7.5.
            EXPECT_DOUBLE_EQ(e.contour[0][0], 7.0);
            EXPECT_DOUBLE_EQ(e.contour[1][0], 8.0);
            EXPECT_DOUBLE_EQ(e.contour[2][0], 9.0);
            for (int i = 0; i < 3; ++i) {
                EXPECT_DOUBLE_EQ(e.contour[i][1], 2.5);
                EXPECT_DOUBLE_EQ(e.contour[3 + i][1], 7.5);
            }
        }
    }
}

// Two eyes with the centre search on, their iterations on a team of two.
// Each iteration writes its eye's record back whole after the search, and
// each eye's side code reads the other eye's place, so the side codes are
// taken before the loop; the records the team gives are those of one
// thread. (Where the side code was read inside the loop, ThreadSanitizer
// reported that read against the other iteration's write, on some runs.)
TEST(EyeProcessingStage, TwoEyesWithTheCentreSearchOnATeamAsOnOneThread)
{
    eyetest::StageGuard guard;
    set_interpolate_feature_maps(false);
    const ParametersEyeProcessing& p = defaultParameters.eyeProcessing;
    // The working scale is 1: the picture's eye distance is the stage's.
    const SourceImage image(picture(cv::Size(300, 140)), 0, {0}, p.targetEyeDistance);
    // Corners 80 apart, so that the two eyes' work is worth a team.
    std::vector<DetectedEye> start(2);
    const cv::Vec2d centres[2] = {{100.4, 70.3}, {200.2, 71.6}};
    for (int k = 0; k < 2; ++k) {
        start[k].hasCorners = true;
        start[k].leftCorner = centres[k] - cv::Vec2d(40, 0);
        start[k].rightCorner = centres[k] + cv::Vec2d(40, 0);
        start[k].updateBoundingEllipseByCorners(1.1, 0.8);
    }
    // The maps read the side code: 255 on side 0 right of the left corner,
    // else 0 (as in SideCodesAndCornerOffsetsPerPass); the centre votes
    // have no offset.
    const int side_byte = 4 * EdgeFeatures::kBytesPerLevel + 1;
    const ByteTree t = eyetest::tree_of({static_cast<unsigned char>(side_byte + 1), 0,
                                         static_cast<unsigned char>(side_byte + 2), 127, 0, 0, 0, 255, 0, 0});
    const Trees1 seg{t}, still{eyetest::leaf_tree(127)}, none;
    auto run_stage = [&](std::vector<DetectedEye>& eyes) {
        processEyes<EdgeFeatures>(eyes, image, true, false, p, seg, seg, still, still, none, none, nullptr);
    };
    omp_set_num_threads(1);
    std::vector<DetectedEye> alone = start;
    run_stage(alone);
    // The search found a centre, so the iterations wrote their records back.
    ASSERT_TRUE(alone[0].hasIris);
    ASSERT_TRUE(alone[1].hasIris);

    omp_set_num_threads(2);
    // The stage's own rule for its team: both eyes' work opens one of two.
    ASSERT_EQ(eyeLoopTeam(start, image.image.size(), 400 + 40 * static_cast<long long>(seg.size()),
                          [](const DetectedEye& e) { return e.hasCorners; }),
              2);
    for (int repeat = 0; repeat < 4; ++repeat) {
        std::vector<DetectedEye> together = start;
        run_stage(together);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(testing::Message() << "repeat " << repeat << ", eye " << k);
            EXPECT_EQ(together[k].hasIris, alone[k].hasIris);
            EXPECT_EQ(together[k].iris.center, alone[k].iris.center);
            EXPECT_EQ(together[k].hasContour, alone[k].hasContour);
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(together[k].contour[c], alone[k].contour[c]);
            ASSERT_EQ(together[k].segmentation.size(), alone[k].segmentation.size());
            ASSERT_FALSE(alone[k].segmentation.empty());
            EXPECT_EQ(cv::norm(together[k].segmentation, alone[k].segmentation, cv::NORM_INF), 0);
        }
    }
}

TEST(EyeProcessingStage, SameOnOneThreadAndAllCoresAndUnequalListsRefused)
{
    eyetest::StageGuard guard;
    const SourceImage image(picture(cv::Size(200, 100)), 0, {0}, 150);
    const ByteTree t = eyetest::tree_of({52, 120, 0, 50, 0, 230});  // grey mean <= 120
    std::vector<DetectedEye> a = eyes_with_corners({{60, 50}, {140, 52}}), b = a;
    omp_set_num_threads(1);
    run(a, image, Trees1{t, t}, Trees1{t, eyetest::leaf_tree(0)});
    omp_set_num_threads(guard.threads);
    run(b, image, Trees1{t, t}, Trees1{t, eyetest::leaf_tree(0)});
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(cv::norm(a[k].segmentation, b[k].segmentation, cv::NORM_INF), 0);
    EXPECT_THROW(run(a, image, Trees1{t, t}, Trees1{t}), cv::Exception);
    EXPECT_THROW(run(a, image, Trees1{}, Trees1{}), cv::Exception);
}
