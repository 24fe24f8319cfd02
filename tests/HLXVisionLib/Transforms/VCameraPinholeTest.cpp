/*
 * Checks a pinhole camera's projection, pose estimation and calibration against hand-worked
 * values, synthetic scenes with a known answer, and OpenCV. The synthetic tests project points
 * through a camera called truth, then hand the points and their images to a second camera that
 * starts elsewhere and must recover the pose or the intrinsics. Small helpers turn poses and
 * intrinsics into OpenCV's matrices, so that both libraries are given the same problem. Tests that
 * draw random numbers seed the generator first, so adding or moving a draw changes the data that
 * follows it. The multi-view comparison reads chessboard pictures from disk.
 */
#include "HLXVisionLib/Transforms/VCameraPinhole.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VRotation3DAxisAngle.h"
#include "HLXVisionLib/Transforms/VRotation3DEuler.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>

using namespace HLXVisionLib;

namespace {

VArray column(std::initializer_list<double> v)
{
    return VArray(std::vector<double>(v));
}

// A pose looking at points around the origin from about 6 units away.
VTransform3DEuc test_pose()
{
    // The turn is about 0.37 rad. Points of cloud lie within sqrt(3) of the origin, so their depth
    // stays between about 4.3 and 7.7 and a projection never divides by a depth near zero.
    return VTransform3DEuc(VRotation3DAxisAngle(0.2, -0.3, 0.1).to_rotation_matrix(), column({0.3, -0.2, 6}));
}

// C++ leaves the order in which the three draws are evaluated open, so tests should rest on
// tolerances and not on particular coordinates. Call VSRand first for repeatable points.
std::vector<VPoint3D> cloud(int n)
{
    std::vector<VPoint3D> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(VRandUniform(-1, 1), VRandUniform(-1, 1), VRandUniform(-1, 1));
    return out;
}

// Gives the rotation as the vector OpenCV takes, shortened to a turn of at most pi where the
// library's own vector goes the long way round.
cv::Mat rvec_of(const VTransform3DEuc& T)
{
    const VRotation3DAxisAngle r(T);
    double len = std::sqrt(r.rx * r.rx + r.ry * r.ry + r.rz * r.rz);
    // Subtracts a full turn along the same axis: a length of 5.683 gives f = -0.106 and so a turn
    // of 0.6 about the opposite axis. A zero vector takes the other branch, so len is never a zero
    // divisor.
    const double f = len > M_PI ? 1.0 - 2.0 * M_PI / len : 1.0;
    return (cv::Mat_<double>(3, 1) << r.rx * f, r.ry * f, r.rz * f);
}

// The translation is passed on without a sign change or an inversion, because both libraries map a
// point X to R X + t.
cv::Mat tvec_of(const VTransform3DEuc& T)
{
    const VArray t = T.inq_translation_vector();
    return (cv::Mat_<double>(3, 1) << t.inq_data_ptr()[0], t.inq_data_ptr()[1], t.inq_data_ptr()[2]);
}

// The skew is written into the matrix, but OpenCV's pinhole model reads just the focal lengths and
// the centre from it. Comparisons with OpenCV therefore need s = 0.
cv::Mat camera_matrix(const VIntrinsic& k)
{
    return (cv::Mat_<double>(3, 3) << k.fx, k.s, k.cx, 0, k.fy, k.cy, 0, 0, 1);
}

// The angle of the rotation between two poses.
double rotation_gap(const VArray& A, const VArray& B)
{
    // For a rotation the transpose is the inverse, so D is the turn that leads from B to A and is
    // the identity when they agree.
    const VArray D = A * B.inq_transpose();
    // The trace of a rotation is 1 + 2 cos(angle). Equal poses have trace 3, so c = 1 and the
    // angle is 0.
    const double c = (D.inq_new(0, 0) + D.inq_new(1, 1) + D.inq_new(2, 2) - 1) / 2;
    // Rounding can push c slightly past 1 or -1, where acos would return NaN; the clamp prevents
    // that.
    return std::acos(std::max(-1.0, std::min(1.0, c)));
}

// Adds independent normal noise of sigma pixels to x and to y. The points are built anew, so the
// set flag of an input point is not carried over.
VPoint2DVec perturbed(const VPoint2DVec& p, double sigma)
{
    VPoint2DVec out;
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        out.push_back(VPoint2D(p[i].x + sigma * VRandNormal(), p[i].y + sigma * VRandNormal()));
    return out;
}

}  // namespace

TEST(VCameraPinhole, ConstructorsAndProjection)
{
    // The focal length is the larger side and the centre is half of each side: 200 x 100 gives
    // 200, 200, 100, 50.
    const VCameraPinhole from_size(200, 100);
    EXPECT_EQ(from_size.inq_intrinsic(), VIntrinsic(200, 200, 100, 50, 0));
    EXPECT_TRUE(from_size.inq_extrinsic().inq_is_identity());
    VRect r;
    // The rectangle is off the origin and turned, yet must give the same intrinsics as the plain
    // size.
    r.set_by_center(VPoint2D(-30, 70), 200, 100, 0.3);
    EXPECT_EQ(VCameraPinhole(r).inq_intrinsic(), VIntrinsic(200, 200, 100, 50, 0));

    const VCameraPinhole cam(VIntrinsic(640, 640, 320, 240, 0), VTransform3DEuc(), 0, 0);
    EXPECT_EQ(cam.project(VPoint3D(0, 0, 1)), VPoint2D(320, 240));
    // x / z is 1 / 2, so the image x is 640 * 0.5 + 320 = 640.
    EXPECT_EQ(cam.project(VPoint3D(1, 0, 2)), VPoint2D(640, 240));
    // The set flag is not looked at.
    VPoint3D unset(1, 0, 2);
    unset.set_flag = false;
    EXPECT_TRUE(cam.project(unset).inq_is_set());

    // r^2 = 1: scaled by 1 + 0.1 + 0.01 before the camera matrix.
    const VCameraPinhole distorted(VIntrinsic(100, 100, 0, 0, 0), VTransform3DEuc(), 0.1, 0.01);
    const VPoint2D d = distorted.project(VPoint3D(1, 0, 1));
    // The scaled x is 1.11, and the focal length of 100 makes it 111. The y is zero before
    // scaling, so it can be compared exactly.
    EXPECT_NEAR(d.x, 111.0, 1e-12);
    EXPECT_EQ(d.y, 0.0);

    // project_set keeps the order and length and leaves unset points unset.
    const VPoint2DVec set = cam.project_set({VPoint3D(0, 0, 1), unset, VPoint3D(1, 0, 2)});
    ASSERT_EQ(set.inq_no_points(), 3u);
    EXPECT_EQ(set[0], VPoint2D(320, 240));
    // The same point came back set from project above: the list form honours the flag, the
    // single-point form does not.
    EXPECT_FALSE(set[1].inq_is_set());
    EXPECT_EQ(set[2], VPoint2D(640, 240));
}

TEST(VCameraPinhole, ProjectionMatchesOpenCV)
{
    VSRand(41);
    const VIntrinsic k(812.5, 790.0, 331.0, 242.5, 0);
    const VTransform3DEuc pose = test_pose();
    const VCameraPinhole cam(k, pose, -0.21, 0.07);
    const std::vector<VPoint3D> pts = cloud(50);
    std::vector<cv::Point3d> cv_pts;
    for (const VPoint3D& p : pts)
        cv_pts.emplace_back(p.x, p.y, p.z);
    std::vector<cv::Point2d> ref;
    // OpenCV orders these as k1, k2, p1, p2. The tangential pair is zero because the camera takes
    // just the two radial terms.
    const cv::Mat distortion = (cv::Mat_<double>(4, 1) << -0.21, 0.07, 0, 0);
    cv::projectPoints(cv_pts, rvec_of(pose), tvec_of(pose), camera_matrix(k),
                      distortion, ref);
    const VPoint2DVec ours = cam.project_set(pts);
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(ours[static_cast<unsigned int>(i)].x, ref[i].x, 1e-9);
        EXPECT_NEAR(ours[static_cast<unsigned int>(i)].y, ref[i].y, 1e-9);
    }
}

TEST(VCameraPinhole, ReprojectionError)
{
    VSRand(42);
    VCameraPinhole cam(VIntrinsic(), test_pose(), 0, 0);
    const std::vector<VPoint3D> pts = cloud(10);
    VPoint2DVec img = cam.project_set(pts);
    EXPECT_NEAR(cam.compute_mean_reprojection_error(pts, img), 0.0, 1e-12);
    // Unset points on either side drop their pair.
    img[3] = VPoint2D(1e6, 1e6, false);
    std::vector<VPoint3D> pts2 = pts;
    pts2[5].set_flag = false;
    img[7].x += 3.0;
    // Pairs 3 and 5 drop out, which leaves 8. Pair 7 is 3 pixels off and the others are exact, so
    // the mean is 3 / 8 = 0.375; a divisor of 10 would give 0.3.
    EXPECT_NEAR(cam.compute_mean_reprojection_error(pts2, img), 3.0 / 8, 1e-9);
    {
        visiontest::Messages m;
        // A mean distance cannot be negative, so -1 is free to signal failure.
        EXPECT_EQ(cam.compute_mean_reprojection_error(pts, VPoint2DVec()), -1.0);
        EXPECT_TRUE(m.has("VCameraBase::compute_mean_reprojection_error -- vectors must be the same size\n"));
    }
    {
        visiontest::Messages m;
        EXPECT_EQ(cam.compute_mean_reprojection_error({}, VPoint2DVec()), -1.0);
        EXPECT_TRUE(m.has("VCameraBase::compute_mean_reprojection_error -- no pair of set points\n"));
    }
}

TEST(VCameraPinhole, PoseFromExactProjections)
{
    VSRand(43);
    const VIntrinsic k(700, 700, 320, 240, 0);
    const VCameraPinhole truth(k, test_pose(), 0, 0);
    const std::vector<VPoint3D> pts = cloud(8);
    const VPoint2DVec img = truth.project_set(pts);

    // Starts at the identity, far from the true pose, so a correct result has to come from the
    // points.
    VCameraPinhole cam(k, VTransform3DEuc(), 0, 0);
    // The empty array stands for no weights.
    const double cost = cam.estimate_extrinsic(pts, img, VArray());
    EXPECT_LT(cost, 1e-3);
    EXPECT_GE(cost, 0.0);
    EXPECT_TRUE(cam.inq_extrinsic().inq_is_close(test_pose(), 1e-5));
    EXPECT_LT(cam.compute_mean_reprojection_error(pts, img), 1e-3);

    // The linear estimate alone already gives the pose for exact data.
    VCameraPinhole lin(k, VTransform3DEuc(), 0, 0);
    lin.estimate_extrinsic_internal(pts, img);
    EXPECT_TRUE(lin.inq_extrinsic().inq_is_close(test_pose(), 1e-5));

    // Unset points drop their pair: six usable pairs are too few.
    std::vector<VPoint3D> short_pts = pts;
    // The two unset entries belong to different pairs, 0 and 1, so eight pairs shrink to six.
    short_pts[0].set_flag = false;
    VPoint2DVec short_img = img;
    short_img[1] = VPoint2D(0, 0, false);
    {
        visiontest::Messages m;
        VCameraPinhole c(k, VTransform3DEuc(), 0, 0);
        EXPECT_EQ(c.estimate_extrinsic(short_pts, short_img, VArray()), -1.0);
        EXPECT_TRUE(m.has("VCameraPinhole::estimate_extrinsic -- not enough points to estimate pose\n"));
        // A refused estimate must leave the pose it started with.
        EXPECT_TRUE(c.inq_extrinsic().inq_is_identity());
    }
    {
        visiontest::Messages m;
        VCameraPinhole c(k, VTransform3DEuc(), 0, 0);
        EXPECT_EQ(c.estimate_extrinsic(pts, short_img.inq(0, 5), VArray()), -1.0);
        EXPECT_TRUE(m.has("VCameraPinhole::estimate_extrinsic -- point vectors are not the same size\n"));
        EXPECT_TRUE(c.inq_extrinsic().inq_is_identity());
    }
    // With seven usable pairs of nine the pose comes back.
    std::vector<VPoint3D> nine = cloud(1);
    nine.insert(nine.end(), pts.begin(), pts.end());
    VPoint2DVec nine_img = truth.project_set(nine);
    // One flag is cleared among the points and one among the images, again in different pairs.
    // Seven pairs remain, one more than the count refused above.
    nine[4].set_flag = false;
    nine_img[6] = VPoint2D(0, 0, false);
    VCameraPinhole c7(k, VTransform3DEuc(), 0, 0);
    EXPECT_GE(c7.estimate_extrinsic(nine, nine_img, VArray()), 0.0);
    EXPECT_TRUE(c7.inq_extrinsic().inq_is_close(test_pose(), 1e-4));
}

TEST(VCameraPinhole, PoseMatchesSolvePnPOnNoisyPoints)
{
    VSRand(44);
    const VIntrinsic k(900, 900, 320, 240, 0);
    const VCameraPinhole truth(k, test_pose(), 0, 0);
    // 68 points, as many as the face model has landmarks.
    const std::vector<VPoint3D> pts = cloud(68);
    // With a pixel of noise no pose fits exactly, so the estimate is held against OpenCV's answer
    // rather than against test_pose.
    const VPoint2DVec img = perturbed(truth.project_set(pts), 1.0);

    VCameraPinhole cam(k, VTransform3DEuc(), 0, 0);
    ASSERT_GE(cam.estimate_extrinsic(pts, img, VArray()), 0.0);

    std::vector<cv::Point3d> obj;
    std::vector<cv::Point2d> im;
    for (unsigned int i = 0; i < 68; ++i) {
        obj.emplace_back(pts[i].x, pts[i].y, pts[i].z);
        im.emplace_back(img[i].x, img[i].y);
    }
    cv::Mat rvec, tvec, R;
    // The empty matrix means no distortion, and false means that rvec and tvec are not read as a
    // starting guess. The iterative method minimises the squared reprojection error.
    ASSERT_TRUE(cv::solvePnP(obj, im, camera_matrix(k), cv::Mat(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE));
    cv::Rodrigues(rvec, R);
    VArray cvR(3, 3);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            *cvR.inq_data_ptr(a, b) = R.at<double>(a, b);
    // Compares the rotations as one angle in radians, which does not depend on how either library
    // represents them.
    const double gap = rotation_gap(cam.inq_extrinsic().inq_rotation_matrix(), cvR);
    EXPECT_LT(gap, 1e-3);

    const VCameraPinhole cv_cam(k, VTransform3DEuc(cvR, column({tvec.at<double>(0), tvec.at<double>(1),
                                                                tvec.at<double>(2)})),
                                0, 0);
    // Both poses are scored by the same code with the same intrinsics, so a difference in error
    // comes from the pose alone.
    VCameraPinhole ours(k, cam.inq_extrinsic(), 0, 0);
    const double e_ours = ours.compute_mean_reprojection_error(pts, img);
    VCameraPinhole theirs(k, cv_cam.inq_extrinsic(), 0, 0);
    const double e_cv = theirs.compute_mean_reprojection_error(pts, img);
    std::printf("pose vs solvePnP: rotation gap %.2e rad, mean reprojection %.6f px (OpenCV %.6f px)\n", gap, e_ours,
                e_cv);
    EXPECT_NEAR(e_ours, e_cv, 0.01 * e_cv);
}

TEST(VCameraPinhole, WeightsTakeEffectAtTheirCount)
{
    VSRand(45);
    const VIntrinsic k(800, 800, 320, 240, 0);
    const VCameraPinhole truth(k, test_pose(), 0, 0);
    const std::vector<VPoint3D> pts = cloud(12);
    VPoint2DVec img = truth.project_set(pts);
    // One image point far off, weighted 0: the others alone fix the pose.
    img[2].x += 80;
    // One weight per pair, in the order of the points; index 2 below matches the image point that
    // was moved.
    VArray w = VArray::ones_array(12, 1);
    w.inq_data_ptr()[2] = 0.0;
    VCameraPinhole cam(k, VTransform3DEuc(), 0, 0);
    // The cost stays near zero although one point is 80 pixels off, so a zero weight takes that
    // distance out of the reported cost as well as out of the fit.
    EXPECT_LT(cam.estimate_extrinsic(pts, img, w), 1e-3);
    EXPECT_TRUE(cam.inq_extrinsic().inq_is_close(test_pose(), 1e-4));
    // Unweighted, the stray point pulls the pose away.
    VCameraPinhole plain(k, VTransform3DEuc(), 0, 0);
    EXPECT_GT(plain.estimate_extrinsic(pts, img, VArray()), 1.0);
    EXPECT_FALSE(plain.inq_extrinsic().inq_is_close(test_pose(), 1e-4));
}

TEST(VCameraPinhole, PlanarPoseAndLinearIntrinsics)
{
    VSRand(46);
    const VIntrinsic k(750, 760, 330, 250, 0);
    const VCameraPinhole truth(k, test_pose(), 0, 0);
    std::vector<VPoint3D> board;
    // 54 points with x from -0.8 to 0.8 and y from -0.5 to 0.5, all at Z = 0, the plane that the
    // planar estimate works from.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            board.emplace_back(0.2 * x - 0.8, 0.2 * y - 0.5, 0);
    const VPoint2DVec img = truth.project_set(board);

    VCameraPinhole cam(k, VTransform3DEuc(), 0, 0);
    // The map from a plane to the image is fixed only up to scale and sign, and the opposite sign
    // would put the board behind the camera. The depth check below tells the two apart.
    EXPECT_LT(cam.estimate_extrinsic_planar(board, img), 1e-3);
    EXPECT_TRUE(cam.inq_extrinsic().inq_is_close(test_pose(), 1e-5));
    // In front of the camera.
    EXPECT_GT(cam.inq_extrinsic().inq_translation_vector().inq_data_ptr()[2], 0.0);

    // The intrinsics under the known pose, from exact projections of
    // points in depth.
    const std::vector<VPoint3D> pts = cloud(20);
    // Holds the true pose but the default intrinsics, 640, 640, 320, 240, 0, which the estimate
    // has to replace.
    VCameraPinhole lin(VIntrinsic(), test_pose(), 0, 0);
    lin.estimate_intrinsic(pts, truth.project_set(pts));
    EXPECT_NEAR(lin.inq_intrinsic().fx, 750, 1e-6);
    EXPECT_NEAR(lin.inq_intrinsic().fy, 760, 1e-6);
    EXPECT_NEAR(lin.inq_intrinsic().cx, 330, 1e-6);
    EXPECT_NEAR(lin.inq_intrinsic().cy, 250, 1e-6);
    EXPECT_NEAR(lin.inq_intrinsic().s, 0, 1e-6);
    {
        visiontest::Messages m;
        VCameraPinhole few(VIntrinsic(), test_pose(), 0, 0);
        // An image x gives one equation in fx, s and cx, so two pairs cannot settle three
        // unknowns. The intrinsics must stay at their defaults.
        few.estimate_intrinsic(std::vector<VPoint3D>(pts.begin(), pts.begin() + 2), truth.project_set(pts).inq(0, 1));
        EXPECT_EQ(few.inq_intrinsic(), VIntrinsic());
        few.estimate_intrinsic(pts, VPoint2DVec());
        EXPECT_EQ(few.inq_intrinsic(), VIntrinsic());
        EXPECT_TRUE(m.has("VCameraPinhole::estimate_intrinsic -- point vectors are not the same size\n"));
    }
}

TEST(VCameraPinhole, SingleViewCalibrationRefusesBadLists)
{
    VSRand(47);
    const VCameraPinhole truth(VIntrinsic(700, 700, 300, 200, 0), test_pose(), 0, 0);
    const std::vector<VPoint3D> pts = cloud(20);
    const VPoint2DVec img = truth.project_set(pts);
    // A shortened list and an empty one must both be caught as a size mismatch, before the camera
    // is changed.
    for (const VPoint2DVec& bad : {img.inq(0, 10), VPoint2DVec()}) {
        visiontest::Messages m;
        VCameraPinhole c(640, 480);
        EXPECT_EQ(c.estimate(pts, bad), -1.0);
        EXPECT_TRUE(m.has("VCameraPinhole::estimate -- point vectors are not the same size\n"));
        EXPECT_EQ(c.inq_intrinsic(), VIntrinsic(640, 640, 320, 240, 0));
    }
    visiontest::Messages m;
    VCameraPinhole c(640, 480);
    // Both lists have three entries, so the size check passes; the unset image points then leave
    // no usable pair.
    EXPECT_EQ(c.estimate(std::vector<VPoint3D>(3), VPoint2DVec::unset_point_vec(3)), -1.0);
    EXPECT_TRUE(m.has("VCameraPinhole::estimate -- no pair of set points\n"));
}

TEST(VCameraPinhole, MultiViewCalibrationRefusesBadLists)
{
    std::vector<VPoint3D> board;
    // A 3 x 3 grid filled row by row with integer division: i = 5 gives the point (2, 1, 0).
    for (int i = 0; i < 9; ++i)
        board.emplace_back(i % 3, i / 3, 0);
    const VCameraPinhole truth(VIntrinsic(), test_pose(), 0, 0);
    const VPoint2DVec img = truth.project_set(board);
    struct Case {
        std::vector<std::vector<VPoint3D>> views;
        std::vector<VPoint2DVec> images;
        const char* warning;
    };
    // In order: two views with one image list, one view whose lists differ in length, no views,
    // and a good view beside an empty one. No views count as a size mismatch. In the last case the
    // sizes agree, but the empty view alone is enough to refuse the whole calibration.
    const std::vector<Case> cases{
        {{board, board}, {img}, "VCameraPinhole::estimate -- point vectors are not the same size\n"},
        {{board}, {img.inq(0, 4)}, "VCameraPinhole::estimate -- point vectors are not the same size\n"},
        {{}, {}, "VCameraPinhole::estimate -- point vectors are not the same size\n"},
        {{board, {}}, {img, VPoint2DVec()}, "VCameraPinhole::estimate -- no pair of set points\n"},
    };
    for (const Case& c : cases) {
        visiontest::Messages m;
        VCameraPinhole cam(640, 480);
        EXPECT_EQ(cam.estimate(c.views, c.images), -1.0);
        EXPECT_TRUE(m.has(c.warning));
        EXPECT_EQ(cam.inq_intrinsic(), VIntrinsic(640, 640, 320, 240, 0));
    }
}

namespace {

// The 9 x 6 inner corners of OpenCV's left01-14 chessboards (left10 is not
// among them), found as OpenCV's calibration sample finds them, with the
// board's squares as the unit and the board in the plane Z = 0.
struct Chessboards {
    // The four lists run in parallel: index v is the same view in each, once in OpenCV's types and
    // once in the library's.
    std::vector<std::vector<cv::Point3f>> cv_board;
    std::vector<std::vector<cv::Point2f>> cv_corners;
    std::vector<std::vector<VPoint3D>> board;
    std::vector<VPoint2DVec> corners;
    // The size of the last picture used. calibrateCamera takes a single size, so the pictures must
    // share it.
    cv::Size size;
};

Chessboards chessboards()
{
    Chessboards out;
    // A picture that is missing, unreadable or without a full set of corners is skipped, so
    // positions in the result are not picture numbers.
    for (int i = 1; i <= 14; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "left%02d.jpg", i);
        const std::string path = visiontest::opencv_sample(name);
        if (path.empty() || !std::ifstream(path).good())
            continue;
        const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
        if (grey.empty())
            continue;
        std::vector<cv::Point2f> corners;
        if (!cv::findChessboardCorners(grey, cv::Size(9, 6), corners))
            continue;
        // Refines the corners in place within 11 pixels to either side, without a dead zone, until
        // a step is below 0.1 pixel or 30 rounds are done.
        cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.1));
        out.size = grey.size();
        std::vector<cv::Point3f> cv_board;
        std::vector<VPoint3D> board;
        VPoint2DVec image;
        // x runs fastest, matching the row-by-row order of the detected corners. Swapping the
        // loops would pair corners with the wrong board points.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                cv_board.emplace_back(static_cast<float>(x), static_cast<float>(y), 0.0f);
                board.emplace_back(x, y, 0);
            }
        for (const cv::Point2f& c : corners)
            image.push_back(VPoint2D(c.x, c.y));
        out.cv_board.push_back(cv_board);
        out.cv_corners.push_back(corners);
        out.board.push_back(board);
        out.corners.push_back(image);
    }
    return out;
}

}  // namespace

TEST(VCameraPinhole, MultiViewCalibrationMatchesCalibrateCamera)
{
    const Chessboards boards = chessboards();
    KYTEST_REQUIRE(!(boards.board.size() < 10), "opencv-doc's chessboards are not installed");

    cv::Mat K, distortion;
    std::vector<cv::Mat> rvecs, tvecs;
    // With tangential terms held at zero and k3 fixed, k1 and k2 are the distortion terms left
    // free, the same two the camera estimates.
    cv::calibrateCamera(boards.cv_board, boards.cv_corners, boards.size, K, distortion, rvecs, tvecs,
                        cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K3);
    double cv_error = 0;
    unsigned int count = 0;
    for (size_t v = 0; v < boards.cv_board.size(); ++v) {
        std::vector<cv::Point2f> p;
        cv::projectPoints(boards.cv_board[v], rvecs[v], tvecs[v], K, distortion, p);
        for (size_t i = 0; i < p.size(); ++i, ++count)
            cv_error += cv::norm(p[i] - boards.cv_corners[v][i]);
    }
    cv_error /= count;

    // The cost the camera minimises, a sum over the views of the root of
    // the squared distances, at OpenCV's calibration.
    double cv_cost = 0;
    for (size_t v = 0; v < boards.cv_board.size(); ++v) {
        std::vector<cv::Point2f> p;
        cv::projectPoints(boards.cv_board[v], rvecs[v], tvecs[v], K, distortion, p);
        double sum = 0;
        for (size_t i = 0; i < p.size(); ++i)
            sum += std::pow(cv::norm(p[i] - boards.cv_corners[v][i]), 2);
        // The root is taken per view before adding: squared sums of 9 and 16 give 3 + 4 = 7, not
        // 5.
        cv_cost += std::sqrt(sum);
    }

    VCameraPinhole cam(640, 480);
    const double cost = cam.estimate(boards.board, boards.corners);
    const VIntrinsic& k = cam.inq_intrinsic();
    // The mean distance over every corner, each view's pose fitted to the
    // calibrated camera.
    double error = 0;
    for (size_t v = 0; v < boards.board.size(); ++v) {
        // Takes over the calibrated intrinsics and distortion but not a pose, which is fitted anew
        // for the view.
        VCameraPinhole view(k, VTransform3DEuc(), cam.inq_k1(), cam.inq_k2());
        ASSERT_GE(view.estimate_extrinsic_planar(boards.board[v], boards.corners[v]), 0.0);
        // Averaging the views' means equals averaging over the corners, because each board has the
        // same 54 points.
        error += view.compute_mean_reprojection_error(boards.board[v], boards.corners[v]) / boards.board.size();
    }
    std::printf("%zu views: ours fx %.3f fy %.3f cx %.3f cy %.3f s %.3f k1 %.4f k2 %.4f, cost %.4f, mean error "
                "%.4f px\n",
                boards.board.size(), k.fx, k.fy, k.cx, k.cy, k.s, cam.inq_k1(), cam.inq_k2(), cost, error);
    std::printf("OpenCV fx %.3f fy %.3f cx %.3f cy %.3f k1 %.4f k2 %.4f, cost %.4f, mean error %.4f px\n",
                K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2), K.at<double>(1, 2),
                distortion.at<double>(0), distortion.at<double>(1), cv_cost, cv_error);
    EXPECT_NEAR(k.fx, K.at<double>(0, 0), 0.02 * K.at<double>(0, 0));
    EXPECT_NEAR(k.fy, K.at<double>(1, 1), 0.02 * K.at<double>(1, 1));
    EXPECT_NEAR(k.cx, K.at<double>(0, 2), 0.02 * K.at<double>(0, 2));
    EXPECT_NEAR(k.cy, K.at<double>(1, 2), 0.02 * K.at<double>(1, 2));
    // k1 gets a wider margin than the intrinsics, 10 percent against 2. k2 and the skew are
    // printed but not compared.
    EXPECT_NEAR(cam.inq_k1(), distortion.at<double>(0), 0.1 * std::fabs(distortion.at<double>(0)));
    EXPECT_NEAR(error, cv_error, 0.1 * cv_error);
    // The camera's own cost, with a free skew besides, is no worse than at
    // OpenCV's least-squares calibration.
    EXPECT_LT(cost, 1.02 * cv_cost);
    // The camera's pose is the first view's.
    VCameraPinhole first(k, cam.inq_extrinsic(), cam.inq_k1(), cam.inq_k2());
    // The bound is twice the average over the views, since a single view may fit worse than the
    // average.
    EXPECT_LT(first.compute_mean_reprojection_error(boards.board[0], boards.corners[0]), 2 * error);
}

TEST(VCameraPinhole, SingleViewCalibrationOnExactData)
{
    VSRand(48);
    const VIntrinsic k(820, 790, 335, 228, 0);
    const VCameraPinhole truth(k, test_pose(), 0, 0);
    const std::vector<VPoint3D> pts = cloud(40);
    const VPoint2DVec img = truth.project_set(pts);
    // Starts from 640, 640, 320, 240, well away from the true 820, 790, 335, 228.
    VCameraPinhole cam(640, 480);
    const double cost = cam.estimate(pts, img);
    const VIntrinsic& f = cam.inq_intrinsic();
    const double error = cam.compute_mean_reprojection_error(pts, img);
    std::printf("single view: fx %.4f fy %.4f cx %.4f cy %.4f s %.4f k1 %.2e k2 %.2e, cost %.2e, mean error %.2e px\n",
                f.fx, f.fy, f.cx, f.cy, f.s, cam.inq_k1(), cam.inq_k2(), cost, error);
    EXPECT_GE(cost, 0.0);
    // Intrinsics, skew, distortion and pose are all estimated together from one view here, so the
    // limits are looser than where the intrinsics were given.
    EXPECT_LT(cost, 0.05);
    EXPECT_LT(error, 0.01);
    EXPECT_NEAR(f.fx, k.fx, 0.5);
    EXPECT_NEAR(f.fy, k.fy, 0.5);
    EXPECT_NEAR(f.cx, k.cx, 0.5);
    EXPECT_NEAR(f.cy, k.cy, 0.5);
    EXPECT_NEAR(f.s, 0.0, 0.5);
    EXPECT_NEAR(cam.inq_k1(), 0.0, 0.01);
    EXPECT_TRUE(cam.inq_extrinsic().inq_is_close(test_pose(), 1e-3));
}
