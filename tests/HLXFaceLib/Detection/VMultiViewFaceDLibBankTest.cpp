// The face detector's bank and its searches: the 168 components and the
// filters the bank tool wrote, each filter run alone against dlib's own
// detector of that filter, the profile narrowing, overlap removal, the
// size filter and the merged poses (tables of cases), damaged bank files,
// bad pictures, and the searches on upright and turned faces marked by eye
// (marks.json) and pictures without faces.
#include "HLXFaceLib/Detection/VFaceDetectorFileCode.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXFaceLib/Detection/FaceDetectorTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>
#include <dlib/serialize.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using HLXFaceLib::VFaceDetectorComponent;
using HLXFaceLib::VFaceDetectorFileCode;
using HLXFaceLib::VFaceResult;
using HLXFaceLib::VMultiViewFaceDLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using facedetect::apply;
using facedetect::astronaut_mark;
using facedetect::dist;
using facedetect::Mark;
using facedetect::messi_mark;
using facedetect::nearest;
using facedetect::path_of;

namespace {

using facedetect::data_dir;

// Only the frontal filter at roll 0 is looked for. A folder that holds this file but lacks others
// still counts as having a bank, and the count of filters in the first test then reports the
// difference.
bool have_models()
{
    return QFile::exists(QString::fromStdString(data_dir() + "/data/" + VFaceDetectorFileCode::s_file_name("F", 0)));
}

// The do/while (0) makes the macro a single statement that takes a semicolon. It stands first in
// each test that needs the bank, because shared_detector() builds its detector from the same
// folder and a folder without bank files makes the constructor throw.
#define REQUIRE_MODELS()                                                                                  \
    do {                                                                                                  \
        KYTEST_REQUIRE(have_models(), "no face detector bank in the data folder");                        \
    } while (0)

// One detector serves many tests, so the bank files are read once, on the first call. It carries
// state between calls: the picture given to process_image and the groups of the last
// remove_overlaps. A test must set these itself before it relies on them and must not expect them
// to be fresh.
VMultiViewFaceDLib& shared_detector()
{
    static VMultiViewFaceDLib detector(data_dir());
    return detector;
}

// A data folder of our own: bank files of dlib's frontal filters written
// here for the given poses.
struct OwnBank {
    // The folder and the files in it are deleted when the OwnBank goes out of scope, so keep the
    // OwnBank alive while a detector is being built from it.
    QTemporaryDir dir;
    // The pose and roll only choose the file's name; filter is the index of a weight vector in
    // dlib's frontal detector. The two are independent, so a test can store the same filter under
    // several poses and get equal boxes and scores from each.
    struct Entry {
        const char* pose;
        int roll;
        unsigned long filter;
    };
    // An empty list is allowed and leaves a data folder without bank files, which the test of
    // damaged files uses.
    explicit OwnBank(std::initializer_list<Entry> entries)
    {
        // std::ofstream does not create folders, so without this step the files below would
        // silently not be written. It runs for an empty list too.
        QDir(dir.path()).mkpath("data");
        const dlib::frontal_face_detector frontal = dlib::get_frontal_face_detector();
        for (const Entry& e : entries) {
            // The scanner and overlap tester are taken over from the frontal detector, because a
            // weight vector only fits a scanner with the same number of dimensions. The result is
            // a detector with exactly one filter, the form that the bank's reader expects.
            const VFaceDetectorComponent::Detector one(frontal.get_scanner(), frontal.get_overlap_tester(),
                                                       frontal.get_w(e.filter));
            // The stream closes at the end of each pass, so the bytes are on disk before a
            // detector reads the folder. Binary mode keeps line-end translation from altering
            // them.
            std::ofstream out(path(e.pose, e.roll), std::ios::binary);
            dlib::serialize(one, out);
        }
    }
    // The name comes from the same function the tests use for the real bank, so files written here
    // are found by the detector. Tests also use this path to replace one bank file with damaged
    // bytes.
    std::string path(const char* pose, int roll) const
    {
        return dir.path().toStdString() + "/data/" + VFaceDetectorFileCode::s_file_name(pose, roll);
    }
    std::string folder() const { return dir.path().toStdString(); }
};

// Colour goes to grey through VImage's own conversion and not through OpenCV's. Scores are
// compared to 1e-9, so a grey level rounded differently would be enough to part the two detectors.
cv::Mat grey_of(const VImage& image)
{
    return (image.inq_no_layers() == 1 ? image : image.inq_rgb_to_gray()).to_cv_mat_uchar(false);
}

// The braces fill dlib's struct in its order: score, filter index, box. In this test file the
// index means a position in inq_components(), so component 48 stands for the R pose at roll 0.
dlib::rect_detection det(double score, long l, long t, long r, long b, unsigned long component = 0)
{
    return dlib::rect_detection{score, component, dlib::rectangle(l, t, r, b)};
}

// IMREAD_COLOR gives three channels even for a grey file, which matches the true passed to VImage;
// the grey pictures in these tests pass false.
VImage picture(const std::string& path)
{
    return VImage(cv::imread(path, cv::IMREAD_COLOR), true);
}

}  // namespace

TEST(VMultiViewFaceDLibBank, Has168ComponentsAndTheFiveFiltersTheToolWrote)
{
    REQUIRE_MODELS();
    const auto& components = shared_detector().inq_components();
    ASSERT_EQ(components.size(), 168u);
    struct Family {
        const char* code;
        double yaw, pitch;
    };
    // The order is part of what is tested, since components are addressed by position: family
    // times 24 plus roll step. Left poses have negative yaw and right poses positive.
    const Family families[] = {{"F", 0, 0},   {"L", -35, 0}, {"R", 35, 0}, {"LP", -75, 0},
                               {"RP", 75, 0}, {"A", 0, -30}, {"B", 0, 30}};
    int with_filter = 0;
    for (int f = 0; f < 7; ++f)
        for (int k = 0; k < 24; ++k) {
            // For f = 2 and k = 3 this is component 51, the R pose at 45 degrees. Components
            // without a filter still hold their place, so the index arithmetic works for all 168.
            const VFaceDetectorComponent& c = components[f * 24 + k];
            EXPECT_TRUE(c.pose_code == families[f].code) << f << " " << k;
            EXPECT_EQ(c.yaw, families[f].yaw);
            EXPECT_EQ(c.pitch, families[f].pitch);
            EXPECT_EQ(c.roll, 15.0 * k);
            // Steps 0, 2 and 22 are rolls 0, 30 and 330 of the frontal family; with L and R at
            // roll 0 that makes the five filters.
            const bool expected = (f == 0 && (k == 0 || k == 2 || k == 22)) || ((f == 1 || f == 2) && k == 0);
            EXPECT_EQ(c.inq_has_filter(), expected) << families[f].code << " " << 15 * k;
            with_filter += c.inq_has_filter() ? 1 : 0;
        }
    EXPECT_EQ(with_filter, 5);
    EXPECT_EQ(shared_detector().inq_no_filters(), 5);
}

// Each filter alone on the shared pyramid gives what dlib's detector of
// that one filter file gives: the same boxes, scores within 1e-9.
TEST(VMultiViewFaceDLibBank, EachFilterAloneIsDlibsDetectorOfIt)
{
    REQUIRE_MODELS();
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    const std::string basketball = visiontest::opencv_sample("basketball1.png");
    KYTEST_REQUIRE(!astronaut.empty() && !basketball.empty(), "no python3-skimage or opencv-doc pictures");
    VMultiViewFaceDLib& detector = shared_detector();
    struct Pose {
        const char* code;
        int roll;
    };
    // These are the five poses that have a filter in the bank; for another pose the reference file
    // would be missing and dlib's deserialize would throw.
    const Pose poses[] = {{"F", 0}, {"L", 0}, {"R", 0}, {"F", 330}, {"F", 30}};
    int compared = 0;
    for (const std::string& path : {astronaut, basketball}) {
        const VImage image = picture(path);
        const cv::Mat grey = grey_of(image);
        // The searches below work on the picture set here, so it is called once per picture and
        // before the first find_faces_internal. All five poses then reuse that preparation.
        detector.process_image(image);
        for (const Pose& p : poses) {
            VFaceDetectorComponent::Detector reference;
            dlib::deserialize(data_dir() + "/data/" + VFaceDetectorFileCode::s_file_name(p.code, p.roll)) >> reference;
            std::vector<dlib::rect_detection> expected;
            // The threshold of -0.6 admits boxes that score below the filter's normal limit of 0,
            // which gives more boxes to compare. The same value must go to both detectors or the
            // counts differ.
            reference(dlib::cv_image<unsigned char>(grey), expected, -0.6);
            // A new vector for each pose is needed because find_faces_internal appends to the one
            // it is given. Scale 1.0 and offset 0 leave the boxes in picture coordinates, as the
            // reference has them.
            std::vector<dlib::rect_detection> found;
            detector.find_faces_internal(&found, p.code, p.roll, -0.6, 1.0, 0);
            // The count must match before the loop indexes both lists. The loop compares by
            // position, so the order of the boxes has to agree as well.
            ASSERT_EQ(found.size(), expected.size()) << path << " " << p.code << " " << p.roll;
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].rect, expected[i].rect);
                EXPECT_NEAR(found[i].detection_confidence, expected[i].detection_confidence, 1e-9);
                // dlib's own index would be 0 for a detector of one filter. Here weight_index must
                // point into the whole bank, because the later steps look up yaw, pitch and roll
                // through it.
                const VFaceDetectorComponent& c = detector.inq_components()[found[i].weight_index];
                EXPECT_TRUE(c.pose_code == p.code);
                EXPECT_EQ(c.roll, p.roll);
                ++compared;
            }
        }
    }
    // Two empty lists would agree as well, so this makes sure that real boxes were compared.
    EXPECT_GE(compared, 5);
}

TEST(VMultiViewFaceDLibBank, RunsSelectTheRollAndMapBoxesBack)
{
    REQUIRE_MODELS();
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!astronaut.empty(), "no python3-skimage");
    VMultiViewFaceDLib& detector = shared_detector();
    const VImage image = picture(astronaut);
    detector.process_image(image);
    // The five runs share one prepared picture. A roll of -30 means 330, but 360 is not wrapped to
    // 0 and gives nothing although a filter for roll 0 exists. LP has no filter in the bank, and
    // the run returns empty instead of throwing.
    std::vector<dlib::rect_detection> plain, minus, beyond, none, mapped;
    detector.find_faces_internal(&plain, "F", 330, -0.6, 1.0, 0);
    detector.find_faces_internal(&minus, "F", -30, -0.6, 1.0, 0);
    detector.find_faces_internal(&beyond, "F", 360, -0.6, 1.0, 0);
    detector.find_faces_internal(&none, "LP", 0, -0.6, 1.0, 0);
    // Scale 0.5 and offset 10 describe a picture that was halved and then moved by 10, and the
    // boxes come back in the coordinates before that: an edge at 60 becomes (60 - 10) / 0.5 = 100.
    detector.find_faces_internal(&mapped, "F", 330, -0.6, 0.5, 10);
    // Without a box here the loop below would check nothing.
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(minus.size(), plain.size());
    ASSERT_EQ(mapped.size(), plain.size());
    EXPECT_TRUE(beyond.empty());
    EXPECT_TRUE(none.empty());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(minus[i].rect, plain[i].rect);
        // (c - 10) / 0.5, truncated towards zero.
        EXPECT_EQ(mapped[i].rect.left(), static_cast<long>((plain[i].rect.left() - 10) / 0.5));
        EXPECT_EQ(mapped[i].rect.bottom(), static_cast<long>((plain[i].rect.bottom() - 10) / 0.5));
    }
}

TEST(VMultiViewFaceDLibBank, ProfileBoxesNarrowTowardsTheFace)
{
    struct Case {
        dlib::rectangle box;
        bool left;
        dlib::rectangle expected;
    };
    // The new box is 5/6 of the old one in both directions, with its centre at 0.2 of the width
    // for a left profile and at half the height. For the first case the centre is (12, 30) and the
    // size 50 x 50, so the edges are 12 - 25 = -13, 30 - 25 = 5, 37 and 55. The box may reach
    // outside the old one.
    const Case cases[] = {
        {dlib::rectangle(0, 0, 60, 60), true, dlib::rectangle(-13, 5, 37, 55)},
        // Right profile: centre at 0.8 of the width, (48, 30).
        {dlib::rectangle(0, 0, 60, 60), false, dlib::rectangle(23, 5, 73, 55)},
        // 120 x 60 at (100, 40): centre (124, 70), 100 x 50.
        {dlib::rectangle(100, 40, 220, 100), true, dlib::rectangle(74, 45, 174, 95)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VMultiViewFaceDLib::s_narrow_profile(c.box, c.left), c.expected) << c.box;
}

TEST(VMultiViewFaceDLibBank, OverlapRemovalDropsOutsideBoxesAndMergesAboveAQuarter)
{
    REQUIRE_MODELS();
    VMultiViewFaceDLib& detector = shared_detector();
    // Centre and size, not corners: the picture covers 0 to 400 across and 0 to 300 down.
    const VRect image(VPoint2D(200, 150), 400, 300, 0.0);
    // The boxes must come strongest first, since a box joins the group of one already kept. The
    // groups hold positions in this list, with the kept box first in its group.
    struct Case {
        const char* what;
        std::vector<dlib::rect_detection> sorted;
        std::vector<std::vector<int>> groups;
    };
    // In the first case 30 of the box's 100 columns lie inside, so it is dropped despite the best
    // score and appears in no group. In the last case boxes 0 and 2 share 5000 of 15000, about
    // 0.33, and boxes 1 and 3 share 4900 of 7900, about 0.62, so two groups grow side by side
    // although their members alternate in the list.
    const Case cases[] = {
        {"the strongest box is more than half outside",
         {det(3.0, -70, 0, 30, 100), det(1.0, 200, 100, 300, 200)},
         {{1}}},
        {"exactly half outside stays", {det(3.0, -50, 0, 50, 100)}, {{0}}},
        // Boxes 100 x 100 moved by 60: intersection over union 4000 / 16000.
        {"an overlap of exactly 0.25 stays apart",
         {det(2.0, 100, 100, 200, 200), det(1.0, 160, 100, 260, 200)},
         {{0}, {1}}},
        {"above 0.25 merges into the first kept",
         {det(3.0, 100, 100, 200, 200), det(2.0, 300, 100, 380, 180), det(1.0, 150, 100, 250, 200),
          det(0.5, 310, 110, 390, 190)},
         {{0, 2}, {1, 3}}},
    };
    for (const Case& c : cases) {
        // The groups are kept inside the detector and are replaced by the next call, so they are
        // read straight after it.
        const std::vector<dlib::rect_detection> kept = detector.remove_overlaps(c.sorted, image);
        EXPECT_EQ(detector.inq_member_groups(), c.groups) << c.what;
        ASSERT_EQ(kept.size(), c.groups.size()) << c.what;
        for (std::size_t k = 0; k < kept.size(); ++k)
            EXPECT_EQ(kept[k].rect, c.sorted[c.groups[k][0]].rect) << c.what;
    }
    // Width is right minus left, without the extra pixel that dlib's own width() counts. The limit
    // case above depends on it: counted dlib's way, the boxes are 101 wide and overlap by 4141 /
    // 16261, about 0.255, and would merge.
    EXPECT_EQ(VMultiViewFaceDLib::convert_rect_from_dlib(dlib::rectangle(10, 20, 50, 81)).center, VPoint2D(30, 50.5));
    EXPECT_EQ(VMultiViewFaceDLib::convert_rect_from_dlib(dlib::rectangle(10, 20, 50, 81)).width, 40.0);
    EXPECT_EQ(VMultiViewFaceDLib::convert_rect_from_dlib(dlib::rectangle(10, 20, 50, 81)).height, 61.0);
}

TEST(VMultiViewFaceDLibBank, SizeFilterKeepsFacesWiderThanHalfTheWidest)
{
    struct Case {
        std::vector<double> widths;
        std::vector<double> kept;
    };
    // The limit is half of the widest and a face exactly at it goes: with 100 the 50 is dropped,
    // with 40 the 20. The order of the input is kept, a single face stays, and an empty list gives
    // an empty one. In the fourth case half of 100.9 would be 50.45 and would drop 50.2, hence the
    // note on whole pixels.
    const Case cases[] = {
        {{100, 60, 50}, {100, 60}},
        {{30}, {30}},
        {{}, {}},
        // The widest taken in whole pixels: 100.9 -> 100, so 50.2 stays.
        {{50.2, 100.9, 50.0}, {50.2, 100.9}},
        {{10, 40, 21, 20}, {40, 21}},
    };
    for (const Case& c : cases) {
        std::vector<VFaceResult> faces;
        for (const double w : c.widths) {
            VFaceResult f;
            // All faces share one centre, so the expected results follow from size alone; faces on
            // top of each other are not merged at this step.
            f.rect = VRect(VPoint2D(50, 50), w, w, 0.0);
            faces.push_back(f);
        }
        const std::vector<VFaceResult> out = VMultiViewFaceDLib::filter_by_size(faces);
        std::vector<double> kept;
        for (const VFaceResult& f : out)
            kept.push_back(f.rect.width);
        EXPECT_EQ(kept, c.kept);
    }
}

// A face found at rolls 345 and 15 merges into one with the mean roll 0
// (the angles wrapped about the first), the finder's pose and the trimmed
// mean boxes.
TEST(VMultiViewFaceDLibBank, MergedPosesAreMeansOfWrappedAngles)
{
    REQUIRE_MODELS();
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!astronaut.empty(), "no python3-skimage");
    // The first two files hold the same filter, so they give equal boxes and scores and differ
    // only in the roll that their names state. The third is another filter with another yaw, which
    // makes the means of yaw and box position worth checking.
    const OwnBank bank({{"F", 345, 0}, {"F", 15, 0}, {"R", 15, 2}});
    VMultiViewFaceDLib detector(QString::fromStdString(bank.folder()));
    EXPECT_EQ(detector.inq_no_filters(), 3);
    const VImage image = picture(astronaut);
    detector.process_image(image);
    std::vector<dlib::rect_detection> dets;
    // The three runs append to one list. The R run has the lower threshold, -1.0, so that a weaker
    // answer on this frontal face still comes through.
    detector.find_faces_internal(&dets, "F", 345, 0.0, 1.0, 0);
    detector.find_faces_internal(&dets, "F", 15, 0.0, 1.0, 0);
    detector.find_faces_internal(&dets, "R", 15, -1.0, 1.0, 0);
    ASSERT_EQ(dets.size(), 3u) << "the astronaut's face once by each filter";
    // remove_overlaps expects the strongest first. The two F boxes have equal scores, and a stable
    // sort keeps 345 ahead of 15, so the finder does not depend on how the sort treats ties.
    std::stable_sort(dets.begin(), dets.end(), [](const dlib::rect_detection& a, const dlib::rect_detection& b) {
        return a.detection_confidence > b.detection_confidence;
    });
    const auto kept = detector.remove_overlaps(dets, VRect(VPoint2D(256, 256), 512, 512, 0.0));
    // One kept box means that all three overlapped enough to form a single group, on which the
    // means below rest.
    ASSERT_EQ(kept.size(), 1u);
    // convert_results averages over the groups left by the last remove_overlaps, which are
    // positions in dets. It must therefore follow that call directly and get the same list in the
    // same order.
    const std::vector<VFaceResult> faces = detector.convert_results(kept, dets);
    ASSERT_EQ(faces.size(), 1u);
    const VFaceResult& f = faces[0];
    // Rolls 345, 15, 15 degrees, within pi of the first: 345, 375, 375; the
    // trimmed mean of three values keeps the sorted first and second (the
    // last index is 0.95 x 2, truncated): 360, so 0.
    EXPECT_NEAR(f.mean_roll, 0.0, 1e-12);
    EXPECT_NEAR(f.rect.angle, f.mean_roll, 1e-12);
    // The detector_ angles come from the strongest box alone, while the mean_ angles come from the
    // whole group. For a finder at 345 degrees detector_roll stays at 345 degrees in radians and
    // is not wrapped, unlike the mean.
    const VFaceDetectorComponent& finder = detector.inq_components()[kept[0].weight_index];
    EXPECT_NEAR(f.detector_roll, finder.roll * M_PI / 180.0, 1e-12);
    EXPECT_NEAR(f.detector_yaw, finder.yaw * M_PI / 180.0, 1e-12);
    EXPECT_EQ(f.yaw_model, finder.yaw > 22.0 ? 1 : 0);
    // The expected means are worked out here by the same trimming: of three sorted values only the
    // first two count. Yaws of 0, 0 and 35 give 0, so the single R box does not pull the mean.
    std::vector<double> yaws, xs;
    for (const auto& d : dets) {
        yaws.push_back(detector.inq_components()[d.weight_index].yaw);
        xs.push_back((d.rect.left() + d.rect.right()) / 2.0);
    }
    std::sort(yaws.begin(), yaws.end());
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(f.mean_yaw, (yaws[0] + yaws[1]) / 2.0 * M_PI / 180.0, 1e-12);
    EXPECT_NEAR(f.rect.center.x, (xs[0] + xs[1]) / 2.0, 1e-9);
    // Conversion alone leaves these two at zero.
    EXPECT_EQ(f.faciness, 0.0);
    EXPECT_EQ(f.face_width, 0.0);
}

TEST(VMultiViewFaceDLibBank, YawClassesOfTheFamilies)
{
    REQUIRE_MODELS();
    // The class must come from the pose in the file's name, so it does not matter that LP reuses
    // the filter of L, or A and B that of F.
    const OwnBank bank({{"F", 0, 0}, {"L", 0, 1}, {"R", 0, 2}, {"LP", 0, 1}, {"RP", 0, 2}, {"A", 0, 0}, {"B", 0, 0}});
    VMultiViewFaceDLib detector(QString::fromStdString(bank.folder()));
    struct Case {
        int component;
        int yaw_model;
        double pitch_degrees;
    };
    // Component numbers are 24 apart, one family each, at roll 0. Yaws of -35, 35, -75 and 75
    // degrees give the classes -1, 1, -2 and 2; A and B differ in pitch only and stay in class 0.
    const Case cases[] = {{0, 0, 0}, {24, -1, 0}, {48, 1, 0}, {72, -2, 0}, {96, 2, 0}, {120, 0, -30}, {144, 0, 30}};
    for (const Case& c : cases) {
        // The returned boxes are not needed; the call is made for the member groups that it leaves
        // for convert_results. No picture is set, since both steps work from the boxes alone. With
        // a single member the mean pitch equals the finder's.
        detector.remove_overlaps({det(1.0, 10, 10, 90, 90, c.component)}, VRect(VPoint2D(50, 50), 100, 100, 0.0));
        const auto faces =
            detector.convert_results({det(1.0, 10, 10, 90, 90, c.component)}, {det(1.0, 10, 10, 90, 90, c.component)});
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].yaw_model, c.yaw_model) << c.component;
        EXPECT_NEAR(faces[0].detector_pitch, c.pitch_degrees * M_PI / 180.0, 1e-12);
        EXPECT_NEAR(faces[0].mean_pitch, c.pitch_degrees * M_PI / 180.0, 1e-12);
    }
}

TEST(VMultiViewFaceDLibBank, DamagedBankFilesThrowWithThePath)
{
    REQUIRE_MODELS();
    std::ifstream in(data_dir() + "/data/" + VFaceDetectorFileCode::s_file_name("F", 0), std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure that the real file was read and that the cuts below fall inside it.
    ASSERT_GT(good.size(), 1000u);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped_version = good;
    flipped_version[0] = static_cast<char>(~flipped_version[0]);
    // Positions matter: further down, case 1 is used to damage a bank and case 3 is skipped. Add
    // new cases behind these four.
    std::vector<Case> cases{{"empty", ""},
                            {"cut after the scanner", good.substr(0, 60)},
                            {"cut in the weights", good.substr(0, good.size() / 2)},
                            {"version byte flipped", flipped_version}};
    // Claims of huge sizes, written piece by piece as dlib writes a
    // detector: a stored pyramid, a filter count, a filter length.
    {
        const dlib::frontal_face_detector frontal = dlib::get_frontal_face_detector();
        // head collects what stands before the filters in a detector's file: the version, the
        // scanner and the overlap tester. The cases after the pyramid add their own ending to it.
        std::ostringstream head;
        dlib::serialize(2, head);
        // This case does not use head, because the claim sits inside the scanner, ahead of the
        // overlap tester.
        std::ostringstream pyramid = std::ostringstream();
        dlib::serialize(2, pyramid);
        dlib::serialize(1, pyramid);
        dlib::serialize(static_cast<unsigned long>(1) << 50, pyramid);
        dlib::serialize(static_cast<unsigned long>(1) << 50, pyramid);
        cases.push_back({"a stored pyramid of 2^50 levels", pyramid.str()});
        dlib::serialize(frontal.get_scanner(), head);
        dlib::serialize(frontal.get_overlap_tester(), head);
        std::ostringstream count;
        dlib::serialize(static_cast<unsigned long>(1) << 60, count);
        cases.push_back({"2^60 filters", head.str() + count.str()});
        std::ostringstream length;
        dlib::serialize(1ul, length);
        // Rows, then columns: a column vector of 2^40 values with none following. A reader that
        // made room for the weights before checking the length would ask for 8 TiB.
        dlib::serialize(1L << 40, length);
        dlib::serialize(1L, length);
        cases.push_back({"a filter of 2^40 weights", head.str() + length.str()});
        std::ostringstream short_filter;
        dlib::serialize(1ul, short_filter);
        // The stream itself is well formed here, so dlib reads it without complaint; only a
        // comparison of the length with the scanner's dimensions can reject it. The outer matrix
        // type turns the ones_matrix expression into a real matrix that can be written.
        dlib::serialize(dlib::matrix<double, 0, 1>(dlib::ones_matrix<double>(10, 1)), short_filter);
        cases.push_back({"a filter of 10 weights", head.str() + short_filter.str()});
        std::ostringstream nan_filter;
        dlib::serialize(1ul, nan_filter);
        // A copy, so the frontal detector's weights stay intact for the good file written below.
        // The length is right, which leaves the value as the only ground for refusal.
        dlib::matrix<double, 0, 1> w = frontal.get_w(0);
        w(3) = std::nan("");
        dlib::serialize(w, nan_filter);
        cases.push_back({"a weight that is not a number", head.str() + nan_filter.str()});
        std::ostringstream fine;
        dlib::serialize(1ul, fine);
        dlib::serialize(frontal.get_w(0), fine);
        // The pieces make a file that reads: the claims above are all that
        // is wrong with them.
        std::ofstream(QDir::tempPath().toStdString() + "/h_bank_check.dat", std::ios::binary) << head.str() << fine.str();
        EXPECT_NO_THROW(VMultiViewFaceDLib::s_read_detector_file(QDir::tempPath().toStdString() + "/h_bank_check.dat"));
        QFile::remove(QDir::tempPath() + "/h_bank_check.dat");
    }
    // Taken before the flipped files are added, this marks the end of the nine cases built by
    // hand. Flipped files have no fixed outcome and must stay behind it.
    const std::size_t must_fail = cases.size();
    // Every 97th byte flipped in turn, each on its own.
    for (std::size_t i = 1; i < good.size(); i += 97) {
        std::string b = good;
        // XOR with a value other than zero changes the byte for certain, whatever it was.
        b[i] = static_cast<char>(b[i] ^ 0x5a);
        cases.push_back({"one byte flipped", b});
    }
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/" + VFaceDetectorFileCode::s_file_name("F", 0);
    int read = 0;
    for (const Case& c : cases) {
        // The same path is rewritten for each case. The unnamed stream is destroyed at the end of
        // the statement, which writes and closes the file before it is read; trunc removes the
        // longer contents of an earlier case.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        // Two outcomes are accepted: a detector with one filter, or a VException whose text names
        // the file. Another type of exception, such as one of dlib's or std::bad_alloc, is not
        // caught here and fails the test, so the reader has to translate them.
        try {
            // A flip inside a weight still reads: a filter of other weights.
            const VFaceDetectorComponent::Detector d = VMultiViewFaceDLib::s_read_detector_file(path);
            EXPECT_EQ(d.num_detectors(), 1u) << c.what;
            ++read;
        } catch (const HLXVisionLib::VException& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.what << ": " << e.what();
        }
    }
    EXPECT_LT(read, static_cast<int>(cases.size()));
    // The cut, empty and claiming files fail, in a bank too.
    for (std::size_t i = 0; i < must_fail; ++i) {
        if (i == 3)
            continue;  // the flipped version byte: dlib's integer codes may still read a 2
        std::ofstream(path, std::ios::binary | std::ios::trunc) << cases[i].bytes;
        EXPECT_THROW(VMultiViewFaceDLib::s_read_detector_file(path), HLXVisionLib::VException) << cases[i].what;
    }
    {
        // The bank also holds a good R file. The constructor must still throw, and not leave out
        // the damaged filter and go on with fewer.
        OwnBank bank({{"R", 0, 2}});
        std::ofstream(bank.path("F", 0), std::ios::binary | std::ios::trunc) << cases[1].bytes;
        EXPECT_THROW(VMultiViewFaceDLib(QString::fromStdString(bank.folder())), HLXVisionLib::VException);
    }
    EXPECT_THROW(VMultiViewFaceDLib::s_read_detector_file(dir.path().toStdString() + "/missing.dat"),
                 HLXVisionLib::VException);
    // A folder with no bank file at all.
    const OwnBank none({});
    EXPECT_THROW(VMultiViewFaceDLib(QString::fromStdString(none.folder())), HLXVisionLib::VException);
}

TEST(VMultiViewFaceDLibBank, BadPicturesFindNothing)
{
    REQUIRE_MODELS();
    VMultiViewFaceDLib& detector = shared_detector();
    struct Case {
        int rows, cols;
    };
    // No picture at all, a single pixel, lines with extreme proportions, and one smaller than a
    // face window. The searches must return an empty list for them and not throw.
    const Case cases[] = {{0, 0}, {1, 1}, {1, 500}, {1, 20000}, {20000, 1}, {7, 9}};
    for (const Case& c : cases) {
        // The 0 x 0 case uses a default VImage instead of wrapping an empty matrix. The others are
        // filled with one grey level.
        const VImage image = c.rows == 0 ? VImage() : VImage(cv::Mat(c.rows, c.cols, CV_8UC1, cv::Scalar(120)), false);
        EXPECT_TRUE(detector.find_faces_simple(image).empty()) << c.rows << "x" << c.cols;
        EXPECT_TRUE(detector.find_faces_dlib(image, -0.5).empty()) << c.rows << "x" << c.cols;
        EXPECT_TRUE(detector.find_faces_mview(image, -0.5).empty()) << c.rows << "x" << c.cols;
        EXPECT_TRUE(detector.find_faces_thorough(image, -0.5, -1000).empty()) << c.rows << "x" << c.cols;
    }
}


// The face square's upper and lower edge middles lie at the forehead and
// chin marked by eye (within a quarter of the face length), for the
// searches that work at the picture's resolution (the marked pictures
// enlarged twice, as the face markup searches them, about the face).
TEST(VMultiViewFaceDLibBank, SearchesPutTheFaceSquareOnForeheadAndChin)
{
    REQUIRE_MODELS();
    VMultiViewFaceDLib& detector = shared_detector();
    for (const Mark& m : {astronaut_mark, messi_mark}) {
        const std::string path = path_of(m);
        KYTEST_REQUIRE(!path.empty(), "no sample pictures");
        cv::Mat big;
        cv::resize(cv::imread(path, cv::IMREAD_COLOR), big, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
        // The face's surroundings, four face lengths wide (at least 320
        // pixels), at that resolution.
        const double length = 2.0 * m.length();
        // A face of 100 enlarged pixels gives a side of 400; one of 70 would give 280 and gets
        // 320.
        const int side = std::max(320, static_cast<int>(4.0 * length));
        // The intersection clips the square to the picture. The corner below must come from the
        // clipped rectangle, or marks near a border would be shifted against the crop.
        const cv::Rect around = cv::Rect(static_cast<int>(2.0 * m.middle().x) - side / 2,
                                         static_cast<int>(2.0 * m.middle().y) - side / 2, side, side) &
                                cv::Rect(0, 0, big.cols, big.rows);
        // clone() gives the crop its own continuous pixels instead of a view into the large
        // picture.
        const VImage image(big(around).clone(), true);
        const VPoint2D corner(around.x, around.y);
        const VPoint2D forehead = m.forehead * 2.0 - corner, chin = m.chin * 2.0 - corner;
        const VPoint2D mid = (forehead + chin) * 0.5;
        // The faces are stored by value, since nearest() returns a pointer into this list and a
        // later search must not invalidate it. The pointer is null when the list is empty, hence
        // the ASSERT before it is used.
        struct Search {
            const char* name;
            std::vector<VFaceResult> faces;
        };
        const Search searches[] = {{"simple", detector.find_faces_simple(image)},
                                   {"dlib", detector.find_faces_dlib(image, 0.0)},
                                   {"mview", detector.find_faces_mview(image, -0.25)},
                                   {"thorough", detector.find_faces_thorough(image, -0.5, -1000)}};
        for (const Search& s : searches) {
            const VFaceResult* f = nearest(s.faces, mid);
            ASSERT_NE(f, nullptr) << m.file << " " << s.name;
            // Corners 1 and 3 bound the upper edge, 2 and 4 the lower one. The middles turn with
            // the square, so the check also holds for a slightly tilted face, and a square upside
            // down would fail it.
            const VPoint2D top = (f->rect.inq_corner1() + f->rect.inq_corner3()) * 0.5;
            const VPoint2D bottom = (f->rect.inq_corner2() + f->rect.inq_corner4()) * 0.5;
            EXPECT_LT(dist(top, forehead), 0.25 * length) << m.file << " " << s.name;
            EXPECT_LT(dist(bottom, chin), 0.25 * length) << m.file << " " << s.name;
            EXPECT_NEAR(f->rect.width, f->rect.height, 1e-9);
            EXPECT_NEAR(f->rect.angle, 0.0, 20.0 * M_PI / 180.0) << m.file << " " << s.name;
        }
    }
}

// A picture whose first rows are of one level is not taken for a plain
// one: the astronaut under a band of one colour (and in grey under a band
// of one level) is found by every search, the face square's middle within
// a quarter of the face length of the marks' middle.
TEST(VMultiViewFaceDLibBank, APictureUnderABandOfOneLevelIsSearched)
{
    REQUIRE_MODELS();
    VMultiViewFaceDLib& detector = shared_detector();
    const std::string path = path_of(astronaut_mark);
    KYTEST_REQUIRE(!path.empty(), "no sample pictures");
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty()) << path;
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        // setTo writes into the pixels, so each pass works on its own copy. The band overwrites
        // rows and does not add any, so the marks still fit.
        cv::Mat banded = bgr.clone();
        banded(cv::Rect(0, 0, banded.cols, 12)).setTo(cv::Scalar(30, 160, 90));
        // The band is painted before the conversion, so its one colour becomes one grey level.
        if (grey)
            cv::cvtColor(banded, banded, cv::COLOR_BGR2GRAY);
        const VImage image(banded, !grey);
        const double length = astronaut_mark.length();
        struct Search {
            const char* name;
            std::vector<VFaceResult> faces;
        };
        const Search searches[] = {{"simple", detector.find_faces_simple(image)},
                                   {"dlib", detector.find_faces_dlib(image, 0.0)},
                                   {"mview", detector.find_faces_mview(image, -0.25)},
                                   {"verified", detector.find_faces_mview_verify(image, -0.25, 0.0, true)},
                                   {"thorough", detector.find_faces_thorough(image, -0.5, -1000)}};
        for (const Search& s : searches) {
            const VFaceResult* f = nearest(s.faces, astronaut_mark.middle());
            ASSERT_NE(f, nullptr) << s.name;
            EXPECT_LT(dist(f->rect.center, astronaut_mark.middle()), 0.25 * length) << s.name;
        }
    }
}

// The astronaut turned by 30 degrees either way (the marks turned alike):
// the whole-picture search finds one face there, its centre within 0.15
// face lengths of the marks' middle and its angle within 15 degrees of the
// turn.
TEST(VMultiViewFaceDLibBank, ThoroughSearchFindsTurnedFaces)
{
    REQUIRE_MODELS();
    const std::string path = path_of(astronaut_mark);
    KYTEST_REQUIRE(!path.empty(), "no python3-skimage");
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    for (const double degrees : {30.0, -30.0}) {
        cv::Mat m;
        // turned() also hands back the transform in m, and the marks go through the same one, so
        // the expected points stay tied to the picture's pixels.
        const VImage image(facedetect::turned(bgr, degrees, &m), true);
        const VPoint2D forehead = apply(m, astronaut_mark.forehead), chin = apply(m, astronaut_mark.chin);
        const VPoint2D mid = (forehead + chin) * 0.5;
        const std::vector<VFaceResult> faces = shared_detector().find_faces_thorough(image, -0.25, -1000);
        // Counts the faces within half a face length of the middle. Filters at neighbouring rolls
        // can answer to the same face, so exactly one shows that their boxes were merged.
        int near_marks = 0;
        for (const VFaceResult& f : faces)
            near_marks += dist(f.rect.center, mid) < 0.5 * dist(forehead, chin) ? 1 : 0;
        EXPECT_EQ(near_marks, 1) << degrees;
        const VFaceResult* f = nearest(faces, mid);
        ASSERT_NE(f, nullptr) << degrees;
        EXPECT_LT(dist(f->rect.center, mid), 0.15 * dist(forehead, chin)) << degrees;
        // The difference is wrapped before the comparison: an angle of 330 degrees against a turn
        // of -30 differs by 360, which counts as 0.
        EXPECT_NEAR(HLXVisionLib::VAngleMinusPiPi(f->rect.angle - degrees * M_PI / 180.0), 0.0, 15.0 * M_PI / 180.0)
            << degrees;
    }
}

// Messi looks towards the picture's right (the R filter scores his face
// far above the frontal one); mirrored, towards the left.
TEST(VMultiViewFaceDLibBank, AMirroredFaceHasTheOppositeYawClass)
{
    REQUIRE_MODELS();
    const std::string path = path_of(messi_mark);
    KYTEST_REQUIRE(!path.empty(), "no opencv-doc");
    cv::Mat big, mirrored;
    cv::resize(cv::imread(path, cv::IMREAD_COLOR), big, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
    cv::flip(big, mirrored, 1);
    const VPoint2D mid = (messi_mark.forehead + messi_mark.chin);  // x 2, halved
    // Mirroring sends column x to cols - 1 - x: in a picture 100 wide, column 10 goes to 89. Rows
    // do not change.
    const VPoint2D mirrored_mid(big.cols - 1 - mid.x, mid.y);
    const std::vector<VFaceResult> plain = shared_detector().find_faces_dlib(VImage(big, true), 0.0);
    const std::vector<VFaceResult> flipped = shared_detector().find_faces_dlib(VImage(mirrored, true), 0.0);
    const VFaceResult* a = nearest(plain, mid);
    const VFaceResult* b = nearest(flipped, mirrored_mid);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_LT(dist(a->rect.center, mid), 40.0);
    EXPECT_LT(dist(b->rect.center, mirrored_mid), 40.0);
    // Class 1 is the R family. The mirrored face must come from L at the same size of yaw, 35
    // degrees against -35, so the exact comparison of the yaws below holds.
    EXPECT_EQ(a->yaw_model, 1);
    EXPECT_EQ(b->yaw_model, -a->yaw_model);
    EXPECT_NEAR(b->detector_yaw, -a->detector_yaw, 1e-12);
}

namespace {

// The package tells path_of which collection of sample pictures holds the file.
struct FacelessPicture {
    const char* file;
    const char* package;
};

// The fixture has no state of its own; it only carries the picture as the parameter, so each
// picture is a separate test and a missing one does not hide the rest.
class VMultiViewFaceDLibBankFaceless : public testing::TestWithParam<FacelessPicture>
{
};

}  // namespace

// Pictures without a face: a cat, fruit, a coffee cup, a house and a
// building give no face to the frontal searches at their thresholds.
TEST_P(VMultiViewFaceDLibBankFaceless, PicturesWithoutFacesGiveNone)
{
    REQUIRE_MODELS();
    const FacelessPicture& p = GetParam();
    const std::string path = path_of(p.file, p.package);
    KYTEST_REQUIRE(!path.empty(), "no " << p.file);
    const VImage image = picture(path);
    EXPECT_TRUE(shared_detector().find_faces_dlib(image, 0.0).empty()) << p.file;
    EXPECT_TRUE(shared_detector().find_faces_mview(image, -0.25).empty()) << p.file;
}

INSTANTIATE_TEST_SUITE_P(Pictures, VMultiViewFaceDLibBankFaceless,
                         testing::Values(FacelessPicture{"chelsea.png", "skimage"},
                                         FacelessPicture{"coffee.png", "skimage"},
                                         FacelessPicture{"fruits.jpg", "opencv"},
                                         FacelessPicture{"home.jpg", "opencv"},
                                         FacelessPicture{"building.jpg", "opencv"}),
                         [](const testing::TestParamInfo<FacelessPicture>& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so the file name is cut at its first dot: chelsea.png becomes
                             // chelsea. Two files that differ only in their extension would clash.
                             std::string name;
                             for (const char* c = info.param.file; *c && *c != '.'; ++c)
                                 name += *c;
                             return name;
                         });

// Every face OpenCV's Haar frontal cascade finds on the marked pictures
// (enlarged twice, as the face markup searches them) is a face of the
// whole-picture search: bounds overlapping by at least 0.4 (intersection
// over union of the axis-aligned bounds). The cascade's faces are those of
// its boxes that hold the middle of a face marked by eye: its other boxes
// on these pictures (a dark patch of the astronaut's suit, a jersey, a door
// sign) are no faces.
TEST(VMultiViewFaceDLibBank, FacesOfTheHaarCascadeAreFound)
{
    REQUIRE_MODELS();
    cv::CascadeClassifier cascade;
    KYTEST_REQUIRE(cascade.load("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml"),
                   "no Haar cascade (opencv-data)");
    // Forehead first, then chin, in the pixels of the file. Both marks lie on the same picture.
    const Mark basketball_left{"basketball1.png", "opencv", VPoint2D(84, 94), VPoint2D(94, 137)};
    const Mark basketball_right{"basketball1.png", "opencv", VPoint2D(520, 68), VPoint2D(527, 127)};
    // Results by file name: the two basketball marks share one run of the whole-picture search,
    // which would otherwise be repeated on the same pixels.
    std::map<std::string, std::vector<VFaceResult>> searched;
    int compared = 0;
    for (const Mark& m : {astronaut_mark, messi_mark, basketball_left, basketball_right}) {
        const std::string path = path_of(m);
        // A missing picture is passed over, so the test can run with part of the samples; the
        // count at the end guards against too few.
        if (path.empty())
            continue;
        cv::Mat big, grey;
        cv::resize(cv::imread(path, cv::IMREAD_COLOR), big, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
        cv::cvtColor(big, grey, cv::COLOR_BGR2GRAY);
        std::vector<cv::Rect> haar;
        // Scales grow by 1.1, a face needs 3 neighbouring hits, and boxes under 40 x 40 enlarged
        // pixels are ignored.
        cascade.detectMultiScale(grey, haar, 1.1, 3, 0, cv::Size(40, 40));
        const VPoint2D mid = m.forehead + m.chin;  // x 2, halved
        // One search per picture.
        if (!searched.count(m.file))
            searched[m.file] = shared_detector().find_faces_thorough(VImage(big, true), -0.5, -1000);
        const std::vector<VFaceResult>& faces = searched[m.file];
        for (const cv::Rect& h : haar) {
            // The marked middle must lie in the central half of the box both ways: a box from 100
            // with width 80 has its centre at 140 and takes middles from 120 to 160.
            if (std::abs(h.x + h.width / 2.0 - mid.x) > h.width / 4.0 ||
                std::abs(h.y + h.height / 2.0 - mid.y) > h.height / 4.0)
                continue;
            double best = 0.0;
            for (const VFaceResult& f : faces) {
                // The cascade's boxes are upright, so a turned square is first replaced by its
                // upright bounds, which are larger than the square itself.
                const VRect b = f.rect.inq_external_aligned_rect();
                const cv::Rect2d ours(b.inq_min_x(), b.inq_min_y(), b.width, b.height);
                const cv::Rect2d theirs(h.x, h.y, h.width, h.height);
                // OpenCV's | on rectangles gives the smallest rectangle that holds both, so this
                // ratio is never above the true intersection over union. Two boxes of 100 x 100
                // moved by 50 both ways give 2500 / 22500, about 0.11.
                best = std::max(best, (ours & theirs).area() / (ours | theirs).area());
            }
            EXPECT_GE(best, 0.4) << m.file << " Haar face at " << h.x << "," << h.y << " " << h.width;
            // Prints the measured overlap also when the check passes, so the distance to the limit
            // of 0.4 can be seen.
            std::printf("[ figure   ] %s: Haar face %d,%d %d: overlap %.3f\n", m.file, h.x, h.y, h.width, best);
            ++compared;
        }
    }
    // Without this the test would pass when the cascade found none of the marked faces.
    EXPECT_GE(compared, 2);
}
