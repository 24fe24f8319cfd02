// The cascade trainer's error measure and its refusals, the outputs its
// refiners learn from (made-up noise faces) and their moved starts (faces
// drawn as dots), and the harvest's
// target file and pictures: errors worked out by hand on shifted and scaled
// copies of a shape, a mirrored picture against OpenCV's flip.
#include "HLXFaceLib/Landmarks/VCascadedRegressionTrainer.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceLandmarkHarvest.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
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

// Small made-up faces: a blurred noise picture each, the shape above moved
// into its middle and jittered point by point, the detection about it.
std::vector<VFaceLandmarkHarvest::Sample> made_up_samples(int count)
{
    cv::RNG rng(11);
    std::vector<VFaceLandmarkHarvest::Sample> out;
    for (int k = 0; k < count; ++k) {
        cv::Mat grey(160, 160, CV_8U);
        rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(grey, grey, cv::Size(0, 0), 2.0);
        VFaceLandmarkHarvest::Sample s;
        s.name = "made_up_" + std::to_string(k);
        s.image = std::make_shared<HLXVisionLib::VImage>(grey, false);
        const VPoint2DVec base = shape_with_eyes_60_apart();
        for (unsigned i = 0; i < 49; ++i)
            s.target.push_back(VPoint2D(base[i].x + 50 + rng.gaussian(1.5), base[i].y + 55 + rng.gaussian(1.5)));
        s.detection = HLXVisionLib::VRect(VPoint2D(80, 80), 90, 90, 0);
        out.push_back(s);
    }
    return out;
}

VCascadedRegressionTrainer::Settings small_settings()
{
    VCascadedRegressionTrainer::Settings s;
    s.crop_size = 32;
    s.region_sizes = {12, 8};
    s.components = 8;
    s.starts = 3;
    s.near_starts = 1;
    s.pca_columns = 40;
    return s;
}

// The outputs the refiners learn from come from cascades that did not see
// their faces: moving one face's targets leaves that face's outputs from
// the perturbed starts (which do not start on its targets) exactly as they
// were, while the cascade trained on all faces answers it differently.
TEST(VCascadedRegressionTrainerTest, HeldOutOutputsComeFromCascadesThatDidNotTrainOnTheirFaces)
{
    const auto s = small_settings();
    std::vector<VFaceLandmarkHarvest::Sample> samples = made_up_samples(12);
    const std::vector<size_t> groups{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    const auto before = VCascadedRegressionTrainer::held_out_outputs(samples, groups, 3, s);
    std::vector<VCascadedRegressionTrainer::Output> own_before, own_after;
    ASSERT_NE(VCascadedRegressionTrainer::train_frontal(samples, s, &own_before), nullptr);
    // Every face has its starts: perturbed ones, one on its targets, the near ones.
    const size_t per_face = s.starts + 1 + s.near_starts;
    ASSERT_EQ(before.size(), samples.size() * per_face);
    std::vector<size_t> counts(samples.size(), 0);
    for (const auto& o : before) {
        ASSERT_LT(o.sample, samples.size());
        ++counts[o.sample];
        EXPECT_EQ(o.points.inq_no_points(), 49u);
    }
    for (size_t c : counts)
        EXPECT_EQ(c, per_face);
    // Face 4 (group 1) moved by 2 px right and 1 px down.
    for (unsigned i = 0; i < 49; ++i)
        samples[4].target.set(i, VPoint2D(samples[4].target[i].x + 2, samples[4].target[i].y + 1));
    const auto after = VCascadedRegressionTrainer::held_out_outputs(samples, groups, 3, s);
    ASSERT_NE(VCascadedRegressionTrainer::train_frontal(samples, s, &own_after), nullptr);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(own_after.size(), own_before.size());
    const auto perturbed_of_face_4 = [&](const std::vector<VCascadedRegressionTrainer::Output>& o) {
        std::vector<VPoint2DVec> out;
        for (const auto& x : o)
            if (x.sample == 4 && out.size() < s.starts)
                out.push_back(x.points);
        return out;
    };
    const auto held_b = perturbed_of_face_4(before), held_a = perturbed_of_face_4(after);
    const auto own_b = perturbed_of_face_4(own_before), own_a = perturbed_of_face_4(own_after);
    ASSERT_EQ(held_b.size(), s.starts);
    ASSERT_EQ(own_b.size(), s.starts);
    double own_moved = 0;
    for (unsigned k = 0; k < s.starts; ++k)
        for (unsigned i = 0; i < 49; ++i) {
            EXPECT_EQ(held_a[k][i].x, held_b[k][i].x) << k << " " << i;
            EXPECT_EQ(held_a[k][i].y, held_b[k][i].y) << k << " " << i;
            own_moved = std::max(own_moved, own_a[k][i].inq_dist(own_b[k][i]));
        }
    EXPECT_GT(own_moved, 1e-3);
    // A face of another group is answered by a cascade that trained on face 4.
    double other_moved = 0;
    for (size_t k = 0; k < before.size(); ++k)
        if (before[k].sample == 0)
            for (unsigned i = 0; i < 49; ++i)
                other_moved = std::max(other_moved, after[k].points[i].inq_dist(before[k].points[i]));
    EXPECT_GT(other_moved, 1e-3);
}

TEST(VCascadedRegressionTrainerTest, HeldOutOutputsNeedTwoFoldsAndAGroupAFace)
{
    const auto s = small_settings();
    const auto samples = made_up_samples(4);
    EXPECT_TRUE(VCascadedRegressionTrainer::held_out_outputs(samples, {0, 1, 0, 1}, 1, s).empty());
    EXPECT_TRUE(VCascadedRegressionTrainer::held_out_outputs(samples, {0, 1, 0}, 2, s).empty());
    EXPECT_TRUE(VCascadedRegressionTrainer::held_out_outputs({}, {}, 2, s).empty());
    // Every face in one group: no fold trains on anything, no outputs.
    EXPECT_TRUE(VCascadedRegressionTrainer::held_out_outputs(samples, {0, 0, 0, 0}, 2, s).empty());
}

// Faces drawn as bright dots at their targets on faint noise: the shape
// above twice its size, each point jittered.
std::vector<VFaceLandmarkHarvest::Sample> dotted_samples(int count, unsigned seed)
{
    cv::RNG rng(seed);
    std::vector<VFaceLandmarkHarvest::Sample> out;
    for (int k = 0; k < count; ++k) {
        cv::Mat grey(200, 200, CV_8U);
        rng.fill(grey, cv::RNG::UNIFORM, 20, 60);
        VFaceLandmarkHarvest::Sample s;
        s.name = "dotted_" + std::to_string(k);
        const VPoint2DVec base = shape_with_eyes_60_apart();
        for (unsigned i = 0; i < 49; ++i) {
            const VPoint2D p(2 * base[i].x + 40 + rng.gaussian(0.7), 2 * base[i].y + 70 + rng.gaussian(0.7));
            s.target.push_back(p);
            cv::circle(grey, cv::Point2d(p.x, p.y) * 16.0, 2 * 16, cv::Scalar(255), cv::FILLED, cv::LINE_AA, 4);
        }
        cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.0);
        s.image = std::make_shared<HLXVisionLib::VImage>(grey, false);
        s.detection = HLXVisionLib::VRect(VPoint2D(100, 100), 160, 160, 0);
        out.push_back(s);
    }
    return out;
}

// A refiner that learns only from outputs already on their targets has
// nothing to learn and leaves points where they are; with starts of its
// region moved about those outputs it learns to bring moved points back
// (on faces it did not learn from).
TEST(VCascadedRegressionTrainerTest, RefinerJitteredStartsTeachItToBringPointsBack)
{
    const auto train = dotted_samples(16, 5), test = dotted_samples(4, 9);
    std::vector<VCascadedRegressionTrainer::Output> on_targets;
    for (size_t i = 0; i < train.size(); ++i)
        on_targets.push_back({i, train[i].target});
    VCascadedRegressionTrainer::Settings s = small_settings();
    s.components = 16;
    const auto still = VCascadedRegressionTrainer::train_refiner(train, on_targets, 0, s);
    s.jitter_starts = 6;
    s.jitter_spread = 0.1;
    const auto jittered = VCascadedRegressionTrainer::train_refiner(train, on_targets, 0, s);
    ASSERT_NE(still, nullptr);
    ASSERT_NE(jittered, nullptr);
    const auto idx = still->inq_feature_indices();
    const std::vector<int> ids(idx.inq_data_ptr(), idx.inq_data_ptr() + idx.inq_no_elements());
    double before = 0, after_still = 0, after_jittered = 0, still_moved = 0;
    for (const auto& x : test) {
        // The image-left eye moved by (1.5, -1) px.
        VPoint2DVec moved = x.target;
        for (int i : ids)
            moved.set(unsigned(i), VPoint2D(moved[unsigned(i)].x + 1.5, moved[unsigned(i)].y - 1.0));
        VCascadedRegressionSession a(still, x.image), b(jittered, x.image);
        const auto ra = a.inq_face_result(moved, 999), rb = b.inq_face_result(moved, 999);
        ASSERT_NE(ra, nullptr);
        ASSERT_NE(rb, nullptr);
        before += VCascadedRegressionTrainer::normalised_error(moved, x.target, &ids);
        after_still += VCascadedRegressionTrainer::normalised_error(ra->features, x.target, &ids);
        after_jittered += VCascadedRegressionTrainer::normalised_error(rb->features, x.target, &ids);
        for (unsigned i = 0; i < 49; ++i)
            still_moved = std::max(still_moved, ra->features[i].inq_dist(moved[i]));
    }
    EXPECT_LT(still_moved, 1e-9);
    EXPECT_NEAR(after_still, before, 1e-9);
    EXPECT_LT(after_jittered, 0.6 * before) << "from " << before / test.size() << " to "
                                            << after_jittered / test.size();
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
