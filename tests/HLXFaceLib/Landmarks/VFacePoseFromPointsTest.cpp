// Face pose from points: the five-point yaw on hand-made faces (symmetry,
// invariance to moving, turning and scaling, the sign under a mirror, the
// two point orders), the in-plane rotation of a pair, and the yaw, pitch and
// roll of the camera fit against OpenCV's solvePnP on dlib's landmarks of
// real faces.
#include "HLXFaceLib/Landmarks/VFacePoseFromPoints.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "tests/HLXFaceLib/Landmarks/DlibLandmarks.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <random>

using namespace HLXVisionLib;

namespace {

constexpr double pi = 3.141592653589793;

struct Five {
    VPoint2D p[5];
};

double yaw(const Five& f)
{
    return VFacePoseFromPoints::yaw_from_five_points(f.p[0], f.p[1], f.p[2], f.p[3], f.p[4]);
}

Five moved(const Five& f, double angle, double scale, double tx, double ty)
{
    Five out;
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 5; ++i)
        out.p[i] = VPoint2D(scale * (c * f.p[i].x - s * f.p[i].y) + tx, scale * (s * f.p[i].x + c * f.p[i].y) + ty);
    return out;
}

// x negated, and the two eyes and the two mouth corners swap roles.
Five mirrored(const Five& f)
{
    Five out;
    const int role[5] = {1, 0, 2, 4, 3};
    for (int i = 0; i < 5; ++i)
        out.p[i] = VPoint2D(-f.p[role[i]].x, f.p[role[i]].y);
    return out;
}

const Five symmetric = {{{-1, 0}, {1, 0}, {0, 0.7}, {-0.6, 1.4}, {0.6, 1.4}}};

// Faces turned either way, by nose shifts, uneven eyes and mouths.
const Five turned[] = {
    {{{-1, 0}, {1, 0}, {0.3, 0.7}, {-0.6, 1.4}, {0.6, 1.4}}},
    {{{-1, 0}, {1, 0}, {-0.25, 0.65}, {-0.55, 1.35}, {0.65, 1.4}}},
    {{{-1, 0.05}, {0.9, -0.05}, {0.45, 0.8}, {-0.4, 1.5}, {0.7, 1.45}}},
    {{{-0.9, 0}, {1.1, 0.1}, {-0.5, 0.6}, {-0.7, 1.3}, {0.4, 1.4}}},
};

}  // namespace

TEST(VFacePoseFromPointsTest, SymmetricAndTurnedFaces)
{
    const double y0 = yaw(symmetric);
    std::printf("symmetric face: yaw %.3f degrees\n", y0 * 180 / pi);
    EXPECT_LT(std::fabs(y0), 3.0 * pi / 180.0);
    Five right = symmetric;
    right.p[2] = VPoint2D(0.3, 0.7);
    EXPECT_GT(yaw(right), 15.0 * pi / 180.0);
    Five left = symmetric;
    left.p[2] = VPoint2D(-0.3, 0.7);
    EXPECT_LT(yaw(left), -15.0 * pi / 180.0);
}

TEST(VFacePoseFromPointsTest, UnchangedByMovingTurningAndScaling)
{
    std::mt19937 rng(97);
    std::uniform_real_distribution<double> angle(-pi, pi), scale(0.01, 500.0), shift(-2000.0, 2000.0);
    for (const Five& f : turned)
        for (int trial = 0; trial < 20; ++trial) {
            const Five g = moved(f, angle(rng), scale(rng), shift(rng), shift(rng));
            EXPECT_NEAR(yaw(g), yaw(f), 1e-12);
        }
}

TEST(VFacePoseFromPointsTest, MirrorChangesTheSign)
{
    for (const Five& f : turned) {
        const double a = yaw(f), b = yaw(mirrored(f));
        std::printf("yaw %.3f, mirrored %.3f degrees\n", a * 180 / pi, b * 180 / pi);
        EXPECT_GT(std::fabs(a), 5.0 * pi / 180.0);
        EXPECT_LT(a * b, 0.0);
    }
}

TEST(VFacePoseFromPointsTest, BothPointOrdersGiveTheSameYaw)
{
    const Five& f = turned[2];
    VPoint2DVec internal(77), external(49);
    const int in_idx[5] = {34, 44, 52, 59, 65};
    const int ex_idx[5] = {0, 6, 22, 23, 24};
    for (int i = 0; i < 5; ++i) {
        internal[in_idx[i]] = f.p[i];
        external[ex_idx[i]] = f.p[i];
    }
    EXPECT_EQ(VFacePoseFromPoints::yaw_from_five_points(internal), yaw(f));
    EXPECT_EQ(VFacePoseFromPoints::yaw_from_five_points(external), yaw(f));
    // The external points through the scheme's conversion land where the internal order reads them.
    EXPECT_EQ(VFacePoseFromPoints::yaw_from_five_points(VFaceFeatures::stasm_external_to_internal_features(external)),
              yaw(f));
    visiontest::Messages messages;
    EXPECT_EQ(VFacePoseFromPoints::yaw_from_five_points(VPoint2DVec(24)), 0.0);
    EXPECT_EQ(messages.count(), 1u);
}

TEST(VFacePoseFromPointsTest, RotationOfAPair)
{
    struct Case {
        VPoint2D a, b;
        double expected;
    };
    const Case cases[] = {{{0, 0}, {1, 1}, -pi / 4},
                          {{5, 5}, {6, 5}, 0.0},
                          {{2, 3}, {2, 1}, pi / 2},
                          {{0, 0}, {-1, 0}, -pi}};
    for (const Case& c : cases)
        EXPECT_NEAR(VFacePoseFromPoints::rot_from_two_points(c.a, c.b), c.expected, 1e-15);
}

namespace {

// The internal points of the sparse mean face taken from dlib's 68 points
// (0-based): the lower-nose points 55 and 57 from the markup's 35 and 33.
struct Correspondence {
    int internal, ibug;
};
const Correspondence sparse_points[] = {{6, 8},   {18, 17}, {21, 21}, {22, 22}, {25, 26}, {30, 39}, {34, 36},
                                        {40, 42}, {44, 45}, {52, 33}, {55, 34}, {57, 32}, {59, 48}, {65, 54}};

// The angles of R = Ry(a0) Rz(a1) Rx(a2).
void euler_of(const cv::Matx33d& r, double* a0, double* a1, double* a2)
{
    *a1 = std::asin(std::max(-1.0, std::min(1.0, r(1, 0))));
    *a2 = std::atan2(-r(1, 2), r(1, 1));
    *a0 = std::atan2(-r(2, 0), r(0, 0));
}

}  // namespace

TEST(VFacePoseFromPointsTest, CameraFitAgainstSolvePnP)
{
    KYTEST_REQUIRE(kytest_dlib::predictor_installed(), "dlib's shape predictor (libdlib-data) is not installed");
    const std::string html = KY_OPENCV_HTML;
    KYTEST_REQUIRE(!html.empty(), "opencv-doc's HTML pictures are not installed");
    const std::vector<VPoint3D> model = VFaceFeatures::inq_3d_stasm_feature_posns_mean_aflw();
    for (const std::string& path : {visiontest::skimage_sample("astronaut.png"), html + "/faceDetection.png"}) {
        SCOPED_TRACE(path);
        const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        ASSERT_FALSE(bgr.empty());
        std::vector<VPoint2D> dlib_points;
        ASSERT_TRUE(kytest_dlib::largest_face_points(bgr, &dlib_points));
        std::vector<VPoint2D> internal(77);
        std::vector<cv::Point3d> object;
        std::vector<cv::Point2d> image;
        for (const Correspondence& c : sparse_points) {
            internal[c.internal] = dlib_points[c.ibug];
            object.emplace_back(model[c.internal].x, model[c.internal].y, model[c.internal].z);
            image.emplace_back(dlib_points[c.ibug].x, dlib_points[c.ibug].y);
        }
        const VRect frame(bgr.cols, bgr.rows);
        const VRotation3DEuler ours = VFacePoseFromPoints::yaw_pitch_roll_from_stasm_internal(internal, frame);

        const cv::Matx33d k(frame.width, 0, frame.width / 2, 0, frame.width, frame.height / 2, 0, 0, 1);
        // Started in front of the camera, as the fit's linear estimate starts.
        cv::Mat rvec = (cv::Mat_<double>(3, 1) << 0, 0, 0), tvec = (cv::Mat_<double>(3, 1) << 0, 0, 10);
        ASSERT_TRUE(cv::solvePnP(object, image, k, cv::Mat(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE));
        cv::Matx33d r;
        cv::Rodrigues(rvec, r);
        double a0, a1, a2;
        euler_of(r, &a0, &a1, &a2);
        std::printf("yaw, roll, pitch: ours %.2f %.2f %.2f, solvePnP %.2f %.2f %.2f degrees\n", ours.a0 * 180 / pi,
                    ours.a1 * 180 / pi, ours.a2 * 180 / pi, a0 * 180 / pi, a1 * 180 / pi, a2 * 180 / pi);
        const double one_degree = pi / 180.0;
        EXPECT_NEAR(ours.a0, a0, one_degree);
        EXPECT_NEAR(ours.a1, a1, one_degree);
        EXPECT_NEAR(ours.a2, a2, one_degree);
    }
    visiontest::Messages messages;
    const VRotation3DEuler none =
        VFacePoseFromPoints::yaw_pitch_roll_from_stasm_internal(std::vector<VPoint2D>(49), VRect(100, 100));
    EXPECT_EQ(none.a0, 0.0);
    EXPECT_EQ(messages.count(), 1u);
}

TEST(VFacePoseFromPointsTest, RealFacesFrontalAndTurned)
{
    KYTEST_REQUIRE(kytest_dlib::predictor_installed(), "dlib's shape predictor (libdlib-data) is not installed");
    const std::string html = KY_OPENCV_HTML;
    KYTEST_REQUIRE(!html.empty(), "opencv-doc's HTML pictures are not installed");
    // Judged by looking at the pictures: the astronaut and the man of
    // face_swapped.jpg face the camera; the woman of faceDetection.png is
    // turned in three-quarter view with her nose towards +x.
    struct Case {
        std::string path;
        bool frontal;
    };
    const Case cases[] = {{visiontest::skimage_sample("astronaut.png"), true},
                          {html + "/face_swapped.jpg", true},
                          {html + "/faceDetection.png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<VPoint2D> d;
        ASSERT_TRUE(kytest_dlib::largest_face_points(cv::imread(c.path, cv::IMREAD_COLOR), &d));
        // Outer eye corners, nose tip, mouth corners of the markup.
        const double y = VFacePoseFromPoints::yaw_from_five_points(d[36], d[45], d[30], d[48], d[54]);
        std::printf("five-point yaw %.2f degrees\n", y * 180 / pi);
        if (c.frontal)
            EXPECT_LT(std::fabs(y), 14.0 * pi / 180.0);
        else
            EXPECT_GT(y, 14.0 * pi / 180.0);
    }
}
