// The attribute estimator's square about two eye corners, the adult step,
// the data folder of a model folder, squares the picture cannot give, the
// square and its mirror side by side on a team, and the kept last answer.
#include "HLXFaceLib/FaceFinder/EyeCropAttributes.h"
#include "HLXFaceLib/Networks/FaceAttributeEstimator.h"
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>

#include <cmath>
#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

using HLXFaceLib::EyeCropAttributes;
using HLXFaceLib::FaceAttributeEstimator;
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

// OpenCV's threads set to n while it lives.
class Threads
{
public:
    explicit Threads(int n) : saved(cv::getNumThreads()) { cv::setNumThreads(n); }
    ~Threads() { cv::setNumThreads(saved); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

private:
    int saved;
};

// The mean of a plain estimator's answers on the part of the picture about
// the square (its bounds and two pixels, inside the picture) and on that
// part mirrored, one after the other on the calling thread's team.
FaceAttributes one_after_the_other(FaceAttributeEstimator& estimator, const VImage& picture, const VPoint2D& p1,
                                   const VPoint2D& p2)
{
    const VRect sq = EyeCropAttributes::s_eye_square(p1, p2);
    const double reach = 0.5 * sq.width * (std::abs(std::cos(sq.angle)) + std::abs(std::sin(sq.angle))) + 2.0;
    const int W = int(picture.inq_no_cols()), H = int(picture.inq_no_rows());
    const int x0 = int(std::max(0.0, std::floor(sq.center.x - reach)));
    const int x1 = int(std::min(W - 1.0, std::ceil(sq.center.x + reach)));
    const int y0 = int(std::max(0.0, std::floor(sq.center.y - reach)));
    const int y1 = int(std::min(H - 1.0, std::ceil(sq.center.y + reach)));
    const VImage part = picture.inq_sub_image(unsigned(y0), unsigned(y1), unsigned(x0), unsigned(x1));
    const double side = sq.width / FaceAttributeEstimator::crop_scale;
    const VPoint2D c(sq.center.x - x0, sq.center.y - y0);
    const FaceAttributes a = estimator.estimate(part, VRect(c, side, side, sq.angle));
    const FaceAttributes b =
        estimator.estimate(part.inq_flip_x(), VRect(VPoint2D(double(x1 - x0) - c.x, c.y), side, side, -sq.angle));
    FaceAttributes out;
    out.has_gender = a.has_gender && b.has_gender;
    out.female_probability = 0.5 * (a.female_probability + b.female_probability);
    return out;
}

// With a team, the mirror runs on a second estimator beside the square; the
// answers are those of one estimator running both in turn on the same team,
// bit for bit, at one thread and at several.
TEST(EyeCropAttributes, TheMirrorSideBySideGivesTheAnswersOfBothInTurn)
{
    const VString data = facepictures::data_folder();
    REQUIRE_FACE_NETWORK(FaceAttributeEstimator::inq_installed(data), "the gender network");
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
    KYTEST_REQUIRE(!pic.image.inq_is_empty(), "astronaut.png is not installed");
    const VPoint2D p1 = m.points[facemarks::left_eye_outer], p2 = m.points[facemarks::right_eye_outer];
    // A turned face, partly outside the picture, too.
    const VPoint2D q1(30.0, 60.0), q2(95.0, 85.0);
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        const Threads team(threads);
        EyeCropAttributes e(data);
        ASSERT_TRUE(e.inq_gender_installed());
        FaceAttributeEstimator plain(data);
        for (const auto& eyes : {std::make_pair(p1, p2), std::make_pair(q1, q2)}) {
            const FaceAttributes got = e.estimate(pic.image, eyes.first, eyes.second);
            const FaceAttributes want = one_after_the_other(plain, pic.image, eyes.first, eyes.second);
            ASSERT_TRUE(got.has_gender && want.has_gender);
            EXPECT_EQ(got.female_probability, want.female_probability);
        }
        EXPECT_EQ(e.inq_networks_runs(), 2);
        EXPECT_EQ(e.inq_side_by_side_runs(), threads > 1 ? 2 : 0);
        EXPECT_EQ(e.inq_mirror_loaded(), threads > 1);
    }
}

// Squares one after another, from two callers at once, each on its own
// object: every answer is that of its own square and mirror in turn, never
// one handed over for an earlier square or the other caller's.
TEST(EyeCropAttributes, EverySquareGetsItsOwnMirrorFromTwoCallersAtOnce)
{
    const VString data = facepictures::data_folder();
    REQUIRE_FACE_NETWORK(FaceAttributeEstimator::inq_installed(data), "the gender network");
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
    KYTEST_REQUIRE(!pic.image.inq_is_empty(), "astronaut.png is not installed");
    const VPoint2D p1 = m.points[facemarks::left_eye_outer], p2 = m.points[facemarks::right_eye_outer];
    const Threads team(4);
    constexpr int squares = 8;
    struct Caller {
        int team = 0;
        long side_by_side = 0;
        std::vector<double> got, want;
    } callers[2];
    auto run = [&](Caller& caller, int k0) {
        caller.team = cv::getNumThreads();
        EyeCropAttributes e(data);
        FaceAttributeEstimator plain(data);
        plain.keep_quiet_about_age();
        for (int k = k0; k < k0 + squares; ++k) {
            // Eyes moved and turned a little more each time.
            const double t = 0.03 * k;
            const VPoint2D a(p1.x + 0.7 * k, p1.y - 0.4 * k);
            const VPoint2D b(a.x + (p2.x - p1.x) * std::cos(t), a.y + (p2.x - p1.x) * std::sin(t));
            caller.got.push_back(e.estimate(pic.image, a, b).female_probability);
            caller.want.push_back(one_after_the_other(plain, pic.image, a, b).female_probability);
        }
        caller.side_by_side = e.inq_side_by_side_runs();
    };
    std::thread first([&] { run(callers[0], 0); });
    std::thread second([&] { run(callers[1], squares); });
    first.join();
    second.join();
    for (const Caller& caller : callers) {
        SCOPED_TRACE(caller.team);
        ASSERT_EQ(caller.got.size(), size_t(squares));
        for (int k = 0; k < squares; ++k)
            EXPECT_EQ(caller.got[k], caller.want[k]) << "square " << k;
        EXPECT_EQ(caller.side_by_side, caller.team > 1 ? squares : 0);
    }
    // The squares differ enough to tell a stale answer from its own.
    std::vector<double> all = callers[0].want;
    all.insert(all.end(), callers[1].want.begin(), callers[1].want.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// A caller computing as a team on its thread alone keeps to its thread:
// both run there in turn, on the team it names, and no second estimator is
// made.
TEST(EyeCropAttributes, ACallerComputingAsATeamOnItsThreadKeepsToIt)
{
    const VString data = facepictures::data_folder();
    REQUIRE_FACE_NETWORK(FaceAttributeEstimator::inq_installed(data), "the gender network");
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
    KYTEST_REQUIRE(!pic.image.inq_is_empty(), "astronaut.png is not installed");
    const VPoint2D p1 = m.points[facemarks::left_eye_outer], p2 = m.points[facemarks::right_eye_outer];
    const Threads one(1);
    const HLXVisionLib::VOpenCVThreadBackend::OneThreadAsTeam as_team(4);
    ASSERT_EQ(cv::getNumThreads(), 4);
    EyeCropAttributes e(data);
    FaceAttributeEstimator plain(data);
    const FaceAttributes got = e.estimate(pic.image, p1, p2);
    const FaceAttributes want = one_after_the_other(plain, pic.image, p1, p2);
    ASSERT_TRUE(got.has_gender && want.has_gender);
    EXPECT_EQ(got.female_probability, want.female_probability);
    EXPECT_EQ(e.inq_networks_runs(), 1);
    EXPECT_EQ(e.inq_side_by_side_runs(), 0);
    EXPECT_FALSE(e.inq_mirror_loaded());
}

// The same square again gives the kept answer without running the
// networks; a changed pixel inside the part read, or another team, runs
// them again; a pixel changed outside it does not.
TEST(EyeCropAttributes, TheSameSquareRunsTheNetworksOnce)
{
    const VString data = facepictures::data_folder();
    REQUIRE_FACE_NETWORK(FaceAttributeEstimator::inq_installed(data), "the gender network");
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const facepictures::Picture pic = facepictures::read_picture(facemarks::picture_path(m.file, m.package));
    KYTEST_REQUIRE(!pic.image.inq_is_empty(), "astronaut.png is not installed");
    const VPoint2D p1 = m.points[facemarks::left_eye_outer], p2 = m.points[facemarks::right_eye_outer];
    const Threads one(1);
    EyeCropAttributes e(data);
    VImage picture = pic.image;
    const FaceAttributes first = e.estimate(picture, p1, p2);
    ASSERT_TRUE(first.has_gender);
    EXPECT_EQ(e.estimate(picture, p1, p2).female_probability, first.female_probability);
    EXPECT_EQ(e.inq_networks_runs(), 1);

    // A pixel far from the face (the picture's last row and column).
    const unsigned R = picture.inq_no_rows() - 1, C = picture.inq_no_cols() - 1;
    picture.set(R, C, 0, static_cast<unsigned char>(picture.inq(R, C, 0) ^ 0x80));
    EXPECT_EQ(e.estimate(picture, p1, p2).female_probability, first.female_probability);
    EXPECT_EQ(e.inq_networks_runs(), 1);

    // Eye points moved by a thousandth of a pixel.
    e.estimate(picture, VPoint2D(p1.x + 1e-3, p1.y), p2);
    EXPECT_EQ(e.inq_networks_runs(), 2);
    EXPECT_EQ(e.estimate(picture, p1, p2).female_probability, first.female_probability);
    EXPECT_EQ(e.inq_networks_runs(), 3);

    // The eyes' midpoint, in the blue layer.
    const unsigned r = unsigned(0.5 * (p1.y + p2.y)), c = unsigned(0.5 * (p1.x + p2.x));
    picture.set(r, c, 2, static_cast<unsigned char>(picture.inq(r, c, 2) ^ 0x01));
    e.estimate(picture, p1, p2);
    EXPECT_EQ(e.inq_networks_runs(), 4);

    {
        const Threads team(3);
        e.estimate(picture, p1, p2);
        EXPECT_EQ(e.inq_networks_runs(), 5);
    }
    e.estimate(picture, p1, p2);
    EXPECT_EQ(e.inq_networks_runs(), 6);
}

}  // namespace
