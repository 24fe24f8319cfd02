// The statistics hooks of a person and of the persons together: priors from
// training statistics or the unit placeholder, the choice of the female or
// male statistics, and curve sets made with their priors.

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/BodyModels.h"
#include "tests/BodySculpting/Curves/TrainingArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

bool same_gaussian(const VProbModelMVarGauss& a, const VProbModelMVarGauss& b)
{
    return a.inq_mean() == b.inq_mean() && a.inq_full_covariance() == b.inq_full_covariance();
}

bool is_unit_prior(const BodyCurveSet* set)
{
    const unsigned int n = static_cast<unsigned int>(set->inq_no_spline_positions());
    const VProbModelMVarGauss g = set->inq_curve_positioner()->inq_gaussian();
    return g.inq_mean() == VArray::ones_array(n, 1u) && g.inq_full_covariance() == VArray::eye_array(n);
}

// Statistics whose every magnitude lies near level.
BodyCurveSetComputeStats stats_near(double level, unsigned int seed)
{
    return BodyCurveSetComputeStats(noisy_training_array(30, seed, level, 0.2));
}

double prior_mean(const BodyModel& m)
{
    double sum = 0.0;
    unsigned int n = 0;
    for (BodyCurveSet* set : m.inq_curve_sets()) {
        const VArray mean = set->inq_curve_positioner()->inq_gaussian().inq_mean();
        sum += mean.inq_sum_all();
        n += mean.inq_no_elements();
    }
    return sum / n;
}

}  // namespace

TEST(BodyModelCurveStats, TrainedPriorsComeFromTheStatisticsForThisSkeleton)
{
    BodyCurveSetComputeStats stats = stats_near(1.5, 3);
    BodyCurveSetComputeStats reference(stats);
    auto m = standing_model(false);
    m->compute_curve_stats(&stats);
    for (unsigned int s = 0; s < 5; ++s) {
        BodyCurveSet* set = m->inq_curve_set(s);
        const VProbModelMVarGauss expected = reference.inq_stats(*m->inq_skeleton(), set);
        ASSERT_EQ(expected.inq_no_dims(), static_cast<unsigned int>(set->inq_no_spline_positions()));
        EXPECT_TRUE(same_gaussian(set->inq_curve_positioner()->inq_gaussian(), expected)) << s;
        // The original prior is the statistics' Gaussian too.
        EXPECT_TRUE(same_gaussian(set->inq_curve_positioner()->inq_original_gaussian(), expected)) << s;
    }
    // Without statistics, or with statistics that have no training bodies:
    // the unit placeholder.
    BodyCurveSetComputeStats none(VArray{});
    for (BodyCurveSetComputeStats* s : {static_cast<BodyCurveSetComputeStats*>(nullptr), &none}) {
        m->compute_curve_stats(s);
        for (unsigned int k = 0; k < 5; ++k) {
            EXPECT_TRUE(is_unit_prior(m->inq_curve_set(k))) << k;
            EXPECT_TRUE(same_gaussian(m->inq_curve_set(k)->inq_curve_positioner()->inq_original_gaussian(),
                                      m->inq_curve_set(k)->inq_curve_positioner()->inq_gaussian()));
        }
    }
}

TEST(BodyModelCurveStats, InitCurveStatsPicksTheStatisticsBySex)
{
    BodyCurveSetComputeStats male = stats_near(1.0, 5), female = stats_near(3.0, 6);
    auto m = standing_model(false);
    m->inq_face()->set_female(false);
    m->init_curve_stats(false, &male, &female);
    EXPECT_NEAR(prior_mean(*m), 1.0, 0.1);
    m->inq_face()->set_female(true);
    m->init_curve_stats(false, &male, &female);
    EXPECT_NEAR(prior_mean(*m), 3.0, 0.1);
    // The curves are laid out from the new prior: the spline knots lie at
    // the mean's distances from the bone.
    BodyCurve* c = m->inq_curve_set(2)->inq_curve(0);
    const VArray knots = c->inq_bone_y_array_from_spline();
    const VArray mean = m->inq_curve_set(2)->inq_curve_positioner()->inq_gaussian_mean(0);
    EXPECT_TRUE(knots.inq_is_close(mean, 1e-6));
    // No female statistics for a woman: the unit prior.
    m->init_curve_stats(false, &male, nullptr);
    for (unsigned int k = 0; k < 5; ++k)
        EXPECT_TRUE(is_unit_prior(m->inq_curve_set(k)));
}

TEST(BodyModelCurveStats, InitCurveSetsWithStatisticsGivesPriors)
{
    BodyCurveSetComputeStats stats = stats_near(2.0, 7);
    BodyModel m(standing_skeleton(), nullptr);
    ASSERT_TRUE(m.init_curve_sets(&stats));
    ASSERT_EQ(m.inq_no_curve_sets(), 5u);
    EXPECT_NEAR(prior_mean(m), 2.0, 0.1);
    // Without statistics the sets have no prior yet.
    ASSERT_TRUE(m.init_curve_sets());
    EXPECT_EQ(m.inq_curve_set(0)->inq_curve_positioner()->inq_gaussian().inq_no_dims(), 0u);
    // A skeleton other than the standard one keeps the old sets.
    BodyModel empty;
    {
        visiontest::Messages msg;
        EXPECT_FALSE(empty.init_curve_sets(&stats));
    }
    EXPECT_EQ(empty.inq_no_curve_sets(), 0u);
}

TEST(BodyModelCurveStats, CollectionsUseEachPersonsStatistics)
{
    BodyCurveSetComputeStats male = stats_near(1.0, 8), female = stats_near(3.0, 9);
    BodyModels models;
    for (bool is_female : {true, false}) {
        auto p = std::make_unique<BodyModel>(standing_skeleton(), nullptr);
        p->inq_face()->set_female(is_female);
        models.push_back(p.release());
    }
    models.init_curve_sets(nullptr, &male, &female);
    ASSERT_TRUE(models.inq_curves_initialised());
    EXPECT_NEAR(prior_mean(*models[0]), 3.0, 0.1);
    EXPECT_NEAR(prior_mean(*models[1]), 1.0, 0.1);
    // The new sets were laid out from their priors.
    const VArray knots = models[1]->inq_curve_set(3)->inq_curve(1)->inq_bone_y_array_from_spline();
    EXPECT_TRUE(knots.inq_is_close(models[1]->inq_curve_set(3)->inq_curve_positioner()->inq_gaussian_mean(1), 1e-6));
    // Persons with curve sets keep them.
    BodyCurveSet* kept = models[0]->inq_curve_set(0);
    models.init_curve_sets(nullptr, &female, &male);
    EXPECT_EQ(models[0]->inq_curve_set(0), kept);
    // Recomputing the priors exchanges them with the statistics.
    models.compute_curve_stats(&female, &male);
    EXPECT_NEAR(prior_mean(*models[0]), 1.0, 0.1);
    EXPECT_NEAR(prior_mean(*models[1]), 3.0, 0.1);
    models.compute_curve_stats(nullptr, nullptr);
    EXPECT_TRUE(is_unit_prior(models[1]->inq_curve_set(4)));
}

TEST(BodyModelCurveStats, FromSplinesTheMeansFollowTheCurvesAndTheCovarianceTheStatistics)
{
    // Curves laid out under the unit prior lie at distance 1; statistics
    // near 3 then give the covariance, while the means are read back from
    // the splines.
    BodyCurveSetComputeStats stats = stats_near(3.0, 12), reference(stats);
    auto m = standing_model(true);
    m->inq_face()->set_female(false);
    m->init_curve_stats(true, &stats, nullptr);
    EXPECT_NEAR(prior_mean(*m), 1.0, 1e-6);
    for (unsigned int s = 0; s < 5; ++s) {
        BodyCurveSet* set = m->inq_curve_set(s);
        const VProbModelMVarGauss expected = reference.inq_stats(*m->inq_skeleton(), set);
        EXPECT_TRUE(set->inq_curve_positioner()->inq_gaussian().inq_full_covariance() ==
                    expected.inq_full_covariance())
            << s;
    }
}
