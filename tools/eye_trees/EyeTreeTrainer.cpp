/*
 * Collects labelled faces, turns them into training vectors and grows and writes the tree sets of
 * the eye stages. Control runs in train: it lists (face, copy) work items, reads their samples in
 * parallel into one slot per item, merges the slots in item order, then grows and saves one set
 * after another. The other sample readers and the orientation grower do parts of that work for a
 * caller, with the same seed formulas as train. Faces must be added first, since everything else
 * refers to them by index; pupil ratios can be replaced between adding and reading. Randomness
 * comes from the settings' seed plus fixed offsets, so it depends on the face, copy and tree
 * number and not on thread timing.
 */
#include "tools/eye_trees/EyeTreeTrainer.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "tools/eye_trees/EyeTreeSamples.h"
#include "tools/eye_trees/OrientationSamples.h"
#include "tools/eye_trees/PupilMeasure.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace EyeTrees {

void EyeTreeTrainer::add_face(const cv::Mat& bgr, const FaceLabels& labels, bool detection_only, int share,
                              int rank, bool orientation)
{
    FaceLabels measured = labels;
    // The pupil measurement goes into a copy, so the caller's labels stay as they were.
    // Detection-only faces skip it because their samples never reach the pupil set.
    if (!detection_only)
        PupilMeasure::s_measure(bgr, &measured);
    // Share becomes at least 1 before the rank is clamped to 0..share - 1. Share 3 with rank 5 is
    // stored as rank 2, and share 0 as share 1 with rank 0. The dealing of copies relies on the
    // rank being below the share.
    share = std::max(1, share);
    faces_.push_back({bgr, measured, detection_only, share, std::min(std::max(0, rank), share - 1), orientation});
}

// Deals copy numbers round robin among n faces that share them: rank r takes r, r + n, r + 2n and
// so on, so ranks never get the same copy. The total is raised to n * least, which gives each rank
// below n at least that many. With copies 4, least 2 and n 3 the total is 6, and rank 1 gets
// copies 1 and 4. Only rank 0 gets copy 0, the plain one.
std::vector<int> EyeTreeTrainer::s_dealt_copies(int copies, int least, int n, int r)
{
    std::vector<int> out;
    n = std::max(1, n);
    const int total = std::max(copies, n * least);
    for (int c = std::max(0, r); c < total; c += n)
        out.push_back(c);
    return out;
}

// Overrides the ratio of eye k of face i, including one measured in add_face. Anything outside the
// open range 0 to 1, NaN included, is stored as -1, meaning no ratio. A bad index fails the
// assertion.
void EyeTreeTrainer::set_pupil_ratio(int i, int k, double ratio)
{
    CV_Assert(i >= 0 && i < no_faces() && (k == 0 || k == 1));
    faces_[static_cast<std::size_t>(i)].labels.eyes[static_cast<std::size_t>(k)].pupil_ratio =
        ratio > 0 && ratio < 1 ? ratio : -1;
}

namespace {

using Samples = EyeTreeLearner::Samples;

// Joins the vectors and both target lists but leaves the width alone, so a set with its own width
// must have it assigned by the caller. The two arguments must be different objects, since a vector
// can't insert its own range.
void append(Samples& to, const Samples& from)
{
    to.vectors.insert(to.vectors.end(), from.vectors.begin(), from.vectors.end());
    to.targets.insert(to.targets.end(), from.targets.begin(), from.targets.end());
    to.second_targets.insert(to.second_targets.end(), from.second_targets.begin(), from.second_targets.end());
}

// Grows count trees on samples (tree i seeded by seed + i) and writes them
// as prefix + i + extension.
bool grow_set(const EyeTreeLearner& learner, const Samples& samples, int count, std::uint32_t seed,
              const std::string& prefix, const std::string& extension)
{
    // Sized before the loop so that each thread assigns its own element and the vector never
    // reallocates under it.
    std::vector<TreeClassifier<unsigned char>> trees(static_cast<std::size_t>(count));
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < count; ++i)
        trees[static_cast<std::size_t>(i)] = learner.grow(samples, seed + static_cast<std::uint32_t>(i));
    bool ok = true;
    // Writing is serial and in tree order. The write stands before `&& ok`, so one failed file
    // makes the result false without stopping the remaining ones.
    for (int i = 0; i < count; ++i)
        ok = EyeTreeLearner::s_write(trees[static_cast<std::size_t>(i)], prefix + std::to_string(i) + extension) && ok;
    return ok;
}

// The orientation stage's X and Y pairs (pair i seeded by seed + i), their
// leaves rewritten for the stage, as prefix + X / Y + i + extension.
bool grow_orientation(const EyeTreeLearner& learner, const Samples& samples,
                      const IrisDetector::ParametersOrientation& params, int count, std::uint32_t seed,
                      const std::string& prefix, const std::string& extension)
{
    std::vector<TreeClassifier<unsigned short>> xs(static_cast<std::size_t>(count)), ys(xs.size());
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < count; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // The X and Y trees of a pair come out of one call and must keep the same index, because
        // the leaf rewriting takes both together and has to happen before either is written.
        xs[k] = learner.grow_wide_pair(samples, seed + static_cast<std::uint32_t>(i), &ys[k]);
        OrientationSamples::s_vote_leaves(params, &xs[k], &ys[k]);
    }
    bool ok = true;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        ok = EyeTreeLearner::s_write(xs[k], prefix + "X" + std::to_string(k) + extension) && ok;
        ok = EyeTreeLearner::s_write(ys[k], prefix + "Y" + std::to_string(k) + extension) && ok;
    }
    return ok;
}

}  // namespace

// Reads the orientation samples of one face with the seeds and copy numbers train uses. It doesn't
// look at the face's orientation flag, which train does, so it also returns samples for a face
// that train would leave out.
EyeTreeLearner::Samples EyeTreeTrainer::orientation_samples(const IrisDetector::ParametersOrientation& params,
                                                            int i) const
{
    const Face& f = faces_.at(static_cast<std::size_t>(i));
    std::vector<int> copies;
    // Detection-only faces ignore share and rank and take copies 1 to the setting's count, passing
    // over the unturned copy 0.
    if (f.detection_only)
        for (int c = 0; c < settings_.no_orientation_detection_copies; ++c)
            copies.push_back(c + 1);
    else if (settings_.no_orientation_copies > 0)
        copies = s_dealt_copies(settings_.no_orientation_copies, 1, f.share, f.rank);
    Samples out;
    // Set before appending, because append doesn't carry it over; an empty result has the right
    // width too.
    out.width = static_cast<std::size_t>(OrientationSamples::s_no_features(params));
    for (int c : copies) {
        const OrientationSamples::Crop crop = OrientationSamples::s_augmented(
            f.bgr, f.labels, settings_.seed + static_cast<std::uint32_t>(i) * 1013u, c);
        Samples one;
        OrientationSamples::s_samples(crop, params, settings_.orientation_stride, &one);
        append(out, one);
    }
    return out;
}

// Reads only the iris-centre, radius and pupil samples of one face, and returns empty sets for a
// detection-only one. The two outline flags are the caller's here, while train passes its own
// constants.
IrisSamples EyeTreeTrainer::iris_samples(const IrisDetector::ParametersAll& params, int i,
                                         bool radius_beyond_outline, bool centre_beyond_outline, int copies) const
{
    const Face& f = faces_.at(static_cast<std::size_t>(i));
    IrisSamples out;
    if (f.detection_only)
        return out;
    const int no_copies = copies > 0 ? copies : settings_.no_copies;
    // A positive `copies` replaces the setting's count, but the minimum per face still comes from
    // the setting. With a setting of 8, copies 1 and share 1, the total is max(1, 1 * 2) = 2, so
    // two copies are read rather than one.
    for (int c : s_dealt_copies(std::max(1, no_copies), std::min(2, settings_.no_copies), f.share, f.rank)) {
        const UprightFace face =
            EyeTreeSamples::s_augmented(f.bgr, f.labels, settings_.seed + static_cast<std::uint32_t>(i) * 1009u, c);
        // The segmentation call fills these two as well; they are dropped here.
        Samples eye, iris;
        IrisSamples one;
        EyeTreeSamples::s_segmentation(face, params, settings_.segmentation_stride, &eye, &iris, &one,
                                       radius_beyond_outline, centre_beyond_outline);
        append(out.dx, one.dx);
        append(out.dy, one.dy);
        append(out.radius, one.radius);
        append(out.pupil, one.pupil);
    }
    return out;
}

// Grows the X and Y pairs in memory, without writing them. Tree i gets the same seed as in train
// (settings seed + 500 + i); `trees` replaces the learner settings when it isn't null, apart from
// the feature count, which is fixed below as in train.
void EyeTreeTrainer::grow_orientation_trees(const Samples& samples, const IrisDetector::ParametersOrientation& params,
                                            int count, std::vector<TreeClassifier<unsigned short>>* xs,
                                            std::vector<TreeClassifier<unsigned short>>* ys,
                                            const EyeTreeLearner::Settings* trees) const
{
    EyeTreeLearner::Settings wide_settings = trees ? *trees : settings_.trees;
    wide_settings.no_features = 65535;
    const EyeTreeLearner wide(wide_settings);
    // Drops what the caller's vectors held and gives each thread its own slot. The two must be
    // separate vectors.
    xs->assign(static_cast<std::size_t>(count), TreeClassifier<unsigned short>());
    ys->assign(xs->size(), TreeClassifier<unsigned short>());
#pragma omp parallel for schedule(dynamic, 1)
    for (int i = 0; i < count; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        (*xs)[k] = wide.grow_wide_pair(samples, settings_.seed + 500 + static_cast<std::uint32_t>(i), &(*ys)[k]);
        OrientationSamples::s_vote_leaves(params, &(*xs)[k], &(*ys)[k]);
    }
}

bool EyeTreeTrainer::train(const IrisDetector::ParametersAll& params, const std::string& folder,
                           const std::string& extension) const
{
    // Stops before anything is grown or written, so existing tree files stay untouched.
    if (faces_.empty()) {
        VWarn("EyeTreeTrainer::train -- no training face\n");
        return false;
    }
    const auto t0 = std::chrono::steady_clock::now();
    // The work items: (face, copy) in face order.
    std::vector<std::pair<int, int>> items, turned;
    // Flattening faces and copies into one list lets the parallel loops balance single copies
    // instead of whole faces. Detection-only faces take all their copies whatever their share, and
    // at least one even if the setting is 0.
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        const Face& f = faces_[i];
        if (f.detection_only) {
            for (int c = 0; c < std::max(1, settings_.no_detection_copies); ++c)
                items.emplace_back(static_cast<int>(i), c);
            // A small face's crops are all turned ones (copy 0 is the unturned).
            for (int c = 0; f.orientation && c < settings_.no_orientation_detection_copies; ++c)
                turned.emplace_back(static_cast<int>(i), c + 1);
            continue;
        }
        // A face gets at least two copies when the setting is 2 or more, however many faces share
        // it. With 8 copies and share 5 the total rises to 10, and rank 4 reads copies 4 and 9.
        for (int c : s_dealt_copies(std::max(1, settings_.no_copies), std::min(2, settings_.no_copies), f.share, f.rank))
            items.emplace_back(static_cast<int>(i), c);
        // The test for a positive count is needed: with 0 copies and a minimum of 1, the dealing
        // would still hand one copy to each rank.
        if (f.orientation && settings_.no_orientation_copies > 0)
            for (int c : s_dealt_copies(settings_.no_orientation_copies, 1, f.share, f.rank))
                turned.emplace_back(static_cast<int>(i), c);
    }
    const int n = static_cast<int>(items.size());
    // One slot per item, so threads never touch the same samples and need no lock.
    std::vector<Samples> detection(static_cast<std::size_t>(n)), eye(static_cast<std::size_t>(n)),
        iris(static_cast<std::size_t>(n));
    std::vector<std::array<Samples, 4>> corners(static_cast<std::size_t>(n));
    std::vector<IrisSamples> iris_sets(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(dynamic, 1)
    for (int j = 0; j < n; ++j) {
        const std::size_t k = static_cast<std::size_t>(j);
        const Face& f = faces_[static_cast<std::size_t>(items[k].first)];
        // The seed depends on the face's index, so adding faces at the end leaves the augmentation
        // of earlier ones unchanged, while reordering them changes it. Unsigned arithmetic lets a
        // large sum wrap harmlessly.
        const UprightFace face = EyeTreeSamples::s_augmented(
            f.bgr, f.labels, settings_.seed + static_cast<std::uint32_t>(items[k].first) * 1009u, items[k].second);
        // Every item feeds eye detection. Detection-only faces stop after it; their other slots
        // stay empty and add nothing in the merge.
        EyeTreeSamples::s_detection(face, params.eyesDetection, settings_.detection_stride, &detection[k]);
        if (f.detection_only)
            continue;
        // Both calls fill the same four banks, so the corner trees learn from either way the stage
        // can be started.
        EyeTreeSamples::s_corners(face, params, settings_.corner_stride, &corners[k],
                                  EyeTreeSamples::CornerStart::detected_centres);
        EyeTreeSamples::s_corners(face, params, settings_.corner_stride, &corners[k],
                                  EyeTreeSamples::CornerStart::corner_midpoints);
        EyeTreeSamples::s_segmentation(face, params, settings_.segmentation_stride, &eye[k], &iris[k], &iris_sets[k],
                                       s_radius_beyond_outline, s_centre_beyond_outline);
    }
    const int nt = static_cast<int>(turned.size());
    std::vector<Samples> orientation(static_cast<std::size_t>(nt));
#pragma omp parallel for schedule(dynamic, 1)
    for (int j = 0; j < nt; ++j) {
        const std::size_t k = static_cast<std::size_t>(j);
        const Face& f = faces_[static_cast<std::size_t>(turned[k].first)];
        // The orientation crops use a different multiplier from the upright faces and their own
        // copy list, so the two kinds of copy are independent work items.
        const OrientationSamples::Crop crop = OrientationSamples::s_augmented(
            f.bgr, f.labels, settings_.seed + static_cast<std::uint32_t>(turned[k].first) * 1013u, turned[k].second);
        OrientationSamples::s_samples(crop, params.orientation, settings_.orientation_stride, &orientation[k]);
    }
    Samples all_detection, all_eye, all_iris, all_orientation;
    // Has to be set by hand, as append copies only vectors and targets.
    all_orientation.width = static_cast<std::size_t>(OrientationSamples::s_no_features(params.orientation));
    std::array<Samples, 4> all_corners;
    IrisSamples all_iris_sets;
    // Merging serially in item order makes the sample order, and with it the input of the learner,
    // the same whatever order the threads finished in.
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
        append(all_detection, detection[k]);
        append(all_eye, eye[k]);
        append(all_iris, iris[k]);
        for (std::size_t b = 0; b < 4; ++b)
            append(all_corners[b], corners[k][b]);
        append(all_iris_sets.dx, iris_sets[k].dx);
        append(all_iris_sets.dy, iris_sets[k].dy);
        append(all_iris_sets.radius, iris_sets[k].radius);
        append(all_iris_sets.pupil, iris_sets[k].pupil);
        // Each slot is emptied once merged, so the samples aren't all held twice by the end of the
        // loop.
        detection[k] = Samples();
        eye[k] = Samples();
        iris[k] = Samples();
        corners[k] = {};
        iris_sets[k] = IrisSamples();
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(nt); ++k) {
        append(all_orientation, orientation[k]);
        orientation[k] = Samples();
    }
    const auto t1 = std::chrono::steady_clock::now();
    const EyeTreeLearner learner(settings_.trees);
    EyeTreeLearner::Settings wide_settings = settings_.trees;
    // Only the orientation pairs use this learner; the other sets keep the feature count of the
    // settings.
    wide_settings.no_features = 65535;
    const EyeTreeLearner wide(wide_settings);
    const std::string base = folder + "/";
    // The extension is compared whole, with its leading dot; any other string gets the default
    // number of pairs.
    const int no_orientation = extension == ".asian_tree" ? s_no_orientation_trees_asian : s_no_orientation_trees;
    bool ok = grow_orientation(wide, all_orientation, params.orientation, no_orientation, settings_.seed + 500,
                               base + "orientation", extension);
    // Each set starts at its own seed offset, so trees of different sets don't repeat a seed as
    // long as the counts fit the gaps.
    ok = grow_set(learner, all_detection, s_no_detection_trees, settings_.seed + 100, base + "eyesDetection", extension) && ok;
    // The names must stay in the order in which the corner samples fill their banks. Seeds step by
    // 10 per bank, so IX (b = 2) starts at offset 220; a bank of more than ten trees would run
    // into the next one's seeds.
    const char* banks[4] = {"OX", "OY", "IX", "IY"};
    for (std::size_t b = 0; b < 4; ++b)
        ok = grow_set(learner, all_corners[b], s_no_corner_trees, settings_.seed + 200 + 10 * static_cast<std::uint32_t>(b),
                      base + "eyeCorner" + banks[b], extension) && ok;
    ok = grow_set(learner, all_eye, s_no_segmentation_trees, settings_.seed + 300, base + "eyeSegmentation", extension) && ok;
    ok = grow_set(learner, all_iris, s_no_segmentation_trees, settings_.seed + 400, base + "irisSegmentation", extension) && ok;
    // The two centre sets are also 10 apart, with the same limit of ten trees before their seeds
    // overlap.
    ok = grow_set(learner, all_iris_sets.dx, s_no_iris_trees, settings_.seed + 600, base + "irisCenterDX", extension) && ok;
    ok = grow_set(learner, all_iris_sets.dy, s_no_iris_trees, settings_.seed + 610, base + "irisCenterDY", extension) && ok;
    ok = grow_set(learner, all_iris_sets.radius, s_no_iris_trees, settings_.seed + 700, base + "irisRadius", extension) && ok;
    // Without a clear pupil on any face the pupil trees are one leaf of
    // ratio 0.5 (the stage's own default).
    if (all_iris_sets.pupil.no_samples() == 0) {
        // A single vector leaves nothing to split on, so its content doesn't matter, only its
        // length. Pupil targets are 255 times the ratio, and 128 / 255 is about 0.502.
        const std::vector<unsigned char> half(EyeTreeLearner::s_vector_bytes, 0);
        all_iris_sets.pupil.add(half.data(), 128);
    }
    ok = grow_set(learner, all_iris_sets.pupil, s_no_iris_trees, settings_.seed + 800, base + "pupil", extension) && ok;
    const auto t2 = std::chrono::steady_clock::now();
    // The corner figure sums the four banks, and the segmentation figure counts the eye set only.
    // Reading time includes the merge, growing time includes writing the files.
    std::printf("eye_trees: %s: %zu orientation, %zu eye-detection, %zu corner, %zu segmentation, %zu iris-centre, "
                "%zu radius, %zu pupil samples; %.1f s reading, %.1f s growing\n",
                extension.c_str(), all_orientation.no_samples(), all_detection.no_samples(),
                all_corners[0].no_samples() + all_corners[1].no_samples() + all_corners[2].no_samples() +
                    all_corners[3].no_samples(),
                all_eye.no_samples(), all_iris_sets.dx.no_samples(), all_iris_sets.radius.no_samples(),
                all_iris_sets.pupil.no_samples(), std::chrono::duration<double>(t1 - t0).count(),
                std::chrono::duration<double>(t2 - t1).count());
    // False if any file failed to be written; the sets that did succeed are still on disk, so a
    // failed run can leave a mix of new and old trees.
    return ok;
}

}  // namespace EyeTrees
