// The feature extractor: vector lengths for every combination of parts, the
// orientation table, the per-pixel histograms against codes counted by hand
// from the LBP coder, region vectors of real superpixels against numpy and
// cv2's Lab and HSV, deviations past the range dropped without touching the
// next block, copies and re-bordering, concurrent region queries, the
// one-pass rows of many regions against the queries one by one, refusals.
#include "SkinHairFinder/Segmentation/AllFeaturesExtractor.h"

#include "SkinHairFinder/Segmentation/CommonUtils.h"
#include "SkinHairFinder/Segmentation/LbpExtractor.h"
#include "SkinHairFinder/Segmentation/Superpixels.h"
#include "tests/EyeFinder/Support/EyeTestSupport.h"
#include "tests/SkinHairFinder/Segmentation/AstronautSuperpixels.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>

using namespace SkinHair;

namespace {

// Uniform rotation-invariant codes of 8 samples (10 codes), radius 1, a
// 6 x 6 histogram window, 8 deviation bins up to 120; a 3-level pyramid
// with a circular window of radius 2 (21 positions, border 9); 8
// orientation bins; a 10 x 10 chroma square.
FeatureParams base_params()
{
    FeatureParams p;
    p.include_spectro = false;
    p.lbp_mapping_type = 3;
    p.lbp_sample_num = 8;
    p.lbp_sign_threshold = -0.5f;
    p.lbp_radius = 1;
    p.lbp_features_type = 0;
    p.lbp_multiscale_rad0 = 1;
    p.lbp_multiscale_rad_mult = 1;
    p.lbp_multiscale_rad_num = 3;
    p.local_hist_radius = 3;
    p.var_num_bins = 8;
    p.var_max_val = 120;
    p.multiorient_num_levels = 3;
    p.multiorient_first_step = 1;
    p.multiorient_window_rad = 2;
    p.multiorient_region_level_bins = 8;
    p.color_square_bins = 10;
    p.spectro_h_win_len = 16;
    p.spectro_v_win_len = 16;
    p.spectro_h_freq_lo = 0.1;
    p.spectro_h_freq_hi = 0.4;
    p.spectro_v_freq_lo = 0.1;
    p.spectro_v_freq_hi = 0.4;
    p.spectro_neighbourhood = {{0, 0}, {1, 0}};
    return p;
}

cv::Mat noise_picture(int rows, int cols, uint64 seed)
{
    cv::Mat m(rows, cols, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// Label image of vertical bands 5 columns wide, the last row a label of its own.
cv::Mat_<int> band_labels(int rows, int cols, int* count)
{
    cv::Mat_<int> labels(rows, cols);
    const int bands = (cols + 4) / 5;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            labels(y, x) = y == rows - 1 ? bands : x / 5;
    *count = bands + 1;
    return labels;
}

// Every row of get_region_feature_rows, for label ranges [first, last), to
// the bit the vector get_region_feature_vec gives alone.
void expect_rows_equal_one_by_one(const AllFeaturesExtractor& e, const cv::Mat_<int>& labels,
                                  const std::vector<cv::Rect>& boxes, int first, int last, const char* what)
{
    std::vector<float> rows;
    e.get_region_feature_rows(rows, labels, boxes, first, last);
    const size_t L = size_t(e.get_region_features_length());
    ASSERT_EQ(rows.size(), size_t(last - first) * L) << what;
    size_t differing = 0;
    for (int i = first; i < last; ++i) {
        std::vector<float> v;
        e.get_region_feature_vec(v, labels, i, boxes[size_t(i)]);
        const std::vector<float> row(rows.begin() + long(size_t(i - first) * L),
                                     rows.begin() + long(size_t(i - first + 1) * L));
        if (row != v && differing++ < 3)
            ADD_FAILURE() << what << ": region " << i << " differs";
    }
    EXPECT_EQ(differing, 0u) << what << " [" << first << ", " << last << ")";
}

}  // namespace

// The astronaut's 3000 superpixels with every region part on: all rows in one
// pass, and in three ranges, equal the queries one by one.
TEST(FeatureExtractorRegions, RowsInOnePassEqualOneByOneOnTheAstronaut)
{
    const shftest::AstronautSuperpixels a = shftest::astronaut_superpixels();
    KYTEST_REQUIRE(!a.picture.empty(), "no astronaut.png");
    const int n = int(a.boxes.size());
    ASSERT_GT(n, 2500);
    const AllFeaturesExtractor e(a.picture, base_params(), {256, 240}, true);
    ASSERT_EQ(e.get_region_features_length(), 151);
    expect_rows_equal_one_by_one(e, a.labels, a.boxes, 0, n, "all");
    for (const auto& range : {std::make_pair(0, n / 3), std::make_pair(n / 3, n - 7), std::make_pair(n - 7, n)})
        expect_rows_equal_one_by_one(e, a.labels, a.boxes, range.first, range.second, "range");
}

// Labels scattered in patches over a small picture, with labels outside the
// range, boxes narrower or wider than their label (pixels outside a box do
// not count for it), float code maps (256 codes) and parts switched off.
TEST(FeatureExtractorRegions, RowsInOnePassOnScatteredLabelsAndOddBoxes)
{
    const cv::Mat image = noise_picture(36, 44, 11);
    cv::Mat_<int> labels(36, 44);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(-1, 7);
    for (int y = 0; y < 36; y += 3)
        for (int x = 0; x < 44; x += 2) {
            int l = pick(rng);
            if (l == 7)
                l = 99;  // a label no box names
            labels(cv::Rect(x, y, std::min(2, 44 - x), 3)).setTo(l);
        }
    labels(0, 0) = 0;  // every label 0 .. 6 present at least once
    for (int l = 1; l < 7; ++l)
        labels(35, 6 * l) = l;
    std::vector<cv::Rect> boxes;
    find_superpixels_boxes(labels, 7, boxes);
    boxes[2] = cv::Rect(boxes[2].x + 1, boxes[2].y + 1, boxes[2].width - 2, boxes[2].height - 2);
    boxes[4] = cv::Rect(0, 0, 44, 36);
    struct Case {
        const char* name;
        FeatureParams params;
    };
    std::vector<Case> cases;
    cases.push_back({"every part", base_params()});
    FeatureParams codes256 = base_params();
    codes256.lbp_mapping_type = 0;  // 256 codes: float code maps
    cases.push_back({"float code maps", codes256});
    FeatureParams scales3 = base_params();
    scales3.lbp_features_type = 2;  // three scales
    cases.push_back({"three scales", scales3});
    FeatureParams bare = base_params();
    bare.include_color_lab = bare.include_color_hsv = bare.include_color_rgb = bare.include_dist = false;
    bare.include_multiorient = false;
    cases.push_back({"colour, position and orientation off", bare});
    FeatureParams no_lbp = base_params();
    no_lbp.include_lbp = false;
    cases.push_back({"no texture", no_lbp});
    for (const Case& c : cases) {
        const AllFeaturesExtractor e(image, c.params, {20, 15}, true);
        if (c.params.lbp_mapping_type == 0)
            ASSERT_EQ(e.inq_lbp_code_maps().front().depth(), CV_32F);
        expect_rows_equal_one_by_one(e, labels, boxes, 0, 7, c.name);
        expect_rows_equal_one_by_one(e, labels, boxes, 2, 5, c.name);
        expect_rows_equal_one_by_one(e, labels, boxes, 3, 3, c.name);
    }
    // Box 2 misses its label's outer rows and columns: those pixels are not
    // its own.
    const AllFeaturesExtractor e(image, base_params(), {20, 15}, true);
    std::vector<float> rows;
    e.get_region_feature_rows(rows, labels, boxes, 2, 3);
    int inside = 0;
    for (int y = boxes[2].y; y < boxes[2].y + boxes[2].height; ++y)
        for (int x = boxes[2].x; x < boxes[2].x + boxes[2].width; ++x)
            inside += labels(y, x) == 2;
    EXPECT_LT(inside, cv::countNonZero(labels == 2));
    EXPECT_EQ(rows.back(), float(inside));

    // Refusals: an empty region in the range, a range past the boxes or
    // reversed, a box outside the label image.
    std::vector<cv::Rect> bad = boxes;
    bad[3] = cv::Rect(0, 0, 0, 0);
    testing::internal::CaptureStdout();
    EXPECT_THROW(e.get_region_feature_rows(rows, labels, bad, 0, 7), std::runtime_error);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("3 (0, 0, 0, 0)"), std::string::npos);
    EXPECT_THROW(e.get_region_feature_rows(rows, labels, boxes, 0, 8), cv::Exception);
    EXPECT_THROW(e.get_region_feature_rows(rows, labels, boxes, 4, 3), cv::Exception);
    EXPECT_THROW(e.get_region_feature_rows(rows, labels, boxes, -1, 3), cv::Exception);
    bad = boxes;
    bad[5] = cv::Rect(40, 30, 5, 6);
    EXPECT_THROW(e.get_region_feature_rows(rows, labels, bad, 5, 6), cv::Exception);
}


TEST(FeatureExtractorLayout, LengthsOfEveryCombination)
{
    struct Case {
        const char* name;
        bool regions_only;
        int lbp_type;
        bool multiorient, lab, spectro, rgb;
        int features, region, scales, orient_levels;
    };
    // Per-pixel: 18 per LBP scale (10 codes + 8 bins), colour and distance
    // 2 + 3 + 3 + 3, 126 pattern samples (21 positions x 2 bytes x 3
    // levels), spectra 2 offsets x 2 directions x 5 bins (k = 2 .. 6 of 16).
    // Regions only: 3 levels x 8 bins of orientation. Region vectors: chroma
    // square 100 + count 1, texture, distance 2, 24 orientation bins, 3 + 3
    // colour means.
    const Case cases[] = {
        {"per pixel", false, 0, true, true, false, true, 155, 151, 1, 3},
        {"regions only", true, 0, true, true, false, true, 53, 151, 1, 3},
        {"Cr and Cb", false, 1, true, true, false, true, 173, 169, 2, 3},
        {"three radii", true, 2, true, true, false, true, 89, 187, 3, 3},
        {"no LBP scale", false, 3, true, true, false, true, 137, 133, 0, 3},
        {"no pyramid", true, 0, false, true, false, true, 29, 127, 1, 0},
        {"no Lab", true, 0, true, false, false, true, 50, 51, 1, 3},
        {"no BGR", true, 0, true, true, false, false, 50, 148, 1, 3},
        {"spectra", false, 0, true, true, true, true, 175, 151, 1, 3},
        {"spectra, regions only", true, 0, true, true, true, true, 53, 151, 1, 3},
    };
    const cv::Mat image = noise_picture(30, 40, 1);
    for (const Case& c : cases) {
        FeatureParams p = base_params();
        p.lbp_features_type = c.lbp_type;
        p.include_multiorient = c.multiorient;
        p.include_color_lab = c.lab;
        p.include_spectro = c.spectro;
        p.include_color_rgb = c.rgb;
        const AllFeaturesExtractor e(image, p, {20, 10}, c.regions_only);
        EXPECT_EQ(e.get_features_length(), c.features) << c.name;
        EXPECT_EQ(e.get_region_features_length(), c.region) << c.name;
        EXPECT_EQ(e.inq_num_lbp_scales(), c.scales) << c.name;
        EXPECT_EQ(e.inq_num_orient_levels(), c.orient_levels) << c.name;
        EXPECT_EQ(e.inq_pyramid_border(), c.multiorient ? 9 : 0) << c.name;
        int count = 0;
        const cv::Mat_<int> labels = band_labels(30, 40, &count);
        std::vector<cv::Rect> boxes;
        find_superpixels_boxes(labels, count, boxes);
        std::vector<float> v;
        e.get_region_feature_vec(v, labels, 2, boxes[2]);
        ASSERT_EQ(int(v.size()), c.region) << c.name;
        EXPECT_EQ(v.back(), 5 * 29) << c.name;  // 5 columns, the last row taken away
        if (!c.regions_only) {
            e.get_feature_vec(v, 7, 8);
            EXPECT_EQ(int(v.size()), c.features) << c.name;
        }
    }
    const AllFeaturesExtractor empty;
    EXPECT_FALSE(empty.inq_initialised());
    EXPECT_EQ(empty.get_features_length(), 0);
    EXPECT_EQ(AllFeaturesExtractor(noise_picture(480, 640, 2), base_params(), {0, 0}, true).get_image_size(),
              cv::Size(640, 480));
}

TEST(FeatureExtractorLayout, CodeMapDepthFollowsTheCodeCount)
{
    struct Case {
        int P, mapping, codes, depth;
    };
    // Uniform codes of 16 samples: 16 * 15 + 3 = 243 (8 bits); all 256 codes
    // of 8 samples do not fit 8 bits next to the histogram's range.
    for (const Case& c : {Case{16, 1, 243, CV_8U}, Case{8, 0, 256, CV_32F}, Case{8, 3, 10, CV_8U}}) {
        FeatureParams p = base_params();
        p.lbp_sample_num = c.P;
        p.lbp_mapping_type = c.mapping;
        const AllFeaturesExtractor e(noise_picture(20, 20, 3), p, {0, 0}, true);
        EXPECT_EQ(e.inq_num_lbp_codes(), c.codes);
        ASSERT_EQ(e.inq_lbp_code_maps().size(), 1u);
        EXPECT_EQ(e.inq_lbp_code_maps()[0].depth(), c.depth) << c.codes;
        EXPECT_EQ(e.inq_lbp_code_maps()[0].size(), cv::Size(26, 26));  // enlarged by 3
    }
}

TEST(FeatureExtractorLayout, OrientationTable)
{
    const AllFeaturesExtractor e(noise_picture(20, 20, 4), base_params(), {0, 0}, true);
    const cv::Mat& lut = e.inq_orient_lut();
    ASSERT_EQ(lut.size(), cv::Size(257, 257));
    ASSERT_EQ(lut.type(), CV_8UC2);
    struct Case {
        int dx, dy, bin, magnitude;  // 8 bins of 45 degrees
    };
    const Case cases[] = {
        {0, 0, 0, 0},        {0, 1, 2, 1},         // 90 degrees
        {-128, -128, 5, 181}, {1, 0, 0, 1},         // 225 degrees; 0
        {-1, 0, 4, 1},       {0, -1, 6, 1},        // 180; 270
        {3, 4, 1, 5},        {128, -1, 0, 128},    // 53.1; 359.55 rounds to 360 = 0
        {100, 100, 1, 141},  {-128, 128, 3, 181},  // 45; 135
    };
    for (const Case& c : cases) {
        const cv::Vec2b v = lut.at<cv::Vec2b>(c.dy + 128, c.dx + 128);
        EXPECT_EQ(int(v[0]), c.bin) << c.dx << ", " << c.dy;
        EXPECT_EQ(int(v[1]), c.magnitude) << c.dx << ", " << c.dy;
    }
}

TEST(FeatureExtractorPixels, HistogramsAgainstCodesCountedByHand)
{
    const cv::Mat image = noise_picture(24, 28, 5);
    FeatureParams p = base_params();
    const AllFeaturesExtractor e(image, p, {11, 6}, false);
    // The same codes and deviations straight from the coder.
    cv::Mat grey, codes, devs;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    size_t length = 0, ncodes = 0;
    const std::unique_ptr<int[]> table(calc_mapping_table(length, ncodes, 8, 3));
    lbp(codes, devs, grey, 1, 8, -0.5f, table.get());
    ASSERT_EQ(ncodes, 10u);
    int last_code_seen = 0;
    for (const cv::Point at : {cv::Point(0, 0), cv::Point(13, 9), cv::Point(27, 23), cv::Point(2, 20)}) {
        std::vector<float> v;
        e.get_feature_vec(v, at.x, at.y);
        ASSERT_EQ(v.size(), 155u);
        std::vector<int> hist(10, 0);
        int dev_total = 0;
        // Window: columns x - 3 .. x + 2, rows y - 3 .. y + 2, border repeated.
        for (int dy = -3; dy < 3; ++dy)
            for (int dx = -3; dx < 3; ++dx) {
                const int x = std::min(std::max(at.x + dx, 0), 27), y = std::min(std::max(at.y + dy, 0), 23);
                ++hist[size_t(codes.at<int>(y, x))];
                dev_total += devs.at<float>(y, x) < 120.0f;
            }
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(v[size_t(c)], float(hist[size_t(c)])) << "code " << c << " at " << at;
        // The last code has no bin of its own in the per-pixel histogram.
        EXPECT_EQ(v[9], 0.0f);
        last_code_seen += hist[9];
        EXPECT_EQ(std::accumulate(v.begin() + 10, v.begin() + 18, 0.0f), float(dev_total)) << at;
        // Distance, then B, G, R, H, S, V, L, a, b of the pixel.
        EXPECT_EQ(v[144], float(11 - at.x));
        EXPECT_EQ(v[145], float(6 - at.y));
        cv::Mat hsv, lab;
        cv::cvtColor(image, hsv, cv::COLOR_BGR2HSV);
        cv::cvtColor(image, lab, cv::COLOR_BGR2Lab);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(v[size_t(146 + c)], float(image.at<cv::Vec3b>(at)[c]));
            EXPECT_EQ(v[size_t(149 + c)], float(hsv.at<cv::Vec3b>(at)[c]));
            EXPECT_EQ(v[size_t(152 + c)], float(lab.at<cv::Vec3b>(at)[c]));
        }
    }
    EXPECT_GT(last_code_seen, 0) << "the noise should contain non-uniform codes";

    // Orientation samples: the 21 positions of each level read around the
    // pixel in the pyramid of the picture bordered by 9.
    OrientationPyramid::Parameters pp;
    pp.channel0_weight = 0.18;
    pp.channel2_weight = 0.31;
    pp.num_levels = 3;
    cv::Mat bordered;
    cv::copyMakeBorder(image, bordered, 9, 9, 9, 9, cv::BORDER_REPLICATE);
    const OrientationPyramid pyramid(bordered, pp);
    std::vector<float> v;
    e.get_feature_vec(v, 13, 9);
    size_t k = 18;
    for (int level = 0; level < 3; ++level)
        for (int j = -2; j <= 2; ++j)
            for (int d = -2; d <= 2; ++d) {
                if (j * j + d * d > 6)
                    continue;
                const cv::Vec<schar, 2> b =
                    pyramid.get_level(level).at<cv::Vec<schar, 2>>(9 + 9 + j * (1 << level), 13 + 9 + d * (1 << level));
                EXPECT_EQ(v[k], float(b[0])) << level << " " << j << " " << d;
                EXPECT_EQ(v[k + 1], float(b[1])) << level << " " << j << " " << d;
                k += 2;
            }
    EXPECT_EQ(k, 144u);

    // One array of the same values.
    const std::unique_ptr<float[]> raw(e.get_feature_vec(13, 9));
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(raw[i], v[i]);
}

TEST(FeatureExtractorRegions, TextureOrientationAndDistanceBlocks)
{
    const cv::Mat image = noise_picture(30, 40, 6);
    FeatureParams p = base_params();
    p.var_max_val = 1e6;  // every deviation inside the range
    const AllFeaturesExtractor wide(image, p, {30, 40}, true);
    p.var_max_val = 1.0;  // most deviations of the noise at or above it
    const AllFeaturesExtractor narrow(image, p, {30, 40}, true);

    cv::Mat_<int> labels(30, 40, 0);
    labels(cv::Rect(10, 20, 5, 4)).setTo(1);
    labels(21, 12) = 0;  // a hole: 19 pixels
    std::vector<float> v, w;
    wide.get_region_feature_vec(v, labels, 1, cv::Rect(10, 20, 5, 4));
    narrow.get_region_feature_vec(w, labels, 1, cv::Rect(10, 20, 5, 4));
    ASSERT_EQ(v.size(), 151u);
    ASSERT_EQ(w.size(), 151u);
    // Texture: code frequencies then deviation frequencies, each summing to 1.
    EXPECT_NEAR(std::accumulate(v.begin(), v.begin() + 18, 0.0), 2.0, 1e-5);
    EXPECT_NEAR(std::accumulate(v.begin(), v.begin() + 10, 0.0), 1.0, 1e-5);
    // Region histograms keep the last code (the per-pixel ones do not).
    cv::Mat grey, codes, devs;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    size_t length = 0, ncodes = 0;
    const std::unique_ptr<int[]> table(calc_mapping_table(length, ncodes, 8, 3));
    lbp(codes, devs, grey, 1, 8, -0.5f, table.get());
    std::vector<int> hist(10, 0);
    int below_one = 0;
    for (int y = 20; y < 24; ++y)
        for (int x = 10; x < 15; ++x)
            if (labels(y, x) == 1) {
                ++hist[size_t(codes.at<int>(y, x))];
                below_one += devs.at<float>(y, x) < 1.0f;
            }
    for (int c = 0; c < 10; ++c)
        EXPECT_FLOAT_EQ(v[size_t(c)] * 19, float(hist[size_t(c)])) << c;
    ASSERT_GT(hist[9], 0);
    // Deviations at or above the range are dropped, the next block intact.
    EXPECT_NEAR(std::accumulate(w.begin() + 10, w.begin() + 18, 0.0) * 19, below_one, 1e-4);
    for (size_t i = 18; i < w.size(); ++i)
        EXPECT_EQ(w[i], v[i]) << i;
    // Orientation: 3 levels of 8 bins of summed magnitudes over 19 pixels.
    EXPECT_GT(std::accumulate(v.begin() + 18, v.begin() + 42, 0.0), 0.0);
    // Distance: 30 - 5 / 2 - 10 and 40 - 4 / 2 - 20; the pixel count last.
    EXPECT_EQ(v[148], 18.0f);
    EXPECT_EQ(v[149], 18.0f);
    EXPECT_EQ(v[150], 19.0f);
}

TEST(FeatureExtractorRegions, AstronautSuperpixelsAgainstNumpy)
{
    const cv::Mat picture = eyetest::astronaut();
    KYTEST_REQUIRE(!(picture.empty() || eyetest::python().empty()), "no astronaut.png or python3");
    cv::Mat image;
    cv::resize(picture, image, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
    cv::Mat bgra, f;
    cv::cvtColor(image, bgra, cv::COLOR_BGR2BGRA);
    bgra.convertTo(f, CV_32FC4, 1.0 / 255);
    SpImage view;
    view.data = f.ptr<float>();
    view.H = 256;
    view.W = 256;
    view.stride = f.step;
    cv::Mat_<int> labels(256, 256);
    uint64_t count = 0;
    sp_find(view, 5, labels.ptr<int>(), &count, 5, 0.1);
    ASSERT_GT(count, 100u);
    std::vector<cv::Rect> boxes;
    find_superpixels_boxes(labels, int(count), boxes);
    const AllFeaturesExtractor e(image, base_params(), {128, 100}, true);
    cv::Mat ours(10, 151, CV_64F), picked(10, 5, CV_64F);
    for (int i = 0; i < 10; ++i) {
        const int label = int((uint64_t(i) * count) / 10);
        std::vector<float> v;
        e.get_region_feature_vec(v, labels, label, boxes[size_t(label)]);
        ASSERT_EQ(v.size(), 151u);
        for (int k = 0; k < 151; ++k)
            ours.at<double>(i, k) = v[size_t(k)];
        const cv::Rect& b = boxes[size_t(label)];
        picked.at<double>(i, 0) = label;
        picked.at<double>(i, 1) = b.x;
        picked.at<double>(i, 2) = b.y;
        picked.at<double>(i, 3) = b.width;
        picked.at<double>(i, 4) = b.height;
    }
    const eyetest::PythonResult ref = eyetest::run_python(R"(
import cv2
img, L, P = A[0], A[1], A[2]
lab = cv2.cvtColor(img, cv2.COLOR_BGR2Lab)
hsv = cv2.cvtColor(img, cv2.COLOR_BGR2HSV)
rows = []
for label, bx, by, bw, bh in P.astype(np.int64):
    m = L == label
    n = int(m.sum())
    a = lab[..., 1][m].astype(np.float32); b = lab[..., 2][m].astype(np.float32)
    w = np.float32(256) / np.float32(10)
    ia = (a / w).astype(np.int64); ib = (b / w).astype(np.int64)
    sq = np.bincount(ia + 10 * ib, minlength=100).astype(np.float64)
    sq = (sq * (1.0 / n)).astype(np.float32).astype(np.float64)
    bgr = [img[..., c][m].astype(np.float64).sum() / n for c in range(3)]
    hs = [hsv[..., c][m].astype(np.float64).sum() / n for c in range(3)]
    rows.append(np.concatenate([sq, bgr, hs, [128 - bw // 2 - bx, 100 - bh // 2 - by, n]]))
out('ref', np.array(rows))
)",
                                                          {image, cv::Mat(labels), picked});
    ASSERT_TRUE(ref.ok) << ref.error;
    const cv::Mat& r = ref["ref"];
    ASSERT_EQ(r.rows, 10);
    ASSERT_EQ(r.cols, 109);
    for (int i = 0; i < 10; ++i) {
        // Chroma square after texture (18) and orientation (24): exact.
        for (int k = 0; k < 100; ++k)
            EXPECT_EQ(ours.at<double>(i, 42 + k), r.at<double>(i, k)) << "region " << i << " bin " << k;
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(ours.at<double>(i, 142 + k), r.at<double>(i, 100 + k), 1e-5 * r.at<double>(i, 100 + k) + 1e-6)
                << "region " << i << " mean " << k;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ours.at<double>(i, 148 + k), r.at<double>(i, 106 + k)) << "region " << i;
    }
}

TEST(FeatureExtractorRegions, SmallPiecesCopiesAndThreads)
{
    const cv::Mat image = noise_picture(40, 50, 7);
    const AllFeaturesExtractor e(image, base_params(), {25, 20}, false);
    int count = 0;
    const cv::Mat_<int> labels = band_labels(40, 50, &count);
    std::vector<cv::Rect> boxes;
    find_superpixels_boxes(labels, count, boxes);

    cv::Mat lab;
    cv::cvtColor(image, lab, cv::COLOR_BGR2Lab);
    std::vector<float> hist, mean, avg, lbp_only, square, region;
    e.calc_region_feature_lbp_lab(hist, mean, labels, 3, boxes[3]);
    e.calc_region_feature_avg_color(avg, labels, 3, boxes[3]);
    e.calc_region_feature_lbp_hist(lbp_only, labels, 3, boxes[3]);
    e.calc_region_feature_color_square(square, labels, 3, boxes[3], 10);
    e.get_region_feature_vec(region, labels, 3, boxes[3]);
    ASSERT_EQ(hist.size(), 10u);
    ASSERT_EQ(mean.size(), 3u);
    const cv::Scalar m = cv::mean(lab(cv::Rect(15, 0, 5, 39)));
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(mean[size_t(c)], m[c] / 255, 1e-5);
        EXPECT_EQ(avg[size_t(c)], mean[size_t(c)]);
    }
    for (size_t c = 0; c < 10; ++c) {
        EXPECT_EQ(hist[c], lbp_only[c]);
        EXPECT_EQ(hist[c], region[c]);
    }
    ASSERT_EQ(square.size(), 100u);
    for (size_t k = 0; k < 100; ++k)
        EXPECT_EQ(square[k], region[42 + k]);

    // A copy answers the same; so does the source after the copy is gone.
    std::vector<float> before, after;
    e.get_feature_vec(before, 20, 17);
    {
        const AllFeaturesExtractor copy = e;
        AllFeaturesExtractor assigned;
        assigned = copy;
        assigned.get_feature_vec(after, 20, 17);
        EXPECT_EQ(after, before);
        assigned.get_region_feature_vec(after, labels, 3, boxes[3]);
        EXPECT_EQ(after, region);
    }
    e.get_feature_vec(after, 20, 17);
    EXPECT_EQ(after, before);

    // Re-bordering: a wider window and back gives the same vector.
    AllFeaturesExtractor r = e;
    EXPECT_EQ(r.set_lbp_lhist_radius(5), 5);
    r.get_feature_vec(after, 20, 17);
    EXPECT_NEAR(std::accumulate(after.begin() + 10, after.begin() + 18, 0.0), 100.0, 1e-6);  // 10 x 10 window
    EXPECT_EQ(r.set_lbp_lhist_radius(3), 3);
    r.get_feature_vec(after, 20, 17);
    EXPECT_EQ(after, before);
    r.get_region_feature_vec(after, labels, 3, boxes[3]);
    EXPECT_EQ(after, region);
    r.set_lbp_lhist_radius(0);
    r.get_feature_vec(after, 20, 17);
    EXPECT_EQ(std::accumulate(after.begin(), after.begin() + 18, 0.0), 0.0);

    // Region queries from many threads at once.
    std::vector<std::vector<float>> serial(static_cast<size_t>(count)), parallel(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        e.get_region_feature_vec(serial[size_t(k)], labels, k, boxes[size_t(k)]);
#pragma omp parallel for schedule(dynamic) num_threads(4)
    for (int k = 0; k < count; ++k)
        e.get_region_feature_vec(parallel[size_t(k)], labels, k, boxes[size_t(k)]);
    EXPECT_EQ(parallel, serial);
}

TEST(FeatureExtractorRegions, RefusalsAndEmptyRegions)
{
    const cv::Mat image = noise_picture(20, 20, 8);
    const AllFeaturesExtractor e(image, base_params(), {0, 0}, true);
    const cv::Mat_<int> labels(20, 20, 0);
    std::vector<float> v;
    testing::internal::CaptureStdout();
    EXPECT_THROW(e.get_region_feature_vec(v, labels, 0, cv::Rect(3, 3, 4, 0)), std::runtime_error);
    EXPECT_THROW(e.get_region_feature_vec(v, labels, 7, cv::Rect(3, 3, 4, 4)), std::runtime_error);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("7 (3, 3, 4, 4)"), std::string::npos) << printed;
    EXPECT_THROW(e.get_region_feature_vec(v, labels, 0, cv::Rect(15, 15, 6, 2)), cv::Exception);
    EXPECT_THROW(e.get_region_feature_vec(v, labels, 0, cv::Rect(-1, 0, 3, 3)), cv::Exception);
    EXPECT_THROW(e.get_feature_vec(v, 1, 1), cv::Exception);  // regions only
    const AllFeaturesExtractor pixels(image, base_params(), {0, 0}, false);
    EXPECT_THROW(pixels.get_feature_vec(v, 20, 0), cv::Exception);
    EXPECT_THROW(pixels.get_feature_vec(v, 0, -1), cv::Exception);

    struct Bad {
        const char* name;
        void (*change)(FeatureParams&);
    };
    const Bad bad[] = {
        {"bins", [](FeatureParams& p) { p.var_num_bins = 0; }},
        {"range", [](FeatureParams& p) { p.var_max_val = 0; }},
        {"square", [](FeatureParams& p) { p.color_square_bins = 0; }},
        {"orientation bins", [](FeatureParams& p) { p.multiorient_region_level_bins = 0; }},
        {"levels", [](FeatureParams& p) { p.multiorient_num_levels = 0; }},
        {"step", [](FeatureParams& p) { p.multiorient_first_step = 0; }},
        {"window", [](FeatureParams& p) { p.multiorient_window_rad = -1; }},
        {"histogram radius", [](FeatureParams& p) { p.local_hist_radius = -1; }},
    };
    for (const Bad& b : bad) {
        FeatureParams p = base_params();
        b.change(p);
        EXPECT_THROW(AllFeaturesExtractor(image, p, {0, 0}, true), cv::Exception) << b.name;
    }
    EXPECT_THROW(AllFeaturesExtractor(cv::Mat(10, 10, CV_8UC1), base_params(), {0, 0}, true), cv::Exception);
    EXPECT_THROW(AllFeaturesExtractor(cv::Mat(), base_params(), {0, 0}, true), cv::Exception);
    EXPECT_THROW(AllFeaturesExtractor(cv::Mat(1, 10, CV_8UC3), base_params(), {0, 0}, true), cv::Exception);
}
