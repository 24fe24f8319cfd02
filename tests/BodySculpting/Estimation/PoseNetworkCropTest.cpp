// The square a pose network sees: the map from picture to network input and
// back, and the resampled square against that map.
#include "BodySculpting/Estimation/PoseNetworkCrop.h"

#include <gtest/gtest.h>

#include <cmath>

using BodySculpting::PoseNetworkCrop;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

TEST(PoseNetworkCrop, MapsPicturePointsToTheInputAndBack)
{
    const struct
    {
        double cx, cy, side, angle;
    } crops[] = {{50, 40, 100, 0}, {10.5, 300, 37, 0.3}, {-20, 5, 800, -2.5}, {128, 128, 256, M_PI / 2}};
    for (const auto& c : crops) {
        const PoseNetworkCrop crop(VPoint2D(c.cx, c.cy), c.side, c.angle);
        // The centre goes to the input's centre, distances scale by size/side.
        const VPoint2D centre = crop.to_network_point(VPoint2D(c.cx, c.cy), 256);
        EXPECT_NEAR(centre.x, 128, 1e-9);
        EXPECT_NEAR(centre.y, 128, 1e-9);
        const VPoint2D p(c.cx + 13, c.cy - 7);
        const VPoint2D u = crop.to_network_point(p, 256);
        EXPECT_NEAR(std::hypot(u.x - 128, u.y - 128), std::hypot(13.0, 7.0) * 256 / c.side, 1e-9);
        const VPoint2D back = crop.to_picture(u, 256);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
    }
    // Turned a quarter counter-clockwise, the square's up is the picture's
    // left.
    const PoseNetworkCrop turned(VPoint2D(100, 100), 256, M_PI / 2);
    const VPoint2D left = turned.to_network_point(VPoint2D(90, 100), 256);
    EXPECT_NEAR(left.x, 128, 1e-9);
    EXPECT_NEAR(left.y, 118, 1e-9);
    EXPECT_TRUE(PoseNetworkCrop::s_whole(640, 480).inq_is_valid());
    EXPECT_EQ(PoseNetworkCrop::s_whole(640, 480).inq_side(), 640);
    EXPECT_FALSE(PoseNetworkCrop(VPoint2D(0, 0), 0).inq_is_valid());
    EXPECT_FALSE(PoseNetworkCrop(VPoint2D(0, 0), std::nan("")).inq_is_valid());
}

// One bright pixel lands in the square where the point map puts its
// centre, for gray, RGB and RGBA pictures and turned squares.
TEST(PoseNetworkCrop, CutPutsEachPixelWhereThePointMapSays)
{
    for (unsigned layers : {1u, 3u, 4u})
        for (double angle : {0.0, 0.7, M_PI / 2, -2.0}) {
            SCOPED_TRACE(angle);
            VImage picture;
            ASSERT_TRUE(picture.zeros(120, 160, layers));
            for (unsigned l = 0; l < layers; ++l)
                *picture.inq_data_ptr(37, 101, l) = 255;
            const PoseNetworkCrop crop(VPoint2D(90, 50), 120, angle);
            const cv::Mat square = crop.cut(picture, 120);
            ASSERT_EQ(square.type(), CV_8UC3);
            ASSERT_EQ(square.rows, 120);
            cv::Point at;
            double best = 0;
            cv::Mat first;
            cv::extractChannel(square, first, 0);
            cv::minMaxLoc(first, nullptr, &best, nullptr, &at);
            const VPoint2D expected = crop.to_network_point(VPoint2D(101.5, 37.5), 120);
            EXPECT_NEAR(at.x + 0.5, expected.x, 0.71);
            EXPECT_NEAR(at.y + 0.5, expected.y, 0.71);
            EXPECT_GT(best, 60);
        }
    EXPECT_TRUE(PoseNetworkCrop(VPoint2D(0, 0), 0).cut(VImage(10, 10, 3), 32).empty());
    EXPECT_TRUE(PoseNetworkCrop(VPoint2D(5, 5), 10).cut(VImage(), 32).empty());
    EXPECT_TRUE(PoseNetworkCrop(VPoint2D(5, 5), 10).cut(VImage(10, 10, 2), 32).empty());
}

// A map laid back over the picture and cut again is the map (inside).
TEST(PoseNetworkCrop, PutBackIsTheInverseOfTheCut)
{
    const PoseNetworkCrop crop(VPoint2D(60, 70), 64, 0.4);
    cv::Mat map(64, 64, CV_32F);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            map.at<float>(r, c) = float(r + 2 * c);
    const cv::Mat back = crop.put_back(map, 200, 150);
    ASSERT_EQ(back.rows, 150);
    ASSERT_EQ(back.cols, 200);
    EXPECT_EQ(back.at<float>(0, 199), 0.0f);
    // A picture point's value is the map at the point's input position.
    for (const VPoint2D p : {VPoint2D(60.5, 70.5), VPoint2D(50.5, 60.5), VPoint2D(75.5, 80.5)}) {
        const VPoint2D u = crop.to_network_point(p, 64);
        const float expected = float((u.y - 0.5) + 2 * (u.x - 0.5));
        EXPECT_NEAR(back.at<float>(int(p.y), int(p.x)), expected, 0.05) << p.x << " " << p.y;
    }
}
