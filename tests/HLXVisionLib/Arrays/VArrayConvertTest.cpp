/*
 * Checks the conversions between VArray and OpenCV matrices, ZMatrix and QVector, in both
 * directions. A VArray keeps each colour as its own layer with red first, while OpenCV interleaves
 * the channels with blue first, so three-channel conversions must both regroup and reverse. The
 * first test does this on a photograph and compares against OpenCV's own split; the others use
 * matrices of a few elements whose results can be worked out by hand.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QFileInfo>

using namespace HLXVisionLib;
using arraytest::ByteArray;
using arraytest::IntArray;
using arraytest::make;
using arraytest::values;

TEST(VArrayConvertOpenCV, PhotographAgainstImreadAndSplit)
{
    const std::string path = std::string(KY_OPENCV_SAMPLES) + "/messi5.jpg";
    KYTEST_REQUIRE(!(std::string(KY_OPENCV_SAMPLES).empty() || !QFileInfo::exists(QString::fromStdString(path))), "opencv-doc's sample pictures are not installed");
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    VArray a(bgr);
    ASSERT_EQ(a.inq_no_rows(), static_cast<unsigned int>(bgr.rows));
    ASSERT_EQ(a.inq_no_cols(), static_cast<unsigned int>(bgr.cols));
    ASSERT_EQ(a.inq_no_layers(), 3u);
    std::vector<cv::Mat> planes;
    cv::split(bgr, planes);
    // Layers red, green, blue: the split planes in reverse.
    for (int l = 0; l < 3; ++l) {
        // This Mat only wraps layer l of a and owns nothing, which works because each layer lies
        // row by row in one block; a must stay alive meanwhile.
        cv::Mat layer(bgr.rows, bgr.cols, CV_64FC1, a.inq_data_ptr(0, 0, l));
        cv::Mat expect;
        planes[2 - l].convertTo(expect, CV_64F);
        EXPECT_EQ(cv::norm(layer, expect, cv::NORM_INF), 0.0) << l;
    }
    // And back: the float matrix is the photograph in blue, green, red.
    const cv::Mat f = a.to_cv_mat_float();
    ASSERT_EQ(f.type(), CV_32FC3);
    cv::Mat bgr_float;
    bgr.convertTo(bgr_float, CV_32F);
    // NORM_INF is the largest absolute difference, so 0.0 means that all elements are equal. It
    // needs matching types, hence the type check and the float copy before it.
    EXPECT_EQ(cv::norm(f, bgr_float, cv::NORM_INF), 0.0);
    const cv::Mat u = a.to_cv_mat_uchar();
    EXPECT_EQ(cv::norm(u, bgr, cv::NORM_INF), 0.0);

    cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    VArray g(grey);
    EXPECT_EQ(g.inq_no_layers(), 1u);
    EXPECT_EQ(cv::norm(g.to_cv_mat_float(), [&] { cv::Mat m; grey.convertTo(m, CV_32F); return m; }(), cv::NORM_INF), 0.0);
}

TEST(VArrayConvertOpenCV, ChannelOrderAndTypes)
{
    VArray a = make(2, 3, {}, 3);
    *a.inq_data_ptr(0, 0, 0) = 1;
    *a.inq_data_ptr(0, 0, 1) = 2;
    *a.inq_data_ptr(0, 0, 2) = 3;
    const cv::Mat f = a.to_cv_mat_float();
    EXPECT_EQ(f.type(), CV_32FC3);
    EXPECT_EQ(f.at<cv::Vec3f>(0, 0), cv::Vec3f(3, 2, 1));
    // Every element type goes through the same dispatch.
    const cv::Mat fi = IntArray(1, 2, 1, {-7, 9}).to_cv_mat_float();
    EXPECT_EQ(fi.type(), CV_32FC1);
    EXPECT_EQ(fi.at<float>(0, 1), 9.0f);
    EXPECT_EQ(ByteArray(1, 1, 1, {200}).to_cv_mat_float().at<float>(0, 0), 200.0f);
    const cv::Mat two = make(1, 1, {1, 2}, 2).to_cv_mat_float();
    EXPECT_EQ(two.type(), CV_32FC3);

    cv::Mat m8(1, 1, CV_8UC3, cv::Scalar(10, 20, 30));
    VArray b;
    b.from_cv_mat(m8);
    EXPECT_EQ(values(b), (std::vector<double>{30, 20, 10}));
    // Two channels keep their order, unlike the three above.
    cv::Mat m2(1, 1, CV_32FC2, cv::Scalar(1.5, 2.5));
    b.from_cv_mat(m2);
    EXPECT_EQ(b.inq_no_layers(), 2u);
    EXPECT_EQ(values(b), (std::vector<double>{1.5, 2.5}));

    visiontest::Messages m;
    cv::Mat u16(1, 2, CV_16UC1);
    // Samples are scaled by 255 / 65535, that is divided by 257: 65535 becomes 255 and 1 becomes
    // about 0.00389. The signed -257 below becomes -1 in the same proportion, but without a
    // warning.
    u16.at<unsigned short>(0, 0) = 65535;
    u16.at<unsigned short>(0, 1) = 1;
    b.from_cv_mat(u16);
    EXPECT_EQ(b.inq_data_ptr()[0], 255.0);
    EXPECT_EQ(b.inq_data_ptr()[1], 0.0038910505836575876);
    EXPECT_TRUE(m.has("VArrayIOFunctions::convert_from_cv_mat_internal_ushort -- May provide inaccurate results!"));
    cv::Mat s16(1, 1, CV_16SC1, cv::Scalar(-257));
    b.from_cv_mat(s16);
    EXPECT_EQ(values(b), (std::vector<double>{-1.0}));
    EXPECT_EQ(m.count(), 1u);
    cv::Mat d64(2, 3, CV_64FC1, cv::Scalar(4));
    // The shape is still set to 2 x 3 for a type that cannot be interpreted, so the warning, not
    // the shape, tells that the conversion failed.
    b.from_cv_mat(d64);
    EXPECT_EQ(b.inq_no_rows(), 2u);
    EXPECT_EQ(b.inq_no_cols(), 3u);
    EXPECT_TRUE(m.has("VArrayIOFunctions:convert_from_cv_mat -- cannot interpret this type of opencv array:64FC1\n"));

    // A view with padded rows is read by its step.
    cv::Mat big(3, 4, CV_8UC1);
    for (int i = 0; i < 12; ++i)
        big.data[i] = static_cast<unsigned char>(i);
    // The view keeps the 4-byte step of big although its rows are 2 bytes wide. Reading on without
    // the step would give 5, 6, 7, 8.
    const cv::Mat view = big(cv::Rect(1, 1, 2, 2));
    b.from_cv_mat(view);
    EXPECT_EQ(values(b), (std::vector<double>{5, 6, 9, 10}));
}

TEST(VArrayConvertOpenCV, ByteAndSixteenBitMatrices)
{
    // Values are not clamped here: 300.5 loses its fraction and wraps to 300 - 256 = 44, and -1
    // becomes 255.
    const cv::Mat u = make(1, 2, {300.5, -1}).to_cv_mat_uchar();
    EXPECT_EQ(u.type(), CV_8UC1);
    EXPECT_EQ(u.at<unsigned char>(0, 0), 44);
    EXPECT_EQ(u.at<unsigned char>(0, 1), 255);
    // Multiplying by 257 stretches 0 .. 255 over the full 16 bits. 256 is past that range: 256 *
    // 257 = 65792 keeps its low 16 bits, which are 256.
    const cv::Mat s = make(1, 3, {255, 256, 1}).to_cv_mat_16bit();
    EXPECT_EQ(s.type(), CV_16UC1);
    EXPECT_EQ(s.at<unsigned short>(0, 0), 65535);
    EXPECT_EQ(s.at<unsigned short>(0, 1), 256);
    EXPECT_EQ(s.at<unsigned short>(0, 2), 257);
    const cv::Mat c = make(1, 1, {1, 2, 3}, 3).to_cv_mat_uchar();
    EXPECT_EQ(c.at<cv::Vec3b>(0, 0), cv::Vec3b(3, 2, 1));
    EXPECT_EQ(make(1, 1, {1, 2, 3}, 3).to_cv_mat_16bit().at<cv::Vec3w>(0, 0), cv::Vec3w(771, 514, 257));

    visiontest::Messages m;
    EXPECT_TRUE(make(1, 1, {1, 2, 3, 4}, 4).to_cv_mat_uchar().empty());
    EXPECT_TRUE(make(1, 1, {1, 2}, 2).to_cv_mat_16bit().empty());
    EXPECT_EQ(m.count(), 2u);
    EXPECT_TRUE(m.has("VArray::to_cv_mat_uchar -- size of the image is not appropriate\n"));
}

TEST(VArrayConvertCore, ZMatrixAndQVector)
{
    const ZMatrix z = make(4, 1, {1, 2, 3, 4}).to_z_mat();
    EXPECT_EQ(z.inq_rows(), 4);
    EXPECT_EQ(z.inq_cols(), 1);
    const ZMatrix m = make(2, 3, {1, 2, 3, 4, 5, 6}).to_z_mat();
    EXPECT_EQ(m.inq_data()[5], 6.0);
    VArray back(m);
    EXPECT_EQ(values(back), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(back.inq_no_cols(), 3u);

    visiontest::Messages w;
    // A row of four has one dimension by inq_no_dims(), as has 1 x 1, while the 4 x 1 column above
    // has two. The refusal is a matrix without rows plus a warning.
    EXPECT_EQ(make(1, 4, {1, 2, 3, 4}).to_z_mat().inq_rows(), 0);
    EXPECT_EQ(make(1, 1, {1}).to_z_mat().inq_rows(), 0);
    EXPECT_EQ(VArray(2, 2, 2u).to_z_mat().inq_rows(), 0);
    EXPECT_EQ(w.count(), 3u);
    EXPECT_TRUE(w.has("VArray::to_z_mat -- the matrix must be two dimensional\n"));

    VArray q;
    q.from_q_vector_double(QVector<double>{1, 2, 3});
    EXPECT_TRUE(q.inq_is_column_vector());
    EXPECT_EQ(q.inq_no_rows(), 3u);
    // The vector follows storage order, so layer 1 comes after the whole of layer 0 and the shape
    // is lost.
    const QVector<double> v = make(2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 2).to_q_vector_double();
    EXPECT_EQ(v, (QVector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(VArray().to_q_vector_double().isEmpty());
}
