// The edge-strength map: its derivatives against OpenCV's Sobel (ksize 3,
// zero border) on camera.png, the whole-map strengths against numpy's
// |gx cos a + gy sin a|, point queries (bilinear, truncation to the pixel,
// outside), the zero-padded uniform picture, the step edge and the scaled
// map.
#include "HLXVisionLib/Processing/VEdgeMap.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

VImage from_mat(const cv::Mat& grey)
{
    VImage im(static_cast<unsigned int>(grey.rows), static_cast<unsigned int>(grey.cols));
    for (int r = 0; r < grey.rows; ++r)
        for (int c = 0; c < grey.cols; ++c)
            im.inq_data_ptr()[r * grey.cols + c] = grey.at<unsigned char>(r, c);
    return im;
}

VArray from_mat64(const cv::Mat& m)
{
    VArray a(static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols));
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            *a.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c)) = m.at<double>(r, c);
    return a;
}

}  // namespace

TEST(VEdgeMap, CameraDerivativesAndStrengthsAgainstOpenCVAndNumpy)
{
    const std::string path = visiontest::skimage_sample("camera.png");
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    KYTEST_REQUIRE(!full.empty(), "python3-skimage's camera.png is not installed");
    const cv::Mat grey = full(cv::Rect(100, 40, 160, 120)).clone();
    VEdgeMap edges;
    EXPECT_TRUE(edges.inq_is_valid());
    edges.set_image(from_mat(grey), 1.0);
    cv::Mat sx, sy;
    cv::Sobel(grey, sx, CV_64F, 1, 0, 3, 1.0, 0.0, cv::BORDER_CONSTANT);
    cv::Sobel(grey, sy, CV_64F, 0, 1, 3, 1.0, 0.0, cv::BORDER_CONSTANT);
    ASSERT_EQ(edges.inq_gx().inq_no_rows(), 120u);
    ASSERT_EQ(edges.inq_gx().inq_no_cols(), 160u);
    for (int r = 0; r < grey.rows; ++r)
        for (int c = 0; c < grey.cols; ++c) {
            ASSERT_EQ(*edges.inq_gx().inq_data_ptr(r, c), sx.at<double>(r, c)) << r << " " << c;
            ASSERT_EQ(*edges.inq_gy().inq_data_ptr(r, c), sy.at<double>(r, c)) << r << " " << c;
        }

    // A colour picture goes through grey first.
    VImage colour(120, 160, 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int i = 0; i < 120 * 160; ++i)
            colour.inq_data_ptr()[l * 120 * 160 + i] = grey.data[i];
    VEdgeMap from_colour;
    from_colour.set_image(colour, 1.0);
    const VImage colour_grey = colour.inq_rgb_to_gray();
    cv::Mat gx_colour;
    cv::Sobel(cv::Mat(120, 160, CV_8UC1, colour_grey.inq_data_ptr()), gx_colour, CV_64F, 1, 0, 3, 1.0, 0.0,
              cv::BORDER_CONSTANT);
    EXPECT_EQ(*from_colour.inq_gx().inq_data_ptr(50, 60), gx_colour.at<double>(50, 60));

    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const std::vector<VPoint2D> directions = {VPoint2D(1, 0), VPoint2D(0.3, -0.8), VPoint2D(-1, 2), VPoint2D(0, 1)};
    std::vector<VArray> ours;
    VArray angles(1, static_cast<unsigned int>(directions.size()));
    for (size_t k = 0; k < directions.size(); ++k) {
        angles.inq_data_ptr()[k] = std::atan2(directions[k].y, directions[k].x);
        visiontest::Messages messages;
        ours.push_back(edges.inq_edge_strength(directions[k]));
        char text[64];
        std::snprintf(text, sizeof text, "Angle from horz change = %f\n", angles.inq_data_ptr()[k]);
        EXPECT_TRUE(messages.has(text)) << text;
    }
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
gx, gy, a = A[0], A[1], A[2][0]
for t in a:
    out(np.abs(gx * np.cos(t) + gy * np.sin(t)))
)",
                                                            {from_mat64(sx), from_mat64(sy), angles});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), directions.size());

    // The derivatives as numpy's direct 3 x 3 sums over the zero-padded
    // crop, value for value.
    cv::Mat grey64;
    grey.convertTo(grey64, CV_64F);
    const arraytest::NumpyResult direct = arraytest::numpy_run(R"(
g = np.pad(A[0], 1)
h, w = A[0].shape
win = lambda dr, dc: g[1 + dr:1 + dr + h, 1 + dc:1 + dc + w]
out(win(-1, 1) + 2 * win(0, 1) + win(1, 1) - win(-1, -1) - 2 * win(0, -1) - win(1, -1))
out(win(1, -1) + 2 * win(1, 0) + win(1, 1) - win(-1, -1) - 2 * win(-1, 0) - win(-1, 1))
)",
                                                               {from_mat64(grey64)});
    ASSERT_TRUE(direct.ok) << direct.error;
    ASSERT_EQ(direct.rows.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const VArray& mine = k == 0 ? edges.inq_gx() : edges.inq_gy();
        ASSERT_EQ(direct.rows[k].size(), mine.inq_no_elements());
        for (size_t i = 0; i < direct.rows[k].size(); ++i)
            ASSERT_EQ(mine.inq_data_ptr()[i], direct.rows[k][i]) << k << " " << i;
    }
    for (size_t k = 0; k < directions.size(); ++k) {
        ASSERT_EQ(ref.rows[k].size(), ours[k].inq_no_elements());
        double worst = 0.0;
        for (size_t i = 0; i < ref.rows[k].size(); ++i)
            worst = std::max(worst, std::fabs(ours[k].inq_data_ptr()[i] - ref.rows[k][i]));
        EXPECT_LE(worst, 1e-9) << k;
    }

    // Point queries: at a pixel the map's value, between pixels the formula
    // on bilinear gx and gy.
    for (const VPoint2D& p : {VPoint2D(37, 51), VPoint2D(80.25, 20.5), VPoint2D(12.7, 99.1)}) {
        const double t = 0.7;
        const int r0 = static_cast<int>(p.y), c0 = static_cast<int>(p.x);
        const double fy = p.y - r0, fx = p.x - c0;
        auto bilin = [&](const cv::Mat& m) {
            return (1 - fy) * ((1 - fx) * m.at<double>(r0, c0) + fx * m.at<double>(r0, c0 + 1)) +
                   fy * ((1 - fx) * m.at<double>(r0 + 1, c0) + fx * m.at<double>(r0 + 1, c0 + 1));
        };
        EXPECT_NEAR(edges.inq_edge_strength(p, t), std::fabs(bilin(sx) * std::cos(t) + bilin(sy) * std::sin(t)),
                    1e-7)
            << p.x << " " << p.y;
        EXPECT_NEAR(edges.inq_edge_strength(p, VPoint2D(std::cos(t), std::sin(t)) * 3.0), edges.inq_edge_strength(p, t),
                    1e-9);
    }
}

TEST(VEdgeMap, StepEdgeUniformPictureAndTheBorder)
{
    // A vertical step from 0 (columns 0-4) to 100 (columns 5-9).
    VImage step(8, 10);
    for (unsigned int r = 0; r < 8; ++r)
        for (unsigned int c = 5; c < 10; ++c)
            step.inq_data_ptr()[r * 10 + c] = 100;
    VEdgeMap edges;
    edges.set_image(step, 1.0);
    for (unsigned int c : {4u, 5u}) {
        EXPECT_EQ(*edges.inq_gx().inq_data_ptr(3, c), 400.0);
        EXPECT_EQ(*edges.inq_gy().inq_data_ptr(3, c), 0.0);
        EXPECT_NEAR(edges.inq_edge_strength(VPoint2D(c, 3), 0.0), 400.0, 1e-6);
        EXPECT_NEAR(edges.inq_edge_strength(VPoint2D(c, 3), M_PI), 400.0, 1e-6);
        EXPECT_NEAR(edges.inq_edge_strength(VPoint2D(c, 3), M_PI / 2), 400.0 * std::cos(M_PI / 2), 1e-6);
    }
    // Flat: a = b = 0 gives 0 across every direction.
    EXPECT_EQ(edges.inq_edge_strength(VPoint2D(1, 3), 0.3), 0.0);

    // The truncation to the pixel: -0.5 is column 0 (inside), -1.2 outside,
    // as are points past the last row or column and points not finite.
    VImage uniform(6, 7);
    for (unsigned int i = 0; i < 42; ++i)
        uniform.inq_data_ptr()[i] = 10;
    VEdgeMap flat;
    flat.set_image(uniform, 1.0);
    EXPECT_NEAR(flat.inq_edge_strength(VPoint2D(-0.5, 3), 0.0), 40.0, 1e-6);
    EXPECT_EQ(flat.inq_edge_strength(VPoint2D(-1.2, 3), 0.0), 0.0);
    EXPECT_EQ(flat.inq_edge_strength(VPoint2D(7.0, 3), 0.0), 0.0);
    EXPECT_EQ(flat.inq_edge_strength(VPoint2D(3, 6.0), 0.0), 0.0);
    EXPECT_EQ(flat.inq_edge_strength(VPoint2D(std::nan(""), 3), 0.0), 0.0);
    EXPECT_EQ(flat.inq_edge_strength(VPoint2D(1e300, 3), 0.0), 0.0);
    // The zero padding: 4v in column 0, -4v in the last, 3v and -3v in the
    // corners, 0 between.
    for (unsigned int r = 0; r < 6; ++r) {
        const double edge = (r == 0 || r == 5) ? 30.0 : 40.0;
        EXPECT_EQ(*flat.inq_gx().inq_data_ptr(r, 0), edge) << r;
        EXPECT_EQ(*flat.inq_gx().inq_data_ptr(r, 6), -edge) << r;
        for (unsigned int c = 1; c < 6; ++c)
            EXPECT_EQ(*flat.inq_gx().inq_data_ptr(r, c), 0.0) << r << " " << c;
    }

    // Nothing built: every point is outside.
    VEdgeMap empty;
    EXPECT_EQ(empty.inq_edge_strength(VPoint2D(0, 0), 0.0), 0.0);
    EXPECT_TRUE(empty.inq_edge_strength(VPoint2D(1, 0)).inq_is_empty());
    // A picture of two layers warns in the grey conversion: empty maps.
    {
        visiontest::Messages messages;
        VEdgeMap two;
        two.set_image(VImage(4, 4, 2), 1.0);
        EXPECT_TRUE(two.inq_gx().inq_is_empty());
        EXPECT_EQ(two.inq_edge_strength(VPoint2D(1, 1), 0.0), 0.0);
        EXPECT_GE(messages.count(), 1u);
    }
}

TEST(VEdgeMap, ScaledMapsTakeImageCoordinates)
{
    // A 200 x 100 picture with a vertical step at column 100.
    VImage step(100, 200);
    for (unsigned int r = 0; r < 100; ++r)
        for (unsigned int c = 100; c < 200; ++c)
            step.inq_data_ptr()[r * 200 + c] = 200;
    VEdgeMap edges;
    edges.set_image(step, 2.0);
    EXPECT_EQ(edges.inq_gx().inq_no_cols(), 100u);
    EXPECT_EQ(edges.inq_gx().inq_no_rows(), 50u);
    // The step lands on map column 50: strong there in image coordinates
    // (100, 50), nothing at (40, 50), and outside past image column 200.
    EXPECT_GT(edges.inq_edge_strength(VPoint2D(100, 50), 0.0), 200.0);
    EXPECT_EQ(edges.inq_edge_strength(VPoint2D(40, 50), 0.0), 0.0);
    EXPECT_EQ(edges.inq_edge_strength(VPoint2D(100, 50), M_PI / 2) < 1e-6, true);
    EXPECT_EQ(edges.inq_edge_strength(VPoint2D(201, 50), 0.0), 0.0);
    // Scale 1 afterwards keeps the transform: the maps stay half size.
    edges.set_image(step, 1.0);
    EXPECT_EQ(edges.inq_gx().inq_no_cols(), 100u);
    // A scale that is not a positive number warns and keeps it too.
    visiontest::Messages messages;
    edges.set_image(step, -1.0);
    EXPECT_EQ(messages.count(), 1u);
    EXPECT_EQ(edges.inq_gx().inq_no_cols(), 100u);
}
