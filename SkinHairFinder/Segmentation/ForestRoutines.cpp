#include "SkinHairFinder/Segmentation/ForestRoutines.h"

#include "SkinHairFinder/Segmentation/CommonUtils.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SkinHair {

namespace {

long long boxes_area(const std::vector<cv::Rect>& boxes)
{
    long long area = 0;
    for (const cv::Rect& b : boxes)
        area += (long long)b.width * b.height;
    return area;
}

template <typename T>
bool extract_rows(std::vector<std::vector<T>>& rows, const AllFeaturesExtractor& extractor,
                  const cv::Mat_<int>& labels, const std::vector<cv::Rect>& boxes)
{
    if (!extractor.inq_initialised() || labels.size() != extractor.get_image_size()) {
        ZProgramErrorOutput::do_warn("extract_spx_features -- the label image does not match the extractor's picture\n",
                                     "SpxFeatures", __LINE__);
        return false;
    }
    if (!check_spx_boxes(labels, boxes))
        return false;
    const size_t L = size_t(extractor.get_region_features_length());
    const int n = int(boxes.size());
    rows.assign(boxes.size(), std::vector<T>(L, T(0)));
    // Consecutive labels per member of the team, each range made in one pass
    // over the rows its boxes span.
    const int team = HLXVisionLib::VParallelTeam(boxes_area(boxes) * 40);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int part = 0; part < team; ++part) {
        const int first = int((long long)n * part / team), last = int((long long)n * (part + 1) / team);
        std::vector<float> v;
        extractor.get_region_feature_rows(v, labels, boxes, first, last);
        for (int i = first; i < last; ++i) {
            const float* from = v.data() + size_t(i - first) * L;
            std::vector<T>& row = rows[size_t(i)];
            for (size_t k = 0; k < L; ++k)
                row[k] = T(from[k]);
        }
    }
    return true;
}

// Mean of one class's trees on a vector: the trees walked side by side,
// their outputs summed in tree order and divided in T.
template <typename T>
T class_mean(const std::vector<SpxTree>& trees, const float* features)
{
    float outputs[64];
    T sum = 0;
    for (size_t first = 0; first < trees.size(); first += 64) {
        const size_t m = std::min<size_t>(64, trees.size() - first);
        SpxTree::s_evaluate_many(trees.data() + first, m, features, outputs);
        for (size_t k = 0; k < m; ++k)
            sum += T(outputs[k]);
    }
    return sum / T(trees.size());
}

template <typename T>
void classify_rows(std::vector<std::vector<T>>& responses, const std::vector<std::vector<float>>& features,
                   const forest& trees, int background_first)
{
    const size_t K = trees.size();
    const int n = int(features.size());
    responses.assign(features.size(), std::vector<T>(K + 1, T(0)));
    size_t total_trees = 0;
    for (const auto& c : trees)
        total_trees += c.size();
    const int team = HLXVisionLib::VParallelTeam((long long)n * (long long)total_trees * 30);
    const size_t offset = background_first ? 1 : 0;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int s = 0; s < n; ++s) {
        std::vector<T>& row = responses[size_t(s)];
        T largest = std::numeric_limits<T>::lowest();
        for (size_t j = 0; j < K; ++j) {
            const T r = class_mean<T>(trees[j], features[size_t(s)].data());
            row[j + offset] = r;
            if (r > largest)
                largest = r;
        }
        row[background_first ? 0 : K] = T(1) - largest;
    }
}

// The joint means of superpixel s, one per class.
void joint_means(std::vector<float>& means, int s, const std::vector<std::vector<float>>& features,
                 const std::vector<std::vector<float>>& responses,
                 const std::vector<std::vector<int>>& sorted_neighbs, const forest& trees)
{
    const std::vector<int>& nb = sorted_neighbs[size_t(s)];
    const std::vector<float>& f = features[size_t(s)];
    std::vector<float> joint(1 + nb.size() + f.size());
    std::copy(f.begin(), f.end(), joint.begin() + long(1 + nb.size()));
    means.resize(trees.size());
    for (size_t j = 0; j < trees.size(); ++j) {
        joint[0] = responses[size_t(s)][j];
        for (size_t k = 0; k < nb.size(); ++k)
            joint[1 + k] = responses[size_t(nb[k])][j];
        means[j] = class_mean<float>(trees[j], joint.data());
    }
}

void check_joint_inputs(const std::vector<std::vector<float>>& features,
                        const std::vector<std::vector<float>>& responses,
                        const std::vector<std::vector<int>>& sorted_neighbs, const forest& trees)
{
    CV_Assert(responses.size() == features.size() && sorted_neighbs.size() == features.size());
    for (const auto& row : responses)
        CV_Assert(row.size() >= trees.size());
    for (const auto& nb : sorted_neighbs)
        for (int k : nb)
            CV_Assert(k >= 0 && size_t(k) < responses.size());
}

}  // namespace

bool check_spx_boxes(const cv::Mat_<int>& labels, const std::vector<cv::Rect>& boxes)
{
    for (size_t i = 0; i < boxes.size(); ++i) {
        const cv::Rect& b = boxes[i];
        bool found = false;
        if (b.x >= 0 && b.y >= 0 && b.width > 0 && b.height > 0 && b.x + b.width <= labels.cols &&
            b.y + b.height <= labels.rows)
            for (int y = b.y; y < b.y + b.height && !found; ++y) {
                const int* row = labels[y];
                for (int x = b.x; x < b.x + b.width; ++x)
                    if (row[x] == int(i)) {
                        found = true;
                        break;
                    }
            }
        if (!found) {
            ZProgramErrorOutput::do_warn(ZUString("extract_spx_features -- superpixel ") +
                                             ZUString(std::to_string(i).c_str()) +
                                             ZUString(" has no pixels in its box\n"),
                                         "SpxFeatures", __LINE__);
            return false;
        }
    }
    return true;
}

bool extract_spx_features(std::vector<std::vector<float>>& rows, const AllFeaturesExtractor& extractor,
                          const cv::Mat_<int>& labels, const std::vector<cv::Rect>& boxes)
{
    return extract_rows(rows, extractor, labels, boxes);
}

bool extract_spx_features(std::vector<std::vector<double>>& rows, const AllFeaturesExtractor& extractor,
                          const cv::Mat_<int>& labels, const std::vector<cv::Rect>& boxes)
{
    return extract_rows(rows, extractor, labels, boxes);
}

bool extract_spx_features(std::vector<std::vector<float>>& rows, const cv::Mat& image, const cv::Point& ref_point,
                          const cv::Mat_<int>& labels, const std::vector<cv::Rect>& boxes,
                          const FeatureParams& params)
{
    if (!check_spx_boxes(labels, boxes))
        return false;
    return extract_rows(rows, AllFeaturesExtractor(image, params, ref_point, true), labels, boxes);
}

bool extract_spx_features(std::vector<std::vector<double>>& rows, const cv::Mat& image, const cv::Point& ref_point,
                          const cv::Mat_<int>& labels, const std::vector<cv::Rect>& boxes,
                          const FeatureParams& params)
{
    if (!check_spx_boxes(labels, boxes))
        return false;
    return extract_rows(rows, AllFeaturesExtractor(image, params, ref_point, true), labels, boxes);
}

void classify_spx_features(std::vector<std::vector<float>>& responses,
                           const std::vector<std::vector<float>>& features, const forest& trees,
                           int background_first)
{
    classify_rows(responses, features, trees, background_first);
}

void classify_spx_features(std::vector<std::vector<double>>& responses,
                           const std::vector<std::vector<float>>& features, const forest& trees,
                           int background_first)
{
    classify_rows(responses, features, trees, background_first);
}

void classify_spx_features_joint(std::vector<cv::Mat>& maps, const std::vector<std::vector<float>>& features,
                                 const std::vector<std::vector<float>>& responses,
                                 const std::vector<std::vector<int>>& sorted_neighbs, const cv::Mat_<int>& labels,
                                 const std::vector<cv::Rect>& rboxes, const forest& trees)
{
    const size_t K = trees.size();
    maps.resize(K);
    for (cv::Mat& m : maps)
        m = cv::Mat::zeros(labels.size(), CV_8UC1);
    check_joint_inputs(features, responses, sorted_neighbs, trees);
    CV_Assert(rboxes.size() >= features.size());
    const int n = int(features.size());
    const int team = HLXVisionLib::VParallelTeam((long long)n * (long long)K * 200 + boxes_area(rboxes) * 2);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int s = 0; s < n; ++s) {
        std::vector<float> means;
        joint_means(means, s, features, responses, sorted_neighbs, trees);
        for (size_t j = 0; j < K; ++j) {
            const double v = std::nearbyint(double(means[j]) * 255.0);
            const uchar value = uchar(v > 255.0 ? 255.0 : (v > 0.0 ? v : 0.0));
            fill_spx_uchar(maps[j], labels, rboxes[size_t(s)], s, value);
        }
    }
}

void classify_spx_features_joint(std::vector<std::vector<float>>& new_responses,
                                 const std::vector<std::vector<float>>& features,
                                 const std::vector<std::vector<float>>& responses,
                                 const std::vector<std::vector<int>>& sorted_neighbs, const cv::Mat_<int>&,
                                 const std::vector<cv::Rect>&, const forest& trees)
{
    const size_t K = trees.size();
    check_joint_inputs(features, responses, sorted_neighbs, trees);
    new_responses.resize(features.size());
    for (auto& row : new_responses)
        row.resize(K + 1, 0.0f);
    const int n = int(features.size());
    const int team = HLXVisionLib::VParallelTeam((long long)n * (long long)K * 200);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int s = 0; s < n; ++s) {
        std::vector<float> means;
        joint_means(means, s, features, responses, sorted_neighbs, trees);
        for (size_t j = 0; j < K; ++j)
            new_responses[size_t(s)][j] = means[j];
    }
}

void threshold_class_responses(std::vector<std::vector<int>>& labels,
                               const std::vector<std::vector<float>>& responses,
                               const std::vector<float>& thresholds)
{
    const size_t C = thresholds.size();
    for (const auto& row : responses)
        CV_Assert(row.size() >= C);
    std::vector<float> t(C);
    for (size_t k = 0; k < C; ++k)
        t[k] = thresholds[k] / 255.0f;
    labels.assign(responses.size(), std::vector<int>(C, 0));
    for (size_t s = 0; s < responses.size(); ++s)
        for (size_t k = 0; k < C; ++k)
            labels[s][k] = responses[s][k] > t[k] ? 1 : 0;
}

}  // namespace SkinHair
