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

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A person's copies dealt out among its faces: every copy number below
// max(copies, n least) once, each face at least `least`, copy 0 (the plain
// one) with the first face; one face alone gets 0 .. copies - 1.
TEST(EyeTreeTrainerTest, APersonsCopiesAreDealtOutAmongItsFaces)
{
    const struct {
        int copies, least, n;
    } cases[] = {{12, 2, 1}, {12, 2, 2}, {12, 2, 11}, {12, 2, 5}, {8, 1, 11}, {8, 1, 3}, {3, 2, 1}, {1, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.copies) + " copies, at least " + std::to_string(c.least) + ", " +
                     std::to_string(c.n) + " faces");
        const int total = std::max(c.copies, c.n * c.least);
        std::vector<int> seen(static_cast<std::size_t>(total), 0);
        for (int r = 0; r < c.n; ++r) {
            const std::vector<int> mine = EyeTreeTrainer::s_dealt_copies(c.copies, c.least, c.n, r);
            EXPECT_GE(static_cast<int>(mine.size()), c.least) << r;
            EXPECT_EQ(mine.empty() ? -1 : mine.front(), r);
            for (const int k : mine) {
                ASSERT_GE(k, 0);
                ASSERT_LT(k, total);
                ++seen[static_cast<std::size_t>(k)];
            }
        }
        for (int k = 0; k < total; ++k)
            EXPECT_EQ(seen[static_cast<std::size_t>(k)], 1) << k;
    }
    std::vector<int> alone(12);
    for (int k = 0; k < 12; ++k)
        alone[static_cast<std::size_t>(k)] = k;
    EXPECT_EQ(EyeTreeTrainer::s_dealt_copies(12, 2, 1, 0), alone);
}

// A face that trains every set but the face roll's leaves the roll trees
// as they are without it (the faces before it keep their seeds), and
// changes the other sets; a pupil set by eye replaces the measured one, and
// one outside (0, 1) means none.
TEST(EyeTreeTrainerTest, AFaceLeftOutOfTheRollSetChangesOnlyTheOtherSets)
{
    cv::Mat bgr, other;
    EyeTrees::FaceLabels labels, other_labels;
    drawn_face(bgr, labels);
    drawn_face(other, other_labels);
    cv::GaussianBlur(other, other, cv::Size(0, 0), 1.5);
    kytest::ScratchDir alone, both;
    EyeTreeTrainer a(small_settings()), b(small_settings());
    a.add_face(bgr, labels);
    b.add_face(bgr, labels);
    b.add_face(other, other_labels, false, 1, 0, false);
    ASSERT_TRUE(a.train(IrisDetector::defaultParameters, alone.path(), ".tree"));
    ASSERT_TRUE(b.train(IrisDetector::defaultParameters, both.path(), ".tree"));
    for (const char* name : {"orientationX0.tree", "orientationY0.tree", "orientationX1.tree", "orientationY1.tree"}) {
        EXPECT_FALSE(bytes_of(alone.path() + "/" + name).empty()) << name;
        EXPECT_EQ(bytes_of(alone.path() + "/" + name), bytes_of(both.path() + "/" + name)) << name;
    }
    EXPECT_NE(bytes_of(alone.path() + "/eyesDetection0.tree"), bytes_of(both.path() + "/eyesDetection0.tree"));
    EXPECT_NE(bytes_of(alone.path() + "/eyeSegmentation0.tree"), bytes_of(both.path() + "/eyeSegmentation0.tree"));

    b.set_pupil_ratio(1, 0, 0.3);
    b.set_pupil_ratio(1, 1, 0.3);
    EXPECT_EQ(b.inq_labels(1).eyes[0].pupil_ratio, 0.3);
    b.set_pupil_ratio(1, 1, 1.0);
    EXPECT_EQ(b.inq_labels(1).eyes[1].pupil_ratio, -1);
    b.set_pupil_ratio(1, 1, 0);
    EXPECT_EQ(b.inq_labels(1).eyes[1].pupil_ratio, -1);
}

// The roll samples and trees the leave-one-person-out comparison grows are
// the tool's own: the roll faces' samples (a picture face, a face out of
// the roll set, a small detection-only face) appended in face order grow
// the orientation files train() writes, byte for byte; with the face that
// is out of the roll set added they differ.
TEST(EyeTreeTrainerTest, TheRollSamplesAndTreesGrownAloneAreTheWrittenOnes)
{
    cv::Mat bgr, other, small;
    EyeTrees::FaceLabels labels, other_labels;
    drawn_face(bgr, labels);
    drawn_face(other, other_labels);
    cv::GaussianBlur(other, other, cv::Size(0, 0), 1.5);
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(200, 160), 12, 1.0);
    cv::warpAffine(bgr, small, turn, bgr.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const EyeTrees::FaceLabels small_labels = labels.inq_mapped(turn);
    EyeTreeTrainer trainer(small_settings());
    trainer.add_face(bgr, labels);
    trainer.add_face(other, other_labels, false, 1, 0, false);
    trainer.add_face(small, small_labels, true);
    kytest::ScratchDir dir;
    ASSERT_TRUE(trainer.train(IrisDetector::defaultParameters, dir.path(), ".tree"));
    const IrisDetector::ParametersOrientation& p = IrisDetector::defaultParameters.orientation;
    std::vector<EyeTrees::EyeTreeLearner::Samples> per_face;
    for (int i = 0; i < 3; ++i)
        per_face.push_back(trainer.orientation_samples(p, i));
    for (const auto& s : per_face)
        EXPECT_GT(s.no_samples(), 0u);
    const auto joined = [&](std::initializer_list<int> faces) {
        EyeTrees::EyeTreeLearner::Samples all;
        all.width = per_face[0].width;
        for (int i : faces) {
            const auto& s = per_face[static_cast<std::size_t>(i)];
            EXPECT_EQ(s.width, all.width);
            all.vectors.insert(all.vectors.end(), s.vectors.begin(), s.vectors.end());
            all.targets.insert(all.targets.end(), s.targets.begin(), s.targets.end());
            all.second_targets.insert(all.second_targets.end(), s.second_targets.begin(), s.second_targets.end());
        }
        return all;
    };
    std::vector<TreeClassifier<unsigned short>> xs, ys, with_xs, with_ys;
    trainer.grow_orientation_trees(joined({0, 2}), p, EyeTreeTrainer::s_no_orientation_trees, &xs, &ys);
    ASSERT_EQ(xs.size(), static_cast<std::size_t>(EyeTreeTrainer::s_no_orientation_trees));
    ASSERT_EQ(ys.size(), xs.size());
    trainer.grow_orientation_trees(joined({0, 1, 2}), p, EyeTreeTrainer::s_no_orientation_trees, &with_xs, &with_ys);
    for (std::size_t k = 0; k < xs.size(); ++k) {
        const auto bytes = [](const TreeClassifier<unsigned short>& t) {
            const std::vector<unsigned char> b = EyeTrees::EyeTreeLearner::s_file_bytes(t);
            return std::string(b.begin(), b.end());
        };
        const std::string x = dir.path() + "/orientationX" + std::to_string(k) + ".tree";
        const std::string y = dir.path() + "/orientationY" + std::to_string(k) + ".tree";
        EXPECT_FALSE(bytes_of(x).empty());
        EXPECT_EQ(bytes(xs[k]), bytes_of(x)) << x;
        EXPECT_EQ(bytes(ys[k]), bytes_of(y)) << y;
        EXPECT_NE(bytes(with_xs[k]), bytes_of(x)) << x;
    }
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
