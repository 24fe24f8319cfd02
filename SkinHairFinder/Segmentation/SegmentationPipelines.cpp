#include "SkinHairFinder/Segmentation/SegmentationPipelines.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "SkinHairFinder/Segmentation/AllFeaturesExtractor.h"
#include "SkinHairFinder/Segmentation/CommonUtils.h"
#include "SkinHairFinder/Segmentation/CrfSegmentator.h"
#include "SkinHairFinder/Segmentation/ForestRoutines.h"
#include "SkinHairFinder/Segmentation/MaskPostprocessing.h"
#include "SkinHairFinder/Segmentation/Superpixels.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

namespace SkinHair {

namespace {

bool fail(const char* text, int line)
{
    ZProgramErrorOutput::do_warn(text, "SegmentationPipelines", line);
    return false;
}

// The superpixels of one normalised face.
struct Front {
    cv::Mat norm;
    cv::Point ref_point;
    cv::Mat_<int> labels;
    int count = 0;
    std::vector<cv::Rect> boxes;
};

bool check_forest(const forest& trees, long vector_length, const char* which, int line)
{
    if (trees.size() != 2)
        return fail(which, line);
    for (const auto& c : trees)
        for (const SpxTree& t : c)
            if (t.empty() || t.inq_max_feature() >= vector_length)
                return fail(which, line);
    return true;
}

bool run_front(Front& f, const cv::Mat& image, const cv::Point& eye1, const cv::Point& eye2,
               const FeatureParams& params)
{
    if (image.empty() || image.type() != CV_8UC3)
        return fail("segment_image -- the picture is not 8-bit colour\n", __LINE__);
    const double target = params.normalization_eyes_dist;
    if (!(target > 0.0) || !std::isfinite(target))
        return fail("segment_image -- the eye distance is not a positive number\n", __LINE__);
    if (params.spx_cluster_count < 1 || params.spx_iters < 0 || !std::isfinite(params.spx_compactness))
        return fail("segment_image -- the superpixel settings are out of range\n", __LINE__);
    // The normalised size before any allocation.
    const double dx = double(eye1.x) - eye2.x, dy = double(eye1.y) - eye2.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double scale = target >= 4 * d ? 4.0 : double(float(target / d));
    const double cols = std::round(image.cols * scale), rows = std::round(image.rows * scale);
    if (cols * rows > double(k_max_normalised_pixels))
        return fail("segment_image -- the normalised picture is too large\n", __LINE__);
    normalize_face_resize(f.norm, f.ref_point, image, eye1, eye2, target);
    const double N = double(f.norm.rows) * f.norm.cols;
    const int r = std::max(1, int(std::sqrt(2.0 * N / (3.0 * params.spx_cluster_count * 1.7320508075688772))));
    if (f.norm.rows <= r || f.norm.cols <= r || f.norm.rows < 2 || f.norm.cols < 2)
        return fail("segment_image -- the normalised picture is not larger than a superpixel\n", __LINE__);
    cv::Mat bgra, fimage;
    cv::cvtColor(f.norm, bgra, cv::COLOR_BGR2BGRA);
    bgra.convertTo(fimage, CV_32FC4, 0.00392156862745098, 0);
    SpImage view;
    view.data = fimage.ptr<float>();
    view.H = uint64_t(fimage.rows);
    view.W = uint64_t(fimage.cols);
    view.stride = fimage.step;
    f.labels.create(f.norm.rows, f.norm.cols);
    uint64_t count = 0;
    try {
        sp_find(view, r, f.labels.ptr<int>(), &count, params.spx_iters, double(params.spx_compactness));
    } catch (const cv::Exception&) {
        return fail("segment_image -- the superpixels could not be found\n", __LINE__);
    }
    f.count = int(count);
    find_superpixels_boxes(f.labels, f.count, f.boxes);
    if (!check_spx_boxes(f.labels, f.boxes))
        return false;
    return true;
}

std::unique_ptr<AllFeaturesExtractor> make_extractor(const Front& f, const FeatureParams& params, bool regions_only)
{
    try {
        return std::make_unique<AllFeaturesExtractor>(f.norm, params, f.ref_point, regions_only);
    } catch (const cv::Exception&) {
        fail("segment_image -- the feature settings are out of range\n", __LINE__);
    }
    return nullptr;
}

void filter_regions_of(cv::Mat& map, const AllFeaturesExtractor& extractor, const FeatureParams& params,
                       const cv::Point& ref_point, bool is_skin)
{
    filter_regions(map, map, extractor, params.max_region_color_dist, params.max_region_lbp_dist,
                   params.min_region_area, ref_point, is_skin);
}

void run_back(cv::Mat& skin, cv::Mat& hair, const cv::Mat& skin_map, const cv::Mat& hair_map, const Front& f,
              const AllFeaturesExtractor& extractor, const FeatureParams& params, int filter, const cv::Size& size)
{
    cv::Mat h, s;
    postprocess_mask(h, hair_map, int(params.postprocess_hair_thr), params.postprocess_median_radius,
                     params.postprocess_close_ksize, params.postprocess_hair_close_iters);
    postprocess_mask(s, skin_map, int(params.postprocess_skin_thr), params.postprocess_median_radius,
                     params.postprocess_close_ksize, params.postprocess_skin_close_iters);
    if (filter == 1) {
        filter_regions_of(s, extractor, params, f.ref_point, true);
        filter_regions_of(h, extractor, params, f.ref_point, false);
    }
    cv::resize(s, skin, size, 0, 0, cv::INTER_AREA);
    cv::resize(h, hair, size, 0, 0, cv::INTER_AREA);
}

// The post-processing settings postprocess_mask hands to OpenCV.
bool check_back(const FeatureParams& params)
{
    const int m = params.postprocess_median_radius;
    if (m < 0 || (m > 0 && m % 2 == 0) || m > 255 || params.postprocess_close_ksize < 0 ||
        params.postprocess_close_ksize > 1001 || params.postprocess_hair_close_iters < 0 ||
        params.postprocess_skin_close_iters < 0)
        return fail("segment_image -- the post-processing settings are out of range\n", __LINE__);
    return true;
}

// The shared front: settings checked, superpixels found, the extractor built.
bool prepare(Front& f, std::unique_ptr<AllFeaturesExtractor>& extractor, const cv::Mat& image, const cv::Point& eye1,
             const cv::Point& eye2, const FeatureParams& params, bool regions_only)
{
    if (!check_back(params) || !run_front(f, image, eye1, eye2, params))
        return false;
    extractor = make_extractor(f, params, regions_only);
    return extractor != nullptr;
}

}  // namespace

bool segment_image_forest_spx(cv::Mat& skin, cv::Mat& hair, const cv::Mat& image, const cv::Point& eye1,
                              const cv::Point& eye2, const FeatureParams& params, const forest& trees,
                              int filter_regions)
{
    Front f;
    std::unique_ptr<AllFeaturesExtractor> extractor;
    if (!prepare(f, extractor, image, eye1, eye2, params, false))
        return false;
    if (!check_forest(trees, extractor->get_region_features_length(),
                      "segment_image_forest_spx -- the forest does not fit the region vector\n", __LINE__))
        return false;
    std::vector<std::vector<cv::Mat>> maps(2);
    for (size_t c = 0; c < 2; ++c)
        for (size_t t = 0; t < trees[c].size(); ++t)
            maps[c].push_back(cv::Mat::zeros(extractor->get_image_size(), CV_32FC1));
    const size_t total_trees = trees[0].size() + trees[1].size();
    const int team =
        HLXVisionLib::VParallelTeam((long long)f.norm.total() * (long long)(60 + 2 * total_trees));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int j = 0; j < f.count; ++j) {
        std::vector<float> v;
        extractor->get_region_feature_vec(v, f.labels, j, f.boxes[size_t(j)]);
        for (size_t c = 0; c < 2; ++c)
            for (size_t t = 0; t < trees[c].size(); ++t)
                fill_spx_float(maps[c][t], f.labels, f.boxes[size_t(j)], j,
                               std::abs(trees[c][t].evaluate(v)) * 255.0f);
    }
    cv::Mat class_maps[2];
    for (size_t c = 0; c < 2; ++c) {
        cv::Mat sum = cv::Mat::zeros(extractor->get_image_size(), CV_32FC1);
        for (const cv::Mat& m : maps[c])
            cv::add(sum, m, sum);
        sum.convertTo(sum, CV_32FC1, 1.0f / float(trees[c].size()));
        sum.convertTo(class_maps[c], CV_8UC1);
    }
    run_back(skin, hair, class_maps[0], class_maps[1], f, *extractor, params, filter_regions, image.size());
    return true;
}

bool segment_image_forest_spx_joint(cv::Mat& skin, cv::Mat& hair, const cv::Mat& image, const cv::Point& eye1,
                                    const cv::Point& eye2, const FeatureParams& params, const forest& trees,
                                    const forest& joint_trees, int joint_num_iters, int filter_regions)
{
    Front f;
    std::unique_ptr<AllFeaturesExtractor> extractor;
    if (!prepare(f, extractor, image, eye1, eye2, params, true))
        return false;
    const long length = extractor->get_region_features_length();
    if (!check_forest(trees, length, "segment_image_forest_spx_joint -- the forest does not fit the region vector\n",
                      __LINE__) ||
        !check_forest(joint_trees, 7 + length,
                      "segment_image_forest_spx_joint -- the joint forest does not fit its vector\n", __LINE__))
        return false;
    std::vector<std::vector<int>> neighbs, sorted;
    std::vector<cv::Point> centres;
    std::vector<int> sizes;
    find_spx_neighbs(neighbs, centres, sizes, f.labels, size_t(f.count));
    sort_spx_neighbs(sorted, neighbs, centres, sizes);
    CV_Assert(sorted.size() == f.boxes.size() && sorted.front().size() == 6);
    std::vector<std::vector<float>> features, responses, next;
    if (!extract_spx_features(features, *extractor, f.labels, f.boxes))
        return false;
    classify_spx_features(responses, features, trees, 0);
    for (int pass = 1; pass < joint_num_iters; ++pass) {
        classify_spx_features_joint(next, features, responses, sorted, f.labels, f.boxes, joint_trees);
        CV_Assert(next.size() == responses.size() && next.front().size() == responses.front().size());
        responses.swap(next);
    }
    std::vector<cv::Mat> maps;
    classify_spx_features_joint(maps, features, responses, sorted, f.labels, f.boxes, joint_trees);
    run_back(skin, hair, maps[0], maps[1], f, *extractor, params, filter_regions, image.size());
    return true;
}

bool segment_image_forest_spx_crf(cv::Mat& skin, cv::Mat& hair, const cv::Mat& image, const cv::Point& eye1,
                                  const cv::Point& eye2, const FeatureParams& params, const CrfParams& crf_params,
                                  const forest& trees, const forest& joint_trees, int filter_regions)
{
    CrfSegmentator segmentator(params, crf_params, trees, joint_trees);
    if (!segmentator.read(crf_params.model_file)) {
        fail("segment_image_forest_spx_crf -- the random-field model could not be read\n", __LINE__);
        skin = cv::Mat::zeros(image.size(), CV_8UC1);
        hair = cv::Mat::zeros(image.size(), CV_8UC1);
        return false;
    }
    return segment_image_forest_spx_crf(skin, hair, image, eye1, eye2, params, segmentator, filter_regions);
}

bool segment_image_forest_spx_crf(cv::Mat& skin, cv::Mat& hair, const cv::Mat& image, const cv::Point& eye1,
                                  const cv::Point& eye2, const FeatureParams& params,
                                  const CrfSegmentator& segmentator, int filter_regions)
{
    if (!segmentator.inq_loaded())
        return fail("segment_image_forest_spx_crf -- the random-field model is not loaded\n", __LINE__);
    Front f;
    std::unique_ptr<AllFeaturesExtractor> extractor;
    if (!prepare(f, extractor, image, eye1, eye2, params, true))
        return false;
    const long length = extractor->get_region_features_length();
    const int mode = segmentator.crf_params.features_mode;
    if (mode >= 2 && !check_forest(segmentator.spx_forest, length,
                                   "segment_image_forest_spx_crf -- the forest does not fit the region vector\n",
                                   __LINE__))
        return false;
    if (mode == 4 && !check_forest(segmentator.joint_forest, 7 + length,
                                   "segment_image_forest_spx_crf -- the joint forest does not fit its vector\n",
                                   __LINE__))
        return false;
    std::vector<int> labels;
    if (!segmentator.infer_spx_labels(labels, *extractor, f.labels, f.boxes) || labels.size() != f.boxes.size())
        return fail("segment_image_forest_spx_crf -- the superpixels could not be labelled\n", __LINE__);
    cv::Mat s = cv::Mat::zeros(f.norm.size(), CV_8UC1), h = cv::Mat::zeros(f.norm.size(), CV_8UC1);
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == 1)
            fill_spx_uchar(s, f.labels, f.boxes[i], int(i), 255);
        else if (labels[i] == 2)
            fill_spx_uchar(h, f.labels, f.boxes[i], int(i), 255);
    }
    if (filter_regions == 1) {
        filter_regions_of(s, *extractor, params, f.ref_point, true);
        filter_regions_of(h, *extractor, params, f.ref_point, false);
    }
    cv::resize(s, skin, image.size(), 0, 0, cv::INTER_AREA);
    cv::resize(h, hair, image.size(), 0, 0, cv::INTER_AREA);
    return true;
}

}  // namespace SkinHair
