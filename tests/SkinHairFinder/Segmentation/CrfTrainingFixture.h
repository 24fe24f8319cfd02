// Training pictures for the random field: drawn portraits normalised and cut
// into superpixels as the pipelines do it, each superpixel's class from the
// drawn regions (skin, hair or background covering at least half of it;
// -1 when none does), and a model trained on them.
#pragma once

#include "SkinHairFinder/Segmentation/CommonUtils.h"
#include "SkinHairFinder/Segmentation/CrfSegmentator.h"
#include "SkinHairFinder/Segmentation/Superpixels.h"
#include "tests/SkinHairFinder/Segmentation/PortraitFixture.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace shftest {

struct TrainingPictures {
    std::vector<cv::Mat> images;
    std::vector<cv::Point> points;
    std::vector<cv::Mat_<int>> labels;
    std::vector<std::vector<cv::Rect>> boxes;
    std::vector<std::vector<int>> classes;
};

// The portrait of that size with its eyes at (62, 90) and (98, 90) scaled.
inline void add_training_portrait(TrainingPictures& t, int size, const FeatureParams& params)
{
    const Portrait p = portrait(size);
    const double k = size / 160.0;
    const cv::Point e1(int(62 * k), int(90 * k)), e2(int(98 * k), int(90 * k));
    cv::Mat norm, skin, hair;
    cv::Point ref;
    normalize_face_resize(norm, skin, hair, ref, p.image, p.skin, p.hair, e1, e2, params.normalization_eyes_dist);
    cv::Mat bgra, fimage;
    cv::cvtColor(norm, bgra, cv::COLOR_BGR2BGRA);
    bgra.convertTo(fimage, CV_32FC4, 1.0 / 255.0, 0);
    SpImage view;
    view.data = fimage.ptr<float>();
    view.H = uint64_t(fimage.rows);
    view.W = uint64_t(fimage.cols);
    view.stride = fimage.step;
    const double n = double(norm.rows) * norm.cols;
    const int r = std::max(1, int(std::sqrt(2.0 * n / (3.0 * params.spx_cluster_count * 1.7320508075688772))));
    cv::Mat_<int> labels(norm.rows, norm.cols);
    uint64_t count = 0;
    sp_find(view, r, labels.ptr<int>(), &count, params.spx_iters, double(params.spx_compactness));
    std::vector<cv::Rect> boxes;
    find_superpixels_boxes(labels, int(count), boxes);
    std::vector<int> area(count, 0), skin_area(count, 0), hair_area(count, 0);
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x) {
            const int l = labels(y, x);
            ++area[size_t(l)];
            skin_area[size_t(l)] += skin.at<uchar>(y, x) >= 128;
            hair_area[size_t(l)] += hair.at<uchar>(y, x) >= 128;
        }
    std::vector<int> classes(count, -1);
    for (size_t i = 0; i < count; ++i) {
        if (2 * skin_area[i] >= area[i])
            classes[i] = 1;
        else if (2 * hair_area[i] >= area[i])
            classes[i] = 2;
        else if (2 * (area[i] - skin_area[i] - hair_area[i]) >= area[i])
            classes[i] = 0;
    }
    t.images.push_back(norm);
    t.points.push_back(ref);
    t.labels.push_back(labels);
    t.boxes.push_back(boxes);
    t.classes.push_back(classes);
}

inline TrainingPictures training_pictures(const FeatureParams& params)
{
    TrainingPictures t;
    for (int size : {160, 192})
        add_training_portrait(t, size, params);
    return t;
}

inline CrfParams portrait_crf_params(int mode)
{
    CrfParams c;
    c.features_mode = mode;
    c.class_skip = {0.0f, 0.0f, 0.0f};
    c.max_samples_per_class = 400;
    return c;
}

// The three training steps in their order; the sampling seeded fixed.
inline bool train_crf(CrfSegmentator& s, const TrainingPictures& t)
{
    srand48(106);
    return s.learn_training_class_weights(t.classes) &&
           s.learn_spx_unary_model(t.images, t.points, t.labels, t.boxes, t.classes) &&
           s.learn_spx_contrast_weight(t.images, t.points, t.labels, t.boxes, t.classes);
}

}  // namespace shftest
