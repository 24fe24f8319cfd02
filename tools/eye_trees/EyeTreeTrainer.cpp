#include "tools/eye_trees/EyeTreeTrainer.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "tools/eye_trees/EyeTreeSamples.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace EyeTrees {

void EyeTreeTrainer::add_face(const cv::Mat& bgr, const FaceLabels& labels, bool detection_only)
{
    faces_.push_back({bgr, labels, detection_only});
}

namespace {

using Samples = EyeTreeLearner::Samples;

void append(Samples& to, const Samples& from)
{
    to.vectors.insert(to.vectors.end(), from.vectors.begin(), from.vectors.end());
    to.targets.insert(to.targets.end(), from.targets.begin(), from.targets.end());
}

// Grows count trees on samples (tree i seeded by seed + i) and writes them
// as prefix + i + extension.
bool grow_set(const EyeTreeLearner& learner, const Samples& samples, int count, std::uint32_t seed,
              const std::string& prefix, const std::string& extension)
{
    std::vector<TreeClassifier<unsigned char>> trees(static_cast<std::size_t>(count));
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < count; ++i)
        trees[static_cast<std::size_t>(i)] = learner.grow(samples, seed + static_cast<std::uint32_t>(i));
    bool ok = true;
    for (int i = 0; i < count; ++i)
        ok = EyeTreeLearner::s_write(trees[static_cast<std::size_t>(i)], prefix + std::to_string(i) + extension) && ok;
    return ok;
}

}  // namespace

bool EyeTreeTrainer::train(const IrisDetector::ParametersAll& params, const std::string& folder,
                           const std::string& extension) const
{
    if (faces_.empty()) {
        VWarn("EyeTreeTrainer::train -- no training face\n");
        return false;
    }
    const auto t0 = std::chrono::steady_clock::now();
    // The work items: (face, copy) in face order.
    std::vector<std::pair<int, int>> items;
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        const int copies = std::max(1, faces_[i].detection_only ? settings_.no_detection_copies : settings_.no_copies);
        for (int c = 0; c < copies; ++c)
            items.emplace_back(static_cast<int>(i), c);
    }
    const int n = static_cast<int>(items.size());
    std::vector<Samples> detection(static_cast<std::size_t>(n)), eye(static_cast<std::size_t>(n)),
        iris(static_cast<std::size_t>(n));
    std::vector<std::array<Samples, 4>> corners(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(dynamic, 1)
    for (int j = 0; j < n; ++j) {
        const std::size_t k = static_cast<std::size_t>(j);
        const Face& f = faces_[static_cast<std::size_t>(items[k].first)];
        const UprightFace face = EyeTreeSamples::s_augmented(
            f.bgr, f.labels, settings_.seed + static_cast<std::uint32_t>(items[k].first) * 1009u, items[k].second);
        EyeTreeSamples::s_detection(face, params.eyesDetection, settings_.detection_stride, &detection[k]);
        if (f.detection_only)
            continue;
        EyeTreeSamples::s_corners(face, params, settings_.corner_stride, &corners[k]);
        EyeTreeSamples::s_segmentation(face, params, settings_.segmentation_stride, &eye[k], &iris[k]);
    }
    Samples all_detection, all_eye, all_iris;
    std::array<Samples, 4> all_corners;
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
        append(all_detection, detection[k]);
        append(all_eye, eye[k]);
        append(all_iris, iris[k]);
        for (std::size_t b = 0; b < 4; ++b)
            append(all_corners[b], corners[k][b]);
        detection[k] = Samples();
        eye[k] = Samples();
        iris[k] = Samples();
        corners[k] = {};
    }
    const auto t1 = std::chrono::steady_clock::now();
    const EyeTreeLearner learner(settings_.trees);
    const std::string base = folder + "/";
    bool ok = grow_set(learner, all_detection, s_no_detection_trees, settings_.seed + 100, base + "eyesDetection", extension);
    const char* banks[4] = {"OX", "OY", "IX", "IY"};
    for (std::size_t b = 0; b < 4; ++b)
        ok = grow_set(learner, all_corners[b], s_no_corner_trees, settings_.seed + 200 + 10 * static_cast<std::uint32_t>(b),
                      base + "eyeCorner" + banks[b], extension) && ok;
    ok = grow_set(learner, all_eye, s_no_segmentation_trees, settings_.seed + 300, base + "eyeSegmentation", extension) && ok;
    ok = grow_set(learner, all_iris, s_no_segmentation_trees, settings_.seed + 400, base + "irisSegmentation", extension) && ok;
    const auto t2 = std::chrono::steady_clock::now();
    std::printf("eye_trees: %s: %zu eye-detection, %zu corner, %zu segmentation samples; %.1f s reading, %.1f s growing\n",
                extension.c_str(), all_detection.no_samples(),
                all_corners[0].no_samples() + all_corners[1].no_samples() + all_corners[2].no_samples() +
                    all_corners[3].no_samples(),
                all_eye.no_samples(), std::chrono::duration<double>(t1 - t0).count(),
                std::chrono::duration<double>(t2 - t1).count());
    return ok;
}

}  // namespace EyeTrees
