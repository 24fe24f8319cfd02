// Curve sets for the body-model tests: the right arm (four curves of 15
// segments) and the spine (two curves of 25) of the standing person, built
// through the positioner from the curve table's rows, with a smooth joint
// prior in which neighbouring knots and the curves of one set correlate.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveParams.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace bodytest {

using BodySculpting::BodyCurve;
using BodySculpting::BodyCurveParams;
using BodySculpting::BodyCurveSet;
using BodySculpting::BodyCurveSetPositioner;
using BodySculpting::BodyCurveType;
using BodySculpting::SkeletonEdge;
using HLXVisionLib::VArray;
using HLXVisionLib::VProbModelMVarGauss;

inline BodyCurveParams curve_row(const char* bone, bool left, BodyCurveType type, double start, double end,
                                 int splines, double mean, double max)
{
    BodyCurveParams p;
    p.bone_name = bone;
    p.left_of_bone = left;
    p.type = type;
    p.start_parameter = start;
    p.end_parameter = end;
    p.no_splines = splines;
    p.mean_dist = mean;
    p.max_dist = max;
    return p;
}

// The bend terms of a limb whose upper bone is named: 0.1 (pi - A) / pi on
// each side, at least 0.
inline void limb_bend(const Skeleton& s, const char* upper, double* d_left, double* d_right)
{
    const SkeletonEdge* bone = s.inq_edge(upper);
    const std::vector<double> left = bone->inq_angles_to_next_vertices(true);
    const std::vector<double> right = bone->inq_angles_to_next_vertices(false);
    *d_left = left.empty() ? 0.0 : 0.1 * std::max((M_PI - left[0]) / M_PI, 0.0);
    *d_right = right.empty() ? 0.0 : 0.1 * std::max((M_PI - right[0]) / M_PI, 0.0);
}

// The right arm's rows with the shoulders not flipped.
inline std::vector<BodyCurveParams> right_arm_rows(const Skeleton& s)
{
    double dl = 0.0, dr = 0.0;
    limb_bend(s, "right_upper_arm", &dl, &dr);
    using namespace BodySculpting;
    return {
        curve_row("right_lower_arm", true, end_only_perp, 0.1 - dl, 1.0, 15, 0.3, 2.0),
        curve_row("right_lower_arm", false, end_only_perp, 0.1 - dr, 1.0, 15, 0.3, 2.0),
        curve_row("right_upper_arm", true, start_only_perp, 0.1, 0.9 + dl, 15, 0.3, 2.0),
        curve_row("right_upper_arm", false, start_only_perp, 0.0, 0.9 + dr, 15, 0.3, 2.0),
    };
}

inline std::vector<BodyCurveParams> spine_rows()
{
    using namespace BodySculpting;
    return {
        curve_row("spine", true, both_ends_perp, 0.1, 1.1, 25, 0.7, 3.0),
        curve_row("spine", false, both_ends_perp, 0.1, 1.1, 25, 0.7, 3.0),
    };
}

// Every knot f: mean 1 + 0.1 sin(0.3 f); covariance C (x) K with C 1 on the
// diagonal and 0.5 between curves, K the squared-exponential of width 3
// over the knot index inside a curve (scale 0.04) plus 0.004 on the
// diagonal. Positive definite as a Kronecker product of two such matrices.
inline VProbModelMVarGauss smooth_prior(const std::vector<int>& segments)
{
    std::vector<int> curve_of, index_of;
    for (size_t c = 0; c < segments.size(); ++c)
        for (int k = 0; k <= segments[c]; ++k) {
            curve_of.push_back(static_cast<int>(c));
            index_of.push_back(k);
        }
    const unsigned int n = static_cast<unsigned int>(curve_of.size());
    VArray mean(n, 1);
    VArray cov(n, n);
    for (unsigned int a = 0; a < n; ++a) {
        mean.inq_data_ptr()[a] = 1.0 + 0.1 * std::sin(0.3 * a);
        for (unsigned int b = 0; b < n; ++b) {
            const double d = index_of[a] - index_of[b];
            const double k = 0.04 * std::exp(-d * d / 18.0) + (d == 0 ? 0.004 : 0.0);
            cov.inq_data_ptr()[a * n + b] = (curve_of[a] == curve_of[b] ? 1.0 : 0.5) * k;
        }
    }
    return VProbModelMVarGauss(mean, cov);
}

// A skeleton and one curve set on it, positioned at the prior's mean.
struct CurveScene {
    Skeleton skeleton;
    std::unique_ptr<BodyCurveSet> set;

    BodyCurveSetPositioner* positioner() const { return set->inq_curve_positioner(); }
    BodyCurve* curve(unsigned int i) const { return set->inq_curve(i); }
};

inline std::unique_ptr<CurveScene> make_scene(const Skeleton& skeleton, const std::vector<BodyCurveParams>& rows,
                                              bool with_prior = true)
{
    auto scene = std::make_unique<CurveScene>();
    scene->skeleton = skeleton;
    scene->set = std::make_unique<BodyCurveSet>();
    std::vector<int> segments;
    for (const BodyCurveParams& row : rows) {
        SkeletonEdge* bone = scene->skeleton.inq_edge(row.bone_name);
        scene->positioner()->add_curve(bone, row);
        segments.push_back(row.no_splines);
    }
    for (BodyCurve* c : scene->set->inq_curves())
        c->set_unit_distance_from_bone_by_bone_length(c->inq_bone()->inq_length());
    if (with_prior) {
        scene->positioner()->set_gaussian(smooth_prior(segments));
        scene->positioner()->copy_gaussian_to_original();
        scene->positioner()->update_curve_set();
    }
    return scene;
}

inline std::unique_ptr<CurveScene> right_arm_scene(bool with_prior = true)
{
    const Skeleton s = standing_skeleton();
    return make_scene(s, right_arm_rows(s), with_prior);
}

inline std::unique_ptr<CurveScene> spine_scene(bool with_prior = true)
{
    return make_scene(standing_skeleton(), spine_rows(), with_prior);
}

}  // namespace bodytest
