// Random-field training: class weights (the 10 / 30 / 60 case, unknown
// superpixels not counted), the training set's sampling against the POSIX
// drand48 sequence (a number drawn for every superpixel, skip fractions,
// the per-class cap, unknown classes never sampled), refused training data,
// and the whole training on drawn portraits: the printed confusion matrix
// and candidate weights, the winner the smallest of least error, and the
// trained model labelling a held-out portrait.
#include "SkinHairFinder/Segmentation/CrfSegmentator.h"

#include "SkinHairFinder/Learning/LearningLog.h"
#include "tests/SkinHairFinder/Learning/LearningTestSupport.h"
#include "tests/SkinHairFinder/Segmentation/CrfTrainingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

using namespace SkinHair;
using namespace shftest;

namespace {

// Every test below passes mode 2, whose feature rows hold three values. forest(2) is two classes
// without trees, so only the portrait forest can supply responses.
CrfSegmentator portrait_segmentator(int mode)
{
    return CrfSegmentator(portrait_params(), portrait_crf_params(mode), portrait_forest(), forest(2));
}

}  // namespace

TEST(CrfTrainingClassWeights, CountsAndInverse)
{
    // Class 0 sits in the first picture only, class 1 in the second only and class 2 in both, so
    // the counts come out right only when summed over all pictures.
    std::vector<std::vector<int>> classes(2);
    for (int i = 0; i < 10; ++i)
        classes[0].push_back(0);
    for (int i = 0; i < 30; ++i)
        classes[1].push_back(1);
    for (int i = 0; i < 60; ++i)
        classes[i % 2].push_back(2);
    classes[1].push_back(-1);  // unknown: not counted
    for (bool inverse : {false, true}) {
        CrfParams crf;
        crf.inverse_class_weights = inverse;
        CrfSegmentator s(FeatureParams(), crf, forest(2), forest(2));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(s.learn_training_class_weights(classes));
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(s.classTrainingWeights.size(), 3u);
        // Each count is raised by one before weighting, so 10, 30 and 60 become 11, 31 and 61 with
        // sum 103. Direct weights are about 0.107, 0.301 and 0.592; inverse ones about 0.651,
        // 0.231 and 0.117, the rarest class weighing most. Both sets sum to 1. Counting the
        // unknown superpixel would change the divisor 103.
        const double sum_inverse = 1.0 / 11 + 1.0 / 31 + 1.0 / 61;
        const double expected[3] = {inverse ? (1.0 / 11) / sum_inverse : 11.0 / 103,
                                    inverse ? (1.0 / 31) / sum_inverse : 31.0 / 103,
                                    inverse ? (1.0 / 61) / sum_inverse : 61.0 / 103};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(s.classTrainingWeights[size_t(c)], expected[c], 1e-15) << inverse;
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(printed.rfind("Class weights: [", 0), 0u) << printed;
    }
    learningtest::Warnings warnings;
    CrfSegmentator s(FeatureParams(), CrfParams(), forest(2), forest(2));
    // Valid classes are 0 to 2, background and the forest's two, so 3 is refused with a single
    // warning and no weights are set.
    EXPECT_FALSE(s.learn_training_class_weights({{0, 3}}));
    EXPECT_TRUE(s.classTrainingWeights.empty());
    EXPECT_EQ(warnings.count(), 1);
}

TEST(CrfTrainingSet, SamplingFollowsTheRandomSequence)
{
    const FeatureParams params = portrait_params();
    TrainingPictures t;
    add_training_portrait(t, 160, params);
    add_training_portrait(t, 176, params);
    // Puts an unknown superpixel early in the second picture: if it took no random number, every
    // later draw would shift by one.
    t.classes[1][3] = -1;
    const CrfSegmentator s = portrait_segmentator(2);
    // A superpixel is kept when its draw is above its class's fraction, so about half of class 0,
    // nine in ten of class 1 and one in ten of class 2 pass before the cap.
    const std::vector<float> skip = {0.5f, 0.1f, 0.9f};
    const int cap = 40;
    // The drand48 state is shared by the whole process, so it is seeded here and again before the
    // expected sequence; both passes then start from the same number.
    srand48(4242);
    CrfSegmentator::Rows features;
    std::vector<int> labels;
    ASSERT_TRUE(s.build_training_set(features, labels, t.images, t.points, t.labels, t.boxes, t.classes, params, cap,
                                     skip, 2));
    // The same choice from the POSIX generator's own sequence.
    srand48(4242);
    std::vector<int> expected;
    std::vector<CrfSegmentator::Rows> rows(2);
    int counts[3] = {0, 0, 0};
    for (size_t i = 0; i < 2; ++i) {
        CrfSegmentator::Neighbours none;
        ASSERT_TRUE(s.spx_feature_rows(rows[i], t.images[i], t.points[i], t.labels[i], t.boxes[i], none));
        for (size_t j = 0; j < t.classes[i].size(); ++j) {
            // The draw comes before the class is looked at, so unknown, skipped and capped
            // superpixels use up a number too. Drawing only for eligible ones would give another
            // selection.
            const double r = drand48();
            const int c = t.classes[i][j];
            // The test for c >= 0 must stand first, since -1 would index outside skip and counts.
            // For class 1, a draw of 0.05 is not above 0.1 and drops the superpixel, while 0.4
            // keeps it until 40 are taken.
            if (c >= 0 && double(skip[size_t(c)]) < r && counts[c] < cap) {
                ++counts[c];
                expected.push_back(c);
            }
        }
    }
    EXPECT_EQ(labels, expected);
    ASSERT_EQ(features.size(), labels.size());
    EXPECT_EQ(features.front().size(), 3u);  // background, skin, hair responses
    EXPECT_LE(*std::max_element(counts, counts + 3), cap);
    // Guards against a comparison that passes because hardly anything was sampled.
    EXPECT_GT(counts[0] + counts[1] + counts[2], 20);

    // Skip 1 keeps nothing; cap 0 keeps nothing.
    ASSERT_TRUE(s.build_training_set(features, labels, t.images, t.points, t.labels, t.boxes, t.classes, params, 0,
                                     skip, 2));
    // The vectors still held the samples of the call above, so being empty shows that a successful
    // call replaces old contents.
    EXPECT_TRUE(labels.empty());
    // drand48 stays below 1, so no draw can be above a fraction of 1.
    ASSERT_TRUE(s.build_training_set(features, labels, t.images, t.points, t.labels, t.boxes, t.classes, params, 50,
                                     {1.0f, 1.0f, 1.0f}, 2));
    EXPECT_TRUE(features.empty());
}

TEST(CrfTrainingSet, RefusedData)
{
    const FeatureParams params = portrait_params();
    TrainingPictures t;
    add_training_portrait(t, 160, params);
    const CrfSegmentator s = portrait_segmentator(2);
    const std::vector<float> skip = {0, 0, 0};
    CrfSegmentator::Rows features = {{1.0}};
    // A marker value: the refused calls below must leave it in place.
    std::vector<int> labels = {7};
    learningtest::Warnings warnings;
    // Each damaged case works on its own copy, so one call meets one defect.
    TrainingPictures short_classes = t;
    short_classes.classes[0].pop_back();
    EXPECT_FALSE(s.build_training_set(features, labels, short_classes.images, short_classes.points,
                                      short_classes.labels, short_classes.boxes, short_classes.classes, params, 10,
                                      skip, 2));
    TrainingPictures bad_class = t;
    bad_class.classes[0][0] = 3;
    EXPECT_FALSE(s.build_training_set(features, labels, bad_class.images, bad_class.points, bad_class.labels,
                                      bad_class.boxes, bad_class.classes, params, 10, skip, 2));
    EXPECT_FALSE(s.build_training_set(features, labels, t.images, {}, t.labels, t.boxes, t.classes, params, 10, skip,
                                      2));
    EXPECT_FALSE(s.build_training_set(features, labels, t.images, t.points, t.labels, t.boxes, t.classes, params, 10,
                                      skip, 7));
    // One warning for each of the four refusals.
    EXPECT_EQ(warnings.count(), 4);
    EXPECT_EQ(labels, std::vector<int>{7});
    // Nothing sampled: no model.
    CrfSegmentator empty = portrait_segmentator(2);
    // With a cap of 0 build_training_set succeeds and returns no rows; the learning step has to
    // turn that into a failure.
    empty.crf_params.max_samples_per_class = 0;
    EXPECT_FALSE(empty.learn_spx_unary_model(t.images, t.points, t.labels, t.boxes, t.classes));
    EXPECT_FALSE(empty.inq_loaded());
}

TEST(CrfTrainingContrast, EveryStepthPictureEvaluated)
{
    // 250 small pictures of four quadrant superpixels: step 2, the pictures
    // 0, 2, ..., 248; with 50, every one.
    const FeatureParams params = portrait_params();
    const Portrait p = portrait(160);
    const cv::Mat picture = p.image(cv::Rect(48, 20, 64, 64)).clone();
    cv::Mat_<int> labels(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            labels(y, x) = (y >= 32) * 2 + (x >= 32);
    const std::vector<cv::Rect> boxes = {{0, 0, 32, 32}, {32, 0, 32, 32}, {0, 32, 32, 32}, {32, 32, 32, 32}};
    CrfSegmentator s = portrait_segmentator(2);
    // The contrast step normally runs after the class weights and the unary model are learned.
    // Their results are set by hand here, so that step can be tested alone.
    s.unaryModel.initialize(3, 3);
    s.featureWhitener.set({0, 0, 0}, {1, 1, 1});
    s.classTrainingWeights = {0.2, 0.3, 0.5};
    for (int count : {250, 50}) {
        const std::vector<cv::Mat> images(size_t(count), picture);
        const std::vector<cv::Point> points(size_t(count), cv::Point(32, 40));
        const std::vector<cv::Mat_<int>> label_images(size_t(count), labels);
        const std::vector<std::vector<cv::Rect>> bboxes(size_t(count), boxes);
        const std::vector<std::vector<int>> classes(size_t(count), std::vector<int>{2, 2, 1, -1});
        LearningLog::set_verbosity(5);
        testing::internal::CaptureStdout();
        const bool ok = s.learn_spx_contrast_weight(images, points, label_images, bboxes, classes);
        const std::string printed = testing::internal::GetCapturedStdout();
        // Set back before the assertion, which leaves the test when it fails and would otherwise
        // keep the higher verbosity for later tests.
        LearningLog::set_verbosity(3);
        ASSERT_TRUE(ok);
        std::vector<int> seen;
        for (size_t at = printed.find("evaluating contrast weights on "); at != std::string::npos;
             at = printed.find("evaluating contrast weights on ", at + 1))
            seen.push_back(std::atoi(printed.c_str() + at + 31));
        const int step = count == 250 ? 2 : 1;
        ASSERT_EQ(int(seen.size()), count / step) << count;
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], int(i) * step);
        // A zero model labels all alike: every candidate errs the same, the
        // smallest wins.
        EXPECT_EQ(s.contrastWeight, 1.0);
    }
}

TEST(CrfTrainingWhole, PortraitsTrainAModelThatLabelsAnother)
{
    const FeatureParams params = portrait_params();
    const TrainingPictures t = training_pictures(params);
    CrfSegmentator s = portrait_segmentator(2);
    testing::internal::CaptureStdout();
    // Seeds the sampling with a fixed value and stops at the first step that fails, so the printed
    // output and the result are repeatable.
    ASSERT_TRUE(train_crf(s, t));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(s.inq_loaded());
    EXPECT_EQ(s.featureWhitener.no_features(), 3);
    EXPECT_NE(printed.find("--- confusion matrix: (actual, predicted) ---"), std::string::npos) << printed;
    const size_t at = printed.find("Accuracy: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GE(std::atof(printed.c_str() + at + 10), 0.85) << printed;
    // 17 candidates, 1 to 256 by sqrt 2, in order.
    std::vector<double> candidates;
    for (size_t p = printed.find("w = "); p != std::string::npos; p = printed.find("w = ", p + 1))
        candidates.push_back(std::atof(printed.c_str() + p + 4));
    // The exponents run from 0 to 16, and the square root of 2 to the 16th is 256.
    ASSERT_EQ(candidates.size(), 17u) << printed;
    EXPECT_EQ(candidates.front(), 1.0);
    EXPECT_NEAR(candidates[1], 1.41421, 1e-5);
    EXPECT_EQ(candidates.back(), 256.0);
    // The winner: least weighted error over the pictures, the smallest such.
    std::vector<double> errors;
    for (int c = 0; c < 17; ++c) {
        // Works on a copy, so that only the contrast weight differs between trials and the trained
        // weight in s remains for the comparison below.
        CrfSegmentator trial = s;
        trial.contrastWeight = std::pow(1.4142135623730951, c);
        double e = 0.0;
        for (size_t i = 0; i < t.images.size(); ++i) {
            std::vector<int> labels;
            ASSERT_TRUE(trial.infer_spx_labels(labels, t.images[i], t.points[i], t.labels[i], t.boxes[i]));
            // Unknown superpixels cost nothing; a wrong one adds the weight of its true class,
            // whatever label it was given.
            for (size_t j = 0; j < labels.size(); ++j)
                if (t.classes[i][j] >= 0 && labels[j] != t.classes[i][j])
                    e += s.classTrainingWeights[size_t(t.classes[i][j])];
        }
        errors.push_back(e);
    }
    // min_element returns the first of equal minima, and the errors stand in order of rising
    // weight, so a tie goes to the smallest candidate.
    const int winner = int(std::min_element(errors.begin(), errors.end()) - errors.begin());
    EXPECT_NEAR(s.contrastWeight, std::pow(1.4142135623730951, winner), 1e-9);
    // Each printed accuracy is 1 - weighted error / known superpixels.
    int known_total = 0;
    for (const std::vector<int>& c : t.classes)
        for (int v : c)
            known_total += v >= 0;
    int c = 0;
    // The printed lines follow candidate order, so the c-th accuracy belongs to errors[c]; the
    // bound on c keeps that index in range. The divisor is the number of known superpixels, not
    // their summed weights: six errors of weight 0.5 among 100 give 1 - 3 / 100 = 0.97.
    for (size_t p = printed.find(", accuracy = "); p != std::string::npos && c < 17;
         p = printed.find(", accuracy = ", p + 1), ++c)
        EXPECT_NEAR(std::atof(printed.c_str() + p + 13), 1.0 - errors[size_t(c)] / known_total, 1e-5) << c;
    EXPECT_EQ(c, 17);

    // A held-out portrait: most superpixels of known class right.
    TrainingPictures held;
    // Size 176 lies between the training sizes 160 and 192 and is not one of them.
    add_training_portrait(held, 176, params);
    std::vector<int> labels;
    ASSERT_TRUE(s.infer_spx_labels(labels, held.images[0], held.points[0], held.labels[0], held.boxes[0]));
    int known = 0, right = 0;
    for (size_t j = 0; j < labels.size(); ++j)
        if (held.classes[0][j] >= 0) {
            ++known;
            right += labels[j] == held.classes[0][j];
        }
    RecordProperty("held_out_superpixel_accuracy", std::to_string(double(right) / known));
    EXPECT_GE(double(right) / known, 0.85);
}
