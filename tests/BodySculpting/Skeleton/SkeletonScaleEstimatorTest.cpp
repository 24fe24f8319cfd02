// The scale estimate: repeatable fits, proportions and foreshortenings in
// range, the empty estimate of a skeleton without measured bones, the Beta
// prior against Boost.Math, the fit's forward differences against those of
// the cost written out in long double, and the fit against scipy's L-BFGS-B
// on the same cost.
#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <boost/math/distributions/beta.hpp>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

const int bone_class[15] = {0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 8};

void expect_identical(const SkeletonScaleEstimate& a, const SkeletonScaleEstimate& b)
{
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_TRUE(a.props == b.props);
    EXPECT_TRUE(a.foreshortening == b.foreshortening);
    EXPECT_TRUE(a.length_logits == b.length_logits);
}

// The properties every fitted estimate has.
void expect_well_formed(const SkeletonScaleEstimate& e, const VArray& lengths)
{
    ASSERT_EQ(e.props.inq_no_elements(), 15u);
    ASSERT_EQ(e.foreshortening.inq_no_elements(), 15u);
    EXPECT_EQ(e.length_logits.inq_no_elements(), 9u);
    EXPECT_NEAR(e.props.inq_sum_all(), 1.0, 1e-12);
    for (unsigned int j = 0; j < 15; ++j)
        for (unsigned int k = 0; k < 15; ++k)
            if (bone_class[j] == bone_class[k]) {
                EXPECT_EQ(e.props.inq_data_ptr()[j], e.props.inq_data_ptr()[k]) << j << " " << k;
            }
    double largest = 0.0;
    for (unsigned int j = 0; j < 15; ++j) {
        const double f = e.foreshortening.inq_data_ptr()[j];
        EXPECT_GE(f, 0.0) << j;
        EXPECT_LE(f, 1.0 + 1e-12) << j;
        if (lengths.inq_data_ptr()[j] == 0.0) {
            EXPECT_EQ(f, 0.0) << j;
        }
        largest = std::max(largest, f);
        EXPECT_NEAR(f * e.props.inq_data_ptr()[j] * e.scale, lengths.inq_data_ptr()[j], 1e-9 * e.scale) << j;
    }
    EXPECT_NEAR(largest, 1.0, 1e-12) << "the bone that fixes the scale";
    EXPECT_GT(e.scale, 0.0);
}

// Arms pointing at the camera: short upper and lower arms.
Skeleton arms_forward()
{
    Skeleton s = bodytest::standing_skeleton();
    s.set_vertex_position("left_elbow", VPoint2D(255, 225));
    s.set_vertex_position("left_wrist", VPoint2D(258, 240));
    s.set_vertex_position("right_elbow", VPoint2D(146, 228));
    s.set_vertex_position("right_wrist", VPoint2D(143, 236));
    return s;
}

// Leaning towards the camera with one thigh raised: short spine and thigh.
Skeleton leaning_forward()
{
    Skeleton s = bodytest::standing_skeleton();
    s.set_vertex_position("pelvis", VPoint2D(200, 290));
    s.set_vertex_position("left_hip", VPoint2D(232, 300));
    s.set_vertex_position("right_hip", VPoint2D(168, 300));
    s.set_vertex_position("left_knee", VPoint2D(236, 335));
    s.set_vertex_position("left_ankle", VPoint2D(240, 450));
    s.set_vertex_position("right_knee", VPoint2D(163, 420));
    s.set_vertex_position("right_ankle", VPoint2D(159, 540));
    return s;
}

std::string join(const VArray& a)
{
    std::ostringstream out;
    out.precision(17);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        out << (i ? "," : "") << a.inq_data_ptr()[i];
    return out.str();
}

// The fit's cost written again with scipy.stats, minimised by scipy's
// L-BFGS-B from the prior mean, within eight deviations of it. Prints the cost at the mean and at scipy's
// optimum.
const char* const scipy_fit = R"(
import sys
import numpy as np
from scipy import optimize, stats
lines = sys.stdin.read().split()
lengths = np.array([float(v) for v in lines[0].split(',')])
mean = np.array([float(v) for v in lines[1].split(',')])
std = np.array([float(v) for v in lines[2].split(',')])
classes = np.array([0, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 8])
def cost(logits):
    bone = logits[classes]
    props = np.exp(bone) / np.sum(np.exp(bone))
    used = lengths > 0
    s = np.max(lengths[used] / props[used])
    f = np.minimum(lengths[used] / (props[used] * s), 0.999)
    lp = np.sum(stats.norm.logpdf(logits, mean, std)) + np.sum(stats.beta.logpdf(f, 5.0, 0.5))
    return -lp if np.isfinite(lp) else 1e30
box = list(zip(mean - 8 * std, mean + 8 * std))
r = optimize.minimize(cost, mean.copy(), method='L-BFGS-B', bounds=box)
print('%.17g %.17g' % (cost(mean), r.fun))
)";

// Minus the log probability as the fit defines it, softmax and all, in long
// double: the prior's Gaussian log densities, then the Beta(5, 0.5) log
// density of every measured bone's foreshortening, held at 0.999.
long double reference_cost(const std::vector<double>& l, const VArray& lengths)
{
    const VArray mean = SkeletonScaleEstimator::inq_builtin_prior_mean();
    const VArray sd = SkeletonScaleEstimator::inq_builtin_prior_std();
    const long double pi = 3.141592653589793238462643383279502884L;
    long double lp = 0.0L;
    for (unsigned int c = 0; c < 9; ++c) {
        const long double d = (static_cast<long double>(l[c]) - mean.inq_data_ptr()[c]) / sd.inq_data_ptr()[c];
        lp += -0.5L * d * d - std::log(static_cast<long double>(sd.inq_data_ptr()[c])) - 0.5L * std::log(2.0L * pi);
    }
    long double p[15], sum = 0.0L;
    for (unsigned int j = 0; j < 15; ++j)
        sum += p[j] = std::exp(static_cast<long double>(l[static_cast<unsigned int>(bone_class[j])]));
    long double s = 0.0L;
    for (unsigned int j = 0; j < 15; ++j) {
        p[j] /= sum;
        if (lengths.inq_data_ptr()[j] > 0.0)
            s = std::max(s, lengths.inq_data_ptr()[j] / p[j]);
    }
    const long double held = 0.999;
    const long double norm = std::lgamma(5.5L) - std::lgamma(5.0L) - std::lgamma(0.5L);
    for (unsigned int j = 0; j < 15; ++j)
        if (lengths.inq_data_ptr()[j] > 0.0) {
            const long double f = std::min(lengths.inq_data_ptr()[j] / (p[j] * s), held);
            lp += 4.0L * std::log(f) - 0.5L * std::log1p(-f) + norm;
        }
    return -lp;
}

// The optimiser's forward difference of the reference cost: the stepped
// logit rounded to a double as the optimiser stores it, the quotient taken
// over the nominal step.
std::vector<long double> reference_differences(const std::vector<double>& l, const VArray& lengths, double step)
{
    const long double at = reference_cost(l, lengths);
    std::vector<long double> out;
    for (unsigned int c = 0; c < 9; ++c) {
        std::vector<double> moved(l);
        moved[c] = l[c] + step;
        out.push_back((reference_cost(moved, lengths) - at) / step);
    }
    return out;
}

// The bone logits' terms ln len_j - z_j, whose largest fixes the scale.
std::vector<double> bone_terms(const std::vector<double>& l, const VArray& lengths)
{
    std::vector<double> a(15, -HUGE_VAL);
    for (unsigned int j = 0; j < 15; ++j)
        if (lengths.inq_data_ptr()[j] > 0.0)
            a[j] = std::log(lengths.inq_data_ptr()[j]) - l[static_cast<unsigned int>(bone_class[j])];
    return a;
}

}  // namespace

TEST(SkeletonScaleEstimator, FitsRepeatExactlyAndAreWellFormed)
{
    for (const Skeleton& s : {bodytest::standing_skeleton(), arms_forward(), leaning_forward()}) {
        SkeletonScaleEstimator first;
        const SkeletonScaleEstimate a = first.fit_scale(s);
        // Other users of the shared generator in between change nothing.
        VSRand(977);
        for (int k = 0; k < 10; ++k)
            VRandNormal();
        SkeletonScaleEstimator second;
        const SkeletonScaleEstimate b = second.fit_scale(s);
        expect_identical(a, b);
        expect_well_formed(a, s.inq_bone_length_array());
    }
    // The standing person is about 7.5 faces tall: the face's proportion
    // times the scale is near the face length.
    SkeletonScaleEstimator e;
    const SkeletonScaleEstimate standing = e.fit_scale(bodytest::standing_skeleton());
    EXPECT_NEAR(standing.inq_bone_length(0), 60.0, 15.0);
    // Short bones are explained as foreshortened.
    SkeletonScaleEstimator f;
    const SkeletonScaleEstimate arms = f.fit_scale(arms_forward());
    const int upper_arm = arms_forward().inq_edge_index("left_upper_arm");
    EXPECT_LT(arms.foreshortening.inq_data_ptr()[upper_arm], 0.5);
    EXPECT_GT(arms.foreshortening.inq_data_ptr()[arms_forward().inq_edge_index("spine")], 0.7);
}

TEST(SkeletonScaleEstimator, UnmeasuredBonesTakeNoPart)
{
    Skeleton s = bodytest::standing_skeleton();
    s.inq_edge("left_lower_leg")->valid = false;
    s.inq_edge("neck")->valid = false;
    SkeletonScaleEstimator e;
    const SkeletonScaleEstimate est = e.fit_scale(s);
    const VArray lengths = s.inq_bone_length_array();
    EXPECT_EQ(lengths.inq_data_ptr()[13], 0.0);
    expect_well_formed(est, lengths);
    EXPECT_EQ(est.foreshortening.inq_data_ptr()[13], 0.0);
    EXPECT_EQ(est.foreshortening.inq_data_ptr()[1], 0.0);
    EXPECT_EQ(SkeletonScaleEstimator::compute_scale(lengths, est.props), est.scale);
    // However far the ankle of the unmeasured shin is, the fit is the same.
    Skeleton far(s);
    far.set_vertex_position("left_ankle", VPoint2D(5000, 9000));
    expect_identical(SkeletonScaleEstimator().fit_scale(far), est);
    VArray none(15, 1);
    EXPECT_EQ(SkeletonScaleEstimator::compute_scale(none, est.props), -DBL_MAX);
}

TEST(SkeletonScaleEstimator, NoMeasuredBoneGivesTheEmptyEstimate)
{
    Skeleton s = bodytest::standing_skeleton();
    for (SkeletonEdge* b : s.inq_edges())
        b->valid = false;
    SkeletonScaleEstimator e;
    visiontest::Messages m;
    const SkeletonScaleEstimate est = e.fit_scale(s);
    EXPECT_TRUE(m.has("SkeletonScaleEstimator::fit_scale -- no bone has a length to fit\n"));
    EXPECT_TRUE(est.inq_is_empty());
    EXPECT_EQ(est.scale, 0.0);
    ASSERT_EQ(est.foreshortening.inq_no_elements(), 15u);
    EXPECT_EQ(est.foreshortening.inq_sum_all(), 0.0);
    const VArray expected = VSoftMax(SkeletonInitialiser::inq_length_symmetry_matrix() *
                                     SkeletonScaleEstimator::inq_builtin_prior_mean());
    EXPECT_TRUE(est.props.inq_is_close(expected, 1e-15));
    EXPECT_NEAR(est.props.inq_sum_all(), 1.0, 1e-12);
    for (unsigned int j = 0; j < 15; ++j)
        EXPECT_EQ(est.inq_bone_length(j), 0.0) << "an empty estimate expects no length";

    // All joints on one spot measure nothing either.
    Skeleton point = SkeletonInitialiser::create_skeleton(VPoint2D(5, 5), VPoint2D(5, 5));
    for (unsigned int i = 0; i < 16; ++i)
        point.set_vertex_position(static_cast<int>(i), VPoint2D(5, 5));
    EXPECT_TRUE(SkeletonScaleEstimator().fit_scale(point).inq_is_empty());
    // A skeleton without the standard bones is not fitted.
    Skeleton small;
    small.add_vertex("a", VPoint2D(0, 0), true);
    small.add_vertex("b", VPoint2D(0, 10), true);
    small.add_edge("ab", "a", "b");
    EXPECT_TRUE(SkeletonScaleEstimator().fit_scale(small).inq_is_empty());
    EXPECT_TRUE(m.has("SkeletonScaleEstimator::fit_scale -- the skeleton does not have the standard bones\n"));
}

TEST(SkeletonScaleEstimator, CostIsMinusTheLogProbabilityOnlyWhileFitting)
{
    SkeletonScaleEstimator e;
    EXPECT_EQ(e.compute_cost_function(), -1.0);
    const Skeleton s = bodytest::standing_skeleton();
    const SkeletonScaleEstimate est = e.fit_scale(s);
    // After the fit the cost is that of the fitted logits.
    EXPECT_NEAR(e.compute_cost_function(), -e.compute_log_probability(est, s.inq_bone_length_array()), 1e-9);
    // The prior is the built-in one: nine classes, diagonal.
    EXPECT_EQ(e.inq_logit_prior().inq_mean().inq_no_elements(), 9u);
    EXPECT_EQ(e.inq_foreshortening_prior().inq_a(), 5.0);
    EXPECT_EQ(e.inq_foreshortening_prior().inq_b(), 0.5);
}

TEST(SkeletonScaleEstimator, ForeshorteningPriorMatchesBoostBeta)
{
    const SkeletonScaleEstimator e;
    const boost::math::beta_distribution<double> reference(5.0, 0.5);
    for (double x = 0.001; x < 0.9995; x += 0.0133) {
        const double expected = std::log(boost::math::pdf(reference, x));
        EXPECT_NEAR(e.inq_foreshortening_prior().inq_log_prob(x), expected, 1e-12) << x;
    }
    EXPECT_NEAR(e.inq_foreshortening_prior().inq_log_prob(0.999), std::log(boost::math::pdf(reference, 0.999)),
                1e-12);
}

TEST(SkeletonScaleEstimator, FitReachesScipyLbfgsbOnTheSameCost)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy and scipy");
    const VArray mean = SkeletonScaleEstimator::inq_builtin_prior_mean();
    const VArray std_dev = SkeletonScaleEstimator::inq_builtin_prior_std();
    bool upright = true;
    for (const Skeleton& s : {bodytest::standing_skeleton(), arms_forward(), leaning_forward()}) {
        const VArray lengths = s.inq_bone_length_array();
        const std::string input = join(lengths) + "\n" + join(mean) + "\n" + join(std_dev) + "\n";
        const visiontest::ProcessResult r =
            visiontest::run_process(python, {"-c", scipy_fit}, QByteArray::fromStdString(input));
        ASSERT_EQ(r.code, 0) << r.err;
        std::istringstream in(r.out);
        double scipy_at_mean = 0.0, scipy_final = 0.0;
        ASSERT_TRUE(in >> scipy_at_mean >> scipy_final) << r.out;

        SkeletonScaleEstimator e;
        SkeletonScaleEstimate at_mean;
        at_mean.length_logits = mean;
        EXPECT_NEAR(-e.compute_log_probability(at_mean, lengths), scipy_at_mean, 1e-9 * std::fabs(scipy_at_mean));
        const SkeletonScaleEstimate fitted = e.fit_scale(s);
        const double ours = -e.compute_log_probability(fitted, lengths);
        // The cost has a kink wherever the bone that fixes the scale
        // changes, and the Beta density rises steeply as foreshortenings
        // approach 1: both minimisers stop in local minima. On the upright
        // pose ours is at least as low as scipy's; on every pose it gains at
        // least nine tenths of what scipy gains over the prior mean.
        if (upright) {
            EXPECT_LE(ours, scipy_final + 1e-2) << "scipy reached " << scipy_final;
        }
        EXPECT_LE(ours - scipy_at_mean, 0.9 * (scipy_final - scipy_at_mean))
            << "ours " << ours << ", scipy " << scipy_final << ", prior mean " << scipy_at_mean;
        upright = false;
    }
}

namespace {

// The estimator, keeping the lowest cost the optimiser met during the fit.
class LowestSeen : public SkeletonScaleEstimator
{
public:
    LowestSeen() = default;
    explicit LowestSeen(const VString& path) : SkeletonScaleEstimator(path) {}
    double compute_cost_function() override
    {
        const double cost = SkeletonScaleEstimator::compute_cost_function();
        lowest = std::min(lowest, cost);
        ++evaluations;
        return cost;
    }
    double lowest = HUGE_VAL;
    long evaluations = 0;
};

}  // namespace

TEST(SkeletonScaleEstimator, FitEndsAtTheLowestCostItReached)
{
    // Runs end in failed line searches at the cost's kinks, which leave the
    // minimiser where the search began, and a perturbed restart may end
    // higher than the run before it: the estimate is the lowest point any
    // evaluation of the fit reached, on the poses and on jittered people.
    std::vector<Skeleton> people = {bodytest::standing_skeleton(), arms_forward(), leaning_forward()};
    std::mt19937 rng(7);
    for (int k = 0; k < 12; ++k)
        people.push_back(bodytest::jittered_skeleton(rng, 25.0));
    for (const Skeleton& s : people) {
        LowestSeen e;
        visiontest::Messages m;
        const SkeletonScaleEstimate fitted = e.fit_scale(s);
        const VArray lengths = s.inq_bone_length_array();
        const double cost = -e.compute_log_probability(fitted, lengths);
        EXPECT_GT(e.evaluations, 10);
        // The fit's own count, and neither limit reached.
        EXPECT_EQ(e.inq_no_evaluations(), e.evaluations);
        EXPECT_LT(e.evaluations, e.inq_max_evaluations());
        EXPECT_LT(e.inq_no_restarts(), e.inq_max_restarts());
        EXPECT_EQ(m.count(), 0u);
        EXPECT_NEAR(cost, e.lowest, 1e-12 * std::fabs(e.lowest));
        expect_well_formed(fitted, lengths);
        // Below the prior mean's cost.
        SkeletonScaleEstimate at_mean;
        at_mean.length_logits = SkeletonScaleEstimator::inq_builtin_prior_mean();
        EXPECT_LT(cost, -e.compute_log_probability(at_mean, lengths));
    }
}

TEST(SkeletonScaleEstimator, ForwardDifferencesMatchThoseOfTheWholeCost)
{
    constexpr double step = 1e-6;
    std::mt19937 rng(84);
    std::normal_distribution<double> normal(0.0, 1.0);
    const VArray mean = SkeletonScaleEstimator::inq_builtin_prior_mean();
    const VArray sd = SkeletonScaleEstimator::inq_builtin_prior_std();
    Skeleton partly = bodytest::standing_skeleton();
    partly.inq_edge("left_lower_leg")->valid = false;
    partly.inq_edge("face")->valid = false;
    const SkeletonScaleEstimator e;
    int kinks = 0, held = 0, points = 0;
    for (const Skeleton& s : {bodytest::standing_skeleton(), arms_forward(), leaning_forward(), partly}) {
        const VArray lengths = s.inq_bone_length_array();
        for (int k = 0; k < 40; ++k) {
            std::vector<double> l(9);
            for (unsigned int c = 0; c < 9; ++c)
                l[c] = mean.inq_data_ptr()[c] + 2.0 * sd.inq_data_ptr()[c] * normal(rng);
            const std::vector<double> a = bone_terms(l, lengths);
            const unsigned int top = static_cast<unsigned int>(std::max_element(a.begin(), a.end()) - a.begin());
            // Every third point puts a bone of another class within half a
            // step of the one fixing the scale, so that the steps of both
            // classes cross the kink; every third of the rest puts a bone a
            // fraction of a step below the held foreshortening 0.999.
            unsigned int other = top;
            for (unsigned int j = 0; j < 15; ++j)
                if (bone_class[j] != bone_class[top] && a[j] > -HUGE_VAL && (other == top || a[j] > a[other]))
                    other = j;
            if (k % 3 == 0 && other != top) {
                l[static_cast<unsigned int>(bone_class[other])] -= a[top] - a[other] + 0.4 * step * (k % 2 ? 1 : -1);
                ++kinks;
            } else if (k % 3 == 1 && other != top) {
                l[static_cast<unsigned int>(bone_class[other])] -= a[top] + std::log(0.999) - a[other] + 0.3 * step;
                ++held;
            }
            const VArray got = e.inq_cost_differences(VArray(l.data(), 9u), lengths, step);
            const std::vector<long double> expected = reference_differences(l, lengths, step);
            ASSERT_EQ(got.inq_no_elements(), 9u);
            // Where a kink falls inside the step, the quotient moves with
            // the kink's place, which the double terms ln len - z fix to a
            // few units in the last place of their size (about 1e-15, a
            // billionth of the step): a slope jump of J moves the quotient by
            // about J 1e-9, so those points are held to 1e-8.
            const double relative = k % 3 == 2 || other == top ? 1e-9 : 1e-8;
            for (unsigned int c = 0; c < 9; ++c) {
                const double want = static_cast<double>(expected[c]);
                EXPECT_NEAR(got.inq_data_ptr()[c], want, relative * std::max(1.0, std::fabs(want)))
                    << "point " << k << ", class " << c;
            }
            ++points;
        }
    }
    EXPECT_GT(kinks, 40);
    EXPECT_GT(held, 40);
    // A step the optimiser would not take gives nothing.
    EXPECT_TRUE(e.inq_cost_differences(mean, partly.inq_bone_length_array(), 0.0).inq_is_empty());
    EXPECT_TRUE(e.inq_cost_differences(VArray(8, 1), partly.inq_bone_length_array(), step).inq_is_empty());
    // Without a measured bone only the prior is left.
    const VArray none(15, 1);
    const VArray prior_only = e.inq_cost_differences(mean + 0.1, none, step);
    ASSERT_EQ(prior_only.inq_no_elements(), 9u);
    for (unsigned int c = 0; c < 9; ++c) {
        const double var = sd.inq_data_ptr()[c] * sd.inq_data_ptr()[c];
        const double want = (0.1 + 0.5 * step) / var;
        EXPECT_NEAR(prior_only.inq_data_ptr()[c], want, 1e-9 * want) << c;
    }
}

TEST(SkeletonScaleEstimator, PriorFromAFile)
{
    kytest::ScratchDir dir;
    const VString path(dir.file("prior.bin").c_str());
    {
        VFile f(path, VFile::WRITE);
        f.write(SkeletonScaleEstimator::inq_builtin_prior_mean() + 0.1);
        f.write(SkeletonScaleEstimator::inq_builtin_prior_std() * 2.0);
    }
    const SkeletonScaleEstimator e(path);
    EXPECT_TRUE(e.inq_logit_prior().inq_mean().inq_is_close(SkeletonScaleEstimator::inq_builtin_prior_mean() + 0.1,
                                                            1e-15));
    // Deviations that are not positive keep the built-in prior.
    const VString bad(dir.file("bad.bin").c_str());
    {
        VFile f(bad, VFile::WRITE);
        f.write(SkeletonScaleEstimator::inq_builtin_prior_mean());
        f.write(SkeletonScaleEstimator::inq_builtin_prior_std() * -1.0);
    }
    visiontest::Messages m;
    const SkeletonScaleEstimator kept(bad);
    EXPECT_TRUE(kept.inq_logit_prior().inq_mean() == SkeletonScaleEstimator::inq_builtin_prior_mean());
    EXPECT_EQ(m.count(), 1u);
}

namespace {

void write_prior(const VString& path, const VArray& mean, const VArray& std_dev)
{
    VFile f(path, VFile::WRITE);
    ASSERT_TRUE(f.write(mean));
    ASSERT_TRUE(f.write(std_dev));
}

std::string refusal(const std::string& path)
{
    return "SkeletonScaleEstimator -- could not read the logit prior from " + path + ", keeping the built-in prior\n";
}

}  // namespace

TEST(SkeletonScaleEstimator, PriorsWithoutAFiniteDensityAreRefused)
{
    // One value of the built-in prior replaced. The last three deviations
    // are finite and positive, but their squares are not usable variances.
    struct Case {
        const char* what;
        bool in_mean;
        unsigned int c;
        double value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"a mean that is not a number", true, 2, nan},
        {"an infinite mean", true, 4, HUGE_VAL},
        {"a mean of minus infinity", true, 0, -HUGE_VAL},
        {"a deviation that is not a number", false, 1, nan},
        {"an infinite deviation", false, 3, HUGE_VAL},
        {"a zero deviation", false, 5, 0.0},
        {"a negative deviation", false, 6, -0.2},
        {"a variance that overflows", false, 7, 1.7028972696885237e+259},
        {"a variance that underflows to zero", false, 8, 1e-170},
        {"a variance whose inverse overflows", false, 0, 1e-155},
    };
    kytest::ScratchDir dir;
    const Skeleton person = arms_forward();
    const SkeletonScaleEstimate builtin = SkeletonScaleEstimator().fit_scale(person);
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VArray mean = SkeletonScaleEstimator::inq_builtin_prior_mean();
        VArray std_dev = SkeletonScaleEstimator::inq_builtin_prior_std();
        (c.in_mean ? mean : std_dev).inq_data_ptr()[c.c] = c.value;
        const std::string path = dir.file("prior" + std::to_string(k++) + ".bin");
        write_prior(VString(path.c_str()), mean, std_dev);
        visiontest::Messages m;
        SkeletonScaleEstimator e{VString(path.c_str())};
        EXPECT_TRUE(m.has(refusal(path)));
        EXPECT_EQ(m.count(), 1u);
        EXPECT_TRUE(e.inq_logit_prior().inq_mean() == SkeletonScaleEstimator::inq_builtin_prior_mean());
        expect_identical(e.fit_scale(person), builtin);
    }
    // Eight classes are refused as well.
    const std::string short_path = dir.file("short.bin");
    write_prior(VString(short_path.c_str()), VArray(8, 1) - 2.0, VArray(8, 1) + 0.2);
    visiontest::Messages m;
    const SkeletonScaleEstimator e{VString(short_path.c_str())};
    EXPECT_TRUE(m.has(refusal(short_path)));
    EXPECT_TRUE(e.inq_logit_prior().inq_mean() == SkeletonScaleEstimator::inq_builtin_prior_mean());
}

TEST(SkeletonScaleEstimator, ExtremeButUsablePriorsAreKeptAndFitWithinTheLimits)
{
    // Variances of 1e300 and 1e-300 still have finite logs and inverses.
    struct Case {
        const char* what;
        unsigned int c;
        double mean_shift;
        double std_dev;
    };
    const Case cases[] = {
        {"a flat upper leg", 7, 0.0, 1e150},
        {"a pinned upper arm", 3, 0.0, 1e-150},
        {"a face far from its usual size", 0, 40.0, 0.139255976916981},
        {"a tight prior far from the people", 5, 3.0, 1e-6},
    };
    kytest::ScratchDir dir;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VArray mean = SkeletonScaleEstimator::inq_builtin_prior_mean();
        VArray std_dev = SkeletonScaleEstimator::inq_builtin_prior_std();
        mean.inq_data_ptr()[c.c] += c.mean_shift;
        std_dev.inq_data_ptr()[c.c] = c.std_dev;
        const std::string path = dir.file("prior" + std::to_string(k++) + ".bin");
        write_prior(VString(path.c_str()), mean, std_dev);
        {
            visiontest::Messages m;
            SkeletonScaleEstimator read{VString(path.c_str())};
            EXPECT_EQ(m.count(), 0u);
            EXPECT_TRUE(read.inq_logit_prior().inq_mean() == mean);
            // The density at the mean, written out in long double.
            long double expected = 0.0L;
            for (unsigned int d = 0; d < 9; ++d) {
                const long double sd = std_dev.inq_data_ptr()[d];
                expected -= 0.5L * std::log(2.0L * static_cast<long double>(M_PI) * sd * sd);
            }
            EXPECT_NEAR(read.inq_logit_prior().inq_one_log_prob(mean), static_cast<double>(expected),
                        1e-9 * std::fabs(static_cast<double>(expected)));
        }
        // The fit ends inside its limits with proportions that sum to 1.
        LowestSeen f{VString(path.c_str())};
        visiontest::Messages quiet;
        const SkeletonScaleEstimate fitted = f.fit_scale(bodytest::standing_skeleton());
        EXPECT_EQ(f.inq_no_evaluations(), f.evaluations);
        EXPECT_LE(f.evaluations, SkeletonScaleEstimator::default_max_evaluations);
        EXPECT_LE(f.inq_no_restarts(), SkeletonScaleEstimator::default_max_restarts);
        ASSERT_EQ(fitted.props.inq_no_elements(), 15u);
        EXPECT_NEAR(fitted.props.inq_sum_all(), 1.0, 1e-12);
        EXPECT_FALSE(std::isnan(fitted.scale));
        std::printf("%s: %d restarts, %ld evaluations\n", c.what, f.inq_no_restarts(), f.evaluations);
    }
}

TEST(SkeletonScaleEstimator, TheFuzzedPriorWithAnOverflowingVarianceIsRefused)
{
    // The scale prior file the fuzzer found a fit without end on, after its
    // selector byte: a deviation of 1.7e259, whose variance is infinite.
    const QByteArray finding = visiontest::file_bytes(
        kytest::source_dir() + "/fuzz/findings/fuzz_skeleton_data_files/scale_prior_deviation_squared_overflows");
    ASSERT_EQ(finding.size(), 193);
    kytest::ScratchDir dir;
    const std::string path = dir.file("prior.bin");
    ASSERT_TRUE(visiontest::put_file_bytes(path, finding.mid(1)));
    visiontest::Messages m;
    SkeletonScaleEstimator e{VString(path.c_str())};
    EXPECT_TRUE(m.has(refusal(path)));
    EXPECT_TRUE(e.inq_logit_prior().inq_mean() == SkeletonScaleEstimator::inq_builtin_prior_mean());
    const Skeleton person = leaning_forward();
    expect_identical(e.fit_scale(person), SkeletonScaleEstimator().fit_scale(person));
    EXPECT_EQ(m.count(), 1u);
}

TEST(SkeletonScaleEstimator, LimitsEndTheFitAtItsLowestPoint)
{
    const Skeleton person = bodytest::standing_skeleton();
    const VArray lengths = person.inq_bone_length_array();
    LowestSeen free_fit;
    const SkeletonScaleEstimate unlimited = free_fit.fit_scale(person);
    const int restarts = free_fit.inq_no_restarts();
    ASSERT_GE(restarts, 4) << "the standing person's fit restarts several times";
    const double free_cost = -free_fit.compute_log_probability(unlimited, lengths);
    SkeletonScaleEstimate at_mean;
    at_mean.length_logits = SkeletonScaleEstimator::inq_builtin_prior_mean();
    const double mean_cost = -free_fit.compute_log_probability(at_mean, lengths);

    // Fewer restarts than the fit takes end it after that many, at a cost
    // no lower than the whole fit's (the restarts only go down); too few
    // evaluations end it early. Below the 15 evaluations a run may need
    // (the one at the mean, one at its start, 12 trials, one at its end) no
    // run starts.
    struct Limit {
        int restarts;
        long evaluations;
    };
    const int all = SkeletonScaleEstimator::default_max_restarts;
    const long plenty = SkeletonScaleEstimator::default_max_evaluations;
    const Limit limits[] = {{0, plenty},   {1, plenty}, {restarts / 2, plenty}, {restarts - 1, plenty},
                            {all, 1},      {all, 14},   {all, 15},              {all, 60},
                            {all, free_fit.evaluations / 2}};
    for (const Limit& limit : limits) {
        SCOPED_TRACE(std::to_string(limit.restarts) + " restarts, " + std::to_string(limit.evaluations) +
                     " evaluations");
        LowestSeen e;
        e.set_max_restarts(limit.restarts);
        e.set_max_evaluations(limit.evaluations);
        visiontest::Messages m;
        const SkeletonScaleEstimate fitted = e.fit_scale(person);
        EXPECT_EQ(m.count(), 1u);
        EXPECT_EQ(e.inq_no_evaluations(), e.evaluations);
        EXPECT_LE(e.evaluations, limit.evaluations);
        EXPECT_LE(e.inq_no_restarts(), limit.restarts);
        const double cost = -e.compute_log_probability(fitted, lengths);
        expect_well_formed(fitted, lengths);
        EXPECT_NEAR(cost, e.lowest, 1e-12 * std::fabs(e.lowest));
        EXPECT_LE(cost, mean_cost);
        if (limit.evaluations == plenty) {
            EXPECT_TRUE(m.has("SkeletonScaleEstimator::fit_scale -- the fit still gains after " +
                              std::to_string(limit.restarts) + " restarts, keeping its lowest point\n"));
            EXPECT_EQ(e.inq_no_restarts(), limit.restarts);
            EXPECT_GE(cost, free_cost);
        } else {
            EXPECT_TRUE(m.has("SkeletonScaleEstimator::fit_scale -- the fit has used its " +
                              std::to_string(limit.evaluations) + " cost evaluations, keeping its lowest point\n"));
        }
        if (limit.evaluations < 15) {
            EXPECT_EQ(e.evaluations, 1);
            EXPECT_TRUE(fitted.length_logits == SkeletonScaleEstimator::inq_builtin_prior_mean());
        } else {
            EXPECT_LT(cost, mean_cost);
        }
    }
    // Limits the fit does not reach change nothing.
    SkeletonScaleEstimator exact;
    exact.set_max_restarts(restarts);
    visiontest::Messages m;
    expect_identical(exact.fit_scale(person), unlimited);
    EXPECT_EQ(m.count(), 0u);
    // Negative limits are none and one evaluation.
    SkeletonScaleEstimator negative;
    negative.set_max_restarts(-3);
    negative.set_max_evaluations(-3);
    EXPECT_EQ(negative.inq_max_restarts(), 0);
    EXPECT_EQ(negative.inq_max_evaluations(), 1);
}
