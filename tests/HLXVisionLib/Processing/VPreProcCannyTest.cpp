// Canny edge maps against OpenCV's Canny on messi5.jpg (opencv-doc): grey
// arrays go in as they are, colour arrays through the grey conversion
// floor(0.2989 R + 0.587 G + 0.114 B) computed here pixel by pixel.
#include "HLXVisionLib/Processing/VPreProcCanny.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Both picture tests require this path to be non-empty before they read the file, so a machine
// without the sample is told apart from a file that does not decode.
std::string messi()
{
    return visiontest::opencv_sample("messi5.jpg");
}

VArray to_array(const cv::Mat& m)
{
    VArray a;
    a.from_cv_mat(m);
    return a;
}

// Element-wise equality of a one-layer array with an 8-bit matrix; the
// number of differing pixels.
int differences(const VArray& a, const cv::Mat& m)
{
    // A shape mismatch gives -1, which fails both the checks for 0 and the check for more than 0,
    // so an empty result from the detector cannot pass as a match.
    if (a.inq_no_rows() != unsigned(m.rows) || a.inq_no_cols() != unsigned(m.cols) || a.inq_no_layers() != 1)
        return -1;
    int n = 0;
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            n += a.inq_new(r, c) != m.at<unsigned char>(r, c);
    return n;
}

int edge_pixels(const cv::Mat& m)
{
    return cv::countNonZero(m);
}

}  // namespace

TEST(VPreProcCannyTest, SettingsOfTheConstructors)
{
    const VPreProcCanny d;
    EXPECT_EQ(d.inq_low_threshold(), 30);
    EXPECT_EQ(d.inq_ratio(), 3);
    EXPECT_EQ(d.inq_aperture_size(), 3);
    VPreProcCanny c(50);
    EXPECT_EQ(c.inq_low_threshold(), 50);
    EXPECT_EQ(c.inq_ratio(), 3);
    EXPECT_EQ(c.inq_aperture_size(), 3);
    c.set_ratio(2);
    EXPECT_EQ(c.inq_ratio(), 2);
}

TEST(VPreProcCannyTest, GreyPictureMatchesOpenCV)
{
    KYTEST_REQUIRE(!(messi().empty()), "opencv-doc is not installed");
    const cv::Mat grey = cv::imread(messi(), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(grey.empty());
    const VArray image = to_array(grey);
    ASSERT_EQ(image.inq_no_layers(), 1u);

    struct Case {
        int low, ratio, aperture;
    };
    // The upper threshold is low times ratio: {200, 3, 7} asks OpenCV for 200 and 600. The
    // apertures 3, 5 and 7 are all covered.
    for (const Case& k : {Case{50, 3, 3}, Case{20, 3, 3}, Case{5, 2, 3}, Case{40, 2, 5}, Case{200, 3, 7}}) {
        SCOPED_TRACE(testing::Message() << k.low << " " << k.ratio << " " << k.aperture);
        cv::Mat expected;
        // The last argument false selects the gradient magnitude |dx| + |dy| instead of the square
        // root of the squares; with true the edges could differ from the detector's.
        cv::Canny(grey, expected, k.low, k.low * k.ratio, k.aperture, false);
        // An expected map without edges would agree with a detector that finds nothing, so a
        // minimum number of edge pixels is asked for first.
        ASSERT_GT(edge_pixels(expected), 100);
        VPreProcCanny canny(k.low);
        canny.set_ratio(k.ratio);
        canny.set_aperture_size(k.aperture);
        EXPECT_EQ(differences(canny.run(image), expected), 0);
        EXPECT_EQ(differences(VPreProcCanny::run_canny(image, k.low, k.ratio, k.aperture), expected), 0);
    }
    // Built with 50 the detector uses 50 and 150: not 50 and 100.
    cv::Mat other;
    cv::Canny(grey, other, 50, 100, 3, false);
    EXPECT_GT(differences(VPreProcCanny(50).run(image), other), 0);
}

TEST(VPreProcCannyTest, ColourPictureGoesThroughTheGreyConversion)
{
    KYTEST_REQUIRE(!(messi().empty()), "opencv-doc is not installed");
    const cv::Mat bgr = cv::imread(messi(), cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const VArray image = to_array(bgr);
    ASSERT_EQ(image.inq_no_layers(), 3u);
    cv::Mat grey(bgr.rows, bgr.cols, CV_8UC1);
    for (int r = 0; r < bgr.rows; ++r)
        for (int c = 0; c < bgr.cols; ++c) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(r, c);
            // OpenCV stores blue, green, red, so p[2] is red. For blue 10, green 20, red 30 the
            // sum is 1.14 + 11.74 + 8.967 = 21.847 and floor gives 21, where rounding would give
            // 22.
            grey.at<unsigned char>(r, c) =
                static_cast<unsigned char>(std::floor(0.2989 * p[2] + 0.587 * p[1] + 0.114 * p[0]));
        }
    cv::Mat expected;
    cv::Canny(grey, expected, 30, 90, 3, false);
    ASSERT_GT(edge_pixels(expected), 100);
    EXPECT_EQ(differences(VPreProcCanny().run(image), expected), 0);
}

TEST(VPreProcCannyTest, UnusableInputWarnsAndGivesNothing)
{
    VArray two(8, 8, 2);
    VArray grey(8, 8);
    // Columns 0 to 3 become 0 and columns 4 to 7 become 200: i = 11 has 11 % 8 = 3 and gives 0, i
    // = 12 gives 200.
    for (unsigned i = 0; i < 64; ++i)
        grey.inq_data_ptr()[i] = (i % 8) < 4 ? 0.0 : 200.0;
    struct Case {
        const VArray* image;
        int aperture;
    };
    const VArray empty;
    // An empty image, two layers, an even aperture and the apertures 1 and 9 are refused; the last
    // three use the good array, so the aperture alone is at fault.
    for (const Case& k : {Case{&empty, 3}, Case{&two, 3}, Case{&grey, 4}, Case{&grey, 1}, Case{&grey, 9}}) {
        Messages log;
        EXPECT_TRUE(VPreProcCanny::run_canny(*k.image, 30, 3, k.aperture).inq_is_empty());
        EXPECT_EQ(log.count(), 1u);
    }
    // The step in the good array is found: one column of edge pixels.
    const VArray edges = VPreProcCanny::run_canny(grey, 30, 3, 3);
    ASSERT_EQ(edges.inq_no_elements(), 64u);
    EXPECT_GT(edges.inq_sum_all(), 0.0);
}
