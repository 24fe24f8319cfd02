// The trainer on a drawn face with known labels: every file the loaders
// read for the three sets, in both extensions, the same bytes on one thread
// and on all of them, and refusals without faces or a folder.
#include "EyeFinder/Trees/ParametersAll.h"
#include "EyeFinder/Trees/Trees.h"
#include "tests/TestSupport.h"
#include "tools/eye_trees/EyeTreeTrainer.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <fstream>
#include <iterator>

using EyeTrees::EyeTreeTrainer;

namespace {

// A light face with two eyes (white lens, dark iris) centred at (150, 160)
// and (250, 160), and their labels.
void drawn_face(cv::Mat& bgr, EyeTrees::FaceLabels& labels)
{
    bgr = cv::Mat(400, 400, CV_8UC3, cv::Scalar(150, 170, 200));
    cv::Mat noise(bgr.size(), CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(20));
    bgr += noise;
    const double cx[2] = {150, 250};
    for (int k = 0; k < 2; ++k) {
        EyeTrees::EyeLabel& e = labels.eyes[static_cast<std::size_t>(k)];
        e.centre = cv::Point2d(cx[k], 160);
        e.left_corner = cv::Point2d(cx[k] - 25, 160);
        e.right_corner = cv::Point2d(cx[k] + 25, 160);
        std::vector<cv::Point> poly;
        for (int i = 0; i <= 8; ++i)
            e.outline.emplace_back(cx[k] - 25 + 50 * i / 8.0, 160 - 11 * std::sin(3.14159265358979 * i / 8.0));
        for (int i = 7; i >= 1; --i)
            e.outline.emplace_back(cx[k] - 25 + 50 * i / 8.0, 160 + 9 * std::sin(3.14159265358979 * i / 8.0));
        for (const cv::Point2d& p : e.outline)
            poly.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
        cv::fillPoly(bgr, std::vector<std::vector<cv::Point>>{poly}, cv::Scalar(235, 235, 235));
        cv::circle(bgr, cv::Point(static_cast<int>(cx[k]), 160), 9, cv::Scalar(60, 50, 40), cv::FILLED);
        e.other_corner = 8;
        e.iris_centre = e.centre;
        e.iris_radius = 9;
    }
}

EyeTreeTrainer::Settings small_settings()
{
    EyeTreeTrainer::Settings s;
    s.no_copies = 3;
    s.detection_stride = 8;
    s.corner_stride = 2;
    s.segmentation_stride = 3;
    s.trees.max_depth = 5;
    return s;
}

std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> set_files()
{
    std::vector<std::string> names;
    for (const char* ext : {".tree", ".asian_tree"}) {
        for (int i = 0; i < 4; ++i)
            names.push_back("eyesDetection" + std::to_string(i) + ext);
        for (int i = 0; i < 2; ++i)
            for (const char* b : {"OX", "OY", "IX", "IY"})
                names.push_back(std::string("eyeCorner") + b + std::to_string(i) + ext);
        for (int i = 0; i < 3; ++i) {
            names.push_back("eyeSegmentation" + std::to_string(i) + ext);
            names.push_back("irisSegmentation" + std::to_string(i) + ext);
        }
    }
    return names;
}

// Trains the drawn face twice into one and all, on one thread and then on
// at least four.
void train_twice(const kytest::ScratchDir& one, const kytest::ScratchDir& all)
{
    cv::Mat bgr;
    EyeTrees::FaceLabels labels;
    drawn_face(bgr, labels);
    EyeTreeTrainer trainer(small_settings());
    trainer.add_face(bgr, labels);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const bool ok_one = trainer.train(IrisDetector::defaultParameters, one.path(), ".tree") &&
                        trainer.train(IrisDetector::defaultParametersAsian, one.path(), ".asian_tree");
    omp_set_num_threads(std::max(4, threads));
    const bool ok_all = trainer.train(IrisDetector::defaultParameters, all.path(), ".tree") &&
                        trainer.train(IrisDetector::defaultParametersAsian, all.path(), ".asian_tree");
    omp_set_num_threads(threads);
    EXPECT_TRUE(ok_one);
    EXPECT_TRUE(ok_all);
}

TEST(EyeTreeTrainerTest, WritesEverySetTheLoadersRead)
{
    kytest::ScratchDir one, all;
    train_twice(one, all);
    for (const std::string& name : set_files())
        EXPECT_FALSE(bytes_of(one.path() + "/" + name).empty()) << name;
    for (const bool asian : {false, true}) {
        IrisDetector::Trees t;
        const std::string f = one.path() + "/";
        EXPECT_TRUE(t.loadEyesDetectionTrees(f + "eyesDetection", 4, false, asian));
        EXPECT_TRUE(t.loadEyeCornersTrees(f + "eyeCorner", 2, false, asian));
        EXPECT_TRUE(t.loadEyeSegmentationTrees(f + "eyeSegmentation", 3, false, asian));
        EXPECT_TRUE(t.loadIrisSegmentationTrees(f + "irisSegmentation", 3, false, asian));
        // Trees that learnt something: the sets are not single leaves.
        ASSERT_EQ(t.eyesDetection.size(), 4u);
        EXPECT_GT(t.eyesDetection[0].nodes.size(), 1u);
        EXPECT_GT(t.eyeCornerOX[1].nodes.size(), 1u);
        EXPECT_GT(t.irisSegmentation[2].nodes.size(), 1u);
    }
    // The eye-detection sets read features of the whole picture: the same
    // bytes on one thread as on all, after other work.
    for (const std::string& name : set_files())
        if (name.rfind("eyesDetection", 0) == 0) {
            EXPECT_EQ(bytes_of(one.path() + "/" + name), bytes_of(all.path() + "/" + name)) << name;
        }
}

// Every set, also those whose features are built on the eye's region only
// (corners, segmentation): the features' scan lines run along whole lines
// of a level's planes, so a plane reused from an earlier picture must not
// carry its values into the next.
TEST(EyeTreeTrainerTest, EverySetIsTheSameOnOneThreadAndOnAll)
{
    kytest::ScratchDir one, all;
    train_twice(one, all);
    for (const std::string& name : set_files())
        EXPECT_EQ(bytes_of(one.path() + "/" + name), bytes_of(all.path() + "/" + name)) << name;
}

TEST(EyeTreeTrainerTest, RefusesWithoutFacesOrAWritableFolder)
{
    kytest::ScratchDir dir;
    EXPECT_FALSE(EyeTreeTrainer(small_settings()).train(IrisDetector::defaultParameters, dir.path(), ".tree"));
    cv::Mat bgr;
    EyeTrees::FaceLabels labels;
    drawn_face(bgr, labels);
    EyeTreeTrainer trainer(small_settings());
    trainer.add_face(bgr, labels);
    EXPECT_FALSE(trainer.train(IrisDetector::defaultParameters, dir.path() + "/missing/folder", ".tree"));
}

}  // namespace
