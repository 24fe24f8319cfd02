// The pinhole camera beside OpenCV on the same data: the pose of 68 noisy
// points (a face's landmarks, as the head-pose estimate fits them) beside
// cv::solvePnP, and the calibration from OpenCV's left01-14 chessboards
// beside cv::calibrateCamera (no tangential terms, k3 fixed).
#include <benchmark/benchmark.h>

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Transforms/VCameraPinhole.h"
#include "HLXVisionLib/Transforms/VRotation3DAxisAngle.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Shared by both pose benchmarks: our camera takes the object itself, OpenCV a matrix built from
// its fields, so neither works from a different focal length or centre.
const VIntrinsic s_intrinsic(900, 900, 320, 240, 0);

// Index i means the same point in all four vectors; the cv_ pair repeats the first two in OpenCV's
// types.
struct PoseData {
    std::vector<VPoint3D> points;
    VPoint2DVec image;
    std::vector<cv::Point3d> cv_points;
    std::vector<cv::Point2d> cv_image;
};

const PoseData& pose_data()
{
    // Built on the first call and then kept, so both solvers get identical points whichever
    // benchmark runs first, and the fixed seed repeats the draw from run to run.
    static const PoseData data = [] {
        PoseData d;
        VSRand(44);
        // The points lie in a cube of half-width 1, at most 1.73 from the origin, so a shift of 6
        // in depth keeps them all in front of the camera.
        const VArray t(std::vector<double>{0.3, -0.2, 6});
        const VCameraPinhole truth(s_intrinsic,
                                   VTransform3DEuc(VRotation3DAxisAngle(0.2, -0.3, 0.1).to_rotation_matrix(), t), 0, 0);
        for (int i = 0; i < 68; ++i)
            d.points.emplace_back(VRandUniform(-1, 1), VRandUniform(-1, 1), VRandUniform(-1, 1));
        const VPoint2DVec exact = truth.project_set(d.points);
        for (unsigned int i = 0; i < exact.inq_no_points(); ++i) {
            d.image.push_back(VPoint2D(exact[i].x + VRandNormal(), exact[i].y + VRandNormal()));
            d.cv_points.emplace_back(d.points[i].x, d.points[i].y, d.points[i].z);
            // Copied from the noisy image point, not drawn again: a second call of VRandNormal
            // would give OpenCV different data.
            d.cv_image.emplace_back(d.image[i].x, d.image[i].y);
        }
        return d;
    }();
    return data;
}

void BM_PoseOurs(benchmark::State& state)
{
    const PoseData& d = pose_data();
    for (auto _ : state) {
        // The camera is made afresh inside the loop, so no pass starts from the pose found by the
        // one before.
        VCameraPinhole cam(s_intrinsic, VTransform3DEuc(), 0, 0);
        benchmark::DoNotOptimize(cam.estimate_extrinsic(d.points, d.image, VArray()));
    }
}

void BM_PoseOpenCV(benchmark::State& state)
{
    const PoseData& d = pose_data();
    const cv::Mat K = (cv::Mat_<double>(3, 3) << s_intrinsic.fx, 0, s_intrinsic.cx, 0, s_intrinsic.fy,
                       s_intrinsic.cy, 0, 0, 1);
    for (auto _ : state) {
        cv::Mat rvec, tvec;
        // The empty matrix means no lens distortion, and false means that rvec and tvec are not
        // read as a starting guess.
        cv::solvePnP(d.cv_points, d.cv_image, K, cv::Mat(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE);
        benchmark::DoNotOptimize(rvec.data);
    }
}

// The outer index is one accepted photograph, the inner one a corner on it. All four lists stay
// empty when no board could be read, and the calibration benchmarks test for that.
struct Boards {
    std::vector<std::vector<cv::Point3f>> cv_board;
    std::vector<std::vector<cv::Point2f>> cv_corners;
    std::vector<std::vector<VPoint3D>> board;
    std::vector<VPoint2DVec> corners;
    cv::Size size;
};

const Boards& boards()
{
    static const Boards data = [] {
        Boards b;
        const std::string folder = KY_OPENCV_SAMPLES;
        if (folder.empty())
            return b;
        for (int i = 1; i <= 14; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/left%02d.jpg", i);
            // left10 is not among them.
            if (!std::ifstream(folder + name).good())
                continue;
            const cv::Mat grey = cv::imread(folder + name, cv::IMREAD_GRAYSCALE);
            std::vector<cv::Point2f> corners;
            // A photograph counts only if all 54 inner corners are found; otherwise it is skipped
            // before anything is stored, which keeps the lists in step.
            if (grey.empty() || !cv::findChessboardCorners(grey, cv::Size(9, 6), corners))
                continue;
            // Refines each corner within 11 pixels to either side, stopping after 30 rounds or
            // once it moves less than 0.1 pixel.
            cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                             cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.1));
            // The last accepted photograph sets the size for all, so the set must share one size.
            b.size = grey.size();
            std::vector<cv::Point3f> cv_board;
            std::vector<VPoint3D> board;
            VPoint2DVec image;
            // Board points run row by row with x fastest, the order in which OpenCV returns the
            // corners: corner 13 is x = 4, y = 1. The unit is one square, which scales the board's
            // distance but not the focal length.
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 9; ++x) {
                    cv_board.emplace_back(static_cast<float>(x), static_cast<float>(y), 0.0f);
                    board.emplace_back(x, y, 0);
                }
            for (const cv::Point2f& c : corners)
                image.push_back(VPoint2D(c.x, c.y));
            b.cv_board.push_back(cv_board);
            b.cv_corners.push_back(corners);
            b.board.push_back(board);
            b.corners.push_back(image);
        }
        return b;
    }();
    return data;
}

void BM_CalibrationOurs(benchmark::State& state)
{
    const Boards& b = boards();
    // The call above has already read the photographs and found the corners, so the loop times the
    // calibration alone.
    if (b.board.empty()) {
        state.SkipWithError("opencv-doc's chessboards are not installed");
        return;
    }
    for (auto _ : state) {
        // Our camera is given the picture size as constants, whereas OpenCV gets b.size; the two
        // must agree for a fair comparison.
        VCameraPinhole cam(640, 480);
        benchmark::DoNotOptimize(cam.estimate(b.board, b.corners));
    }
}

void BM_CalibrationOpenCV(benchmark::State& state)
{
    const Boards& b = boards();
    if (b.board.empty()) {
        state.SkipWithError("opencv-doc's chessboards are not installed");
        return;
    }
    for (auto _ : state) {
        cv::Mat K, distortion;
        std::vector<cv::Mat> rvecs, tvecs;
        // With these flags k1 and k2 are the only distortion terms fitted. The value returned is
        // the reprojection error, which keeps the call from being optimised away.
        benchmark::DoNotOptimize(cv::calibrateCamera(b.cv_board, b.cv_corners, b.size, K, distortion, rvecs, tvecs,
                                                     cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K3));
    }
}

}  // namespace

BENCHMARK(BM_PoseOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoseOpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibrationOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibrationOpenCV)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
