// The forest pipelines on a drawn portrait (a skin-toned face ellipse under
// a dark textured cap, on a varied background) with hand-built trees on the
// region vector's colour means and texture bins: overlap with the drawn
// regions, one thread against all cores, the joint pass count, the output
// size, and every refusal with its outputs untouched. The random-field
// pipeline with a model trained on two other drawn portraits: overlap, the
// model file read per call giving the same maps, one thread against all
// cores, maps without post-processing, and its refusals.
#include "SkinHairFinder/Segmentation/SegmentationPipelines.h"

#include "SkinHairFinder/Segmentation/CrfSegmentator.h"
#include "tests/SkinHairFinder/Learning/LearningTestSupport.h"
#include "tests/SkinHairFinder/Segmentation/CrfTrainingFixture.h"
#include "tests/SkinHairFinder/Segmentation/PortraitFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

using namespace SkinHair;

using namespace shftest;

namespace {

// Each class: its own response (entry 0 of the joint vector) above 0.5;
// `invert` swaps the leaves.
forest joint_forest(bool invert)
{
    const SpxTree t = node_tree({split(0, 0.5f, 1), leaf(invert ? 1.0f : 0.0f), leaf(invert ? 0.0f : 1.0f)});
    return {{t}, {t}};
}

}  // namespace

TEST(ForestPipelines, DrawnPortraitThroughBothPipelines)
{
    const Portrait p = portrait();
    const FeatureParams params = portrait_params();
    const forest trees = portrait_forest();
    for (int filter : {0, 1}) {
        cv::Mat skin, hair;
        ASSERT_TRUE(segment_image_forest_spx(skin, hair, p.image, {62, 90}, {98, 90}, params, trees, filter));
        ASSERT_EQ(skin.size(), p.image.size());
        ASSERT_EQ(skin.type(), CV_8UC1);
        RecordProperty("spx_skin_iou_filter" + std::to_string(filter), std::to_string(iou(skin, p.skin)));
        RecordProperty("spx_hair_iou_filter" + std::to_string(filter), std::to_string(iou(hair, p.hair)));
        EXPECT_GE(iou(skin, p.skin), 0.85) << "per superpixel, filter " << filter;
        EXPECT_GE(iou(hair, p.hair), 0.7) << "per superpixel, filter " << filter;
        ASSERT_TRUE(segment_image_forest_spx_joint(skin, hair, p.image, {62, 90}, {98, 90}, params, trees,
                                                   joint_forest(false), 2, filter));
        RecordProperty("joint_skin_iou_filter" + std::to_string(filter), std::to_string(iou(skin, p.skin)));
        RecordProperty("joint_hair_iou_filter" + std::to_string(filter), std::to_string(iou(hair, p.hair)));
        EXPECT_GE(iou(skin, p.skin), 0.85) << "joint, filter " << filter;
        EXPECT_GE(iou(hair, p.hair), 0.7) << "joint, filter " << filter;
    }
}

TEST(ForestPipelines, SameMapsOnOneThreadAndAllCores)
{
    const Portrait p = portrait(320);
    FeatureParams params = portrait_params();
    params.normalization_eyes_dist = 72;
    const forest trees = portrait_forest();
    const int threads = omp_get_max_threads();
    cv::Mat s1, h1, s2, h2, j1, k1, j2, k2;
    omp_set_num_threads(1);
    ASSERT_TRUE(segment_image_forest_spx(s1, h1, p.image, {124, 180}, {196, 180}, params, trees, 1));
    ASSERT_TRUE(segment_image_forest_spx_joint(j1, k1, p.image, {124, 180}, {196, 180}, params, trees,
                                               joint_forest(false), 2, 1));
    omp_set_num_threads(threads);
    ASSERT_TRUE(segment_image_forest_spx(s2, h2, p.image, {124, 180}, {196, 180}, params, trees, 1));
    ASSERT_TRUE(segment_image_forest_spx_joint(j2, k2, p.image, {124, 180}, {196, 180}, params, trees,
                                               joint_forest(false), 2, 1));
    EXPECT_EQ(cv::norm(s1, s2, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(h1, h2, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(j1, j2, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(k1, k2, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::countNonZero(s1), 0);
}

TEST(ForestPipelines, JointPassesFilterSwitchAndOutputSize)
{
    const Portrait p = portrait();
    const FeatureParams params = portrait_params();
    const forest trees = portrait_forest();
    // An inverting joint forest: one pass inverts, two passes restore.
    cv::Mat skin[3], hair[3];
    for (int iters = 0; iters < 3; ++iters)
        ASSERT_TRUE(segment_image_forest_spx_joint(skin[iters], hair[iters], p.image, {62, 90}, {98, 90}, params,
                                                   trees, joint_forest(true), iters, 0));
    EXPECT_EQ(cv::norm(skin[0], skin[1], cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(hair[0], hair[1], cv::NORM_INF), 0.0);
    EXPECT_LT(iou(skin[1], p.skin), 0.3);
    EXPECT_GE(iou(skin[2], p.skin), 0.85);

    // Region filtering 2 is no filtering.
    cv::Mat s0, h0, s2, h2;
    ASSERT_TRUE(segment_image_forest_spx(s0, h0, p.image, {62, 90}, {98, 90}, params, trees, 0));
    ASSERT_TRUE(segment_image_forest_spx(s2, h2, p.image, {62, 90}, {98, 90}, params, trees, 2));
    EXPECT_EQ(cv::norm(s0, s2, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(h0, h2, cv::NORM_INF), 0.0);

    // Twice the picture with the eyes twice as far apart: classified at the
    // same normalised size, returned at the input's.
    const Portrait big = portrait(320);
    cv::Mat sb, hb;
    ASSERT_TRUE(segment_image_forest_spx(sb, hb, big.image, {124, 180}, {196, 180}, params, trees, 1));
    EXPECT_EQ(sb.size(), cv::Size(320, 320));
    EXPECT_EQ(hb.size(), cv::Size(320, 320));
    EXPECT_GE(iou(sb, big.skin), 0.85);
    EXPECT_GE(iou(hb, big.hair), 0.7);
}

TEST(ForestPipelines, RefusalsLeaveTheOutputsAlone)
{
    const Portrait p = portrait();
    const forest trees = portrait_forest();
    struct Case {
        const char* name;
        cv::Mat image;
        FeatureParams params;
        forest trees, joint;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, const cv::Mat& image, FeatureParams params, forest t, forest j) {
        cases.push_back({name, image, params, t, j});
    };
    const FeatureParams good = portrait_params();
    FeatureParams bad = good;
    add("empty picture", cv::Mat(), good, trees, joint_forest(false));
    add("grey picture", cv::Mat(160, 160, CV_8UC1, cv::Scalar(9)), good, trees, joint_forest(false));
    add("picture not larger than r = 1", cv::Mat(1, 1, CV_8UC3, cv::Scalar(9, 9, 9)), good, trees, joint_forest(false));
    bad.normalization_eyes_dist = -1.0;
    add("default eye distance", p.image, bad, trees, joint_forest(false));
    bad = good;
    bad.normalization_eyes_dist = NAN;
    add("eye distance not a number", p.image, bad, trees, joint_forest(false));
    bad = good;
    bad.spx_cluster_count = 0;
    add("no superpixels", p.image, bad, trees, joint_forest(false));
    bad = good;
    bad.var_num_bins = 0;
    add("extractor settings", p.image, bad, trees, joint_forest(false));
    bad = good;
    bad.postprocess_median_radius = 4;
    add("even median", p.image, bad, trees, joint_forest(false));
    add("one class", p.image, good, forest{trees[0]}, joint_forest(false));
    add("empty tree", p.image, good, forest{trees[0], {SpxTree()}}, joint_forest(false));
    add("split past the region vector", p.image, good,
        forest{{node_tree({split(k_region_length, 0.0f, 1), leaf(0), leaf(1)})}, trees[1]}, joint_forest(false));
    add("joint split past its vector", p.image, good, trees,
        forest{{node_tree({split(7 + k_region_length, 0.0f, 1), leaf(0), leaf(1)})}, joint_forest(false)[1]});
    for (const Case& c : cases) {
        cv::Mat skin(1, 1, CV_8UC1, cv::Scalar(7)), hair(1, 1, CV_8UC1, cv::Scalar(8));
        testing::internal::CaptureStdout();
        const bool spx = segment_image_forest_spx(skin, hair, c.image, {62, 90}, {98, 90}, c.params, c.trees, 1);
        const bool joint =
            segment_image_forest_spx_joint(skin, hair, c.image, {62, 90}, {98, 90}, c.params, c.trees, c.joint, 2, 1);
        const std::string printed = testing::internal::GetCapturedStdout();
        const bool joint_only = std::string(c.name) == "joint split past its vector";
        EXPECT_EQ(spx, joint_only) << c.name;
        EXPECT_FALSE(joint) << c.name;
        EXPECT_NE(printed.find("Warning"), std::string::npos) << c.name;
        if (!joint_only) {
            EXPECT_EQ(skin.size(), cv::Size(1, 1)) << c.name;
            EXPECT_EQ(int(skin.at<uchar>(0)), 7) << c.name;
            EXPECT_EQ(int(hair.at<uchar>(0)), 8) << c.name;
        }
    }
    // The largest index the region vector allows is taken.
    cv::Mat skin, hair;
    EXPECT_TRUE(segment_image_forest_spx(
        skin, hair, p.image, {62, 90}, {98, 90}, good,
        forest{{node_tree({split(k_region_length - 1, 0.0f, 1), leaf(0), leaf(1)})}, trees[1]}, 0));
    EXPECT_TRUE(segment_image_forest_spx_joint(
        skin, hair, p.image, {62, 90}, {98, 90}, good, trees,
        forest{{node_tree({split(6 + k_region_length, 0.0f, 1), leaf(0), leaf(1)})}, joint_forest(false)[1]}, 2, 0));
    // A normalised picture above the size bound (4 x: 2400 x 20000) is
    // refused before any work.
    FeatureParams huge = good;
    huge.normalization_eyes_dist = 1e6;
    const cv::Mat wide(600, 5000, CV_8UC3, cv::Scalar(1, 2, 3));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(segment_image_forest_spx(skin, hair, wide, {0, 0}, {10, 0}, huge, trees, 0));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("too large"), std::string::npos);
}

// ------------------------------------------------------------ random field

namespace {

// A model trained on two drawn portraits (mode: forest responses), once.
const CrfSegmentator& portrait_model()
{
    static const CrfSegmentator model = [] {
        CrfSegmentator s(portrait_params(), portrait_crf_params(2), portrait_forest(), forest(2));
        testing::internal::CaptureStdout();
        const bool ok = train_crf(s, training_pictures(portrait_params()));
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok);
        return s;
    }();
    return model;
}

}  // namespace

TEST(RandomFieldPipeline, HeldOutPortraitAndTheModelFile)
{
    const CrfSegmentator& model = portrait_model();
    ASSERT_TRUE(model.inq_loaded());
    const Portrait p = portrait(176);  // not among the training pictures
    const cv::Point e1(68, 99), e2(107, 99);
    const FeatureParams params = portrait_params();
    for (int filter : {0, 1}) {
        cv::Mat skin, hair;
        ASSERT_TRUE(segment_image_forest_spx_crf(skin, hair, p.image, e1, e2, params, model, filter));
        ASSERT_EQ(skin.size(), p.image.size());
        ASSERT_EQ(hair.type(), CV_8UC1);
        RecordProperty("crf_skin_iou_filter" + std::to_string(filter), std::to_string(iou(skin, p.skin)));
        RecordProperty("crf_hair_iou_filter" + std::to_string(filter), std::to_string(iou(hair, p.hair)));
        EXPECT_GE(iou(skin, p.skin), 0.85) << "filter " << filter;
        EXPECT_GE(iou(hair, p.hair), 0.7) << "filter " << filter;
        // One class per superpixel: only the resize's blend at a border
        // gives a pixel something of both, never all of both.
        EXPECT_EQ(cv::countNonZero((skin == 255) & (hair == 255)), 0);
    }
    // The same through the model file, read by the first form.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CrfParams crf = model.crf_params;
    crf.model_file = dir.path().toStdString() + "/crf_model.xml";
    ASSERT_TRUE(model.write(crf.model_file));
    cv::Mat s1, h1, s2, h2;
    ASSERT_TRUE(segment_image_forest_spx_crf(s1, h1, p.image, e1, e2, params, model, 0));
    ASSERT_TRUE(segment_image_forest_spx_crf(s2, h2, p.image, e1, e2, params, crf, portrait_forest(), forest(2), 0));
    // The file keeps the contrast weight to six digits: the labels may only
    // differ where that moves a cut, which these weights (powers of sqrt 2)
    // do not.
    EXPECT_EQ(cv::norm(s1, s2, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(h1, h2, cv::NORM_INF), 0.0);
}

TEST(RandomFieldPipeline, LabelsDoNotDependOnTheTeam)
{
    const CrfSegmentator& model = portrait_model();
    const Portrait p = portrait(176);
    const int threads = omp_get_max_threads();
    cv::Mat s1, h1, s2, h2;
    omp_set_num_threads(1);
    ASSERT_TRUE(segment_image_forest_spx_crf(s1, h1, p.image, {68, 99}, {107, 99}, portrait_params(), model, 1));
    omp_set_num_threads(threads);
    ASSERT_TRUE(segment_image_forest_spx_crf(s2, h2, p.image, {68, 99}, {107, 99}, portrait_params(), model, 1));
    EXPECT_EQ(cv::norm(s1, s2, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(h1, h2, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::countNonZero(s1), 0);
}

TEST(RandomFieldPipeline, NoMedianOrClosingAndRefusals)
{
    const CrfSegmentator& model = portrait_model();
    const Portrait p = portrait(160);
    // Scale 1 (eyes 36 apart at distance 36): the maps are the painted
    // labels, nothing but 0 and 255, whatever the post-processing settings.
    FeatureParams params = portrait_params();
    cv::Mat s1, h1, s2, h2;
    ASSERT_TRUE(segment_image_forest_spx_crf(s1, h1, p.image, {62, 90}, {98, 90}, params, model, 0));
    params.postprocess_median_radius = 31;
    params.postprocess_close_ksize = 41;
    ASSERT_TRUE(segment_image_forest_spx_crf(s2, h2, p.image, {62, 90}, {98, 90}, params, model, 0));
    EXPECT_EQ(cv::norm(s1, s2, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::countNonZero((s1 > 0) & (s1 < 255)), 0);
    EXPECT_EQ(cv::countNonZero((h1 > 0) & (h1 < 255)), 0);

    learningtest::Warnings warnings;
    cv::Mat skin(3, 3, CV_8UC1, cv::Scalar(9)), hair = skin.clone();
    // A model file that does not exist: zero maps of the input's size.
    CrfParams crf = model.crf_params;
    crf.model_file = "/nonexistent/crf_model.xml";
    EXPECT_FALSE(segment_image_forest_spx_crf(skin, hair, p.image, {62, 90}, {98, 90}, portrait_params(), crf,
                                              portrait_forest(), forest(2), 0));
    ASSERT_EQ(skin.size(), p.image.size());
    EXPECT_EQ(cv::countNonZero(skin), 0);
    EXPECT_EQ(cv::countNonZero(hair), 0);
    // An unloaded segmentator, one whose forest does not fit, a grey picture.
    cv::Mat keep(2, 2, CV_8UC1, cv::Scalar(5)), keep2 = keep.clone();
    const CrfSegmentator unloaded(portrait_params(), model.crf_params, portrait_forest(), forest(2));
    EXPECT_FALSE(segment_image_forest_spx_crf(keep, keep2, p.image, {62, 90}, {98, 90}, portrait_params(), unloaded, 0));
    CrfSegmentator wide = model;
    wide.spx_forest[0][0] = node_tree({split(5000, 0.5f, 1), leaf(0.0f), leaf(1.0f)});
    EXPECT_FALSE(segment_image_forest_spx_crf(keep, keep2, p.image, {62, 90}, {98, 90}, portrait_params(), wide, 0));
    cv::Mat grey;
    cv::cvtColor(p.image, grey, cv::COLOR_BGR2GRAY);
    EXPECT_FALSE(segment_image_forest_spx_crf(keep, keep2, grey, {62, 90}, {98, 90}, portrait_params(), model, 0));
    EXPECT_EQ(keep.at<uchar>(0, 0), 5);
    EXPECT_EQ(keep.size(), cv::Size(2, 2));
    EXPECT_GE(warnings.count(), 5);
}
