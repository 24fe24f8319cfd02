// OrientationSamples: the training vectors of the face-roll stage's X and Y
// trees. A training face is cut out as the eye finder cuts it (the region
// about the outer eye corners, 0.4 of their distance wider and 0.8 taller,
// the eye distance it is told 0.7 of theirs), turned by a known angle about
// the eyes' midpoint; every stride-th pixel within the stage's margins gives
// four vectors of all difference features (the pixel's direct and mirrored
// features, and those of its transposed picture), each with the doubled
// roll of the picture it reads as target:
//   X 127 + L cos 2phi, Y 127 + L sin 2phi,
// phi the eye line's angle (image axes, y down) in that picture: phi for the
// direct read, -phi mirrored, pi/2 - phi transposed, phi - pi/2 both.
//
// The X and Y trees of an index are grown as one pair (one shape, leaves
// the mean vote m) and their leaves then rewritten for the stage's vote
// normalisation v |v|^(-2p) (p = voteNormPower): a leaf stores the vote
// direction with length K c^(1 / (1 - 2p)), c = |m| / L the leaf's
// agreement in [0, 1], so that the stage's normalised vote is K^(1 - 2p) m /
// L, proportional to the mean vote: leaves that agree count more, whatever
// p. K is 12 for p > 1/2 (lengths grow as agreement falls, clamped at 127)
// and else the longest vote the stage accepts, at most 127.
//
// Decided once: turns uniform in +-45 degrees (the plain copy 0), the told
// eye distance off by 0.9 - 1.1, vote length L 120, no photometric changes
// (the difference features see contrast only through their blur).
#pragma once

#include "EyeFinder/Trees/ParametersAll.h"
#include "tools/eye_trees/EyeLabeller.h"
#include "tools/eye_trees/EyeTreeLearner.h"

#include <opencv2/core.hpp>

#include <cstdint>

namespace EyeTrees {

class OrientationSamples
{
public:
    static constexpr double s_max_turn = 0.7853981633974483;  // 45 degrees
    static constexpr double s_vote_length = 120;

    // A cut-out eye region, 8-bit BGR, the eye distance the finder would
    // tell the chain and the eye line's angle in it.
    struct Crop {
        cv::Mat bgr;
        double expected_eye_distance = 0;
        double roll = 0;
    };

    // The region of labels' face turned by `angle` radians (positive: the
    // eye line's angle grows) about the eyes' midpoint.
    static Crop s_crop(const cv::Mat& bgr, const FaceLabels& labels, double angle);

    // Copy `copy` (0: unturned, told the right distance) seeded by seed.
    static Crop s_augmented(const cv::Mat& bgr, const FaceLabels& labels, std::uint32_t seed, int copy);

    // Vector width for the stage's settings: every pair and colour
    // feature and the caller's one extra byte (0: the editor's flag clear).
    static int s_no_features(const IrisDetector::ParametersOrientation& params);

    // The samples of a crop (vectors s_no_features wide; targets X,
    // second targets Y).
    static void s_samples(const Crop& crop, const IrisDetector::ParametersOrientation& params, int stride,
                          EyeTreeLearner::Samples* samples);

    // The leaves of a grown pair rewritten for the stage's normalisation.
    static void s_vote_leaves(const IrisDetector::ParametersOrientation& params, TreeClassifier<unsigned short>* x,
                              TreeClassifier<unsigned short>* y);
};

}  // namespace EyeTrees
