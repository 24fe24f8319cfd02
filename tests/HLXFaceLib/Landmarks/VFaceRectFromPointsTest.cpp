// Face rectangles from landmarks: the view index at its boundaries and with
// missing points, the two-point and four-point fits on landmarks made as
// exact similarities of the frame's positions, empty results for missing
// points, and the rectangle of dlib's landmarks against dlib's own frontal
// detector box on real faces.
#include "HLXFaceLib/Landmarks/VFaceRectFromPoints.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFacePoseFromPoints.h"
#include "tests/HLXFaceLib/Landmarks/DlibLandmarks.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>

using namespace HLXVisionLib;

namespace {

constexpr double pi = 3.141592653589793;
constexpr double degree = pi / 180.0;

// A similarity x -> s R(a) x + t written out by hand.
struct Sim {
    double s, a, tx, ty;
    VPoint2D operator()(const VPoint2D& p) const
    {
        const double c = std::cos(a), n = std::sin(a);
        return VPoint2D(s * (c * p.x - n * p.y) + tx, s * (n * p.x + c * p.y) + ty);
    }
};

// The frame's face rectangle, centre (125, 125), sides 150, carried by t.
void expect_carried_rect(const VRect& r, const Sim& t, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(r.inq_is_empty());
    const VPoint2D c = t(VPoint2D(125, 125));
    EXPECT_NEAR(r.center.x, c.x, 1e-9);
    EXPECT_NEAR(r.center.y, c.y, 1e-9);
    EXPECT_NEAR(r.width, 150 * t.s, 1e-9);
    EXPECT_NEAR(r.height, 150 * t.s, 1e-9);
    EXPECT_NEAR(std::remainder(r.angle - t.a, 2 * pi), 0.0, 1e-12);
}

// The frame's positions of each view: first and second landmark, the lower
// second one of the yaw_2 form, chin and forehead.
struct View {
    int k;
    double yaw_degrees;
    VPoint2D first, second, second_low, chin, forehead;
};
const View views[] = {
    {0, -50, {151, 95}, {112.6, 149.65}, {115, 159.65}, {112.6, 230}, {112.6, 35}},
    {1, -20, {159.5, 99.5}, {115, 147}, {115, 155}, {115, 230}, {115, 35}},
    {2, 0, {88, 101}, {162, 101}, {162, 101}, {125, 230}, {125, 35}},
    {3, 20, {90.5, 99.5}, {135, 147}, {135, 155}, {135, 250}, {135, 5}},
    {4, 50, {99, 95}, {137.4, 149.65}, {135, 159.65}, {137.4, 230}, {137.4, 35}},
};

double iou(const VRect& a, const VRect& b)
{
    auto poly = [](const VRect& r) {
        std::vector<cv::Point2f> out;
        for (const VPoint2D& p : r.inq_corners())
            out.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        std::vector<cv::Point2f> hull;
        cv::convexHull(out, hull);
        return hull;
    };
    std::vector<cv::Point2f> inter;
    const float common = cv::intersectConvexConvex(poly(a), poly(b), inter);
    const double union_area = a.width * a.height + b.width * b.height - common;
    return union_area > 0 ? common / union_area : 0.0;
}

}  // namespace

TEST(VFaceRectFromPointsTest, ViewIndexOfAYaw)
{
    struct Case {
        double degrees;
        int k;
    };
    // 35 itself belongs to view 3 as -35 belongs to view 1.
    const Case cases[] = {{90, 4},  {35.001, 4}, {35, 3},    {20, 3},     {14, 3},   {13.999, 2}, {0, 2},
                          {-14, 2}, {-14.001, 1}, {-35, 1}, {-35.001, 0}, {-90, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(VFaceRectFromPoints::calculate_stasm_model_index(c.degrees * degree), c.k) << c.degrees;
}

TEST(VFaceRectFromPointsTest, ViewIndexOfFivePoints)
{
    const VPoint2D e1(-1, 0), e2(1, 0), nose(0, 0.7), m1(-0.6, 1.4), m2(0.6, 1.4), none;
    EXPECT_EQ(VFaceRectFromPoints::calculate_stasm_model_index(e1, e2, nose, m1, m2), 2);
    // A nose towards +x turns the view up, towards -x down, as the yaw says.
    for (double nose_x : {-0.9, -0.5, 0.5, 0.9}) {
        const VPoint2D n(nose_x, 0.7);
        const int k = VFaceRectFromPoints::calculate_stasm_model_index(e1, e2, n, m1, m2);
        EXPECT_EQ(k, VFaceRectFromPoints::calculate_stasm_model_index(
                         VFacePoseFromPoints::yaw_from_five_points(e1, e2, n, m1, m2)));
        if (nose_x > 0)
            EXPECT_GT(k, 2) << nose_x;
        else
            EXPECT_LT(k, 2) << nose_x;
    }
    EXPECT_EQ(VFaceRectFromPoints::calculate_stasm_model_index(none, e2, nose, m1, m2), 0);
    EXPECT_EQ(VFaceRectFromPoints::calculate_stasm_model_index(none, none, nose, m1, m2), -1);
    EXPECT_EQ(VFaceRectFromPoints::calculate_stasm_model_index(e1, none, nose, m1, m2), 4);
    EXPECT_EQ(VFaceRectFromPoints::calculate_stasm_model_index(e1, e2, none, m1, m2), -1);
    EXPECT_EQ(VFaceRectFromPoints::calculate_stasm_model_index(e1, e2, nose, none, m2), -1);
    EXPECT_EQ(VFaceRectFromPoints::calculate_stasm_model_index(e1, e2, nose, m1, none), -1);
}

TEST(VFaceRectFromPointsTest, TwoPointFormsPerView)
{
    const Sim t{1.7, 0.3, 400, 250};
    for (const View& v : views) {
        SCOPED_TRACE(v.k);
        const double yaw = v.yaw_degrees * degree;
        ASSERT_EQ(VFaceRectFromPoints::calculate_stasm_model_index(yaw), v.k);
        // The landmarks of the view land on its frame positions; the third is far off.
        VPoint2D a(-1e4, -1e4), b(-1e4, -1e4), c(-1e4, -1e4);
        if (v.k == 2) {
            a = t(v.first);
            b = t(v.second);
        } else if (v.k > 2) {
            a = t(v.first);
            c = t(v.second);
        } else {
            b = t(v.first);
            c = t(v.second);
        }
        expect_carried_rect(VFaceRectFromPoints::face_rect_from_points_yaw(a, b, c, yaw), t, "yaw");
        if (v.k == 2)
            expect_carried_rect(VFaceRectFromPoints::face_rect_from_points_yaw_2(a, b, c, yaw), t, "yaw_2");
        else {
            // The turned views' second landmark is c, placed on the lower position.
            expect_carried_rect(VFaceRectFromPoints::face_rect_from_points_yaw_2(a, b, t(v.second_low), yaw), t,
                                "yaw_2");
        }
        // A missing landmark of the pair gives an empty rectangle.
        const VPoint2D unset;
        const VRect missing = v.k == 2 ? VFaceRectFromPoints::face_rect_from_points_yaw(a, unset, c, yaw)
                                       : VFaceRectFromPoints::face_rect_from_points_yaw(a, b, unset, yaw);
        EXPECT_TRUE(missing.inq_is_empty());
    }
}

TEST(VFaceRectFromPointsTest, FrontalEyeCornersFixTheRectangle)
{
    // Eyes 74 * 1.25 apart along a line turned by 0.2: the rectangle is 150 * 1.25
    // wide, turned by 0.2, and the corners sit at (88, 101) and (162, 101) of its frame.
    const Sim t{1.25, 0.2, 310, 190};
    const VPoint2D e1 = t(VPoint2D(88, 101)), e2 = t(VPoint2D(162, 101));
    const VPoint2D nose = t(VPoint2D(125, 140)), m1 = t(VPoint2D(100, 170)), m2 = t(VPoint2D(150, 170)),
                   lip = t(VPoint2D(125, 160));
    const VRect r = VFaceRectFromPoints::face_rect_from_points(e1, e2, nose, m1, m2, lip, VPoint2D(), VPoint2D());
    expect_carried_rect(r, t, "frontal");
    EXPECT_NEAR(r.width, 150.0 / 74.0 * e1.inq_dist(e2), 1e-9);

    // With chin and forehead as well, on their frame positions: the four-pair fit is exact too.
    const VRect r4 = VFaceRectFromPoints::face_rect_from_points(e1, e2, nose, m1, m2, lip, t(VPoint2D(125, 230)),
                                                                t(VPoint2D(125, 35)));
    expect_carried_rect(r4, t, "frontal with extent");
    // Only one of them set: two pairs, the extent ignored.
    const VRect r1 = VFaceRectFromPoints::face_rect_from_points(e1, e2, nose, m1, m2, lip, VPoint2D(9e3, 9e3),
                                                                VPoint2D());
    expect_carried_rect(r1, t, "one extent point");

    // The 77- and 49-point forms pick the same points.
    VPoint2DVec internal(77), external(49);
    const VPoint2D pts[] = {e1, e2, nose, m1, m2, lip, t(VPoint2D(125, 230)), t(VPoint2D(125, 35))};
    const int in_idx[] = {34, 44, 52, 59, 65, 62, 6, 14};
    const int ex_idx[] = {0, 6, 22, 23, 24, 25, 37, 40};
    for (int i = 0; i < 8; ++i) {
        internal[in_idx[i]] = pts[i];
        external[ex_idx[i]] = pts[i];
    }
    expect_carried_rect(VFaceRectFromPoints::face_rect_from_points(internal, true, false), t, "internal");
    expect_carried_rect(VFaceRectFromPoints::face_rect_from_points(internal, true, true), t, "internal, extent");
    expect_carried_rect(VFaceRectFromPoints::face_rect_from_points(external, false, false), t, "external");
    expect_carried_rect(VFaceRectFromPoints::face_rect_from_points(external, false, true), t, "external, extent");

    // A chin off its frame position moves the four-pair rectangle but not the two-pair one.
    external[37] = t(VPoint2D(125, 260));
    const VRect moved = VFaceRectFromPoints::face_rect_from_points(external, false, true);
    EXPECT_GT(moved.height, r.height + 1.0);
    expect_carried_rect(VFaceRectFromPoints::face_rect_from_points(external, false, false), t, "chin ignored");
}

TEST(VFaceRectFromPointsTest, MissingPointsGiveEmptyRectangles)
{
    VPoint2DVec external(49);
    const VPoint2D base[] = {{-1, 0}, {1, 0}, {0, 0.7}, {-0.6, 1.4}, {0.6, 1.4}, {0, 1.3}};
    const int ex_idx[] = {0, 6, 22, 23, 24, 25};
    // Frontal, turned either way.
    for (double nose_x : {0.0, 0.5, -0.5}) {
        for (int i = 0; i < 6; ++i)
            external[ex_idx[i]] = base[i] * 100.0;
        external[22] = VPoint2D(nose_x * 100, 70);
        EXPECT_FALSE(VFaceRectFromPoints::face_rect_from_points(external, false, false).inq_is_empty());
        external[25] = VPoint2D();
        EXPECT_TRUE(VFaceRectFromPoints::face_rect_from_points(external, false, false).inq_is_empty()) << nose_x;
        EXPECT_TRUE(VFaceRectFromPoints::face_rect_from_points(external, false, true).inq_is_empty()) << nose_x;
    }
    visiontest::Messages messages;
    EXPECT_TRUE(VFaceRectFromPoints::face_rect_from_points(VPoint2DVec(30), false, false).inq_is_empty());
    EXPECT_TRUE(VFaceRectFromPoints::face_rect_from_points(VPoint2DVec(49), true, false).inq_is_empty());
    EXPECT_EQ(messages.count(), 2u);
}

TEST(VFaceRectFromPointsTest, RealFacesAgainstDlibsDetector)
{
    KYTEST_REQUIRE(kytest_dlib::predictor_installed(), "dlib's shape predictor (libdlib-data) is not installed");
    const std::string html = KY_OPENCV_HTML;
    KYTEST_REQUIRE(!html.empty(), "opencv-doc's HTML pictures are not installed");
    for (const std::string& path : {visiontest::skimage_sample("astronaut.png"), html + "/face_swapped.jpg",
                                    html + "/faceDetection.png", html + "/julia_facedetect_sample.jpg"}) {
        SCOPED_TRACE(path);
        const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        ASSERT_FALSE(bgr.empty());
        const std::vector<kytest_dlib::DlibFace> faces = kytest_dlib::faces(bgr);
        ASSERT_FALSE(faces.empty());
        for (const kytest_dlib::DlibFace& f : faces) {
            VPoint2DVec external;
            for (int e = 0; e < 49; ++e) {
                const int k = VFaceFeatures::ibug_to_internal_index(e);
                external.push_back(k < 0 ? VPoint2D() : f.points[k]);
            }
            const VRect ours = VFaceRectFromPoints::face_rect_from_points(external, false, false);
            const VRect box(VPoint2D(f.box.left(), f.box.top()), VPoint2D(f.box.right() + 1, f.box.bottom() + 1));
            const double overlap = iou(ours, box);
            std::printf("face at (%ld, %ld): IoU %.3f with dlib's box\n", f.box.left(), f.box.top(), overlap);
            EXPECT_GE(overlap, 0.5);
        }
    }
}
