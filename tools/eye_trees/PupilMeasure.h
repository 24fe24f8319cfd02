// PupilMeasure: the pupil-to-iris radius ratio of a labelled eye, measured
// on the picture since no network gives pupils. The grey picture's mean is
// taken on rings about the iris centre (every 1/40 of the iris radius,
// only the ring samples inside the eye outline, so lids and lashes are left
// out); the pupil edge is the strongest dark-to-bright step of that
// profile (the rise over +-0.1 radius), placed at the middle of the rings
// rising within 10 % as much, between 0.15 and 0.75 of the radius.
//
// Decided once, before any check: a step counts as clear when it rises by
// at least 12 grey levels and by at least twice the strongest other rise
// between 0.15 and 0.75 of the radius (more than 0.15 radius from it; the
// iris's own edge at 1 radius is left out); an unclear eye gets no ratio (-1)
// and trains no pupil samples.
#pragma once

#include "tools/eye_trees/EyeLabeller.h"

#include <opencv2/core.hpp>

#include <vector>

namespace EyeTrees {

class PupilMeasure
{
public:
    static constexpr int s_no_rings = 40;
    static constexpr double s_min_step = 12;
    static constexpr double s_min_contrast = 2;

    // The ring profile of `eye` on an 8-bit grey picture: s_no_rings + 1
    // means at radii k / s_no_rings of the iris radius (k = 0 .. s_no_rings),
    // -1 for a ring without a sample inside the outline.
    static std::vector<double> s_profile(const cv::Mat& grey, const EyeLabel& eye);

    // The ratio of a profile (the step's radius over the iris radius), or -1
    // when the step is not clear.
    static double s_ratio(const std::vector<double>& profile);

    // Both steps for each eye of labels on an 8-bit BGR picture.
    static void s_measure(const cv::Mat& bgr, FaceLabels* labels);
};

}  // namespace EyeTrees
