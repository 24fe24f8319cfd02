// Colour-space conversion against OpenCV's cvtColor on messi5.jpg
// (opencv-doc) and on random pixels, the code table, and refused inputs.
#include "HLXVisionLib/Features/VColourConvert.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// An RGB picture: messi5.jpg when installed, else random pixels.
cv::Mat rgb_picture()
{
    // Stays empty both when the sample has no path and when the file can't be decoded, so the one
    // test for an empty matrix below covers both cases.
    cv::Mat rgb;
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    if (!path.empty()) {
        const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
        if (!bgr.empty())
            cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    }
    if (rgb.empty()) {
        rgb.create(60, 80, CV_8UC3);
        // The upper bound of randu is exclusive, so 256 is needed for the bytes to cover 0 .. 255.
        cv::randu(rgb, 0, 256);
    }
    return rgb;
}

// Channel k of pixel (r, c) of the expected matrix against layer k.
int differences(const VArray& a, const cv::Mat& expected)
{
    // A shape mismatch, an empty result included, gives -1 rather than 0, so callers that expect 0
    // fail on it, and the loops below never index past either operand.
    if (a.inq_no_rows() != unsigned(expected.rows) || a.inq_no_cols() != unsigned(expected.cols) ||
        a.inq_no_layers() != 3)
        return -1;
    // Counts channel values, not pixels: one pixel wrong in all three channels adds 3. The
    // comparison is exact, so a result such as 99.5 against the byte 100 counts as a difference.
    int n = 0;
    for (int r = 0; r < expected.rows; ++r)
        for (int c = 0; c < expected.cols; ++c)
            for (int k = 0; k < 3; ++k)
                n += *a.inq_data_ptr(r, c, k) != expected.at<cv::Vec3b>(r, c)[k];
    return n;
}

// Goes through an array so that images and arrays share one comparison; the factor 1.0 has to keep
// the values on the 0 .. 255 scale of the expected bytes.
int differences(const VImage& a, const cv::Mat& expected)
{
    VArray as_array;
    as_array.from_vimage(a, 1.0);
    return differences(as_array, expected);
}

}  // namespace

TEST(VColourConvertTest, CodeTable)
{
    EXPECT_EQ(inq_cv_format(V_COLOR_CONVERT_RGB2LAB), cv::COLOR_RGB2Lab);
    EXPECT_EQ(inq_cv_format(V_COLOR_CONVERT_BGR2LAB), 44);
    EXPECT_EQ(inq_cv_format(V_COLOR_CONVERT_RGB2HSV), cv::COLOR_RGB2HSV);
    EXPECT_EQ(inq_cv_format(V_COLOR_CONVERT_RGB2YCRCB), cv::COLOR_RGB2YCrCb);
    EXPECT_EQ(inq_cv_format(V_COLOR_CONVERT_YCRCB2RGB), cv::COLOR_YCrCb2RGB);
    EXPECT_EQ(inq_cv_format(V_COLOR_CONVERT_BGR2XYZ), cv::COLOR_BGR2XYZ);
    EXPECT_EQ(inq_cv_format(V_COLOR_CONVERT_YUV2RGB), cv::COLOR_YUV2RGB);
    // The table answers 4, the red and blue swap, for this type too, yet convert returns its input
    // unchanged for it, so the entry alone doesn't tell what a conversion does.
    EXPECT_EQ(inq_cv_format(V_COLOR_CONVERT_NONE), 4);
    EXPECT_EQ(inq_cv_format(static_cast<VColorConvertType>(0)), 4);
    EXPECT_EQ(inq_cv_format(static_cast<VColorConvertType>(77)), 4);
}

// Runs the same pixels through the array and the image overload and demands cvtColor's bytes
// exactly, with no tolerance for rounding.
TEST(VColourConvertTest, ArraysAndImagesMatchCvtColor)
{
    const cv::Mat rgb = rgb_picture();
    VArray in(rgb.rows, rgb.cols, 3);
    for (int r = 0; r < rgb.rows; ++r)
        for (int c = 0; c < rgb.cols; ++c)
            for (int k = 0; k < 3; ++k)
                *in.inq_data_ptr(r, c, k) = rgb.at<cv::Vec3b>(r, c)[k];
    VImage image(rgb, false);
    ASSERT_EQ(image.inq_no_layers(), 3u);
    const VColourConvert convert;
    struct Case {
        VColorConvertType type;
        int code;
    };
    // The YCrCb to RGB case simply reads the RGB bytes as YCrCb, which is enough to compare two
    // conversions. The last case shows that an unknown type really swaps red and blue, whereas
    // V_COLOR_CONVERT_NONE copies.
    for (const Case& k : {Case{V_COLOR_CONVERT_RGB2LAB, cv::COLOR_RGB2Lab}, Case{V_COLOR_CONVERT_RGB2HSV, cv::COLOR_RGB2HSV},
                          Case{V_COLOR_CONVERT_RGB2YCRCB, cv::COLOR_RGB2YCrCb},
                          Case{V_COLOR_CONVERT_YCRCB2RGB, cv::COLOR_YCrCb2RGB},
                          Case{static_cast<VColorConvertType>(0), cv::COLOR_BGR2RGB}}) {
        SCOPED_TRACE(int(k.type));
        cv::Mat expected;
        cv::cvtColor(rgb, expected, k.code);
        EXPECT_EQ(differences(convert.convert(in, k.type), expected), 0);
        EXPECT_EQ(differences(convert.convert(image, k.type), expected), 0);
    }
    // Type 30 copies.
    EXPECT_TRUE(convert.convert(in, V_COLOR_CONVERT_NONE) == in);
    EXPECT_EQ(differences(convert.convert(image, V_COLOR_CONVERT_NONE), rgb), 0);
    // The pure red pixel in HSV: hue 0, saturation and value 255.
    VArray red(1, 1, 3);
    // Only the first layer is set; the other two must start at 0 for the pixel to be pure red.
    // Value is then max = 255, saturation 255 * (255 - 0) / 255 = 255, and hue 0 because green
    // equals blue.
    red.inq_data_ptr()[0] = 255.0;
    const VArray hsv = convert.convert(red, V_COLOR_CONVERT_RGB2HSV);
    // Stops the test on an empty result before its elements are read.
    ASSERT_EQ(hsv.inq_no_elements(), 3u);
    EXPECT_EQ(hsv.inq_data_ptr()[0], 0.0);
    EXPECT_EQ(hsv.inq_data_ptr()[1], 255.0);
    EXPECT_EQ(hsv.inq_data_ptr()[2], 255.0);
}

// OpenCV builds its Lab and Luv tables on first use; threads that convert
// for the first time together must neither build them twice (the sanitizer
// build reports the extra tables as leaks) nor see half-built ones: every
// thread's result equals cvtColor's afterwards. Run alone (as ctest runs each
// test) this is the process's first conversion.
TEST(VColourConvertTest, FirstConversionsOnManyThreadsAtOnce)
{
    constexpr int k_threads = 8;
    std::vector<cv::Mat> pictures(k_threads);
    std::vector<VArray> inputs(k_threads);
    for (int t = 0; t < k_threads; ++t) {
        pictures[t].create(24, 32, CV_8UC3);
        cv::randu(pictures[t], 0, 256);
        inputs[t] = VArray(24, 32, 3);
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 32; ++c)
                for (int k = 0; k < 3; ++k)
                    *inputs[t].inq_data_ptr(r, c, k) = pictures[t].at<cv::Vec3b>(r, c)[k];
    }
    const VColorConvertType type[2] = {V_COLOR_CONVERT_RGB2LAB, V_COLOR_CONVERT_RGB2LUV};
    const int code[2] = {cv::COLOR_RGB2Lab, cv::COLOR_RGB2Luv};
    // Sized before any thread starts: each thread writes only its own element t, so no lock is
    // needed and nothing reallocates under a running thread.
    std::vector<VArray> lab(k_threads), other(k_threads);
    // Starting gate: each thread counts it down once and spins until it reaches 0, so all eight
    // enter convert nearly together. Without it an early thread could finish its conversions
    // before the last one starts.
    std::atomic<int> waiting{k_threads};
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t)
        threads.emplace_back([&, t] {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            const VColourConvert convert;
            lab[t] = convert.convert(inputs[t], type[0]);
            other[t] = convert.convert(inputs[t], type[1]);
        });
    // Joining comes before the results are read and before the locals captured by reference go out
    // of scope.
    for (std::thread& t : threads)
        t.join();
    // The reference conversions run only now, since an earlier cvtColor to Lab or Luv here would
    // already have built the tables the threads are meant to race for.
    for (int t = 0; t < k_threads; ++t) {
        cv::Mat expected;
        cv::cvtColor(pictures[t], expected, code[0]);
        EXPECT_EQ(differences(lab[t], expected), 0) << t;
        cv::cvtColor(pictures[t], expected, code[1]);
        EXPECT_EQ(differences(other[t], expected), 0) << t;
    }
}

TEST(VColourConvertTest, OtherLayerCountsAreRefused)
{
    const VColourConvert convert;
    Messages log;
    EXPECT_TRUE(convert.convert(VArray(4, 4, 1), V_COLOR_CONVERT_RGB2LAB).inq_is_empty());
    // Refused even for the copying type, so the layer check comes before the copy.
    EXPECT_TRUE(convert.convert(VArray(), V_COLOR_CONVERT_NONE).inq_is_empty());
    EXPECT_TRUE(log.has("VColourConvert::convert -- input array must have three layers"));
    EXPECT_TRUE(convert.convert(VImage(4, 4, 2), V_COLOR_CONVERT_RGB2LAB).inq_is_empty());
    EXPECT_TRUE(log.has("VColourConvert::convert -- input image must have three layers"));
    // Three refused calls, three messages: has() alone couldn't show that both array calls
    // reported.
    EXPECT_EQ(log.count(), 3u);
}

// Every conversion code against OpenCV's named constant; 30 and every
// value outside 2 .. 29 give COLOR_BGR2RGB.
TEST(VColourConvertTest, EveryCodeIsPinned)
{
    const int named[28] = {cv::COLOR_BGR2XYZ,   cv::COLOR_RGB2XYZ,   cv::COLOR_XYZ2BGR,   cv::COLOR_XYZ2RGB,
                           cv::COLOR_BGR2YCrCb, cv::COLOR_RGB2YCrCb, cv::COLOR_YCrCb2BGR, cv::COLOR_YCrCb2RGB,
                           cv::COLOR_BGR2HSV,   cv::COLOR_RGB2HSV,   cv::COLOR_BGR2Lab,   cv::COLOR_RGB2Lab,
                           cv::COLOR_BGR2Luv,   cv::COLOR_RGB2Luv,   cv::COLOR_BGR2HLS,   cv::COLOR_RGB2HLS,
                           cv::COLOR_HSV2BGR,   cv::COLOR_HSV2RGB,   cv::COLOR_Lab2BGR,   cv::COLOR_Lab2RGB,
                           cv::COLOR_Luv2BGR,   cv::COLOR_Luv2RGB,   cv::COLOR_HLS2BGR,   cv::COLOR_HLS2RGB,
                           cv::COLOR_BGR2YUV,   cv::COLOR_RGB2YUV,   cv::COLOR_YUV2BGR,   cv::COLOR_YUV2RGB};
    // The same codes as plain numbers, so a change in OpenCV's constants would show as well. Both
    // tables start at type 2: type 12 reads index 10, COLOR_BGR2Lab, which is 44.
    const int numbers[28] = {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 44, 45, 50, 51,
                             52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 82, 83, 84, 85};
    for (int t = 2; t <= 29; ++t) {
        EXPECT_EQ(inq_cv_format(static_cast<VColorConvertType>(t)), named[t - 2]) << t;
        EXPECT_EQ(inq_cv_format(static_cast<VColorConvertType>(t)), numbers[t - 2]) << t;
    }
    // 1 and 30 sit just outside the range on either side; 44 is itself a valid OpenCV code, but as
    // a type it must not pass through.
    for (int t : {-5, -1, 0, 1, 30, 31, 44, 1000})
        EXPECT_EQ(inq_cv_format(static_cast<VColorConvertType>(t)), cv::COLOR_BGR2RGB) << t;
    EXPECT_EQ(cv::COLOR_BGR2RGB, 4);

    // Lab of pure red is OpenCV's.
    VArray red(1, 1, 3);
    red.inq_data_ptr()[0] = 255.0;
    const VArray lab = VColourConvert().convert(red, V_COLOR_CONVERT_RGB2LAB);
    // The scalar fills channels in order, so 255 comes first to match the RGB layout of the array
    // above.
    const cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(255, 0, 0));
    cv::Mat expected;
    cv::cvtColor(pixel, expected, cv::COLOR_RGB2Lab);
    ASSERT_EQ(lab.inq_no_elements(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(lab.inq_data_ptr()[k], expected.at<cv::Vec3b>(0, 0)[k]) << k;
}
