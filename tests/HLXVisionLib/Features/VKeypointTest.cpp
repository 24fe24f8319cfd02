/*
 * Checks how VKeypoint keeps its set flag and fields, and how other types read it. The tests
 * follow values from construction and copying, through a round trip with cv::KeyPoint, to the
 * point list, the rectangle filter and a similarity transform. OpenCV serves as the reference: ORB
 * supplies real keypoints and pointPolygonTest decides which of them lie inside a rectangle. The
 * tests share no state; the one on real keypoints needs a sample picture.
 */
#include "HLXVisionLib/Features/VKeypoint.h"

#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

using namespace HLXVisionLib;

// The default keypoint is unset; every other way of making one sets it.
TEST(VKeypointTest, SetFlagAndFields)
{
    const VKeypoint d;
    EXPECT_FALSE(d.inq_is_set());
    EXPECT_EQ(d.x, 0.0);
    EXPECT_EQ(d.size, 0.0);
    EXPECT_EQ(d.angle, 0.0);
    EXPECT_EQ(d.response, 0.0);
    EXPECT_EQ(d.octave, 0);

    // The source d is unset, yet its copy counts as set: copying does not carry the flag across,
    // so a defaulted copy constructor would break this.
    const VKeypoint copy(d);
    EXPECT_TRUE(copy.inq_is_set());
    // Starts with non-zero fields, so that the zeros read after the assignment must have come from
    // d.
    VKeypoint assigned(VPoint2D(1, 2), 0.5, 3, 4, 1);
    assigned = d;
    EXPECT_TRUE(assigned.inq_is_set());
    EXPECT_EQ(assigned.x, 0.0);
    EXPECT_EQ(assigned.size, 0.0);

    // The point's own flag does not matter.
    const VKeypoint k(VPoint2D(3.5, -2.25, false), 0.75, 9.0, 123.0, 2);
    EXPECT_TRUE(k.inq_is_set());
    EXPECT_EQ(k.x, 3.5);
    EXPECT_EQ(k.y, -2.25);
    EXPECT_EQ(k.response, 0.75);
    EXPECT_EQ(k.size, 9.0);
    EXPECT_EQ(k.angle, 123.0);
    EXPECT_EQ(k.octave, 2);
    VKeypoint s;
    s.set(k);
    EXPECT_TRUE(s.inq_is_set());
    EXPECT_EQ(s.angle, 123.0);
    EXPECT_EQ(s.octave, 2);
}

// OpenCV's keypoints of a real picture convert both ways, narrowing to
// single precision; the positions come out as set points in order.
TEST(VKeypointTest, OpenCVKeypointsOfARealPicture)
{
    const std::string path = visiontest::opencv_sample("basketball1.png");
    const cv::Mat img = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    // A missing sample and a file imread cannot decode both give an empty Mat, so this one check
    // covers both before the detector runs.
    KYTEST_REQUIRE(!img.empty(), "opencv-doc's basketball1.png is not installed");
    std::vector<cv::KeyPoint> found;
    cv::ORB::create(50)->detect(img, found);
    // Without enough keypoints the loops below would pass while comparing next to nothing.
    ASSERT_GT(found.size(), 10u);
    std::vector<VKeypoint> keys;
    for (const cv::KeyPoint& f : found) {
        // 17 differs from OpenCV's default class_id of -1, so the -1 expected after the round trip
        // shows that VKeypoint does not carry this field.
        cv::KeyPoint c = f;
        c.class_id = 17;
        keys.emplace_back(c);
    }
    for (size_t i = 0; i < found.size(); ++i) {
        // Exact comparison is right here: every float widens to double without loss, and narrowing
        // it again gives the same float.
        EXPECT_EQ(keys[i].x, static_cast<double>(found[i].pt.x));
        EXPECT_EQ(keys[i].size, static_cast<double>(found[i].size));
        EXPECT_EQ(keys[i].angle, static_cast<double>(found[i].angle));
        EXPECT_EQ(keys[i].response, static_cast<double>(found[i].response));
        EXPECT_EQ(keys[i].octave, found[i].octave);
        const cv::KeyPoint back = keys[i].to_cv_keypoint();
        EXPECT_EQ(back.pt, found[i].pt);
        EXPECT_EQ(back.size, found[i].size);
        EXPECT_EQ(back.angle, found[i].angle);
        EXPECT_EQ(back.response, found[i].response);
        EXPECT_EQ(back.octave, found[i].octave);
        EXPECT_EQ(back.class_id, -1);
    }
    const std::vector<VPoint2D> p = VPoint2D::from_keypoint_vector(keys);
    ASSERT_EQ(p.size(), found.size());
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_TRUE(p[i].inq_is_set());
        EXPECT_EQ(p[i].x, static_cast<double>(found[i].pt.x));
        EXPECT_EQ(p[i].y, static_cast<double>(found[i].pt.y));
    }
    EXPECT_TRUE(VPoint2D::from_keypoint_vector({}).empty());

    // The keypoints inside a turned rectangle, in order, as OpenCV's
    // polygon test of its corners picks them.
    const VRect turned(VPoint2D(img.cols / 2.0, img.rows / 2.0), img.cols * 0.6, img.rows * 0.4, 0.5);
    std::vector<cv::Point2f> outline;
    // pointPolygonTest takes single-precision contours, hence the narrowing of the corners.
    for (const VPoint2D& c : turned.inq_corners())
        outline.emplace_back(static_cast<float>(c.x), static_cast<float>(c.y));
    const std::vector<VKeypoint> in = VKeypoint::inq_keypoints_in_rect(keys, turned);
    std::vector<size_t> expected;
    for (size_t i = 0; i < found.size(); ++i) {
        // With measureDist false the result is 1 inside, 0 on the edge and -1 outside, so >= 0
        // counts the edge as inside.
        EXPECT_EQ(keys[i].inq_in_rect(turned), cv::pointPolygonTest(outline, found[i].pt, false) >= 0);
        if (cv::pointPolygonTest(outline, found[i].pt, false) >= 0)
            expected.push_back(i);
    }
    // Some but not all keypoints must be inside, or a filter that keeps everything or nothing
    // could pass.
    ASSERT_GT(expected.size(), 0u);
    ASSERT_LT(expected.size(), found.size());
    ASSERT_EQ(in.size(), expected.size());
    for (size_t j = 0; j < in.size(); ++j)
        EXPECT_EQ(in[j].x, keys[expected[j]].x);
}

// Points and point vectors read the keypoints' positions as set points; the
// similarity maps the position (scale 2, a quarter turn, shift (3, -1)) and
// copies the rest.
TEST(VKeypointTest, PointsAndSimilarityOfKeypoints)
{
    VKeypoint unset;
    unset.x = 4.5;
    unset.y = -7.25;
    unset.set_flag = false;
    const VPoint2D p(unset);
    EXPECT_TRUE(p.inq_is_set());
    EXPECT_EQ(p.x, 4.5);
    EXPECT_EQ(p.y, -7.25);

    std::vector<VKeypoint> keys = {unset, VKeypoint(VPoint2D(1, 2), 0.5, 8, 30, 1)};
    const VPoint2DVec vec(keys);
    ASSERT_EQ(vec.inq_no_points(), 2u);
    EXPECT_TRUE(vec.inq(0).inq_is_set());
    EXPECT_EQ(vec.inq(0).x, 4.5);
    EXPECT_EQ(vec.inq(1).y, 2.0);

    const VTransform2DSim t(M_PI / 2, 2.0, 3.0, -1.0);
    const VKeypoint mapped = t * keys[1];
    // Against the rotation written out: 2 * R(90 deg) * (1, 2) + (3, -1).
    const double c = std::cos(M_PI / 2), s = std::sin(M_PI / 2);
    // By hand: the cosine is about 0 and the sine 1, so x = 2 * (0 - 2) + 3 = -1 and y = 2 * (1 +
    // 0) - 1 = 1. The cosine is not exactly 0 in floating point, hence the tolerance.
    EXPECT_NEAR(mapped.x, 2 * (c * 1 - s * 2) + 3, 1e-12);
    EXPECT_NEAR(mapped.y, 2 * (s * 1 + c * 2) - 1, 1e-12);
    // The size stays 8 although the scale is 2, and the angle stays 30 despite the quarter turn.
    EXPECT_EQ(mapped.size, 8.0);
    EXPECT_EQ(mapped.angle, 30.0);
    EXPECT_EQ(mapped.response, 0.5);
    EXPECT_EQ(mapped.octave, 1);
    // Uses unset itself rather than its copy in keys, because a copy would already be set.
    EXPECT_TRUE((t * unset).inq_is_set());
}
