// The tool's trees on real eyes: the two test people (never trained on),
// labelled by the face networks, run through the eye-centre, corner and
// eye-processing stages on their upright faces, with the default sets and
// with the half sets under the interpolation switch (the face editor's).
// d is the labels' eye-centre distance.
#include "EyeFinder/Detectors/EyeCornersDetection.h"
#include "EyeFinder/Detectors/EyeProcessing.h"
#include "EyeFinder/Detectors/EyesDetection.h"
#include "EyeFinder/Support/EdgeFeatures.h"
#include "EyeFinder/Trees/Trees.h"
#include "tests/TestSupport.h"
#include "tests/tools/eye_trees/EyeTreeTestSupport.h"
#include "tools/eye_trees/EyeLabeller.h"
#include "tools/eye_trees/EyeTreeSamples.h"
#include "tools/eye_trees/RealFaceList.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

using namespace IrisDetector;
using EyeTrees::EyeLabel;
using EyeTrees::UprightFace;

namespace {

// One upright picture with its labels. The labels are in the pixels of that upright image, so
// stage results can be compared with them directly.
struct TestPerson {
    std::string name;
    UprightFace face;
};

// The two parameters choose the half set with interpolation, and the training faces instead of the
// test people. Pictures and trees are costly to load, so they are static and shared by the tests
// of a suite, which only read them. The interpolation switch is global and is set and put back
// around each test.
class EyeTreeRealEyesTest : public ::testing::TestWithParam<std::tuple<bool, bool>>
{
protected:
    static void SetUpTestSuite()
    {
        // All four objects are made before the first early return, so the size checks in SetUp
        // have something to read even when nothing was loaded.
        s_people.reset(new std::vector<TestPerson>);
        s_trained.reset(new std::vector<TestPerson>);
        s_default.reset(new Trees);
        s_half.reset(new Trees);
        const std::string data = kytest::data_dir();
        if (!EyeTrees::EyeLabeller::s_inq_installed(HLXVisionLib::VString(data.c_str())))
            return;
        // The counts are 4, 2, 3 and 3 trees for the default set and 2, 1, 2 and 2 for the half
        // set, so half of three is rounded up. The && chain stops at the first set that fails to
        // load, and one failure makes the whole flag false.
        const std::string eif = data + "/eif";
        // The half set is the first trees of each default set.
        s_trees_ok = s_default->loadEyesDetectionTrees(eif + "/eyesDetection", 4, false, false) &&
                     s_default->loadEyeCornersTrees(eif + "/eyeCorner", 2, false, false) &&
                     s_default->loadEyeSegmentationTrees(eif + "/eyeSegmentation", 3, false, false) &&
                     s_default->loadIrisSegmentationTrees(eif + "/irisSegmentation", 3, false, false) &&
                     s_half->loadEyesDetectionTrees(eif + "/eyesDetection", 2, false, false) &&
                     s_half->loadEyeCornersTrees(eif + "/eyeCorner", 1, false, false) &&
                     s_half->loadEyeSegmentationTrees(eif + "/eyeSegmentation", 2, false, false) &&
                     s_half->loadIrisSegmentationTrees(eif + "/irisSegmentation", 2, false, false);
        EyeTrees::RealFaceList list;
        // Returning here leaves both lists empty, which the size check in SetUp then catches.
        if (!list.read(kytest::source_dir() + "/tools/face-data/real_faces.txt"))
            return;
        EyeTrees::EyeLabeller labeller(HLXVisionLib::VString(data.c_str()));
        // The training faces beside them: the four OpenCV photographs (the
        // many small dlib faces are left out of these figures).
        for (const EyeTrees::RealFace& f : list.faces) {
            // Test faces pass from any package, training faces only from this one.
            if (!f.test && f.package != "opencv-doc")
                continue;
            const cv::Mat bgr =
                cv::imread(EyeTrees::RealFaceList::s_path(f, KY_SKIMAGE_SAMPLES, KY_OPENCV_HTML), cv::IMREAD_COLOR);
            EyeTrees::FaceLabels labels;
            // imread gives an empty image instead of throwing when a file can't be read. Such a
            // picture, or one the networks can't label, is left out silently here, and the exact
            // counts in SetUp bring it to light.
            if (bgr.empty() || !labeller.label(bgr, f.box, &labels))
                continue;
            (f.test ? s_people : s_trained)->push_back({f.picture, EyeTrees::EyeTreeSamples::s_upright(bgr, labels, 0, 1)});
        }
    }
    static void TearDownTestSuite()
    {
        // Frees the images and trees when the suite ends. The segmentation fixture inherits both
        // suite functions, so its suites load everything again for themselves.
        s_people.reset();
        s_trained.reset();
        s_default.reset();
        s_half.reset();
    }
    void SetUp() override
    {
        REQUIRE_EYE_TREES(s_trees_ok, "the eye tree files or the face networks are not in " + kytest::data_dir());
        // The exact counts matter: with a picture missing, the loops over people() would pass on
        // fewer faces, or on none at all.
        REQUIRE_EYE_TREES(s_people->size() == 2 && s_trained->size() == 4,
                          "the two test people and the four OpenCV training photographs were not found and labelled");
        // The old value is kept before the switch is changed, so that TearDown can put it back and
        // later tests in the same process don't run interpolated by accident.
        m_switch_was = inq_interpolate_feature_maps();
        set_interpolate_feature_maps(half());
    }
    void TearDown() override { set_interpolate_feature_maps(m_switch_was); }

    // The same parameter picks the trees and sets the switch, so the half set runs only with
    // interpolation and the default set only without it.
    static bool half() { return std::get<0>(GetParam()); }
    const Trees& trees() const { return half() ? *s_half : *s_default; }
    // The test people, or the training faces (whose figures go beside theirs).
    const std::vector<TestPerson>& people() const { return std::get<1>(GetParam()) ? *s_trained : *s_people; }
    static SourceImage source(const UprightFace& face)
    {
        // The labelled eye distance goes in as the face's scale, so a stage is tested without
        // errors from an estimated scale.
        return SourceImage(face.rgba, 1, {0}, face.labels.inq_eye_distance());
    }

    static std::unique_ptr<std::vector<TestPerson>> s_people, s_trained;
    static std::unique_ptr<Trees> s_default, s_half;
    static bool s_trees_ok;
    bool m_switch_was = false;
};

// Static members need a definition outside the class. Each name in the list carries its own class
// prefix, as the prefix on the first does not reach the second.
std::unique_ptr<std::vector<TestPerson>> EyeTreeRealEyesTest::s_people, EyeTreeRealEyesTest::s_trained;
std::unique_ptr<Trees> EyeTreeRealEyesTest::s_default, EyeTreeRealEyesTest::s_half;
bool EyeTreeRealEyesTest::s_trees_ok = false;

double dist(const cv::Vec2d& a, const cv::Point2d& b)
{
    return std::hypot(a[0] - b.x, a[1] - b.y);
}

// Distance from p to a polyline.
double polyline_distance(const cv::Vec2d& p, const std::vector<cv::Point2d>& line)
{
    // A line with fewer than two points has no segment, so this huge value is returned and fails
    // any bound.
    double best = 1e300;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const cv::Point2d a = line[i], ab = line[i + 1] - a, ap(p[0] - a.x, p[1] - a.y);
        const double len = ab.dot(ab);
        // len is the squared length, so t is the position of the foot point along the segment,
        // held to 0..1 to stay between its ends. From (0,0) to (4,0) with p at (6,3), t is 24 / 16
        // = 1.5, cut to 1, and the distance is measured to (4,0), about 3.6. Two equal points
        // would divide by zero, hence the test of len.
        const double t = len > 0 ? std::min(1.0, std::max(0.0, ap.dot(ab) / len)) : 0;
        best = std::min(best, std::hypot(ap.x - t * ab.x, ap.y - t * ab.y));
    }
    return best;
}

// Intersection over union of segmentation > level and a label mask, counted
// over the segmentation's grid cells (which cover the eye's region).
double grid_iou(const DetectedEye& e, double level, const std::function<bool(const cv::Point2d&)>& label)
{
    // The cells must be floats, as they are read with at<float>, and the grid needs at least two
    // rows and two columns for the divisions by cols - 1 and rows - 1.
    const cv::Mat& s = e.segmentation;
    long long both = 0, either = 0;
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c) {
            // The axes reach from the first cell to the last: column 0 lies at the origin, the
            // last column one full axis away, and column 2 of 5 halfway. The result is in image
            // pixels, where the labels are.
            const cv::Vec2d p = e.segmentationOrigin + e.segmentationAxisX * (double(c) / (s.cols - 1)) +
                                e.segmentationAxisY * (double(r) / (s.rows - 1));
            const bool a = s.at<float>(r, c) > level, b = label(cv::Point2d(p[0], p[1]));
            both += a && b;
            either += a || b;
        }
    // When neither side marks a cell the result is 0, not 1, so an empty segmentation can't pass
    // as a perfect match. With 30 cells in both and 40 in either it is 0.75.
    return either > 0 ? double(both) / double(either) : 0;
}

TEST_P(EyeTreeRealEyesTest, EyeDetectionFindsBothEyesNearTheMeshCentres)
{
    for (const TestPerson& p : people()) {
        const double d = p.face.labels.inq_eye_distance();
        std::vector<DetectedEye> eyes;
        detectEyes<EdgeFeatures>(eyes, source(p.face), defaultParameters.eyesDetection, trees().eyesDetection, nullptr);
        // The count must stop the test when it is wrong, since the loop reads eyes[0] and eyes[1].
        // Detected eye k is compared with labelled eye k, so the order has to agree too.
        ASSERT_EQ(eyes.size(), 2u) << p.name;
        for (std::size_t k = 0; k < 2; ++k) {
            // Dividing by d makes the bound independent of picture size: with eyes 100 pixels
            // apart, 12 pixels off is 0.12 and passes, 15 fails.
            const double e = dist(eyes[k].boundingEllipse.center, p.face.labels.eyes[k].centre) / d;
            std::printf("[ figure ] %s %s eye %zu: centre off by %.3f d (target 0.15)\n", p.name.c_str(),
                        half() ? "half" : "default", k, e);
            EXPECT_LT(e, 0.15) << p.name << " eye " << k;
        }
    }
}

TEST_P(EyeTreeRealEyesTest, CornersFromTheMeshCentresLieNearTheMeshCorners)
{
    for (const TestPerson& p : people()) {
        const double d = p.face.labels.inq_eye_distance();
        // The eyes start from the labelled centres, not from detectEyes, so an error of the first
        // stage can't show up as a corner error.
        std::vector<DetectedEye> eyes = EyeTrees::EyeTreeSamples::s_centre_eyes(p.face, defaultParameters.eyesDetection);
        // detectEyesCorners works on the eyes in place. This copy keeps the ellipses as they were,
        // for the comparison further down.
        const std::vector<DetectedEye> start = eyes;
        const Trees& t = trees();
        detectEyesCorners<EdgeFeatures>(eyes, source(p.face), defaultParameters.cornersDetection, false, t.eyeCornerOX,
                                        t.eyeCornerOY, t.eyeCornerIX, t.eyeCornerIY, nullptr);
        double found = 0, ends = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            ASSERT_TRUE(eyes[k].hasCorners) << p.name << " eye " << k;
            const EyeLabel& l = p.face.labels.eyes[k];
            const double el = dist(eyes[k].leftCorner, l.left_corner) / d, er = dist(eyes[k].rightCorner, l.right_corner) / d;
            std::printf("[ figure ] %s %s eye %zu: corners off by %.3f, %.3f d (target 0.08)\n", p.name.c_str(),
                        half() ? "half" : "default", k, el, er);
            EXPECT_LT(el, 0.08) << p.name << " eye " << k;
            EXPECT_LT(er, 0.08) << p.name << " eye " << k;
            found += el + er;
            const Ellipse& b = start[k].boundingEllipse;
            // The baseline takes the ends of the starting ellipse as corners, minus axis1 for the
            // left and plus for the right. It is what one would have without the corner trees.
            ends += (dist(b.center - b.axis1, l.left_corner) + dist(b.center + b.axis1, l.right_corner)) / d;
        }
        // Four because each sum holds two corners of two eyes.
        std::printf("[ figure ] %s %s: mean corner error %.3f d, ellipse ends %.3f d\n", p.name.c_str(),
                    half() ? "half" : "default", found / 4, ends / 4);
        // Both sums have the same number of terms, so they compare as the means would. The trees
        // must improve on their starting point, even where the fixed bound of 0.08 is already met.
        EXPECT_LT(found, ends) << p.name;
    }
}

// The segmentation checks, on the eyes with the labels' corners.
class EyeTreeRealSegmentationTest : public EyeTreeRealEyesTest
{
protected:
    // person points into the fixture's static list. That list no longer changes after the suite is
    // set up, so the pointer holds for the whole test.
    struct Segmented {
        const TestPerson* person;
        std::vector<DetectedEye> eyes;
    };
    std::vector<Segmented> segmented() const
    {
        std::vector<Segmented> all;
        for (const TestPerson& p : people()) {
            // Starting from the labelled corners keeps errors of the two earlier stages out of the
            // segmentation figures.
            std::vector<DetectedEye> eyes =
                EyeTrees::EyeTreeSamples::s_corner_eyes(p.face, defaultParameters.cornersDetection);
            const Trees& t = trees();
            // processEyes adds its results to the same eyes, and the tests then read the
            // segmentation grid and the lid contour from them. Each test calls this anew, with the
            // trees and the switch of its own parameters.
            processEyes<EdgeFeatures>(eyes, source(p.face), false, false, defaultParameters.eyeProcessing,
                                      t.eyeSegmentation, t.irisSegmentation, t.irisCenterDX, t.irisCenterDY,
                                      t.irisRadius, t.pupil, nullptr);
            all.push_back({&p, eyes});
        }
        return all;
    }
    // pointPolygonTest takes float or int points but not doubles, so the outline is converted once
    // here and used for all cells of the grid.
    static std::vector<cv::Point2f> outline(const EyeLabel& l)
    {
        std::vector<cv::Point2f> o;
        for (const cv::Point2d& q : l.outline)
            o.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
        return o;
    }
    static bool in_outline(const std::vector<cv::Point2f>& o, const cv::Point2d& q)
    {
        // Without distance measuring the result is 1, 0 or -1. Counting 0 as inside puts the
        // outline itself in the eye.
        return cv::pointPolygonTest(o, cv::Point2f(float(q.x), float(q.y)), false) >= 0;
    }
};

TEST_P(EyeTreeRealSegmentationTest, AboveHalfOverlapsTheEyeOutline)
{
    for (const Segmented& s : segmented())
        for (std::size_t k = 0; k < 2; ++k) {
            ASSERT_FALSE(s.eyes[k].segmentation.empty()) << s.person->name << " eye " << k;
            const std::vector<cv::Point2f> o = outline(s.person->face.labels.eyes[k]);
            // One grid holds both answers: a cell above 0.5 counts as eye, and one above 1.5 as
            // iris. An iris cell therefore counts as eye here as well.
            const double iou = grid_iou(s.eyes[k], 0.5, [&](const cv::Point2d& q) { return in_outline(o, q); });
            std::printf("[ figure ] %s %s eye %zu: eye IoU %.3f (target 0.6)\n", s.person->name.c_str(),
                        half() ? "half" : "default", k, iou);
            EXPECT_GE(iou, 0.6) << s.person->name << " eye " << k;
        }
}

TEST_P(EyeTreeRealSegmentationTest, AboveOneAndAHalfOverlapsTheIrisDiscInsideTheOutline)
{
    for (const Segmented& s : segmented())
        for (std::size_t k = 0; k < 2; ++k) {
            ASSERT_FALSE(s.eyes[k].segmentation.empty()) << s.person->name << " eye " << k;
            const EyeLabel& l = s.person->face.labels.eyes[k];
            const std::vector<cv::Point2f> o = outline(l);
            // The labelled disc is cut by the outline, because the part of the iris under the lids
            // can't be seen. Counting it would lower the IoU even for a perfect segmentation.
            const double iou = grid_iou(s.eyes[k], 1.5, [&](const cv::Point2d& q) {
                return in_outline(o, q) && std::hypot(q.x - l.iris_centre.x, q.y - l.iris_centre.y) <= l.iris_radius;
            });
            std::printf("[ figure ] %s %s eye %zu: iris IoU %.3f (target 0.5)\n", s.person->name.c_str(),
                        half() ? "half" : "default", k, iou);
            EXPECT_GE(iou, 0.5) << s.person->name << " eye " << k;
        }
}

TEST_P(EyeTreeRealSegmentationTest, LidPointsLieOnTheMeshLidLines)
{
    for (const Segmented& s : segmented())
        for (std::size_t k = 0; k < 2; ++k) {
            const EyeLabel& l = s.person->face.labels.eyes[k];
            ASSERT_TRUE(s.eyes[k].hasContour) << s.person->name << " eye " << k;
            double worst = 0;
            // Points 0 to 2 are measured against the upper lid and 3 to 5 against the lower. The
            // largest distance is kept instead of a mean, so one stray point is enough to fail.
            for (int i = 0; i < 6; ++i)
                worst = std::max(worst, polyline_distance(s.eyes[k].contour[i], i < 3 ? l.upper_lid() : l.lower_lid()) /
                                            s.person->face.labels.inq_eye_distance());
            std::printf("[ figure ] %s %s eye %zu: lid points off by up to %.3f d (target 0.05)\n",
                        s.person->name.c_str(), half() ? "half" : "default", k, worst);
            EXPECT_LT(worst, 0.05) << s.person->name << " eye " << k;
        }
}

// Two Bool generators combine to four runs of each test: both sets on both groups of faces.
INSTANTIATE_TEST_SUITE_P(Sets, EyeTreeRealEyesTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& i) {
                             // The names must differ within a suite and hold only letters, digits
                             // and underscores. The first part is made a std::string because two
                             // plain literals can't be joined with +.
                             return std::string(std::get<0>(i.param) ? "HalfInterpolated" : "Default") +
                                    (std::get<1>(i.param) ? "TrainingFaces" : "TestPeople");
                         });

// Only the set is named, since each instantiation below fixes the group of faces and carries it in
// its prefix. Combining both groups in one instantiation would give duplicate names.
std::string segmentation_name(const ::testing::TestParamInfo<std::tuple<bool, bool>>& i)
{
    return std::get<0>(i.param) ? "HalfInterpolated" : "Default";
}

// Values(true) fixes the second parameter to the training faces, so each test runs twice here,
// once per set. The instantiation after it does the same for the test people.
INSTANTIATE_TEST_SUITE_P(TrainingFaces, EyeTreeRealSegmentationTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(true)), segmentation_name);
// On the test people (default set / half set): eye IoU 0.70 - 0.83 (worst
// faceDetection.png's first eye, 0.702 / 0.681); iris IoU 0.67 - 0.83
// (worst the same eye, 0.687 / 0.668); lid points within 0.041 / 0.038 d
// (the same eye; the others within 0.037 d).
INSTANTIATE_TEST_SUITE_P(TestPeople, EyeTreeRealSegmentationTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(false)), segmentation_name);

}  // namespace
