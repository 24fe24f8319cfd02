// The eye record and its transforms: scale and rotation round trips, the
// re-orthogonalised half-axes against numpy.linalg.eigh, points carried
// like the rotated picture carries a blob, the angle and distance and the
// ellipses from centres and corners as tables, and the segmentation
// resampled against scipy.ndimage.affine_transform.
#include "EyeFinder/Detectors/DetectedEye.h"

#include "EyeFinder/Support/Utils.h"
#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace IrisDetector;

namespace {

double distance(const cv::Vec2d& a, const cv::Vec2d& b)
{
    return cv::norm(a - b);
}

// The quadratic form a1 a1^T + a2 a2^T of a pair of half-axes.
cv::Matx22d form(const Ellipse& e)
{
    return e.axis1 * e.axis1.t() + e.axis2 * e.axis2.t();
}

double form_difference(const Ellipse& a, const Ellipse& b)
{
    return cv::norm(form(a) - form(b), cv::NORM_INF);
}

// A record with every part present and arbitrary values.
DetectedEye full_eye(cv::RNG& rng)
{
    const auto v = [&rng](double lo, double hi) { return cv::Vec2d(rng.uniform(lo, hi), rng.uniform(lo, hi)); };
    DetectedEye e;
    e.hasBoundingEllipse = true;
    e.boundingEllipse.center = v(10, 300);
    e.boundingEllipse.axis1 = v(-40, 40);
    e.boundingEllipse.axis2 = v(-20, 20);
    e.hasCorners = true;
    e.leftCorner = v(10, 300);
    e.rightCorner = v(10, 300);
    e.segmentation = cv::Mat(7, 9, CV_32FC1, cv::Scalar(1));
    e.segmentationOrigin = v(0, 200);
    e.segmentationAxisX = v(-30, 30);
    e.segmentationAxisY = v(-30, 30);
    e.hasContour = true;
    for (cv::Vec2d& p : e.contour)
        p = v(0, 300);
    e.hasIris = true;
    e.iris.center = v(10, 300);
    e.iris.axis1 = v(-10, 10);
    e.iris.axis2 = v(-10, 10);
    e.pupilRatio = rng.uniform(0.1, 0.9);
    return e;
}

// The same ellipse: centre within tol, and the same quadratic form.
void expect_same_ellipse(const Ellipse& a, const Ellipse& b, double tol, const std::string& what)
{
    EXPECT_LT(distance(a.center, b.center), tol) << what;
    EXPECT_LT(form_difference(a, b), tol * (1 + cv::norm(form(a), cv::NORM_INF))) << what;
}

void expect_round_trip(const DetectedEye& a, const DetectedEye& b, double tol)
{
    ASSERT_EQ(a.hasBoundingEllipse, b.hasBoundingEllipse);
    ASSERT_EQ(a.hasCorners, b.hasCorners);
    ASSERT_EQ(a.hasContour, b.hasContour);
    ASSERT_EQ(a.hasIris, b.hasIris);
    ASSERT_EQ(a.segmentation.empty(), b.segmentation.empty());
    // The round trip re-orthogonalises the input's pair once; compare shapes.
    expect_same_ellipse(a.boundingEllipse, b.boundingEllipse, tol, "bounding ellipse");
    expect_same_ellipse(a.iris, b.iris, tol, "iris");
    EXPECT_LT(distance(a.leftCorner, b.leftCorner), tol);
    EXPECT_LT(distance(a.rightCorner, b.rightCorner), tol);
    EXPECT_LT(distance(a.segmentationOrigin, b.segmentationOrigin), tol);
    EXPECT_LT(distance(a.segmentationAxisX, b.segmentationAxisX), tol);
    EXPECT_LT(distance(a.segmentationAxisY, b.segmentationAxisY), tol);
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(distance(a.contour[i], b.contour[i]), tol);
    EXPECT_EQ(a.pupilRatio, b.pupilRatio);
    EXPECT_EQ(a.segmentation.data, b.segmentation.data);  // shared, not copied
}

}  // namespace

TEST(DetectedEyeTransforms, ScaleAndRotationRoundTrips)
{
    cv::RNG rng(31);
    for (int trial = 0; trial < 50; ++trial) {
        const DetectedEye eye = full_eye(rng);
        const cv::Vec2d s(rng.uniform(0.2, 4.0), rng.uniform(0.2, 4.0));
        expect_round_trip(eye, unApplyScale(s, applyScale(s, eye)), 1e-9);
        const Rotation r(rng.uniform(-3.1, 3.1), cv::Size(rng.uniform(50, 900), rng.uniform(50, 900)));
        expect_round_trip(eye, unApplyRotation(r, applyRotation(r, eye)), 1e-9);
        expect_round_trip(eye, applyRotation(r, unApplyRotation(r, eye)), 1e-9);
    }
}

TEST(DetectedEyeTransforms, ScalingMapsPixelCentres)
{
    // Pixel 0 of a 10-pixel row spans 0..1; scaled by 3 it spans 0..3, its
    // centre at 1 (index), and the last pixel's centre 9 goes to 28.
    DetectedEye e;
    e.hasCorners = true;
    e.leftCorner = {0, 9};
    e.rightCorner = {9, -0.5};
    const DetectedEye s = applyScale({3, 0.5}, e);
    EXPECT_NEAR(s.leftCorner[0], 1, 1e-12);
    EXPECT_NEAR(s.leftCorner[1], 4.25, 1e-12);
    EXPECT_NEAR(s.rightCorner[0], 28, 1e-12);
    EXPECT_NEAR(s.rightCorner[1], -0.5, 1e-12);
}

TEST(DetectedEyeTransforms, EmptyRecordStaysEmpty)
{
    const DetectedEye empty;
    const Rotation r(0.7, cv::Size(100, 60));
    for (const DetectedEye& e : {applyScale({2, 3}, empty), unApplyScale({2, 3}, empty), applyRotation(r, empty),
                                 unApplyRotation(r, empty)}) {
        EXPECT_FALSE(e.hasBoundingEllipse);
        EXPECT_FALSE(e.hasCorners);
        EXPECT_FALSE(e.hasContour);
        EXPECT_FALSE(e.hasIris);
        EXPECT_TRUE(e.segmentation.empty());
        EXPECT_EQ(e.pupilRatio, 0.5);
    }
}

TEST(DetectedEyeTransforms, PerpendicularAxesKeepTheirDirections)
{
    DetectedEye e;
    e.hasBoundingEllipse = true;
    e.boundingEllipse.axis1 = {8, 6};   // length 10
    e.boundingEllipse.axis2 = {-1.5, 2};  // length 2.5, perpendicular
    const DetectedEye s = applyScale({2, 2}, e);
    const Ellipse& b = s.boundingEllipse;
    EXPECT_NEAR(std::abs(b.axis1.dot(cv::Vec2d(0.8, 0.6))), 20, 1e-9);
    EXPECT_NEAR(std::abs(b.axis2.dot(cv::Vec2d(-0.6, 0.8))), 5, 1e-9);
}

TEST(DetectedEyeTransforms, UnequalScalingGivesPerpendicularLongerFirst)
{
    cv::RNG rng(5);
    for (int trial = 0; trial < 40; ++trial) {
        DetectedEye e;
        e.hasBoundingEllipse = true;
        const double a = rng.uniform(0.0, CV_PI);
        const double l1 = rng.uniform(1.0, 30.0), l2 = rng.uniform(1.0, 30.0);
        e.boundingEllipse.axis1 = {l1 * std::cos(a), l1 * std::sin(a)};
        e.boundingEllipse.axis2 = {-l2 * std::sin(a), l2 * std::cos(a)};
        const cv::Vec2d s(rng.uniform(0.3, 3.0), rng.uniform(0.3, 3.0));
        const Ellipse& b = applyScale(s, e).boundingEllipse;
        EXPECT_LT(std::abs(b.axis1.dot(b.axis2)), 1e-9 * (1 + cv::norm(b.axis1) * cv::norm(b.axis2)));
        EXPECT_GE(cv::norm(b.axis1), cv::norm(b.axis2));
        // Same ellipse as the scaled conjugate pair.
        Ellipse conj;
        conj.axis1 = {s[0] * e.boundingEllipse.axis1[0], s[1] * e.boundingEllipse.axis1[1]};
        conj.axis2 = {s[0] * e.boundingEllipse.axis2[0], s[1] * e.boundingEllipse.axis2[1]};
        EXPECT_LT(form_difference(conj, b), 1e-9 * (1 + cv::norm(form(conj), cv::NORM_INF)));
    }
}

TEST(DetectedEyeTransforms, ReorthogonalisationMatchesNumpyEigh)
{
    cv::RNG rng(77);
    const int n = 200;
    cv::Mat pairs(n, 4, CV_64FC1);
    rng.fill(pairs, cv::RNG::UNIFORM, -50, 50);
    // A few degenerate ones: equal axes, parallel axes, one zero axis, a circle.
    const double special[4][4] = {{3, 4, 3, 4}, {2, 1, -4, -2}, {5, 0, 0, 0}, {7, 0, 0, 7}};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            pairs.at<double>(k, j) = special[k][j];
    const eyetest::PythonResult py = eyetest::run_python(R"(
P = A[0]
ax = []
for a1x, a1y, a2x, a2y in P:
    a1 = np.array([a1x, a1y]); a2 = np.array([a2x, a2y])
    w, v = np.linalg.eigh((np.outer(a1, a1) + np.outer(a2, a2)) / 2)
    w = np.maximum(w, 0)
    ax.append([*(np.sqrt(2 * w[1]) * v[:, 1]), *(np.sqrt(2 * w[0]) * v[:, 0])])
out('axes', np.array(ax))
)",
                                                         {pairs});
    if (!py.ok) {
        KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3 with numpy");
        FAIL() << py.error;
    }
    const cv::Mat& axes = py["axes"];
    ASSERT_EQ(axes.rows, n);
    for (int i = 0; i < n; ++i) {
        Ellipse e;
        e.axis1 = {pairs.at<double>(i, 0), pairs.at<double>(i, 1)};
        e.axis2 = {pairs.at<double>(i, 2), pairs.at<double>(i, 3)};
        const Ellipse r = reorthogonalized(e);
        const cv::Vec2d ref1(axes.at<double>(i, 0), axes.at<double>(i, 1));
        const cv::Vec2d ref2(axes.at<double>(i, 2), axes.at<double>(i, 3));
        // Eigenvectors up to sign; for a circle any perpendicular pair.
        const double l1 = cv::norm(ref1), l2 = cv::norm(ref2);
        EXPECT_NEAR(cv::norm(r.axis1), l1, 1e-9) << i;
        EXPECT_NEAR(cv::norm(r.axis2), l2, 1e-9) << i;
        if (l1 - l2 > 1e-6) {
            EXPECT_LT(std::min(cv::norm(r.axis1 - ref1), cv::norm(r.axis1 + ref1)), 1e-9) << i;
            EXPECT_LT(std::min(cv::norm(r.axis2 - ref2), cv::norm(r.axis2 + ref2)), 1e-9) << i;
        }
        EXPECT_LT(std::abs(r.axis1.dot(r.axis2)), 1e-9 * (1 + l1 * l2)) << i;
        EXPECT_LT(form_difference(e, r), 1e-9 * (1 + cv::norm(form(e), cv::NORM_INF))) << i;
    }
}

// A bright blob drawn at a sub-pixel spot and turned with the picture lands
// where the rotated record puts the point. The picture is turned by
// cv::warpAffine over the continuous plane in which pixel p covers
// [p, p + 1): the rotation's matrix acts on p + 0.5.
TEST(DetectedEyeTransforms, RotatedPointsFollowTheRotatedPicture)
{
    const cv::Size size(160, 90);
    for (const double angle : {0.0, 0.3, -1.1, 2.5}) {
        for (const cv::Vec2d& p : {cv::Vec2d(40.3, 30.7), cv::Vec2d(120.0, 60.5)}) {
            cv::Mat img(size, CV_8UC1);
            for (int r = 0; r < img.rows; ++r)
                for (int c = 0; c < img.cols; ++c) {
                    const double d2 = (c - p[0]) * (c - p[0]) + (r - p[1]) * (r - p[1]);
                    img.at<uchar>(r, c) = cv::saturate_cast<uchar>(250 * std::exp(-d2 / 18));
                }
            const Rotation rot(angle, size);
            const auto& a = rot.matrix;
            const cv::Mat plane = (cv::Mat_<double>(2, 3) << a[0][0], a[0][1],
                                   a[0][2] + 0.5 * (a[0][0] + a[0][1]) - 0.5, a[1][0], a[1][1],
                                   a[1][2] + 0.5 * (a[1][0] + a[1][1]) - 0.5);
            cv::Mat turned;
            cv::warpAffine(img, turned, plane, rot.resultSize, cv::INTER_LINEAR);
            cv::Mat f;
            turned.convertTo(f, CV_64F);
            const cv::Moments m = cv::moments(f);
            const cv::Vec2d seen(m.m10 / m.m00, m.m01 / m.m00);
            DetectedEye e;
            e.hasCorners = true;
            e.leftCorner = e.rightCorner = p;
            const DetectedEye t = applyRotation(rot, e);
            EXPECT_LT(distance(t.leftCorner, seen), 0.05) << angle << " " << p;
        }
    }
}

TEST(DetectedEyeMeasures, AngleAndDistanceCases)
{
    const auto eyes_at = [](std::vector<cv::Vec2d> centres) {
        std::vector<DetectedEye> eyes(centres.size());
        for (size_t i = 0; i < centres.size(); ++i)
            eyes[i].boundingEllipse.center = centres[i];
        return eyes;
    };
    struct Case {
        const char* what;
        std::vector<cv::Vec2d> centres;
        double angle, distance;
    };
    const double pi = CV_PI;
    const std::vector<Case> cases = {
        {"none", {}, 0, 7},
        {"one", {{1, 2}}, 0, 7},
        {"three", {{0, 0}, {10, 0}, {20, 0}}, 0, 7},
        {"same centre", {{5, 5}, {5, 5}}, 0, 7},
        {"level, left first", {{0, 0}, {10, 0}}, 0, 10},
        {"level, right first", {{10, 0}, {0, 0}}, 0, 10},
        {"rising", {{0, 0}, {3, 4}}, std::atan2(4, 3), 5},
        {"right first, down-left", {{3, 4}, {0, 0}}, std::atan2(4, 3), 5},
        {"right first, up-left", {{3, 0}, {0, 4}}, -std::atan2(4, 3), 5},
        {"vertical down", {{0, 0}, {0, 2}}, pi / 2, 2},
        {"vertical up", {{0, 2}, {0, 0}}, -pi / 2, 2},
    };
    for (const Case& c : cases) {
        const cv::Vec2d r = calcAngleAndDistance(eyes_at(c.centres), 7);
        EXPECT_NEAR(r[0], c.angle, 1e-12) << c.what;
        EXPECT_NEAR(r[1], c.distance, 1e-12) << c.what;
        EXPECT_LE(std::abs(r[0]), pi / 2 + 1e-15) << c.what;
    }
}

TEST(DetectedEyeMeasures, BoundingEllipsesFromCentres)
{
    std::vector<DetectedEye> two(2);
    two[0].boundingEllipse.center = {10, 20};
    two[1].boundingEllipse.center = {50, 23};
    calculateBoundingEllipsesByEyesCenters(two, 0.25, 0.5, 99);
    for (const DetectedEye& e : two) {
        EXPECT_TRUE(e.hasBoundingEllipse);
        EXPECT_EQ(e.boundingEllipse.axis1, cv::Vec2d(10, 0.75));
        EXPECT_EQ(e.boundingEllipse.axis2, cv::Vec2d(-1.5, 20));
    }
    EXPECT_EQ(two[0].boundingEllipse.center, cv::Vec2d(10, 20));

    std::vector<DetectedEye> one(1);
    one[0].boundingEllipse.center = {4, 4};
    calculateBoundingEllipsesByEyesCenters(one, 0.25, 0.5, 0);
    EXPECT_FALSE(one[0].hasBoundingEllipse);
    calculateBoundingEllipsesByEyesCenters(one, 0.25, 0.5, 80);
    EXPECT_TRUE(one[0].hasBoundingEllipse);
    EXPECT_EQ(one[0].boundingEllipse.axis1, cv::Vec2d(20, 0));
    EXPECT_EQ(one[0].boundingEllipse.axis2, cv::Vec2d(0, 40));
    EXPECT_EQ(one[0].boundingEllipse.center, cv::Vec2d(4, 4));

    std::vector<DetectedEye> none;
    calculateBoundingEllipsesByEyesCenters(none, 0.25, 0.5, 80);
    EXPECT_TRUE(none.empty());

    std::vector<DetectedEye> three(3);
    EXPECT_THROW(calculateBoundingEllipsesByEyesCenters(three, 0.25, 0.5, 80), cv::Exception);
}

TEST(DetectedEyeMeasures, BoundingEllipsesFromCorners)
{
    std::vector<DetectedEye> eyes(2);
    eyes[0].hasCorners = true;
    eyes[0].leftCorner = {10, 10};
    eyes[0].rightCorner = {30, 14};
    eyes[1].boundingEllipse.center = {77, 7};  // no corners: untouched
    updateBoundingEllipsesByCorners(eyes, 1.1, 0.8);
    EXPECT_TRUE(eyes[0].hasBoundingEllipse);
    EXPECT_EQ(eyes[0].boundingEllipse.center, cv::Vec2d(20, 12));
    EXPECT_NEAR(cv::norm(eyes[0].boundingEllipse.axis1 - cv::Vec2d(11, 2.2)), 0, 1e-12);
    EXPECT_NEAR(cv::norm(eyes[0].boundingEllipse.axis2 - cv::Vec2d(-1.6, 8)), 0, 1e-12);
    EXPECT_FALSE(eyes[1].hasBoundingEllipse);
    EXPECT_EQ(eyes[1].boundingEllipse.center, cv::Vec2d(77, 7));
}

TEST(DetectedEyeSegmentation, OnGridInsideIsKept)
{
    DetectedEye e;
    e.segmentation = cv::Mat(5, 8, CV_32FC1, cv::Scalar(0.5));
    e.segmentationOrigin = {3, 4};
    e.segmentationAxisX = {7, 0};
    e.segmentationAxisY = {0, 4};
    const uchar* data = e.segmentation.data;
    EXPECT_EQ(e.resampleSegmentation(cv::Rect(0, 0, 11, 9), nullptr), cv::Rect(3, 4, 8, 5));
    EXPECT_EQ(e.segmentation.data, data);
    // One pixel past the rectangle: resampled (clipped), a new matrix.
    EXPECT_EQ(e.resampleSegmentation(cv::Rect(0, 0, 10, 9), nullptr), cv::Rect(3, 4, 7, 5));
    EXPECT_NE(e.segmentation.data, data);
    EXPECT_EQ(e.segmentationAxisX, cv::Vec2d(6, 0));
    EXPECT_EQ(e.segmentationAxisY, cv::Vec2d(0, 4));
}

TEST(DetectedEyeSegmentation, RotatedGridMatchesScipyAffineTransform)
{
    cv::RNG rng(12);
    cv::Mat seg(23, 31, CV_32FC1);
    rng.fill(seg, cv::RNG::UNIFORM, 0.0, 2.0);
    cv::GaussianBlur(seg, seg, cv::Size(0, 0), 1.5);
    const double a = 0.4;
    const cv::Vec2d ax = 30 * 1.3 * cv::Vec2d(std::cos(a), std::sin(a));
    const cv::Vec2d ay = 22 * 0.9 * cv::Vec2d(-std::sin(a), std::cos(a));
    DetectedEye e;
    e.segmentation = seg;
    e.segmentationOrigin = {20.3, 5.6};
    e.segmentationAxisX = ax;
    e.segmentationAxisY = ay;
    const cv::Rect image(0, 0, 60, 40);  // clips the bottom
    const cv::Rect r = e.resampleSegmentation(image, nullptr);
    // The clipped bounding box of the turned grid's outer corners.
    const cv::Vec2d hx = ax / 60.0, hy = ay / 44.0, o = cv::Vec2d(20.3, 5.6) + cv::Vec2d(0.5, 0.5);
    double lx = 1e9, ly = 1e9, hxm = -1e9, hym = -1e9;
    for (const cv::Vec2d& c : {o - hx - hy, o + ax + hx - hy, o + ay - hx + hy, o + ax + ay + hx + hy}) {
        lx = std::min(lx, c[0]);
        ly = std::min(ly, c[1]);
        hxm = std::max(hxm, c[0]);
        hym = std::max(hym, c[1]);
    }
    EXPECT_EQ(r.x, std::max(0, int(std::floor(lx))));
    EXPECT_EQ(r.y, std::max(0, int(std::floor(ly))));
    EXPECT_EQ(r.x + r.width, std::min(60, int(std::ceil(hxm))));
    EXPECT_EQ(r.y + r.height, std::min(40, int(std::ceil(hym))));
    ASSERT_EQ(e.segmentation.size(), r.size());

    // scipy: output (row, col) samples the grid at M (row, col) + offset,
    // M inverting the grid map from (gx, gy) to output pixel (X, Y).
    const cv::Mat params = (cv::Mat_<double>(1, 8) << ax[0] / 30, ay[0] / 22, ax[1] / 30, ay[1] / 22,
                            o[0] - hx[0] - hy[0] - r.x, o[1] - hx[1] - hy[1] - r.y, r.height, r.width);
    const eyetest::PythonResult py = eyetest::run_python(R"(
from scipy import ndimage
seg = A[0].astype(np.float64)
a00, a01, a10, a11, ux, uy, h, w = A[1][0]
fwd = np.array([[a00, a01], [a10, a11]])       # (gx, gy) -> (X, Y) - u
inv = np.linalg.inv(fwd)
# in (row, col) order: g_rc = P inv P (X_rc - u_rc), P swapping the axes
Pm = np.array([[0, 1], [1, 0]])
M = Pm @ inv @ Pm
off = -M @ np.array([uy, ux])
res = ndimage.affine_transform(seg, M, offset=off, output_shape=(int(h), int(w)), order=1, mode='constant', cval=0.0)
rr, cc = np.mgrid[0:int(h), 0:int(w)]
g = np.einsum('ij,jrc->irc', M, np.stack([rr, cc])) + off[:, None, None]
inside = (g[0] >= 0) & (g[0] <= seg.shape[0] - 1) & (g[1] >= 0) & (g[1] <= seg.shape[1] - 1)
out('res', res)
out('inside', inside.astype(np.float64))
)",
                                                         {seg, params});
    if (!py.ok) {
        KYTEST_REQUIRE(!(eyetest::python().empty()), "no python3 with numpy");
        FAIL() << py.error;
    }
    const cv::Mat& ref = py["res"];
    const cv::Mat& inside = py["inside"];
    ASSERT_EQ(ref.rows, r.height);
    ASSERT_EQ(ref.cols, r.width);
    double worst = 0;
    int n_inside = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const double got = e.segmentation.at<float>(y, x);
            if (inside.at<double>(y, x) > 0) {
                worst = std::max(worst, std::abs(got - ref.at<double>(y, x)));
                ++n_inside;
            } else {
                EXPECT_LE(got, 2.0);
                EXPECT_GE(got, 0.0);
            }
        }
    EXPECT_GT(n_inside, r.area() / 3);
    EXPECT_LT(worst, 1e-4);
    EXPECT_EQ(e.segmentationOrigin, cv::Vec2d(r.x, r.y));
    EXPECT_EQ(e.segmentationAxisX, cv::Vec2d(r.width - 1, 0));
    EXPECT_EQ(e.segmentationAxisY, cv::Vec2d(0, r.height - 1));
}

TEST(DetectedEyeSegmentation, GuidedSmoothingStaysInRangeAndOutsideGridGivesEmpty)
{
    const cv::Mat eyes = eyetest::astronaut_eyes();
    KYTEST_REQUIRE(!eyes.empty(), "no astronaut.png (python3-skimage)");
    DetectedEye e;
    e.segmentation = cv::Mat(30, 50, CV_32FC1, cv::Scalar(0));
    cv::ellipse(e.segmentation, cv::Point(25, 15), cv::Size(20, 9), 0, 0, 360, cv::Scalar(1), -1);
    cv::circle(e.segmentation, cv::Point(25, 15), 7, cv::Scalar(2), -1);
    e.segmentationOrigin = {100.5, 50.25};
    e.segmentationAxisX = {49 * 1.5, 10};
    e.segmentationAxisY = {-5, 29 * 1.5};
    const cv::Rect r = e.resampleSegmentation(cv::Rect(0, 0, eyes.cols, eyes.rows), &eyes);
    ASSERT_GT(r.area(), 0);
    double lo, hi;
    cv::minMaxLoc(e.segmentation, &lo, &hi);
    EXPECT_GE(lo, 0.0);
    EXPECT_LE(hi, 2.0);
    EXPECT_GT(hi, 1.0);  // the iris survives

    DetectedEye away;
    away.segmentation = cv::Mat(4, 4, CV_32FC1, cv::Scalar(1));
    away.segmentationOrigin = {500, 500};
    away.segmentationAxisX = {3.5, 0};
    away.segmentationAxisY = {0, 3};
    EXPECT_EQ(away.resampleSegmentation(cv::Rect(0, 0, 100, 100), nullptr), cv::Rect());
    EXPECT_EQ(away.segmentationOrigin, cv::Vec2d(500, 500));

    DetectedEye none;
    EXPECT_THROW(none.resampleSegmentation(cv::Rect(0, 0, 10, 10), nullptr), cv::Exception);
}
