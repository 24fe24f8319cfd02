// The synthetic people: repeatable from their seed, inside images of the
// stated sizes, torsos near upright, bone lengths and proportions from the
// logit prior of the scale estimator, and a share of profiles.
#include "BodySculpting/Training/SyntheticPoseGenerator.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

enum : unsigned int { forehead, chin, chest, left_shoulder, right_shoulder = 6, pelvis = 9, left_hip, right_hip = 13 };

}  // namespace

TEST(SyntheticPoseGenerator, SeedsRepeat)
{
    SyntheticPoseGenerator a(9), b(9), c(10);
    for (int i = 0; i < 20; ++i) {
        const SyntheticPose p = a.next(), q = b.next(), r = c.next();
        EXPECT_TRUE(p.points == q.points);
        EXPECT_EQ(p.width, q.width);
        EXPECT_EQ(p.height, q.height);
        EXPECT_FALSE(p.points == r.points);
    }
}

TEST(SyntheticPoseGenerator, PeopleFitTheirImages)
{
    SyntheticPoseGenerator g(3);
    const std::vector<SyntheticPose> poses = g.generate(2000);
    unsigned int portrait = 0, landscape = 0, profiles = 0, small = 0, large = 0;
    for (const SyntheticPose& p : poses) {
        ASSERT_EQ(p.points.inq_no_points(), 16u);
        const unsigned int lo = std::min(p.width, p.height), hi = std::max(p.width, p.height);
        EXPECT_GE(lo, 600u);
        EXPECT_LE(lo, 3000u);
        EXPECT_GE(hi, 800u);
        EXPECT_LE(hi, 4000u);
        EXPECT_LE(lo, hi);
        (p.width < p.height ? portrait : landscape) += 1;
        for (unsigned int j = 0; j < 16; ++j) {
            const VPoint2D& q = p.points[j];
            EXPECT_TRUE(q.set_flag);
            EXPECT_GE(q.x, 0.0);
            EXPECT_LE(q.x, p.width);
            EXPECT_GE(q.y, 0.0);
            EXPECT_LE(q.y, p.height);
        }
        EXPECT_GE(p.scale, 200.0 - 1e-9);
        EXPECT_LE(p.scale, 1500.0);
        small += p.scale < 500.0;
        large += p.scale > 1200.0;
        // The torso from chest to pelvis within 20 degrees of upright.
        const VPoint2D c = p.points[chest], v = p.points[pelvis];
        const double tilt = std::atan2(v.x - c.x, v.y - c.y);
        EXPECT_LE(std::fabs(tilt), 20.0 * M_PI / 180.0 + 1e-12);
        EXPECT_GT(p.points[forehead].inq_dist(p.points[chin]), 3.0);
        // The head above the chest.
        EXPECT_LT(p.points[forehead].y, c.y);
        profiles += p.profile;
        if (p.profile) {
            // Shoulders and hips close together across the body.
            const double spine = c.inq_dist(v);
            EXPECT_LT(p.points[left_shoulder].inq_dist(p.points[right_shoulder]), spine);
            EXPECT_LT(p.points[left_hip].inq_dist(p.points[right_hip]), spine);
        }
    }
    EXPECT_GT(portrait, 600u);
    EXPECT_GT(landscape, 400u);
    EXPECT_GT(profiles, 200u);
    EXPECT_LT(profiles, 400u);
    EXPECT_GT(small, 100u);
    EXPECT_GT(large, 100u);
}

// The drawn proportions follow the prior: the mean log ratio of two bone
// classes is the difference of their prior means, with the spread of the
// two deviations.
TEST(SyntheticPoseGenerator, ProportionsFollowTheLogitPrior)
{
    const VArray mean = SkeletonScaleEstimator::inq_builtin_prior_mean();
    const VArray deviation = SkeletonScaleEstimator::inq_builtin_prior_std();
    SyntheticPoseGenerator g(17);
    const unsigned int n = 4000;
    // Bones: face (class 0), left upper arm (3), spine (5), right lower leg (8).
    const unsigned int bones[4] = {0, 4, 8, 14}, classes[4] = {0, 3, 5, 8};
    double sum[4] = {0}, sq[4] = {0};
    for (unsigned int i = 0; i < n; ++i) {
        const VArray props = g.draw_proportions();
        ASSERT_EQ(props.inq_no_elements(), 15u);
        EXPECT_NEAR(props.inq_sum_all(), 1.0, 1e-12);
        // Bones of one class share their proportion.
        EXPECT_EQ(props.inq_data_ptr()[4], props.inq_data_ptr()[5]);
        EXPECT_EQ(props.inq_data_ptr()[13], props.inq_data_ptr()[14]);
        for (unsigned int k = 1; k < 4; ++k) {
            const double r = std::log(props.inq_data_ptr()[bones[k]] / props.inq_data_ptr()[bones[0]]);
            sum[k] += r;
            sq[k] += r * r;
        }
    }
    for (unsigned int k = 1; k < 4; ++k) {
        SCOPED_TRACE(k);
        const double expected_mean = mean.inq_data_ptr()[classes[k]] - mean.inq_data_ptr()[0];
        const double expected_var = std::pow(deviation.inq_data_ptr()[classes[k]], 2) +
                                    std::pow(deviation.inq_data_ptr()[0], 2);
        const double m = sum[k] / n, var = sq[k] / n - m * m;
        EXPECT_NEAR(m, expected_mean, 4.0 * std::sqrt(expected_var / n));
        EXPECT_NEAR(var, expected_var, 0.1 * expected_var);
    }
}

// Bones are the scale times their proportion, foreshortened: together they
// are never longer than the scale, and none has no length.
TEST(SyntheticPoseGenerator, BonesWithinTheScale)
{
    SyntheticPoseGenerator g(23);
    for (int i = 0; i < 500; ++i) {
        const SyntheticPose p = g.next();
        const Skeleton s = SkeletonInitialiser::make_skeleton_from_points(p.points);
        const VArray lengths = s.inq_bone_length_array();
        ASSERT_EQ(lengths.inq_no_elements(), 15u);
        EXPECT_LE(lengths.inq_sum_all(), p.scale * (1.0 + 1e-9));
        EXPECT_GT(lengths.inq_min_val(), 0.0);
    }
}
