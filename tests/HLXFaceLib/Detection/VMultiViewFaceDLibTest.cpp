// The face detector of the face markup: faces found from a click on the
// sample pictures judged against the forehead and chin marked by eye in
// marks.json and against OpenCV's Haar frontal-face cascade, the search
// sizes and the remembered size, the working-size cap, and bad input (tiny,
// thin, plain and huge pictures, clicks outside or not finite, a missing
// bank, a damaged verifier file).
#include "HLXFaceLib/Detection/VFaceDetectorFileCode.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXFaceLib/Detection/FaceDetectorTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/ChildProcessSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using HLXFaceLib::VFaceResult;
using HLXFaceLib::VMultiViewFaceDLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

using facedetect::marked_faces;
using facedetect::MarkedFace;

double dist(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

std::string data_dir()
{
    return kytest::built_data_dir();
}

using facedetect::have_bank;

// One detector for the whole suite.
VMultiViewFaceDLib& shared_detector()
{
    static VMultiViewFaceDLib detector(data_dir());
    return detector;
}

// The face markup's search: the click search, then the first face of the
// whole-image search that holds the click and is narrower than a quarter of
// the smaller side.
VFaceResult find_like_the_stage(VMultiViewFaceDLib& detector, const VImage& search, const VPoint2D& click)
{
    VRect guess;
    VFaceResult r = detector.find_face_from_click(search, click, 0, &guess);
    if (!r.inq_is_empty())
        return r;
    const double limit = 0.25 * std::min(search.inq_no_rows(), search.inq_no_cols());
    for (const VFaceResult& f : detector.find_faces_thorough(search, -0.5, -1000))
        if (f.rect.inq_contains_point(click) && f.rect.width < limit)
            return f;
    return VFaceResult();
}

}  // namespace

TEST(VMultiViewFaceDLib, ClickOnMarkedFacesFindsForeheadAndChin)
{
    REQUIRE_BANK();
    const auto faces = marked_faces();
    ASSERT_EQ(faces.size(), 4u) << "marks.json: messi5, two of basketball1, astronaut";
    VMultiViewFaceDLib& detector = shared_detector();
    const std::string cascade_path = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
    cv::CascadeClassifier cascade;
    const bool have_cascade = cascade.load(cascade_path);
    int cascade_compared = 0;
    for (const MarkedFace& m : faces) {
        if (m.path.empty())
            continue;
        const cv::Mat bgr = cv::imread(m.path, cv::IMREAD_COLOR);
        ASSERT_FALSE(bgr.empty()) << m.path;
        // The stage searches the picture enlarged twice.
        cv::Mat big;
        cv::resize(bgr, big, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
        const VImage search(big, true);
        const VPoint2D mid = (m.forehead + m.chin) * 0.5;
        const VFaceResult r = find_like_the_stage(detector, search, mid * 2.0);
        // The right-hand player of basketball1 turns away from the camera:
        // the frontal detector cannot see that face (the head finder of the
        // body estimator is the stage's last resort for it).
        const bool turned_away = m.file == "basketball1.png" && m.forehead.x > 300;
        if (turned_away) {
            EXPECT_TRUE(r.inq_is_empty());
            continue;
        }
        ASSERT_FALSE(r.inq_is_empty()) << m.file << " at " << mid.x << "," << mid.y;
        const VRect box = r.rect / 2.0;
        const VPoint2D top = (box.inq_corner1() + box.inq_corner3()) * 0.5;
        const VPoint2D bottom = (box.inq_corner2() + box.inq_corner4()) * 0.5;
        const double face_length = dist(m.forehead, m.chin);
        EXPECT_LT(dist(top, m.forehead), 0.25 * face_length) << m.file << " top " << top.x << "," << top.y;
        EXPECT_LT(dist(bottom, m.chin), 0.25 * face_length) << m.file << " bottom " << bottom.x << "," << bottom.y;
        EXPECT_NEAR(box.width, box.height, 1e-9);
        // Against the Haar cascade wherever it finds the face at the click.
        if (!have_cascade)
            continue;
        cv::Mat grey;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(grey, found, 1.1, 3, 0, cv::Size(20, 20));
        for (const cv::Rect& c : found) {
            if (!c.contains(cv::Point(int(mid.x), int(mid.y))))
                continue;
            const VRect ours = box.inq_external_aligned_rect();
            const cv::Rect2d a(ours.inq_min_x(), ours.inq_min_y(), ours.width, ours.height);
            const cv::Rect2d b(c.x, c.y, c.width, c.height);
            const double iou = (a & b).area() / (a | b).area();
            EXPECT_GE(iou, 0.4) << m.file;
            ++cascade_compared;
        }
    }
    if (have_cascade) {
        EXPECT_GE(cascade_compared, 2);
    }
}

TEST(VMultiViewFaceDLib, BackgroundClickGivesGuessOnly)
{
    REQUIRE_BANK();
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!path.empty(), "no opencv-doc");
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR), big;
    cv::resize(bgr, big, cv::Size(), 2.0, 2.0);
    VMultiViewFaceDLib& detector = shared_detector();
    VRect guess;
    // The grass in the lower left corner.
    const VFaceResult r = detector.find_face_from_click(VImage(big, true), VPoint2D(60, 600), 0, &guess);
    EXPECT_TRUE(r.inq_is_empty());
    EXPECT_FALSE(guess.inq_is_empty());
    EXPECT_NEAR(guess.center.x, 60.0, 1e-9);
    EXPECT_NEAR(guess.center.y, 600.0, 1e-9);
}

TEST(VMultiViewFaceDLib, SearchSizes)
{
    REQUIRE_BANK();
    VMultiViewFaceDLib detector(data_dir());
    // 300 x 200, centre: 133 and 166 (207 no longer fits), 133 first.
    EXPECT_EQ(detector.inq_search_sizes(300, 200, VPoint2D(150, 100), 80), (std::vector<int>{133, 166}));
    // Larger pictures: 166, 207, 258, ... ordered by closeness to the guess.
    const auto sizes = detector.inq_search_sizes(2000, 2000, VPoint2D(1000, 1000), 300);
    ASSERT_GE(sizes.size(), 6u);
    EXPECT_EQ(sizes[0], 322);
    EXPECT_EQ(sizes[1], 258);
    // A click outside: 133 only.
    EXPECT_EQ(detector.inq_search_sizes(300, 200, VPoint2D(-50, 100), 80), (std::vector<int>{133}));
    // The first guess is a third of the smaller side, at least 80, remembered.
    cv::Mat grey(200, 300, CV_8UC1, cv::Scalar(128));
    detector.find_face_from_click(VImage(grey, false), VPoint2D(150, 100), 0, nullptr);
    EXPECT_EQ(detector.inq_remembered_face_size(), 80);
}

// A click search that finds a face remembers the size that first found it;
// the next search with size 0 tries that size first.
TEST(VMultiViewFaceDLib, AFoundSizeIsTriedFirstNextTime)
{
    REQUIRE_BANK();
    const std::string path = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!path.empty(), "no python3-skimage");
    VMultiViewFaceDLib detector(data_dir());
    const VImage image(cv::imread(path, cv::IMREAD_COLOR), true);
    const VPoint2D mid(223.5, 129);  // the marks' middle
    const VFaceResult r = detector.find_face_from_click(image, mid, 0, nullptr);
    ASSERT_FALSE(r.inq_is_empty());
    const int found = detector.inq_remembered_face_size();
    // Of the sizes in the search's order (about the first guess, 512 / 3),
    // one that reaches the face: not smaller than the face square.
    const std::vector<int> first = detector.inq_search_sizes(512, 512, mid, 170);
    EXPECT_NE(std::find(first.begin(), first.end(), found), first.end());
    EXPECT_GE(found, 96);
    EXPECT_EQ(detector.inq_search_sizes(512, 512, mid, found)[0], found);
    // The face square's edges at forehead and chin.
    const VPoint2D top = (r.rect.inq_corner1() + r.rect.inq_corner3()) * 0.5;
    const VPoint2D bottom = (r.rect.inq_corner2() + r.rect.inq_corner4()) * 0.5;
    EXPECT_LT(dist(top, VPoint2D(225, 81)), 0.25 * 96);
    EXPECT_LT(dist(bottom, VPoint2D(222, 177)), 0.25 * 96);
    // A second click keeps what the first found.
    EXPECT_FALSE(detector.find_face_from_click(image, mid, 0, nullptr).inq_is_empty());
    EXPECT_EQ(detector.inq_remembered_face_size(), found);
}

// Tiny, thin and plain pictures, clicks outside and clicks that are not
// finite find nothing. The plain picture of 8000 x 6000 holds no face
// whatever its size: it is not scanned.
TEST(VMultiViewFaceDLib, BadInputFindsNothing)
{
    REQUIRE_BANK();
    VMultiViewFaceDLib& detector = shared_detector();
    struct Case {
        int w, h;
        VPoint2D click;
    };
    const double nan = std::nan(""), inf = HUGE_VAL;
    const Case cases[] = {{1, 1, VPoint2D(0, 0)},          {10, 10, VPoint2D(5, 5)},
                          {10, 10, VPoint2D(-40, 90)},     {300, 200, VPoint2D(300, 200)},
                          {300, 200, VPoint2D(nan, 100)},  {300, 200, VPoint2D(150, inf)},
                          {1, 500, VPoint2D(0, 250)},      {20000, 1, VPoint2D(10000, 0)},
                          {8000, 6000, VPoint2D(0, 5999)}, {8000, 6000, VPoint2D(4000, 3000)}};
    for (const Case& c : cases) {
        cv::Mat grey(c.h, c.w, CV_8UC1, cv::Scalar(90));
        VRect guess;
        const VFaceResult r = detector.find_face_from_click(VImage(grey, false), c.click, 0, &guess);
        EXPECT_TRUE(r.inq_is_empty()) << c.w << "x" << c.h;
        EXPECT_TRUE(std::isfinite(guess.width)) << c.w << "x" << c.h;
        EXPECT_TRUE(detector.find_faces_thorough(VImage(grey, false), -0.5, -1000).empty()) << c.w << "x" << c.h;
        EXPECT_TRUE(detector.find_faces_mview_verify(VImage(grey, false), -0.5, 0.0, true).empty()) << c.w << "x" << c.h;
    }
    EXPECT_TRUE(detector.find_faces_thorough(VImage(), -0.5, -1000).empty());
    EXPECT_TRUE(detector.find_faces_mview_verify(VImage(), -0.5, 0.0, true).empty());
    EXPECT_TRUE(detector.find_face_from_click(VImage(), VPoint2D(1, 1), 0, nullptr).inq_is_empty());
}

// A picture above the working-size cap is searched shrunk to it, its faces
// carried back to its own pixels: the astronaut enlarged twice under a cap
// of a quarter of its pixels is found at the marks, by the filters alone.
TEST(VMultiViewFaceDLib, APictureAboveTheCapIsSearchedShrunk)
{
    REQUIRE_BANK();
    const std::string path = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!path.empty(), "no python3-skimage");
    VMultiViewFaceDLib detector(data_dir());
    detector.set_face_boxes(false);
    EXPECT_EQ(detector.inq_max_search_pixels(), VMultiViewFaceDLib::s_default_max_search_pixels);
    cv::Mat big;
    cv::resize(cv::imread(path, cv::IMREAD_COLOR), big, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
    detector.set_max_search_pixels(512.0 * 512.0);
    for (const double bad : {0.0, -5.0, std::nan("")})
        detector.set_max_search_pixels(bad);
    EXPECT_EQ(detector.inq_max_search_pixels(), 512.0 * 512.0);
    const VPoint2D forehead(450, 162), chin(444, 354);
    const double length = dist(forehead, chin);
    for (const auto& faces : {detector.find_faces_thorough(VImage(big, true), -0.5, -1000),
                              detector.find_faces_dlib(VImage(big, true), 0.0)}) {
        const VFaceResult* best = nullptr;
        for (const VFaceResult& f : faces)
            if (!best || dist(f.rect.center, (forehead + chin) * 0.5) < dist(best->rect.center, (forehead + chin) * 0.5))
                best = &f;
        ASSERT_NE(best, nullptr);
        const VPoint2D top = (best->rect.inq_corner1() + best->rect.inq_corner3()) * 0.5;
        const VPoint2D bottom = (best->rect.inq_corner2() + best->rect.inq_corner4()) * 0.5;
        EXPECT_LT(dist(top, forehead), 0.25 * length);
        EXPECT_LT(dist(bottom, chin), 0.25 * length);
    }
}

TEST(VMultiViewFaceDLib, MissingBankOrDamagedVerifierThrows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_THROW(VMultiViewFaceDLib(dir.path()), HLXVisionLib::VException);
    KYTEST_REQUIRE(have_bank(), "no face detector bank in the data folder");
    QDir(dir.path()).mkpath("data");
    const std::string bank = "/data/" + HLXFaceLib::VFaceDetectorFileCode::s_file_name("F", 0);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(data_dir() + bank), dir.path() + QString::fromStdString(bank)));
    EXPECT_NO_THROW(VMultiViewFaceDLib(dir.path()));
    // The first kilobyte of a bank file as the verifier.
    std::ifstream in(data_dir() + bank, std::ios::binary);
    std::vector<char> head(1024);
    in.read(head.data(), head.size());
    const std::string verifier = dir.path().toStdString() + "/data/" + HLXFaceLib::VFaceDetectorFileCode::s_verifier_file_name();
    std::ofstream out(verifier, std::ios::binary);
    out.write(head.data(), in.gcount());
    out.close();
    try {
        VMultiViewFaceDLib d(dir.path());
        ADD_FAILURE() << "a damaged verifier was read";
    } catch (const HLXVisionLib::VException& e) {
        EXPECT_NE(std::string(e.what()).find(verifier), std::string::npos) << e.what();
    }
}

namespace {

// The same faces in the same order: the rectangles' centres, widths and
// angles equal.
void expect_same_rects(const std::vector<VFaceResult>& found, const std::vector<VFaceResult>& expected)
{
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].rect.center.x, expected[i].rect.center.x);
        EXPECT_EQ(found[i].rect.center.y, expected[i].rect.center.y);
        EXPECT_EQ(found[i].rect.width, expected[i].rect.width);
        EXPECT_EQ(found[i].rect.angle, expected[i].rect.angle);
    }
}

}  // namespace

// A detector made after a preload of its folder works as one that read its
// own models; a preload of another folder is not taken, and a failed
// preload gives the constructor's own error.
TEST(VMultiViewFaceDLib, APreloadedDetectorIsTheDetectorItsFolderGives)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    std::string missing;
    try {
        VMultiViewFaceDLib none(empty.path());
    } catch (const HLXVisionLib::VException& e) {
        missing = e.what();
    }
    ASSERT_FALSE(missing.empty());
    VMultiViewFaceDLib::preload(empty.path());
    try {
        VMultiViewFaceDLib none(empty.path());
        ADD_FAILURE() << "a preload of a folder without the bank gave a detector";
    } catch (const HLXVisionLib::VException& e) {
        EXPECT_EQ(std::string(e.what()), missing);
    }
    KYTEST_REQUIRE(have_bank(), "no face detector bank in the data folder");
    const std::string messi = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!messi.empty(), "no opencv-doc");
    // Enlarged twice, as the face markup searches it, about the face (the
    // whole-picture search works at the picture's own resolution).
    cv::Mat messi_big;
    cv::resize(cv::imread(messi, cv::IMREAD_COLOR), messi_big, cv::Size(), 2.0, 2.0, cv::INTER_LINEAR);
    const VImage picture(messi_big(cv::Rect(290, 24, 400, 400)).clone(), true);
    const std::vector<VFaceResult> expected = shared_detector().find_faces_thorough(picture, -0.5, -1000);
    ASSERT_FALSE(expected.empty());

    // The folder as the program's data path spells it, with a separator at
    // the end.
    VMultiViewFaceDLib::preload(data_dir());
    VMultiViewFaceDLib preloaded(data_dir() + "/");
    const std::vector<VFaceResult> found = preloaded.find_faces_thorough(picture, -0.5, -1000);
    ASSERT_NO_FATAL_FAILURE(expect_same_rects(found, expected));
    // A preload of the empty folder is not taken by a detector of the data
    // folder, which reads its own; the empty folder's detector still fails.
    VMultiViewFaceDLib::preload(empty.path());
    VMultiViewFaceDLib own(data_dir());
    EXPECT_EQ(own.find_faces_thorough(picture, -0.5, -1000).size(), expected.size());
    EXPECT_THROW(VMultiViewFaceDLib(empty.path()), HLXVisionLib::VException);
}

namespace {

using kytest::thread_count;

using Child = kytest::ChildTest;

}  // namespace

// A process that returns while the launch preload reads the detector's
// models (the program quitting in its first moments) ends cleanly: the read
// is waited for before static destruction. Children end at waits spread
// over the read, four at a time.
TEST(VMultiViewFaceDLib, AProcessEndingDuringThePreloadEndsCleanly)
{
    REQUIRE_BANK();
    if (const char* wait_us = std::getenv("KY_FACE_DETECTOR_CHILD_WAIT_US")) {
        VMultiViewFaceDLib::preload(data_dir());
        std::this_thread::sleep_for(std::chrono::microseconds(std::atoi(wait_us)));
        return;
    }
    // How long the read takes here, for the spread of the waits.
    const auto t0 = std::chrono::steady_clock::now();
    { VMultiViewFaceDLib timed(data_dir()); }
    const long long reading_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    const int runs = 24;
    std::string failures;
    const char* const self = "VMultiViewFaceDLib.AProcessEndingDuringThePreloadEndsCleanly";
    const int clean =
        kytest::run_children_at_random_waits(self, "KY_FACE_DETECTOR_CHILD_WAIT_US", reading_us, 20270104u, runs, 4,
                                             &failures);
    EXPECT_EQ(clean, runs) << "the read took " << reading_us << " us here\n" << failures;
    std::printf("the read took %lld us here\n", reading_us);
}

// The program's own end of the preload (in a child: it holds for the rest
// of the process). It waits for the reading thread and drops what it read;
// a preload afterwards starts no thread, and a detector made then reads its
// own models and finds what a detector made before finds.
TEST(VMultiViewFaceDLib, AfterThePreloadEndsNothingStartsAndADetectorStillReads)
{
    REQUIRE_BANK();
    const std::string messi = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!messi.empty(), "no opencv-doc");
    if (std::getenv("KY_FACE_DETECTOR_CHILD_ENDS")) {
        const VImage picture(cv::imread(messi, cv::IMREAD_COLOR), true);
        const std::vector<VFaceResult> expected = VMultiViewFaceDLib(data_dir()).find_faces_thorough(picture, -0.5, -1000);
        ASSERT_FALSE(expected.empty());
        const int threads_at_start = thread_count();
        VMultiViewFaceDLib::preload(data_dir());
        EXPECT_GT(thread_count(), threads_at_start);
        VMultiViewFaceDLib::end_preload();
        EXPECT_EQ(thread_count(), threads_at_start);
        VMultiViewFaceDLib::end_preload();

        VMultiViewFaceDLib::preload(data_dir());
        EXPECT_EQ(thread_count(), threads_at_start);
        VMultiViewFaceDLib after(data_dir());
        const std::vector<VFaceResult> found = after.find_faces_thorough(picture, -0.5, -1000);
        ASSERT_NO_FATAL_FAILURE(expect_same_rects(found, expected));
        return;
    }
    Child child;
    child.start("VMultiViewFaceDLib.AfterThePreloadEndsNothingStartsAndADetectorStillReads",
                {{"KY_FACE_DETECTOR_CHILD_ENDS", "1"}});
    std::string output;
    EXPECT_EQ(child.finish(&output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
