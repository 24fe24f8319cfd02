// The slider targets of one person: the Gaussian weights against Boost.Math's
// normal density, the lift bumps against numpy, the scaling numbers against
// sums taken with Eigen, and the targets' shape in the frontal and profile
// branches (inner thighs kept where the thighs overlap, an arm outside the
// picture, a bone without a curve).
#include "Source/Sliders/KYBodySliderTargets.h"

#include "BodySculpting/Model/BodyModelInfo.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Sliders/SliderPersons.h"
#include "tests/Source/Sliders/SliderTestSupport.h"
#include "tests/TestSupport.h"

#include <Eigen/Dense>
#include <boost/math/distributions/normal.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using BodySculpting::BodyCurve;
using BodySculpting::BodyModel;
using BodySculpting::BodyModelInfo;
using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

const VRect whole_picture(VPoint2D(200, 350), 400, 700, 0);

using slidertest::visible;

std::unique_ptr<BodyModel> frontal_person()
{
    return visible(bodytest::shaped_model());
}

// Without a belly button the hips count as seen in profile.
std::unique_ptr<BodyModel> profile_person()
{
    return visible(bodytest::standing_model());
}

Eigen::Map<const Eigen::VectorXd> vec(const VArray& a)
{
    return Eigen::Map<const Eigen::VectorXd>(a.inq_data_ptr(), a.inq_no_elements());
}

// exp(-(i - mu)^2 / (2 s^2)) from Boost's normal density, cut as asked.
std::vector<double> boost_bump(int n, double mean, double sigma, double cut)
{
    const double mu = mean * n, s = sigma * n;
    boost::math::normal_distribution<double> d(mu, s);
    std::vector<double> g;
    for (int i = 0; i < n; ++i) {
        const double v = boost::math::pdf(d, i) * std::sqrt(2.0 * M_PI) * s;
        g.push_back(v > cut ? v : 0.0);
    }
    return g;
}

// The rows at which the vector differs from v.
std::vector<int> changed_rows(const VArray& a, const VArray& v)
{
    std::vector<int> rows;
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (a.inq_data_ptr()[i] != v.inq_data_ptr()[i])
            rows.push_back(static_cast<int>(i));
    return rows;
}

// The standing person with one curve made of n - 1 segments, before any
// vectoriser has seen it (so the vector length follows).
std::unique_ptr<BodyModel> model_with_curve(const char* bone, bool left, int positions)
{
    auto m = frontal_person();
    m->inq_curve(bone, left)->params.no_splines = positions - 1;
    return m;
}

// The shaped person (whose thighs touch) with its left inner thigh laid
// well outside the left leg, so the thighs no longer overlap.
std::unique_ptr<BodyModel> apart_thighs_model()
{
    auto m = frontal_person();
    BodyCurve* thigh = BodyModelInfo::inq_left_inner_thigh_curve(m.get());
    const int n = thigh->inq_no_splines() + 1;
    const VPoint2D hip(300, 390), knee(305, 510);
    std::vector<VPoint2D> p;
    for (int j = 0; j < n; ++j)
        p.push_back(hip + (knee - hip) * (0.1 + 0.8 * j / (n - 1)));
    thigh->spline = HLXVisionLib::VCubicSplineCurve2D(HLXVisionLib::VPoint2DVec(p), false);
    return m;
}

TEST(KYBodySliderTargets, GaussWeightOfFourPositions)
{
    auto m = model_with_curve("right_upper_leg", true, 4);
    BodyModelVectoriser vectoriser;
    visiontest::Messages msg;
    KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
    const VArray w = t.make_gauss_weight("right_upper_leg", true, 0.5, 1.0 / 6.0);
    const int p = vectoriser.inq_position_in_vector(m.get(), "right_upper_leg", true, false);
    ASSERT_GE(p, 0);
    ASSERT_EQ(static_cast<int>(w.inq_no_elements()), vectoriser.inq_body_model_vector_length(m.get()));
    const double expected[] = {0.0, 0.32465246735834974, 1.0, 0.32465246735834974};  // exp(-9/8), numpy
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(w.inq_data_ptr()[p + i], expected[i], 1e-15) << i;
    EXPECT_EQ(changed_rows(w, VArray::zeros_array(w)).size(), 3u);
}

TEST(KYBodySliderTargets, GaussWeightsAgreeWithBoostOnEveryCurve)
{
    auto m = frontal_person();
    BodyModelVectoriser vectoriser;
    KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
    struct Case {
        double mean, sigma;
    };
    for (const Case c : {Case{0.25, 1.0 / 6.0}, Case{1.0, 1.0 / 6.0}, Case{0.0, 1.0 / 6.0}, Case{0.2, 0.2}}) {
        for (BodyCurve* curve : m->inq_curves()) {
            const auto key = slider_curve_key(curve);
            SCOPED_TRACE(key.first.to_std_string() + (key.second ? " L " : " R ") + std::to_string(c.mean));
            const VArray w = t.make_gauss_weight(key.first, key.second, c.mean, c.sigma);
            const int p = vectoriser.inq_position_in_vector(m.get(), key.first, key.second, false);
            const int n = curve->inq_no_splines() + 1;
            const std::vector<double> g = boost_bump(n, c.mean, c.sigma, 0.1);
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(w.inq_data_ptr()[p + i], g[i], 1e-12) << i;
            // Nothing outside the curve's magnitude rows, never above 1.
            EXPECT_NEAR(vec(w).sum(), Eigen::Map<const Eigen::VectorXd>(g.data(), n).sum(), 1e-9);
            EXPECT_LE(vec(w).maxCoeff(), 1.0);
            EXPECT_GE(vec(w).minCoeff(), 0.0);
        }
    }
}

TEST(KYBodySliderTargets, ThighWeightOfThirteenPositionsPeaksAtThreeAndFour)
{
    auto m = model_with_curve("left_upper_leg", false, 13);
    BodyModelVectoriser vectoriser;
    visiontest::Messages msg;
    KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
    const VArray w = t.make_gauss_weight("left_upper_leg", false, 0.25, 1.0 / 6.0);
    const int p = vectoriser.inq_position_in_vector(m.get(), "left_upper_leg", false, false);
    std::vector<double> g(w.inq_data_ptr() + p, w.inq_data_ptr() + p + 13);
    const std::vector<double> ref = boost_bump(13, 0.25, 1.0 / 6.0, 0.1);
    for (int i = 0; i < 13; ++i)
        EXPECT_NEAR(g[i], ref[i], 1e-12) << i;
    std::vector<int> order(13);
    for (int i = 0; i < 13; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return g[a] > g[b]; });
    EXPECT_EQ(std::min(order[0], order[1]), 3);
    EXPECT_EQ(std::max(order[0], order[1]), 4);
    // The weight falls to 0.1 about 4.65 positions from 3.25.
    EXPECT_GT(g[7], 0.1);
    for (int i = 8; i < 13; ++i)
        EXPECT_EQ(g[i], 0.0) << i;
}

TEST(KYBodySliderTargets, InverseWeightDipsToItsFloor)
{
    auto m = frontal_person();
    BodyModelVectoriser vectoriser;
    KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
    const int n = m->inq_curve("right_upper_arm", false)->inq_no_splines() + 1;
    ASSERT_EQ(n % 2, 0);  // an integer mean at 0.5
    const int p = vectoriser.inq_position_in_vector(m.get(), "right_upper_arm", false, false);
    for (double floor : {0.0, 0.4}) {
        const VArray w = t.make_inv_gauss_weight("right_upper_arm", false, 0.5, 1.0 / n, floor);
        const std::vector<double> g = boost_bump(n, 0.5, 1.0 / n, -1.0);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(w.inq_data_ptr()[p + i], 1.0 - (1.0 - floor) * g[i], 1e-12);
        EXPECT_EQ(w.inq_data_ptr()[p + n / 2], floor);
        EXPECT_NEAR(w.inq_data_ptr()[p], 1.0, 1e-12);
        // 0 outside the curve.
        EXPECT_EQ(static_cast<int>(changed_rows(w, VArray::zeros_array(w)).size()), floor == 0.0 ? n - 1 : n);
    }
}

TEST(KYBodySliderTargets, BoneWithoutCurveGivesZeroWeightWithWarning)
{
    auto m = frontal_person();
    BodyModelVectoriser vectoriser;
    KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
    visiontest::Messages msg;
    for (const char* bone : {"neck", "no_such_bone"}) {
        const VArray w = t.make_gauss_weight(bone, true, 0.5, 0.2);
        EXPECT_EQ(w.inq_no_elements(), t.model_vector.inq_no_elements());
        EXPECT_EQ(vec(w).cwiseAbs().sum(), 0.0);
        const VArray inv = t.make_inv_gauss_weight(bone, false, 0.5, 0.2, 0.0);
        EXPECT_EQ(vec(inv).cwiseAbs().sum(), 0.0);
    }
    bool warned = false;
    for (const std::string& s : msg.texts())
        warned = warned || s.find("could not find body curve") != std::string::npos;
    EXPECT_TRUE(warned);
}

// The scaling numbers from the model vector and masks summed with Eigen.
TEST(KYBodySliderTargets, ScalingFromMaskedMeans)
{
    auto m = frontal_person();
    BodyModelVectoriser vectoriser;
    KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
    const VArray model_vector = vectoriser.inq_body_model_vector(m.get());
    const auto V = vec(model_vector);
    const VArray spine = vectoriser.inq_array_mask_lr(m.get(), "spine", false);
    const VArray mag = vectoriser.inq_curves_magnitude_mask(m.get());
    const VArray vis = vectoriser.inq_visibility_vector(m.get(), whole_picture);
    Eigen::VectorXd limb = vec(mag).array() * (1.0 - vec(spine).array()) * vec(vis).array();
    const double r = V.dot(vec(spine)) / vec(spine).sum();
    const double a = V.dot(limb) / limb.sum();
    EXPECT_NEAR(t.torso_ratio, r, 1e-12);
    EXPECT_NEAR(t.limb_ratio, a, 1e-12);
    EXPECT_NEAR(t.torso_gain, std::min(0.9, 0.45 / r), 1e-12);
    EXPECT_NEAR(t.limb_gain, std::min(0.9, 0.53 * a), 1e-12);
    EXPECT_NEAR(t.torso_reach, -std::max(1.1, 0.45 / r), 1e-12);
    EXPECT_NEAR(t.limb_reach, -std::max(1.1, 0.53 * a), 1e-12);
    EXPECT_LT(t.torso_reach, 0.0);
    EXPECT_LT(t.limb_reach, 0.0);
    EXPECT_NEAR(t.hips_factor, 0.3 + 0.7 * std::cos(BodyModelInfo::inq_plus_minus_hips_angle(m.get())), 1e-12);
}

TEST(KYBodySliderTargets, NoVisibleLimbGivesTheBoundsNotNaN)
{
    auto m = frontal_person();
    BodyModelVectoriser vectoriser;
    visiontest::Messages msg;
    // A picture far from the person: no curve is visible.
    KYBodySliderTargets t(&vectoriser, m.get(), VRect(VPoint2D(5000, 5000), 100, 100, 0));
    EXPECT_EQ(vec(t.limb_magnitude_mask).sum(), 0.0);
    EXPECT_EQ(t.limb_gain, 0.9);
    EXPECT_EQ(t.limb_reach, -1.1);
    EXPECT_TRUE(std::isfinite(t.torso_gain));
    for (const VArray* a : {&t.fatten_target, &t.fatten_target_mirror, &t.left_thigh_target, &t.right_knee_target,
                            &t.left_bwing_target, &t.upper_torso_target, &t.lift_bottom_target})
        EXPECT_TRUE(vec(*a).allFinite());
    EXPECT_GE(msg.count(), 1u);
}

TEST(KYBodySliderTargets, ArmOutsideThePictureLeavesTheLimbMask)
{
    auto m = frontal_person();
    BodyModelVectoriser vectoriser;
    // The right arm (x from 125 to 150) lies left of the picture.
    const VRect picture(VPoint2D(280, 350), 240, 700, 0);
    KYBodySliderTargets t(&vectoriser, m.get(), picture);
    const VArray arm = vectoriser.inq_array_mask_lr(m.get(), "right_lower_arm", false);
    const VArray leg = vectoriser.inq_array_mask_lr(m.get(), "left_upper_leg", false);
    EXPECT_LT(vec(t.limb_magnitude_mask).dot(vec(arm)), 0.5 * vec(arm).sum());
    EXPECT_EQ(vec(t.limb_magnitude_mask).dot(vec(leg)), vec(leg).sum());
    EXPECT_EQ(vec(t.limb_magnitude_mask).dot(vec(t.spine_magnitude_mask)), 0.0);
}

// Each magnitude target moves only its weighted magnitude rows, away from
// the bone (the reflection of a scaled-down blend).
TEST(KYBodySliderTargets, MagnitudeTargetsMoveTheirCurvesOutwards)
{
    auto m = frontal_person();
    BodyModelVectoriser vectoriser;
    KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
    ASSERT_FALSE(BodyModelInfo::inq_hips_profile_bb(m.get()));
    struct Case {
        const VArray* target;
        std::vector<const char*> bones;
        double gain;
    };
    const std::vector<Case> cases = {
        {&t.upper_torso_target, {"spine"}, t.torso_gain},
        {&t.middle_torso_target, {"spine"}, 0.7 * t.torso_gain},
        {&t.lower_torso_target, {"spine"}, t.torso_gain},
        {&t.left_ankle_target, {"left_lower_leg"}, t.limb_gain},
        {&t.right_wrist_target, {"right_lower_arm"}, t.limb_gain},
        {&t.left_thigh_target, {"left_upper_leg"}, t.limb_gain},
        {&t.right_knee_target, {"right_upper_leg", "right_lower_leg"}, t.limb_gain},
        {&t.bottom_target, {"spine", "left_upper_leg", "right_upper_leg"}, t.torso_gain},
    };
    const auto V = vec(t.model_vector);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        const Case& c = cases[k];
        Eigen::VectorXd allowed = Eigen::VectorXd::Zero(V.size());
        for (const char* b : c.bones)
            allowed += vec(vectoriser.inq_array_mask_lr(m.get(), b, false));
        const std::vector<int> rows = changed_rows(*c.target, t.model_vector);
        EXPECT_FALSE(rows.empty());
        for (int r : rows) {
            EXPECT_GT(allowed[r], 0.0) << r;
            // target = V + w (1 - k) V with 0 < w <= 1 (two weights may add).
            const double w = (c.target->inq_data_ptr()[r] - V[r]) / ((1.0 - c.gain) * V[r]);
            EXPECT_GT(w, 0.0) << r;
            EXPECT_LE(w, 2.0 + 1e-12) << r;
        }
    }
    // Outside profile chest and tummy are the upper and middle torso.
    EXPECT_TRUE(t.chest_target == t.upper_torso_target);
    EXPECT_TRUE(t.tummy_target == t.middle_torso_target);
    // Left and right are mirror images in their own curves.
    EXPECT_EQ(changed_rows(t.left_thigh_target, t.model_vector).size(),
              changed_rows(t.right_thigh_target, t.model_vector).size());
}

TEST(KYBodySliderTargets, UnderArmTargetWeightsOnlyTheCurveBelowTheArm)
{
    auto m = frontal_person();
    BodyModelVectoriser vectoriser;
    KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
    for (bool left : {true, false}) {
        SCOPED_TRACE(left);
        const char* bone = left ? "left_upper_arm" : "right_upper_arm";
        const bool side = t.inq_below_arm_curve_left_of_bone(left);
        // The curve below the arm is the one whose middle lies below the bone.
        const BodyCurve* below = m->inq_curve(bone, side);
        const BodyCurve* above = m->inq_curve(bone, !side);
        const double tb = (below->inq_no_splines() + 1) * 0.5, ta = (above->inq_no_splines() + 1) * 0.5;
        EXPECT_GT(below->inq_curve_posn_in_image(tb).y, above->inq_curve_posn_in_image(ta).y);
        const VArray& target = left ? t.left_bwing_target : t.right_bwing_target;
        const VArray mask = vectoriser.inq_array_mask(m.get(), bone, side, false);
        for (int r : changed_rows(target, t.model_vector))
            EXPECT_EQ(mask.inq_data_ptr()[r], 1.0) << r;
        EXPECT_FALSE(changed_rows(target, t.model_vector).empty());
    }
}

// The whole-body target scales every curve magnitude by its gain and keeps
// the skeleton; with overlapping thighs the inner thigh curves keep the
// model's magnitudes. The mirror is the reflection through the model.
namespace {

// The whole-body target element by element: the skeleton's rows (and, when
// the thighs overlap, the inner thighs' rows) as they are, the spine's
// magnitudes times the torso gain, the other magnitudes times the limb
// gain, nothing elsewhere; the mirror is the reflection about the model.
void expect_fatten_target(KYBodySliderTargets& t, BodyModel* m, BodyModelVectoriser& vectoriser, bool overlap)
{
    const auto V = vec(t.model_vector);
    const auto F = vec(t.fatten_target);
    const VArray skel = vectoriser.inq_skeleton_mask(m);
    const VArray spine = vectoriser.inq_array_mask_lr(m, "spine", false);
    const VArray mag = vectoriser.inq_curves_magnitude_mask(m);
    const VArray inner_l = vectoriser.inq_array_mask(
        m, "left_upper_leg", BodyModelInfo::inq_left_inner_thigh_curve(m)->params.left_of_bone, false);
    const VArray inner_r = vectoriser.inq_array_mask(
        m, "right_upper_leg", BodyModelInfo::inq_right_inner_thigh_curve(m)->params.left_of_bone, false);
    ASSERT_EQ(F.size(), V.size());
    for (int i = 0; i < V.size(); ++i) {
        double expected = 0.0;
        if (skel.inq_data_ptr()[i] > 0)
            expected = V[i];
        else if (overlap && (inner_l.inq_data_ptr()[i] > 0 || inner_r.inq_data_ptr()[i] > 0))
            expected = V[i];
        else if (spine.inq_data_ptr()[i] > 0)
            expected = t.torso_gain * V[i];
        else if (mag.inq_data_ptr()[i] > 0)
            expected = t.limb_gain * V[i];
        EXPECT_NEAR(F[i], expected, 1e-12) << i;
    }
    EXPECT_LT((vec(t.fatten_target_mirror) - (2.0 * V - F)).cwiseAbs().maxCoeff(), 1e-12);
}

}  // namespace

TEST(KYBodySliderTargets, WholeBodyTargetAndInnerThighs)
{
    for (bool overlap : {false, true}) {
        SCOPED_TRACE(overlap);
        auto m = overlap ? frontal_person() : apart_thighs_model();
        ASSERT_EQ(BodyModelInfo::inq_thighs_overlap(m.get()), overlap);
        BodyModelVectoriser vectoriser;
        KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
        expect_fatten_target(t, m.get(), vectoriser, overlap);
    }
}

// Made again after the gains changed, the whole-body target follows them;
// without a vectoriser it is the model vector, and so is its mirror.
TEST(KYBodySliderTargets, FattenTargetMadeAgainFollowsTheGains)
{
    for (bool overlap : {false, true}) {
        SCOPED_TRACE(overlap);
        auto m = overlap ? frontal_person() : apart_thighs_model();
        BodyModelVectoriser vectoriser;
        KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
        const VArray first = t.fatten_target;
        t.torso_gain = 0.5;
        t.limb_gain = 0.25;
        t.make_fatten_target();
        EXPECT_FALSE(t.fatten_target == first);
        expect_fatten_target(t, m.get(), vectoriser, overlap);
        t.vectoriser = nullptr;
        t.make_fatten_target();
        EXPECT_TRUE(t.fatten_target == t.model_vector);
        EXPECT_TRUE(t.fatten_target_mirror == t.model_vector);
    }
}

// The lift bumps against numpy; frontal: both spine curves (both sides of
// both thighs for the bottom); profile: the front body curve or the bottom
// curve only.
TEST(KYBodySliderTargets, LiftBumpsAgreeWithNumpy)
{
    for (bool profile : {false, true}) {
        SCOPED_TRACE(profile);
        // The standing person without a belly button counts as seen in profile.
        auto m = profile ? profile_person() : frontal_person();
        ASSERT_EQ(BodyModelInfo::inq_hips_profile_bb(m.get()), profile);
        BodyModelVectoriser vectoriser;
        visiontest::Messages msg;
        KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
        EXPECT_EQ(msg.has("Hips profile\n"), profile);
        const int ns = static_cast<int>(vectoriser.inq_array_mask(m.get(), "spine", true, true).inq_sum_all());
        const int nl =
            static_cast<int>(vectoriser.inq_array_mask(m.get(), "left_upper_leg", true, true).inq_sum_all());
        QByteArray input = QByteArray::number(ns) + " " + QByteArray::number(ns / 5.0, 'g', 17) + " 3\n" +
                           QByteArray::number(ns) + " " + QByteArray::number(ns) + " 6\n" + QByteArray::number(nl) +
                           " " + QByteArray::number(nl / 5.0, 'g', 17) + " 3\n";
        const QList<QByteArray> lines = slidertest::python_lines(
            "import numpy as np, sys\n"
            "for l in sys.stdin.read().split('\\n'):\n"
            "    if not l.strip(): continue\n"
            "    n, mu, s = l.split(); n = int(n); mu = float(mu); s = float(s)\n"
            "    i = np.arange(n)\n"
            "    print(' '.join('%.17g' % v for v in -2.0 * np.exp(-(i - mu) ** 2 / (2 * s * s))))\n",
            input);
        KYTEST_REQUIRE(!(lines.size() != 3), "no numpy");
        const auto front = slider_curve_key(BodyModelInfo::inq_front_body_curve(m.get()));
        const auto bottom = slider_curve_key(BodyModelInfo::inq_bottom_curve(m.get()));
        struct Case {
            const VArray* target;
            QByteArray line;
            std::vector<std::pair<VString, bool>> curves;
        };
        const std::vector<Case> cases = {
            {&t.lift_chest_target, lines[0],
             profile ? std::vector<std::pair<VString, bool>>{front}
                     : std::vector<std::pair<VString, bool>>{{"spine", true}, {"spine", false}}},
            {&t.lift_tummy_target, lines[1],
             profile ? std::vector<std::pair<VString, bool>>{front}
                     : std::vector<std::pair<VString, bool>>{{"spine", true}, {"spine", false}}},
            {&t.lift_bottom_target, lines[2],
             profile ? std::vector<std::pair<VString, bool>>{bottom}
                     : std::vector<std::pair<VString, bool>>{{"left_upper_leg", true},
                                                             {"left_upper_leg", false},
                                                             {"right_upper_leg", true},
                                                             {"right_upper_leg", false}}},
        };
        for (size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(k);
            const Case& c = cases[k];
            const QList<QByteArray> d = c.line.split(' ');
            size_t written = 0;
            for (const auto& key : c.curves) {
                const int p = vectoriser.inq_position_in_vector(m.get(), key.first, key.second, true);
                ASSERT_GE(p, 0);
                for (int i = 0; i < d.size(); ++i)
                    EXPECT_NEAR(c.target->inq_data_ptr()[p + i], d[i].toDouble(), 1e-12) << i;
                written += d.size();
            }
            // Nothing else moves (a row equal by chance is not counted).
            EXPECT_LE(changed_rows(*c.target, t.model_vector).size(), written);
        }
    }
}

TEST(KYBodySliderTargets, ProfileChestAndTummyOnTheFrontCurve)
{
    auto m = profile_person();
    BodyModelVectoriser vectoriser;
    visiontest::Messages msg;
    KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
    const auto front = slider_curve_key(BodyModelInfo::inq_front_body_curve(m.get()));
    const VArray front_mask = vectoriser.inq_array_mask(m.get(), "spine", front.second, false);
    for (const VArray* target : {&t.chest_target, &t.tummy_target}) {
        const std::vector<int> rows = changed_rows(*target, t.model_vector);
        EXPECT_FALSE(rows.empty());
        for (int r : rows)
            EXPECT_EQ(front_mask.inq_data_ptr()[r], 1.0) << r;
    }
    EXPECT_FALSE(t.chest_target == t.upper_torso_target);
}

}  // namespace

namespace {

// A spine curve of 25 offsets puts the chest lift's mean on row 5 and 2
// sigma on row 11.
TEST(KYBodySliderTargets, LiftBumpDepthAtMeanAndTwoSigma)
{
    auto m = model_with_curve("spine", true, 25);
    BodyModelVectoriser vectoriser;
    visiontest::Messages msg;
    KYBodySliderTargets t(&vectoriser, m.get(), whole_picture);
    ASSERT_FALSE(BodyModelInfo::inq_hips_profile_bb(m.get()));
    for (bool side : {true, false}) {
        const int p = vectoriser.inq_position_in_vector(m.get(), "spine", side, true);
        ASSERT_GE(p, 0);
        EXPECT_EQ(t.lift_chest_target.inq_data_ptr()[p + 5], -2.0);
        EXPECT_NEAR(t.lift_chest_target.inq_data_ptr()[p + 11], -0.2706705664732254, 1e-15);  // -2 exp(-2)
    }
}

}  // namespace
