// The cascade trainer's error measure and its refusals, and the harvest's
// target file and pictures: errors worked out by hand on shifted and scaled
// copies of a shape, a mirrored picture against OpenCV's flip.
#include "HLXFaceLib/Landmarks/VCascadedRegressionTrainer.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceLandmarkHarvest.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <fstream>

using namespace HLXFaceLib;
using HLXVisionLib::VFaceFeatures;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

// A 49-point shape whose eye points sit at x = 0 (image-left eye) and
// x = 60 (image-right eye), the rest spread below.
VPoint2DVec shape_with_eyes_60_apart()
{
    VPoint2DVec p(49);
    for (unsigned i = 0; i < 49; ++i)
        p.set(i, VPoint2D(30 + (i % 7) * 3.0, 40 + (i / 7) * 4.0));
    for (bool left : {true, false}) {
        const auto idx = VFaceFeatures::inq_eye_indices(left, false);
        for (unsigned k = 0; k < idx.inq_no_elements(); ++k)
            p.set(unsigned(idx.inq_data_ptr()[k]), VPoint2D(left ? -2.0 + 4.0 * (k % 2) : 58.0 + 4.0 * (k % 2),
                                                             k < idx.inq_no_elements() / 2 ? -1.0 : 1.0));
    }
    return p;
}

TEST(VCascadedRegressionTrainerTest, NormalisedError)
{
    const VPoint2DVec target = shape_with_eyes_60_apart();
    struct Case {
        const char* what;
        double dx, dy;
        double expected;
    } cases[] = {
        {"the targets themselves", 0, 0, 0.0},
        {"every point moved by (3, 4)", 3, 4, 5.0 / 60.0},
        {"every point moved by (-6, 0)", -6, 0, 6.0 / 60.0},
    };
    for (const Case& c : cases) {
        VPoint2DVec p = target;
        for (unsigned i = 0; i < 49; ++i)
            p.set(i, VPoint2D(p[i].x + c.dx, p[i].y + c.dy));
        EXPECT_NEAR(VCascadedRegressionTrainer::normalised_error(p, target), c.expected, 1e-12) << c.what;
    }
    // One point 12 px off: over all 49 points, and over that point alone.
    VPoint2DVec one = target;
    one.set(30, VPoint2D(target[30].x + 12, target[30].y));
    EXPECT_NEAR(VCascadedRegressionTrainer::normalised_error(one, target), 12.0 / 49.0 / 60.0, 1e-12);
    const std::vector<int> only{30};
    EXPECT_NEAR(VCascadedRegressionTrainer::normalised_error(one, target, &only), 12.0 / 60.0, 1e-12);
}

TEST(VCascadedRegressionTrainerTest, NormalisedErrorRefusesOtherSets)
{
    const VPoint2DVec target = shape_with_eyes_60_apart();
    EXPECT_EQ(VCascadedRegressionTrainer::normalised_error(VPoint2DVec(48), target), -1);
    EXPECT_EQ(VCascadedRegressionTrainer::normalised_error(VPoint2DVec(10), VPoint2DVec(10)), -1);
    // Eyes on one spot: no scale to measure by.
    EXPECT_EQ(VCascadedRegressionTrainer::normalised_error(VPoint2DVec(49), VPoint2DVec(49)), -1);
    const std::vector<int> none;
    EXPECT_EQ(VCascadedRegressionTrainer::normalised_error(target, target, &none), -1);
}

TEST(VCascadedRegressionTrainerTest, NoSamplesNoModels)
{
    VCascadedRegressionTrainer::Settings s;
    std::vector<VCascadedRegressionTrainer::Output> out{{3, VPoint2DVec(49)}};
    EXPECT_EQ(VCascadedRegressionTrainer::train_frontal({}, s, &out), nullptr);
    // Outputs whose samples are not given make no refiner.
    EXPECT_EQ(VCascadedRegressionTrainer::train_refiner({}, out, 2, s), nullptr);
}

TEST(VFaceLandmarkHarvestTest, ReadsSeenTargetsOfFortyNinePoints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/targets.txt";
    {
        std::ofstream f(path);
        f << "# a comment\n";
        f << "a.png seen";
        for (int i = 0; i < 49; ++i)
            f << " " << i << " " << 2 * i;
        f << "\na.png turned";
        for (int i = 0; i < 49; ++i)
            f << " 1 1";
        f << "\nb.png_mirrored seen 1 2 3 4\n";  // too short
        f << "a.png seen";
        for (int i = 0; i < 49; ++i)
            f << " 5 6";
        f << "\n";
    }
    const auto targets = VFaceLandmarkHarvest::s_read_targets(path);
    ASSERT_EQ(targets.size(), 1u);
    const auto& a = targets.at("a.png");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0][48].x, 48);
    EXPECT_EQ(a[0][48].y, 96);
    EXPECT_EQ(a[1][0].x, 5);
    EXPECT_TRUE(VFaceLandmarkHarvest::s_read_targets(path + ".missing").empty());
}

TEST(VFaceLandmarkHarvestTest, PicturesAndTheirMirrors)
{
    VFaceLandmarkHarvest::Folders folders;
    folders.skimage_data = KY_SKIMAGE_SAMPLES;
    folders.opencv_html = KY_OPENCV_HTML;
    folders.opencv_samples = KY_OPENCV_SAMPLES;
    KYTEST_REQUIRE(!folders.skimage_data.empty(), "no scikit-image data");
    const cv::Mat astronaut = cv::imread(folders.skimage_data + "/astronaut.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(astronaut.empty());
    const cv::Mat same = VFaceLandmarkHarvest::s_picture("astronaut.png", folders);
    ASSERT_EQ(same.size(), astronaut.size());
    EXPECT_EQ(cv::norm(same, astronaut, cv::NORM_INF), 0);
    cv::Mat flipped;
    cv::flip(astronaut, flipped, 1);
    const cv::Mat mirrored = VFaceLandmarkHarvest::s_picture("astronaut.png_mirrored", folders);
    ASSERT_EQ(mirrored.size(), astronaut.size());
    EXPECT_EQ(cv::norm(mirrored, flipped, cv::NORM_INF), 0);
    // lfw faces: 200 x 200 grey canvases; beyond the hundred faces, none.
    const cv::Mat lfw = VFaceLandmarkHarvest::s_picture("lfw_subset_3", folders);
    EXPECT_EQ(lfw.cols, 200);
    EXPECT_EQ(lfw.rows, 200);
    EXPECT_TRUE(VFaceLandmarkHarvest::s_picture("lfw_subset_100", folders).empty());
    EXPECT_TRUE(VFaceLandmarkHarvest::s_picture("no_such_picture.png", folders).empty());
}

TEST(VFaceLandmarkHarvestTest, FacesTheirDetectionsAndTurnedCopies)
{
    const std::string bank = kytest::data_dir() + "/data/img_586x.dat";
    KYTEST_REQUIRE(!(!std::ifstream(bank).good()), "the face detector bank is not in " << kytest::data_dir());
    VFaceLandmarkHarvest h(kytest::data_dir().c_str());
    EXPECT_EQ(h.add_picture(cv::Mat(), "empty", {shape_with_eyes_60_apart()}, {}), 0);
    const auto targets =
        VFaceLandmarkHarvest::s_read_targets(std::string(KY_FACE_TEST_SOURCE) + "/data/face_points_turned.txt");
    ASSERT_EQ(targets.count("astronaut.png"), 1u);
    const VPoint2DVec& target = targets.at("astronaut.png")[0];
    VFaceLandmarkHarvest::Folders folders;
    folders.skimage_data = KY_SKIMAGE_SAMPLES;
    const cv::Mat picture = VFaceLandmarkHarvest::s_picture("astronaut.png", folders);
    ASSERT_FALSE(picture.empty());
    // A target far from any face finds no detection.
    VPoint2DVec away = target;
    for (unsigned i = 0; i < 49; ++i)
        away.set(i, VPoint2D(target[i].x + 250, target[i].y + 300));
    ASSERT_EQ(h.add_picture(picture, "astronaut.png", {target, away}, {10.0}), 2);
    const auto& s = h.inq_samples();
    ASSERT_EQ(s.size(), 2u);
    // The face's detection is about the face: its centre within a third of
    // its width of the targets' centre, its width between the eyes' distance
    // and four times it.
    const double eyes = target[0].inq_dist(target[6]);
    EXPECT_LT(s[0].detection.center.inq_dist(target.inq_mean()), s[0].detection.width / 3);
    EXPECT_GT(s[0].detection.width, eyes);
    EXPECT_LT(s[0].detection.width, 4 * eyes);
    EXPECT_EQ(s[0].image->inq_no_cols(), unsigned(picture.cols));
    // The turned copy: targets and rectangle turned by 10 degrees about the
    // picture's centre (counter-clockwise on screen, y down).
    const double a = 10.0 * M_PI / 180.0, cx = 0.5 * (picture.cols - 1), cy = 0.5 * (picture.rows - 1);
    auto turned = [&](const VPoint2D& p) {
        const double x = p.x - cx, y = p.y - cy;
        return VPoint2D(cx + std::cos(a) * x + std::sin(a) * y, cy - std::sin(a) * x + std::cos(a) * y);
    };
    for (unsigned i = 0; i < 49; ++i)
        EXPECT_LT(s[1].target[i].inq_dist(turned(target[i])), 1e-9) << i;
    EXPECT_LT(s[1].detection.center.inq_dist(turned(s[0].detection.center)), 1e-9);
    EXPECT_NEAR(s[1].detection.width, s[0].detection.width, 1e-12);
    EXPECT_NEAR(std::remainder(s[1].detection.angle - s[0].detection.angle + a, 2 * M_PI), 0, 1e-9);
}

}  // namespace
