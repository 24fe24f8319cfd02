// The face box and the any-roll face box detector: the box geometry; the
// decoding of the network's raw outputs against a straightforward numpy
// decoding of OpenCV's own run of the same graph (face_box_reference.py);
// the weighted suppression on hand-computed cases; the keypoints of
// astronaut.png against eyes, nose and mouth marked by eye, upright and in
// the three quarter turns; the hand-labelled faces of dlib's example
// training.xml; the pictures without faces; and lfw_subset's faces turned
// by every 30 degrees. Bad input and a missing network give no faces.
//
// The network comes from the build (the data folder's face_networks). When
// it is missing the network tests skip, saying so; under CI=true they fail.
#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXVisionLib/Image/VImage.h"

#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"


#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

constexpr double k_pi = 3.14159265358979323846;

std::string face_networks_folder()
{
    return FaceNetworkFiles::s_folder(VString(kytest::data_dir())).to_std_string();
}

#define REQUIRE_FACE_BOX_NETWORK() \
    REQUIRE_FACE_NETWORK(FaceBoxDetector::s_inq_installed(VString(kytest::data_dir())), "the face-box network")

#define REQUIRE_SAMPLE(path)                                                                              \
    do {                                                                                                  \
        KYTEST_REQUIRE(!(path).empty() && QFile::exists(QString::fromStdString(path)),                    \
                       "sample picture missing: " << (path));                                             \
    } while (0)

std::string dlib_example(const char* name)
{
#ifdef KY_DLIB_EXAMPLES
    const std::string folder = KY_DLIB_EXAMPLES;
    return folder.empty() ? std::string() : folder + "/" + name;
#else
    (void)name;
    return std::string();
#endif
}

// One detector for the whole suite: loading the graph is the slow part.
FaceBoxDetector& shared_detector()
{
    static FaceBoxDetector detector{VString(kytest::data_dir())};
    return detector;
}

VImage rgb_image(const cv::Mat& bgr_or_grey)
{
    return VImage(bgr_or_grey, bgr_or_grey.channels() == 3);
}

// The faces of many small pictures, shared out over a few detectors of
// their own (one caller at a time each), in the pictures' order.
std::vector<std::vector<FaceBox>> detect_all(const std::vector<cv::Mat>& pictures)
{
    constexpr size_t k_workers = 6;
    static std::vector<std::unique_ptr<FaceBoxDetector>> detectors;
    while (detectors.size() < k_workers)
        detectors.push_back(std::make_unique<FaceBoxDetector>(VString(kytest::data_dir())));
    std::vector<std::vector<FaceBox>> faces(pictures.size());
    std::vector<std::thread> workers;
    for (size_t w = 0; w < k_workers; ++w)
        workers.emplace_back([&, w] {
            for (size_t i = w; i < pictures.size(); i += k_workers)
                faces[i] = detectors[w]->detect(rgb_image(pictures[i]));
        });
    for (std::thread& t : workers)
        t.join();
    return faces;
}

double degrees(double radians)
{
    return radians * 180.0 / k_pi;
}

// The difference of two angles, wrapped into (-180, 180] degrees.
double angle_difference_degrees(double a, double b)
{
    double d = std::fmod(degrees(a - b), 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d <= -180.0)
        d += 360.0;
    return d;
}

double distance(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// --- Face box geometry ----------------------------------------------------------

TEST(FaceBoxTest, RectsAndEyeRoll)
{
    FaceBox box;
    EXPECT_TRUE(box.inq_is_empty());
    EXPECT_TRUE(box.inq_rect().inq_is_empty());
    box.centre_x = 50;
    box.centre_y = 40;
    box.width = 20;
    box.height = 10;
    box.roll = k_pi / 2;
    EXPECT_FALSE(box.inq_is_empty());
    const VRect rect = box.inq_rect();
    EXPECT_DOUBLE_EQ(rect.center.x, 50);
    EXPECT_DOUBLE_EQ(rect.center.y, 40);
    // A quarter turn exchanges the picture extents of the turned box.
    EXPECT_NEAR(rect.inq_max_x() - rect.inq_min_x(), 10, 1e-9);
    EXPECT_NEAR(rect.inq_max_y() - rect.inq_min_y(), 20, 1e-9);
    const VRect aligned = box.inq_aligned_rect();
    EXPECT_NEAR(aligned.width, 10, 1e-9);
    EXPECT_NEAR(aligned.height, 20, 1e-9);
    EXPECT_DOUBLE_EQ(aligned.angle, 0.0);

    // Eyes: picture-left right eye and picture-right left eye is upright;
    // the left eye below the right one is a clockwise (positive) roll.
    struct Case
    {
        VPoint2D right_eye, left_eye;
        double roll_degrees;
    };
    const Case cases[] = {{{10, 10}, {30, 10}, 0},  {{10, 10}, {20, 20}, 45},     {{10, 10}, {10, 30}, 90},
                          {{30, 10}, {10, 10}, 180}, {{10, 20}, {20, 10}, -45},  {{5, 5}, {5, 5}, 0}};
    for (const Case& c : cases) {
        box.keypoints[FaceBox::s_right_eye] = c.right_eye;
        box.keypoints[FaceBox::s_left_eye] = c.left_eye;
        EXPECT_NEAR(degrees(box.inq_eye_roll()), c.roll_degrees, 1e-9) << c.right_eye.x << "," << c.right_eye.y;
    }
}

TEST(FaceBoxTest, OverlapOfTurnedBoxes)
{
    auto make = [](double x, double y, double w, double h, double roll_degrees) {
        FaceBox b;
        b.centre_x = x;
        b.centre_y = y;
        b.width = w;
        b.height = h;
        b.roll = roll_degrees * k_pi / 180.0;
        return b;
    };
    struct Case
    {
        FaceBox a, b;
        double overlap;
    };
    // Half-shifted squares: 50 / 150; the square and its 45-degree turn:
    // the regular octagon 2 (sqrt 2 - 1) a^2 over the union; a half turn
    // and a quarter turn of a square leave it as it was.
    const double octagon = 2.0 * (std::sqrt(2.0) - 1.0);
    const Case cases[] = {
        {make(0, 0, 10, 10, 0), make(5, 0, 10, 10, 0), 50.0 / 150.0},
        {make(0, 0, 10, 10, 0), make(0, 0, 10, 10, 45), octagon / (2.0 - octagon)},
        {make(0, 0, 10, 10, 0), make(0, 0, 10, 10, 90), 1.0},
        {make(0, 0, 10, 20, 0), make(0, 0, 10, 20, 180), 1.0},
        {make(0, 0, 10, 10, 0), make(20, 0, 10, 10, 0), 0.0},
        {make(0, 0, 10, 20, 0), make(0, 0, 10, 20, 90), 100.0 / 300.0},
        {make(0, 0, 10, 10, 0), FaceBox(), 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.a.inq_overlap(c.b), c.overlap, 1e-4);
        EXPECT_NEAR(c.b.inq_overlap(c.a), c.overlap, 1e-4);
    }
}

// --- Suppression and anchors without the network -------------------------------

FaceBox box_at(double x, double y, double side, double score, double keypoint_shift)
{
    FaceBox b;
    b.centre_x = x;
    b.centre_y = y;
    b.width = side;
    b.height = side;
    b.score = score;
    for (int k = 0; k < FaceBox::s_no_keypoints; ++k)
        b.keypoints[k] = VPoint2D(x + keypoint_shift + k, y);
    return b;
}

TEST(FaceBoxDetectorTest, WeightedSuppression)
{
    // Two boxes overlapping by 9 x 10 / 110 = 0.82 merge into their
    // score-weighted mean (0.75 x 10 + 0.25 x 11 = 10.25) with the better
    // score; a box overlapping the best by 0.25 stays.
    const std::vector<FaceBox> merged = FaceBoxDetector::s_weighted_suppression(
        {box_at(11, 0, 10, 0.3, 2), box_at(10, 0, 10, 0.9, 0), box_at(16, 0, 10, 0.5, 0)});
    // 10 vs 16: the overlap 4 x 10 / 160 = 0.25 keeps the third box apart
    // from the best; 11 overlaps the best by 0.82 and goes into it.
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_DOUBLE_EQ(merged[0].score, 0.9);
    EXPECT_NEAR(merged[0].centre_x, 10.25, 1e-12);
    EXPECT_NEAR(merged[0].width, 10.0, 1e-12);
    EXPECT_NEAR(merged[0].keypoints[0].x, 10.25 + 0.25 * 2, 1e-12);
    EXPECT_DOUBLE_EQ(merged[1].score, 0.5);
    EXPECT_DOUBLE_EQ(merged[1].centre_x, 16);

    // Degenerate boxes are dropped; nothing in, nothing out.
    EXPECT_TRUE(FaceBoxDetector::s_weighted_suppression({box_at(0, 0, 0, 0.9, 0)}).empty());
    EXPECT_TRUE(FaceBoxDetector::s_weighted_suppression({}).empty());
}

TEST(FaceBoxDetectorTest, AnchorsAndOutputShapes)
{
    const std::vector<cv::Point2d>& anchors = FaceBoxDetector::s_anchors();
    ASSERT_EQ(anchors.size(), 896u);
    // Cell (0, 0) of the 16-pixel grid twice, then cell (1, 0); the 8 x 8
    // grid from index 512, six a cell; the last at the last cell's centre.
    EXPECT_EQ(anchors[0], cv::Point2d(8, 8));
    EXPECT_EQ(anchors[1], cv::Point2d(8, 8));
    EXPECT_EQ(anchors[2], cv::Point2d(24, 8));
    EXPECT_EQ(anchors[32], cv::Point2d(8, 24));
    EXPECT_EQ(anchors[512], cv::Point2d(16, 16));
    EXPECT_EQ(anchors[517], cv::Point2d(16, 16));
    EXPECT_EQ(anchors[518], cv::Point2d(48, 16));
    EXPECT_EQ(anchors[895], cv::Point2d(240, 240));

    spinetest::QtLogCapture log;
    EXPECT_TRUE(FaceBoxDetector::s_decode({}, 0.5).empty());
    EXPECT_TRUE(FaceBoxDetector::s_input_blob(cv::Mat(10, 10, CV_8UC3)).empty());
    EXPECT_EQ(log.messages().size(), 2u);
}

TEST(FaceBoxDetectorTest, NotInstalledAndBadInput)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    FaceBoxDetector detector{VString(empty.path().toStdString())};
    EXPECT_FALSE(FaceBoxDetector::s_inq_installed(VString(empty.path().toStdString())));
    cv::Mat grey(64, 64, CV_8UC1, cv::Scalar(128));
    {
        spinetest::QtLogCapture log;
        EXPECT_TRUE(detector.detect(rgb_image(grey)).empty());
        EXPECT_TRUE(detector.detect(rgb_image(grey)).empty());
        EXPECT_FALSE(detector.load());
        size_t not_installed = 0;
        for (const auto& m : log.messages())
            not_installed += m.text.find("not installed") != std::string::npos;
        EXPECT_EQ(not_installed, 1u);
    }
    spinetest::QtLogCapture log;
    EXPECT_TRUE(detector.detect(VImage()).empty());
    EXPECT_TRUE(detector.detect(VImage(10, 10, 2)).empty());
    EXPECT_EQ(log.messages().size(), 2u);
}

// --- On the network -----------------------------------------------------------------

TEST(FaceBoxDetectorTest, TinyAndThinPicturesHoldNoFace)
{
    REQUIRE_FACE_BOX_NETWORK();
    FaceBoxDetector& detector = shared_detector();
    const cv::Size sizes[] = {{1, 1}, {3, 2}, {1, 1000}, {1000, 1}, {2, 3000}, {600, 5}};
    for (bool tiles : {false, true}) {
        detector.set_tiles(tiles);
        for (const cv::Size& size : sizes) {
            cv::Mat picture(size, CV_8UC3);
            cv::randu(picture, 0, 256);
            EXPECT_TRUE(detector.detect(rgb_image(picture)).empty()) << size.width << " x " << size.height;
        }
    }
    detector.set_tiles(false);
}

// astronaut.png letterboxed (it is square: scaled to 256 x 256) and
// normalised.
cv::Mat astronaut_blob()
{
    const cv::Mat bgr = cv::imread(visiontest::skimage_sample("astronaut.png"));
    cv::Mat rgb, square;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    cv::resize(rgb, square, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    return FaceBoxDetector::s_input_blob(square);
}

TEST(FaceBoxDetectorTest, DecodingMatchesNumpyReference)
{
    REQUIRE_FACE_BOX_NETWORK();
    const std::string picture = visiontest::skimage_sample("astronaut.png");
    REQUIRE_SAMPLE(picture);
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no python3 with numpy");
    const cv::Mat blob = astronaut_blob();
    ASSERT_FALSE(blob.empty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string blob_file = dir.path().toStdString() + "/input.f32";
    {
        std::ofstream out(blob_file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(blob.ptr<float>()), std::streamsize(blob.total() * sizeof(float)));
    }
    const double threshold = 0.05;
    const visiontest::ProcessResult r = visiontest::run_process(
        python, {QString::fromStdString(kytest::source_dir() + "/tests/HLXFaceLib/Networks/face_box_reference.py"),
                 QString::fromStdString(face_networks_folder() + "/" + FaceNetworkFiles::face_box_graph),
                 QString::fromStdString(blob_file), QString::number(threshold)});
    ASSERT_EQ(r.code, 0) << r.err;

    struct Reference
    {
        int index;
        std::vector<double> values;  // score, cx, cy, w, h, 6 keypoints
    };
    std::vector<Reference> reference;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        Reference ref;
        in >> ref.index;
        double v;
        while (in >> v)
            ref.values.push_back(v);
        ASSERT_EQ(ref.values.size(), 17u) << line;
        reference.push_back(ref);
    }
    std::sort(reference.begin(), reference.end(),
              [](const Reference& a, const Reference& b) { return a.index < b.index; });
    // The astronaut's face lights several anchors of both grids.
    ASSERT_GE(reference.size(), 4u);

    std::vector<cv::Mat> outputs;
    ASSERT_TRUE(shared_detector().run_network(blob, &outputs));
    const std::vector<FaceBox> boxes = FaceBoxDetector::s_decode(outputs, threshold);
    ASSERT_EQ(boxes.size(), reference.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        const std::vector<double>& v = reference[i].values;
        const FaceBox& b = boxes[i];
        EXPECT_NEAR(b.score, v[0], 1e-4) << "anchor " << reference[i].index;
        const double got[] = {b.centre_x, b.centre_y, b.width, b.height};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], v[1 + k], 1e-3 * 256) << "anchor " << reference[i].index << " value " << k;
        for (int k = 0; k < FaceBox::s_no_keypoints; ++k) {
            EXPECT_NEAR(b.keypoints[k].x, v[5 + 2 * k], 1e-3 * 256) << "anchor " << reference[i].index;
            EXPECT_NEAR(b.keypoints[k].y, v[6 + 2 * k], 1e-3 * 256) << "anchor " << reference[i].index;
        }
    }
}

// The decoded anchors of the committed face-box input against the original
// TensorFlow.js model's raw outputs recorded for it (data/face_networks):
// every sampled logit is its anchor's score through the logistic, every
// sampled regressor value its anchor's offset, in the anchors' order.
TEST(FaceBoxDetectorTest, DecodedAnchorsCarryTheOriginalModelsOutputs)
{
    REQUIRE_FACE_BOX_NETWORK();
    const std::string folder = kytest::source_dir() + "/tests/HLXFaceLib/Networks/data/face_networks/";
    cv::Mat rgb = cv::imread(folder + "blazeface-back-input.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(rgb.empty());
    cv::cvtColor(rgb, rgb, cv::COLOR_BGR2RGB);
    std::vector<cv::Mat> outputs;
    ASSERT_TRUE(shared_detector().run_network(FaceBoxDetector::s_input_blob(rgb), &outputs));
    const std::vector<FaceBox> anchors = FaceBoxDetector::s_decode(outputs, 0.0);
    ASSERT_EQ(anchors.size(), 896u);
    const std::vector<cv::Point2d>& centres = FaceBoxDetector::s_anchors();

    std::ifstream in(folder + "blazeface-back-reference.txt");
    ASSERT_TRUE(in.good());
    std::string line, node;
    int first = 0, per_anchor = 1, checked = 0;
    double tolerance = 0.0;
    bool logits = true;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (line.rfind("output ", 0) == 0) {
            std::string word;
            int n, rows, cols, channels;
            double largest;
            fields >> word >> node >> n >> rows >> cols >> channels >> word >> largest;
            // The outputs: 16 x 16 logits, 16 x 16 regressors, 8 x 8 logits,
            // 8 x 8 regressors, each 16 values an anchor.
            const int anchors_per_cell = rows == 16 ? 2 : 6;
            logits = channels == anchors_per_cell;
            per_anchor = logits ? 1 : 16;
            first = rows == 16 ? 0 : 512;
            tolerance = 1e-3 * largest;
            continue;
        }
        long index;
        double value;
        if (!(fields >> index >> value))
            continue;
        const size_t a = size_t(first + index / per_anchor);
        ASSERT_LT(a, anchors.size()) << node;
        const FaceBox& b = anchors[a];
        const int k = int(index % per_anchor);
        if (logits) {
            // The logistic's slope is at most a quarter.
            EXPECT_NEAR(b.score, 1.0 / (1.0 + std::exp(-value)), 0.25 * tolerance) << node << " " << index;
        } else {
            const double decoded[] = {b.centre_x - centres[a].x, b.centre_y - centres[a].y, b.width, b.height};
            const double got = k < 4 ? decoded[k]
                                     : (k % 2 == 0 ? b.keypoints[(k - 4) / 2].x - centres[a].x
                                                   : b.keypoints[(k - 4) / 2].y - centres[a].y);
            EXPECT_NEAR(got, value, tolerance) << node << " " << index;
        }
        ++checked;
    }
    EXPECT_GT(checked, 1500);
}

// Marked by eye on astronaut.png (512 x 512): pupils, nose tip, mouth
// centre. The subject's right eye is on the picture's left.
struct AstronautMarks
{
    VPoint2D right_eye{203, 100};
    VPoint2D left_eye{246, 104};
    VPoint2D nose{222, 126};
    VPoint2D mouth{224, 145};
};

// The face found against the marks, mapped by where (the marks' place in
// the picture searched); roll is the marked eye line's roll there.
void expect_astronaut_face(const FaceBox& f, const std::function<VPoint2D(const VPoint2D&)>& where, double scale,
                           double roll, const std::string& label)
{
    const AstronautMarks marks;
    const double eye_distance = scale * distance(marks.right_eye, marks.left_eye);
    EXPECT_LT(distance(f.keypoints[FaceBox::s_right_eye], where(marks.right_eye)), 0.15 * eye_distance) << label;
    EXPECT_LT(distance(f.keypoints[FaceBox::s_left_eye], where(marks.left_eye)), 0.15 * eye_distance) << label;
    EXPECT_LT(distance(f.keypoints[FaceBox::s_nose], where(marks.nose)), 0.25 * eye_distance) << label;
    EXPECT_LT(distance(f.keypoints[FaceBox::s_mouth], where(marks.mouth)), 0.25 * eye_distance) << label;
    EXPECT_LT(std::abs(angle_difference_degrees(f.roll, roll)), 5.0) << label;
    // The box holds eyes, nose and mouth and is about two and a half eye
    // distances wide.
    const VRect rect = f.inq_rect();
    for (const VPoint2D& p : {marks.right_eye, marks.left_eye, marks.nose, marks.mouth})
        EXPECT_TRUE(rect.inq_contains_point(where(p))) << label;
    EXPECT_GT(f.width, 1.8 * eye_distance) << label;
    EXPECT_LT(f.width, 3.5 * eye_distance) << label;
    EXPECT_GE(f.score, FaceBoxDetector::s_min_face_score) << label;
    EXPECT_LE(f.score, 1.0) << label;
}

double marked_roll()
{
    const AstronautMarks marks;
    return std::atan2(marks.left_eye.y - marks.right_eye.y, marks.left_eye.x - marks.right_eye.x);
}

// A point of an n x n picture after q quarter turns clockwise.
VPoint2D turn(const VPoint2D& p, int q, double n)
{
    VPoint2D r = p;
    for (int k = 0; k < q; ++k)
        r = VPoint2D(n - r.y, r.x);
    return r;
}

TEST(FaceBoxDetectorTest, AstronautKeypointsInEveryQuarterTurn)
{
    REQUIRE_FACE_BOX_NETWORK();
    const std::string path = visiontest::skimage_sample("astronaut.png");
    REQUIRE_SAMPLE(path);
    const cv::Mat bgr = cv::imread(path);
    const cv::RotateFlags flags[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    for (int q = 0; q < 4; ++q) {
        cv::Mat turned;
        if (q > 0)
            cv::rotate(bgr, turned, flags[q - 1]);
        else
            turned = bgr;
        const std::vector<FaceBox> faces = shared_detector().detect(rgb_image(turned));
        ASSERT_EQ(faces.size(), 1u) << q << " quarter turns";
        const double n = bgr.cols;
        expect_astronaut_face(
            faces[0], [&](const VPoint2D& p) { return turn(p, q, n); }, 1.0, marked_roll() + q * k_pi / 2,
            std::to_string(q) + " quarter turns");
    }
}

// The same marks on other forms of the picture: five times enlarged (the
// regions shrunk by a whole factor first, the mesh scoring a shrunk region),
// grey, after a preload, and from two threads at once on one detector.
TEST(FaceBoxDetectorTest, AstronautEnlargedGreyPreloadedAndFromTwoThreads)
{
    REQUIRE_FACE_BOX_NETWORK();
    const std::string path = visiontest::skimage_sample("astronaut.png");
    REQUIRE_SAMPLE(path);
    const cv::Mat bgr = cv::imread(path);
    struct Case
    {
        const char* name;
        double scale;
        bool grey;
        bool preload;
        int threads;
    };
    const Case cases[] = {{"enlarged", 5.0, false, false, 1},
                          {"grey", 1.0, true, false, 1},
                          {"preloaded", 1.0, false, true, 1},
                          {"two threads", 1.0, false, false, 2}};
    for (const Case& c : cases) {
        cv::Mat picture = bgr;
        if (c.scale != 1.0)
            cv::resize(bgr, picture, cv::Size(), c.scale, c.scale, cv::INTER_LINEAR);
        if (c.grey)
            cv::cvtColor(picture, picture, cv::COLOR_BGR2GRAY);
        const VImage image = rgb_image(picture);
        FaceBoxDetector detector{VString(kytest::data_dir())};
        if (c.preload)
            detector.preload();
        std::vector<std::vector<FaceBox>> faces(size_t(c.threads));
        std::vector<std::thread> threads;
        for (int t = 0; t < c.threads; ++t)
            threads.emplace_back([&, t] { faces[size_t(t)] = detector.detect(image); });
        for (std::thread& t : threads)
            t.join();
        for (const std::vector<FaceBox>& found : faces) {
            ASSERT_EQ(found.size(), 1u) << c.name;
            expect_astronaut_face(
                found[0], [&](const VPoint2D& p) { return p * c.scale; }, c.scale, marked_roll(), c.name);
        }
    }
}

TEST(FaceBoxDetectorTest, ScorerPicksTheWinnerAndItsRoll)
{
    REQUIRE_FACE_BOX_NETWORK();
    const std::string path = visiontest::skimage_sample("astronaut.png");
    REQUIRE_SAMPLE(path);
    const VImage picture = rgb_image(cv::imread(path));
    const AstronautMarks marks;
    const VPoint2D marked_centre = (marks.right_eye + marks.left_eye + marks.mouth) * (1.0 / 3.0);
    FaceBoxDetector detector{VString(kytest::data_dir())};

    // Every candidate the scorer sees is a box of the picture near the
    // marked face, with its roll; a score under 0.5 drops the face.
    int calls = 0;
    detector.set_face_scorer([&](const VImage& p, const FaceBox& b, double* roll) {
        ++calls;
        EXPECT_EQ(&p, &picture);
        EXPECT_LT(distance(b.inq_centre(), marked_centre), 20.0);
        EXPECT_DOUBLE_EQ(*roll, b.roll);
        return 0.49;
    });
    EXPECT_TRUE(detector.detect(picture).empty());
    EXPECT_GE(calls, 1);

    // The winner takes the scorer's score and the roll it gives.
    detector.set_face_scorer([](const VImage&, const FaceBox&, double* roll) {
        *roll = 0.25;
        return 0.875;
    });
    std::vector<FaceBox> faces = detector.detect(picture);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_DOUBLE_EQ(faces[0].score, 0.875);
    EXPECT_DOUBLE_EQ(faces[0].roll, 0.25);

    // The network's own scorer keeps the network's score and eye roll.
    detector.set_face_scorer(FaceBoxDetector::s_network_scorer());
    faces = detector.detect(picture);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_GE(faces[0].score, detector.inq_min_score());
    EXPECT_LT(faces[0].score, 1.0);
    EXPECT_DOUBLE_EQ(faces[0].roll, faces[0].inq_eye_roll());
}

// A data folder with the face-box graph but not the face mesh's: one
// warning, and the clusters are scored by the network.
TEST(FaceBoxDetectorTest, WithoutTheFaceMeshTheNetworkScores)
{
    REQUIRE_FACE_BOX_NETWORK();
    const std::string path = visiontest::skimage_sample("astronaut.png");
    REQUIRE_SAMPLE(path);
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString networks = data.path() + "/face_networks";
    ASSERT_TRUE(QDir().mkpath(networks));
    for (const char* name : {"manifest.txt", FaceNetworkFiles::face_box_graph})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(face_networks_folder() + "/" + name), networks + "/" + name));
    FaceBoxDetector detector{VString(data.path().toStdString())};
    spinetest::QtLogCapture log;
    const VImage picture = rgb_image(cv::imread(path));
    std::vector<FaceBox> faces = detector.detect(picture);
    faces = detector.detect(picture);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_GE(faces[0].score, detector.inq_min_score());
    EXPECT_LT(faces[0].score, 1.0);
    EXPECT_DOUBLE_EQ(faces[0].roll, faces[0].inq_eye_roll());
    expect_astronaut_face(
        faces[0], [](const VPoint2D& p) { return p; }, 1.0, marked_roll(), "network scores");
    size_t not_installed = 0;
    for (const auto& m : log.messages())
        not_installed += m.text.find("not installed") != std::string::npos;
    EXPECT_EQ(not_installed, 1u);
}

// Five of astronaut.png's heads pasted on a 1600 x 1200 picture of its
// enlarged corner, at the places and sizes of five_head_places.
const cv::Rect five_head_places[5] = {{40, 40, 393, 480},   {560, 60, 360, 440}, {1120, 80, 327, 400},
                                      {240, 680, 311, 380}, {900, 720, 295, 360}};

cv::Mat five_heads(const cv::Mat& astronaut)
{
    cv::Mat photo;
    cv::resize(astronaut(cv::Rect(0, 0, 60, 45)), photo, cv::Size(1600, 1200), 0, 0, cv::INTER_CUBIC);
    const cv::Mat head = astronaut(cv::Rect(140, 20, 180, 220));
    for (const cv::Rect& r : five_head_places) {
        cv::Mat scaled;
        cv::resize(head, scaled, r.size(), 0, 0, cv::INTER_AREA);
        scaled.copyTo(photo(r));
    }
    return photo;
}

// --- The plain path: the same answers --------------------------------------------
//
// The detector shrinks large regions with its own whole-factor shrink and
// hands the mesh a region built straight from the shrunk planes. The plain
// path, written here from the public steps, does the same with OpenCV's
// area resampling, an interleaved copy of the region and a picture made from
// that copy; both must give the very same boxes, keypoints, scores and rolls.
// The plain path runs the quarter turns' passes and the candidates' face
// meshes one after the other; the detector runs them side by side when it
// has threads (five heads: more candidates than it has face meshes).

// A point of a 256-pixel input turned by q quarter turns, back in the
// unturned input.
VPoint2D unturned(const VPoint2D& p, int q)
{
    VPoint2D r = p;
    for (int k = 0; k < q; ++k)
        r = VPoint2D(r.y, 256.0 - r.x);
    return r;
}

double wrapped(double a)
{
    while (a > k_pi)
        a -= 2.0 * k_pi;
    while (a <= -k_pi)
        a += 2.0 * k_pi;
    return a;
}

// The whole picture's candidates of every quarter turn, each with its turn.
std::vector<std::pair<FaceBox, int>> plain_candidates(FaceBoxDetector& network, const cv::Mat& rgb_or_grey)
{
    const int size = FaceBoxDetector::s_input_size;
    cv::Rect region(0, 0, rgb_or_grey.cols, rgb_or_grey.rows);
    int k = std::max(region.width, region.height) / size;
    if (std::min(region.width, region.height) < k)
        k = 1;
    if (k >= 2) {
        region.width = region.width / k * k;
        region.height = region.height / k * k;
    }
    const double s = double(size) / std::max(region.width, region.height);
    const int w = std::max(1, std::min(size, int(std::lround(region.width * s))));
    const int h = std::max(1, std::min(size, int(std::lround(region.height * s))));
    const double sx = double(w) / region.width, sy = double(h) / region.height;
    const int ox = (size - w) / 2, oy = (size - h) / 2;
    // Plane by plane, as OpenCV's resampling, then interleaved.
    std::vector<cv::Mat> planes;
    cv::split(rgb_or_grey(region), planes);
    for (cv::Mat& plane : planes) {
        if (k >= 2)
            cv::resize(plane, plane, cv::Size(region.width / k, region.height / k), 0, 0, cv::INTER_AREA);
        cv::resize(plane, plane, cv::Size(w, h), 0, 0, s < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    if (planes.size() == 1)
        planes.assign(3, planes[0]);
    cv::Mat scaled;
    cv::merge(planes, scaled);
    cv::Mat square(size, size, CV_8UC3, cv::Scalar::all(0));
    scaled.copyTo(square(cv::Rect(ox, oy, w, h)));
    const auto to_picture = [&](const VPoint2D& p, int q) {
        const VPoint2D u = unturned(p, q);
        return VPoint2D(region.x + (u.x - ox) / sx, region.y + (u.y - oy) / sy);
    };
    std::vector<std::pair<FaceBox, int>> candidates;
    const cv::RotateFlags flags[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    for (int q = 0; q < 4; ++q) {
        // A matrix of its own: rotating into a header over the square
        // would turn the square itself.
        cv::Mat turned;
        if (q > 0)
            cv::rotate(square, turned, flags[q - 1]);
        else
            turned = square;
        std::vector<cv::Mat> outputs;
        if (!network.run_network(FaceBoxDetector::s_input_blob(turned), &outputs))
            return {};
        for (FaceBox f : FaceBoxDetector::s_weighted_suppression(
                 FaceBoxDetector::s_decode(outputs, FaceBoxDetector::s_default_min_score))) {
            const VPoint2D c = to_picture(VPoint2D(f.centre_x, f.centre_y), q);
            f.centre_x = c.x;
            f.centre_y = c.y;
            f.width /= 0.5 * (sx + sy);
            f.height /= 0.5 * (sx + sy);
            for (VPoint2D& p : f.keypoints)
                p = to_picture(p, q);
            f.roll = wrapped(f.inq_eye_roll());
            candidates.emplace_back(f, q);
        }
    }
    return candidates;
}

// The face mesh's score of a candidate as the plain path scores it: a
// region of twice the box's long side each way about it, shrunk by the
// whole factor that keeps the long side at least 256, interleaved, made a
// picture of its own; the whole picture when that region is most of it.
double plain_mesh_score(FaceMeshEstimator& mesh, const VImage& picture, const cv::Mat& rgb_or_grey,
                        const FaceBox& box, double* roll)
{
    const double long_side = std::max(box.width, box.height);
    const double reach = 2.0 * long_side;
    const int k = std::max(1, int(long_side / FaceBoxDetector::s_input_size));
    const int cols = rgb_or_grey.cols, rows = rgb_or_grey.rows;
    cv::Rect region(cv::Point(std::max(0, int(std::floor(box.centre_x - reach))),
                              std::max(0, int(std::floor(box.centre_y - reach)))),
                    cv::Point(std::min(cols, int(std::ceil(box.centre_x + reach)) + 1),
                              std::min(rows, int(std::ceil(box.centre_y + reach)) + 1)));
    region.width = region.width / k * k;
    region.height = region.height / k * k;
    if (region.width < 1 || region.height < 1)
        return 0.0;
    FaceMesh face;
    bool estimated = false;
    if (k == 1 && double(region.area()) > 0.5 * double(cols) * rows) {
        estimated = mesh.estimate(picture, box, face);
    } else {
        std::vector<cv::Mat> planes;
        cv::split(rgb_or_grey(region), planes);
        if (k > 1)
            for (cv::Mat& plane : planes)
                cv::resize(plane, plane, cv::Size(region.width / k, region.height / k), 0, 0, cv::INTER_AREA);
        cv::Mat part;
        cv::merge(planes, part);
        FaceBox moved = box;
        moved.centre_x = (box.centre_x - region.x) / k;
        moved.centre_y = (box.centre_y - region.y) / k;
        moved.width = box.width / k;
        moved.height = box.height / k;
        estimated = mesh.estimate(VImage(part, false), moved, face);
    }
    if (!estimated || !face.inq_is_valid())
        return 0.0;
    *roll = face.roll;
    return face.face_score;
}

void expect_same_faces(const std::vector<FaceBox>& found, const std::vector<FaceBox>& plain, const std::string& label)
{
    ASSERT_EQ(found.size(), plain.size()) << label;
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(label + ", face " + std::to_string(i));
        EXPECT_EQ(found[i].centre_x, plain[i].centre_x);
        EXPECT_EQ(found[i].centre_y, plain[i].centre_y);
        EXPECT_EQ(found[i].width, plain[i].width);
        EXPECT_EQ(found[i].height, plain[i].height);
        EXPECT_EQ(found[i].score, plain[i].score);
        EXPECT_EQ(found[i].roll, plain[i].roll);
        for (int k = 0; k < FaceBox::s_no_keypoints; ++k) {
            EXPECT_EQ(found[i].keypoints[k].x, plain[i].keypoints[k].x) << "keypoint " << k;
            EXPECT_EQ(found[i].keypoints[k].y, plain[i].keypoints[k].y) << "keypoint " << k;
        }
    }
}

// astronaut.png's face region enlarged eight times (2400 x 1800: the search
// shrinks it by 9, the mesh scores regions shrunk by 3), in colour and grey;
// and the picture as it is (shrunk by 2, scored whole).
TEST(FaceBoxDetectorTest, TheSameAnswersAsThePlainPath)
{
    REQUIRE_FACE_BOX_NETWORK();
    REQUIRE_FACE_NETWORK(FaceMeshEstimator::s_inq_installed(VString(kytest::data_dir())), "the face mesh networks");
    const std::string path = visiontest::skimage_sample("astronaut.png");
    REQUIRE_SAMPLE(path);
    cv::Mat rgb;
    cv::cvtColor(cv::imread(path), rgb, cv::COLOR_BGR2RGB);
    cv::Mat enlarged, grey;
    cv::resize(rgb(cv::Rect(100, 0, 300, 225)), enlarged, cv::Size(2400, 1800), 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(enlarged, grey, cv::COLOR_RGB2GRAY);
    const std::pair<const char*, cv::Mat> pictures[] = {
        {"enlarged", enlarged}, {"enlarged grey", grey}, {"as it is", rgb}, {"five heads", five_heads(rgb)}};
    FaceBoxDetector& detector = shared_detector();
    FaceMeshEstimator mesh{VString(kytest::data_dir())};
    for (const auto& named : pictures) {
        const std::string label = named.first;
        const cv::Mat& plane_source = named.second;
        const VImage picture(plane_source, false);

        // The candidates: the upright search scored by the network.
        FaceBoxDetector network_scored{VString(kytest::data_dir())};
        network_scored.set_face_scorer(FaceBoxDetector::s_network_scorer());
        const std::vector<std::pair<FaceBox, int>> candidates = plain_candidates(network_scored, plane_source);
        ASSERT_FALSE(candidates.empty()) << label;

        // Clusters as the detector forms them, scored by the plain mesh path.
        std::vector<std::pair<FaceBox, int>> sorted = candidates;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const std::pair<FaceBox, int>& a, const std::pair<FaceBox, int>& b) {
                             return a.first.score > b.first.score;
                         });
        const auto clustered = [&](const std::function<double(const FaceBox&, double*)>& score_of) {
            std::vector<bool> taken(sorted.size(), false);
            std::vector<FaceBox> faces;
            for (size_t i = 0; i < sorted.size(); ++i) {
                if (taken[i])
                    continue;
                std::vector<const FaceBox*> best_of_turn(4, nullptr);
                for (size_t j = i; j < sorted.size(); ++j) {
                    if (taken[j] || (j != i && sorted[i].first.inq_overlap(sorted[j].first) <=
                                                   FaceBoxDetector::s_cluster_overlap))
                        continue;
                    taken[j] = true;
                    if (!best_of_turn[size_t(sorted[j].second)])
                        best_of_turn[size_t(sorted[j].second)] = &sorted[j].first;
                }
                FaceBox winner;
                double best = -1.0;
                for (const FaceBox* c : best_of_turn) {
                    if (!c)
                        continue;
                    double roll = c->roll;
                    const double score = std::max(0.0, score_of(*c, &roll));
                    if (score > best) {
                        best = score;
                        winner = *c;
                        winner.roll = wrapped(roll);
                    }
                }
                if (best < FaceBoxDetector::s_min_face_score)
                    continue;
                winner.score = best;
                faces.push_back(winner);
            }
            std::stable_sort(faces.begin(), faces.end(),
                             [](const FaceBox& a, const FaceBox& b) { return a.score > b.score; });
            return faces;
        };
        const std::vector<FaceBox> plain_by_network =
            clustered([](const FaceBox& b, double*) { return b.score; });
        expect_same_faces(network_scored.detect(picture), plain_by_network, label + ", scored by the network");

        const std::vector<FaceBox> plain = clustered(
            [&](const FaceBox& b, double* roll) { return plain_mesh_score(mesh, picture, plane_source, b, roll); });
        ASSERT_FALSE(plain.empty()) << label;
        const std::vector<FaceBox> found = detector.detect(picture);
        std::printf("%s: %zu faces scored by the face mesh, the first at (%.1f, %.1f), score %.3f\n", label.c_str(),
                    found.size(), found.empty() ? 0.0 : found[0].centre_x, found.empty() ? 0.0 : found[0].centre_y,
                    found.empty() ? 0.0 : found[0].score);
        expect_same_faces(found, plain, label + ", scored by the face mesh");
    }
}

// Planes shrunk beforehand by OpenCV's area resampling (the first whole
// blocks of the picture's columns and rows) give the faces of the picture;
// a mirror's, the mirror of the shrink of the other end's columns (what the
// small-face refiling relies on). Enlarged astronaut regions of sizes the
// factor divides and does not, colour and grey, any roll and upright.
TEST(FaceBoxDetectorTest, ShrunkPlanesGiveThePicturesFaces)
{
    REQUIRE_FACE_BOX_NETWORK();
    const std::string path = visiontest::skimage_sample("astronaut.png");
    REQUIRE_SAMPLE(path);
    cv::Mat rgb;
    cv::cvtColor(cv::imread(path), rgb, cv::COLOR_BGR2RGB);
    FaceBoxDetector detector{VString(kytest::data_dir())};
    detector.set_face_scorer(FaceBoxDetector::s_network_scorer());
    struct Case
    {
        const char* what;
        cv::Size size;
        bool grey;
    };
    const Case cases[] = {{"2400 x 1800", {2400, 1800}, false},
                          {"2405 x 1811", {2405, 1811}, false},
                          {"grey 2405 x 1811", {2405, 1811}, true},
                          {"1283 x 1000", {1283, 1000}, false}};
    int faces = 0;
    for (const Case& c : cases) {
        cv::Mat picture;
        cv::resize(rgb(cv::Rect(100, 0, 300, 225)), picture, c.size, 0, 0, cv::INTER_LINEAR);
        if (c.grey)
            cv::cvtColor(picture, picture, cv::COLOR_RGB2GRAY);
        const int k = FaceBoxDetector::s_whole_factor(c.size);
        ASSERT_GE(k, 3) << c.what;
        const cv::Size kept(c.size.width / k * k, c.size.height / k * k);
        std::vector<cv::Mat> planes, first, last;
        cv::split(picture, planes);
        for (const cv::Mat& plane : planes) {
            cv::Mat a, b;
            cv::resize(plane(cv::Rect(cv::Point(0, 0), kept)), a, cv::Size(kept.width / k, kept.height / k), 0, 0,
                       cv::INTER_AREA);
            cv::resize(plane(cv::Rect(cv::Point(c.size.width - kept.width, 0), kept)), b,
                       cv::Size(kept.width / k, kept.height / k), 0, 0, cv::INTER_AREA);
            cv::flip(b, b, 1);
            first.push_back(a);
            last.push_back(b);
        }
        cv::Mat mirror;
        cv::flip(picture, mirror, 1);
        for (bool any_roll : {true, false}) {
            const std::string label = std::string(c.what) + (any_roll ? ", any roll" : ", upright");
            detector.set_any_roll(any_roll);
            const std::vector<FaceBox> found = detector.detect(VImage(picture, false));
            faces += int(found.size());
            expect_same_faces(detector.detect_shrunk(first, k, c.size), found, label);
            expect_same_faces(detector.detect_shrunk(last, k, c.size), detector.detect(VImage(mirror, false)),
                              label + ", mirrored");
        }
    }
    detector.set_any_roll(true);
    EXPECT_GT(faces, 0);
    // Refused, with a warning each: another factor, planes of another size,
    // two planes, and no scorer set (the face mesh needs the picture).
    const cv::Size size(2400, 1800);
    const std::vector<cv::Mat> grey_plane{cv::Mat(200, 266, CV_8UC1, cv::Scalar(90))};
    const std::vector<cv::Mat> two{grey_plane[0], grey_plane[0]};
    const std::vector<cv::Mat> wrong{cv::Mat(200, 265, CV_8UC1, cv::Scalar(90))};
    facepictures::WarningTexts warnings;
    EXPECT_TRUE(detector.detect_shrunk(grey_plane, 8, size).empty());
    EXPECT_TRUE(detector.detect_shrunk(wrong, 9, size).empty());
    EXPECT_TRUE(detector.detect_shrunk(two, 9, size).empty());
    detector.set_face_scorer({});
    EXPECT_TRUE(detector.detect_shrunk(grey_plane, 9, size).empty());
    EXPECT_EQ(warnings.count_containing("not the picture shrunk by its whole factor"), 4);
}

// The five heads are found on one thread and on the process's team, one
// face inside each; the two answers differ at most by dnn's last bits
// (a mesh point moves by about 0.002 px, an eye roll by 2e-5).
TEST(FaceBoxDetectorTest, FiveHeadsOnOneThreadAndSideBySide)
{
    REQUIRE_FACE_BOX_NETWORK();
    REQUIRE_FACE_NETWORK(FaceMeshEstimator::s_inq_installed(VString(kytest::data_dir())), "the face mesh networks");
    const std::string path = visiontest::skimage_sample("astronaut.png");
    REQUIRE_SAMPLE(path);
    const VImage picture(five_heads(cv::imread(path)), true);
    FaceBoxDetector detector{VString(kytest::data_dir())};
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const std::vector<FaceBox> one_by_one = detector.detect(picture);
    cv::setNumThreads(threads);
    const std::vector<FaceBox> side_by_side = detector.detect(picture);
    for (const std::vector<FaceBox>* faces : {&one_by_one, &side_by_side}) {
        EXPECT_EQ(faces->size(), 5u);
        for (const cv::Rect& r : five_head_places) {
            int inside = 0;
            for (const FaceBox& f : *faces)
                inside += r.contains(cv::Point(int(f.centre_x), int(f.centre_y)));
            EXPECT_EQ(inside, 1) << "head at " << r.x << ", " << r.y << (faces == &one_by_one ? ", one thread" : "");
        }
    }
    ASSERT_EQ(one_by_one.size(), side_by_side.size());
    for (size_t i = 0; i < one_by_one.size(); ++i) {
        EXPECT_NEAR(side_by_side[i].centre_x, one_by_one[i].centre_x, 1e-3) << i;
        EXPECT_NEAR(side_by_side[i].centre_y, one_by_one[i].centre_y, 1e-3) << i;
        EXPECT_NEAR(side_by_side[i].width, one_by_one[i].width, 1e-3) << i;
        EXPECT_NEAR(side_by_side[i].score, one_by_one[i].score, 1e-4) << i;
        EXPECT_NEAR(side_by_side[i].roll, one_by_one[i].roll, 1e-4) << i;
    }
}

// --- Hand-labelled faces and pictures without faces ----------------------------

struct LabelledPicture
{
    std::string file;
    std::vector<FaceBox> faces;
};

// The boxes of dlib's image-metadata XML (top, left, width, height).
std::vector<LabelledPicture> read_dlib_boxes(const std::string& xml)
{
    std::vector<LabelledPicture> pictures;
    QFile file(QString::fromStdString(xml));
    if (!file.open(QIODevice::ReadOnly))
        return pictures;
    const QString text = QString::fromLatin1(file.readAll());
    const QRegularExpression image_re("<image file='([^']+)'[^>]*>(.*?)</image>",
                                      QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression box_re("<box top='(-?\\d+)' left='(-?\\d+)' width='(\\d+)' height='(\\d+)'");
    auto images = image_re.globalMatch(text);
    while (images.hasNext()) {
        const auto m = images.next();
        LabelledPicture p;
        p.file = m.captured(1).toStdString();
        auto boxes = box_re.globalMatch(m.captured(2));
        while (boxes.hasNext()) {
            const auto b = boxes.next();
            FaceBox f;
            f.width = b.captured(3).toDouble();
            f.height = b.captured(4).toDouble();
            f.centre_x = b.captured(2).toDouble() + f.width / 2;
            f.centre_y = b.captured(1).toDouble() + f.height / 2;
            p.faces.push_back(f);
        }
        pictures.push_back(p);
    }
    return pictures;
}

// Labelled faces matched one to one (best overlap first) by a found face's
// picture-aligned box at the overlap given.
int no_found(const std::vector<FaceBox>& labelled, const std::vector<FaceBox>& found, double min_overlap)
{
    std::vector<bool> used(found.size(), false);
    int n = 0;
    for (const FaceBox& l : labelled) {
        int best = -1;
        double best_overlap = min_overlap;
        for (size_t j = 0; j < found.size(); ++j) {
            if (used[j])
                continue;
            const VRect a = found[j].inq_aligned_rect();
            FaceBox aligned;
            aligned.centre_x = a.center.x;
            aligned.centre_y = a.center.y;
            aligned.width = a.width;
            aligned.height = a.height;
            const double o = aligned.inq_overlap(l);
            if (o >= best_overlap) {
                best_overlap = o;
                best = int(j);
            }
        }
        if (best >= 0) {
            used[size_t(best)] = true;
            ++n;
        }
    }
    return n;
}

TEST(FaceBoxDetectorTest, HandLabelledFacesOfDlibTrainingSet)
{
    REQUIRE_FACE_BOX_NETWORK();
    const std::string xml = dlib_example("training.xml");
    REQUIRE_SAMPLE(xml);
    const std::vector<LabelledPicture> pictures = read_dlib_boxes(xml);
    ASSERT_FALSE(pictures.empty());
    FaceBoxDetector& detector = shared_detector();
    for (bool tiles : {false, true}) {
        detector.set_tiles(tiles);
        int labelled = 0, found = 0, extra = 0;
        for (const LabelledPicture& p : pictures) {
            const cv::Mat bgr = cv::imread(dlib_example(p.file.c_str()));
            ASSERT_FALSE(bgr.empty()) << p.file;
            const std::vector<FaceBox> faces = detector.detect(rgb_image(bgr));
            const int n = no_found(p.faces, faces, 0.4);
            labelled += int(p.faces.size());
            found += n;
            extra += int(faces.size()) - n;
        }
        std::printf("dlib training.xml, tiles %s: %d of %d labelled faces found at overlap 0.4 (%.1f %%), %d other "
                    "boxes\n",
                    tiles ? "on" : "off", found, labelled, 100.0 * found / labelled, extra);
        if (tiles) {
            EXPECT_GE(found, 0.9 * labelled);
        }
    }
    detector.set_tiles(false);
}

cv::Mat lfw_subset()
{
    // 200 x 25 x 25 little-endian doubles in 0..1 (numpy's .npy form):
    // 100 faces, then 100 patches without a face.
    const std::string path = visiontest::skimage_sample("lfw_subset.npy");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return cv::Mat();
    char magic[8];
    in.read(magic, 8);
    if (std::string(magic + 1, 5) != "NUMPY")
        return cv::Mat();
    const int major = static_cast<unsigned char>(magic[6]);
    size_t header_length = 0;
    if (major == 1) {
        unsigned char l[2];
        in.read(reinterpret_cast<char*>(l), 2);
        header_length = l[0] | (l[1] << 8);
    } else {
        unsigned char l[4];
        in.read(reinterpret_cast<char*>(l), 4);
        header_length = l[0] | (l[1] << 8) | (l[2] << 16) | (size_t(l[3]) << 24);
    }
    std::string header(header_length, '\0');
    in.read(&header[0], std::streamsize(header_length));
    if (header.find("'<f8'") == std::string::npos || header.find("'fortran_order': False") == std::string::npos ||
        header.find("(200, 25, 25)") == std::string::npos)
        return cv::Mat();
    cv::Mat all(200 * 25, 25, CV_64F);
    in.read(reinterpret_cast<char*>(all.ptr<double>()), std::streamsize(all.total() * sizeof(double)));
    if (!in)
        return cv::Mat();
    return all;
}

// Patch i enlarged 4 x onto the middle of a 200 x 200 mid-grey canvas,
// turned clockwise on screen by roll_degrees about the middle.
cv::Mat lfw_canvas(const cv::Mat& all, int i, double roll_degrees)
{
    cv::Mat patch, big;
    all(cv::Rect(0, 25 * i, 25, 25)).convertTo(patch, CV_8U, 255.0);
    cv::resize(patch, big, cv::Size(100, 100), 0, 0, cv::INTER_LINEAR);
    cv::Mat canvas(200, 200, CV_8UC1, cv::Scalar(128));
    big.copyTo(canvas(cv::Rect(50, 50, 100, 100)));
    if (roll_degrees == 0.0)
        return canvas;
    // OpenCV's positive angle turns counter-clockwise on screen.
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(100.0f - 0.5f, 100.0f - 0.5f), -roll_degrees, 1.0);
    cv::Mat turned;
    cv::warpAffine(canvas, turned, m, canvas.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(128));
    return turned;
}

TEST(FaceBoxDetectorTest, PicturesWithoutFaces)
{
    REQUIRE_FACE_BOX_NETWORK();
    const std::string chelsea = visiontest::skimage_sample("chelsea.png");
    const std::string fruits = visiontest::opencv_sample("fruits.jpg");
    REQUIRE_SAMPLE(chelsea);
    REQUIRE_SAMPLE(fruits);
    const cv::Mat all = lfw_subset();
    ASSERT_FALSE(all.empty()) << "lfw_subset.npy is not the 200 x 25 x 25 array of doubles it was";
    FaceBoxDetector& detector = shared_detector();
    int false_faces = 0;
    for (const std::string& path : {chelsea, fruits}) {
        const int n = int(detector.detect(rgb_image(cv::imread(path))).size());
        std::printf("%s: %d faces\n", path.c_str(), n);
        false_faces += n;
    }
    std::vector<cv::Mat> patches;
    for (int i = 100; i < 200; ++i)
        patches.push_back(lfw_canvas(all, i, 0.0));
    int patch_faces = 0;
    for (const std::vector<FaceBox>& faces : detect_all(patches))
        patch_faces += int(faces.size());
    std::printf("lfw_subset's 100 patches without a face: %d faces\n", patch_faces);
    false_faces += patch_faces;
    EXPECT_LE(false_faces, 1);
}

// The roll of each upright enlarged lfw face by dlib's 68-point predictor
// (libdlib-data) in the enlarged patch's square: the line from the subject's
// right eye's centre (points 36-41) to the left one's (42-47).
std::vector<double> dlib_upright_rolls(const cv::Mat& all)
{
    HLXVisionLib::VDlibFaceLandmarks dlib_faces{HLXVisionLib::VString(kytest::data_dir())};
    if (!dlib_faces.inq_installed())
        return {};
    std::vector<double> rolls;
    for (int i = 0; i < 100; ++i) {
        const std::vector<VPoint2D> shape = dlib_faces.predict_grey(lfw_canvas(all, i, 0.0), cv::Rect(50, 50, 100, 100));
        if (shape.size() != 68)
            return {};
        VPoint2D right(0, 0), left(0, 0);
        for (int k = 0; k < 6; ++k) {
            right.x += shape[size_t(36 + k)].x;
            right.y += shape[size_t(36 + k)].y;
            left.x += shape[size_t(42 + k)].x;
            left.y += shape[size_t(42 + k)].y;
        }
        rolls.push_back(std::atan2(left.y - right.y, left.x - right.x));
    }
    return rolls;
}

TEST(FaceBoxDetectorTest, LfwFacesAtEveryThirtyDegrees)
{
    REQUIRE_FACE_BOX_NETWORK();
    const cv::Mat all = lfw_subset();
    KYTEST_REQUIRE(!all.empty(), "lfw_subset.npy (python3-skimage) missing");
    const std::vector<double> upright = dlib_upright_rolls(all);
    KYTEST_REQUIRE(!upright.empty(), "dlib's shape predictor (libdlib-data) is not in the data folder");
    for (int roll = 0; roll < 360; roll += 30) {
        std::vector<cv::Mat> pictures;
        for (int i = 0; i < 100; ++i)
            pictures.push_back(lfw_canvas(all, i, roll));
        const std::vector<std::vector<FaceBox>> found_faces = detect_all(pictures);
        int found = 0, roll_within = 0;
        std::vector<double> errors;
        for (int i = 0; i < 100; ++i) {
            const std::vector<FaceBox>& faces = found_faces[size_t(i)];
            // The face is the found box nearest the canvas middle, within
            // a quarter of the enlarged patch.
            const FaceBox* face = nullptr;
            for (const FaceBox& f : faces)
                if (distance(f.inq_centre(), VPoint2D(100, 100)) < 25 &&
                    (!face || distance(f.inq_centre(), VPoint2D(100, 100)) <
                                  distance(face->inq_centre(), VPoint2D(100, 100))))
                    face = &f;
            if (!face)
                continue;
            ++found;
            const double error = std::abs(angle_difference_degrees(face->roll, upright[size_t(i)] + roll * k_pi / 180.0));
            errors.push_back(error);
            roll_within += error <= 10.0;
        }
        std::sort(errors.begin(), errors.end());
        std::printf("lfw faces at roll %3d: %3d of 100 found, roll within 10 degrees for %3d (median error %.1f)\n",
                    roll, found, roll_within, errors.empty() ? 0.0 : errors[errors.size() / 2]);
        EXPECT_GE(found, 90) << "roll " << roll;
        EXPECT_GE(roll_within, 0.95 * found) << "roll " << roll;
    }
}

}  // namespace
