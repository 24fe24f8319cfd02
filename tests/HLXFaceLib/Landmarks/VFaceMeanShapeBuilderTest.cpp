// The mean face tables' maker: the lfw patches it reads (against numpy's
// reading of the same file, enlarged by Python's cv2), and, with the face networks installed, the
// tables made again from the same pictures against the committed ones.
#include "HLXFaceLib/Landmarks/VFaceMeanShapeBuilder.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkPicturesSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace HLXVisionLib;

TEST(VFaceMeanShapeBuilderTest, LfwFacesAsNumpyReadsThem)
{
    const std::string path = visiontest::skimage_sample("lfw_subset.npy");
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!(path.empty() || python.isEmpty()), "scikit-image's data or numpy is not installed");
    const std::vector<cv::Mat> faces = VFaceMeanShapeBuilder::s_lfw_faces(path);
    ASSERT_EQ(faces.size(), 100u);
    for (const cv::Mat& f : faces) {
        ASSERT_EQ(f.rows, 200);
        ASSERT_EQ(f.cols, 200);
        ASSERT_EQ(f.type(), CV_8UC3);
        EXPECT_EQ(f.at<cv::Vec3b>(10, 10), cv::Vec3b(128, 128, 128));
    }
    // Patch 37's enlargement against numpy's reading of the file enlarged by cv2.
    const visiontest::ProcessResult r = visiontest::run_process(
        python, {"-c", QString("import numpy as np, cv2\n"
                               "a = np.load('%1')[37]\n"
                               "g = np.clip(np.rint(a * 255.0), 0, 255).astype(np.uint8)\n"
                               "b = cv2.resize(g, (100, 100), interpolation=cv2.INTER_CUBIC)\n"
                               "print(' '.join(str(v) for v in b.ravel()))")
                           .arg(QString::fromStdString(path))});
    KYTEST_REQUIRE(!(r.code != 0), "python3's cv2 is not installed: " << r.err);
    std::istringstream in(r.out);
    cv::Mat grey;
    cv::cvtColor(faces[37](cv::Rect(50, 50, 100, 100)), grey, cv::COLOR_BGR2GRAY);
    int worst = 0;
    for (int k = 0; k < 100 * 100; ++k) {
        int v;
        ASSERT_TRUE(in >> v);
        worst = std::max(worst, std::abs(grey.data[k] - v));
    }
    EXPECT_LE(worst, 1);

    // Damaged files give nothing.
    QTemporaryDir dir;
    const std::string bad = dir.path().toStdString() + "/bad.npy";
    std::ofstream(bad, std::ios::binary) << "\x93NUMPY\x01\x00\x10\x00{'descr': '<f4'}";
    EXPECT_TRUE(VFaceMeanShapeBuilder::s_lfw_faces(bad).empty());
    EXPECT_TRUE(VFaceMeanShapeBuilder::s_lfw_faces(dir.path().toStdString() + "/missing.npy").empty());
}

TEST(VFaceMeanShapeBuilderTest, TablesMadeAgainMatchTheCommittedOnes)
{
    VFaceMeanShapeBuilder builder(facepictures::data_folder());
    REQUIRE_FACE_NETWORK(builder.inq_installed(), "the face mesh or dlib's shape predictor");
    const std::string html = KY_OPENCV_HTML;
    ASSERT_FALSE(html.empty());
    const std::string skimage = KY_SKIMAGE_SAMPLES, samples = KY_OPENCV_SAMPLES;
    builder.add_standard_pictures(skimage, html, samples);
    VFaceMeanShapeBuilder::Tables t;
    ASSERT_TRUE(builder.build(&t));
    std::printf("%d faces kept, %d frontal\n", t.no_faces, t.no_frontal);
    EXPECT_GT(t.no_frontal, 100);
    auto compare = [](const VPoint2DVec& made, const VPoint2DVec& committed, double tolerance, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(made.inq_no_points(), committed.inq_no_points());
        double worst = 0;
        for (unsigned int i = 0; i < made.inq_no_points(); ++i)
            worst = std::max(worst, made[i].inq_dist(committed[i]));
        std::printf("%s: largest difference %.2e\n", what, worst);
        EXPECT_LT(worst, tolerance);
    };
    compare(t.pose[0], VFaceFeatures::inq_mean_stasm_internal_posns(2), 0.002, "pose 2");
    compare(t.pose[1], VFaceFeatures::inq_mean_stasm_internal_posns(3), 0.002, "pose 3");
    compare(t.pose[2], VFaceFeatures::inq_mean_stasm_internal_posns(4), 0.002, "pose 4");
    compare(t.face_frontal, VFaceFeatures::inq_mean_face_frontal_internal(), 0.002, "frontal face");
    compare(t.face_right, VFaceFeatures::inq_mean_face_right_internal(), 0.002, "right face");
    // The 3-D table in its units: 0.002 of the temples' distance.
    const std::vector<VPoint3D> committed = VFaceFeatures::inq_3d_stasm_feature_posns_mean_dovrane();
    ASSERT_EQ(t.mean_3d.size(), 77u);
    double worst = 0;
    for (int i = 0; i < 77; ++i)
        worst = std::max(worst, std::sqrt(std::pow(t.mean_3d[i].x - committed[i].x, 2) +
                                          std::pow(t.mean_3d[i].y - committed[i].y, 2) +
                                          std::pow(t.mean_3d[i].z - committed[i].z, 2)));
    std::printf("3-D mean: largest difference %.3f\n", worst);
    EXPECT_LT(worst, 0.002 * 386);
}
